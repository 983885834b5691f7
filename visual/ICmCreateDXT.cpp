/*
 * Compresses images of four bytes per pixel into DXT blocks: eight bytes of colour for 4 by 4
 * pixels, preceded by eight bytes of alpha when asked for. Compress takes a block's lowest and
 * highest channel values as end points and stores for each pixel an index between them. The write
 * position lives in the object, so one compressor must not run two calls at once.
 */
#include "visual/ICmCreateDXT.h"

#include <algorithm>
#include <cstdlib>

namespace Visual {

namespace {

constexpr int32_t kBlockBytes = 64;

// Partial blocks are not padded, so 6 by 8 is refused.
bool ValidSides(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width % 4 == 0 && height % 4 == 0;
}

// Bytes come in as blue, green, red: {0, 0, 255} gives 0xF800.
uint16_t Rgb565(const uint8_t bgr[3])
{
    return static_cast<uint16_t>((bgr[2] >> 3) << 11 | (bgr[1] >> 2) << 5 | (bgr[0] >> 3));
}

void WriteU16(uint8_t*& out, uint16_t value)
{
    *out++ = static_cast<uint8_t>(value);
    *out++ = static_cast<uint8_t>(value >> 8);
}

// Four rows of four pixels, colour bytes cut to what RGB565 keeps.
void ExtractBlock(const uint8_t* source, int32_t width, uint8_t block[kBlockBytes])
{
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int32_t row = 0; row < 4; ++row) {
        const uint8_t* in = source + row * stride;
        uint8_t* out = block + row * 16;
        for (int32_t i = 0; i < 16; i += 4) {
            out[i + 0] = in[i + 0] & 0xF8;
            out[i + 1] = in[i + 1] & 0xFC;
            out[i + 2] = in[i + 2] & 0xF8;
            out[i + 3] = in[i + 3];
        }
    }
}

// Builds the index of the nearest palette entry from comparisons. Distances {90, 0, 60, 30} set
// the low bit, as 30 is below 90 and 60, but not the high one, giving entry 1. In a flat block the
// distances tie and the strict tests give 0.
uint32_t ColourIndex(const uint8_t palette[4][3], const uint8_t* pixel)
{
    int32_t d[4];
    for (int32_t k = 0; k < 4; ++k) {
        d[k] = std::abs(palette[k][0] - pixel[0]) + std::abs(palette[k][1] - pixel[1]) +
               std::abs(palette[k][2] - pixel[2]);
    }
    const bool b0 = d[3] < d[0];
    const uint32_t low = (b0 && d[3] < d[2]) ? 1u : 0u;
    const uint32_t high = ((d[2] < d[1] && d[2] < d[0]) || (b0 && d[3] < d[1])) ? 2u : 0u;
    return low | high;
}

}  // namespace

// Counts the thresholds alpha does not exceed, then maps the count to the format's order, where 0
// is the maximum and 1 the minimum. For the range 0 to 255, e is 18: alpha 128 is within 236, 200
// and 163 but not 127, so n is 4.
uint8_t DxtAlphaIndex(uint8_t alpha, uint8_t minimum, uint8_t maximum)
{
    const int32_t m = minimum;
    const int32_t top = maximum;
    const int32_t e = (top - m) / 14;
    int32_t n = 1;
    if (alpha <= static_cast<uint8_t>(m + e)) ++n;
    for (int32_t k = 1; k <= 6; ++k) {
        if (alpha <= static_cast<uint8_t>(((7 - k) * top + k * m) / 7 + e)) ++n;
    }
    n &= 7;
    if (n < 2) n ^= 1;
    return static_cast<uint8_t>(n);
}

// The destination needs 8 bytes per block, or 16 with alpha: 64 by 32 pixels take 1024 or 2048.
// Refused sides write nothing and return 0.
uint32_t CICmCreateDXTC::Compress(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                  bool withAlpha)
{
    m_out = destination;
    if (!ValidSides(width, height)) return 0;
    const int32_t channels = withAlpha ? 4 : 3;
    uint8_t block[kBlockBytes];
    for (int32_t y = 0; y < height; y += 4) {
        const uint8_t* rowSource = source + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; x += 4) {
            ExtractBlock(rowSource + x * 4, width, block);

            uint8_t lo[4] = {255, 255, 255, 255};
            uint8_t hi[4] = {0, 0, 0, 0};
            for (int32_t p = 0; p < 16; ++p) {
                for (int32_t c = 0; c < channels; ++c) {
                    lo[c] = std::min(lo[c], block[p * 4 + c]);
                    hi[c] = std::max(hi[c], block[p * 4 + c]);
                }
            }
            for (int32_t c = 0; c < channels; ++c) {
                // Both ends move in by a 32nd of the range, 0 and 248 becoming 7 and 241; hi never
                // drops below lo.
                const uint8_t inset = static_cast<uint8_t>((hi[c] - lo[c]) >> 5);
                lo[c] = static_cast<uint8_t>(lo[c] + inset);
                hi[c] = static_cast<uint8_t>(hi[c] - inset);
            }

            if (withAlpha) {
                *m_out++ = hi[3];
                *m_out++ = lo[3];
                uint64_t bits = 0;
                for (int32_t p = 0; p < 16; ++p) {
                    bits |= static_cast<uint64_t>(DxtAlphaIndex(block[p * 4 + 3], lo[3], hi[3])) << (3 * p);
                }
                for (int32_t i = 0; i < 6; ++i) *m_out++ = static_cast<uint8_t>(bits >> (8 * i));
            }

            // With hi first, unequal ends select the four-colour mode that the palette below
            // assumes.
            WriteU16(m_out, Rgb565(hi));
            WriteU16(m_out, Rgb565(lo));
            uint8_t palette[4][3];
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t shift = c == 1 ? 6 : 5;
                const uint8_t mask = c == 1 ? 0xFC : 0xF8;
                // The top bits are repeated in the low ones, as when RGB565 is expanded to eight
                // bits.
                palette[0][c] = static_cast<uint8_t>((hi[c] & mask) | (hi[c] >> shift));
                palette[1][c] = static_cast<uint8_t>((lo[c] & mask) | (lo[c] >> shift));
                palette[2][c] = static_cast<uint8_t>((2 * palette[0][c] + palette[1][c]) / 3);
                palette[3][c] = static_cast<uint8_t>((palette[0][c] + 2 * palette[1][c]) / 3);
            }
            uint32_t indices = 0;
            for (int32_t p = 0; p < 16; ++p) indices |= ColourIndex(palette, block + p * 4) << (2 * p);
            for (int32_t i = 0; i < 4; ++i) *m_out++ = static_cast<uint8_t>(indices >> (8 * i));
        }
    }
    return static_cast<uint32_t>(m_out - destination);
}

// The caller owns the returned object. SSE2 wins when both are requested.
CICmCreateDXT* CreateDXTCompressor(bool useSSE2, bool useMMX)
{
#if defined(__SSE2__)
    if (useSSE2) return new CICmCreateDXTSS2();
    if (useMMX) return new CICmCreateDXTMMX();
#else
    (void)useSSE2;
    (void)useMMX;
#endif
    return new CICmCreateDXTC();
}

}  // namespace Visual
