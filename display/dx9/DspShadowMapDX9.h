// The Direct3D 9 shadow map: an R32F colour target of one level with its own
// depth texture, drawn through a texture view with depth.
#pragma once

#include <memory>

#include "display/DspShadowMap.h"

class CDspMain;
class CDspDepthTexture;
class CDspRendertargetTexture;

class CDspShadowMapDX9 final : public CDspShadowMap {
public:
    CDspShadowMapDX9(CDspMain& display, uint32_t width, uint32_t height);
    ~CDspShadowMapDX9() override;

    void Setup(const CMatFrustum& cameraFrustum) override { FitLightCamera(cameraFrustum); }
    CDspTexture* GetColorTarget() override;
    CDspTexture* GetDepthTexture() override;

private:
    std::unique_ptr<CDspDepthTexture> depth_;
    std::unique_ptr<CDspRendertargetTexture> color_;
};
