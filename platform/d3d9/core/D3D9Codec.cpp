/*
 * Turns packed texels into float RGBA and back. The region functions look the format up in a
 * constant table, step through the rows by pitch, and pass single texels to DecodeTexel or
 * EncodeTexel, or 4 x 4 blocks to DecodeDxtBlock. The texel functions rest on small helpers that
 * scale, clamp and round, and that put multi-byte values together in little-endian order.
 * Compression has no encode path. Nothing here changes shared state, so calls need no order.
 */
#include "platform/d3d9/core/D3D9Codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::d3d9 {

namespace {

// Each row follows the field order of FormatInfo. FindFormat searches this table, so a format left
// out has pitch 0 and is refused by the region functions. A new non-block row also needs a case in
// both DecodeTexel and EncodeTexel: their default branches decode to zeros and write nothing.
const FormatInfo kFormats[] = {
    {D3DFMT_R8G8B8, 3, false, false, 0, false},
    {D3DFMT_A8R8G8B8, 4, false, false, 0, true},
    {D3DFMT_X8R8G8B8, 4, false, false, 0, true},
    {D3DFMT_R5G6B5, 2, false, false, 0, true},
    {D3DFMT_A1R5G5B5, 2, false, false, 0, true},
    {D3DFMT_A4R4G4B4, 2, false, false, 0, true},
    {D3DFMT_A8, 1, false, false, 0, true},
    {D3DFMT_L8, 1, false, false, 0, true},
    {D3DFMT_A8L8, 2, false, false, 0, true},
    {D3DFMT_L16, 2, false, false, 0, true},
    {D3DFMT_V8U8, 2, false, false, 0, true},
    {D3DFMT_G16R16, 4, false, false, 0, true},
    {D3DFMT_R16F, 2, false, false, 0, true},
    {D3DFMT_G16R16F, 4, false, false, 0, true},
    {D3DFMT_A16B16G16R16F, 8, false, false, 0, true},
    {D3DFMT_R32F, 4, false, false, 0, true},
    {D3DFMT_G32R32F, 8, false, false, 0, true},
    {D3DFMT_A32B32G32R32F, 16, false, false, 0, true},
    {D3DFMT_DXT1, 8, true, false, 0, true},
    {D3DFMT_DXT2, 16, true, false, 0, true},
    {D3DFMT_DXT3, 16, true, false, 0, true},
    {D3DFMT_DXT4, 16, true, false, 0, true},
    {D3DFMT_DXT5, 16, true, false, 0, true},
    {D3DFMT_D16, 2, false, true, 0, true},
    {D3DFMT_D24X8, 4, false, true, 0, true},
    {D3DFMT_D24S8, 4, false, true, 8, true},
    {D3DFMT_D24X4S4, 4, false, true, 4, true},
    {D3DFMT_D32, 4, false, true, 0, false},
};

float Clamp01(float v)
{
    // NaN encodes as 0.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The product is taken in double because a float cannot hold a 24-bit value plus the rounding
// half. Halves round up: 0.5 with max 255 gives 127.5 + 0.5, so 128.
uint32_t ToUnorm(float v, uint32_t max)
{
    return uint32_t(std::floor(double(Clamp01(v)) * max + 0.5));
}

// Divides in double, since a 32-bit v does not fit a float exactly; v == max gives exactly 1.
float FromUnorm(uint32_t v, uint32_t max) { return float(double(v) / max); }

// The result lies in -127 to 127; -128 is never produced. Adding a half before floor rounds ties
// upward, so 0.5 (63.5) becomes 64 and -0.5 (-63.5) becomes -63.
int32_t ToSnorm8(float v)
{
    // NaN fails every comparison, so without this test the clamp below would turn it into -1.
    if (std::isnan(v)) {
        return 0;
    }
    const float c = v > -1.0f ? (v < 1.0f ? v : 1.0f) : -1.0f;
    return int32_t(std::floor(c * 127.0f + 0.5f));
}

// -128 / 127 falls just below -1, so the max makes -128 and -127 both decode to -1.
float FromSnorm8(int8_t v) { return std::max(-1.0f, float(v) / 127.0f); }

// The readers and writers work byte by byte, so p needs no alignment and the stored order does not
// depend on the host.
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void Write16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Write32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
float ReadFloat(const uint8_t* p)
{
    const uint32_t bits = Read32(p);
    float f;
    // Copying the bits avoids the aliasing and alignment trouble of a pointer cast.
    std::memcpy(&f, &bits, 4);
    return f;
}
void WriteFloat(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Write32(p, bits);
}

// Luminance from colour with weights that sum to one, so grey stays exact.
float Luminance(const float rgba[4]) { return 0.2125f * rgba[0] + 0.7154f * rgba[1] + 0.0721f * rgba[2]; }

// Repeats the top bits of each channel in the low bits so that the full range is reached: 31
// becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
void Expand565(uint16_t c, uint8_t out[4])
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = uint8_t((r << 3) | (r >> 2));
    out[1] = uint8_t((g << 2) | (g >> 4));
    out[2] = uint8_t((b << 3) | (b >> 2));
    out[3] = 255;
}

// The colour half of every DXT block: two 565 end points and 2-bit indices.
// Three-colour mode (c0 <= c1) is only honoured for DXT1.
void DecodeColourBlock(const uint8_t* block, bool allowThreeColour, uint8_t rgba[16][4])
{
    const uint16_t c0 = Read16(block), c1 = Read16(block + 2);
    uint8_t colours[4][4];
    Expand565(c0, colours[0]);
    Expand565(c1, colours[1]);
    // The raw 16-bit values are compared, not the expanded colours, because their order is what
    // carries the mode. Equal end points select three-colour mode when it is allowed.
    const bool four = !allowThreeColour || c0 > c1;
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t a = colours[0][ch], b = colours[1][ch];
        if (four) {
            // The added 1 rounds the division by three to nearest: for a = 255 and b = 0 the two
            // steps are 511 / 3 = 170 and 256 / 3 = 85.
            colours[2][ch] = uint8_t((2 * a + b + 1) / 3);
            colours[3][ch] = uint8_t((a + 2 * b + 1) / 3);
        } else {
            colours[2][ch] = uint8_t((a + b + 1) / 2);
            colours[3][ch] = 0;
        }
    }
    colours[2][3] = 255;
    // In three-colour mode index 3 is transparent black; its colour was set to 0 in the loop.
    colours[3][3] = four ? 255 : 0;
    const uint32_t indices = Read32(block + 4);
    for (int i = 0; i < 16; ++i) {
        // Texel 0 sits in the lowest two bits, and the texels follow row by row.
        std::memcpy(rgba[i], colours[(indices >> (2 * i)) & 3], 4);
    }
}

}  // namespace

