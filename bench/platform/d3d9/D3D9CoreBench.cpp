// A frame's worth of device traffic through the headless core: 100,000 state
// changes and 10,000 indexed draws with their checks, call records and
// snapshots, against a loop that only stores the same values in arrays.
#include <array>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/d3d9.h"

namespace {

const int kDraws = 10000;
const int kChangesPerDraw = 10;  // 100,000 state changes
const UINT kVertices = 300;

const D3DRENDERSTATETYPE kStates[] = {D3DRS_ZWRITEENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
                                      D3DRS_DESTBLEND,    D3DRS_CULLMODE,         D3DRS_ZFUNC};

struct Scene {
    explicit Scene(bool callLog = true)
    {
        platform::d3d9::Config config;
        config.logCalls = callLog;
        platform::d3d9::SetConfig(config);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 320;
        pp.BackBufferHeight = 180;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);

        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &decl);
        // vs_3_0: mov o0, v0 with its declarations; ps_3_0: texld and mov oC0.
        const DWORD vsTokens[] = {0xFFFE0300u, 0x0200001Fu, 0x80000000u, 0x900F0000u, 0x0200001Fu, 0x80000000u,
                                  0xE00F0000u, 0x02000001u, 0xE00F0000u, 0x90E40000u, 0x0000FFFFu};
        const DWORD psTokens[] = {0xFFFF0300u, 0x0200001Fu, 0x90000000u, 0xA00F0800u, 0x0200001Fu,
                                  0x80000005u, 0x90030000u, 0x03000042u, 0x800F0000u, 0x90E40000u,
                                  0xA0E40800u, 0x02000001u, 0x800F0800u, 0x80E40000u, 0x0000FFFFu};
        device->CreateVertexShader(vsTokens, &vs);
        device->CreatePixelShader(psTokens, &ps);
        device->CreateVertexBuffer(kVertices * 20, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr);
        device->CreateIndexBuffer(kVertices * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
        uint16_t* indices = nullptr;
        ib->Lock(0, 0, reinterpret_cast<void**>(&indices), 0);
        for (UINT i = 0; i < kVertices; ++i) {
            indices[i] = uint16_t(i);
        }
        ib->Unlock();
        for (auto& texture : textures) {
            device->CreateTexture(64, 64, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr);
        }
        device->SetVertexDeclaration(decl);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        device->SetStreamSource(0, vb, 0, 20);
        device->SetIndices(ib);
    }
    ~Scene()
    {
        for (auto* texture : textures) {
            texture->Release();
        }
        ib->Release();
        vb->Release();
        ps->Release();
        vs->Release();
        decl->Release();
        device->Release();
        d3d->Release();
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    std::array<IDirect3DTexture9*, 4> textures{};
};

// Argument 1: with the call log, as tests run; 0: without it.
void BM_CoreFrame(benchmark::State& state)
{
    Scene scene(state.range(0) != 0);
    IDirect3DDevice9* device = scene.device;
    const float constants[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (auto _ : state) {
        device->BeginScene();
        for (int d = 0; d < kDraws; ++d) {
            for (int k = 0; k < kChangesPerDraw - 3; ++k) {
                device->SetRenderState(kStates[k % 6], DWORD((d + k) & 3) + 1);
            }
            device->SetSamplerState(0, D3DSAMP_ADDRESSU, DWORD(d & 1) + 1);
            device->SetTexture(0, scene.textures[d & 3]);
            device->SetVertexShaderConstantF(11 + (d & 63), constants, 4);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kVertices, 0, kVertices / 3);
        }
        device->EndScene();
    }
    state.SetItemsProcessed(state.iterations() * kDraws * (kChangesPerDraw + 1));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same values stored in plain arrays: the floor a device could reach.
void BM_ArrayStoresOnly(benchmark::State& state)
{
    std::array<DWORD, 256> renderStates{};
    std::array<DWORD, 16> samplerStates{};
    std::array<const void*, 16> textures{};
    std::array<float, 1024> constants{};
    struct Draw {
        DWORD type;
        UINT vertices, primitives;
    };
    std::vector<Draw> draws(kDraws);
    Scene scene;
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (auto _ : state) {
        for (int d = 0; d < kDraws; ++d) {
            for (int k = 0; k < kChangesPerDraw - 3; ++k) {
                renderStates[kStates[k % 6]] = DWORD((d + k) & 3) + 1;
            }
            samplerStates[D3DSAMP_ADDRESSU] = DWORD(d & 1) + 1;
            textures[0] = scene.textures[d & 3];
            std::memcpy(&constants[size_t(11 + (d & 63)) * 4], values, sizeof values);
            draws[size_t(d)] = {D3DPT_TRIANGLELIST, kVertices, kVertices / 3};
            benchmark::DoNotOptimize(renderStates.data());
            benchmark::DoNotOptimize(draws.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDraws * (kChangesPerDraw + 1));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArrayStoresOnly)->Unit(benchmark::kMillisecond);

}  // namespace
