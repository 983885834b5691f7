// Copies, read-back, multisample resolve, buffers written by a worker thread,
// reset, draws the core flags, and the event query, through OpenGL.
#include "tests/platform/d3d9/gl/GLTestDevice.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/Win32Log.h"

namespace gltest {
namespace {

using GLCopyTest = GLDeviceTest;

// The log hook is a plain function with no state of its own, so its lines go into this vector. It
// outlives a single test, which is why the test that installs the hook clears it first.
std::vector<std::string> logLines;
void KeepLine(const std::string& line) { logLines.push_back(line); }

// The 2:1 reduction makes the answer exact: each destination column is made from two source
// columns of opposite colour, so averaging and picking one of them cannot be confused.
TEST_F(GLCopyTest, StretchRectHalvesWithLinearAverages)
{
    GL_REQUIRE_CONTEXT(made);
    IDirect3DSurface9 *source = nullptr, *dest = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(64, 64, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &source, nullptr),
              D3D_OK);
    Keep(source);
    ASSERT_EQ(device->CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &dest, nullptr),
              D3D_OK);
    Keep(dest);
    // Black and white columns: each pair halves to grey.
    device->SetRenderTarget(0, source);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    std::vector<RECT> white;
    // The right edge of a RECT is exclusive, so {1, 0, 2, 64} is column 1 alone. The loop gives 32
    // such columns, 1, 3 and so on up to 63, and the even ones stay black.
    for (LONG x = 1; x < 64; x += 2) {
        white.push_back({x, 0, x + 1, 64});
    }
    ASSERT_EQ(device->Clear(DWORD(white.size()), white.data(), D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    struct Case {
        D3DTEXTUREFILTERTYPE filter;
        int low, high;  // the range every red byte lies in
    };
    // The centre of destination column x falls on the border between source columns 2x and 2x + 1,
    // so linear weighs them equally: (0 + 255) / 2 = 127.5, with room for rounding. Point takes
    // one of the two, so its range admits every byte and the grey count below does the checking.
    const Case cases[] = {{D3DTEXF_LINEAR, 126, 129}, {D3DTEXF_POINT, 0, 255}};
    for (const Case& c : cases) {
        ASSERT_EQ(device->StretchRect(source, nullptr, dest, nullptr, c.filter), D3D_OK);
        CapturedImage image;
        ASSERT_EQ(platform::d3d9::test::CaptureSurface(device, dest, image), D3D_OK);
        ASSERT_EQ(image.width, 32u);
        int grey = 0;
        for (UINT y = 0; y < 32; ++y) {
            for (UINT x = 0; x < 32; ++x) {
                // The bytes of a pixel lie in the order B, G, R, A, so index 2 is red.
                const int red = image.Pixel(x, y)[2];
                EXPECT_TRUE(red >= c.low && red <= c.high) << x << ", " << y << ": " << red;
                // Two steps of tolerance at either end keep a nearly black or nearly white byte
                // from counting as grey.
                grey += red > 2 && red < 253 ? 1 : 0;
            }
        }
        // Linear must turn all 1024 pixels grey. Point must leave none, which fails if the filter
        // argument is ignored.
        EXPECT_EQ(grey, c.filter == D3DTEXF_LINEAR ? 32 * 32 : 0);
    }
}

// Pitches padded by an odd number of bytes: neither uploads nor read-backs
// may take the pitch for a whole number of texels.
TEST_F(GLCopyTest, PaddedPitchesUploadAndReadBackRowByRow)
{
    // The padding has to be set before Create, so that the device made here has it.
    settings.pitchPadding = 3;
    made = Create(Parameters(8, 4));
    GL_REQUIRE_CONTEXT(made);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    Keep(texture);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Two texels of four bytes and three bytes of padding make 11, so row 1 starts at byte 11. A
    // copy that rounded the pitch down to whole texels, 11 / 4 = 2, would look for it at byte 8.
    ASSERT_EQ(locked.Pitch, 8 + 3);
    // The four red bytes all differ, so a swapped row or column shows up as a wrong value.
    const uint32_t rows[2][2] = {{0xFF100000u, 0xFF200000u}, {0xFF300000u, 0xFF400000u}};
    for (int y = 0; y < 2; ++y) {
        // Rows are stepped by the pitch but copied by their 8 bytes of texels, which leaves the
        // padding untouched.
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, rows[y], 8);
    }
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    UseProgram(Program(kTexturePixels, 1), true);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // Texel (x, y) into pixel (x, y): each one-pixel quad samples its own texel.
    std::vector<Vertex> quads;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // Pixel centres lie at whole coordinates in Direct3D 9, so edges half a pixel out put
            // the centre in the middle of the quad, away from any edge rule. On a texture two
            // texels wide the texel centres are at 0.25 and 0.75, which is 0.25 + 0.5 * x.
            const auto q = ScreenQuad(x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f, 8, 4, 0, 0.5f, 0.25f + 0.5f * x,
                                      0.25f + 0.5f * y);
            quads.insert(quads.end(), q.begin(), q.end());
        }
    }
    DrawList(quads);
    device->SetTexture(0, nullptr);
    const CapturedImage image = Capture();  // through a padded SYSTEMMEM surface
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(Bgra(image, UINT(x), UINT(y)), rows[y][x]) << x << ", " << y;
        }
    }
}

