// The TGA reader: information, a load into a headless device, and a save of what loaded.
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
    using tools::d3dx::TgaShape;
    for (uint8_t type : {1, 2, 3, 9, 10, 11}) {
        const bool mapped = (type & 7) == 1, grey = (type & 7) == 3;
        for (uint8_t bits : {8, 16, 24, 32}) {
            if ((mapped && bits > 16) || (grey && bits > 16) || (!mapped && !grey && bits == 8)) continue;
            TgaShape shape;
            shape.type = type;
            shape.bits = bits;
            shape.width = 5;
            shape.height = 3;
            shape.descriptor = uint8_t(bits == 32 ? 0x28 : 0x00);
            if (mapped) {
                shape.mapEntryBits = 24;
                shape.map = tools::d3dx::Pattern(3 * 8, 1);
                for (int i = 0; i < 15; ++i) {
                    shape.values.push_back(uint8_t(i % 4));
                    if (bits == 16) shape.values.push_back(0);
                }
            } else {
                shape.values = tools::d3dx::Pattern(size_t(15) * ((bits + 7) / 8) / 2, 9);
                shape.values.insert(shape.values.end(), shape.values.begin(), shape.values.end());
                shape.values.resize(size_t(15) * ((bits + 7) / 8));
            }
            seeds.Add("tga_" + std::to_string(type) + "_" + std::to_string(bits), tools::d3dx::TgaFile(shape));
        }
    }
    // A texture of the size the game loads.
    TgaShape large;
    large.width = 256;
    large.height = 256;
    large.descriptor = 0x28;
    large.values = tools::d3dx::Pattern(256 * 256 * 4, 6);
    seeds.Add("tga_2_32_256x256", tools::d3dx::TgaFile(large));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzimages::Run(data, size); }
