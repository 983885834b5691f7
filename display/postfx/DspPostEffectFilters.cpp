/*
 * Reads, sets up, draws and writes back four full-screen filters. ReadRecord takes in the stored
 * values, Setup turns them into tap tables, targets and textures, and Write puts them out in the
 * layout of kVersion. Glow and blur work in two stages: Prepare filters the frame's copy into a
 * pair of the effect's own targets, and Render composites the one written last, found through
 * pingPong, so Prepare has to come first. Colour adjustment and gamma ramp draw straight from the
 * source in a single Render pass. Shader objects belong to handlers fetched at draw time; without
 * a complete handler a filter draws nothing.
 */
#include "display/postfx/DspPostEffectFilters.h"

#include <cmath>
#include <new>

#include "ShdFamilies.h"
#include "base/BaseStream.h"
#include "display/DspTexture.h"
#include "display/postfx/DspPostEffectDraw.h"
#include "display/postfx/DspPostEffectRecord.h"

using namespace dsppostfx;

namespace {

// Corners 1/16, edges 1/8, the centre 1/4, k texels out.
void BoxTaps(SDspTap (&taps)[9], float kx, float ky)
{
    // The weights add up to 1 (4/16 + 4/8 + 1/4), so an evenly coloured area keeps its brightness
    // however many passes run.
    const float corner = 1.0f / 16.0f, edge = 1.0f / 8.0f;
    const float values[9][4] = {
        {-kx, ky, 0, corner}, {-kx, -ky, 0, corner}, {kx, -ky, 0, corner}, {kx, ky, 0, corner},
        {-kx, 0, 0, edge},    {kx, 0, 0, edge},      {0, -ky, 0, edge},    {0, ky, 0, edge},
        {0, 0, 0, 0.25f},
    };
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 4; ++j)
            taps[i][j] = values[i][j];
}

std::unique_ptr<CDspStdTexture> LoadTexture(const std::string& name)
{
    return std::make_unique<CDspStdTexture>(name, 0);
}

}  // namespace

// --- handlers ---------------------------------------------------------------

CDspPostEffectGlowHandler::CDspPostEffectGlowHandler()
    : CDspMaterialHandler("PostFX Glow"), glow(new (std::nothrow) CShdPS_Glow()),
      glowBlur(new (std::nothrow) CShdPS_GlowBlur()), addToScreen(new (std::nothrow) CShdPS_AddToScreen()),
      vertexShader(new (std::nothrow) CShdVS_Glow())
{
}

// The handler owns its shader objects. One that could not be allocated is null, which delete
// accepts and Complete reports to DrawHandler.
CDspPostEffectGlowHandler::~CDspPostEffectGlowHandler()
{
    delete glow;
    delete glowBlur;
    delete addToScreen;
    delete vertexShader;
}

CDspPostEffectBlurHandler::CDspPostEffectBlurHandler()
    : CDspMaterialHandler("PostFX Blur"), blur(new (std::nothrow) CShdPS_Blur()),
      blurCopy(new (std::nothrow) CShdPS_BlurCopy()), vertexShader(new (std::nothrow) CShdVS_Blur())
{
}

CDspPostEffectBlurHandler::~CDspPostEffectBlurHandler()
{
    delete blur;
    delete blurCopy;
    delete vertexShader;
}

CDspPostEffectColorMatrixHandler::CDspPostEffectColorMatrixHandler()
    : CDspMaterialHandler("PostFX ColorMatrix"), pixelShader(new (std::nothrow) CShdPS_ColorMatrix()),
      vertexShader(new (std::nothrow) CShdVS_ColorMatrix())
{
}

CDspPostEffectColorMatrixHandler::~CDspPostEffectColorMatrixHandler()
{
    delete pixelShader;
    delete vertexShader;
}

CDspPostEffectGammaRampHandler::CDspPostEffectGammaRampHandler()
    : CDspMaterialHandler("PostFX GammaRamp"), pixelShader(new (std::nothrow) CShdPS_GammaRamp()),
      vertexShader(new (std::nothrow) CShdVS_GammaRamp())
{
}

CDspPostEffectGammaRampHandler::~CDspPostEffectGammaRampHandler()
{
    delete pixelShader;
    delete vertexShader;
}

// --- glow -------------------------------------------------------------------

CDspPostEffectGlow::CDspPostEffectGlow() : CDspPostEffect(kOwnsQuad) {}
CDspPostEffectGlow::~CDspPostEffectGlow() = default;

