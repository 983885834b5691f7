// A frame of 5,000 one-triangle draws, each after two render-state changes
// and one vertex-constant write (a whole constant block into a mapped ring), through the core and the OpenGL back end
// (argument 1: with the call log), beside a loop that makes the same OpenGL
// calls itself on the same context. Each frame ends when the GPU is done
// (an event query; glFinish for the loop). EGL surfaceless on llvmpipe.
// llvmpipe's per-frame allocations make the first benchmark of a process
// pay page faults while glibc still returns large blocks to the system; run
// each benchmark in a process of its own with MALLOC_MMAP_THRESHOLD_ and
// MALLOC_TRIM_THRESHOLD_ set high for figures that compare.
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
// llvmpipe compiles its shader variants in the first frames; they are not timed.
const int kWarmUpFrames = 20;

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
        platform::d3d9::test::SetProgram(device, vs, ps, program);
        const float triangle[12] = {-0.02f, 0.02f, 0.5f, 1, 0.02f, 0.02f, 0.5f, 1, 0.02f, -0.02f, 0.5f, 1};
        device->CreateVertexBuffer(sizeof triangle, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
        void* data = nullptr;
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, triangle, sizeof triangle);
        vb->Unlock();
        device->CreateQuery(D3DQUERYTYPE_EVENT, &query);
        device->SetVertexDeclaration(decl);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        device->SetStreamSource(0, vb, 0, 16);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    ~Device()
    {
        for (IUnknown* o : {static_cast<IUnknown*>(query), static_cast<IUnknown*>(vb), static_cast<IUnknown*>(vs),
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
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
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
BENCHMARK(BM_DrawsThroughTheCoreAndOpenGL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

GLuint CompileLoopProgram()
{
    const std::string vertex = std::string(platform::d3d9::kGLVertexPrelude) + kVertex +
                               "void main() { vs_main(); dm_vertex_epilogue(); }\n";
    const std::string pixel =
        std::string(platform::d3d9::kGLPixelPrelude) + kPixel + "void main() { ps_main(); dm_alpha_test(); }\n";
    const GLuint program = glCreateProgram();
    for (const auto& [stage, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, pixel}}) {
        const GLuint shader = glCreateShader(stage);
        const char* source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "VertexConstants"), 0);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "PixelConstants"), 1);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "DrawState"), 2);
    return program;
}

// The same frame as GL calls made directly: the state changes, the constant
// upload and the draw, into a framebuffer of the same size.
void BM_TheSameGLCallsInALoop(benchmark::State& state)
{
    Device d(false);  // for its context, which is current on this thread
    if (!d.device) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const GLuint program = CompileLoopProgram();
    GLuint buffers[4], vao, fbo, colour, depth;
    glCreateBuffers(4, buffers);
    // Constants as the back end keeps them: a whole block per change in a
    // persistently mapped buffer, large enough for a frame.
    const GLsizeiptr blockBytes = 256 * 16, ringBytes = blockBytes * (kDraws + 1);
    const GLbitfield mapping = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(buffers[0], ringBytes, nullptr, mapping);
    auto* ring = static_cast<uint8_t*>(glMapNamedBufferRange(buffers[0], 0, ringBytes, mapping));
    std::vector<float> constants(256 * 4, 0.0f);
    const float block[12] = {320, 180, 63.0f / 64.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    glNamedBufferData(buffers[1], sizeof block, block, GL_DYNAMIC_DRAW);
    const float triangle[12] = {-0.02f, 0.02f, 0.5f, 1, 0.02f, 0.02f, 0.5f, 1, 0.02f, -0.02f, 0.5f, 1};
    glNamedBufferData(buffers[2], sizeof triangle, triangle, GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 2, buffers[1]);
    // The pixel constants, bound as the back end binds them.
    glNamedBufferData(buffers[3], 224 * 16, constants.data(), GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, buffers[3]);
    glCreateVertexArrays(1, &vao);
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glVertexArrayVertexBuffer(vao, 0, buffers[2], 0, 16);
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
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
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
            constants[0] = Offset(i, 0);
            constants[1] = Offset(i, 1);
            const GLintptr at = GLintptr(i) * blockBytes;
            std::memcpy(ring + at, constants.data(), size_t(blockBytes));
            glBindBufferRange(GL_UNIFORM_BUFFER, 0, buffers[0], at, blockBytes);
            glDrawArrays(GL_TRIANGLES, 0, 3);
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
    glDeleteBuffers(4, buffers);
    glDeleteProgram(program);
}
BENCHMARK(BM_TheSameGLCallsInALoop)->Unit(benchmark::kMillisecond);

}  // namespace
