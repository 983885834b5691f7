// The OpenGL back end on an SDL window of an X server: xvfb-run starts one
// with a 1280 x 1024 screen for these tests.
#include "tests/platform/d3d9/gl/GLTestDevice.h"

#include <SDL.h>

#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32Sdl.h"
#include "platform/win32/Win32Window.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"

namespace gltest {
namespace {

bool HasXServer()
{
    const char* display = std::getenv("DISPLAY");
    return display && display[0] && Win32::HasDisplay();
}

#define REQUIRE_X_SERVER()                                          \
    do {                                                            \
        if (!HasXServer()) {                                        \
            if (InCi()) {                                           \
                FAIL() << "no X server (run under xvfb-run)";       \
            }                                                       \
            GTEST_SKIP() << "no X server (run under xvfb-run)";     \
        }                                                           \
    } while (0)

TEST(GLWindowTest, AdaptersAreTheDisplaysWithTheirModes)
{
    UseSoftwareRendering();
    REQUIRE_X_SERVER();
    platform::d3d9::Config config;
    config.backend = platform::d3d9::Backend::OpenGL;
    config.adapters.clear();  // what is configured does not count while SDL has displays
    platform::d3d9::SetConfig(config);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    ASSERT_EQ(d3d->GetAdapterCount(), UINT(SDL_GetNumVideoDisplays()));
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_NE(std::string(id.Description).find("OpenGL"), std::string::npos) << id.Description;
    bool found = false;
    const UINT modes = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    for (UINT m = 0; m < modes; ++m) {
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, m, &mode), D3D_OK);
        found = found || (mode.Width == 1280 && mode.Height == 1024);
    }
    EXPECT_TRUE(found) << modes << " modes";
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PixelShaderVersion & 0xFFFF, 0x0300u);
    EXPECT_EQ(caps.MaxAnisotropy, 16u);
    d3d->Release();
    platform::d3d9::SetConfig(platform::d3d9::Config{});
}

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A borderless window whose client area is the given size.
class TestWindow {
public:
    TestWindow() = default;
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow() { Destroy(); }

    HWND Make(int width, int height)
    {
        Destroy();
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "GLWindowTest";
        RegisterClassExA(&windowClass);
        RECT outer{0, 0, width, height};
        AdjustWindowRect(&outer, WS_POPUP, FALSE);
        window = CreateWindowExA(0, "GLWindowTest", "Test", WS_POPUP, 0, 0, outer.right - outer.left,
                                 outer.bottom - outer.top, GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr),
                                 nullptr);
        ShowWindow(window, SW_SHOWDEFAULT);
        return window;
    }
    void Destroy()
    {
        if (window) {
            DestroyWindow(window);
            window = nullptr;
            UnregisterClassA("GLWindowTest", GetModuleHandleA(nullptr));
        }
    }

    HWND window = nullptr;
};

class GLWindowDeviceTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        UseSoftwareRendering();
        if (!HasXServer()) {
            return;
        }
        window = shown.Make(320, 240);
        made = Create(Parameters(320, 240), window);
    }
    void TearDown() override
    {
        GLDeviceTest::TearDown();
        shown.Destroy();
    }
    TestWindow shown;
    HWND window = nullptr;
};

TEST_F(GLWindowDeviceTest, TheGammaRampReachesTheWindowButNotTheCapture)
{
    REQUIRE_X_SERVER();
    GL_REQUIRE_CONTEXT(made);
    ASSERT_NE(Win32::GetSdlWindow(window), nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(Win32::GetSdlWindow(window)) & SDL_WINDOW_OPENGL);
    platform::d3d9::CGLBackend* gl = platform::d3d9::test::GLBackendOf(device);
    ASSERT_TRUE(platform::d3d9::GLStats(*gl).window);
    platform::d3d9::GLKeepPresented(*gl, true);

    struct Case {
        const char* name;
        bool halve;  // a ramp that halves every channel, or the identity
        uint32_t window;
    };
    const Case cases[] = {{"identity", false, 0xFF8040C0u}, {"halving", true, 0xFF402060u}};
    for (const Case& c : cases) {
        D3DGAMMARAMP ramp{};
        for (int i = 0; i < 256; ++i) {
            ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(c.halve ? i * 257 / 2 : i * 257);
        }
        device->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF8040C0u, 1.0f, 0);
        // A mark at the top left shows the window's rows are not upside down.
        const RECT mark{0, 0, 8, 8};
        device->Clear(1, &mark, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        int width = 0, height = 0;
        const std::vector<uint8_t> shown = platform::d3d9::GLPresentedPixels(*gl, width, height);
        ASSERT_EQ(width, 320);
        ASSERT_EQ(height, 240);
        auto at = [&](int x, int y) {
            const uint8_t* p = shown.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        const uint32_t got = at(100, 100);
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_NEAR(double(got >> shift & 0xFF), double(c.window >> shift & 0xFF), 1.0) << c.name;
        }
        EXPECT_EQ(at(2, 2) & 0xFFFFFF, c.halve ? 0x7F7F7Fu : 0xFFFFFFu) << c.name;
        EXPECT_EQ(at(2, 237) & 0xFFFFFF, got & 0xFFFFFF) << c.name;
        // The back buffer keeps the colours the game drew.
        const CapturedImage image = Capture();
        EXPECT_EQ(Bgra(image, 100, 100), 0xFF8040C0u) << c.name;
    }
}

