// A display with a windowed device and no window, for the benchmarks and
// fuzz targets that draw: the engine is cleared and the display installed.
#pragma once

#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "platform/d3d9/core/D3D9Config.h"

inline CDspMainDX9* ToolMakeWindowedDisplay(const platform::d3d9::Config& config = platform::d3d9::Config{})
{
    platform::d3d9::SetConfig(config);
    DspClearEngine();
    auto* display = new CDspMainDX9(nullptr, nullptr, false);
    DspEngine().display = display;
    SDspDeviceSettings settings;
    settings.fullScreen = false;
    display->CreateDevice(settings);
    return display;
}

// The one display of a program whose parts each want one, made at the first
// call: a second display takes the engine's slots, and buffers and textures
// made on the first would then be reached through the second's managers.
inline CDspMainDX9* ToolSharedWindowedDisplay()
{
    static CDspMainDX9* const display = ToolMakeWindowedDisplay();
    return display;
}