TEST_F(GLCopyTest, GetRenderTargetDataGivesDirect3DsBytes)
{
    GL_REQUIRE_CONTEXT(made);
    // The colour is written as ARGB and comes back in memory order: 0x80FF4020 reads as 20, 40,
    // FF, 80. No two channels share a value, so an exchanged pair is caught.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FF4020u, 1.0f, 0), D3D_OK);
    const CapturedImage image = Capture();
    const uint8_t* p = image.Pixel(17, 33);
    EXPECT_EQ(p[0], 0x20);
    EXPECT_EQ(p[1], 0x40);
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[3], 0x80);

    // A float target keeps its floats.
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(4, 2, D3DFMT_R32F, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr), D3D_OK);
    Keep(target);
    device->SetRenderTarget(0, target);
    // The clear that follows touches colour alone and needs no depth surface.
    device->SetDepthStencilSurface(nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF400000u, 1.0f, 0);
    CapturedImage floats;
    ASSERT_EQ(platform::d3d9::test::CaptureRenderTarget(device, floats), D3D_OK);
    ASSERT_EQ(floats.bytesPerPixel, 4u);
    // The clear colour's red, 0x40, becomes 64 / 255, about 0.25098. Pixel (3, 1) is the last of
    // the 4 x 2 target, so a read-back that stops short is noticed too.
    EXPECT_NEAR(floats.Floats(3, 1)[0], 0x40 / 255.0f, 1e-6);
}

// A diagonal edge over a multisampled back buffer resolves to pixels
// between the two colours; without samples there are none.
TEST_F(GLCopyTest, AMultisampledBackBufferResolvesItsEdges)
{
    struct Case {
        D3DMULTISAMPLE_TYPE samples;
        bool mixed;
    };
    for (const Case& c : {Case{D3DMULTISAMPLE_4_SAMPLES, true}, Case{D3DMULTISAMPLE_NONE, false}}) {
        // The sample count is fixed when the back buffer is created, so each case creates its own
        // and then binds the program and clears again.
        made = Create(Parameters(64, 64, c.samples));
        GL_REQUIRE_CONTEXT(made);
        UseProgram(Program(kColourPixels));
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        const std::vector<Vertex> quad = ScreenQuad(0, 0, 64, 64, 64, 64, 0xFFFFFFFFu);
        // Corners 0, 1 and 2 are top left, top right and bottom right, which puts the long edge on
        // the diagonal of the target.
        DrawList({quad[0], quad[1], quad[2]});  // the upper right half
        const CapturedImage image = Capture();
        int mixed = 0, white = 0;
        for (UINT y = 0; y < 64; ++y) {
            for (UINT x = 0; x < 64; ++x) {
                const int red = image.Pixel(x, y)[2];
                // A pixel that the edge crosses has some of its four samples white and the rest
                // black, so its resolved average lies strictly between 0 and 255.
                mixed += red > 0 && red < 255 ? 1 : 0;
                white += red == 255 ? 1 : 0;
            }
        }
        EXPECT_EQ(mixed > 0, c.mixed) << c.samples;
        // The triangle covers half of 4096 pixels, 2048. Those wholly above the diagonal number 64
        // * 63 / 2 = 2016, so a floor of 1920 leaves some slack for the edge.
        EXPECT_GT(white, 64 * 30) << c.samples;
    }
}

