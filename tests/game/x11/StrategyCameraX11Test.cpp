// The strategy camera fed by the input service over DirectInput on a real X
// server started by xvfb-run, the input made by the server's own test
// extension: a wheel notch zooms in by one step, a middle-button drag pans
// with the pan cursor and the capture, and a tap of X resets the view.
// Skipped when no X server can be started or it has no test input.
#include "game/StrategyCamera.h"
#include "input/CntrlDirectXMain.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/XServerRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#ifdef DUNMARCH_TEST_XTEST
#include "tests/game/x11/XTestInput.h"
#endif

namespace {

#ifdef DUNMARCH_TEST_XTEST

using Game::Kv::CStrategyCamera;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Frames of the game's input poll and camera until the predicate holds or
// two seconds have passed.
bool FramesUntil(CCntrlMain& input, CStrategyCamera& camera, const std::function<bool()>& predicate)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        input.Update();
        camera.Update(input, 0.02f, true, true, nullptr);
        if (predicate())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CheckOnTheServer()
{
    CTestWindow window("QxCameraClass", &Procedure, WS_POPUP, 100, 100, 320, 240);
    const HWND handle = window.Handle();
    if (!Win32::HasDisplay() || Win32::GetSdlWindow(handle) == nullptr)
        GTEST_SKIP() << "SDL found no X display";
    ShowWindow(handle, SW_SHOW);
    if (!xtestinput::Open(handle))
        GTEST_SKIP() << "the X server has no test input extension";
    struct SClose {
        ~SClose() { xtestinput::Close(); }
    } closeAtEnd;

    CntrlCreateMain(GetModuleHandleA(nullptr), handle, 320, 240,
                    CCntrlDirectXMain::kFlagMouse | CCntrlDirectXMain::kFlagKeyboard);
    CCntrlMain* input = CCntrlMain::GetInstance();
    ASSERT_NE(nullptr, input);
    cameratest::CRecordingCursor cursor;
    CStrategyCamera camera(&cursor);
    ASSERT_TRUE(FramesUntil(*input, camera, [&] { return GetForegroundWindow() == handle; }));
    // SDL drops a click that it takes within a few milliseconds of taking
    // the focus; the focus is taken in these frames first.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    FramesUntil(*input, camera, [&] { return std::chrono::steady_clock::now() >= settled; });

    {
        SCOPED_TRACE("a middle-button drag pans with the pan cursor and holds the pointer");
        const CMatVector3 focus = camera.focusPoint;
        xtestinput::Button(2, true);
        xtestinput::Sync();
        EXPECT_TRUE(FramesUntil(*input, camera, [&] { return input->GetButton(2) > 0; }));
        xtestinput::Move(40, 0);
        xtestinput::Sync();
        EXPECT_TRUE(FramesUntil(*input, camera, [&] { return camera.focusPoint.z != focus.z; }));
        EXPECT_EQ(cursor.kind, CStrategyCamera::kCursorPan);
        EXPECT_EQ(cursor.locks, std::vector<bool>{true});
        // 40 to the right of the screen moves the focus toward +z, the
        // camera's right at its start heading.
        EXPECT_GT(camera.focusPoint.z, focus.z);
        EXPECT_EQ(camera.focusPoint.y, focus.y);
        EXPECT_GT(camera.panTime, 0.0f);
        xtestinput::Button(2, false);
        xtestinput::Sync();
        EXPECT_TRUE(FramesUntil(*input, camera, [&] { return cursor.locks.size() == 2; }));
        EXPECT_EQ(cursor.locks, (std::vector<bool>{true, false}));
    }

    {
        SCOPED_TRACE("one notch of the wheel away from the user zooms in by 50");
        xtestinput::Button(4, true);
        xtestinput::Button(4, false);
        xtestinput::Sync();
        EXPECT_TRUE(FramesUntil(*input, camera, [&] { return camera.zoom < 390.0f; }));
        EXPECT_FLOAT_EQ(camera.zoom, 340.0f);
        EXPECT_GT(camera.zoomTime, 0.0f);
    }

    {
        SCOPED_TRACE("a tap of X resets the view");
        xtestinput::Letter('x', true);
        xtestinput::Letter('x', false);
        xtestinput::Sync();
        EXPECT_TRUE(FramesUntil(*input, camera, [&] { return camera.resetCount > 0.0f; }));
        EXPECT_FLOAT_EQ(camera.resetCount, 1.0f);
        EXPECT_FLOAT_EQ(camera.zoom, 390.0f);
        EXPECT_FLOAT_EQ(camera.logical.yaw, 0.05f);
    }

    input->Release();
}

#endif

TEST(StrategyCameraX11, WheelDragAndResetThroughDirectInput)
{
#ifdef DUNMARCH_TEST_XTEST
    TestRunOnXServer(&CheckOnTheServer);
#else
    GTEST_SKIP() << "built without the X test input library";
#endif
}

}  // namespace
