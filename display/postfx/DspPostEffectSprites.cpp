/*
 * Draws two kinds of textured quads, each set up from a record and drawn with the shaders of its
 * own material handler. The overlay turns its emitter values into a fixed batch of particles in
 * Setup; Update ages, moves and removes them, Prepare copies their placement into shader form and
 * Render draws one quad for each. The slide show keeps no running state of its own: Render
 * evaluates each slide from localTime and intensity, which have to be set beforehand. In both,
 * ReadRecord and Write must keep the same field order.
 */
#include "display/postfx/DspPostEffectSprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ShdFamilies.h"
#include "base/BaseFormat.h"
#include "base/BaseLog.h"
#include "base/BaseStream.h"
#include "display/DspTexture.h"
#include "display/postfx/DspPostEffectDraw.h"
#include "display/postfx/DspPostEffectRecord.h"
#include "math/MatScalar.h"

using namespace dsppostfx;

namespace {

// A slide: its name's length, preset, start, duration and two keys of nine.
constexpr uint32_t kSlideLeast = 4 * 4 + 2 * 9 * 4;
// A8R8G8B8 (0.5, 0.5, 1, 1): the normal (0, 0) with full blue and alpha.
constexpr uint32_t kFlatNormal = 0xFF8080FFu;
constexpr uint32_t kFormatA8R8G8B8 = 0;

// Reads a random word as signed and scales it to -1 to 1: 0x40000000 gives 0.5 and 0x80000000
// gives -1. A spread used with it is the distance to either side.
float Signed(uint32_t r)
{
    return float(double(int32_t(r)) * (1.0 / 2147483648.0));
}

// Scales to 0 to 1: 0x80000000 gives 0.5. Rounding to float lets the largest words give exactly 1.
float Unsigned(uint32_t r)
{
    return float(double(r) * (1.0 / 4294967296.0));
}

// Scales to -0.5 to 0.5, so a spread used with it is the full width of the range: life 10 with
// spread 10 gives 5 to 15.
float Half(uint32_t r)
{
    return float(double(int32_t(r)) * (1.0 / 4294967296.0));
}

// One texel needs no row pitch, so four bytes are copied straight in. If the lock fails, the
// texture is still returned, without the texel written.
std::unique_ptr<CDspStdTexture> FlatNormal()
{
    auto texture = std::make_unique<CDspStdTexture>(1, 1, kFormatA8R8G8B8, 0);
    SDspTextureLock lock;
    if (texture->Lock(lock) && lock.bits) {
        const uint32_t texel = kFlatNormal;
        std::memcpy(lock.bits, &texel, 4);
        texture->Unlock();
    }
    return texture;
}

}  // namespace

// --- handlers ---------------------------------------------------------------

CDspPostEffectOverlayHandler::CDspPostEffectOverlayHandler()
    : CDspMaterialHandler("PostFX Overlay Effects"), pixelShader(new (std::nothrow) CShdPS_OverlayFX()),
      vertexShader(new (std::nothrow) CShdVS_OverlayFX()), flatNormal(FlatNormal())
{
}

// The handler owns both shaders through raw pointers, and either may be null after a failed
// allocation, which delete accepts. The deletes belong in this file, where the shader classes are
// complete; the header only declares them.
CDspPostEffectOverlayHandler::~CDspPostEffectOverlayHandler()
{
    delete pixelShader;
    delete vertexShader;
}

CDspPostEffectSlideShowHandler::CDspPostEffectSlideShowHandler()
    : CDspMaterialHandler("PostFX SlideShow"), pixelShader(new (std::nothrow) CShdPS_Slide()),
      vertexShader(new (std::nothrow) CShdVS_Slide())
{
}

CDspPostEffectSlideShowHandler::~CDspPostEffectSlideShowHandler()
{
    delete pixelShader;
    delete vertexShader;
}

// --- overlay ----------------------------------------------------------------

CDspPostEffectOverlay::CDspPostEffectOverlay() : CDspPostEffect(kOwnsQuad) {}
// Defined here because the unique_ptr members need the complete CDspStdTexture to destroy it, and
// the header only declares that class.
CDspPostEffectOverlay::~CDspPostEffectOverlay() = default;