// The sight-cone pattern: locked on the main thread, written by a worker
// across other draws and a Present, unlocked and drawn on the main thread.
TEST_F(GLCopyTest, ABufferWrittenByAWorkerArrivesAtUnlock)
{
    GL_REQUIRE_CONTEXT(made);
    UseProgram(Program(kColourPixels));
    IDirect3DVertexBuffer9* shared = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(6 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                         D3DPOOL_DEFAULT, &shared, nullptr),
              D3D_OK);
    Keep(shared);
    void* memory = nullptr;
    // Offset 0 and size 0 lock the whole buffer. The pointer has to stay good until Unlock,
    // through the three frames drawn in between.
    ASSERT_EQ(shared->Lock(0, 0, &memory, D3DLOCK_DISCARD), D3D_OK);
    std::atomic<bool> written{false};
    // From here to the join the test body uses EXPECT and not ASSERT: a failed ASSERT would return
    // while the thread is still joinable, and the destructor of std::thread would then end the
    // process. The worker touches the locked memory and the flag, and makes no device call.
    std::thread worker([&] {
        const std::vector<Vertex> quad = ScreenQuad(0, 0, 640, 480, 640, 480, 0xFF0000FFu);
        std::memcpy(memory, quad.data(), quad.size() * sizeof(Vertex));
        written = true;
    });
    // Other work meanwhile.
    for (int frame = 0; frame < 3; ++frame) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        DrawList(ScreenQuad(0, 0, 10, 10, 640, 480, 0xFF00FF00u));
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // Joining before Unlock ensures that the copy has finished and that its bytes are visible to
    // this thread when the buffer is taken over.
    worker.join();
    ASSERT_TRUE(written);
    ASSERT_EQ(shared->Unlock(), D3D_OK);
    device->SetStreamSource(0, shared, 0, sizeof(Vertex));
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    device->EndScene();
    const CapturedImage image = Capture();
    EXPECT_EQ(Bgra(image, 320, 240), 0xFF0000FFu);
    // Pixel (2, 2) lies in the 10 x 10 corner that the frames above painted green, so blue here
    // means that the worker's quad was drawn over it.
    EXPECT_EQ(Bgra(image, 2, 2), 0xFF0000FFu);
    // The worker wrote plain memory, so the count of GL calls from other threads has to stay at
    // zero.
    EXPECT_EQ(platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device)).callsOffThread, 0u);
}

TEST_F(GLCopyTest, ResetWaitsForDefaultResourcesThenReallocatesTheBackBuffer)
{
    GL_REQUIRE_CONTEXT(made);
    // The texture is not handed to Keep because the test must release it itself, between the two
    // calls of Reset.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
              D3D_OK);
    D3DPRESENT_PARAMETERS pp = Parameters(320, 200);
    // Direct3D 9 refuses a Reset while a resource in D3DPOOL_DEFAULT is alive. Here that is the
    // render target texture.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    texture->Release();
    // Reset takes the parameters through a non-const pointer and may write to them, so they are
    // filled in afresh for the second call.
    pp = Parameters(320, 200);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
    UseProgram(Program(kColourPixels));
    // The quad fills the last 20 x 20 pixels of the new size. Pixel (319, 199) is then white and
    // (299, 179), one step outside its corner, keeps the clear colour, which pins down both the
    // size and the orientation.
    DrawList(ScreenQuad(300, 180, 320, 200, 320, 200, 0xFFFFFFFFu));
    const CapturedImage image = Capture();
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 200u);
    EXPECT_EQ(Bgra(image, 0, 0), 0xFF102030u);
    EXPECT_EQ(Bgra(image, 319, 199), 0xFFFFFFFFu);
    EXPECT_EQ(Bgra(image, 299, 179), 0xFF102030u);
}

TEST_F(GLCopyTest, ADrawTheCoreFlagsAsOutOfRangeDrawsNothing)
{
    GL_REQUIRE_CONTEXT(made);
    UseProgram(Program(kColourPixels));
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    const std::vector<Vertex> quad = FullQuad(0xFFFFFFFFu);
    IDirect3DVertexBuffer9* vb = Buffer({quad[0], quad[1], quad[2]});
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    platform::d3d9::test::ClearLogs(device);
    logLines.clear();
    // The previous hook is put back once the scene has ended. The checks in between are EXPECTs,
    // so a failing one cannot leave KeepLine installed.
    const Win32LogHook previous = Win32SetLogHook(&KeepLine);
    device->BeginScene();
    // Taken directly before the refused draw, so that an equal count afterwards means that the
    // draw did not reach the back end's counter.
    const uint64_t drawsBefore = platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device)).draws;
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);  // six vertices of three
    device->EndScene();
    Win32SetLogHook(previous);
    EXPECT_TRUE(logLines.empty()) << "the core refuses it before the back end sees it";
    EXPECT_FALSE(platform::d3d9::test::ValidationErrors(device).empty());
    EXPECT_EQ(platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device)).draws, drawsBefore);
    const CapturedImage image = Capture();
    EXPECT_EQ(Bgra(image, 600, 20), 0xFF000000u);  // the first, whole triangle is not drawn either

    // The same buffer drawn within its vertices draws.
    device->BeginScene();
    // One triangle needs exactly the three vertices the buffer holds, so this is the largest draw
    // that is still in range.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    EXPECT_EQ(Bgra(Capture(), 600, 20), 0xFFFFFFFFu);
}

