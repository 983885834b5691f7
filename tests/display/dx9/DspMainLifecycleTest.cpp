#include <gtest/gtest.h>

#include "display/DspEngine.h"
#include "display/DspMaterialHandler.h"
#include "platform/win32/Win32Window.h"
#include "platform/win32/Win32System.h"
#include "tests/display/DspTestSupport.h"

namespace {

using namespace dsptest;

class CountingHandler : public CDspMaterialHandler {
public:
    explicit CountingHandler(int& released) : released_(released) {}
    ~CountingHandler() override { ++released_; }
    void OnDeviceReset() override { ++resets; }
    void Release() override { delete this; }
    int resets = 0;

private:
    int& released_;
};

using DspLifecycleTest = DisplayTest;

TEST_F(DspLifecycleTest, HandlersHearResetsAndGoWithTheDisplay)
{
    CDspMainDX9& display = MakeDevice();
    int released = 0;
    auto* first = new CountingHandler(released);
    auto* second = new CountingHandler(released);
    auto* third = new CountingHandler(released);
    EXPECT_EQ(first->HandlerIndex(), 0);
    EXPECT_EQ(third->HandlerIndex(), 2);
    second->Release();
    EXPECT_EQ(display.HandlerTable().Count(), 2u);
    ASSERT_TRUE(display.ToggleFullscreen());
    EXPECT_EQ(first->resets, 1);
    EXPECT_EQ(third->resets, 1);
    display.Release();
    display_ = nullptr;
    EXPECT_EQ(released, 3);
}

TEST_F(DspLifecycleTest, EveryHandlerGoesWithADisplayReleasedAfterTheEngineRecordLetItGo)
{
    // The program empties the engine record's display before releasing it.
    CDspMainDX9& display = MakeDevice();
    int released = 0;
    new CountingHandler(released);
    new CountingHandler(released);
    new CountingHandler(released);
    DspEngine().display = nullptr;
    display.Release();
    display_ = nullptr;
    EXPECT_EQ(released, 3);
}

TEST_F(DspLifecycleTest, MaterialCallbacksKeepOrderWithoutDuplicates)
{
    CDspMainDX9& display = Make();
    auto* a = reinterpret_cast<CDspMaterialCallbacks*>(0x10);
    auto* b = reinterpret_cast<CDspMaterialCallbacks*>(0x20);
    display.AddMaterialCallbacks(a);
    display.AddMaterialCallbacks(b);
    display.AddMaterialCallbacks(a);
    EXPECT_EQ(display.MaterialCallbacks(), (std::vector<CDspMaterialCallbacks*>{a, b}));
    display.RemoveMaterialCallbacks(a);
    display.RemoveMaterialCallbacks(a);
    EXPECT_EQ(display.MaterialCallbacks(), std::vector<CDspMaterialCallbacks*>{b});
}

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(DspLifecycleTest, WindowedBackBufferFollowsTheClientSize)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "DspLifecycleWindow";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "DspLifecycleWindow", "Display", WS_POPUP, 0, 0, 320, 200, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    {
        CDspMainDX9& display = Make(window);
        ASSERT_TRUE(display.CreateDevice(Windowed()));
        uint32_t width = 0, height = 0;
        display.GetBackBufferSize(width, height);
        EXPECT_EQ(width, 320u);
        EXPECT_EQ(height, 200u);
        SetWindowPos(window, nullptr, 0, 0, 640, 480, SWP_NOMOVE);
        display.ResetDeviceIfWindowed();
        display.GetBackBufferSize(width, height);
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 480u);
        EXPECT_EQ(display.deviceState, CDspMain::DeviceRestored);
        EXPECT_TRUE(display.IsDeviceOk());

        ASSERT_TRUE(display.ToggleFullscreen());
        d3d::test::ClearLogs(display.Device());
        display.ResetDeviceIfWindowed();  // full screen: nothing
        EXPECT_TRUE(Calls(display.Device(), "Reset(").empty());
        display.Release();
        display_ = nullptr;
    }
    DestroyWindow(window);
    UnregisterClassA("DspLifecycleWindow", GetModuleHandleA(nullptr));
}

TEST_F(DspLifecycleTest, SmallDeviceServices)
{
    CDspMainDX9& display = MakeDevice();
    SDspTextureMemory memory{7, 0};
    EXPECT_TRUE(display.GetAvailableTextureMemory(memory));
    EXPECT_EQ(memory.reserved, 0u);
    EXPECT_GT(memory.bytes, 0u);
    EXPECT_EQ(display.FlushGpu(), S_OK);
    const float values[3] = {1.0f, -2.5f, 0.0f};
    uint16_t halves[3] = {};
    float back[3] = {};
    display.Float32To16Array(values, halves, 3);
    display.Float16To32Array(halves, back, 3);
    EXPECT_EQ(halves[0], 0x3C00);
    EXPECT_EQ(back[1], -2.5f);
    EXPECT_FALSE(display.SelectAdapter(0));
    EXPECT_TRUE(display.Reserved22());
    EXPECT_FALSE(display.Reserved36(1, 2));
    display.SetCursorPosition(12, 34);
    EXPECT_EQ(Calls(display.Device(), "SetCursorPosition").size(), 1u);
    display.ResetPixelShader();
    display.ResetVertexShader();
    EXPECT_EQ(Calls(display.Device(), "SetPixelShader(NULL)").size(), 1u);
}

}  // namespace
