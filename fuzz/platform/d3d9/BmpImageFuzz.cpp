// The BMP reader: information, a load into a headless device, and a save of what loaded.
// A game texture is at most 1024 x 1024, 1.4 MB as DXT5 with its mipmaps:
// max_len 2 MiB.
// fuzz slow: an input near max_len makes a texture of millions of texels,
// converted, mip-filtered and saved in five formats: 100 ms and more a run
// under the sanitizers, where small inputs run at hundreds a second.
// fuzz max_len: 2097152
#include "fuzz/platform/d3d9/FuzzImages.h"
#include "tools/d3dx/ToolImageFiles.h"

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const auto texels = tools::d3dx::Pattern(7 * 5 * 4, 3);
    seeds.Add("bmp24_bottom_up", tools::d3dx::BmpFile(7, 5, 24, false, texels));
    seeds.Add("bmp32_top_down", tools::d3dx::BmpFile(7, 5, 32, true, texels));
    seeds.Add("bmp24_top_down", tools::d3dx::BmpFile(7, 5, 24, true, texels));
    // A texture of the size the game loads.
    seeds.Add("bmp24_256x256", tools::d3dx::BmpFile(256, 256, 24, false, tools::d3dx::Pattern(256 * 256 * 4, 5)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzimages::Run(data, size); }
