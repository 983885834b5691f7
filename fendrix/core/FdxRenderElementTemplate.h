// The base of the drawable element templates: the render state every
// element of a template shares (blend mode, alpha test, depth writing, the
// two shader handles, the most triangles an element draws, the texture
// stages), the pixel shader chosen by blend mode, and the register of the
// element parameters that shader reads.
#pragma once

#include "fendrix/core/FdxEffectElementTemplate.h"
#include "fendrix/include/FdxRenderElement.h"

#include <cstdint>
#include <string>

class CFdxGeneratedPixelShader;

class CFdxRenderElementTemplate : public CFdxEffectElementTemplate, public FdxEffectRenderElementTemplate {
public:
    // Render parameters at their initial values (blend 1, alpha reference
    // 1/255, no shaders, no stages), element-parameter register and count
    // 0; the pixel shaders are taken.
    CFdxRenderElementTemplate(uint32_t kindTag, CFdxEffectTemplate* owner, const std::string& name);
    // The same for a copy: the render parameters are not copied, the kind
    // rebuilds them.
    CFdxRenderElementTemplate(uint32_t kindTag, const CFdxRenderElementTemplate& source, CFdxEffectTemplate* owner);
    ~CFdxRenderElementTemplate() override;

    // FdxEffectRenderElementTemplate
    const SFdxRenderParameters& GetRenderParameters() const override { return renderParameters; }

    // The kind writes the vertex streams, the index buffer, the vertex
    // constant records and the first per-frame index of a new element.
    virtual void FillRenderDescription(SFdxRenderDescription& description) = 0;

    int32_t NotifyTemplateResponder(FdxEffectTemplateResponder& responder) override;

    // Takes the vertex shader again, reloads the textures when asked, then
    // the kind's flags and render state; the records are not baked again.
    void Rebuild(bool reloadTextures) override;

    // The pixel shader of the blend mode for the pixel feature flags, and
    // the stages' samplers: main texture, then the second frame (0x1), then
    // the normal map (0x2). Every stage filters linearly and clamps unless
    // wrap is set. The stages' texture handles are the kind's to write.
    void SelectPixelShader(uint32_t pixelFlags, bool wrap);
    // The same, and the stages take their textures in sampler order: the
    // main texture, again for the second frame, then the normal map.
    void SelectPixelShader(uint32_t pixelFlags, bool wrap, int32_t texture, int32_t normalMap = -1);

    uint32_t GetElementParameterRegister() const { return elementParameterRegister; }
    uint8_t GetElementParameterCount() const { return elementParameterCount; }

    // Render templates alive with this template's manager: the pixel
    // shaders live while it is above 0.
    static uint32_t GetLiveCount(CFdxManager& manager);

protected:
    // Steps of Rebuild; a kind without them keeps the defaults, which do
    // nothing.
    virtual void AcquireVertexShader() {}
    virtual void LoadTextures() {}
    virtual void ReleaseTextures() {}
    virtual void ApplySettings() {}

    SFdxRenderParameters& RenderParameters() { return renderParameters; }
    // Blend mode 0 is drawn opaque with alpha tested at one half; the
    // blended modes test nothing.
    void SetBlendMode(uint32_t blendMode);
    // Light inputs the vertex shader variant has no register for are not
    // bound: without the light block neither is, without the points only
    // they are dropped.
    void DropUnboundLightInputs(uint32_t lightRegister, uint32_t lightPointsRegister);

private:
    void AcquirePixelShaders();
    void ReleasePixelShaders();
    // The shader of a blend mode: 0, 1 and anything above 5 the standard
    // one, 2 to 4 the additive, 5 the multiplicative.
    CFdxGeneratedPixelShader* PixelShaderFor(uint32_t blendMode, bool& standard) const;

    SFdxRenderParameters renderParameters;
    uint32_t elementParameterRegister = 0;
    uint8_t elementParameterCount = 0;
    // The manager whose pixel shaders this template holds; null when none.
    CFdxManager* pixelShaderManager = nullptr;
};
