// A real SDL window on an X server started by xvfb-run. Skipped when no X
// server can be started.
#include "platform/win32/Win32Window.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/XServerRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

}  // namespace