const FormatInfo* FindFormat(D3DFORMAT format)
{
    for (const FormatInfo& info : kFormats) {
        if (info.format == format) {
            return &info;
        }
    }
    return nullptr;
}

// Block formats round the width up to whole blocks: DXT1 at width 5 has (5 + 3) / 4 = 2 blocks of
// 8 bytes, so 16. An unknown format gives 0, which callers can tell from a real pitch only when
// width is not 0.
UINT FormatRowPitch(D3DFORMAT format, UINT width)
{
    const FormatInfo* info = FindFormat(format);
    if (!info) {
        return 0;
    }
    return info->block ? ((width + 3) / 4) * info->bytes : width * info->bytes;
}

// Counts the rows that lie one pitch apart in memory; a DXT height of 5 has 2 block rows.
UINT FormatRowCount(D3DFORMAT format, UINT height)
{
    const FormatInfo* info = FindFormat(format);
    if (!info) {
        return 0;
    }
    return info->block ? (height + 3) / 4 : height;
}

// Works on the bits: the exponent is rebased from bias 127 to bias 15 and the mantissa cut from 23
// to 10 bits with rounding. For 1.0 the exponent 127 becomes e = 15, so the result is 15 << 10 =
// 0x3C00.
uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFFu) {
        // Infinity stays infinity; NaN keeps a set quiet bit.
        return uint16_t(sign | 0x7C00u | (mantissa ? (0x200u | (mantissa >> 13)) : 0u));
    }
    const int32_t e = int32_t(exponent) - 127 + 15;
    // Exponent 31 is reserved for infinity and NaN, so 65536 (e = 31) and above become infinity.
    if (e >= 31) {
        return uint16_t(sign | 0x7C00u);
    }
    // Too small for a normal half: the result is a subnormal, counted in steps of 2^-24.
    if (e <= 0) {
        // Magnitudes below 2^-25 are less than half a step and become signed zero; float zeros and
        // subnormals leave here too. The test also keeps the shift below at 24 or less, where a
        // larger one could pass the width of the type.
        if (e < -10) {
            return uint16_t(sign);
        }
        // A subnormal half has no implied leading one, so it is made explicit before shifting. For
        // 2^-15, e is 0 and the shift 14, giving 0x800000 >> 14 = 512, and 512 * 2^-24 is 2^-15
        // again.
        mantissa |= 0x800000u;
        const uint32_t shift = uint32_t(14 - e);
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1u);
        const uint32_t halfway = 1u << (shift - 1u);
        // Ties go to the even neighbour. A carry from 0x3FF to 0x400 is correct as it stands,
        // since that is the smallest normal half.
        if (rest > halfway || (rest == halfway && (half & 1u))) {
            ++half;
        }
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(e) << 10) | (mantissa >> 13);
    // These are the 13 bits dropped, and 0x1000 is exactly half a step. 65520 lies halfway above
    // the largest half 0x7BFF, which is odd, so it rounds up to 0x7C00, infinity.
    const uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) {
        ++half;  // a carry into the exponent rounds up to the next power, or to infinity
    }
    return uint16_t(sign | half);
}

