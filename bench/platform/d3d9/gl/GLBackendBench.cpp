// A frame of 5,000 draws of a 1,000-triangle mesh, each after two render-state
// changes and one vertex-constant write, through the core, which keeps the
// draw rules (shader pairing, sampler kinds and buffer ranges checked at every
// draw), and the OpenGL back end (argument 1: with the call log), beside the same frame drawn with plain
// OpenGL: a program of its own with one uniform, one vertex array, the same
// state changes and draws, on the same driver in the same process. Each frame
// ends when the GPU is done (an event query; glFinish for plain OpenGL).
// EGL surfaceless on llvmpipe; no allocator tuning.
// goal: 1.5x BM_TheSameFrameInPlainGL/real_time for BM_DrawsThroughTheCoreAndOpenGL/0/real_time every
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/d3d9.h"

namespace {

const int kDraws = 5000;
// The mesh: a strip grid of 25 x 20 quads, 1,000 triangles, a few pixels across.
const int kColumns = 25, kRows = 20;
const int kMeshVertices = (kColumns + 1) * (kRows + 1);
const int kMeshTriangles = kColumns * kRows * 2;

std::vector<float> MeshVertices()
{
    std::vector<float> v;
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) {
            v.insert(v.end(), {-0.02f + 0.04f * float(c) / kColumns, 0.02f - 0.04f * float(r) / kRows, 0.5f, 1.0f});
        }
    }
    return v;
}

std::vector<uint16_t> MeshIndices()
{
    std::vector<uint16_t> i;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const auto at = uint16_t(r * (kColumns + 1) + c), below = uint16_t(at + kColumns + 1);
            i.insert(i.end(), {at, uint16_t(at + 1), below, uint16_t(at + 1), uint16_t(below + 1), below});
        }
    }
    return i;
}
// llvmpipe compiles its shader variants in the first frames; they are not timed.
const int kWarmUpFrames = 3;

const char* kVertex = R"(
layout(location = 0) in vec4 v0;
out vec4 io_COLOR0;
void vs_main() { gl_Position = v0 + vc[0]; io_COLOR0 = vec4(1.0, 0.5, 0.25, 0.5); }
)";
const char* kPixel = "in vec4 io_COLOR0;\nvoid ps_main() { oC0 = io_COLOR0; }\n";

// vs_3_0 mov o0, v0 and ps_3_0 mov oC0, c0, with their declarations.
const DWORD kVsTokens[] = {0xFFFE0300u, 0x0200001Fu, 0x80000000u, 0x900F0000u, 0x0200001Fu, 0x80000000u,
                           0xE00F0000u, 0x02000001u, 0xE00F0000u, 0x90E40000u, 0x0000FFFFu};
const DWORD kPsTokens[] = {0xFFFF0300u, 0x02000001u, 0x800F0800u, 0xA0E40000u, 0x0000FFFFu};

struct Device {
    explicit Device(bool callLog)
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        platform::d3d9::Config config;
        config.backend = platform::d3d9::Backend::OpenGL;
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
        if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                             &device))) {
            device = nullptr;
            return;
        }
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &decl);
        device->CreateVertexShader(kVsTokens, &vs);
        device->CreatePixelShader(kPsTokens, &ps);
        platform::d3d9::GLProgramSource program;
        program.vertex = kVertex;
        program.pixel = kPixel;
        program.inputs = {{0, D3DDECLUSAGE_POSITION, 0}};
        // As the translator counts them for this source: c0, and no pixel constant.
        program.vertexConstantsRead = 1;
        program.pixelConstantsRead = 0;
        platform::d3d9::test::SetProgram(device, vs, ps, program);
        const std::vector<float> vertices = MeshVertices();
        const std::vector<uint16_t> indices = MeshIndices();
        device->CreateVertexBuffer(UINT(vertices.size() * 4), 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
        void* data = nullptr;
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), vertices.size() * 4);
        vb->Unlock();
        device->CreateIndexBuffer(UINT(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                  nullptr);
        ib->Lock(0, 0, &data, 0);
        std::memcpy(data, indices.data(), indices.size() * 2);
        ib->Unlock();
        device->CreateQuery(D3DQUERYTYPE_EVENT, &query);
        device->SetVertexDeclaration(decl);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        device->SetStreamSource(0, vb, 0, 16);
        device->SetIndices(ib);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    ~Device()
    {
        for (IUnknown* o : {static_cast<IUnknown*>(query), static_cast<IUnknown*>(vb), static_cast<IUnknown*>(ib),
                            static_cast<IUnknown*>(vs),
                            static_cast<IUnknown*>(ps), static_cast<IUnknown*>(decl)}) {
            if (o) {
                o->Release();
            }
        }
        if (device) {
            device->Release();
        }
        if (d3d) {
            d3d->Release();
        }
        platform::d3d9::SetConfig(platform::d3d9::Config{});
    }
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DQuery9* query = nullptr;
};

