// 10,000 generated-shader selections (pixel with three lights, vertex with
// a 40-bone palette) beside the bare constant uploads and binds they make,
// on the headless device with its call log off.
// goal: 1.25x PixelBare for PixelSelect
// goal: 1.25x VertexBare for VertexSelect
#include <benchmark/benchmark.h>

#include <vector>

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "ShdFamilies.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

// Iterations repeat the call this many times, and the per_select counter divides the time by the
// same number: an iteration of 500 microseconds reports 50 nanoseconds a selection.
constexpr int kSelections = 10000;

// The directional light and two point lights make the three lights of the pixel selection. The
// skin describes the palette of the vertex selection through pointers into the two vectors, so
// neither vector may grow once the constructor has set them.
struct Scene {
    Scene()
    {
        display = ToolMakeWindowedDisplay();
        device = display->Device();
        SDspDirectionalLight sun;
        sun.SetDirectionColor(CMatVector3(0.3f, -0.8f, 0.5f), CMatColor(0.9f, 0.85f, 0.7f));
        context.SetDirectionalLight(sun);
        for (int i = 0; i < 2; ++i) {
            SDspLight light(2);
            light.Set(CMatColor(1.0f, 0.5f, 0.25f), 2, CMatVector3(float(i), 2.0f, 3.0f), 8.0f, 1.0f, 0);
            context.AddPointLight(light);
        }
        // Three four-float rows a bone, for 60 bones.
        matrices.resize(3 * 60, CMatVector4(0.5f, 0.25f, 0.125f, 1.0f));
        for (int i = 0; i < 40; ++i) {
            // 7 and 60 share no factor, so the 40 indices are distinct and jump about the
            // matrices: i = 8 gives 56 and i = 9 gives 3.
            indices.push_back(uint16_t((i * 7) % 60));
        }
        skin.boneIndices = indices.data();
        skin.boneCount = 40;
        skin.boneMatrices = matrices.data();
    }
    ~Scene()
    {
        display->Release();
        DspClearEngine();
    }

    CDspMainDX9* display;
    IDirect3DDevice9* device;
    CDspContext context;
    std::vector<CMatVector4> matrices;
    std::vector<uint16_t> indices;
    SDspSkin skin;
};

void PixelSelect(benchmark::State& state)
{
    Scene scene;
    CShdPS_Standard shader;
    for (auto _ : state) {
        for (int i = 0; i < kSelections; ++i) {
            shader.Select(0, &scene.context);
        }
    }
    state.counters["per_select"] =
        benchmark::Counter(double(kSelections), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PixelBare(benchmark::State& state)
{
    Scene scene;
    CShdPS_Standard shader;
    // One real selection binds the shader, and GetPixelShader then reads it back, so the loop
    // binds the very shader that PixelSelect uses.
    shader.Select(0, &scene.context);
    IDirect3DPixelShader9* ps = nullptr;
    scene.device->GetPixelShader(&ps);
    float lights[8][4] = {};
    float ambient[2][4] = {};
    for (auto _ : state) {
        for (int i = 0; i < kSelections; ++i) {
            // Two registers from 6 and six from 0 cover registers 0 to 7 without overlap.
            scene.device->SetPixelShaderConstantF(6, &ambient[0][0], 2);
            scene.device->SetPixelShaderConstantF(0, &lights[0][0], 6);
            scene.device->SetPixelShader(ps);
        }
    }
    if (ps) {
        // GetPixelShader added a reference, which is given back here.
        ps->Release();
    }
    state.counters["per_select"] =
        benchmark::Counter(double(kSelections), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void VertexSelect(benchmark::State& state)
{
    Scene scene;
    CShdVS_Standard shader;
    // A context of its own, holding just the skin, keeps the scene's lights out of the vertex
    // selection.
    CDspContext context;
    context.skin = &scene.skin;
    for (auto _ : state) {
        for (int i = 0; i < kSelections; ++i) {
            shader.Select(context);
        }
    }
    state.counters["per_select"] =
        benchmark::Counter(double(kSelections), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void VertexBare(benchmark::State& state)
{
    Scene scene;
    CShdVS_Standard shader;
    CDspContext context;
    context.skin = &scene.skin;
    shader.Select(context);
    IDirect3DVertexShader9* vs = nullptr;
    scene.device->GetVertexShader(&vs);
    // 40 bones of three rows are 480 floats, uploaded below as 120 registers, 11 to 130.
    std::vector<float> palette(40 * 12, 0.5f);
    for (auto _ : state) {
        for (int i = 0; i < kSelections; ++i) {
            scene.device->SetVertexShaderConstantF(11, palette.data(), 120);
            scene.device->SetVertexShader(vs);
        }
    }
    if (vs) {
        vs->Release();
    }
    state.counters["per_select"] =
        benchmark::Counter(double(kSelections), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(PixelSelect)->Unit(benchmark::kMicrosecond);
BENCHMARK(PixelBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(VertexSelect)->Unit(benchmark::kMicrosecond);
BENCHMARK(VertexBare)->Unit(benchmark::kMicrosecond);
