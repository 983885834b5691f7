// A frame of 2,000 one-triangle draws through translated programs, each
// draw after ten vertex-constant writes: the registers the programs read
// uploaded when a write lies among them (argument 0), beside both whole
// constant files uploaded at every draw (argument 1). Each frame ends when
// the GPU is done. EGL surfaceless on llvmpipe, rasterizing on the calling
// thread: with its worker threads the frame time swings by half between
// rounds with how they are woken, more than the two uploads differ.
// goal: 1.05x BM_FrameOfConstantWrites/1/real_time for BM_FrameOfConstantWrites/0/real_time -- both frames are llvmpipe copying 33 KB of its draw state at every draw whose blocks were bound anew (80 ms a frame; 1.2 ms without the writes), so the two uploads differ by less than the rounds do
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/shader/ShaderAssembler.h"

namespace {

const int kDraws = 2000;
const int kWarmUpFrames = 10;

// Reads c0..c9 (the per-draw values) and a matrix in c12..c15; the pixel
// program reads two registers of its own file.
const char* kVs = "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_color o1\n"
                  "m4x4 r0, v0, c12\nmad r0, r0, c0, c1\nadd r0, r0, c2\nmul r1, c3, c4\nadd r1, r1, c5\n"
                  "mad r1, r1, c6, c7\nadd r1, r1, c8\nadd o1, r1, c9\nmov o0, r0\n";
const char* kPs = "ps_3_0\ndcl_color v0\nmul r0, v0, c0\nadd oC0, r0, c1\n";

std::vector<DWORD> Assemble(const char* text)
{
    std::vector<uint32_t> tokens;
    platform::d3d9::shader::ShaderError error;
    platform::d3d9::shader::AssembleShader(text, std::strlen(text), tokens, &error);
    return std::vector<DWORD>(tokens.begin(), tokens.end());
}

void BM_FrameOfConstantWrites(benchmark::State& state)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "0", 1);
    platform::d3d9::Config config;
    config.backend = platform::d3d9::Backend::OpenGL;
    platform::d3d9::SetConfig(config);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 320;
    pp.BackBufferHeight = 180;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                         &device))) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    auto* gl = platform::d3d9::test::GLBackendOf(device);
    platform::d3d9::GLSetConstantUpload(*gl, state.range(0) ? platform::d3d9::GLConstantUpload::WholeFiles
                                                            : platform::d3d9::GLConstantUpload::DirtyRange);
    const std::vector<DWORD> vsTokens = Assemble(kVs), psTokens = Assemble(kPs);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    device->CreateVertexShader(vsTokens.data(), &vs);
    device->CreatePixelShader(psTokens.data(), &ps);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    device->CreateVertexDeclaration(elements, &decl);
    const float triangle[12] = {-0.02f, 0.02f, 0.5f, 1, 0.02f, 0.02f, 0.5f, 1, 0.02f, -0.02f, 0.5f, 1};
    IDirect3DVertexBuffer9* vb = nullptr;
    device->CreateVertexBuffer(sizeof triangle, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, triangle, sizeof triangle);
    vb->Unlock();
    IDirect3DQuery9* query = nullptr;
    device->CreateQuery(D3DQUERYTYPE_EVENT, &query);
    device->SetVertexDeclaration(decl);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetStreamSource(0, vb, 0, 16);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstantF(12, identity, 4);
    const float pixel[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    device->SetPixelShaderConstantF(0, pixel, 2);
    std::vector<float> values(40);
    auto frame = [&] {
        device->BeginScene();
        for (int i = 0; i < kDraws; ++i) {
            for (size_t k = 0; k < values.size(); ++k) {
                values[k] = float((i * 7 + int(k)) % 13) / 64.0f;
            }
            device->SetVertexShaderConstantF(0, values.data(), 10);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        query->Issue(D3DISSUE_END);
        while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
        }
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        frame();
    }
    const uint64_t before = platform::d3d9::GLStats(*gl).draws;
    for (auto _ : state) {
        frame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    state.counters["drawn"] = double(platform::d3d9::GLStats(*gl).draws - before) / double(state.iterations());
    for (IUnknown* o : {static_cast<IUnknown*>(query), static_cast<IUnknown*>(vb), static_cast<IUnknown*>(vs),
                        static_cast<IUnknown*>(ps), static_cast<IUnknown*>(decl)}) {
        o->Release();
    }
    device->Release();
    d3d->Release();
    platform::d3d9::SetConfig(platform::d3d9::Config{});
}
BENCHMARK(BM_FrameOfConstantWrites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
