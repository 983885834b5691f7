// The satellite map's off-screen pass: the map image drawn into a square
// render target through the view's own display view, turned with the
// view's rotation, with the outside of the area shaded in the target.
#include "interface/StrategicMapSatellite.h"

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "interface/InterfaceMonitorEffect.h"
#include "interface/StrategicMapObjects.h"
#include "materials/DspStdMaterials.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Client::Interface {

namespace {

constexpr uint32_t kBufferFlags = 11;
constexpr uint32_t kUVFormat = 0x20001, kPositionFormat = 0x1;
constexpr uint32_t kTargetFormat = 1;
constexpr uint32_t kViewLayers = 1;
constexpr uint32_t kTriangleList = 0;
constexpr uint32_t kClearTarget = 0;
constexpr uint32_t kRenderMode = 1;

// DrawTargetQuad copies these byte for byte into quadVertices, so the order and size of the fields
// must match what that buffer and its declaration expect.
struct SUVVertex {
    float x, y, z, u, v;
};

}  // namespace

void CStrategicMapSatellite::CreateRenderResources()
{
    texturedMaterial = std::make_unique<CDspTexturedMaterial>();
    monoMaterial = std::make_unique<CDspMonoColorMaterial>(SDspRgb{0.0f, 0.0f, 0.0f}, 1.0f);
    monoMaterial->SetAlpha(0.7f);
    indices = std::make_unique<CDspStdIndices>(24u);
    if (void* out = indices->Lock()) {
        uint16_t pattern[24];
        for (uint16_t k = 0; k < 4; ++k) {
            // Corners run top left, top right, bottom left, bottom right, and the two triangles
            // share the edge between corners 1 and 2. Quad k adds 4 per corner, so the second one
            // reads 4, 5, 6, 6, 5, 7. A single quad uses the first six indices, the outside
            // shading all 24.
            const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
            for (uint16_t i = 0; i < 6; ++i)
                pattern[k * 6 + i] = uint16_t(quad[i] + 4 * k);
        }
        std::memcpy(out, pattern, sizeof(pattern));
        indices->Unlock();
    }
    // Four vertices, rewritten for each picture or tile, against 16 for the four shading quads
    // that go out in one draw call.
    quadVertices = std::make_unique<CDspUVVertices>(4u, kBufferFlags);
    shadeVertices = std::make_unique<CDspSimpleVertices>(16u, kBufferFlags);
    if (CDspMain* display = DspEngine().display) {
        display->GetVertexDeclarationForFormat(kUVFormat, quadDeclaration);
        display->GetVertexDeclarationForFormat(kPositionFormat, shadeDeclaration);
    }
}

void CStrategicMapSatellite::ReleaseRenderResources()
{
    for (auto& tile : tiles)
        tile.reset();
    overview.reset();
    // The view was created on the render target, so it is released first and nulled;
    // RenderOffscreen treats a null view as nothing to draw into.
    if (renderView != nullptr) {
        renderView->Release();
        renderView = nullptr;
    }
    renderTarget.reset();
    indices.reset();
    quadVertices.reset();
    shadeVertices.reset();
    texturedMaterial.reset();
    monoMaterial.reset();
    monitor.reset();
}

void CStrategicMapSatellite::RenderOffscreen()
{
    if (!(config & kOffscreen))
        return;
    // Made on the first pass rather than in the constructor. The square's side is the window's
    // longer one, the same value the constructor stores in size for this mode, so size can scale
    // view positions to target pixels.
    if (renderTarget == nullptr) {
        const uint32_t side = uint32_t(std::max(Width(), Height()));
        renderTarget = std::make_unique<CDspRendertargetTexture>(side, side, kTargetFormat, false, false);
        if (CDspMain* display = DspEngine().display)
            renderView = display->CreateTextureViewWithDepth(renderTarget.get(), 0, nullptr, kViewLayers);
    }
    // A view that cannot begin leaves the target with its last picture.
    if (renderView == nullptr || !renderView->Begin(kRenderMode, true, true))
        return;
    renderView->Clear(kClearTarget, 0);
    RenderMapImage();
    if (config & kOutsideShading)
        RenderOutsideShading();
    renderView->End(nullptr, false);
    // From here on CollectMapQuads shows the target instead of the tiles or the overview, and Draw
    // leaves out its own outside shading, which the target already contains.
    targetDrawn = true;
}