// Exact for all finite inputs, because a float has room for every half value; no rounding step is
// needed.
float HalfToFloat(uint16_t value)
{
    const uint32_t sign = uint32_t(value & 0x8000u) << 16;
    const uint32_t exponent = (value >> 10) & 0x1Fu;
    const uint32_t mantissa = value & 0x3FFu;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // A subnormal half is mantissa * 2^-24, which is a normal float, so ldexp finds the
            // new exponent. The sign is added to the bits afterwards.
            const float f = std::ldexp(float(mantissa), -24);
            std::memcpy(&bits, &f, 4);
            bits |= sign;
        }
    } else if (exponent == 31) {
        // A zero mantissa stays infinity, and a NaN keeps its payload in the top mantissa bits.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void DecodeTexel(D3DFORMAT format, const uint8_t* p, float rgba[4])
{
    // Each case writes only the channels its format stores, so the rest stay 1: R16F reads as (r,
    // 1, 1, 1).
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
        // The bytes lie in memory as blue, green, red. The fourth byte of X8R8G8B8 is ignored and
        // its alpha stays 1.
        rgba[0] = FromUnorm(p[2], 255);
        rgba[1] = FromUnorm(p[1], 255);
        rgba[2] = FromUnorm(p[0], 255);
        if (format == D3DFMT_A8R8G8B8) {
            rgba[3] = FromUnorm(p[3], 255);
        }
        break;
    case D3DFMT_R5G6B5: {
        const uint16_t v = Read16(p);
        rgba[0] = FromUnorm((v >> 11) & 31, 31);
        rgba[1] = FromUnorm((v >> 5) & 63, 63);
        rgba[2] = FromUnorm(v & 31, 31);
        break;
    }
    case D3DFMT_A1R5G5B5: {
        const uint16_t v = Read16(p);
        rgba[0] = FromUnorm((v >> 10) & 31, 31);
        rgba[1] = FromUnorm((v >> 5) & 31, 31);
        rgba[2] = FromUnorm(v & 31, 31);
        rgba[3] = float(v >> 15);
        break;
    }
    case D3DFMT_A4R4G4B4: {
        const uint16_t v = Read16(p);
        rgba[0] = FromUnorm((v >> 8) & 15, 15);
        rgba[1] = FromUnorm((v >> 4) & 15, 15);
        rgba[2] = FromUnorm(v & 15, 15);
        rgba[3] = FromUnorm(v >> 12, 15);
        break;
    }
    case D3DFMT_A8:
        // An alpha-only texel has black colour, so the default of 1 must be overwritten here.
        rgba[0] = rgba[1] = rgba[2] = 0.0f;
        rgba[3] = FromUnorm(p[0], 255);
        break;
    case D3DFMT_L8:
        rgba[0] = rgba[1] = rgba[2] = FromUnorm(p[0], 255);
        break;
    case D3DFMT_A8L8:
        rgba[0] = rgba[1] = rgba[2] = FromUnorm(p[0], 255);
        rgba[3] = FromUnorm(p[1], 255);
        break;
    case D3DFMT_L16:
        rgba[0] = rgba[1] = rgba[2] = FromUnorm(Read16(p), 65535);
        break;
    case D3DFMT_V8U8:
        rgba[0] = FromSnorm8(int8_t(p[0]));
        rgba[1] = FromSnorm8(int8_t(p[1]));
        break;
    case D3DFMT_G16R16:
        rgba[0] = FromUnorm(Read16(p), 65535);
        rgba[1] = FromUnorm(Read16(p + 2), 65535);
        break;
    case D3DFMT_R16F:
        rgba[0] = HalfToFloat(Read16(p));
        break;
    case D3DFMT_G16R16F:
        rgba[0] = HalfToFloat(Read16(p));
        rgba[1] = HalfToFloat(Read16(p + 2));
        break;
    case D3DFMT_A16B16G16R16F:
        for (int i = 0; i < 4; ++i) {
            rgba[i] = HalfToFloat(Read16(p + 2 * i));
        }
        break;
    case D3DFMT_R32F:
        rgba[0] = ReadFloat(p);
        break;
    case D3DFMT_G32R32F:
        rgba[0] = ReadFloat(p);
        rgba[1] = ReadFloat(p + 4);
        break;
    case D3DFMT_A32B32G32R32F:
        for (int i = 0; i < 4; ++i) {
            rgba[i] = ReadFloat(p + 4 * i);
        }
        break;
    case D3DFMT_D16:
        rgba[0] = rgba[1] = rgba[2] = FromUnorm(Read16(p), 65535);
        break;
    case D3DFMT_D24X8:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
        // Depth fills the upper 24 bits; the shift drops the low byte, which holds the stencil or
        // unused bits.
        rgba[0] = rgba[1] = rgba[2] = FromUnorm(Read32(p) >> 8, 0xFFFFFFu);
        break;
    case D3DFMT_D32:
        rgba[0] = rgba[1] = rgba[2] = FromUnorm(Read32(p), 0xFFFFFFFFu);
        break;
    // Block formats land here as well, since a single texel of theirs cannot be addressed.
    default:
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
        break;
    }
}

