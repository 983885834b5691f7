// The shader pairs of the lit mesh frame the frame and window tests draw
// (display classes, standard material, three lights): the frame is drawn
// once to learn its pairs; then each iteration translates them (decoding
// the token streams and writing both GLSL texts), or makes their shaders
// anew on a device of its own and draws a point with each pair, which
// translates and links it, until the GPU is done. Releasing the shaders
// frees the programs. EGL surfaceless on llvmpipe.
// Mesa's shader cache decides most of the linking figure: run with
// MESA_SHADER_CACHE_DISABLE=true for a cold cache, and twice with the same
// fresh MESA_SHADER_CACHE_DIR for a warm one (the second run's figure).
// goal: 1ms for BM_TranslatingTheLitFramePairs
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/backends/gl/GLTranslator.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/shader/ShaderValidator.h"
#include "tests/platform/d3d9/gl/scene/GLLitScene.h"

namespace {

using gltest::CLitScene;

// The frame's distinct pairs in draw order; empty without a context.
const std::vector<CLitScene::Pair>& FramePairs()
{
    static const std::vector<CLitScene::Pair> pairs = [] {
        std::vector<CLitScene::Pair> found;
        gltest::PrepareSceneEngine(false);
        {
            CLitScene scene(std::filesystem::temp_directory_path() /
                            ("dunmarch_scene_bench_" + std::to_string(getpid())));
            gltest::CFrameDisplay frame;
            platform::d3d9::test::CapturedImage image;
            if (frame.Make(CLitScene::kWidth, CLitScene::kHeight) && scene.Load()) {
                scene.Draw(frame, false,
                           [&](IDirect3DDevice9* device) {
                               CLitScene::Pair pair = CLitScene::CurrentPair(device);
                               for (const CLitScene::Pair& p : found) {
                                   if (p == pair) {
                                       return;
                                   }
                               }
                               found.push_back(std::move(pair));
                           },
                           image);
            }
            scene.Release();
        }
        gltest::ClearSceneEngine();
        return found;
    }();
    return pairs;
}

void BM_TranslatingTheLitFramePairs(benchmark::State& state)
{
    namespace sh = platform::d3d9::shader;
    const std::vector<CLitScene::Pair>& pairs = FramePairs();
    if (pairs.empty()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    size_t characters = 0;
    for (auto _ : state) {
        characters = 0;
        for (const CLitScene::Pair& pair : pairs) {
            sh::Program vertex, pixel;
            platform::d3d9::GLProgramSource source;
            std::string error;
            if (!sh::ValidateShader(pair.vertex.data(), pair.vertex.size(), &vertex, nullptr) ||
                !sh::ValidateShader(pair.pixel.data(), pair.pixel.size(), &pixel, nullptr) ||
                !platform::d3d9::TranslateGLProgram(vertex, pixel, source, nullptr, &error)) {
                state.SkipWithError(("a pair does not translate: " + error).c_str());
                return;
            }
            const std::string vertexText = platform::d3d9::GLVertexText(source);
            const std::string pixelText = platform::d3d9::GLPixelText(source);
            characters += vertexText.size() + pixelText.size();
            benchmark::DoNotOptimize(characters);
        }
    }
    state.counters["pairs"] = double(pairs.size());
    state.counters["glsl_chars"] = double(characters);
}
BENCHMARK(BM_TranslatingTheLitFramePairs)->Unit(benchmark::kMicrosecond);

void BM_TranslatingAndLinkingTheLitFramePairs(benchmark::State& state)
{
    const std::vector<CLitScene::Pair>& pairs = FramePairs();
    if (pairs.empty()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    gltest::PrepareSceneEngine(false);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = CLitScene::kWidth;
    pp.BackBufferHeight = CLitScene::kHeight;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                         &device))) {
        state.SkipWithError("no OpenGL context");
        if (d3d) {
            d3d->Release();
        }
        return;
    }
    platform::d3d9::CGLBackend* gl = platform::d3d9::test::GLBackendOf(device);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    device->CreateVertexDeclaration(elements, &decl);
    const float point[4] = {0, 0, 0.5f, 1};
    IDirect3DVertexBuffer9* vb = nullptr;
    device->CreateVertexBuffer(sizeof point, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    void* memory = nullptr;
    vb->Lock(0, 0, &memory, 0);
    std::memcpy(memory, point, sizeof point);
    vb->Unlock();
    IDirect3DQuery9* query = nullptr;
    device->CreateQuery(D3DQUERYTYPE_EVENT, &query);
    device->SetVertexDeclaration(decl);
    device->SetStreamSource(0, vb, 0, sizeof point);

    for (auto _ : state) {
        device->BeginScene();
        for (const CLitScene::Pair& pair : pairs) {
            IDirect3DVertexShader9* vs = nullptr;
            IDirect3DPixelShader9* ps = nullptr;
            device->CreateVertexShader(reinterpret_cast<const DWORD*>(pair.vertex.data()), &vs);
            device->CreatePixelShader(reinterpret_cast<const DWORD*>(pair.pixel.data()), &ps);
            device->SetVertexShader(vs);
            device->SetPixelShader(ps);
            device->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
            vs->Release();
            ps->Release();
        }
        device->EndScene();
        query->Issue(D3DISSUE_END);
        while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
        }
    }
    const platform::d3d9::GLBackendStats stats = platform::d3d9::GLStats(*gl);
    state.counters["pairs"] = double(pairs.size());
    // Every iteration linked each pair and drew with it.
    state.counters["linked"] = double(stats.programsLinked) / double(state.iterations());
    state.counters["refused"] = double(stats.refusedDraws);
    query->Release();
    vb->Release();
    decl->Release();
    device->Release();
    d3d->Release();
    gltest::ClearSceneEngine();
}
BENCHMARK(BM_TranslatingAndLinkingTheLitFramePairs)->Unit(benchmark::kMillisecond);

}  // namespace
