// An OpenGL device for the back end's pixel tests: EGL surfaceless, a
// 640 x 480 back buffer with D24S8 depth, shaders assembled from text and the
// GLSL programs the draws use, and helpers that capture what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/shader/ShaderAssembler.h"

namespace gltest {

using platform::d3d9::GLProgramSource;
using platform::d3d9::test::CapturedImage;

// llvmpipe on every machine, so that a GPU renders the same pixels.
inline void UseSoftwareRendering()
{
    // The last argument overwrites a value already in the environment. Mesa reads these variables
    // when it loads a driver, so they must be set before the first context is made, as SetUp does.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
}

// Only the exact text "true" counts. An unset variable or another value such as "1" means not on
// CI, and there a missing context skips the test instead of failing it.
inline bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// Without a context a test fails on CI and is skipped elsewhere.
#define GL_REQUIRE_CONTEXT(made)                                                       \
    do {                                                                               \
        if (!(made)) {                                                                 \
            if (::gltest::InCi()) {                                                    \
                FAIL() << "no OpenGL context";                                          \
            }                                                                          \
            GTEST_SKIP() << "no OpenGL context";                                       \
        }                                                                              \
    } while (0)

inline D3DPRESENT_PARAMETERS Parameters(UINT width = 640, UINT height = 480,
                                         D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE)
{
    // Zeroing the structure leaves the window handle and the flags empty, so a device can be made
    // without a window.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = samples;
    // Direct3D 9 allows multisampling only with the discard swap effect, so this value has to stay
    // for calls that pass a sample count.
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

// Position (clip space), colour, texture coordinate.
struct Vertex {
    // The field order is fixed by the declaration in UseProgram: position at byte 0, colour at 16,
    // coordinate at 20, 32 bytes in all. DrawList uses sizeof(Vertex) as the stride, so a change
    // here needs the same change there.
    float x, y, z, w;
    D3DCOLOR color;
    // The third coordinate matters only to cube sampling, where the three together are a
    // direction. The 2D source reads u and v alone.
    float u, v, s;
};

// The program every test starts from: position, colour and coordinate pass
// through; the pixel source is the test's.
inline GLProgramSource Program(const std::string& pixel, uint32_t samplers = 0)
{
    // Positions are already in clip space, so the vertex stage needs no matrices or other
    // constants.
    GLProgramSource p;
    p.vertex = R"(
layout(location = 0) in vec4 v0;
layout(location = 1) in vec4 v1;
layout(location = 2) in vec4 v2;
out vec4 io_COLOR0;
out vec4 io_TEXCOORD0;
void vs_main()
{
    gl_Position = v0;
    io_COLOR0 = v1;
    io_TEXCOORD0 = v2;
}
)";
    // The two inputs are declared here under the same names as the vertex outputs, which is how
    // GLSL links them. A test's source must therefore not declare them again.
    p.pixel = "in vec4 io_COLOR0;\nin vec4 io_TEXCOORD0;\n" + pixel;
    // The leading numbers repeat the layout locations in the source above, and the usages repeat
    // those of the vertex declaration in UseProgram. The three places have to agree for an
    // attribute to reach its input.
    p.inputs = {{0, D3DDECLUSAGE_POSITION, 0}, {1, D3DDECLUSAGE_COLOR, 0}, {2, D3DDECLUSAGE_TEXCOORD, 0}};
    // This is a bit mask, not a count: a source that samples s0 passes 1.
    p.samplerMask = samplers;
    return p;
}

inline const char* kColourPixels = "void ps_main() { oC0 = io_COLOR0; }\n";
inline const char* kTexturePixels = "uniform sampler2D s0;\nvoid ps_main() { oC0 = texture(s0, io_TEXCOORD0.xy); }\n";
// A cube lookup takes a direction, so it uses xyz where the 2D source uses xy.
inline const char* kCubePixels = "uniform samplerCube s0;\nvoid ps_main() { oC0 = texture(s0, io_TEXCOORD0.xyz); }\n";

// Base fixture that owns one device and what is created on it. SetUp records in made whether a
// context came up, and a test checks that through GL_REQUIRE_CONTEXT before it touches device.
// Objects passed to Keep live until Destroy, which runs at the end of the test and before a new
// device is made.
class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This must come before Create, because the driver is chosen when the first context is
        // made.
        UseSoftwareRendering();
        made = Create(Parameters());
    }

    // May be called again in a test for a device with other parameters, as it first destroys the
    // old one. The parameters are taken by value because CreateDevice wants a pointer it can write
    // through. On failure d3d may remain set, and the next Destroy releases it.
    bool Create(D3DPRESENT_PARAMETERS pp, HWND window = nullptr)
    {
        Destroy();
        platform::d3d9::Config config = settings;
        config.backend = platform::d3d9::Backend::OpenGL;
        // The configuration is global, so it is set before the Direct3D object and the device are
        // made from it.
        platform::d3d9::SetConfig(config);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) {
            return false;
        }
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device))) {
            device = nullptr;
            return false;
        }
        // A device alone is not enough: it must really run on the OpenGL back end, or the tests
        // would measure something else.
        return platform::d3d9::test::GLBackendOf(device) != nullptr;
    }

    // Releases in reverse order of creation: resources, then the device, then the Direct3D object.
    // Pointers and list are cleared along the way, so a second call finds nothing to do.
    void Destroy()
    {
        // This pointer holds no reference of its own; the one in owned is released just below.
        // Clearing it makes UseProgram build a new declaration for the next device.
        declaration = nullptr;
        for (IUnknown* o : owned) {
            o->Release();
        }
        owned.clear();
        if (device) {
            device->Release();
            device = nullptr;
        }
        if (d3d) {
            d3d->Release();
            d3d = nullptr;
        }
    }

    void TearDown() override
    {
        Destroy();
        // Puts the default configuration back, since the setting would otherwise outlive this
        // fixture and reach the next test.
        platform::d3d9::SetConfig(platform::d3d9::Config{});
    }

    // Takes over the caller's reference and hands the pointer back for use in the same expression.
    // The object must not be null, because Destroy calls Release on it, and the caller must not
    // release it as well.
    template <class T>
    T* Keep(T* object)
    {
        owned.push_back(object);
        return object;
    }

    // Turns shader text into the DWORD tokens the Create calls take. A failed assembly is reported
    // with the formatted error but doesn't stop the test here, because gtest's ASSERT macros can't
    // be used in a function that returns a value.
    std::vector<DWORD> Assemble(const char* text)
    {
        std::vector<uint32_t> tokens;
        platform::d3d9::shader::ShaderError error{};
        EXPECT_TRUE(platform::d3d9::shader::AssembleShader(text, std::strlen(text), tokens, &error))
            << platform::d3d9::shader::FormatShaderError(error);
        return std::vector<DWORD>(tokens.begin(), tokens.end());
    }

    // Binds a shader pair (assembled from text the core checks) with a GLSL
    // program, the declaration of Vertex and no texture. A sampler s0 is
    // declared of the kind ("2d", "cube") the GLSL program samples.
    void UseProgram(const GLProgramSource& program, bool sampler = false, const char* samplerKind = "2d")
    {
        // With "cube" the second line becomes dcl_cube s0. The declared kind has to match the
        // sampler type in the GLSL source.
        const std::string sampling = std::string("ps_3_0\ndcl_") + samplerKind +
                                     " s0\ndcl_texcoord v0\ntexld r0, v0, s0\nmov oC0, r0\n";
        const std::vector<DWORD> vs = Assemble(
            "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\ndcl_position o0\ndcl_color o1\n"
            "dcl_texcoord o2\nmov o0, v0\nmov o1, v1\nmov o2, v2\n");
        const std::vector<DWORD> ps =
            Assemble(sampler ? sampling.c_str() : "ps_3_0\ndcl_color v0\nmov oC0, v0\n");
        IDirect3DVertexShader9* v = nullptr;
        IDirect3DPixelShader9* p = nullptr;
        // A failed ASSERT returns from UseProgram only, so the calling test carries on after it.
        ASSERT_EQ(device->CreateVertexShader(vs.data(), &v), D3D_OK);
        ASSERT_EQ(device->CreatePixelShader(ps.data(), &p), D3D_OK);
        Keep(v);
        Keep(p);
        // The GLSL program is attached to this exact pair of shaders, so both must exist first. It
        // is done before they are bound and drawn with.
        ASSERT_TRUE(platform::d3d9::test::SetProgram(device, v, p, program));
        device->SetVertexShader(v);
        device->SetPixelShader(p);
        // The declaration is made once per device and reused. Its offsets follow Vertex: four
        // floats end at 16, the colour ends at 20 and three floats end at 32.
        if (!declaration) {
            const D3DVERTEXELEMENT9 elements[] = {
                {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                D3DDECL_END()};
            ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
            Keep(declaration);
        }
        device->SetVertexDeclaration(declaration);
    }

    IDirect3DVertexBuffer9* Buffer(const std::vector<Vertex>& vertices)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(UINT(vertices.size() * sizeof(Vertex)), 0, 0, D3DPOOL_MANAGED, &vb,
                                             nullptr),
                  D3D_OK);
        void* data = nullptr;
        // An offset and size of zero lock the whole buffer.
        EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
        vb->Unlock();
        // The buffer is kept until Destroy, so it outlives the draw that reads it.
        return Keep(vb);
    }

    // Draws a triangle list of the vertices inside a scene.
    void DrawList(const std::vector<Vertex>& vertices, HRESULT expected = D3D_OK)
    {
        IDirect3DVertexBuffer9* vb = Buffer(vertices);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // The count is in triangles, so six vertices give 2, and vertices beyond a multiple of
        // three are not drawn. A test can pass another expected result to check that a draw is
        // refused.
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertices.size() / 3)), expected);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