bool CDspPostEffectGlow::ReadRecord(CDspPfxReader& reader)
{
    const uint32_t version = reader.U32();
    passCount = reader.U32();
    blendPreset = reader.U32();
    reader.F32s(colour, 4);
    width = reader.U32();
    height = reader.U32();
    spare = reader.Flag(version, 3);
    // Version 1 records carry no thresholds and keep the zeros, for which ThresholdConstants gives
    // scale 1 and bias 0.
    if (version >= 2)
        reader.F32s(thresholds, 3);
    return reader.Ok();
}

// Runs after ReadRecord, since taps and targets depend on the record's size. On failure the
// targets stay unmade, and Prepare and Render rely on them.
bool CDspPostEffectGlow::Setup()
{
    if (!TargetSizeFits(width, height, "glow"))
        return false;
    const float w = float(width), h = float(height);
    // Tap distances are baked in as texture coordinates of the glow targets: for a width of 256
    // the extraction taps lie 1.25 / 256, about 0.0049, from the centre. Blur leaves its taps
    // unscaled instead.
    BoxTaps(extractTaps, 1.25f / w, 1.25f / h);
    BoxTaps(blurTaps, 1.5f / w, 1.5f / h);
    targetA = MakeTarget(width, height);
    targetB = MakeTarget(width, height);
    return true;
}

// The layout of kVersion is written whatever version was read, so the field order here has to stay
// in step with ReadRecord.
void CDspPostEffectGlow::Write(CBaseStreamOut& output) const
{
    output.WriteUInt32(kVersion).WriteUInt32(passCount).WriteUInt32(blendPreset);
    output.WriteArray(colour, 4).WriteUInt32(width).WriteUInt32(height);
    DspWritePfxFlag(output, spare, true);
    output.WriteArray(thresholds, 3);
}

// Finds the line scale * x + bias that takes the threshold to 0 and leaves 1 at 1. A threshold of
// 0.75 gives scale 4 and bias -3: 0.75 becomes 0, 0.875 becomes 0.5 and 1 stays 1.
void CDspPostEffectGlow::ThresholdConstants(float (&scale)[4], float (&bias)[4]) const
{
    for (int c = 0; c < 3; ++c) {
        const float t = thresholds[c];
        // Handled apart because 1 - t would be zero at a threshold of 1 and negative above it.
        if (t >= 1.0f) {
            scale[c] = bias[c] = 0.0f;
        } else {
            scale[c] = 1.0f / (1.0f - t);
            bias[c] = -t / (1.0f - t);
        }
    }
    scale[3] = bias[3] = 1.0f;
}

// Extracts the bright parts into target B, then blurs back and forth between A and B. Each pass
// reads the target the one before it wrote, and pingPong is left so that LastTarget names the
// final one.
void CDspPostEffectGlow::Prepare(CDspTexture* source, float texelWidth, float texelHeight)
{
    // Reset ahead of the handler check, so an early return does not leave a pass count from the
    // previous frame.
    pingPong = 0;
    CDspPostEffectGlowHandler* handler = DrawHandler<CDspPostEffectGlowHandler>();
    if (!handler)
        return;
    SetBlend(kBlendOpaque, 0, 0.0f);
    SetScreenStates();
    SetColourWrites(kWriteAll);

    RenderInto(targetB.get());
    handler->vertexShader->SelectVariant(0);
    handler->glow->Select(0, nullptr);
    SetSampler(handler->glow->GetEntry(CShdPS_Glow::kSource), source, kFilterPoint, kAddressClamp);
    DspSetPixelConstants(handler->glow->GetEntry(CShdPS_Glow::kTaps), &extractTaps[0][0], 9);
    float scale[4], bias[4];
    ThresholdConstants(scale, bias);
    DspSetPixelConstants(handler->glow->GetEntry(CShdPS_Glow::kScale), scale, 1);
    DspSetPixelConstants(handler->glow->GetEntry(CShdPS_Glow::kBias), bias, 1);
    const int32_t offset = handler->vertexShader->GetEntry(CShdVS_Glow::kOffset);
    // Direct3D 9 puts pixel centres on whole coordinates and texel centres on halves; the
    // half-texel shift lines them up. It is measured in texels of the texture being read, here the
    // source.
    DspSetVertexConstant(offset, 0.5f * texelWidth, 0.5f * texelHeight, 0, 0);
    DrawQuad(true);
    LeaveTarget();

    const float half[2] = {0.5f / float(width), 0.5f / float(height)};
    // Pass 0 reads B and draws into A, pass 1 reads A and draws into B, and so on. A target is
    // never read by the pass that draws into it.
    for (uint32_t i = 0; i < passCount; ++i) {
        pingPong = i;
        RenderInto(Target(i % 2));
        handler->glowBlur->Select(0, nullptr);
        SetSampler(handler->glowBlur->GetEntry(CShdPS_GlowBlur::kSource), Target((i + 1) % 2), kFilterLinear,
                   kAddressClamp);
        DspSetPixelConstants(handler->glowBlur->GetEntry(CShdPS_GlowBlur::kTaps), &blurTaps[0][0], 9);
        // From here on the texture read is a glow target, so the shift changes to half of its
        // texel.
        DspSetVertexConstant(offset, half[0], half[1], 0, 0);
        // The extraction's draw has already bound the quad's declaration and stream.
        DrawQuad(false);
        LeaveTarget();
    }
    // With 3 passes the last one (i = 2) drew into A, and LastTarget gives (3 + 1) % 2 = 0, which
    // is A. With no passes it gives 1, the extraction in B.
    pingPong = passCount;
}

