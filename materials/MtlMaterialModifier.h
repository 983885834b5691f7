// A material that wraps another and forwards to it, carrying a copy of the
// wrapped material's base data so that the scene list and the draw see its
// flags, and overriding chosen render states around the wrapped material's
// own Begin and EndRender.
#pragma once

#include <cstdint>

#include "materials/DspMaterial.h"

class CDspRenderStateCacheDX9;

// The override record; the flag word selects which values apply.
struct SMtlModifierParameters {
    enum : uint32_t {
        kDepthMode = 0x1,
        kColorWriteMask = 0x2,
        kBlendModeReported = 0x4,
        kBlendPreset = 0x8,
        kBlendFactor = 0x10,
        kCullMode = 0x20,
        kDepthBias = 0x40,
    };
    uint32_t flags = 0;
    uint8_t blendAtLeast = 0;
    int32_t depthMode = 0;
    int32_t colorWriteMask = 0;
    int32_t blendMode = 0;
    int32_t blendPreset = 0;
    int32_t alphaTest = 0;
    float alphaReference = 0.0f;
    float blendFactor = 0.0f;
    int32_t cullMode = 0;
    float depthBias = 0.0f;
    float slopeBias = 0.0f;
};

class CMtlMaterialModifier : public CDspMaterial {
public:
    // The wrapped material stays its owner's.
    CMtlMaterialModifier(CDspMaterial* wrapped, const SMtlModifierParameters& parameters);

    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override;
    void EndRender(uint32_t value, bool extraPasses) override;
    uintptr_t Resolve(uintptr_t value) override;
    uint16_t GetTypeId() const override;
    uint32_t GetBlendMode() const override;
    uint32_t GetLayerMask() const override;
    void Describe(CDspMaterialDescription& description) const override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;

    CDspMaterial* Wrapped() const { return wrapped_; }
    const SMtlModifierParameters& Parameters() const { return parameters_; }

protected:
    // Before and after the wrapped material's own Begin: save the states the
    // overrides touch, then apply the overrides.
    void BeginUpdate();
    void EndUpdate();
    // Restores what the overrides changed.
    void RestoreStates();

    CDspMaterial* wrapped_;

private:
    // The states the overrides touch, as saved or as overridden.
    struct SStates {
        uint32_t depthMode = 0;
        uint32_t colorWriteMask = 0;
        uint32_t blendPreset = 0;
        uint32_t alphaTest = 0;
        float alphaReference = 0.0f;
        float blendFactor = 0.0f;
        uint32_t cullMode = 0;
        float depthBias = 0.0f;
        float slopeBias = 0.0f;
    };
    // Sets the states the parameters' flags select to the values.
    void Apply(CDspRenderStateCacheDX9& states, const SStates& values) const;

    SMtlModifierParameters parameters_;
    SStates saved_;
    bool begun_ = false;
};
