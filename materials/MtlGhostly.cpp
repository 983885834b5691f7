/*
 * Draws a see-through silhouette from two scrolling layers, a depth gradient and a velvet
 * gradient. A material is built from texture names or from a record; either constructor first runs
 * SetDefaults and then overwrites what its source supplies. At draw time Begin fetches the shared
 * handler and hands the material to Apply, which works out the scroll from the context's clock,
 * uploads the constants, binds the textures and picks the blending. A draw does not change the
 * material, which owns its four textures until its destructor deletes them.
 */
#include "materials/MtlGhostly.h"

#include <algorithm>
#include <new>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspTexture.h"
#include "display/DspTypes.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"

namespace {

// Textures, colours and scalars are numbered separately: DspCustomId(2) is the velvet gradient as
// a texture and the depth range as a scalar.
constexpr uint32_t kIdDepthRange = DspCustomId(2);
constexpr uint32_t kIdLayerStrength = DspCustomId(3);
constexpr uint32_t kIdVelvetStrength = DspCustomId(4);
constexpr uint32_t kIdLayerAScale = DspCustomId(5);
constexpr uint32_t kIdLayerBScale = DspCustomId(6);

constexpr uint32_t kFilterLinear = 0;
constexpr uint32_t kFilterPoint = 1;

// Blend presets of the state cache for the blend kinds 0, 1, 2 and 4:
// one + one, reverse subtract of source alpha and one, source alpha over
// its inverse, one + inverse source colour.
constexpr uint32_t kPresetAdd = 1;
constexpr uint32_t kPresetAddInverseColour = 2;
constexpr uint32_t kPresetReverseSubtract = 3;
constexpr uint32_t kPresetAlpha = 5;

void SetFour(float (&values)[4], float a, float b, float c, float d)
{
    values[0] = a;
    values[1] = b;
    values[2] = c;
    values[3] = d;
}

CDspTexture* NamedTexture(const std::string& name)
{
    return DspCreateSlotTexture(name.c_str(), 0, kDspFormatNone);
}

// A colour of the record into the first three components; the fourth
// becomes 1.
void RecordColour(const CDspMaterial& material, uint32_t id, float (&values)[4])
{
    // A colour missing from the record leaves the values as SetDefaults put them: white, with a
    // strength of 1.
    SDspRgb colour;
    if (material.FindColor(id, colour)) {
        SetFour(values, colour.r, colour.g, colour.b, 1.0f);
    }
}

}  // namespace

// A failed allocation leaves a null wrapper instead of throwing, so Apply has to ask Complete()
// before it dereferences either shader.
CMtlGhostlyHandler::CMtlGhostlyHandler()
    : CMtlFamilyHandler("Ghostly", new (std::nothrow) CShdVS_Ghostly(), {new (std::nothrow) CShdPS_Ghostly()})
{
}

