// The throw ribbon's frame on the headless display: the curve preview's
// constants and one indexed draw over its fixed buffers, beside the same
// 236-vertex ribbon evaluated on the processor each frame, written into a
// vertex buffer and drawn with the same indices.
// goal: 0.5x RibbonRebuiltOnTheProcessor for CurvePreviewFrame
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "game/Previews.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

// Forty control points leave 39 spans, and each span is cut into three steps, so there are 39 * 3
// = 117 segments. A pair of vertices stands at each segment boundary, which gives 117 * 2 + 2 =
// 236 vertices. The vertex buffer, the evaluation loop and the draw call all take their sizes from
// these constants.
constexpr int kPoints = 40;
constexpr int kSegments = (kPoints - 1) * 3;
constexpr int kVertices = kSegments * 2 + 2;

struct SScene {
    SScene()
    {
        display = ToolMakeWindowedDisplay();
        view = display->CreateView(0, 1);
        view->renderMode = Game::Kv::CPlayerPreview::kPlanMode;
    }
    // The view goes before the display that created it, and the engine is cleared only after both
    // have been released.
    ~SScene()
    {
        view->Release();
        display->Release();
        DspClearEngine();
    }
    CDspMainDX9* display;
    CDspView* view;
};

// A throw arc of 40 points over 60 units.
std::vector<CMatVector3> Arc()
{
    std::vector<CMatVector3> points;
    for (int i = 0; i < kPoints; ++i) {
        // Dividing by kPoints - 1 makes t reach exactly 1 at the last point, so the arc runs from
        // the origin to (60, 0, 10). The height peaks near 20 in the middle: point 19 has t =
        // 0.487 and y = 19.99.
        const float t = float(i) / float(kPoints - 1);
        points.emplace_back(60.0f * t, 20.0f * t * (1.0f - t) * 4.0f, 10.0f * t * t);
    }
    return points;
}

void CurvePreviewFrame(benchmark::State& state)
{
    SScene scene;
    Game::Kv::CPlayerCurvePreview curve(true);
    curve.visible = 1;
    // The points are set once, ahead of the loop, so an iteration pays for Render and the scene
    // bracket but not for preparing control points.
    curve.SetPoints(Arc());
    CDspContext context;
    IDirect3DDevice9* device = scene.display->Device();
    for (auto _ : state) {
        device->BeginScene();
        curve.Render(*scene.view, context);
        device->EndScene();
    }
    BenchFailOnRefusedDraws(state, device);
}
BENCHMARK(CurvePreviewFrame)->Unit(benchmark::kMicrosecond);

// The ribbon's vertices from the same control points on the processor.
void EvaluateRibbon(const Game::Kv::CPlayerCurvePreview& curve, uint8_t* out, uint32_t stride)
{
    int segment = 0;
    float fraction = 0.0f;
    for (int pair = 0; pair <= kSegments; ++pair) {
        // The fraction is rounded down to a 255th before use: 0, 1/3 and 2/3 become 0, 85 and 170,
        // then return to thirds. It stays below 1 here, so the product fits in a byte.
        const float t = float(uint8_t(fraction * 255.0f)) / 255.0f;
        const float* a = curve.GetControlPoint(segment);
        // The last pair, 117, starts at segment 39, the final control point. The clamp makes both
        // ends that same point instead of reading past it.
        const float* b = curve.GetControlPoint(std::min(segment + 1, kPoints - 1));
        const float h00 = 2 * t * t * t - 3 * t * t + 1, h01 = -2 * t * t * t + 3 * t * t;
        const float h10 = t * t * t - 2 * t * t + t, h11 = t * t * t - t * t;
        float side[4];
        for (int i = 0; i < 4; ++i)
            side[i] = a[8 + i] + (b[8 + i] - a[8 + i]) * t;
        const float length = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
        // Scales the blended side vector to the length held in its fourth component, so the ribbon
        // is twice that wide. A zero vector gets scale 0, which avoids the division and lets both
        // vertices of the pair coincide.
        const float scale = length > 0.0f ? side[3] / length : 0.0f;
        for (int s = 0; s < 2; ++s) {
            float vertex[6];
            for (int i = 0; i < 3; ++i)
                vertex[i] = h00 * a[i] + h01 * b[i] + h10 * a[4 + i] + h11 * b[4 + i] +
                            side[i] * scale * (s == 0 ? -1.0f : 1.0f);
            // Pair p fills vertices 2p and 2p + 1, the negative side first, up to index 235. This
            // order has to match the curve's index buffer, which the draw reuses.
            uint8_t* v = out + size_t(pair * 2 + s) * stride;
            std::memcpy(v, vertex, 12);
            const uint32_t white = 0xFFFFFFFFu;
            std::memcpy(v + 12, &white, 4);
            const float uv[2] = {float(s), a[3] + (b[3] - a[3]) * t};
            std::memcpy(v + 16, uv, 8);
        }
        fraction += 1.0f / 3.0f;
        if (fraction >= 1.0f) {
            fraction -= 1.0f;
            ++segment;
        }
    }
}

// The curve is not rendered here; it supplies the control points and the index buffer. The
// declaration and shaders are prepared once, while evaluation, upload and state setting repeat in
// each iteration.
void RibbonRebuiltOnTheProcessor(benchmark::State& state)
{
    SScene scene;
    Game::Kv::CPlayerCurvePreview curve(true);
    curve.SetPoints(Arc());
    CDspStdColoredVertices vertices(kVertices);
    uint32_t declaration = 0;
    scene.display->GetVertexDeclarationForFormat(CDspStdColoredVertices::kFormat, declaration);
    CShdVS_WorldCursor vertexShader;
    CShdPS_CurveDisplay pixelShader;
    IDirect3DDevice9* device = scene.display->Device();
    for (auto _ : state) {
        device->BeginScene();
        if (auto* data = static_cast<uint8_t*>(vertices.Lock())) {
            EvaluateRibbon(curve, data, vertices.Stride());
            vertices.Unlock();
        }
        scene.view->SetWorldMatrix(CMatMatrix43());
        scene.view->SetVertexDeclaration(declaration);
        scene.view->SetStream(0, vertices.BufferId(), 0, vertices.Stride());
        scene.view->SetIndices(curve.GetIndices().BufferId());
        vertexShader.SelectVariant(0);
        pixelShader.Select(0, nullptr);
        // Two triangles per segment make 234 over the 236 vertices.
        scene.view->DrawIndexed(kVertices, kSegments * 2, 0, 0, 0, 0);
        device->EndScene();
    }
    BenchFailOnRefusedDraws(state, device);
}
BENCHMARK(RibbonRebuiltOnTheProcessor)->Unit(benchmark::kMicrosecond);

}  // namespace