// Fields are read without a check in between, since a failed reader yields zeros and Ok() reports
// it at the end. The values are not usable when this returns false.
bool CDspPostEffectOverlay::ReadRecord(CDspPfxReader& reader)
{
    const uint32_t version = reader.U32();
    refractionScale = reader.F32();
    refraction = reader.Flag(version, 2);
    columns = reader.F32();
    rows = reader.F32();
    firstName = reader.String();
    secondName = reader.String();
    reader.U32();  // the emitter's version, ignored
    SDspOverlayEmitter& e = emitter;
    reader.F32s(e.centre, 2);
    e.positionSpread = reader.F32();
    e.count = reader.U32();
    e.countSpread = reader.U32();
    e.life = reader.F32();
    e.lifeSpread = reader.F32();
    e.fadeTime = reader.F32();
    e.fadeSpread = reader.F32();
    reader.F32s(e.size, 2);
    e.sizeSpread = reader.F32();
    e.angle = reader.F32();
    e.angleSpread = reader.F32();
    reader.F32s(e.growthTime, 2);
    reader.F32s(e.growthSpread, 2);
    e.travelTime = reader.F32();
    e.travelTimeSpread = reader.F32();
    e.heading = reader.F32();
    e.headingSpread = reader.F32();
    return reader.Ok();
}

bool CDspPostEffectOverlay::Setup()
{
    const SDspOverlayEmitter& e = emitter;
    // The product is taken in 64 bits, so its upper half is a whole number from 0 to countSpread -
    // 1, or 0 for no spread: a draw of 0x80000000 with spread 10 adds 5. The sum also stays in 64
    // bits, so it cannot wrap below the limit check.
    const uint64_t number = uint64_t(e.count) + ((uint64_t(random_.NextUInt32()) * e.countSpread) >> 32);
    if (number > kMaxParticles) {
        BaseLog(BaseFormat("post effects: an overlay asking for %u particles is not used (at most %u)",
                           uint64_t(number), uint64_t(kMaxParticles)));
        return false;
    }
    if (!firstName.empty())
        first = std::make_unique<CDspStdTexture>(firstName, 0);
    // The normal texture is loaded only for refraction; otherwise Render falls back to the
    // handler's flat normal.
    if (!secondName.empty() && refraction)
        second = std::make_unique<CDspStdTexture>(secondName, 0);
    particles.reserve(size_t(number));
    // The draws come from one sequence with a fixed seed, so the same record gives the same
    // particles. Adding, removing or reordering a draw changes the values that follow it.
    for (uint64_t i = 0; i < number; ++i) {
        SDspOverlayParticle p;
        p.position[0] = e.centre[0] + Signed(random_.NextUInt32()) * e.positionSpread;
        p.position[1] = e.centre[1] + Signed(random_.NextUInt32()) * e.positionSpread;
        const float grow = 1.0f + Signed(random_.NextUInt32()) * e.sizeSpread;
        p.size[0] = e.size[0] * grow;
        p.size[1] = e.size[1] * grow;
        // Picks a cell of the texture sheet by rounding. With 4 columns a draw of 0.5 gives
        // floor(3 * 0.5 + 0.5) = 2, so the scale is 0.25 and the offset 0.5. The first and last
        // cells come up half as often as the inner ones.
        const float column = std::floor((columns - 1.0f) * Unsigned(random_.NextUInt32()) + 0.5f);
        const float row = std::floor((rows - 1.0f) * Unsigned(random_.NextUInt32()) + 0.5f);
        p.transform[0] = 1.0f / columns;
        p.transform[1] = 1.0f / rows;
        p.transform[2] = column / columns;
        p.transform[3] = row / rows;
        p.life = std::max(0.0f, e.life + Half(random_.NextUInt32()) * e.lifeSpread);
        p.fadeTime = std::max(0.0f, e.fadeTime + Half(random_.NextUInt32()) * e.fadeSpread);
        // One draw serves both axes, so their growth times vary together. A growth time of 0 stays
        // 0, which Update takes as no growth.
        const float u = Unsigned(random_.NextUInt32());
        for (int a = 0; a < 2; ++a)
            p.growthTime[a] = e.growthTime[a] * (1.0f + u * e.growthSpread[a]);
        p.rectangle[0] = p.size[0];
        p.rectangle[1] = p.size[1];
        p.rectangle[2] = p.position[0];
        p.rectangle[3] = p.position[1];
        p.angle = e.angle + Signed(random_.NextUInt32()) * e.angleSpread;
        // The rotation is worked out once, because Update does not change the angle.
        const float c = std::cos(p.angle), s = std::sin(p.angle);
        p.rotation[0] = c;
        p.rotation[1] = s;
        p.rotation[2] = -s;
        p.rotation[3] = c;
        p.heading = e.heading + Signed(random_.NextUInt32()) * e.headingSpread;
        p.travelTime = e.travelTime + Signed(random_.NextUInt32()) * e.travelTimeSpread;
        particles.push_back(p);
    }
    return true;
}