public:
    // Two clockwise triangles over the screen rectangle (pixel coordinates
    // of the viewport `width` x `height`).
    static std::vector<Vertex> ScreenQuad(float left, float top, float right, float bottom, float width, float height,
                                          D3DCOLOR color, float z = 0.5f, float u = 0, float v = 0, float s = 0)
    {
        // Maps 0 to -1 and the full width to 1. The line below flips y, so 0 becomes 1 at the top
        // and the full height becomes -1.
        auto cx = [&](float x) { return x / width * 2.0f - 1.0f; };
        auto cy = [&](float y) { return 1.0f - y / height * 2.0f; };
        // The four corners share one coordinate, so the whole rectangle samples a single point of
        // the texture. A test that wants a gradient changes the vertices afterwards.
        const Vertex a{cx(left), cy(top), z, 1, color, u, v, s}, b{cx(right), cy(top), z, 1, color, u, v, s},
            c{cx(right), cy(bottom), z, 1, color, u, v, s}, d{cx(left), cy(bottom), z, 1, color, u, v, s};
        return {a, b, c, a, c, d};
    }
    static std::vector<Vertex> FullQuad(D3DCOLOR color, float z = 0.5f, float u = 0, float v = 0, float s = 0)
    {
        // A 2 x 2 rectangle in a 2 x 2 space spans clip space from -1 to 1, so it fills the
        // viewport whatever its real size.
        return ScreenQuad(0, 0, 2, 2, 2, 2, color, z, u, v, s);
    }

