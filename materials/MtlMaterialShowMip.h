// The diagnostic material that tints each surface with a mip-level texture
// scaled to the size of the material's diffuse texture, so that texel
// density shows.
#pragma once

#include "display/DspMaterialHandler.h"
#include "materials/MtlMaterialModifier.h"

class CDspGeneratedPixelShader;
class CDspGeneratedVertexShader;
class CDspTexture;

class CMtlMaterialShowMipHandler final : public CDspMaterialHandler {
public:
    CMtlMaterialShowMipHandler();
    ~CMtlMaterialShowMipHandler() override;
    DSP_HANDLER_RELEASE(CMtlMaterialShowMipHandler)
    // The element mask; 0 when a wrapper is missing.
    uint32_t Apply(const CDspContext& context, CDspTexture* diffuse, CDspTexture* mip);

    CDspGeneratedVertexShader* vertexShader;
    CDspGeneratedPixelShader* pixelShader;
};

class CMtlMaterialShowMip final : public CMtlMaterialModifier {
public:
    CMtlMaterialShowMip(CDspMaterial* material, CDspTexture* mipTexture);
    ~CMtlMaterialShowMip() override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    virtual bool Reserved10() { return false; }

    CDspTexture* ownDiffuse = nullptr;
    CDspTexture* mipTexture;
};