// Saves the emitter's settings and not the live particles, so reading the record back spawns a
// fresh batch. The flag is written as a byte because kVersion is 2, the version from which
// ReadRecord expects one.
void CDspPostEffectOverlay::Write(CBaseStreamOut& output) const
{
    output.WriteUInt32(kVersion).WriteFloat(refractionScale);
    DspWritePfxFlag(output, refraction, true);
    output.WriteFloat(columns).WriteFloat(rows).WriteString(firstName).WriteString(secondName);
    const SDspOverlayEmitter& e = emitter;
    output.WriteUInt32(1).WriteArray(e.centre, 2).WriteFloat(e.positionSpread);
    output.WriteUInt32(e.count).WriteUInt32(e.countSpread);
    output.WriteFloat(e.life).WriteFloat(e.lifeSpread).WriteFloat(e.fadeTime).WriteFloat(e.fadeSpread);
    output.WriteArray(e.size, 2).WriteFloat(e.sizeSpread).WriteFloat(e.angle).WriteFloat(e.angleSpread);
    output.WriteArray(e.growthTime, 2).WriteArray(e.growthSpread, 2);
    output.WriteFloat(e.travelTime).WriteFloat(e.travelTimeSpread).WriteFloat(e.heading).WriteFloat(e.headingSpread);
}

void CDspPostEffectOverlay::Update(float timeStep, CDspPostEffectEventListener*)
{
    // Survivors are moved down over the removed particles in one pass, which keeps their order and
    // so the order in which they are drawn.
    size_t kept = 0;
    for (size_t i = 0; i < particles.size(); ++i) {
        SDspOverlayParticle& p = particles[i];
        p.age += timeStep;
        if (p.age >= p.life + p.fadeTime)
            continue;
        // travelTime is the time to cross the particle's own diagonal, and 0 means it stays put.
        // Size 0.03 by 0.04 has diagonal 0.05, so with travelTime 2 a frame of 0.1 moves it
        // 0.0025. The step uses frameTime, which the sequence sets before this call.
        if (p.travelTime != 0.0f) {
            const float distance = std::sqrt(p.size[0] * p.size[0] + p.size[1] * p.size[1]) * frameTime / p.travelTime;
            // Heading 0 points up and pi points down, since y grows downwards.
            p.position[0] += std::sin(p.heading) * distance;
            p.position[1] += -std::cos(p.heading) * distance;
        }
        // Full strength up to life, then a linear fall: life 10, fade time 5 and age 12 give 1 - 2
        // / 5 = 0.6.
        if (p.age <= p.life)
            p.alpha = 1.0f;
        else
            p.alpha = p.fadeTime == 0.0f ? 0.0f : 1.0f - (p.age - p.life) / p.fadeTime;
        for (int a = 0; a < 2; ++a) {
            // Growth is linear in age, adding the original size once per growthTime: time 5 at age
            // 10 gives a factor of 3.
            if (p.growthTime[a] != 0.0f)
                p.growth[a] = 1.0f + p.age / p.growthTime[a];
        }
        if (kept != i)
            particles[kept] = p;
        ++kept;
    }
    particles.resize(kept);
    if (particles.empty())
        localTime = 0.0f;
}

// Update moves position but not rectangle, and Render sends rectangle, so this has to run between
// them or the quads are drawn at their old place.
void CDspPostEffectOverlay::Prepare(CDspTexture*, float, float)
{
    for (SDspOverlayParticle& p : particles) {
        p.rectangle[0] = p.size[0];
        p.rectangle[1] = p.size[1];
        p.rectangle[2] = p.position[0];
        p.rectangle[3] = p.position[1];
    }
}