uint32_t CMtlGhostlyHandler::Apply(const CDspContext& context, const CMtlGhostly& m)
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!Complete() || !states) {
        return 0;
    }
    using VS = CShdVS_Ghostly;
    using PS = CShdPS_Ghostly;
    CDspGeneratedVertexShader& vs = *vertexShader;
    CDspGeneratedPixelShader& ps = *pixelShaders[0];
    const float t = context.gameTime;

    const uint32_t skinning = vs.Select(context);
    const float params[4] = {m.depthScale, m.reserved, m.scaleLayerAToScreen, m.scaleLayerBToScreen};
    // The stored offsets give way to the scroll at this clock.
    const float layerA[4] = {m.layerATransform[0], m.layerATransform[1], m.layerAScroll[0] * t, m.layerAScroll[1] * t};
    // The material keeps its scroll as a rate and nothing accumulates between draws: the default
    // -0.171 at t = 10 gives an offset of -1.71.
    const float layerB[4] = {m.layerBTransform[0], m.layerBTransform[1], m.layerBScroll[0] * t, m.layerBScroll[1] * t};
    // Elements 1 and 3 are rates multiplied by the clock, so the default 0.37 becomes 3.7 at t =
    // 10; elements 0 and 2 pass unchanged.
    const float wave[4] = {m.wave[0], m.wave[1] * t, m.wave[2], m.wave[3] * t};
    DspSetVertexConstants(vs.GetEntry(VS::kParams), params, 1);
    DspSetVertexConstants(vs.GetEntry(VS::kFactors), m.vertexFactors, 1);
    DspSetVertexConstants(vs.GetEntry(VS::kLayera), layerA, 1);
    DspSetVertexConstants(vs.GetEntry(VS::kLayerb), layerB, 1);
    DspSetVertexConstants(vs.GetEntry(VS::kWave), wave, 1);

    // The presence of the layer B texture, not the record's flag, picks the shader variant here.
    // Materials built from names have no flag to ask.
    ps.Select(m.layerB ? uint32_t(kDspPsCustom) : 0u, nullptr);
    const int32_t layerASampler = ps.GetEntry(PS::kLayera);
    const int32_t velvetSampler = ps.GetEntry(PS::kVelvet);
    const int32_t depthSampler = ps.GetEntry(PS::kDepth);
    // The layer B entry is looked up only for the variant that was selected with it; -1 stands for
    // no sampler, as in the tests below.
    const int32_t layerBSampler = m.layerB ? ps.GetEntry(PS::kLayerb) : -1;
    // A record that names no texture for a slot reads black there, never
    // the previous draw's texture.
    DspBindOrClearMaterialTexture(layerASampler, m.layerA);
    DspBindOrClearMaterialTexture(velvetSampler, m.velvetGradient);
    DspBindOrClearMaterialTexture(depthSampler, m.depthGradient);
    DspBindMaterialTexture(layerBSampler, m.layerB);
    DspSetPixelConstants(ps.GetEntry(PS::kDepthcolour), m.depthColor, 1);
    DspSetPixelConstants(ps.GetEntry(PS::kLayercolour), m.layerColor, 1);
    DspSetPixelConstants(ps.GetEntry(PS::kVelvetcolour), m.velvetColor, 1);

    // Gradients clamp across and wrap along their scrolling coordinate.
    if (velvetSampler >= 0) {
        states->SetSamplerFilter(uint32_t(velvetSampler), kFilterLinear);
        states->SetSamplerClampUWrapV(uint32_t(velvetSampler));
    }
    // The depth gradient is read with point filtering, so neighbouring texels are not mixed, while
    // the velvet gradient above is filtered linearly.
    if (depthSampler >= 0) {
        states->SetSamplerFilter(uint32_t(depthSampler), kFilterPoint);
        states->SetSamplerClampUWrapV(uint32_t(depthSampler));
    }
    DspSetMaterialSampler(layerASampler, kFilterLinear, kMtlAddressWrap);
    DspSetMaterialSampler(layerBSampler, kFilterLinear, kMtlAddressWrap);

    // Preset numbers do not follow the blend kinds: kind 1 takes preset 3 and kind 4 takes preset
    // 2. The -1 survives for kinds without a preset and skips the call below.
    int32_t preset = -1;
    switch (m.blendKind) {
    case CMtlGhostly::kAdd: preset = kPresetAdd; break;
    case CMtlGhostly::kSubtract: preset = kPresetReverseSubtract; break;
    case CMtlGhostly::kBlend: preset = kPresetAlpha; break;
    case CMtlGhostly::kAddInverse: preset = kPresetAddInverseColour; break;
    default: break;  // Solid and unknown kinds keep what is set
    }
    if (preset >= 0) {
        // The cache's current alpha reference is passed back in, so choosing a blend preset does
        // not bring in a new one.
        states->SetBlendMode(uint32_t(preset), 0, states->alphaReference);
    }
    ps.Reset();
    return skinning | CMtlGhostly::kVertexFormat;
}

CMtlGhostly::CMtlGhostly(const std::string& layerAName, const std::string& depthGradientName,
                         const std::string& velvetGradientName, const std::string& layerBName)
    : CDspMaterial(kDspBlendAlpha)
{
    // This has to come before the textures are made, because it sets the four pointers to null
    // without deleting what they hold.
    SetDefaults();
    layerA = NamedTexture(layerAName);
    depthGradient = NamedTexture(depthGradientName);
    velvetGradient = NamedTexture(velvetGradientName);
    if (!layerBName.empty()) {
        layerB = NamedTexture(layerBName);
    }
}

CMtlGhostly::CMtlGhostly(CBaseStreamIn& stream) : CDspMaterial(kDspBlendAlpha, stream)
{
    SetDefaults();
    // A damaged record leaves a usable object: default values, null textures that the destructor
    // can delete harmlessly, and blend kind Add.
    if (RecordDamaged()) {
        return;
    }
    blendKind = enumValues.empty() ? int32_t(kAdd) : int32_t(enumValues[0]);
    // The base was constructed with the alpha class before the blend kind was known, so a solid
    // material is moved to the opaque class here.
    if (blendKind == kSolid) {
        blendClass = kDspBlendOpaque;
    }
    depthGradient = DspCreateMaterialTexture(*this, DspCustomId(1));
    layerA = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    if (flagWord & kUseLayerB) {
        layerB = DspCreateMaterialTexture(*this, kDspIdSpecular);
    }
    velvetGradient = DspCreateMaterialTexture(*this, DspCustomId(2));
    RecordColour(*this, kDspIdDiffuse, depthColor);
    RecordColour(*this, kDspIdSpecular, layerColor);
    RecordColour(*this, DspCustomId(1), velvetColor);
    // The strengths must be read after the colours, since RecordColour resets the fourth component
    // to 1. A record with a colour but no strength therefore keeps full strength.
    FindScalar(DspCustomId(1), depthColor[3]);
    FindScalar(kIdLayerStrength, layerColor[3]);
    FindScalar(kIdVelvetStrength, velvetColor[3]);
    // A range of 0 or less counts as 1; none at all takes the described
    // default.
    float range = kDefaultDepthRange;
    FindScalar(kIdDepthRange, range);
    // Written as a negated comparison so that a NaN also ends up as 1. It also keeps the division
    // below away from zero.
    if (!(range > 0.0f)) {
        range = 1.0f;
    }
    // The scale is the reciprocal of half the range: the default range of 3 gives 1 / 1.5, about
    // 0.667, and a range of 1 gives 2.
    depthScale = 1.0f / (range * 0.5f);
    const float scaleA = MtlScalar(*this, kIdLayerAScale, 1.0f);
    // Layer B falls back to layer A's scale rather than to 1, so a record that gives only a layer
    // A scale of 4 tiles both layers by 4.
    const float scaleB = MtlScalar(*this, kIdLayerBScale, scaleA);
    SetFour(layerATransform, scaleA, scaleA, 0.0f, 0.0f);
    SetFour(layerBTransform, scaleB, scaleB, 0.0f, 0.0f);
    // The shader takes these switches as 0 or 1 in its parameter vector. Records start from off
    // unless the flag is set, while materials built from names keep the 1 from SetDefaults.
    scaleLayerAToScreen = (flagWord & kScaleLayerAToScreen) ? 1.0f : 0.0f;
    scaleLayerBToScreen = (flagWord & kScaleLayerBToScreen) ? 1.0f : 0.0f;
}