// Composites the result of Prepare onto the current target. The source is not needed, because the
// blurred picture is already in the glow's own target.
void CDspPostEffectGlow::Render(CDspTexture*, float, float)
{
    CDspPostEffectGlowHandler* handler = DrawHandler<CDspPostEffectGlowHandler>();
    if (!handler)
        return;
    // The destination's alpha channel is left as it was.
    SetColourWrites(kWriteColour);
    SetBlend(blendPreset, 0, 0.0f);
    handler->vertexShader->SelectVariant(0);
    handler->addToScreen->Select(0, nullptr);
    SetSampler(handler->addToScreen->GetEntry(CShdPS_AddToScreen::kSource), Target(LastTarget()), kFilterLinear,
               kAddressClamp);
    DspSetVertexConstant(handler->vertexShader->GetEntry(CShdVS_Glow::kOffset), -0.5f / float(width),
                   -0.5f / float(height), 0, 0);
    // Intensity scales alpha alone, and CompositeConstants decides where alpha goes. With preset
    // 1, a white colour and intensity 0.5, c becomes 0.5 in each component; with preset 4 the 0.5
    // also lands in k[3] while red, green and blue stay at 1.
    const float weighted[4] = {colour[0], colour[1], colour[2], colour[3] * intensity};
    float c[4], k[4];
    CompositeConstants(weighted, blendPreset, c, k);
    DspSetPixelConstants(handler->addToScreen->GetEntry(CShdPS_AddToScreen::kColour), c, 1);
    DspSetPixelConstants(handler->addToScreen->GetEntry(CShdPS_AddToScreen::kK), k, 1);
    DrawQuad(true);
}

// --- blur -------------------------------------------------------------------

CDspPostEffectBlur::CDspPostEffectBlur() : CDspPostEffect(kOwnsQuad) {}
CDspPostEffectBlur::~CDspPostEffectBlur() = default;

// The layout grew with the version: records older than 2 keep a zero offset, and those older than
// 3 keep the box pattern and a zero angle.
bool CDspPostEffectBlur::ReadRecord(CDspPfxReader& reader)
{
    const uint32_t version = reader.U32();
    extraPasses = reader.U32();
    reader.F32s(tapScale, 2);
    width = reader.U32();
    height = reader.U32();
    masked = reader.Flag(version, 4);
    // The name is present only when the flag is set; reading it regardless would shift the fields
    // after it.
    if (masked)
        maskName = reader.String();
    if (version >= 2)
        reader.F32s(offset, 2);
    if (version >= 3) {
        directional = reader.Flag(1, 1);
        angle = reader.F32();
    }
    return reader.Ok();
}

