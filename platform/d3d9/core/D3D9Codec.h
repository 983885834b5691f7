// The pixel-format codec: every texel format of the layer to and from float
// RGBA, and the DXT1 to DXT5 block decoder. Clear, the surface copies and
// format conversions all go through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

struct FormatInfo {
    D3DFORMAT format;
    UINT bytes;          // per texel, or per 4 x 4 block
    bool block;          // DXT
    bool depth;          // a depth or depth-stencil format
    UINT stencilBits;    // 0 without stencil
    bool creatable;      // may back a resource (R8G8B8 and D32 are for checks only)
};

// Null for a format outside the layer's table (including the index formats).
const FormatInfo* FindFormat(D3DFORMAT format);

// Tight row pitch (block rows for DXT) and the number of rows (or block rows).
UINT FormatRowPitch(D3DFORMAT format, UINT width);
UINT FormatRowCount(D3DFORMAT format, UINT height);

// One texel of a non-block format to (r, g, b, a) and back. Missing channels
// read as Direct3D 9 samples them; depth formats read (d, d, d, 1).
// Encoding rounds to nearest and clamps to the format's range.
void DecodeTexel(D3DFORMAT format, const uint8_t* texel, float rgba[4]);
void EncodeTexel(D3DFORMAT format, const float rgba[4], uint8_t* texel);

// One DXT block to 16 texels of 8-bit (r, g, b, a), row by row. DXT2 and DXT4
// decode like DXT3 and DXT5 (no un-premultiply).
void DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint8_t rgba[16][4]);

// A width x height region to float RGBA (4 floats per texel, rows packed),
// from rows `pitch` bytes apart. Block formats decode whole blocks and keep
// the texels inside the region. E_INVALIDARG for a format outside the table.
HRESULT DecodeRegion(D3DFORMAT format, const uint8_t* source, size_t pitch, UINT width, UINT height, float* rgba);
// The reverse; E_NOTIMPL for DXT targets.
HRESULT EncodeRegion(D3DFORMAT format, const float* rgba, UINT width, UINT height, uint8_t* dest, size_t pitch);

// IEEE binary16, round to nearest even, overflow to infinity, NaN kept.
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t value);

}  // namespace platform::d3d9
