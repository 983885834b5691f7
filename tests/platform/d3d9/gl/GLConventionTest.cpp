// Direct3D's conventions drawn through OpenGL: clears, pixel rectangles,
// viewports and scissors, winding, depth, vertex formats, clip planes.
#include "tests/platform/d3d9/gl/GLTestDevice.h"

#include <array>
#include <cmath>

namespace gltest {
namespace {

TEST(GLBackendChoiceTest, TheVariableChoosesOpenGLOrHeadless)
{
    UseSoftwareRendering();
    struct Case {
        const char* variable;
        bool opengl;
    };
    const Case cases[] = {{"opengl", true}, {"headless", false}};
    for (const Case& c : cases) {
        platform::d3d9::SetConfig(platform::d3d9::Config{});
        setenv(platform::d3d9::kBackendVariable, c.variable, 1);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        unsetenv(platform::d3d9::kBackendVariable);
        ASSERT_NE(d3d, nullptr) << c.variable;
        D3DPRESENT_PARAMETERS pp = Parameters();
        IDirect3DDevice9* device = nullptr;
        const HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                             &device);
        if (c.opengl && FAILED(hr)) {
            d3d->Release();
            GL_REQUIRE_CONTEXT(false);
        }
        ASSERT_EQ(hr, D3D_OK) << c.variable;
        platform::d3d9::CGLBackend* gl = platform::d3d9::test::GLBackendOf(device);
        EXPECT_EQ(gl != nullptr, c.opengl) << c.variable;
        if (gl) {
            EXPECT_TRUE(platform::d3d9::GLStats(*gl).eglSurfaceless);
            EXPECT_FALSE(platform::d3d9::GLStats(*gl).window);
        }
        device->Release();
        d3d->Release();
    }
}

// A corner of a triangle list drawn with its input as it is.
struct InputCorner {
    float position[4];
    float input[4];
};

class GLConventionTest : public GLDeviceTest {
protected:
    // The corners through programs that pass position and input on, the
    // pixel's colour the input as it arrives.
    void DrawInputs(const std::vector<InputCorner>& corners)
    {
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        const std::vector<DWORD> vsTokens = Assemble(
            "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\ndcl_texcoord o1\nmov o0, v0\nmov o1, v1\n");
        const std::vector<DWORD> psTokens = Assemble("ps_3_0\ndcl_texcoord v0\nmov oC0, v0\n");
        ASSERT_EQ(device->CreateVertexShader(vsTokens.data(), &vs), D3D_OK);
        Keep(vs);
        ASSERT_EQ(device->CreatePixelShader(psTokens.data(), &ps), D3D_OK);
        Keep(ps);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                              D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
        Keep(decl);
        IDirect3DVertexBuffer9* vb = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(UINT(corners.size() * sizeof(InputCorner)), 0, 0, D3DPOOL_MANAGED, &vb,
                                             nullptr),
                  D3D_OK);
        Keep(vb);
        void* memory = nullptr;
        vb->Lock(0, 0, &memory, 0);
        std::memcpy(memory, corners.data(), corners.size() * sizeof(InputCorner));
        vb->Unlock();
        device->SetVertexDeclaration(decl);
        device->SetStreamSource(0, vb, 0, sizeof(InputCorner));
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(corners.size() / 3)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }
};