// Channels the format does not store are dropped. Normalised formats clamp to their range, while
// float formats keep values outside 0 to 1.
void EncodeTexel(D3DFORMAT format, const float rgba[4], uint8_t* p)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
        p[0] = uint8_t(ToUnorm(rgba[2], 255));
        p[1] = uint8_t(ToUnorm(rgba[1], 255));
        p[2] = uint8_t(ToUnorm(rgba[0], 255));
        // R8G8B8 has only three bytes per texel, so writing p[3] would spill into the next texel
        // or past the row. The unused byte of X8R8G8B8 is set to 0xFF.
        if (format != D3DFMT_R8G8B8) {
            p[3] = format == D3DFMT_A8R8G8B8 ? uint8_t(ToUnorm(rgba[3], 255)) : 0xFF;
        }
        break;
    case D3DFMT_R5G6B5:
        Write16(p, (ToUnorm(rgba[0], 31) << 11) | (ToUnorm(rgba[1], 63) << 5) | ToUnorm(rgba[2], 31));
        break;
    case D3DFMT_A1R5G5B5:
        // With max 1, alpha from 0.5 upward sets the bit and anything lower clears it.
        Write16(p, (ToUnorm(rgba[3], 1) << 15) | (ToUnorm(rgba[0], 31) << 10) | (ToUnorm(rgba[1], 31) << 5) |
                       ToUnorm(rgba[2], 31));
        break;
    case D3DFMT_A4R4G4B4:
        Write16(p, (ToUnorm(rgba[3], 15) << 12) | (ToUnorm(rgba[0], 15) << 8) | (ToUnorm(rgba[1], 15) << 4) |
                       ToUnorm(rgba[2], 15));
        break;
    case D3DFMT_A8:
        p[0] = uint8_t(ToUnorm(rgba[3], 255));
        break;
    case D3DFMT_L8:
        // The clamp comes after the weighting, so one channel above 1 can still make up for a dark
        // one.
        p[0] = uint8_t(ToUnorm(Luminance(rgba), 255));
        break;
    case D3DFMT_A8L8:
        p[0] = uint8_t(ToUnorm(Luminance(rgba), 255));
        p[1] = uint8_t(ToUnorm(rgba[3], 255));
        break;
    case D3DFMT_L16:
        Write16(p, ToUnorm(Luminance(rgba), 65535));
        break;
    case D3DFMT_V8U8:
        p[0] = uint8_t(int8_t(ToSnorm8(rgba[0])));
        p[1] = uint8_t(int8_t(ToSnorm8(rgba[1])));
        break;
    case D3DFMT_G16R16:
        Write16(p, ToUnorm(rgba[0], 65535));
        Write16(p + 2, ToUnorm(rgba[1], 65535));
        break;
    case D3DFMT_R16F:
        Write16(p, FloatToHalf(rgba[0]));
        break;
    case D3DFMT_G16R16F:
        Write16(p, FloatToHalf(rgba[0]));
        Write16(p + 2, FloatToHalf(rgba[1]));
        break;
    case D3DFMT_A16B16G16R16F:
        for (int i = 0; i < 4; ++i) {
            Write16(p + 2 * i, FloatToHalf(rgba[i]));
        }
        break;
    case D3DFMT_R32F:
        WriteFloat(p, rgba[0]);
        break;
    case D3DFMT_G32R32F:
        WriteFloat(p, rgba[0]);
        WriteFloat(p + 4, rgba[1]);
        break;
    case D3DFMT_A32B32G32R32F:
        for (int i = 0; i < 4; ++i) {
            WriteFloat(p + 4 * i, rgba[i]);
        }
        break;
    case D3DFMT_D16:
        // Depth is taken from red alone, which matches the (d, d, d, 1) that decoding gives.
        Write16(p, ToUnorm(rgba[0], 65535));
        break;
    case D3DFMT_D24X8:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
        // Stencil bits are kept: only the depth part is a colour channel.
        Write32(p, (ToUnorm(rgba[0], 0xFFFFFFu) << 8) | (Read32(p) & 0xFFu));
        break;
    case D3DFMT_D32:
        // At 1.0 the sum is 4294967295.5, which a double holds exactly, so floor yields 0xFFFFFFFF
        // and the cast stays in range.
        Write32(p, uint32_t(std::floor(double(Clamp01(rgba[0])) * 4294967295.0 + 0.5)));
        break;
    default:
        break;
    }
}

