/*
 * Wraps a material and lays chosen render states over the ones it sets. Begin saves the current
 * states, runs the wrapped Begin and then applies the overrides; EndRender lets the wrapped
 * material finish and then restores the saved values. Both directions go through Apply, so the
 * same flags decide what is overridden and what is put back. Other queries are forwarded, with
 * fallbacks when nothing is wrapped.
 */
#include "materials/MtlMaterialModifier.h"

#include <algorithm>
#include <cstring>

#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"

namespace {

// Direct3D 9 takes float render states as the DWORD with the same bits, so 1.0f is passed as
// 0x3F800000, not as 1.
DWORD Bits(float value)
{
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Writes to the device directly from the cache's fields, so the caller must update those fields
// first and make sure the device exists.
void WriteBiases(CDspRenderStateCacheDX9& states)
{
    states.device->SetRenderState(D3DRS_DEPTHBIAS, Bits(states.depthBias));
    states.device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, Bits(states.slopeScaleDepthBias));
}

}  // namespace

CMtlMaterialModifier::CMtlMaterialModifier(CDspMaterial* wrapped, const SMtlModifierParameters& parameters)
    : wrapped_(wrapped), parameters_(parameters)
{
    if (wrapped_) {
        CopyFrom(*wrapped_);
    }
}

bool CMtlMaterialModifier::NextPass(CDspView& view, const CDspContext& context, uint32_t pass)
{
    return wrapped_ && wrapped_->NextPass(view, context, pass);
}

void CMtlMaterialModifier::EndRender(uint32_t value, bool extraPasses)
{
    if (wrapped_) {
        wrapped_->EndRender(value, extraPasses);
    }
    // Runs after the wrapped EndRender, so for the flagged states the saved values win over
    // whatever that call leaves behind.
    RestoreStates();
}

// Saves every state regardless of the flags, since Apply does the choosing. Each Begin needs its
// EndRender before the next one, or the overridden states would be saved as the originals.
void CMtlMaterialModifier::BeginUpdate()
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!states) {
        return;
    }
    saved_.depthMode = states->depthPreset;
    saved_.colorWriteMask = states->colourWriteMask;
    saved_.blendPreset = states->blendPreset;
    saved_.alphaTest = states->alphaTestMode;
    saved_.alphaReference = states->alphaReference;
    saved_.blendFactor = states->blendFactor;
    saved_.cullMode = states->cullMode;
    saved_.depthBias = states->depthBias;
    saved_.slopeBias = states->slopeScaleDepthBias;
    begun_ = true;
}

void CMtlMaterialModifier::EndUpdate()
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!states || !begun_) {
        return;
    }
    const SMtlModifierParameters& p = parameters_;
    SStates overrides;
    overrides.depthMode = uint32_t(p.depthMode);
    overrides.colorWriteMask = uint32_t(p.colorWriteMask);
    overrides.blendPreset = uint32_t(p.blendPreset);
    overrides.alphaTest = uint32_t(p.alphaTest);
    overrides.alphaReference = p.alphaReference;
    overrides.blendFactor = p.blendFactor;
    overrides.cullMode = uint32_t(p.cullMode);
    // Biases add to what the wrapped Begin left, while the other overrides replace it. If the
    // wrapped material leaves 0.25 and the parameter is 0.5, the draw uses 0.75, and the restore
    // returns to the value saved before Begin.
    overrides.depthBias = states->depthBias + p.depthBias;
    overrides.slopeBias = states->slopeScaleDepthBias + p.slopeBias;
    Apply(*states, overrides);
}

void CMtlMaterialModifier::RestoreStates()
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!states || !begun_) {
        return;
    }
    // Cleared so that a second EndRender without a new Begin does not write old states again.
    begun_ = false;
    Apply(*states, saved_);
}

void CMtlMaterialModifier::Apply(CDspRenderStateCacheDX9& states, const SStates& values) const
{
    const uint32_t flags = parameters_.flags;
    if (flags & SMtlModifierParameters::kDepthMode) {
        states.SetDepthMode(values.depthMode);
    }
    if (flags & SMtlModifierParameters::kColorWriteMask) {
        states.SetColorWriteMask(values.colorWriteMask);
    }
    if (flags & SMtlModifierParameters::kBlendPreset) {
        // One flag covers the preset, the alpha test and its reference, as the cache sets them in
        // a single call.
        states.SetBlendMode(values.blendPreset, values.alphaTest, values.alphaReference);
    }
    if (flags & SMtlModifierParameters::kBlendFactor) {
        states.SetBlendFactor(values.blendFactor);
    }
    if (flags & SMtlModifierParameters::kCullMode) {
        states.SetCullMode(values.cullMode);
    }
    if ((flags & SMtlModifierParameters::kDepthBias) && states.device) {
        states.depthBias = values.depthBias;
        states.slopeScaleDepthBias = values.slopeBias;
        WriteBiases(states);
    }
}

uintptr_t CMtlMaterialModifier::Resolve(uintptr_t value)
{
    return wrapped_ ? wrapped_->Resolve(value) : value;
}

uint16_t CMtlMaterialModifier::GetTypeId() const
{
    return wrapped_ ? wrapped_->GetTypeId() : 0;
}

uint32_t CMtlMaterialModifier::GetBlendMode() const
{
    const uint32_t own = wrapped_ ? wrapped_->GetBlendMode() : blendClass;
    if (!(parameters_.flags & SMtlModifierParameters::kBlendModeReported)) {
        return own;
    }
    // Changes only what is reported, not a render state. With 2 in the parameters and 3 from the
    // wrapped material, blendAtLeast gives 3; without it the answer is 2.
    const auto reported = uint32_t(parameters_.blendMode);
    return parameters_.blendAtLeast ? std::max(reported, own) : reported;
}

uint32_t CMtlMaterialModifier::GetLayerMask() const
{
    return wrapped_ ? wrapped_->GetLayerMask() : CDspMaterial::GetLayerMask();
}

void CMtlMaterialModifier::Describe(CDspMaterialDescription& description) const
{
    if (wrapped_) {
        wrapped_->Describe(description);
    }
}

uint32_t CMtlMaterialModifier::Begin(CDspView& view, const CDspContext& context, const void* instanceData)
{
    BeginUpdate();
    const uint32_t result = wrapped_ ? wrapped_->Begin(view, context, instanceData) : 0;
    EndUpdate();
    return result;
}