TEST_F(GLConventionTest, ClearFillsEveryPixelInDirect3DByteOrder)
{
    GL_REQUIRE_CONTEXT(made);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0080FFu, 1.0f, 0), D3D_OK);
    const CapturedImage image = Capture();
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    size_t wrong = 0;
    for (UINT y = 0; y < image.height; ++y) {
        for (UINT x = 0; x < image.width; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            wrong += (p[0] != 0xFF || p[1] != 0x80 || p[2] != 0x00 || p[3] != 0xFF) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(GLConventionTest, AHalfPixelQuadCoversExactlyItsPixelsAtTheTop)
{
    GL_REQUIRE_CONTEXT(made);
    UseProgram(Program(kColourPixels));
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    DrawList(ScreenQuad(-0.5f, -0.5f, 3.5f, 1.5f, 640, 480, 0xFFFFFFFFu));
    const CapturedImage image = Capture();
    for (UINT y = 0; y < 4; ++y) {
        for (UINT x = 0; x < 6; ++x) {
            const bool inside = x <= 3 && y <= 1;
            EXPECT_EQ(Bgra(image, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << ", " << y;
        }
    }
    EXPECT_EQ(Bgra(image, 0, 479), 0xFF000000u);  // not the bottom rows
}

TEST_F(GLConventionTest, AnOffsetViewportAndAScissorPlaceTheirPixelsFromTheTopLeft)
{
    GL_REQUIRE_CONTEXT(made);
    UseProgram(Program(kColourPixels));
    struct Case {
        bool scissor;
        RECT expected;  // the drawn rectangle
    };
    const Case cases[] = {{false, {100, 50, 300, 250}}, {true, {15, 15, 40, 40}}};
    for (const Case& c : cases) {
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        D3DVIEWPORT9 full{0, 0, 640, 480, 0, 1};
        device->SetViewport(&full);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        D3DVIEWPORT9 vp{100, 50, 200, 200, 0, 1};
        if (!c.scissor) {
            device->SetViewport(&vp);
        } else {
            device->SetScissorRect(&c.expected);
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        }
        DrawList(FullQuad(0xFF00FF00u));
        const CapturedImage image = Capture();
        size_t wrong = 0;
        for (UINT y = 0; y < 480; ++y) {
            for (UINT x = 0; x < 640; ++x) {
                const bool inside = LONG(x) >= c.expected.left && LONG(x) < c.expected.right &&
                                    LONG(y) >= c.expected.top && LONG(y) < c.expected.bottom;
                if (Bgra(image, x, y) != (inside ? 0xFF00FF00u : 0xFF000000u) && wrong++ < 3) {
                    ADD_FAILURE() << x << ", " << y << ": " << std::hex << Bgra(image, x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << (c.scissor ? "scissor" : "viewport");
    }
}

TEST_F(GLConventionTest, CullModesFollowDirect3DWinding)
{
    GL_REQUIRE_CONTEXT(made);
    UseProgram(Program(kColourPixels));
    struct Case {
        DWORD cull;
        bool drawn;
    };
    const Case cases[] = {{D3DCULL_CCW, true}, {D3DCULL_CW, false}, {D3DCULL_NONE, true}};
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        // Clockwise on screen: top left, top right, bottom left.
        const std::vector<Vertex> quad = ScreenQuad(0, 0, 640, 480, 640, 480, 0xFFFF0000u);
        DrawList({quad[0], quad[1], quad[5]});
        EXPECT_EQ(Bgra(Capture(), 10, 10), c.drawn ? 0xFFFF0000u : 0xFF000000u) << c.cull;
    }
}

// Draws at z = 0.25 into a D24S8 texture used as depth surface, then reads
// the texture through a sampler into an RGBA32F target.
TEST_F(GLConventionTest, DepthFollowsTheViewportDepthRange)
{
    GL_REQUIRE_CONTEXT(made);
    struct Case {
        float minZ, maxZ;
        float expected;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.25f}, {0.5f, 1.0f, 0.625f}};
    for (const Case& c : cases) {
        IDirect3DTexture9* depth = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, &depth, nullptr),
                  D3D_OK);
        Keep(depth);
        IDirect3DTexture9* colour = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &colour,
                                        nullptr),
                  D3D_OK);
        Keep(colour);
        IDirect3DSurface9 *ds = nullptr, *cs = nullptr;
        depth->GetSurfaceLevel(0, &ds);
        colour->GetSurfaceLevel(0, &cs);
        device->SetRenderTarget(0, cs);
        device->SetDepthStencilSurface(ds);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        D3DVIEWPORT9 vp{0, 0, 4, 4, c.minZ, c.maxZ};
        device->SetViewport(&vp);
        UseProgram(Program(kColourPixels));
        DrawList(FullQuad(0xFFFFFFFFu, 0.25f));
        ds->Release();
        cs->Release();

        FloatTarget();
        device->SetTexture(0, depth);
        UseProgram(Program(kTexturePixels, 1), true);
        DrawList(FullQuad(0xFFFFFFFFu, 0.5f, 0.5f, 0.5f));
        device->SetTexture(0, nullptr);
        const CapturedImage image = Capture();
        const float* p = image.Floats(1, 1);
        EXPECT_NEAR(p[0], c.expected, 1e-5) << c.minZ;
        EXPECT_NEAR(p[1], c.expected, 1e-5);
        EXPECT_NEAR(p[2], c.expected, 1e-5);
        EXPECT_EQ(p[3], 1.0f);
    }
}

struct InputCase {
    const char* name;
    D3DVERTEXELEMENT9 element;  // feeds COLOR0, or D3DDECLUSAGE_FOG for none
    std::vector<uint8_t> bytes;
    float expected[4];
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(uint8_t(v));
    }
    return out;
}

// Each case feeds one attribute through a declaration of its own and writes
// what the program receives into an RGBA32F target.
TEST_F(GLConventionTest, VertexElementsReadAsDirect3DReadsThem)
{
    GL_REQUIRE_CONTEXT(made);
    int16_t s2n[2] = {32767, -32767};
    std::vector<uint8_t> shorts(4);
    std::memcpy(shorts.data(), s2n, 4);
    const float f2[2] = {0.25f, -2.0f};
    std::vector<uint8_t> floats(8);
    std::memcpy(floats.data(), f2, 8);
    const float f3[3] = {0.25f, -2.0f, 0.5f};
    std::vector<uint8_t> floats3(12);
    std::memcpy(floats3.data(), f3, 12);
    const InputCase cases[] = {
        {"D3DCOLOR 0xFF0000FF",
         {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
         Bytes({0xFF, 0x00, 0x00, 0xFF}),
         {0, 0, 1, 1}},
        {"D3DCOLOR 0x80402010",
         {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
         Bytes({0x10, 0x20, 0x40, 0x80}),
         {0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x80 / 255.0f}},
        {"SHORT2N", {0, 16, D3DDECLTYPE_SHORT2N, 0, D3DDECLUSAGE_COLOR, 0}, shorts, {1, -1, 0, 1}},
        {"FLOAT1", {0, 16, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_COLOR, 0}, floats, {0.25f, 0, 0, 1}},
        {"FLOAT2", {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_COLOR, 0}, floats, {0.25f, -2.0f, 0, 1}},
        {"FLOAT3", {0, 16, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_COLOR, 0}, floats3, {0.25f, -2.0f, 0.5f, 1}},
        {"no element", {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_FOG, 0}, floats, {0, 0, 0, 1}},
    };
    GLProgramSource program = Program("void ps_main() { oC0 = io_COLOR0; }\n");
    for (const InputCase& c : cases) {
        FloatTarget();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFFu, 1.0f, 0);
        UseProgram(program);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}, c.element,
                                              D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
        Keep(decl);
        device->SetVertexDeclaration(decl);
        const float corners[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, 1}, {1, -1}, {-1, -1}};
        // A stride of 32 and a first vertex 40 bytes in, so that neither is assumed.
        const UINT stride = 32, offset = 40;
        std::vector<uint8_t> data(offset + 6 * stride, 0xEE);
        for (int i = 0; i < 6; ++i) {
            const float pos[4] = {corners[i][0], corners[i][1], 0.5f, 1.0f};
            std::memcpy(data.data() + offset + i * stride, pos, 16);
            std::memcpy(data.data() + offset + i * stride + 16, c.bytes.data(), c.bytes.size());
        }
        IDirect3DVertexBuffer9* vb = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(UINT(data.size()), 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        Keep(vb);
        void* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, data.data(), data.size());
        vb->Unlock();
        device->SetStreamSource(0, vb, offset, stride);
        device->BeginScene();
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        device->EndScene();
        const CapturedImage image = Capture();
        const float* got = image.Floats(2, 2);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_NEAR(got[ch], c.expected[ch], 1e-5) << c.name << " channel " << ch;
        }
    }
}