// Takes corners in target pixels, maps them to -1..1 with y up and turns them about the target's
// middle. With a side of 800, the pixel (200, 200) becomes (-0.5, 0.5) before the turn. Because
// the target is square, both axes share one scale and the turn does not skew the picture.
void CStrategicMapSatellite::DrawTargetQuad(CDspTexture* texture, const float corners[4][2])
{
    const float side = float(renderTarget->GetWidth());
    const float c = std::cos(rotation), s = std::sin(rotation);
    static constexpr float kUV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    SUVVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        const float x = 2.0f * corners[i][0] / side - 1.0f;
        const float y = -(2.0f * corners[i][1] / side - 1.0f);
        vertices[i] = SUVVertex{x * c + y * s, -x * s + y * c, 0.0f, kUV[i][0], kUV[i][1]};
    }
    void* out = quadVertices->LockWithFlags(true);
    if (out == nullptr)
        return;
    std::memcpy(out, vertices, sizeof(vertices));
    quadVertices->Unlock();
    texturedMaterial->diffuse = texture;
    const CDspContext context;
    texturedMaterial->Begin(*renderView, context, nullptr);
    renderView->SetIndices(indices->BufferId());
    renderView->SetStream(0, quadVertices->BufferId(), quadVertices->Offset(), quadVertices->Stride());
    renderView->SetVertexDeclaration(quadDeclaration);
    renderView->SetIdentityTransform();
    renderView->DrawIndexed(4, 2, 0, 0, 0, kTriangleList);
    // The material is shared by successive quads, so it must not keep pointing at a texture that
    // may be replaced or released.
    texturedMaterial->diffuse = nullptr;
}

void CStrategicMapSatellite::RenderMapImage()
{
    if (overview != nullptr) {
        // The picture covers the level where it lies on the world map: its
        // origin corner at the area's middle (the anchor the placement puts
        // it at), one area wide and high.
        const float dx = std::floor(size * zoom * areaSize.x / extent.x);
        const float dy = std::floor(size * zoom * areaSize.y / extent.y);
        const CMatVector2 middle = ViewPosition(
            CMatVector2(boundsCentre.x + areaSize.x / 2, boundsCentre.y + areaSize.y / 2));
        const float f = (middle.x + 0.5f) * size;
        const float g = (middle.y + 0.5f) * size;
        const float corners[4][2] = {{f - dx / 2, g - dy / 2}, {f + dx / 2, g - dy / 2}, {f - dx / 2, g + dy / 2},
                                     {f + dx / 2, g + dy / 2}};
        DrawTargetQuad(overview.get(), corners);
        return;
    }
    int32_t tile;
    float x0, y0;
    if (!TileGrid(tile, x0, y0))
        return;
    const float t = float(tile);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            const float l = x0 + float(c) * t, top = y0 + float(r) * t;
            const float corners[4][2] = {{l, top}, {l + t, top}, {l, top + t}, {l + t, top + t}};
            DrawTargetQuad(tiles[uint32_t(r * 4 + c)].get(), corners);
        }
}

void CStrategicMapSatellite::RenderOutsideShading()
{
    const float l = boundsCentre.x - areaSize.x / 2, r = boundsCentre.x + areaSize.x / 2;
    const float t = boundsCentre.y - areaSize.y / 2, b = boundsCentre.y + areaSize.y / 2;
    // The side quads run 1000 units past the top and bottom, while the upper and lower ones fill
    // just the width between them. The four do not overlap, which would darken the translucent
    // black twice.
    const float quads[4][4] = {{l - 1000, t - 1000, l, b + 1000},
                               {r, t - 1000, r + 1000, b + 1000},
                               {l, t - 1000, r, t},
                               {l, b, r, b + 1000}};
    const float side = float(renderTarget->GetWidth());
    float vertices[16][3];
    for (int q = 0; q < 4; ++q) {
        const CMatVector2 corners[4] = {{quads[q][0], quads[q][1]}, {quads[q][2], quads[q][1]},
                                        {quads[q][0], quads[q][3]}, {quads[q][2], quads[q][3]}};
        for (int i = 0; i < 4; ++i) {
            // Rotation is applied here but the window margin is left out, so the result is in
            // target pixels, already turned. That is why the vertices below need no turn, unlike
            // those of DrawTargetQuad.
            const SUIPoint p = WorldToWindow(corners[i], false, true);
            vertices[q * 4 + i][0] = 2.0f * float(p.x) / side - 1.0f;
            vertices[q * 4 + i][1] = -(2.0f * float(p.y) / side - 1.0f);
            vertices[q * 4 + i][2] = 0.0f;
        }
    }
    void* out = shadeVertices->LockWithFlags(true);
    if (out == nullptr)
        return;
    std::memcpy(out, vertices, sizeof(vertices));
    shadeVertices->Unlock();
    monoMaterial->color = SDspRgb{0.0f, 0.0f, 0.0f};
    const CDspContext context;
    monoMaterial->Begin(*renderView, context, nullptr);
    renderView->SetIndices(indices->BufferId());
    renderView->SetStream(0, shadeVertices->BufferId(), shadeVertices->Offset(), shadeVertices->Stride());
    renderView->SetVertexDeclaration(shadeDeclaration);
    renderView->SetIdentityTransform();
    renderView->DrawIndexed(16, 8, 0, 0, 0, kTriangleList);
}

}  // namespace Client::Interface