float Offset(int i, int axis) { return float((i * (axis ? 7 : 13)) % 97) / 50.0f - 0.97f; }

void BM_DrawsThroughTheCoreAndOpenGL(benchmark::State& state)
{
    Device d(state.range(0) != 0);
    if (!d.device) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    IDirect3DDevice9* device = d.device;
    auto frame = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < kDraws; ++i) {
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, i & 1);
            device->SetRenderState(D3DRS_CULLMODE, i & 2 ? D3DCULL_NONE : D3DCULL_CCW);
            const float offset[4] = {Offset(i, 0), Offset(i, 1), 0, 0};
            device->SetVertexShaderConstantF(0, offset, 1);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kMeshVertices, 0, kMeshTriangles);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        d.query->Issue(D3DISSUE_END);
        while (d.query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
        }
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        frame();
    }
    const uint64_t before = platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device)).draws;
    for (auto _ : state) {
        frame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    // Draws that reached OpenGL, per frame: the frame drew what it asked for.
    const uint64_t drawn = platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device)).draws - before;
    state.counters["drawn"] = double(drawn) / double(state.iterations());
}
BENCHMARK(BM_DrawsThroughTheCoreAndOpenGL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

GLuint CompilePlainProgram()
{
    const char* vertex = R"(#version 330 core
layout(location = 0) in vec4 position;
uniform vec4 offset;
out vec4 tint;
void main() { gl_Position = position + offset; tint = vec4(1.0, 0.5, 0.25, 0.5); }
)";
    const char* pixel = R"(#version 330 core
in vec4 tint;
layout(location = 0) out vec4 colour;
void main() { colour = tint; }
)";
    const GLuint program = glCreateProgram();
    for (const auto& [stage, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, pixel}}) {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

// The same frame as a plain OpenGL program draws it: the state changes, the
// offset as a uniform and the indexed draw, into a framebuffer of the same size.
void BM_TheSameFrameInPlainGL(benchmark::State& state)
{
    Device d(false);  // for its context, which is current on this thread
    if (!d.device) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const GLuint program = CompilePlainProgram();
    const GLint offset = glGetUniformLocation(program, "offset");
    const std::vector<float> vertices = MeshVertices();
    const std::vector<uint16_t> indices = MeshIndices();
    GLuint buffers[2], vao, fbo, colour, depth;
    glCreateBuffers(2, buffers);
    glNamedBufferData(buffers[0], GLsizeiptr(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    glNamedBufferData(buffers[1], GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glCreateVertexArrays(1, &vao);
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, 16);
    glVertexArrayElementBuffer(vao, buffers[1]);
    glBindVertexArray(vao);
    glCreateRenderbuffers(1, &colour);
    glNamedRenderbufferStorage(colour, GL_RGBA8, 320, 180);
    glCreateRenderbuffers(1, &depth);
    glNamedRenderbufferStorage(depth, GL_DEPTH24_STENCIL8, 320, 180);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glUseProgram(program);
    glViewport(0, 0, 320, 180);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glCullFace(GL_BACK);
    auto frame = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < kDraws; ++i) {
            if (i & 1) {
                glEnable(GL_BLEND);
            } else {
                glDisable(GL_BLEND);
            }
            if (i & 2) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
            }
            glUniform4f(offset, Offset(i, 0), Offset(i, 1), 0, 0);
            glDrawElements(GL_TRIANGLES, kMeshTriangles * 3, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        frame();
    }
    for (auto _ : state) {
        frame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
}
BENCHMARK(BM_TheSameFrameInPlainGL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
