/*
 * Draws a surface with the mip texture in place of the wrapped material's own shaders. The
 * material finds a diffuse texture, its wrapped material's or one it made itself, and the shared
 * handler selects the shaders and derives the texture scale from both sizes. The wrapped Begin is
 * not called, and the modifier parameters are left at their defaults, so no render state is
 * overridden.
 */
#include "materials/MtlMaterialShowMip.h"

#include <new>

#include "ShdFamilies.h"
#include "display/DspTexture.h"
#include "display/DspTypes.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"

CMtlMaterialShowMipHandler::CMtlMaterialShowMipHandler()
    : CDspMaterialHandler("Show Mip"),
      vertexShader(new (std::nothrow) CShdVS_ShowMip()),
      pixelShader(new (std::nothrow) CShdPS_ShowMip())
{
}

CMtlMaterialShowMipHandler::~CMtlMaterialShowMipHandler()
{
    delete vertexShader;
    delete pixelShader;
}

uint32_t CMtlMaterialShowMipHandler::Apply(const CDspContext& context, CDspTexture* diffuse, CDspTexture* mip)
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!states || !vertexShader || !pixelShader) {
        return 0;
    }
    const uint32_t mask = vertexShader->Select(context, 0) | 0xC018021;
    pixelShader->Select(0, &context);
    const int32_t scale = vertexShader->GetEntry(CShdVS_ShowMip::kScale);
    // A missing mip texture or a zero size counts as 1, which keeps the divisions below defined.
    const float mipWidth = mip && mip->GetWidth() ? float(mip->GetWidth()) : 1.0f;
    const float mipHeight = mip && mip->GetHeight() ? float(mip->GetHeight()) : 1.0f;
    // Samplers keep the settings the render-state cache holds.
    if (diffuse) {
        const float w = float(diffuse->GetWidth());
        const float h = float(diffuse->GetHeight());
        // A 1024 by 512 diffuse texture with a 256 by 256 mip texture gives a scale of (8, 4).
        DspSetVertexConstant(scale, 2.0f * w / mipWidth, 2.0f * h / mipHeight, 0.0f, 0.0f);
        DspBindMaterialTexture(pixelShader->GetEntry(CShdPS_ShowMip::kDiffuse), diffuse);
        DspSetPixelConstant(pixelShader->GetEntry(CShdPS_ShowMip::kSize), w, h, 0.0f, 0.0f);
    } else {
        DspSetVertexConstant(scale, 2.0f, 2.0f, 0.0f, 0.0f);
    }
    DspBindMaterialTexture(pixelShader->GetEntry(CShdPS_ShowMip::kMip), mip);
    pixelShader->Reset();
    return mask;
}

CMtlMaterialShowMip::CMtlMaterialShowMip(CDspMaterial* material, CDspTexture* mip)
    : CMtlMaterialModifier(material, SMtlModifierParameters{}), mipTexture(mip)
{
    std::string name;
    uint32_t skip = 0;
    // Covers a wrapped material that names a diffuse texture but holds no texture object for it.
    // Only this texture is owned and deleted here; the mip texture stays the caller's.
    if (material && !material->GetTexture(kDspIdDiffuse) && material->FindTexture(kDspIdDiffuse, name, skip)) {
        ownDiffuse = new CDspStdTexture(name, 0, 0, kDspFormatNone);
    }
}

CMtlMaterialShowMip::~CMtlMaterialShowMip()
{
    delete ownDiffuse;
}

uint32_t CMtlMaterialShowMip::Begin(CDspView&, const CDspContext& context, const void*)
{
    BeginUpdate();
    // Asked again at each Begin, so a texture the wrapped material gains later takes precedence
    // over ownDiffuse.
    CDspTexture* diffuse = wrapped_ ? wrapped_->GetTexture(kDspIdDiffuse) : nullptr;
    if (!diffuse) {
        diffuse = ownDiffuse;
    }
    uint32_t mask = 0;
    if (CMtlMaterialShowMipHandler* handler = TDspHandlerSlot<CMtlMaterialShowMipHandler>::Get()) {
        mask = handler->Apply(context, diffuse, mipTexture);
    }
    EndUpdate();
    return mask;
}