// Builds the tap pattern in units of one step; Prepare supplies the step size separately, so the
// same table serves the source and the smaller or larger targets.
void CDspPostEffectBlur::BuildTaps()
{
    if (!directional) {
        BoxTaps(taps, 1.0f, 1.0f);
        return;
    }
    // The sine is negated because v grows downwards in a texture. An angle of a quarter turn gives
    // (0, -1), so the 0.3 tap lies at (0, -0.3), above the centre.
    const float dx = std::cos(angle), dy = -std::sin(angle);
    // Distance along the line and weight. The taps lie in pairs on both sides of the centre, and
    // the weights add up to 1.
    const float rows[9][2] = {{0, 0.15f},   {0.3f, 0.2f},    {-0.3f, 0.2f},   {0.6f, 0.1f},  {-0.6f, 0.1f},
                              {0.9f, 0.075f}, {-0.9f, 0.075f}, {1.2f, 0.05f}, {-1.2f, 0.05f}};
    for (int i = 0; i < 9; ++i) {
        taps[i][0] = rows[i][0] * dx;
        taps[i][1] = rows[i][0] * dy;
        taps[i][2] = 0.0f;
        taps[i][3] = rows[i][1];
    }
}

bool CDspPostEffectBlur::Setup()
{
    if (!TargetSizeFits(width, height, "blur"))
        return false;
    // Spacing for the extra passes: a scale of 2 on a width of 512 gives 2 / 512, about 0.0039.
    // The first pass uses the source's texel size instead, so tapScale has no effect when
    // extraPasses is 0.
    step[0] = tapScale[0] / float(width);
    step[1] = tapScale[1] / float(height);
    BuildTaps();
    targetA = MakeTarget(width, height);
    targetB = MakeTarget(width, height);
    // Without the flag the mask stays null, and Render picks its shader variant by that pointer.
    if (masked)
        mask = LoadTexture(maskName);
    return true;
}

// Mirrors ReadRecord for the current version, including the mask name that is left out when the
// flag is off.
void CDspPostEffectBlur::Write(CBaseStreamOut& output) const
{
    output.WriteUInt32(kVersion).WriteUInt32(extraPasses).WriteArray(tapScale, 2);
    output.WriteUInt32(width).WriteUInt32(height);
    DspWritePfxFlag(output, masked, true);
    if (masked)
        output.WriteString(maskName);
    output.WriteArray(offset, 2);
    DspWritePfxFlag(output, directional, true);
    output.WriteFloat(angle);
}

// Blurs the source into target B, then runs the extra passes between A and B in the same
// alternation as glow. One pixel shader serves both stages, so its selection and taps are set once
// and only the source, spacing and offset change.
void CDspPostEffectBlur::Prepare(CDspTexture* source, float texelWidth, float texelHeight)
{
    pingPong = 0;
    CDspPostEffectBlurHandler* handler = DrawHandler<CDspPostEffectBlurHandler>();
    if (!handler)
        return;
    // Only the first pass passes 1 for the alpha test; it is set back to 0 after that draw, before
    // the extra passes.
    SetBlend(kBlendOpaque, 1, 0.0f);
    SetScreenStates();
    SetColourWrites(kWriteAll);

    RenderInto(targetB.get());
    handler->vertexShader->SelectVariant(0);
    handler->blur->Select(0, nullptr);
    SetSampler(handler->blur->GetEntry(CShdPS_Blur::kSource), source, kFilterPoint, kAddressClamp);
    DspSetPixelConstants(handler->blur->GetEntry(CShdPS_Blur::kTaps), &taps[0][0], 9);
    const int32_t q = handler->blur->GetEntry(CShdPS_Blur::kQ);
    // The first pass steps by source texels and scales the offset by intensity: an offset of 0.01
    // at intensity 0.5 is sent as 0.005. The extra passes send the offset unscaled.
    DspSetPixelConstant(q, texelWidth, texelHeight, offset[0] * intensity, offset[1] * intensity);
    const int32_t vertexOffset = handler->vertexShader->GetEntry(CShdVS_Blur::kOffset);
    DspSetVertexConstant(vertexOffset, 0.5f * texelWidth, 0.5f * texelHeight, 0, 0);
    DrawQuad(true);
    SetBlend(kBlendOpaque, 0, 0.5f);
    LeaveTarget();

    for (uint32_t i = 0; i < extraPasses; ++i) {
        pingPong = i;
        RenderInto(Target(i % 2));
        SetSampler(handler->blur->GetEntry(CShdPS_Blur::kSource), Target((i + 1) % 2), kFilterPoint,
                   kAddressClamp);
        DspSetPixelConstant(q, step[0], step[1], offset[0], offset[1]);
        DspSetVertexConstant(vertexOffset, 0.5f / float(width), 0.5f / float(height), 0, 0);
        DrawQuad(false);
        LeaveTarget();
    }
    // Leaves the count, not the last index, which is what LastTarget expects.
    pingPong = extraPasses;
}

