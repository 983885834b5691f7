/*
 * Models animated water: a text of keywords becomes wave constants, which serve both to calculate
 * heights on the CPU and to draw. CMtlWaterTemplate sets defaults, parses the text over them and
 * lets ComputeDerived turn the result into rows of four floats; parameters changed later don't
 * reach those rows until it runs again. GetWaveHeight evaluates the rows at a point. CMtlWater
 * points to a template, and its Begin uploads the rows for a mask pass or for the surface pass,
 * using the shaders of one shared CMtlWaterHandler.
 */
#include "materials/MtlWater.h"

#include "ShdFamilies.h"
#include "base/BaseStream.h"
#include "base/BaseStringParser.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/ScnRenderEnvironment.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspMaterialDynamicData.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
// Stands in for a wavelength of 0 or less, since ComputeDerived divides by the wavelength.
constexpr float kShortestWavelength = 0.0001f;
constexpr uint32_t kTextureFormat = 26;

// Render-state cache presets.
constexpr uint32_t kDepthMask = 8;        // z-writes off, less or equal
constexpr uint32_t kDepthSurface = 2;     // z-writes on, less or equal
constexpr uint32_t kFilterLinear = 0;
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 1;

float Fraction(float x)
{
    // std::floor rounds down for negative numbers too, so the pattern runs on evenly through zero:
    // -0.25 gives 0.75, not -0.25.
    return x - std::floor(x);
}

// The keyword's values, in the order the text gives them. Reading stops at
// the end of the text; what was read stays.
bool ReadFloats(CBaseStringParser& parser, float* out, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (!parser.ReadFloat(out[i])) {
            return false;
        }
    }
    return true;
}

bool ReadWave(CBaseStringParser& parser, SMtlWave* target)
{
    // The numbers go to a local array first, so a wave cut short leaves the old one whole. With a
    // null target they are still consumed, which keeps the parser in step after the fourth wave.
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const bool ok = ReadFloats(parser, v, 4);
    if (ok && target) {
        *target = SMtlWave{v[0], v[1], v[2], v[3]};
    }
    return ok;
}

}  // namespace

// In the order of the parser's cases.
const char* const kMtlWaterKeywords[kMtlWaterKeywordCount] = {
    "Texture",  "Wave",         "Ripple",      "Color",        "FadeDeep",
    "DepthFactor", "Shoreline", "ShorelineOffset", "FoamStrength", "Foam",
    "Flags",    "Distortion",   "Environment", "NormalOffset", "WaveTransparencyFoamScale",
    "Specular", "YOffset",      "Fresnel"};

// ---- template ----

CMtlWaterTemplate::CMtlWaterTemplate()
{
    SetDefaults();
    ComputeDerived();
}

CMtlWaterTemplate::CMtlWaterTemplate(CBaseStreamIn& stream)
{
    SetDefaults();
    std::string text;
    text.reserve(800);
    char buffer[256];
    // Reads until the stream has nothing left, in pieces of up to 256 bytes: 600 bytes arrive as
    // 256, 256 and 88.
    while (uint64_t left = stream.Available()) {
        const uint32_t n = uint32_t(left < sizeof(buffer) ? left : sizeof(buffer));
        stream.Read(buffer, n);
        text.append(buffer, n);
    }
    Parse(text);
    // Has to come after Parse, which supplies the names.
    for (uint32_t i = 0; i < 2; ++i) {
        textures[i] = std::make_unique<CDspStdTexture>(textureNames[i], 0, 0, kTextureFormat);
    }
    ComputeDerived();
}

CMtlWaterTemplate::~CMtlWaterTemplate() = default;

void CMtlWaterTemplate::SetDefaults()
{
    static const SMtlWave kWaves[4] = {
        {2.0f, 120.0f, 341.0f, 24.8f}, {0.8f, 56.0f, 288.0f, 16.0f}, {0.4f, 12.0f, 108.0f, 17.6f},
        {0.4f, 13.6f, 149.0f, 20.0f}};
    static const SMtlWave kRipples[4] = {
        {1.0f, 65.0f, 90.0f, 3.9f}, {0.7f, 31.0f, 44.0f, 9.6f}, {0.5f, 18.0f, 122.0f, 5.1f},
        {0.8f, 20.0f, 66.0f, 6.37f}};
    for (uint32_t i = 0; i < 4; ++i) {
        waves[i] = kWaves[i];
        ripples[i] = kRipples[i];
    }
}

