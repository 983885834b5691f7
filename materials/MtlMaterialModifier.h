// A material that wraps another and forwards to it, carrying a copy of the
// wrapped material's base data so that the scene list and the draw see its
// flags. The render-state overrides grow with the scene graph.
#pragma once

#include "materials/DspMaterial.h"

class CMtlMaterialModifier : public CDspMaterial {
public:
    // The wrapped material stays its owner's.
    explicit CMtlMaterialModifier(CDspMaterial* wrapped);

    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override;
    void EndRender(uint32_t value, bool extraPasses) override;
    uintptr_t Resolve(uintptr_t value) override;
    uint16_t GetTypeId() const override;
    uint32_t GetBlendMode() const override;
    uint32_t GetLayerMask() const override;
    void Describe(CDspMaterialDescription& description) const override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;

    CDspMaterial* Wrapped() const { return wrapped_; }

protected:
    // Around the wrapped material's own Begin.
    void BeginUpdate() {}
    void EndUpdate() {}

    CDspMaterial* wrapped_;
};
