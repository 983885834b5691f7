#include "materials/MtlMaterialModifier.h"

CMtlMaterialModifier::CMtlMaterialModifier(CDspMaterial* wrapped) : wrapped_(wrapped)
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
    return wrapped_ ? wrapped_->GetBlendMode() : blendClass;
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
    return wrapped_ ? wrapped_->Begin(view, context, instanceData) : 0;
}