void CMtlWaterTemplate::Parse(const std::string& text)
{
    CBaseStringParser parser(text, true);
    // The n-th Wave, Ripple or Color in the text fills the n-th place. Surplus ones are read and
    // dropped, and places that aren't reached keep what they had.
    uint32_t waveCount = 0, rippleCount = 0, colourCount = 0;
    std::string word;
    while (parser.SkipWhitespace()) {
        parser.ReadIdentifier(word);
        if (word.empty()) {
            // Not a word's start: skipped like any other word.
            if (!parser.Advance()) {
                break;
            }
            continue;
        }
        // The position in kMtlWaterKeywords is the case number below, so table and cases must be
        // changed together. A word that isn't found ends at kMtlWaterKeywordCount and goes to
        // default.
        uint32_t keyword = 0;
        while (keyword < kMtlWaterKeywordCount && strcasecmp(word.c_str(), kMtlWaterKeywords[keyword]) != 0) {
            ++keyword;
        }
        bool ok = true;
        switch (keyword) {
        case 0: {  // Texture
            int32_t index = 0;
            std::string name;
            ok = parser.ReadInt(index) && parser.ReadQuotedString(name);
            if (ok && (index == 0 || index == 1)) {
                textureNames[index] = name;
            }
            break;
        }
        case 1:  // Wave
            ok = ReadWave(parser, waveCount < 4 ? &waves[waveCount] : nullptr);
            waveCount += ok ? 1 : 0;
            break;
        case 2:  // Ripple
            ok = ReadWave(parser, rippleCount < 4 ? &ripples[rippleCount] : nullptr);
            rippleCount += ok ? 1 : 0;
            break;
        case 3: {  // Color
            float v[4];
            ok = ReadFloats(parser, v, 4);
            if (ok && colourCount < 3) {
                float* c = colours[colourCount];
                c[0] = v[0];
                c[1] = v[1];
                c[2] = v[2];
                // The fourth number is stored inverted: 0.25 in the text becomes 0.75.
                c[3] = 1.0f - v[3];
            }
            colourCount += ok ? 1 : 0;
            break;
        }
        case 4:
            ok = parser.ReadFloat(fadeDeep);
            break;
        case 5: {  // DepthFactor: read and ignored
            float ignored = 0.0f;
            ok = parser.ReadFloat(ignored);
            break;
        }
        case 6:
            ok = parser.ReadFloat(shoreline);
            break;
        case 7:
            ok = parser.ReadFloat(shorelineOffset);
            break;
        case 8:
            ok = parser.ReadFloat(foamStrength);
            break;
        case 9:
            ok = parser.ReadFloat(foam) && ReadFloats(parser, foamParameters, 4);
            break;
        case 10:
            ok = parser.ReadUInt(flags);
            break;
        case 11:
            ok = ReadFloats(parser, distortion, 2);
            break;
        case 12:
            ok = ReadFloats(parser, environment, 2);
            break;
        case 13:
            ok = ReadFloats(parser, normalOffset, 3);
            break;
        case 14:
            ok = parser.ReadFloat(waveTransparency) && parser.ReadFloat(foamScale);
            break;
        case 15:
            ok = ReadFloats(parser, specular, 3);
            break;
        case 16:
            ok = parser.ReadFloat(yOffset);
            break;
        case 17: {  // Fresnel: a, b, c stored as (a, b - a, c, 0)
            float v[3];
            ok = ReadFloats(parser, v, 3);
            if (ok) {
                fresnel[0] = v[0];
                // The numbers 0.2, 0.9 and 5 are stored as (0.2, 0.7, 5, 0).
                fresnel[1] = v[1] - v[0];
                fresnel[2] = v[2];
                fresnel[3] = 0.0f;
            }
            break;
        }
        default:
            break;  // not a keyword: skipped
        }
        // A value that can't be read in the middle of the text doesn't end the parse: the loop
        // goes on from where the parser stands. Only a failure at the end of the text stops it
        // here.
        if (!ok && parser.AtEnd()) {
            break;
        }
    }
}