// A DXT1 block is 8 bytes of colour; the others are 16 bytes, with alpha in the first 8 and colour
// in the last 8. Formats other than DXT1 to DXT3 take the interpolated-alpha path, so the caller
// must pass a DXT format.
void DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint8_t rgba[16][4])
{
    if (format == D3DFMT_DXT1) {
        DecodeColourBlock(block, true, rgba);
        return;
    }
    // Colour must come first: it writes all four channels, and the alpha steps below then replace
    // its alpha of 255.
    DecodeColourBlock(block + 8, false, rgba);
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            // Two texels share a byte, the even one in the low nibble. Multiplying by 17 spreads 0
            // to 15 over 0 to 255, so 8 gives 136.
            const uint32_t nibble = (block[i / 2] >> (4 * (i & 1))) & 15u;
            rgba[i][3] = uint8_t(nibble * 17);
        }
        return;
    }
    const uint32_t a0 = block[0], a1 = block[1];
    uint8_t alphas[8];
    alphas[0] = uint8_t(a0);
    alphas[1] = uint8_t(a1);
    // The order of the end points picks the mode: six values in between, or four plus fixed 0 and
    // 255. For 255 and 0, k = 1 gives (6 * 255 + 3) / 7 = 219; for 0 and 255 it gives (255 + 2) /
    // 5 = 51.
    if (a0 > a1) {
        for (uint32_t k = 1; k < 7; ++k) {
            alphas[k + 1] = uint8_t(((7 - k) * a0 + k * a1 + 3) / 7);
        }
    } else {
        for (uint32_t k = 1; k < 5; ++k) {
            alphas[k + 1] = uint8_t(((5 - k) * a0 + k * a1 + 2) / 5);
        }
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // The sixteen 3-bit indices cross byte borders (texel 2 uses bits 6 to 8), so the six bytes
    // are joined into one 48-bit number first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= uint64_t(block[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        rgba[i][3] = alphas[(bits >> (3 * i)) & 7];
    }
}

