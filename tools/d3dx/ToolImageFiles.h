// Image files for the D3DX tests and fuzz seeds: DDS (2D, cube, volume, any
// header field overridden), TGA (every type, RLE with runs across rows, colour
// maps), BMP (both row orders), PNG (grey, palette with transparency, 16-bit,
// interlaced) and JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace tools::d3dx {

using Bytes = std::vector<uint8_t>;

struct DdsShape {
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    uint32_t width = 4, height = 4, depth = 1;
    uint32_t levels = 1;
    bool cube = false;
    bool volume = false;
    // Rows of the top level this many bytes apart (PITCH flag); 0 for tight
    // rows with the level's linear size.
    uint32_t pitch = 0;
    // Header fields as stored, when set.
    std::optional<uint32_t> pitchOrLinearSize;
    std::optional<uint32_t> fourCC;
    // Texel bytes in file order (faces, then levels, top level at 'pitch');
    // empty makes a pattern of the right size.
    Bytes data;
    // Bytes cut from the end.
    uint32_t truncate = 0;
};
// Tight bytes of one level.
uint64_t DdsLevelBytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth = 1);
// Every byte of the pattern is a function of its position in the data: 'seed' + i * 7 + i / 251.
Bytes Pattern(size_t size, uint8_t seed = 0);
Bytes DdsFile(const DdsShape& shape);

struct TgaShape {
    uint8_t type = 2;            // 1, 2, 3, 9, 10, 11
    uint8_t bits = 32;           // per stored value
    uint16_t width = 1, height = 1;
    uint8_t descriptor = 0x08;   // alpha bits, bit 4 right to left, bit 5 top origin
    // Colour map (types 1 and 9).
    uint16_t mapFirst = 0;
    uint8_t mapEntryBits = 0;
    Bytes map;                   // entries as stored
    Bytes id;
    // Stored values in file order (already RLE-packed for types 9 to 11 when 'packed').
    Bytes values;
    bool packed = false;
};
Bytes TgaFile(const TgaShape& shape);
// Packs stored values of 'bytesPer' bytes into RLE packets: runs of equal
// values, raw packets otherwise, crossing row ends freely.
Bytes TgaRle(const Bytes& values, uint32_t bytesPer);

// BGRA texels top down; 24 or 32 bits; rows stored bottom up unless topDown.
Bytes BmpFile(uint32_t width, uint32_t height, uint16_t bits, bool topDown, const Bytes& bgra);

enum class PngKind { Grey, GreyAlpha, Rgb, Rgba, Palette };
struct PngShape {
    PngKind kind = PngKind::Rgba;
    uint32_t width = 1, height = 1;
    int bitDepth = 8;
    bool interlaced = false;
    // Samples in PNG order (R, G, B, A; grey; palette indices), 16-bit samples
    // big-endian as stored.
    Bytes samples;
    Bytes palette;       // R, G, B per entry
    Bytes transparency;  // alpha per palette entry
};
Bytes PngFile(const PngShape& shape);

// BGRX texels top down.
Bytes JpegFile(uint32_t width, uint32_t height, const Bytes& bgrx, int quality = 95);

}  // namespace tools::d3dx
