// The pixel-format codec and the DXT decoder over arbitrary bytes, formats and
// sizes: decode a region, encode it back, and decode every block as DXT.
// fuzz max_len: 131072
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/core/D3D9Codec.h"
#include "fuzz/FuzzSupport.h"

using namespace platform::d3d9;

namespace {

const D3DFORMAT kFormats[] = {
    D3DFMT_R8G8B8,  D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,  D3DFMT_A1R5G5B5,      D3DFMT_A4R4G4B4,
    D3DFMT_A8,      D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_L16,     D3DFMT_V8U8,          D3DFMT_G16R16,
    D3DFMT_R16F,    D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F, D3DFMT_R32F, D3DFMT_G32R32F,   D3DFMT_A32B32G32R32F,
    D3DFMT_DXT1,    D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,    D3DFMT_DXT5,          D3DFMT_D16,
    D3DFMT_D24X8,   D3DFMT_D24S8,    D3DFMT_D24X4S4,  D3DFMT_D32,     D3DFMT_INDEX16,       D3DFORMAT(7),
};

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    // Every format over a 7 x 5 region with 2 bytes of row padding, filled
    // with a ramp so that decoded texels differ.
    const UINT width = 7, height = 5, padding = 2;
    for (size_t f = 0; f < sizeof kFormats / sizeof kFormats[0]; ++f) {
        const size_t pitch = size_t(FormatRowPitch(kFormats[f], width)) + padding;
        const size_t rows = FormatRowCount(kFormats[f], height);
        std::vector<uint8_t> bytes = {uint8_t(f), uint8_t(width - 1), uint8_t(height - 1), uint8_t(padding)};
        for (size_t i = 0; i < pitch * rows; ++i)
            bytes.push_back(uint8_t(i * 37 + 11));
        seeds.Add("format" + std::to_string(f), bytes);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > FUZZ_MAX_LEN) {
        return 0;
    }
    const D3DFORMAT format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    const UINT width = 1 + data[1] % 64, height = 1 + data[2] % 64, padding = data[3] % 8;
    data += 4;
    size -= 4;

    const size_t pitch = size_t(FormatRowPitch(format, width)) + padding;
    const size_t rows = FormatRowCount(format, height);
    if (pitch > padding && pitch * rows <= size) {
        std::vector<float> rgba(size_t(width) * height * 4);
        if (DecodeRegion(format, data, pitch, width, height, rgba.data()) == S_OK) {
            std::vector<uint8_t> back(pitch * rows);
            EncodeRegion(format, rgba.data(), width, height, back.data(), pitch);
        }
    }

    uint8_t texels[16][4];
    for (size_t offset = 0; offset + 16 <= size; offset += 16) {
        DecodeDxtBlock(data[offset] & 1 ? D3DFMT_DXT1 : D3DFMT_DXT5, data + offset, texels);
        DecodeDxtBlock(D3DFMT_DXT3, data + offset, texels);
    }
    for (size_t offset = 0; offset + 2 <= size; offset += 2) {
        const float f = HalfToFloat(uint16_t(data[offset] | (data[offset + 1] << 8)));
        FloatToHalf(f);
    }
    return 0;
}