// The caller provides width * height * 4 floats in rgba; a zero width or height writes nothing and
// still succeeds.
HRESULT DecodeRegion(D3DFORMAT format, const uint8_t* source, size_t pitch, UINT width, UINT height, float* rgba)
{
    const FormatInfo* info = FindFormat(format);
    if (!info) {
        return E_INVALIDARG;
    }
    if (!info->block) {
        for (UINT y = 0; y < height; ++y) {
            const uint8_t* row = source + y * pitch;
            for (UINT x = 0; x < width; ++x) {
                DecodeTexel(format, row + size_t(x) * info->bytes, rgba + (size_t(y) * width + x) * 4);
            }
        }
        return S_OK;
    }
    uint8_t texels[16][4];
    // Here pitch is the distance between rows of blocks, so it is applied once for every four
    // texel rows.
    for (UINT by = 0; by < (height + 3) / 4; ++by) {
        const uint8_t* row = source + by * pitch;
        for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
            DecodeDxtBlock(format, row + size_t(bx) * info->bytes, texels);
            for (UINT i = 0; i < 16; ++i) {
                const UINT x = bx * 4 + (i & 3), y = by * 4 + i / 4;
                // Edge blocks reach past the region: at width 5 the second block supplies only
                // column 4. Without this test its other columns would overwrite the start of the
                // next output row.
                if (x < width && y < height) {
                    float* out = rgba + (size_t(y) * width + x) * 4;
                    for (int c = 0; c < 4; ++c) {
                        out[c] = FromUnorm(texels[i][c], 255);
                    }
                }
            }
        }
    }
    return S_OK;
}

// Bytes between the end of a row's texels and the next pitch are left alone. The format checks
// come before any write, so a failed call leaves dest unchanged.
HRESULT EncodeRegion(D3DFORMAT format, const float* rgba, UINT width, UINT height, uint8_t* dest, size_t pitch)
{
    const FormatInfo* info = FindFormat(format);
    if (!info) {
        return E_INVALIDARG;
    }
    if (info->block) {
        return E_NOTIMPL;  // nothing asks the layer to compress
    }
    for (UINT y = 0; y < height; ++y) {
        uint8_t* row = dest + y * pitch;
        for (UINT x = 0; x < width; ++x) {
            EncodeTexel(format, rgba + (size_t(y) * width + x) * 4, row + size_t(x) * info->bytes);
        }
    }
    return S_OK;
}

}  // namespace platform::d3d9