CMtlGhostly::~CMtlGhostly()
{
    delete depthGradient;
    delete layerA;
    delete layerB;
    delete velvetGradient;
}

void CMtlGhostly::SetDefaults()
{
    SetFour(depthColor, 1.0f, 1.0f, 1.0f, 1.0f);
    SetFour(layerColor, 1.0f, 1.0f, 1.0f, 1.0f);
    SetFour(velvetColor, 1.0f, 1.0f, 1.0f, 1.0f);
    depthGradient = nullptr;
    layerA = nullptr;
    layerB = nullptr;
    velvetGradient = nullptr;
    blendKind = kAdd;
    depthScale = 1.0f;
    reserved = 1.0f;
    scaleLayerAToScreen = 1.0f;
    scaleLayerBToScreen = 1.0f;
    SetFour(layerATransform, 1.0f, 1.0f, 0.0f, 0.0f);
    SetFour(layerBTransform, 1.0f, 1.0f, 0.0f, 0.0f);
    layerAScroll[0] = 0.2f;
    layerAScroll[1] = 0.42f;
    layerBScroll[0] = -0.171f;
    layerBScroll[1] = -0.342f;
    SetFour(wave, 3.7f, 0.37f, 5.1f, 0.51f);
    SetFour(vertexFactors, 1.0f, 1.0f, 1.0f, 1.0f);
}

// The ids and flags given here must match those the record constructor looks up, or a described
// value would not reach the material. AddInverse is not among the listed modes, though Apply has a
// preset for it.
void CMtlGhostly::DescribeType(CDspMaterialDescription& d)
{
    d.name = "MP+ Ghostly";
    d.vertexFormat = kVertexFormat;
    d.word0 = 1;
    d.AddTexture("LayerA(RGBA)", kDspIdDiffuse);
    d.AddTexture("LayerB(RGBA)", kDspIdSpecular);
    d.AddTexture("DepthGradient(RGBA)", DspCustomId(1));
    d.AddTexture("VelvetGradient(RGBA)", DspCustomId(2));
    d.AddColor("Depth Color", kDspIdDiffuse);
    d.AddColor("Layer Color", kDspIdSpecular);
    d.AddColor("Velvet Color", DspCustomId(1));
    d.AddScalar("Depth Strength", DspCustomId(1), 0.0f, 1.0f, 1.0f);
    d.AddScalar("Depth Range", kIdDepthRange, 0.0f, 100.0f, kDefaultDepthRange);
    d.AddScalar("Layer Strength", kIdLayerStrength, 0.0f, 1.0f, 1.0f);
    d.AddScalar("Velvet Strength", kIdVelvetStrength, 0.0f, 1.0f, 1.0f);
    d.AddScalar("LayerA UV Scale", kIdLayerAScale, 0.0f, 1000.0f, 1.0f);
    d.AddScalar("LayerB UV Scale", kIdLayerBScale, 0.0f, 1000.0f, 1.0f);
    d.AddEnum("Blend Mode");
    d.AddEnumValue("Add", kAdd);
    d.AddEnumValue("Subtract", kSubtract);
    d.AddEnumValue("Blend", kBlend);
    d.AddEnumValue("Solid", kSolid);
    d.AddFlag("Use LayerB", kUseLayerB, 0);
    d.AddFlag("Scale LayerA to Screen", kScaleLayerAToScreen, 0);
    d.AddFlag("Scale LayerB to Screen", kScaleLayerBToScreen, 0);
    d.AddFlag("Compare Z Equal", kCompareZEqual, 0);
    d.help = "[LayerB] is optional. All colors are optional.\n";
}

// A result of 0 means that nothing was set up, either because there is no handler or because Apply
// found its shaders or the state cache missing.
uint32_t CMtlGhostly::Begin(CDspView&, const CDspContext& context, const void*)
{
    CMtlGhostlyHandler* handler = TDspHandlerSlot<CMtlGhostlyHandler>::Get();
    return handler ? handler->Apply(context, *this) : 0;
}
