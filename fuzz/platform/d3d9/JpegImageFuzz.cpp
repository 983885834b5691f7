// The JPEG reader over libjpeg-turbo: information, a load into a headless device, and a save of what loaded.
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
    seeds.Add("jpeg_16x8", tools::d3dx::JpegFile(16, 8, tools::d3dx::Pattern(16 * 8 * 4, 4), 90));
    seeds.Add("jpeg_33x17", tools::d3dx::JpegFile(33, 17, tools::d3dx::Pattern(33 * 17 * 4, 8), 50));
    // A picture of the size the game loads.
    seeds.Add("jpeg_512x512", tools::d3dx::JpegFile(512, 512, tools::d3dx::Pattern(512 * 512 * 4, 9), 90));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzimages::Run(data, size); }
