// A real SDL window on an X server started by xvfb-run. Skipped when no X
// server can be started.
#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32Resource.h"
#include "platform/win32/Win32Window.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/XServerRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

std::vector<UINT> received;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

bool Received(UINT message)
{
    return std::find(received.begin(), received.end(), message) != received.end();
}

// Takes messages until the predicate holds or two seconds have passed.
template <class Predicate>
bool PumpUntil(Predicate predicate)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return predicate();
}

// The checks, on the X server.
void CheckOnTheServer()
{
    RECT outer{0, 0, 320, 240};
    AdjustWindowRect(&outer, WS_CAPTION, FALSE);
    CTestWindow window("QxClass", &Procedure, WS_CAPTION, 100, 100, outer.right - outer.left,
                       outer.bottom - outer.top);
    if (!Win32::HasDisplay() || Win32::GetSdlWindow(window.Handle()) == nullptr)
        GTEST_SKIP() << "SDL found no X display";
    ShowWindow(window.Handle(), SW_SHOWDEFAULT);
    PumpUntil([] { return false; });
    SDL_Window* sdl = Win32::GetSdlWindow(window.Handle());

    received.clear();
    RECT target{0, 0, 400, 300};
    AdjustWindowRect(&target, WS_CAPTION, FALSE);
    ASSERT_TRUE(SetWindowPos(window.Handle(), nullptr, 200, 150, target.right - target.left,
                             target.bottom - target.top, SWP_NOZORDER));
    EXPECT_TRUE(Received(WM_MOVE));
    EXPECT_TRUE(Received(WM_SIZE));
    int width = 0;
    int height = 0;
    EXPECT_TRUE(PumpUntil([&] {
        SDL_GetWindowSize(sdl, &width, &height);
        return width == 400 && height == 300;
    })) << width << " x " << height;
    RECT client{};
    GetClientRect(window.Handle(), &client);
    EXPECT_EQ(400, client.right);
    EXPECT_EQ(300, client.bottom);

    // The X server put the client area where the layer says it is, and its
    // own report of the move and resize brings no second WM_MOVE or WM_SIZE.
    POINT origin{0, 0};
    ClientToScreen(window.Handle(), &origin);
    int x = 0;
    int y = 0;
    EXPECT_TRUE(PumpUntil([&] {
        SDL_GetWindowPosition(sdl, &x, &y);
        return x == origin.x && y == origin.y;
    })) << x << ", " << y;
    EXPECT_EQ(1, std::count(received.begin(), received.end(), WM_MOVE));
    EXPECT_EQ(1, std::count(received.begin(), received.end(), WM_SIZE));
}

TEST(Win32WindowX11, ARealWindowMovesAndResizesWithMoveAndSizeMessages)
{
    TestRunOnXServer(&CheckOnTheServer);
}

// A "CURSOR" resource: the hot spot, then a 2 x 2 BMP of 32 bits, top-down,
// filled with one colour.
std::vector<uint8_t> CursorResource(uint16_t hotX, uint16_t hotY, uint32_t bgra)
{
    std::vector<uint8_t> data;
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data.push_back(uint8_t(value >> (8 * i)));
    };
    put(hotX, 2);
    put(hotY, 2);
    put('B' | 'M' << 8, 2);
    put(54 + 16, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(2, 4);
    put(uint32_t(-2), 4);
    put(1, 2);
    put(32, 2);
    put(0, 4);
    put(16, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    for (int i = 0; i < 4; ++i)
        put(bgra, 4);
    return data;
}

// Only SDL's thread shows pictures; another thread setting the cursor at
// the same time only changes the current handle (run under ThreadSanitizer).
void CheckCursorsFromTwoThreads()
{
    static const std::vector<uint8_t> first = CursorResource(1, 0, 0xff2040c0u);
    static const std::vector<uint8_t> second = CursorResource(0, 1, 0x80c04020u);
    Win32RegisterResource("CURSOR", "#102", first.data(), uint32_t(first.size()));
    Win32RegisterResource("CURSOR", "#103", second.data(), uint32_t(second.size()));
    CTestWindow window("QxCursorThreads", &Procedure, WS_POPUP, 50, 50, 160, 120);
    if (!Win32::HasDisplay() || Win32::GetSdlWindow(window.Handle()) == nullptr)
        GTEST_SKIP() << "SDL found no X display";
    HINSTANCE program = GetModuleHandleA(nullptr);
    HCURSOR a = LoadCursorA(program, MAKEINTRESOURCEA(102));
    HCURSOR b = LoadCursorA(program, MAKEINTRESOURCEA(103));
    HCURSOR other = LoadCursorA(program, MAKEINTRESOURCEA(104));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(other, nullptr);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        while (!done.load())
            SetCursor(other);
    });
    for (int i = 0; i < 200; ++i)
        SetCursor(i % 2 == 0 ? a : b);
    done.store(true);
    setter.join();
    SetCursor(a);
    EXPECT_EQ(a, GetCursor());
    SWin32Picture shown;
    ASSERT_TRUE(Win32GetPicture(a, shown));
    EXPECT_EQ(1, shown.hotX);
    EXPECT_EQ(0xc0, shown.bgra[0]);
}

TEST(Win32WindowX11, ACursorSetFromAnotherThreadLeavesTheShownPictureToSdlsThread)
{
    TestRunOnXServer(&CheckCursorsFromTwoThreads);
}

}  // namespace