TEST_F(GLConventionTest, ClipPlaneZeroRemovesWhatLiesBelowIt)
{
    GL_REQUIRE_CONTEXT(made);
    UseProgram(Program(kColourPixels));
    const float plane[4] = {0, 1, 0, 0};  // keeps clip y >= 0: the upper half
    device->SetClipPlane(0, plane);
    struct Case {
        DWORD enable;
        bool lowerDrawn;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{0, true}}) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, c.enable);
        DrawList(FullQuad(0xFFFFFFFFu));
        const CapturedImage image = Capture();
        EXPECT_EQ(Bgra(image, 320, 100), 0xFFFFFFFFu) << c.enable;
        EXPECT_EQ(Bgra(image, 320, 400), c.lowerDrawn ? 0xFFFFFFFFu : 0xFF000000u) << c.enable;
    }
}

TEST_F(GLConventionTest, AlphaTestComparesTheEightBitAlpha)
{
    GL_REQUIRE_CONTEXT(made);
    UseProgram(Program(kColourPixels));
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 127);
    struct Case {
        D3DCOLOR color;
        bool drawn;
    };
    for (const Case& c : {Case{0x80FFFFFFu, true}, Case{0x7FFFFFFFu, false}}) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        DrawList(FullQuad(c.color));
        EXPECT_EQ(Bgra(Capture(), 5, 5), c.drawn ? c.color : 0xFF000000u) << std::hex << c.color;
    }
}

TEST_F(GLConventionTest, ClearKeepsToViewportAndScissorAndWritesEveryChannel)
{
    GL_REQUIRE_CONTEXT(made);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x10203040u, 1.0f, 0);
    D3DVIEWPORT9 vp{10, 20, 100, 50, 0, 1};
    device->SetViewport(&vp);
    const RECT scissor{50, 0, 200, 60};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);  // red, green, blue
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    CapturedImage image = Capture();
    const RECT inside{50, 20, 110, 60};
    size_t wrong = 0;
    for (UINT y = 0; y < 100; ++y) {
        for (UINT x = 0; x < 250; ++x) {
            const bool in = LONG(x) >= inside.left && LONG(x) < inside.right && LONG(y) >= inside.top &&
                            LONG(y) < inside.bottom;
            wrong += Bgra(image, x, y) != (in ? 0xFFFFFFFFu : 0x10203040u) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0u);

    // The mask is back for draws: alpha stays.
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    D3DVIEWPORT9 full{0, 0, 640, 480, 0, 1};
    device->SetViewport(&full);
    UseProgram(Program(kColourPixels));
    DrawList(FullQuad(0x00000000u));
    image = Capture();
    EXPECT_EQ(Bgra(image, 60, 30), 0xFF000000u);
    EXPECT_EQ(Bgra(image, 300, 300), 0x10000000u);
}