// Lays the blurred target over the frame with alpha blending. Intensity goes to the shader as a
// constant of its own, and a mask, if there is one, brings in a second sampler.
void CDspPostEffectBlur::Render(CDspTexture*, float, float)
{
    CDspPostEffectBlurHandler* handler = DrawHandler<CDspPostEffectBlurHandler>();
    if (!handler)
        return;
    SetColourWrites(kWriteColour);
    SetBlend(kBlendAlpha, 0, 0.0f);
    handler->vertexShader->SelectVariant(0);
    const bool withMask = mask != nullptr;
    // The variant and the mask's sampler go together: the entry for kMask is looked up and bound
    // only when the custom variant is selected.
    handler->blurCopy->Select(withMask ? uint32_t(kDspPsCustom) : 0u, nullptr);
    SetSampler(handler->blurCopy->GetEntry(CShdPS_BlurCopy::kSource), Target(LastTarget()), kFilterLinear,
               kAddressClamp);
    if (withMask)
        SetSampler(handler->blurCopy->GetEntry(CShdPS_BlurCopy::kMask), mask.get(), kFilterLinear, kAddressClamp);
    DspSetPixelConstant(handler->blurCopy->GetEntry(CShdPS_BlurCopy::kIntensity), intensity, 0, 0, 0);
    DspSetVertexConstant(handler->vertexShader->GetEntry(CShdVS_Blur::kOffset), 0.5f / float(width),
                   0.5f / float(height), 0, 0);
    DrawQuad(true);
}

// --- colour adjustment ------------------------------------------------------

CDspPostEffectColorMatrix::CDspPostEffectColorMatrix() : CDspPostEffect(kOwnsQuad) {}
CDspPostEffectColorMatrix::~CDspPostEffectColorMatrix() = default;

bool CDspPostEffectColorMatrix::ReadRecord(CDspPfxReader& reader)
{
    const uint32_t version = reader.U32();
    reader.F32s(desaturation, 4);
    reader.F32s(contrast, 4);
    reader.F32s(brightness, 4);
    layered = reader.Flag(version, 2);
    // The three layers follow only when the flag is set; otherwise they keep their defaults, and
    // Setup loads no textures for them.
    if (layered) {
        for (SDspColorLayer& layer : layers) {
            layer.name = reader.String();
            layer.tile = reader.Flag(version, 2);
            reader.F32s(layer.params, 4);
        }
    }
    return reader.Ok();
}

bool CDspPostEffectColorMatrix::Setup()
{
    if (layered) {
        for (SDspColorLayer& layer : layers)
            layer.texture = LoadTexture(layer.name);
    }
    return true;
}

void CDspPostEffectColorMatrix::Write(CBaseStreamOut& output) const
{
    output.WriteUInt32(kVersion).WriteArray(desaturation, 4).WriteArray(contrast, 4).WriteArray(brightness, 4);
    DspWritePfxFlag(output, layered, true);
    // Stops where ReadRecord stops for a record without layers.
    if (!layered)
        return;
    for (const SDspColorLayer& layer : layers) {
        output.WriteString(layer.name);
        DspWritePfxFlag(output, layer.tile, true);
        output.WriteArray(layer.params, 4);
    }
}

void CDspPostEffectColorMatrix::LayerConstant(uint32_t layer, float (&value)[4]) const
{
    const float* p = layers[layer].params;
    const float travel = p[2] * localTime;
    value[0] = p[0];
    value[1] = p[1];
    value[2] = travel * std::cos(p[3]);
    value[3] = travel * -std::sin(p[3]);
}

