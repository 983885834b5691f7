// The 64-bit kind: a block as eight 64-bit lanes of two pixels each, with
// the MMX integer operations and their SSE additions (min, max, sad,
// unsigned high multiply).
#include "visual/ICmCreateDXT.h"

#if defined(__SSE2__)

#include <xmmintrin.h>

namespace Visual {

namespace {

// 21846 is 65536 / 3 rounded up, so the high half of the 16-bit product is the exact quotient for
// the sums formed here: 765 x 21846 >> 16 = 255. It is below 32768 and so fits the signed argument
// of _mm_set1_pi16.
constexpr int16_t kDiv3 = 21846;
// The largest numerator is 7 x 255 = 1785, and 1785 x 9363 >> 16 is still exactly 255.
constexpr uint32_t kDiv7 = 9363;
constexpr uint32_t kDiv14 = 4682;

inline uint32_t MulHigh(uint32_t value, uint32_t factor)
{
    return (value * factor) >> 16;
}

// Distances of four pixels (two lanes) to one palette entry, as int16 lanes.
inline __m64 Distances(__m64 first, __m64 second, __m64 entry)
{
    // The sad adds up all eight bytes, so a single pixel is paired with a zero half, and entry
    // must have a zero upper half as well. Alpha must already be masked out of the pixels, or it
    // would count as a fourth channel. A sum is at most 3 x 255 = 765, which keeps the signed
    // 16-bit comparisons in Compress valid.
    const __m64 zero = _mm_setzero_si64();
    const __m64 a = _mm_sad_pu8(_mm_unpacklo_pi32(first, zero), entry);
    const __m64 b = _mm_sad_pu8(_mm_unpackhi_pi32(first, zero), entry);
    const __m64 c = _mm_sad_pu8(_mm_unpacklo_pi32(second, zero), entry);
    const __m64 d = _mm_sad_pu8(_mm_unpackhi_pi32(second, zero), entry);
    return _mm_unpacklo_pi32(_mm_unpacklo_pi16(a, b), _mm_unpacklo_pi16(c, d));
}

// Alphas of four lanes (eight pixels) as bytes.
inline __m64 Alphas(const __m64* lanes)
{
    // After the shift a lane holds 0..255, so neither saturating pack alters it, and the pixel
    // order is kept.
    return _mm_packs_pu16(_mm_packs_pi32(_mm_srli_pi32(lanes[0], 24), _mm_srli_pi32(lanes[1], 24)),
                          _mm_packs_pi32(_mm_srli_pi32(lanes[2], 24), _mm_srli_pi32(lanes[3], 24)));
}

}  // namespace

// Blocks go out left to right, then top to bottom, the alpha half before the colour half. m_out is
// the write cursor and stays behind the last byte written, so one object cannot serve two calls at
// the same time.
uint32_t CICmCreateDXTMMX::Compress(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                    bool withAlpha)
{
    m_out = destination;
    if (width <= 0 || height <= 0 || width % 4 != 0 || height % 4 != 0) return 0;
    const size_t stride = static_cast<size_t>(width) * 4;
    // Clears the low bits that 5:6:5 cannot store (blue is the lowest byte of the word) and keeps
    // alpha whole. The box and the distances both see these masked pixels.
    const __m64 colourMask = _mm_set1_pi32(static_cast<int32_t>(0xFFF8FCF8u));
    const __m64 rgbOnly = _mm_set1_pi32(0x00FFFFFF);
    const __m64 zero = _mm_setzero_si64();
    const __m64 one = _mm_set1_pi8(1);
    alignas(16) uint8_t block[64];
    for (int32_t y = 0; y < height; y += 4) {
        const uint8_t* rowSource = source + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < width; x += 4) {
            __m64 q[8];
            for (int32_t r = 0; r < 4; ++r) {
                const uint8_t* in = rowSource + r * stride + static_cast<size_t>(x) * 4;
                for (int32_t h = 0; h < 2; ++h) {
                    uint64_t word;
                    __builtin_memcpy(&word, in + h * 8, 8);
                    const __m64 masked = _mm_and_si64(_mm_cvtsi64_m64(static_cast<long long>(word)), colourMask);
                    *reinterpret_cast<__m64*>(block + r * 16 + h * 8) = masked;
                }
            }
            for (int32_t i = 0; i < 8; ++i) q[i] = *reinterpret_cast<const __m64*>(block + i * 8);

            __m64 lo = q[0];
            __m64 hi = q[0];
            for (int32_t i = 1; i < 8; ++i) {
                lo = _mm_min_pu8(lo, q[i]);
                hi = _mm_max_pu8(hi, q[i]);
            }
            // 0x4E swaps the two pixels of the lane, so afterwards both halves hold the minimum of
            // the whole block.
            lo = _mm_min_pu8(lo, _mm_shuffle_pi16(lo, 0x4E));
            hi = _mm_max_pu8(hi, _mm_shuffle_pi16(hi, 0x4E));
            // The inset is 1/32 of the range, shifted in 16-bit lanes because MMX has no byte
            // shift. A channel from 16 to 240 gives 224 >> 5 = 7, so the box becomes 23 to 233.
            // Twice the inset never exceeds the range, so hi stays at or above lo.
            const __m64 inset16 = _mm_srli_pi16(_mm_unpacklo_pi8(_mm_subs_pu8(hi, lo), zero), 5);
            const __m64 inset = _mm_packs_pu16(inset16, inset16);
            lo = _mm_adds_pu8(lo, inset);
            hi = _mm_subs_pu8(hi, inset);
            const uint32_t loPixel = static_cast<uint32_t>(_mm_cvtsi64_si32(lo));
            const uint32_t hiPixel = static_cast<uint32_t>(_mm_cvtsi64_si32(hi));

            if (withAlpha) {
                const uint32_t m = loPixel >> 24;
                const uint32_t top = hiPixel >> 24;
                *m_out++ = static_cast<uint8_t>(top);
                *m_out++ = static_cast<uint8_t>(m);
                // Half the distance between two neighbouring palette alphas; added to a palette
                // value it gives the midpoint to the next higher one. top - m cannot wrap, as the
                // inset keeps top >= m.
                const uint32_t e = MulHigh(top - m, kDiv14);
                __m64 alphas[2] = {Alphas(q), Alphas(q + 4)};
                __m64 n[2] = {one, one};
                // Counts the thresholds an alpha does not exceed, starting from 1. With top 233
                // and m 23, e is 15 and k = 1 gives 203 + 15 = 218, k = 2 gives 173 + 15 = 188;
                // alpha 210 passes only the first, so n = 2, the index of 203.
                for (uint32_t k = 0; k <= 6; ++k) {
                    const uint32_t t = k == 0 ? m + e : MulHigh((7 - k) * top + k * m, kDiv7) + e;
                    const __m64 threshold = _mm_set1_pi8(static_cast<char>(static_cast<uint8_t>(t)));
                    for (int32_t h = 0; h < 2; ++h) {
                        // MMX has no unsigned byte comparison, so min(a, t) == a stands for a <=
                        // t. A true lane is -1, and subtracting it adds one.
                        n[h] = _mm_sub_pi8(n[h], _mm_cmpeq_pi8(_mm_min_pu8(alphas[h], threshold), alphas[h]));
                    }
                }
                uint64_t bits = 0;
                for (int32_t h = 0; h < 2; ++h) {
                    __m64 v = _mm_and_si64(n[h], _mm_set1_pi8(7));
                    // Swaps 0 and 1. Above all thresholds n is 1 and must become index 0 (top);
                    // below all of them n is 8, masked to 0, and must become index 1 (m).
                    v = _mm_xor_si64(v, _mm_and_si64(_mm_cmpeq_pi8(_mm_min_pu8(v, one), v), one));
                    const uint64_t lanes = static_cast<uint64_t>(_mm_cvtm64_si64(v));
                    for (int32_t p = 0; p < 8; ++p) bits |= ((lanes >> (8 * p)) & 7u) << (3 * (h * 8 + p));
                }
                for (int32_t i = 0; i < 6; ++i) *m_out++ = static_cast<uint8_t>(bits >> (8 * i));
            }

            const auto rgb565 = [](uint32_t c) {
                return static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
            };
            // The larger corner goes first. No channel of hi is below that of lo, so colour0 >=
            // colour1, and a DXT1 block with differing endpoints is read in four-colour mode.
            const uint16_t colour0 = rgb565(hiPixel);
            const uint16_t colour1 = rgb565(loPixel);
            *m_out++ = static_cast<uint8_t>(colour0);
            *m_out++ = static_cast<uint8_t>(colour0 >> 8);
            *m_out++ = static_cast<uint8_t>(colour1);
            *m_out++ = static_cast<uint8_t>(colour1 >> 8);

            // Rebuilds 8-bit channels from the stored bits by repeating the top bits at the
            // bottom: 233 keeps 232 and gains 7 in a 5-bit channel, giving 239.
            const auto expand = [&](__m64 c) {
                const __m64 ends = _mm_unpacklo_pi8(_mm_and_si64(c, rgbOnly), zero);
                const __m64 kept = _mm_and_si64(ends, _mm_setr_pi16(0xF8, 0xFC, 0xF8, 0));
                const __m64 top5 = _mm_and_si64(_mm_srli_pi16(ends, 5), _mm_setr_pi16(7, 0, 7, 0));
                const __m64 top6 = _mm_and_si64(_mm_srli_pi16(ends, 6), _mm_setr_pi16(0, 3, 0, 0));
                return _mm_or_si64(kept, _mm_or_si64(top5, top6));
            };
            const __m64 p0 = expand(hi);
            const __m64 p1 = expand(lo);
            const __m64 third = _mm_set1_pi16(kDiv3);
            const __m64 p2 = _mm_mulhi_pu16(_mm_add_pi16(_mm_add_pi16(p0, p0), p1), third);
            const __m64 p3 = _mm_mulhi_pu16(_mm_add_pi16(_mm_add_pi16(p1, p1), p0), third);
            const __m64 entries[4] = {_mm_packs_pu16(p0, zero), _mm_packs_pu16(p1, zero), _mm_packs_pu16(p2, zero),
                                      _mm_packs_pu16(p3, zero)};

            uint32_t indices = 0;
            for (int32_t r = 0; r < 4; ++r) {
                const __m64 a = _mm_and_si64(q[2 * r], rgbOnly);
                const __m64 b = _mm_and_si64(q[2 * r + 1], rgbOnly);
                __m64 d[4];
                for (int32_t k = 0; k < 4; ++k) d[k] = Distances(a, b, entries[k]);
                // Only strict comparisons are used, so ties resolve downwards. With equal
                // endpoints all four distances match and the index is 0, never 3, which DXT1 would
                // show as transparent in that case.
                const __m64 b0 = _mm_cmpgt_pi16(d[0], d[3]);
                const __m64 low = _mm_and_si64(b0, _mm_cmpgt_pi16(d[2], d[3]));
                // The bits combine to the nearest entry: distances 600, 0, 400, 200 set low but
                // not high, giving 1, while 400, 200, 200, 0 set both, giving 3.
                const __m64 high = _mm_or_si64(_mm_and_si64(_mm_cmpgt_pi16(d[1], d[2]), _mm_cmpgt_pi16(d[0], d[2])),
                                               _mm_and_si64(b0, _mm_cmpgt_pi16(d[1], d[3])));
                const __m64 index = _mm_or_si64(_mm_and_si64(low, _mm_set1_pi16(1)),
                                                _mm_and_si64(high, _mm_set1_pi16(2)));
                const uint64_t lanes = static_cast<uint64_t>(_mm_cvtm64_si64(index));
                for (int32_t p = 0; p < 4; ++p) {
                    indices |= static_cast<uint32_t>((lanes >> (16 * p)) & 3u) << (2 * (r * 4 + p));
                }
            }
            for (int32_t i = 0; i < 4; ++i) *m_out++ = static_cast<uint8_t>(indices >> (8 * i));
        }
    }
    // MMX registers share the x87 register file, so its state must be released before x87
    // floating-point code runs. The early return above comes before any MMX operation.
    _mm_empty();
    return static_cast<uint32_t>(m_out - destination);
}

}  // namespace Visual

#endif
