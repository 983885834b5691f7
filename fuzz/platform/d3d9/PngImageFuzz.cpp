// The PNG reader over libpng: information, a load into a headless device, and a save of what loaded.
// A game texture is at most 1024 x 1024, 1.4 MB as DXT5 with its mipmaps:
// max_len 2 MiB.
// fuzz max_len: 2097152
#include "fuzz/platform/d3d9/FuzzImages.h"
#include "tools/d3dx/ToolImageFiles.h"

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    using tools::d3dx::PngKind;
    using tools::d3dx::PngShape;
    const auto samples = tools::d3dx::Pattern(9 * 7 * 8, 11);
    const PngShape shapes[] = {
        {PngKind::Grey, 9, 7, 8, false, samples, {}, {}},
        {PngKind::GreyAlpha, 9, 7, 8, false, samples, {}, {}},
        {PngKind::Rgb, 9, 7, 8, true, samples, {}, {}},
        {PngKind::Rgba, 9, 7, 16, false, samples, {}, {}},
        {PngKind::Palette, 9, 7, 4, false, samples, tools::d3dx::Pattern(48, 2), {0, 64, 128}},
    };
    int i = 0;
    for (const PngShape& shape : shapes) seeds.Add("png" + std::to_string(i++), tools::d3dx::PngFile(shape));
    // A texture of the size the game loads.
    seeds.Add("png_rgba_256x256",
              tools::d3dx::PngFile({PngKind::Rgba, 256, 256, 8, false, tools::d3dx::Pattern(256 * 256 * 4, 7), {}, {}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzimages::Run(data, size); }
