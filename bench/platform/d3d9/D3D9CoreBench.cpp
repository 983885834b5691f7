// Frames of device traffic through the headless core, each against a loop
// that only stores the same values in arrays:
// - 100,000 state changes and 10,000 small indexed draws;
// - 5,000 indexed draws of 1,000 triangles, each with seven render states, a
//   sampler state, a texture and constants.
// Argument 1 runs with the call log, as tests that read it do; 0 without.
// goal: 2ms for BM_MeshFrame/0
// goal: 10ms for BM_CoreFrame/0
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

// The indices 0 to count - 1 in order.
std::vector<uint16_t> Sequence(UINT count)
{
    std::vector<uint16_t> indices(count);
    for (UINT i = 0; i < count; ++i) {
        indices[i] = uint16_t(i);
    }
    return indices;
}

struct Scene {
    Scene(bool callLog, UINT vertices, const std::vector<uint16_t>& indices)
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
        device->CreateVertexBuffer(vertices * 20, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr);
        device->CreateIndexBuffer(UINT(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                  &ib, nullptr);
        void* data = nullptr;
        ib->Lock(0, 0, &data, 0);
        std::memcpy(data, indices.data(), indices.size() * 2);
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
        platform::d3d9::SetConfig(platform::d3d9::Config{});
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

// The four vectors of vertex constants every draw sets.
const float kConstants[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// What every draw sets besides its render states: a sampler state, one of
// the four textures and constants at a register that moves with the draw.
// Inlined so that the frames time the device, not a call of ours.
[[gnu::always_inline]] inline void SetDrawInputs(IDirect3DDevice9* device, const Scene& scene, int d)
{
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, DWORD(d & 1) + 1);
    device->SetTexture(0, scene.textures[d & 3]);
    device->SetVertexShaderConstantF(11 + (d & 63), kConstants, 4);
}

// The same device state held in plain arrays.
struct PlainStates {
    [[gnu::always_inline]] void SetDrawInputs(const Scene& scene, int d)
    {
        samplerStates[D3DSAMP_ADDRESSU] = DWORD(d & 1) + 1;
        textures[0] = scene.textures[d & 3];
        std::memcpy(&constants[size_t(11 + (d & 63)) * 4], kConstants, sizeof kConstants);
    }

    std::array<DWORD, 256> renderStates{};
    std::array<DWORD, 16> samplerStates{};
    std::array<const void*, 16> textures{};
    std::array<float, 1024> constants{};
};

void BM_CoreFrame(benchmark::State& state)
{
    Scene scene(state.range(0) != 0, kVertices, Sequence(kVertices));
    IDirect3DDevice9* device = scene.device;
    auto frame = [&] {
        device->BeginScene();
        for (int d = 0; d < kDraws; ++d) {
            for (int k = 0; k < kChangesPerDraw - 3; ++k) {
                device->SetRenderState(kStates[k % 6], DWORD((d + k) & 3) + 1);
            }
            SetDrawInputs(device, scene, d);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kVertices, 0, kVertices / 3);
        }
        device->EndScene();
    };
    frame();  // the log's rings fill once; later frames reuse them
    for (auto _ : state) {
        frame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws * (kChangesPerDraw + 1));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same values stored in plain arrays: the floor a device could reach.
void BM_ArrayStoresOnly(benchmark::State& state)
{
    PlainStates plain;
    struct Draw {
        DWORD type;
        UINT vertices, primitives;
    };
    std::vector<Draw> draws(kDraws);
    Scene scene(false, kVertices, Sequence(kVertices));
    for (auto _ : state) {
        for (int d = 0; d < kDraws; ++d) {
            for (int k = 0; k < kChangesPerDraw - 3; ++k) {
                plain.renderStates[kStates[k % 6]] = DWORD((d + k) & 3) + 1;
            }
            plain.SetDrawInputs(scene, d);
            draws[size_t(d)] = {D3DPT_TRIANGLELIST, kVertices, kVertices / 3};
            benchmark::DoNotOptimize(plain.renderStates.data());
            benchmark::DoNotOptimize(draws.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDraws * (kChangesPerDraw + 1));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArrayStoresOnly)->Unit(benchmark::kMillisecond);

// A frame of 5,000 draws of 1,000 triangles from eight meshes that share one
// vertex and one index buffer, each mesh with indices of its own order.
const int kMeshDraws = 5000;
const UINT kMeshes = 8;
const UINT kMeshVertices = 1024;
const UINT kMeshTriangles = 1000;
const UINT kMeshIndices = kMeshTriangles * 3;

const D3DRENDERSTATETYPE kMeshStates[7] = {D3DRS_ZWRITEENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
                                           D3DRS_DESTBLEND,    D3DRS_CULLMODE,         D3DRS_ZFUNC,
                                           D3DRS_ALPHAREF};

std::vector<uint16_t> MeshIndices()
{
    std::vector<uint16_t> indices(size_t(kMeshes) * kMeshIndices);
    for (UINT m = 0; m < kMeshes; ++m) {
        for (UINT i = 0; i < kMeshIndices; ++i) {
            indices[size_t(m) * kMeshIndices + i] = uint16_t((i * 7 + m * 13) % kMeshVertices);
        }
    }
    return indices;
}

void BM_MeshFrame(benchmark::State& state)
{
    Scene scene(state.range(0) != 0, kMeshes * kMeshVertices, MeshIndices());
    IDirect3DDevice9* device = scene.device;
    auto frame = [&] {
        device->BeginScene();
        for (int d = 0; d < kMeshDraws; ++d) {
            const UINT mesh = UINT(d) % kMeshes;
            for (int k = 0; k < 7; ++k) {
                device->SetRenderState(kMeshStates[k], DWORD((d + k) & 3) + 1);
            }
            SetDrawInputs(device, scene, d);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(mesh * kMeshVertices), 0, kMeshVertices,
                                         mesh * kMeshIndices, kMeshTriangles);
        }
        device->EndScene();
    };
    frame();  // the log's rings fill once and every index range is read once
    for (auto _ : state) {
        frame();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeshFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MeshFrameStoresOnly(benchmark::State& state)
{
    PlainStates plain;
    struct Draw {
        DWORD type;
        INT baseVertex;
        UINT minIndex, vertices, start, primitives;
    };
    std::vector<Draw> draws(kMeshDraws);
    Scene scene(false, kMeshes * kMeshVertices, MeshIndices());
    for (auto _ : state) {
        for (int d = 0; d < kMeshDraws; ++d) {
            const UINT mesh = UINT(d) % kMeshes;
            for (int k = 0; k < 7; ++k) {
                plain.renderStates[kMeshStates[k]] = DWORD((d + k) & 3) + 1;
            }
            plain.SetDrawInputs(scene, d);
            draws[size_t(d)] = {D3DPT_TRIANGLELIST, INT(mesh * kMeshVertices), 0, kMeshVertices, mesh * kMeshIndices,
                                kMeshTriangles};
            benchmark::DoNotOptimize(plain.renderStates.data());
            benchmark::DoNotOptimize(draws.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeshFrameStoresOnly)->Unit(benchmark::kMillisecond);

}  // namespace
