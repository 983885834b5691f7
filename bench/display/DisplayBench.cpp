// A frame of 5,000 indexed draws through the display (cache-filtered state
// changes, statistics) beside the same device calls made directly, with the
// layer's call log off and on. The per_draw counter gives the time per draw.
// goal: 2.0x DirectDeviceCalls/0 for ThroughTheDisplay/0
#include <benchmark/benchmark.h>

#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

// An even count, so a frame ends on blend preset 5 and the next begins on 0: the blend changes at
// every draw, across frames too.
constexpr int kDraws = 5000;

// Makes the display and what the draws use, and takes them down again. Its parts are reached
// through the global DspEngine(), which the destructor clears, so two scenes must not be alive
// together.
struct Scene {
    explicit Scene(bool logCalls)
    {
        platform::d3d9::Config config;
        config.logCalls = logCalls;
        display = ToolMakeWindowedDisplay(config);
        display->CreateVertexShaderFromAssembly("vs_2_0\ndcl_position v0\nmov oPos, v0\n", vs);
        display->CreatePixelShaderFromAssembly("ps_2_0\nmov oC0, c0\n", ps);
        CDspBufferDX9& buffers = *DspEngine().bufferManager;
        // Sized for the one draw both sides repeat: 64 vertices of 32 bytes, and 96 indices for 32
        // triangles of three.
        buffers.CreateVertexBuffer(32 * 64, 0, 32, vertices);
        buffers.CreateIndexBuffer(96, 0, 0, indices);
        display->GetVertexDeclarationForFormat(0x20801, declaration);
    }
    ~Scene()
    {
        display->Release();
        DspClearEngine();
        // Back to the default configuration, so that a run with the call log on does not leave it
        // on for what follows.
        platform::d3d9::SetConfig(platform::d3d9::Config{});
    }
    // Both benchmarks call this once a frame, through the display, so binding costs them the same
    // and only the draw loops differ.
    void Bind()
    {
        display->SetVertexDeclaration(declaration);
        DspEngine().bufferManager->SetStreamSource(vertices, 0, 0, 0);
        DspEngine().bufferManager->SetIndices(indices);
    }

    CDspMainDX9* display;
    int32_t vs = -1;
    int32_t ps = -1;
    int32_t vertices = -1;
    int32_t indices = -1;
    uint32_t declaration = 0;
};

void ThroughTheDisplay(benchmark::State& state)
{
    Scene scene(state.range(0) != 0);
    CDspRenderStateCacheDX9& render = *DspEngine().renderStateCache;
    CDspVertexStateCacheDX9& vertex = *DspEngine().vertexStateCache;
    for (auto _ : state) {
        scene.display->BeginFrame();
        scene.Bind();
        for (int i = 0; i < kDraws; ++i) {
            // Draw 0 asks for preset 0, draw 1 for preset 5, so this state is new each time; the
            // calls below repeat their values, which is the work a cache can drop.
            render.SetBlendMode((i & 1) ? 5 : 0, 0, 0.0f);
            render.SetDepthMode(2);
            render.SetCullMode(1);
            vertex.SetVertexShader(scene.vs);
            render.SetPixelShader(scene.ps);
            scene.display->DrawIndexed(64, 32, 0, 0, 0, 0);
        }
        scene.display->EndFrame();
    }
    // Seconds per draw ("1.5u" is 1.5 microseconds).
    state.counters["per_draw"] =
        benchmark::Counter(kDraws, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void DirectDeviceCalls(benchmark::State& state)
{
    Scene scene(state.range(0) != 0);
    IDirect3DDevice9* device = scene.display->Device();
    // Looked up once, outside the timed loop, so the direct side pays for no shader lookup per
    // draw.
    const SDspShaderRecord* vs = DspEngine().shaderPool->Shader(scene.vs);
    const SDspShaderRecord* ps = DspEngine().shaderPool->Shader(scene.ps);
    for (auto _ : state) {
        scene.display->BeginFrame();
        scene.Bind();
        for (int i = 0; i < kDraws; ++i) {
            // What the caches let through: the blend preset alternates, the
            // rest is set by the first draw only.
            if (i & 1) {
                // Four calls to turn blending on against one to turn it off: five for each pair of
                // draws, 12,500 a frame.
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
                device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            } else {
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            }
            // True once in every frame, not once in the run, so these six calls are spread over
            // 5,000 draws.
            if (i == 0) {
                device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
                device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
                device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
                device->SetVertexShader(static_cast<IDirect3DVertexShader9*>(vs->shader));
                device->SetPixelShader(static_cast<IDirect3DPixelShader9*>(ps->shader));
            }
            // The same 64 vertices and 32 triangles as DrawIndexed is given on the other side; the
            // two must change together.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 64, 0, 32);
        }
        scene.display->EndFrame();
    }
    // Seconds per draw ("1.5u" is 1.5 microseconds).
    state.counters["per_draw"] =
        benchmark::Counter(kDraws, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Argument: 1 with the call log on.
BENCHMARK(ThroughTheDisplay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectDeviceCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
