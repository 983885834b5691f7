// The BMP reader: information, a load into a headless device, and a save of what loaded.
// fuzz max_len: 65536
#include "fuzz/platform/d3d9/FuzzImages.h"
#include "tools/d3dx/ToolImageFiles.h"

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const auto texels = tools::d3dx::Pattern(7 * 5 * 4, 3);
    seeds.Add("bmp24_bottom_up", tools::d3dx::BmpFile(7, 5, 24, false, texels));
    seeds.Add("bmp32_top_down", tools::d3dx::BmpFile(7, 5, 32, true, texels));
    seeds.Add("bmp24_top_down", tools::d3dx::BmpFile(7, 5, 24, true, texels));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzimages::Run(data, size); }