// Rebuilds what is calculated from the parsed values. The order matters: rows, amplitudes and
// slope factors must be complete before the lattice loop, because GetWaveHeight reads them.
void CMtlWaterTemplate::ComputeDerived()
{
    std::memset(derived, 0, sizeof(derived));
    float rippleSum = 0.0f;
    for (uint32_t i = 0; i < 4; ++i) {
        const SMtlWave& w = waves[i];
        const float lambda = w.wavelength > 0.0f ? w.wavelength : kShortestWavelength;
        const float d = w.direction * kDegreesToRadians;
        float* row = derived[kWaveRows + i];
        // A direction of 0 gives (0, 0, -1 / lambda), and with speed * time / lambda added the
        // phase stays constant for a point moving toward +z at that speed. At 90 degrees the wave
        // moves toward +x.
        row[0] = -std::sin(d) / lambda;
        row[1] = 0.0f / lambda;
        row[2] = -std::cos(d) / lambda;
        row[3] = w.speed / lambda;
        derived[kWaveAmplitudes][i] = w.amplitude;

        const SMtlWave& r = ripples[i];
        const float rl = r.wavelength > 0.0f ? r.wavelength : kShortestWavelength;
        const float rd = r.direction * kDegreesToRadians;
        // Each ripple takes two rows whose horizontal axes are at right angles: the dot product of
        // a and b is cos * sin - sin * cos = 0. Both shift at the same speed.
        float* a = derived[kRippleRows + 2 * i];
        float* b = derived[kRippleRows + 2 * i + 1];
        a[0] = -std::cos(rd) / rl;
        a[1] = 0.0f;
        a[2] = std::sin(rd) / rl;
        a[3] = r.speed / rl;
        b[0] = -std::sin(rd) / rl;
        b[1] = 0.0f;
        b[2] = -std::cos(rd) / rl;
        b[3] = r.speed / rl;
        derived[kRippleAmplitudes][i] = r.amplitude;
        rippleSum += r.amplitude;
        derived[kSlopeFactors][i] = -w.amplitude * row[0];
        derived[kFoamParameters][i] = foamParameters[i];
    }
    for (uint32_t i = 0; i < 3; ++i) {
        // Takes half the summed ripple amplitudes off each component: amplitudes that add up to 3
        // lower it by 1.5.
        derived[kNormalOffsetFoam][i] = normalOffset[i] + (-0.5f * rippleSum);
    }
    derived[kNormalOffsetFoam][3] = foam;

    // Levels: the mean over a 134 x 134 lattice at time 0, the offset and
    // the lowest a crest sum can reach.
    double sum = 0.0;
    uint32_t count = 0;
    for (uint32_t x = 0; x < 400; x += 3) {
        for (uint32_t z = 0; z < 400; z += 3) {
            sum += GetWaveHeight(0.0f, CMatVector3(float(x), 0.0f, float(z)));
            ++count;
        }
    }
    meanLevel = float(sum / double(count));
    offsetLevel = yOffset;
    float absSum = 0.0f;
    for (const SMtlWave& w : waves) {
        absSum += std::fabs(w.amplitude);
    }
    // GetWaveHeight subtracts the amplitude sum once through Base, and the waves can dip by that
    // sum again. Amplitudes 2, 0.8, 0.4 and 0.4 add up to 3.6, so the level lies 7.2 below
    // yOffset.
    lowLevel = yOffset - 2.0f * absSum;
}

// Subtracting this puts the highest possible crest at yOffset: with positive amplitudes four waves
// at their peak add up to sum, and sum - (sum - yOffset) = yOffset.
float CMtlWaterTemplate::Base() const
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < 4; ++i) {
        sum += derived[kWaveAmplitudes][i];
    }
    return sum - yOffset;
}

