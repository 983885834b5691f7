// A headless device for the image benchmarks and fuzz targets.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace tools::d3dx {

// A windowed 64 x 64 device of the headless back end with this much video
// memory and these many bytes of padding after every row. The factory is
// of every call is kept for as long as the process runs (the device holds
// no reference to it).
IDirect3DDevice9* HeadlessDevice(uint64_t videoMemoryBytes, uint32_t pitchPadding = 0);

}  // namespace tools::d3dx