// Works in one pass from the frame's copy and replaces the destination, alpha included. As
// blending is opaque, intensity has no say in the blend and reaches the shader as a constant.
void CDspPostEffectColorMatrix::Render(CDspTexture* source, float texelWidth, float texelHeight)
{
    CDspPostEffectColorMatrixHandler* handler = DrawHandler<CDspPostEffectColorMatrixHandler>();
    if (!handler)
        return;
    SetColourWrites(kWriteAll);
    SetBlend(kBlendOpaque, 0, 0.0f);
    CShdPS_ColorMatrix& ps = *handler->pixelShader;
    CShdVS_ColorMatrix& vs = *handler->vertexShader;
    vs.SelectVariant(0);
    // Entries are looked up after the variant is chosen; the layer samplers and constants below
    // are set only for the custom one.
    ps.Select(layered ? uint32_t(kDspPsCustom) : 0u, nullptr);
    SetSampler(ps.GetEntry(CShdPS_ColorMatrix::kSource), source, kFilterPoint, kAddressClamp);
    DspSetPixelConstants(ps.GetEntry(CShdPS_ColorMatrix::kDesaturation), desaturation, 1);
    DspSetPixelConstants(ps.GetEntry(CShdPS_ColorMatrix::kContrast), contrast, 1);
    DspSetPixelConstants(ps.GetEntry(CShdPS_ColorMatrix::kBrightness), brightness, 1);
    DspSetPixelConstant(ps.GetEntry(CShdPS_ColorMatrix::kIntensity), intensity, 0, 0, 0);
    DspSetVertexConstant(vs.GetEntry(CShdVS_ColorMatrix::kOffset), 0.5f * texelWidth, 0.5f * texelHeight, 0, 0);
    if (layered) {
        const uint32_t samplers[3] = {CShdPS_ColorMatrix::kLayer1, CShdPS_ColorMatrix::kLayer2,
                                      CShdPS_ColorMatrix::kLayer3};
        float constants[3][4];
        for (uint32_t i = 0; i < 3; ++i) {
            // Tiling layers wrap so that scrolled coordinates beyond 1 repeat the picture; the
            // others hold their edge texels. A layer without a texture still gets its constant,
            // keeping the three rows complete.
            if (layers[i].texture)
                SetSampler(ps.GetEntry(samplers[i]), layers[i].texture.get(), kFilterLinear,
                           layers[i].tile ? kAddressWrap : kAddressClamp);
            LayerConstant(i, constants[i]);
        }
        // The rows lie one after another in memory, so a single call fills three consecutive
        // registers.
        DspSetVertexConstants(vs.GetEntry(CShdVS_ColorMatrix::kLayers), &constants[0][0], 3);
    }
    DrawQuad(true);
}

// --- gamma ramp -------------------------------------------------------------

CDspPostEffectGammaRamp::CDspPostEffectGammaRamp() : CDspPostEffect(kOwnsQuad) {}
CDspPostEffectGammaRamp::~CDspPostEffectGammaRamp() = default;

bool CDspPostEffectGammaRamp::ReadRecord(CDspPfxReader& reader)
{
    reader.U32();  // version, ignored
    reader.F32s(strength, 4);
    gradientName = reader.String();
    return reader.Ok();
}

// Unlike the blur's mask, the gradient is not optional: it is loaded for each record, and Render
// binds it without a check, so Setup has to come first.
bool CDspPostEffectGammaRamp::Setup()
{
    gradient = LoadTexture(gradientName);
    return true;
}

void CDspPostEffectGammaRamp::Write(CBaseStreamOut& output) const
{
    output.WriteUInt32(kVersion).WriteArray(strength, 4).WriteString(gradientName);
}

// Draws the source through the gradient in one pass, replacing colour but leaving the
// destination's alpha alone.
void CDspPostEffectGammaRamp::Render(CDspTexture* source, float texelWidth, float texelHeight)
{
    CDspPostEffectGammaRampHandler* handler = DrawHandler<CDspPostEffectGammaRampHandler>();
    if (!handler)
        return;
    SetColourWrites(kWriteColour);
    SetBlend(kBlendOpaque, 0, 0.0f);
    CShdPS_GammaRamp& ps = *handler->pixelShader;
    CShdVS_GammaRamp& vs = *handler->vertexShader;
    vs.SelectVariant(0);
    ps.Select(0, nullptr);
    SetSampler(ps.GetEntry(CShdPS_GammaRamp::kSource), source, kFilterPoint, kAddressClamp);
    // Linear filtering blends neighbouring gradient entries, and clamping keeps the darkest and
    // brightest lookups from mixing with the opposite end.
    SetSampler(ps.GetEntry(CShdPS_GammaRamp::kGradient), gradient.get(), kFilterLinear, kAddressClamp);
    // Only the overall strength follows intensity: 0.8 at intensity 0.5 is sent as 0.4, while the
    // red, green and blue strengths go out as stored.
    DspSetPixelConstant(ps.GetEntry(CShdPS_GammaRamp::kStrength), strength[0], strength[1], strength[2],
                  strength[3] * intensity);
    DspSetVertexConstant(vs.GetEntry(CShdVS_GammaRamp::kOffset), 0.5f * texelWidth, 0.5f * texelHeight, 0, 0);
    DrawQuad(true);
}