// Adds up the four waves at the point's x and z; its y isn't read. The normal is worked out only
// if the caller passes a place for it.
float CMtlWaterTemplate::GetWaveHeight(float time, const CMatVector3& point, CMatVector3* normal) const
{
    float height = 0.0f;
    float slope = 0.0f;
    for (uint32_t i = 0; i < 4; ++i) {
        const float* row = derived[kWaveRows + i];
        const float phase = row[0] * point.x + row[2] * point.z + row[3] * time;
        // s runs from -0.5 to 0.5 within one unit of phase, and h tells which of two successive
        // units it is: the first holds the crest, the second the trough. A full cycle thus covers
        // a phase of 2, twice the wavelength parameter.
        const float s = Fraction(phase) - 0.5f;
        const float h = Fraction(phase * 0.5f);
        const float s2 = s * s;
        float v, g;
        if (h < 0.5f) {
            // A polynomial close to cos(pi * s): 1 at s = 0, and 1 - 1.215 + 0.215 = 0 at s = 0.5,
            // so crest and trough join without a step. g is its derivative by s and has to be
            // changed with it.
            v = 1.0f - 4.86f * s2 + 3.44f * s2 * s2;
            g = 13.76f * s2 * s - 9.72f * s;
        } else {
            v = 4.86f * s2 - 1.0f - 3.44f * s2 * s2;
            g = 9.72f * s - 13.76f * s2 * s;
        }
        height += derived[kWaveAmplitudes][i] * v;
        slope += derived[kSlopeFactors][i] * g;
    }
    if (normal) {
        const float t = slope * 2.0f * height;
        // At least 1, so the division can't fail, and the normal comes out with unit length and a
        // positive y.
        const float length = std::sqrt(t * t + 1.0f + t * t);
        normal->Set(t / length, 1.0f / length, t / length);
    }
    return height - Base();
}

// ---- handler ----

CMtlWaterHandler::CMtlWaterHandler()
    : CDspMaterialHandler("Water"),
      surfacePixel(new (std::nothrow) CShdPS_WaterSpecularNormalReflection()),
      surfaceVertex(new (std::nothrow) CShdVS_WaterSpecularNormalReflection()),
      surfaceVertexPos(new (std::nothrow) CShdVS_WaterSpecularNormalReflectionPosVertex()),
      maskPixel(new (std::nothrow) CShdPS_WaterMask()),
      maskVertex(new (std::nothrow) CShdVS_WaterMask()),
      maskVertexPos(new (std::nothrow) CShdVS_WaterMaskPosVertex())
{
}

CMtlWaterHandler::~CMtlWaterHandler() = default;

// The shaders are allocated with std::nothrow and may be null, so Begin asks this before it uses
// one.
bool CMtlWaterHandler::Complete() const
{
    return surfacePixel && surfaceVertex && surfaceVertexPos && maskPixel && maskVertex && maskVertexPos;
}

void CMtlWaterHandler::Release()
{
    // The engine's pointer is cleared before the delete, so a later Get makes a new handler
    // instead of returning a dead one.
    if (DspEngine().waterHandler == this) {
        DspEngine().waterHandler = nullptr;
    }
    delete this;
}

CMtlWaterHandler* CMtlWaterHandler::Get()
{
    CDspMaterialHandler*& slot = DspEngine().waterHandler;
    // Created on first use. After a failed allocation the slot stays null and the next call tries
    // again.
    if (!slot) {
        slot = new (std::nothrow) CMtlWaterHandler();
    }
    return static_cast<CMtlWaterHandler*>(slot);
}

// ---- material ----

CMtlWater::CMtlWater(const CMtlWaterTemplate& waterTemplate, float value)
    : CDspMaterial(kDspBlendRefraction), template_(&waterTemplate), value_(value)
{
}

bool CMtlWater::NextPass(CDspView&, const CDspContext&, uint32_t)
{
    CMtlWaterHandler::Get();
    return false;
}

void CMtlWater::Describe(CDspMaterialDescription& description) const
{
    description.name = "Water";
    description.word0 = 2049;
    description.AddTexture("Specular Color", kDspIdSpecular);
    description.help = "Water material.\n";
}

