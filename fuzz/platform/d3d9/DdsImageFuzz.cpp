// The DDS reader: information, a load into a headless device, and a save of what loaded.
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
    using tools::d3dx::DdsShape;
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5,
                                 D3DFMT_A4R4G4B4, D3DFMT_A8, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_L16, D3DFMT_V8U8,
                                 D3DFMT_G16R16, D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_R32F,
                                 D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3,
                                 D3DFMT_DXT4, D3DFMT_DXT5};
    for (D3DFORMAT f : formats) {
        DdsShape shape;
        shape.format = f;
        shape.width = 8;
        shape.height = 4;
        shape.levels = 4;
        seeds.Add("dds_" + std::to_string(uint32_t(f)), tools::d3dx::DdsFile(shape));
    }
    DdsShape cube;
    cube.format = D3DFMT_DXT5;
    cube.width = cube.height = 8;
    cube.levels = 2;
    cube.cube = true;
    seeds.Add("cube", tools::d3dx::DdsFile(cube));
    DdsShape volume;
    volume.width = volume.height = volume.depth = 4;
    volume.levels = 3;
    volume.volume = true;
    seeds.Add("volume", tools::d3dx::DdsFile(volume));
    DdsShape pitch;
    pitch.format = D3DFMT_L8;
    pitch.width = 5;
    pitch.pitch = 8;
    seeds.Add("pitch", tools::d3dx::DdsFile(pitch));
    DdsShape huge;
    huge.format = D3DFMT_DXT1;
    huge.width = huge.height = 65535;
    huge.data = tools::d3dx::Bytes(8, 0);
    seeds.Add("huge", tools::d3dx::DdsFile(huge));
    // A texture of the size the game loads, with all its mipmaps.
    DdsShape large;
    large.format = D3DFMT_DXT5;
    large.width = large.height = 512;
    large.levels = 10;
    seeds.Add("dxt5_512x512", tools::d3dx::DdsFile(large));
    DdsShape truncated = cube;
    truncated.truncate = 5;
    seeds.Add("truncated", tools::d3dx::DdsFile(truncated));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzimages::Run(data, size); }