TEST_F(GLWindowDeviceTest, AMultisampledBackBufferReachesTheWindowTheRightWayUp)
{
    REQUIRE_X_SERVER();
    GL_REQUIRE_CONTEXT(made);
    Destroy();
    made = Create(Parameters(320, 240, D3DMULTISAMPLE_4_SAMPLES), window);
    ASSERT_TRUE(made);
    platform::d3d9::CGLBackend* gl = platform::d3d9::test::GLBackendOf(device);
    platform::d3d9::GLKeepPresented(*gl, true);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF8040C0u, 1.0f, 0);
    const RECT mark{0, 0, 8, 8};
    device->Clear(1, &mark, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    int width = 0, height = 0;
    const std::vector<uint8_t> shown = platform::d3d9::GLPresentedPixels(*gl, width, height);
    ASSERT_EQ(width, 320);
    auto at = [&](int x, int y) {
        const uint8_t* p = shown.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(at(100, 100), 0x8040C0u);
    EXPECT_EQ(at(2, 2), 0xFFFFFFu);
    EXPECT_EQ(at(2, 237), 0x8040C0u);
}

// A frame of translated programs shown in the window is the frame the
// offscreen capture reads.
TEST_F(GLWindowDeviceTest, ATranslatedFrameReachesTheWindowAsCaptured)
{
    REQUIRE_X_SERVER();
    GL_REQUIRE_CONTEXT(made);
    platform::d3d9::CGLBackend* gl = platform::d3d9::test::GLBackendOf(device);
    platform::d3d9::GLKeepPresented(*gl, true);
    const std::vector<DWORD> vs = Assemble(
        "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\ndcl_position o0\ndcl_color o1\n"
        "dcl_texcoord o2\nmov o0, v0\nmov o1, v1\nmul o2, v2, c0\n");
    const std::vector<DWORD> ps =
        Assemble("ps_3_0\ndcl_color v0\ndcl_texcoord v1\nfrc r0, v1\nlrp oC0, r0.x, v0, v0.zyxw\n");
    IDirect3DVertexShader9* v = nullptr;
    IDirect3DPixelShader9* p = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vs.data(), &v), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(ps.data(), &p), D3D_OK);
    Keep(v);
    Keep(p);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    Keep(decl);
    device->SetVertexDeclaration(decl);
    device->SetVertexShader(v);
    device->SetPixelShader(p);
    const float scale[4] = {3, 5, 1, 1};
    device->SetVertexShaderConstantF(0, scale, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    std::vector<Vertex> vertices = {{-1, 1, 0.5f, 1, 0xFFFF2010, 0, 0, 0}, {1, 1, 0.5f, 1, 0xFF10FF80, 1, 0, 0},
                                    {1, -1, 0.5f, 1, 0xFF2040FF, 1, 1, 0}, {-0.5f, 0.8f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                    {0.9f, -0.9f, 0.5f, 1, 0xFF808000, 1, 1, 0}, {-0.9f, -0.7f, 0.5f, 1, 0xFF00A0A0, 0, 1, 0}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
    DrawList(vertices);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(platform::d3d9::GLStats(*gl).refusedDraws, 0u);
    int width = 0, height = 0;
    const std::vector<uint8_t> shown = platform::d3d9::GLPresentedPixels(*gl, width, height);
    const CapturedImage image = Capture();
    ASSERT_EQ(width, int(image.width));
    ASSERT_EQ(height, int(image.height));
    int differing = 0, drawn = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* a = shown.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            const uint8_t* b = image.Pixel(UINT(x), UINT(y));
            differing += std::memcmp(a, b, 3) != 0 ? 1 : 0;
            drawn += Bgra(image, UINT(x), UINT(y)) != 0xFF102030u ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, width * height / 3);
}

// The device's own cursor covers the window's while the device shows it;
// hiding it, as the game's frame does at every begin, or releasing the
// device gives the window's cursor back and never hides that one.
TEST_F(GLWindowDeviceTest, TheDevicesCursorCoversTheWindowsCursorOnlyWhileShown)
{
    REQUIRE_X_SERVER();
    GL_REQUIRE_CONTEXT(made);
    HCURSOR shape = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(104));
    ASSERT_NE(shape, nullptr);
    SetCursor(shape);
    SDL_Cursor* windowCursor = SDL_GetCursor();
    ASSERT_NE(windowCursor, nullptr);
    device->ShowCursor(FALSE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(SDL_GetCursor(), windowCursor);

    IDirect3DSurface9* cursor = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &cursor, nullptr),
              D3D_OK);
    Keep(cursor);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(cursor->LockRect(&locked, nullptr, 0), D3D_OK);
    std::memset(locked.pBits, 0xFF, size_t(locked.Pitch) * 32);
    cursor->UnlockRect();
    ASSERT_EQ(device->SetCursorProperties(3, 4, cursor), D3D_OK);
    EXPECT_EQ(SDL_GetCursor(), windowCursor) << "the device's cursor is hidden";
    device->ShowCursor(TRUE);
    EXPECT_NE(SDL_GetCursor(), windowCursor);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    device->ShowCursor(FALSE);
    EXPECT_EQ(SDL_GetCursor(), windowCursor);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    // A device released while it shows its cursor gives the window's back.
    device->ShowCursor(TRUE);
    ASSERT_NE(SDL_GetCursor(), windowCursor);
    Destroy();
    EXPECT_EQ(SDL_GetCursor(), windowCursor);
}

