// A headless display for tests: a configured layer with the call log on, the
// engine entries emptied before and after each case.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/win32/Win32MessageBox.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace dsptest {

namespace d3d = platform::d3d9;

// A DDS file's shape by its format, size and level count; the rest as the
// writer's defaults.
inline tools::d3dx::DdsShape DdsShapeOf(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t levels)
{
    tools::d3dx::DdsShape shape;
    shape.format = format;
    shape.width = width;
    shape.height = height;
    shape.levels = levels;
    return shape;
}

inline d3d::Config LoggedConfig()
{
    d3d::Config config;
    config.logCalls = true;
    return config;
}

inline SDspDeviceSettings Windowed()
{
    SDspDeviceSettings settings;
    settings.fullScreen = false;
    settings.refreshRate = 60;
    settings.anisotropy = 16;
    return settings;
}

// Lines of the device's call log that start with the prefix.
inline std::vector<std::string> Calls(IDirect3DDevice9* device, const std::string& prefix = "")
{
    std::vector<std::string> lines;
    for (const std::string& line : d3d::test::CallLog(device)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

inline std::string RS(D3DRENDERSTATETYPE state, DWORD value)
{
    return "SetRenderState(" + std::to_string(state) + ", " + std::to_string(value) + ") = D3D_OK";
}

inline std::string SS(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    return "SetSamplerState(" + std::to_string(sampler) + ", " + std::to_string(type) + ", " +
           std::to_string(value) + ") = D3D_OK";
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DspClearEngine();
        Win32ClearMessageBoxes();
        d3d::SetConfig(config_);
    }
    void TearDown() override
    {
        if (display_) {
            display_->Release();
            display_ = nullptr;
        }
        DspClearEngine();
        d3d::SetConfig(d3d::Config{});
    }

    // Builds the display object over the current configuration.
    CDspMainDX9& Make(HWND window = nullptr)
    {
        d3d::SetConfig(config_);
        display_ = new CDspMainDX9(window, nullptr, false);
        DspEngine().display = display_;
        return *display_;
    }
    // The display with a windowed device, the log cleared.
    CDspMainDX9& MakeDevice(SDspDeviceSettings settings = Windowed())
    {
        CDspMainDX9& display = Make();
        EXPECT_TRUE(display.CreateDevice(settings));
        if (display.Device()) {
            d3d::test::ClearLogs(display.Device());
        }
        return display;
    }

    d3d::Config config_ = LoggedConfig();
    CDspMainDX9* display_ = nullptr;
};

// A display with a windowed device and one view, released after the test.
class ViewDisplayTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        view_ = display_->CreateView(0, 1);
        device_ = display_->Device();
    }
    void TearDown() override
    {
        if (view_) {
            view_->Release();
        }
        DisplayTest::TearDown();
    }

    CDspView* view_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

}  // namespace dsptest
