/*
 * Creates the colour and depth targets of a shadow map and one view that draws into both.
 */
#include "display/dx9/DspShadowMapDX9.h"

#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/DspView.h"

namespace {
constexpr uint32_t kFormatR32F = 16;
}

CDspShadowMapDX9::CDspShadowMapDX9(CDspMain& display, uint32_t mapWidth, uint32_t mapHeight)
    : CDspShadowMap(mapWidth, mapHeight, display.MakeShadowCasterMaterial(), display.ShadowCasterMaterialDeleter())
{
    CreateJitterTexture();
    depth_ = std::make_unique<CDspDepthTexture>(mapWidth, mapHeight);
    color_ = std::make_unique<CDspRendertargetTexture>(mapWidth, mapHeight, kFormatR32F, false, false);
    // Needs both textures, so it comes after them. They are passed as plain pointers and stay
    // owned by the map, as do those returned by the getters.
    view = display.CreateTextureViewWithDepth(color_.get(), 0, depth_.get(), 1);
}

// The view goes before the textures it draws into, which the members free.
CDspShadowMapDX9::~CDspShadowMapDX9()
{
    if (view)
        view->Release();
}

CDspTexture* CDspShadowMapDX9::GetColorTarget()
{
    return color_.get();
}

CDspTexture* CDspShadowMapDX9::GetDepthTexture()
{
    return depth_.get();
}