TEST_F(GLWindowDeviceTest, TheSwapIntervalGoesThroughSdl)
{
    REQUIRE_X_SERVER();
    GL_REQUIRE_CONTEXT(made);
    // PresentationInterval ONE asks for vertical sync; Xvfb may refuse it,
    // which leaves the device working.
    D3DPRESENT_PARAMETERS pp = Parameters(320, 240);
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    Destroy();
    made = Create(pp, window);
    ASSERT_TRUE(made);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// The lit mesh frame of the display's classes, drawn into the back buffer
// of a device on a window and presented, is the frame the same classes draw
// offscreen (EGL surfaceless, a target texture): llvmpipe rasterises both,
// so every pixel is expected equal.
class GLSceneWindowTest : public LitSceneFixture {
protected:
    void TearDown() override
    {
        LitSceneFixture::TearDown();
        shown_.Destroy();
    }
    TestWindow shown_;
};

// Pixels whose colour bytes differ; rows top down, B, G, R first.
int Differing(const uint8_t* a, const uint8_t* b, size_t pixels)
{
    int differing = 0;
    for (size_t i = 0; i < pixels; ++i) {
        differing += std::memcmp(a + i * 4, b + i * 4, 3) != 0 ? 1 : 0;
    }
    return differing;
}

PICTURE_CHECK_F(GLSceneWindowTest, TheLitMeshFramePresentedInAWindowIsTheOffscreenFrame)
{
    REQUIRE_X_SERVER();
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_TRUE(platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(frame_.Device())).eglSurfaceless);
    ASSERT_TRUE(LoadScene());
    const CapturedImage offscreen = Draw(false);
    ASSERT_EQ(offscreen.width, kWidth);
    ASSERT_EQ(offscreen.height, kHeight);
    // The scene covers most of the frame: two empty frames cannot pass.
    size_t background = 0;
    for (UINT y = 0; y < kHeight; ++y) {
        for (UINT x = 0; x < kWidth; ++x) {
            background += Bgra(offscreen, x, y) == CLitScene::kBackground ? 1 : 0;
        }
    }
    EXPECT_LT(background, size_t(kWidth) * kHeight / 2);

    ReleaseDisplay();
    HWND window = shown_.Make(int(kWidth), int(kHeight));
    ASSERT_TRUE(MakeDisplay(window));
    platform::d3d9::CGLBackend* gl = platform::d3d9::test::GLBackendOf(frame_.Device());
    ASSERT_TRUE(platform::d3d9::GLStats(*gl).window);
    platform::d3d9::GLKeepPresented(*gl, true);
    ASSERT_TRUE(LoadScene());
    const CapturedImage backBuffer = Draw(false);
    EXPECT_EQ(platform::d3d9::GLStats(*gl).refusedDraws, 0u);
    int width = 0, height = 0;
    const std::vector<uint8_t> presented = platform::d3d9::GLPresentedPixels(*gl, width, height);
    ASSERT_EQ(width, int(kWidth));
    ASSERT_EQ(height, int(kHeight));
    ASSERT_EQ(backBuffer.width, kWidth);
    ASSERT_EQ(backBuffer.height, kHeight);
    const size_t pixels = size_t(kWidth) * kHeight;
    EXPECT_EQ(Differing(presented.data(), offscreen.bytes.data(), pixels), 0)
        << platform::d3d9::test::kPictureMismatch << ": the window against the offscreen frame";
    EXPECT_EQ(Differing(backBuffer.bytes.data(), offscreen.bytes.data(), pixels), 0)
        << platform::d3d9::test::kPictureMismatch << ": the back buffer against the offscreen frame";
}

}  // namespace
}  // namespace gltest