void CDspPostEffectOverlay::Render(CDspTexture* source, float texelWidth, float texelHeight)
{
    if (particles.empty())
        return;
    CDspPostEffectOverlayHandler* handler = DrawHandler<CDspPostEffectOverlayHandler>();
    if (!handler)
        return;
    CShdPS_OverlayFX& ps = *handler->pixelShader;
    CShdVS_OverlayFX& vs = *handler->vertexShader;
    SetBlend(kBlendAlpha, 0, 0.0f);
    ps.Select(refraction ? 0u : uint32_t(kDspPsCustom), nullptr);
    vs.SelectVariant(0);
    SetSampler(ps.GetEntry(CShdPS_OverlayFX::kFirst), first.get(), kFilterLinear, kAddressClamp);
    // Something is bound to this sampler in either case, so the draw does not depend on what an
    // earlier effect left there.
    CDspStdTexture* normals = second ? second.get() : handler->flatNormal.get();
    SetSampler(ps.GetEntry(CShdPS_OverlayFX::kSecond), normals, kFilterLinear, kAddressClamp);
    // Scales the direction (-1, 0.2) to unit length, about (-0.98, 0.20).
    const float length = std::sqrt(1.0f + 0.2f * 0.2f);
    DspSetPixelConstant(ps.GetEntry(CShdPS_OverlayFX::kLight), -1.0f / length, 0.2f / length, 0, 0);
    if (refraction) {
        SetSampler(ps.GetEntry(CShdPS_OverlayFX::kSource), source, kFilterLinear, kAddressClamp);
        // The scale counts in texels, so the shift follows the source's resolution: a texel width
        // of 0.001 with scale 5 passes 0.005.
        DspSetPixelConstant(ps.GetEntry(CShdPS_OverlayFX::kRefraction), texelWidth * refractionScale,
                      texelHeight * refractionScale, 0, 0);
    }
    const int32_t rectangle = vs.GetEntry(CShdVS_OverlayFX::kRectangle);
    const int32_t growth = vs.GetEntry(CShdVS_OverlayFX::kGrowth);
    const int32_t rotation = vs.GetEntry(CShdVS_OverlayFX::kRotation);
    const int32_t transform = vs.GetEntry(CShdVS_OverlayFX::kTransform);
    const int32_t alpha = ps.GetEntry(CShdPS_OverlayFX::kAlpha);
    // Only the first quad asks DrawQuad to bind; the rest change nothing but shader constants.
    bool bind = true;
    for (const SDspOverlayParticle& p : particles) {
        DspSetVertexConstants(rectangle, p.rectangle, 1);
        DspSetVertexConstant(growth, p.growth[0], p.growth[1], 0, 0);
        DspSetVertexConstants(rotation, p.rotation, 1);
        DspSetVertexConstants(transform, p.transform, 1);
        DspSetPixelConstant(alpha, p.alpha, 0, 0, 0);
        DrawQuad(bind);
        bind = false;
    }
}

// --- slide show -------------------------------------------------------------

CDspPostEffectSlideShow::CDspPostEffectSlideShow() : CDspPostEffect(kOwnsQuad) {}
CDspPostEffectSlideShow::~CDspPostEffectSlideShow() = default;

// Count limits the number of slides by the bytes left before reserve uses it. A slide cut short is
// still added, but the false result makes ReadKind drop the whole effect.
bool CDspPostEffectSlideShow::ReadRecord(CDspPfxReader& reader)
{
    reader.U32();  // version, ignored
    const uint32_t count = reader.Count(kSlideLeast);
    slides.reserve(count);
    for (uint32_t i = 0; i < count && reader.Ok(); ++i) {
        SDspSlide slide;
        slide.textureName = reader.String();
        slide.blendPreset = reader.U32();
        slide.start = reader.F32();
        slide.duration = reader.F32();
        for (SDspSlideKey& key : slide.keys) {
            key.angle = reader.F32();
            reader.F32s(key.position, 2);
            key.scale = reader.F32();
            reader.F32s(key.colour, 4);
            key.fade = reader.F32();
        }
        slides.push_back(std::move(slide));
    }
    return reader.Ok();
}

// Each slide gets its own texture object, even where names repeat or are empty.
bool CDspPostEffectSlideShow::Setup()
{
    for (SDspSlide& slide : slides)
        slide.texture = std::make_unique<CDspStdTexture>(slide.textureName, 0);
    return true;
}

// The slide count comes first and each slide writes both keys, matching the fixed pair that
// ReadRecord expects.
void CDspPostEffectSlideShow::Write(CBaseStreamOut& output) const
{
    output.WriteUInt32(kVersion).WriteUInt32(uint32_t(slides.size()));
    for (const SDspSlide& slide : slides) {
        output.WriteString(slide.textureName).WriteUInt32(slide.blendPreset);
        output.WriteFloat(slide.start).WriteFloat(slide.duration);
        for (const SDspSlideKey& key : slide.keys) {
            output.WriteFloat(key.angle).WriteArray(key.position, 2).WriteFloat(key.scale);
            output.WriteArray(key.colour, 4).WriteFloat(key.fade);
        }
    }
}