uint32_t CMtlWater::Begin(CDspView& view, const CDspContext& context, const void* instanceData)
{
    CMtlWaterHandler* handler = CMtlWaterHandler::Get();
    const auto* data = static_cast<const CDspMaterialDynamicData*>(instanceData);
    // Vector 0 is the texture mapping and vector 1 the grid layout. A missing layout, or one with
    // a negative second component, selects the PosVertex shaders.
    const float* layout = data && data->vectorCount >= 2 ? data->vectors[1] : nullptr;
    const bool positions = !layout || layout[1] < 0.0f;
    const uint32_t result = positions ? kPositionVertex : kGridVertex;
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!handler || !handler->Complete() || !states) {
        return result;
    }
    // The material holds only the template's address, so the template must outlive it.
    const CMtlWaterTemplate& t = *template_;
    const float params[4] = {context.gameTime, t.Base(), t.fadeDeep, 0.0f};

    if (context.renderPass == kMaskPass || context.renderPass == kSecondMaskPass) {
        using VS = CShdVS_WaterMask;
        CDspGeneratedVertexShader& vs =
            positions ? static_cast<CDspGeneratedVertexShader&>(*handler->maskVertexPos) : *handler->maskVertex;
        vs.Select(context, 0);
        DspSetVertexConstants(vs.GetEntry(VS::kWaves), t.derived[0], 5);
        DspSetVertexConstants(vs.GetEntry(VS::kParams), params, 1);
        if (!positions) {
            DspSetVertexConstants(vs.GetEntry(VS::kGrid), layout, 1);
        }
        handler->maskPixel->Select(0, nullptr);
        handler->maskPixel->Reset();
        states->SetDepthMode(kDepthMask);
        return result;
    }
    if (context.renderPass != kSurfacePass) {
        return result;
    }

    using VS = CShdVS_WaterSpecularNormalReflection;
    using PS = CShdPS_WaterSpecularNormalReflection;
    static_assert(uint32_t(VS::kWaves) == uint32_t(CShdVS_WaterSpecularNormalReflectionPosVertex::kWaves) &&
                      uint32_t(VS::kTexmap) == uint32_t(CShdVS_WaterSpecularNormalReflectionPosVertex::kTexmap),
                  "both surface vertex families name their entries alike");
    CDspGeneratedVertexShader& vs =
        positions ? static_cast<CDspGeneratedVertexShader&>(*handler->surfaceVertexPos) : *handler->surfaceVertex;
    vs.Select(context, 0);
    // The 14 vectors: wave rows and amplitudes, ripple rows, ripple amplitudes.
    const int32_t waves = vs.GetEntry(VS::kWaves);
    // Relies on the wave rows, the amplitudes and the eight ripple rows lying one after another in
    // derived: 4 + 1 + 8 = 13.
    DspSetVertexConstants(waves, t.derived[CMtlWaterTemplate::kWaveRows], 13);
    // A negative entry has to stay negative: -1 + 13 would be 12, which looks like a valid
    // register and could overwrite another constant.
    DspSetVertexConstants(waves >= 0 ? waves + 13 : -1, t.derived[CMtlWaterTemplate::kRippleAmplitudes], 1);
    const float mapping[2][4] = {{1.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}};
    DspSetVertexConstants(vs.GetEntry(VS::kMapping), mapping[0], 2);
    DspSetVertexConstants(vs.GetEntry(VS::kParams), params, 1);
    CDspTexture* reflection = nullptr;
    CDspTexture* sceneTexture = nullptr;
    CDspTexture* passTexture = nullptr;
    if (CScnRenderEnvironment* environment = context.environment) {
        reflection = environment->Slot(kReflectionSlot).texture;
        sceneTexture = environment->Slot(kSceneTextureSlot).texture;
        // The pass number doubles as a slot number here, so it is checked against the slot count
        // before the lookup.
        if (context.renderPass >= 0 && uint32_t(context.renderPass) < CScnRenderEnvironment::kSlots) {
            passTexture = environment->Slot(uint32_t(context.renderPass)).texture;
        }
    }
    const float w3 = reflection ? float(reflection->GetWidth()) : 0.0f;
    const float h3 = reflection ? float(reflection->GetHeight()) : 0.0f;
    // Half the reflection's size relative to the view: a width of 512 in a view of 1024 gives
    // 0.25. A view size of 0 counts as 1 to avoid dividing by zero, and without a reflection the
    // scale is 0.
    const float reflectionMapping[4] = {w3 / float(view.width ? view.width : 1) * 0.5f,
                                        h3 / float(view.height ? view.height : 1) * 0.5f, 0.5f, -0.5f};
    DspSetVertexConstants(vs.GetEntry(VS::kReflection), reflectionMapping, 1);
    if (!positions) {
        DspSetVertexConstants(vs.GetEntry(VS::kGrid), layout, 1);
    }
    if (data && data->vectorCount >= 1) {
        DspSetVertexConstants(vs.GetEntry(VS::kTexmap), data->vectors[0], 1);
    } else {
        const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        DspSetVertexConstants(vs.GetEntry(VS::kTexmap), identity, 1);
    }

    // The pixel program knows no lights: only the low-quality bit.
    CDspGeneratedPixelShader& ps = *handler->surfacePixel;
    ps.Select((context.qualityFlags & 1) ? kDspPsLowQuality : 0u, nullptr);
    struct SSampler {
        uint32_t entry;
        CDspTexture* texture;
        uint32_t address;
    };
    // The normal and foam textures repeat across the water and so wrap; for the others clamping
    // keeps the opposite edge from bleeding in.
    const SSampler samplers[6] = {
        {PS::kScene, passTexture, kAddressClamp},
        {PS::kNormals, t.textures[0].get(), kAddressWrap},
        {PS::kDepth, view.depthTarget, kAddressClamp},
        {PS::kReflection, reflection, kAddressClamp},
        {PS::kScenetex, sceneTexture, kAddressClamp},
        {PS::kFoamtex, t.textures[1].get(), kAddressWrap},
    };
    for (const SSampler& s : samplers) {
        const int32_t sampler = ps.GetEntry(s.entry);
        DspBindMaterialTexture(sampler, s.texture);
        DspSetMaterialSampler(sampler, kFilterLinear, s.address);
    }
    auto pixel = [&](uint32_t entry, const float* values, uint32_t registers) {
        DspSetPixelConstants(ps.GetEntry(entry), values, registers);
    };
    pixel(PS::kFoam, t.derived[CMtlWaterTemplate::kFoamParameters], 1);
    pixel(PS::kColours, t.colours[0], 3);
    const float envdist[4] = {t.environment[0], t.environment[1], t.distortion[0], t.distortion[1]};
    pixel(PS::kEnvdist, envdist, 1);
    const float transfoam[4] = {t.waveTransparency, t.foamScale, t.meanLevel, 0.0f};
    pixel(PS::kTransfoam, transfoam, 1);
    pixel(PS::kFresnel, t.fresnel, 1);
    pixel(PS::kSpecular, t.specular, 1);
    const float sunDirection[4] = {-context.sunDirection.x, -context.sunDirection.y, -context.sunDirection.z, 0.0f};
    pixel(PS::kSundir, sunDirection, 1);
    const float sunColour[4] = {context.sunColor.x, context.sunColor.y, context.sunColor.z, 0.0f};
    pixel(PS::kSuncolour, sunColour, 1);
    // Two registers, so the row that follows kRippleAmplitudes in derived is sent as well; moving
    // rows there changes what the shader gets.
    pixel(PS::kRipples, t.derived[CMtlWaterTemplate::kRippleAmplitudes], 2);
    const float ambient[4] = {context.ambient[0].x, context.ambient[0].y, context.ambient[0].z, 0.0f};
    pixel(PS::kAmbient, ambient, 1);
    ps.Reset();
    states->SetBlendMode(0, 0, 0.5f);
    // Unlike the mask passes the surface writes depth, so later draws are tested against the
    // water.
    states->SetDepthMode(kDepthSurface);
    return result;
}