TEST_F(GLCopyTest, TheEventQueryAnswersWithoutWaiting)
{
    GL_REQUIRE_CONTEXT(made);
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    Keep(query);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // An event query completes once the work issued before this END is done, here the clear above.
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    // Each answer comes at once; the work is done within seconds even on a
    // loaded machine.
    HRESULT hr = S_FALSE;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hr == S_FALSE && std::chrono::steady_clock::now() < end) {
        const auto asked = std::chrono::steady_clock::now();
        // With no data pointer the call just asks for the state: S_FALSE while pending, S_OK when
        // done. The flush flag sends queued commands on their way, without which the polling might
        // wait for work not yet submitted.
        hr = query->GetData(nullptr, 0, D3DGETDATA_FLUSH);
        // This limit is on a single call and catches a GetData that blocks. The 20 seconds bound
        // the whole loop.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
        if (hr == S_FALSE) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(hr, S_OK);
    platform::d3d9::test::LoseDevice(device);
    // The query had already answered S_OK, yet a lost device must take precedence over that
    // answer.
    EXPECT_EQ(query->GetData(nullptr, 0, D3DGETDATA_FLUSH), D3DERR_DEVICELOST);
}

TEST_F(GLCopyTest, IndexedDrawsOfEveryPrimitiveTypeWithBothIndexSizes)
{
    GL_REQUIRE_CONTEXT(made);
    UseProgram(Program(kColourPixels));
    // Vertices 0..3 are unused filler; 4..7 the corners of the target, so
    // that the base vertex matters.
    std::vector<Vertex> vertices(4, Vertex{0, 0, 0.5f, 1, 0xFF00FF00u, 0, 0, 0});
    const std::vector<Vertex> quad = ScreenQuad(0, 0, 64, 64, 640, 480, 0xFFFF0000u);
    vertices.push_back(quad[0]);  // top left
    vertices.push_back(quad[1]);  // top right
    vertices.push_back(quad[2]);  // bottom right
    // The quad's six vertices are two triangles that share corners, so bottom left is number 5.
    vertices.push_back(quad[5]);  // bottom left
    IDirect3DVertexBuffer9* vb = Buffer(vertices);
    struct Case {
        D3DPRIMITIVETYPE type;
        std::vector<uint32_t> indices;
        UINT primitives;
        bool filled;  // a pixel inside the quad is drawn
    };
    // The strip's order 0, 1, 3, 2 gives the triangles 0, 1, 3 and 1, 3, 2, which together fill
    // the quad. The line runs along the top edge and leaves the inside black.
    const Case cases[] = {
        {D3DPT_TRIANGLELIST, {0, 1, 2, 0, 2, 3}, 2, true},
        {D3DPT_TRIANGLESTRIP, {0, 1, 3, 2}, 2, true},
        {D3DPT_LINELIST, {0, 1}, 1, false},
    };
    for (const D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        for (const Case& c : cases) {
            const UINT size = format == D3DFMT_INDEX32 ? 4 : 2;
            IDirect3DIndexBuffer9* ib = nullptr;
            ASSERT_EQ(device->CreateIndexBuffer(UINT(c.indices.size()) * size, 0, format, D3DPOOL_MANAGED, &ib,
                                                nullptr),
                      D3D_OK);
            Keep(ib);
            void* data = nullptr;
            ib->Lock(0, 0, &data, 0);
            for (size_t i = 0; i < c.indices.size(); ++i) {
                if (size == 4) {
                    static_cast<uint32_t*>(data)[i] = c.indices[i];
                } else {
                    static_cast<uint16_t*>(data)[i] = uint16_t(c.indices[i]);
                }
            }
            ib->Unlock();
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
            device->SetStreamSource(0, vb, 0, sizeof(Vertex));
            device->SetIndices(ib);
            device->BeginScene();
            // A base vertex of 4 turns index 0 into vertex 4, the top left corner. The minimum
            // index 0 and the count 4 describe the indices before the base is added.
            EXPECT_EQ(device->DrawIndexedPrimitive(c.type, 4, 0, 4, 0, c.primitives), D3D_OK);
            device->EndScene();
            const CapturedImage image = Capture();
            EXPECT_EQ(Bgra(image, 32, 32), c.filled ? 0xFFFF0000u : 0xFF000000u) << c.type << " " << format;
            EXPECT_EQ(Bgra(image, 32, 0), 0xFFFF0000u) << c.type << " " << format;  // the top edge
            EXPECT_EQ(Bgra(image, 100, 100), 0xFF000000u) << c.type << " " << format;
        }
    }
    // Points: one vertex, one pixel.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    // Vertex 6 is the quad's bottom right corner at (64, 64), read from the stream that the loop
    // left bound.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 6, 1), D3D_OK);
    device->EndScene();
    const CapturedImage image = Capture();
    // Counting over a 10 x 10 window around the corner checks that a single pixel is lit, without
    // fixing which one.
    int lit = 0;
    for (UINT y = 60; y < 70; ++y) {
        for (UINT x = 60; x < 70; ++x) {
            lit += Bgra(image, x, y) == 0xFFFF0000u ? 1 : 0;
        }
    }
    EXPECT_EQ(lit, 1);
}

}  // namespace
}  // namespace gltest