// Start times are given as stored, on the effect's localTime and not on the sequence's clock.
void CDspPostEffectSlideShow::DescribeTimeline(std::vector<SDspTimelineItem>& items) const
{
    for (const SDspSlide& slide : slides)
        items.push_back({slide.start, slide.duration, slide.textureName});
}

SDspSlideState CDspPostEffectSlideShow::Evaluate(const SDspSlide& slide, float t) const
{
    SDspSlideState state;
    // Both ends are excluded, so a slide is hidden at exactly its start. A duration of 0 or less
    // never passes, which keeps the division below away from zero. A hidden slide returns the
    // default state with alpha 0.
    if (!(t > slide.start && t - slide.start < slide.duration))
        return state;
    state.visible = true;
    const float b = (t - slide.start) / slide.duration;
    const SDspSlideKey& k0 = slide.keys[0];
    const SDspSlideKey& k1 = slide.keys[1];
    const float a1 = MatWrapAngle(k0.angle);
    const float turned = a1 + b * MatAngleDifference(k1.angle, a1);
    // Brings the angle back to -pi to pi by taking off the nearest whole turn: 3.5 radians is
    // 0.557 turns, which becomes -0.443 turns or about -2.78 radians.
    const float q = turned / (2.0f * MatPi);
    state.angle = (q - std::floor(q + 0.5f)) * 2.0f * MatPi;
    for (int i = 0; i < 2; ++i)
        state.position[i] = k0.position[i] + b * (k1.position[i] - k0.position[i]);
    state.scale = k0.scale + b * (k1.scale - k0.scale);
    for (int i = 0; i < 4; ++i)
        state.colour[i] = k0.colour[i] + b * (k1.colour[i] - k0.colour[i]);
    // Each key's fade is a fraction of the window. With fades 0.25 and 0.5, b = 0.1 gives 0.1 /
    // 0.25 = 0.4 and b = 0.8 gives 0.2 / 0.5 = 0.4. The fade in wins where they overlap, and a
    // fade of 0 does not reach its division because b lies between 0 and 1.
    float factor = 1.0f;
    if (k0.fade > b)
        factor = b / k0.fade;
    else if (b > 1.0f - k1.fade)
        factor = (1.0f - b) / k1.fade;
    // Only alpha carries the fade and the sequence's weight; the other three components stay as
    // interpolated.
    state.colour[3] *= factor * intensity;
    return state;
}

void CDspPostEffectSlideShow::Render(CDspTexture*, float, float)
{
    CDspPostEffectSlideShowHandler* handler = nullptr;
    bool firstDrawn = true;
    for (const SDspSlide& slide : slides) {
        const SDspSlideState state = Evaluate(slide, localTime);
        if (!state.visible || !(state.colour[3] > 0.0f))
            continue;
        // Shared setup waits for the first slide that really draws, so a frame with none visible
        // changes no device state. Later slides reuse the handler found here.
        if (firstDrawn) {
            handler = DrawHandler<CDspPostEffectSlideShowHandler>();
            if (!handler)
                return;
            handler->vertexShader->SelectVariant(0);
            handler->pixelShader->Select(0, nullptr);
            SetScreenStates();
            SetColourWrites(kWriteAll);
        }
        CShdPS_Slide& ps = *handler->pixelShader;
        CShdVS_Slide& vs = *handler->vertexShader;
        SetSampler(ps.GetEntry(CShdPS_Slide::kSlide), slide.texture.get(), kFilterLinear, kAddressClamp);
        // The preset belongs to the slide, so blending and the constants derived from it are set
        // again for each one.
        SetBlend(slide.blendPreset, 0, 0.0f);
        float c[4], k[4];
        CompositeConstants(state.colour, slide.blendPreset, c, k);
        DspSetPixelConstants(ps.GetEntry(CShdPS_Slide::kColour), c, 1);
        DspSetPixelConstants(ps.GetEntry(CShdPS_Slide::kK), k, 1);
        const float cs = std::cos(state.angle), sn = std::sin(state.angle);
        // The sine signs are opposite to those in the overlay's rotation; slide positions have y
        // up, where the overlay's have y down.
        DspSetVertexConstant(vs.GetEntry(CShdVS_Slide::kRotation), cs, -sn, sn, cs);
        DspSetVertexConstant(vs.GetEntry(CShdVS_Slide::kPlacement), state.scale, state.scale, state.position[0],
                       state.position[1]);
        DrawQuad(firstDrawn);
        firstDrawn = false;
    }
}