protected:
    CapturedImage Capture()
    {
        CapturedImage image;
        EXPECT_EQ(platform::d3d9::test::CaptureRenderTarget(device, image), D3D_OK);
        return image;
    }

    // An RGBA32F render-target texture set as render target 0 (no depth).
    IDirect3DTexture9* FloatTarget(UINT width = 4, UINT height = 4)
    {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F,
                                        D3DPOOL_DEFAULT, &t, nullptr),
                  D3D_OK);
        Keep(t);
        IDirect3DSurface9* s = nullptr;
        t->GetSurfaceLevel(0, &s);
        EXPECT_EQ(device->SetRenderTarget(0, s), D3D_OK);
        // GetSurfaceLevel added a reference for the caller. The device keeps its own while the
        // surface is bound, and the texture stays in owned.
        s->Release();
        // Without a depth surface nothing carries over from one draw's depth to the next, so the
        // tests need to clear colour only.
        device->SetDepthStencilSurface(nullptr);
        return t;
    }

    platform::d3d9::Config settings;  // what Create starts from
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    std::vector<IUnknown*> owned;
    // Result of SetUp's Create; false means that device must not be used.
    bool made = false;
};

// Packs the bytes blue, green, red, alpha into 0xAARRGGBB, the layout of a D3DCOLOR: 20 40 80 C0
// becomes 0xC0804020. It expects four bytes per pixel, so a float capture has to be read through
// Floats instead.
inline uint32_t Bgra(const CapturedImage& image, UINT x, UINT y)
{
    const uint8_t* p = image.Pixel(x, y);
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Fills level 0 of a 2 x 2 texture with four colours.
inline void FillTwoByTwo(IDirect3DTexture9* texture, const uint32_t colours[4])
{
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y) {
        // A row holds two colours, 8 bytes, but rows start Pitch bytes apart, which may be more.
        // The colours run top left, top right, bottom left, bottom right.
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, colours + y * 2, 8);
    }
    texture->UnlockRect(0);
}

}  // namespace gltest