// Direct3D takes the pixel program's inputs at the pixel centre, which lies
// at integer coordinates. Each input here equals a linear function of the
// screen position, steep in x and y alike, so that an input taken a little
// off the centre in either direction shows in the float target.
TEST_F(GLConventionTest, PixelInputsAreTakenAtTheIntegerPixelCentre)
{
    GL_REQUIRE_CONTEXT(made);
    const UINT size = 8;
    FloatTarget(size, size);
    D3DVIEWPORT9 viewport{0, 0, size, size, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // What each input holds at the screen position (x, y), in pixels.
    auto inputs = [](float x, float y) { return std::array<float, 4>{x, y, x - 3.0f * y, 2.0f * x + y}; };
    std::vector<InputCorner> corners;
    const float xs[] = {-0.5f, 7.5f, 7.5f, -0.5f, 7.5f, -0.5f}, ys[] = {-0.5f, -0.5f, 7.5f, -0.5f, 7.5f, 7.5f};
    for (int i = 0; i < 6; ++i) {
        const float f = float(size);
        const std::array<float, 4> in = inputs(xs[i], ys[i]);
        corners.push_back({{xs[i] / f * 2.0f - 1.0f, 1.0f - ys[i] / f * 2.0f, 0.5f, 1.0f}, {in[0], in[1], in[2], in[3]}});
    }
    ASSERT_NO_FATAL_FAILURE(DrawInputs(corners));
    const CapturedImage image = Capture();
    for (UINT y = 0; y < size; ++y) {
        for (UINT x = 0; x < size; ++x) {
            const std::array<float, 4> expected = inputs(float(x), float(y));
            const float* got = image.Floats(x, y);
            for (int ch = 0; ch < 4; ++ch) {
                // A sample a 128th of a pixel off moves an input by 0.008 at least.
                EXPECT_NEAR(got[ch], expected[ch], 1e-4) << "pixel " << x << ", " << y << " input " << ch;
            }
        }
    }
}

// The same under a steep perspective: 1/w runs from 8 to 0.75 across the
// quad, so each input (an affine function over w) curves across a pixel.
// Taken at the centre it is that function's value there; a step back from
// the sample along the input's own slope misses the curve by more than the
// tolerance where w is large.
TEST_F(GLConventionTest, PerspectiveInputsAreTakenAtTheIntegerPixelCentre)
{
    GL_REQUIRE_CONTEXT(made);
    const UINT size = 8;
    FloatTarget(size, size);
    D3DVIEWPORT9 viewport{0, 0, size, size, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // 1/w and the inputs times 1/w are affine on the screen (x, y in pixels).
    auto q = [](double x, double y) { return 0.2 + 0.1 * x + 0.05 * y; };
    auto inputs = [&](double x, double y) {
        const double w = 1.0 / q(x, y);
        return std::array<double, 4>{w, x * w, y * w, (1.0 + x - 2.0 * y) * w};
    };
    std::vector<InputCorner> corners;
    const float xs[] = {-0.5f, 7.5f, 7.5f, -0.5f, 7.5f, -0.5f}, ys[] = {-0.5f, -0.5f, 7.5f, -0.5f, 7.5f, 7.5f};
    for (int i = 0; i < 6; ++i) {
        const float f = float(size);
        const float w = float(1.0 / q(xs[i], ys[i]));
        const std::array<double, 4> in = inputs(xs[i], ys[i]);
        corners.push_back({{(xs[i] / f * 2.0f - 1.0f) * w, (1.0f - ys[i] / f * 2.0f) * w, 0.5f * w, w},
                           {float(in[0]), float(in[1]), float(in[2]), float(in[3])}});
    }
    ASSERT_NO_FATAL_FAILURE(DrawInputs(corners));
    const CapturedImage image = Capture();
    for (UINT y = 0; y < size; ++y) {
        for (UINT x = 0; x < size; ++x) {
            const std::array<double, 4> expected = inputs(x, y);
            const float* got = image.Floats(x, y);
            for (int ch = 0; ch < 4; ++ch) {
                EXPECT_NEAR(got[ch], expected[ch], 1e-5 * (1.0 + std::fabs(expected[ch])))
                    << "pixel " << x << ", " << y << " input " << ch;
            }
        }
    }
}

}  // namespace
}  // namespace gltest
