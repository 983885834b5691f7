// The 128-bit kind: the 16 pixels of a block in four SSE2 registers.
#include "visual/ICmCreateDXT.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace Visual {

namespace {

// Division of 0..765 by 3, 7 and 14 as the high half of a 16-bit product.
constexpr uint32_t kDiv3 = 21846;
// Here the numerator goes up to 7 x 255 = 1785, and the quotient is still exact: 1785 x 9363 >> 16
// = 255.
constexpr uint32_t kDiv7 = 9363;
// Only ever applied to an alpha range of 0..255: 255 x 4682 >> 16 = 18.
constexpr uint32_t kDiv14 = 4682;

inline uint32_t MulHigh(uint32_t value, uint32_t factor)
{
    return (value * factor) >> 16;
}

// Per-channel minimum or maximum of the four pixels, in every pixel lane.
inline __m128i Fold(__m128i v, bool maximum)
{
    // 0x4E swaps the 64-bit halves and 0xB1 then swaps the neighbours within each half. Two rounds
    // are enough for all four lanes to hold the same result.
    const __m128i a = _mm_shuffle_epi32(v, 0x4E);
    v = maximum ? _mm_max_epu8(v, a) : _mm_min_epu8(v, a);
    const __m128i b = _mm_shuffle_epi32(v, 0xB1);
    return maximum ? _mm_max_epu8(v, b) : _mm_min_epu8(v, b);
}

// Distances of the four pixels of a row to one palette entry (alpha zeroed
// on both sides), as int32 lanes.
inline __m128i RowDistances(__m128i row, __m128i entry)
{
    // The sad yields one sum per 64-bit half, so pixels are spread out as pixel, zero, pixel,
    // zero. entry must have the same layout, or the zero gaps would add to the distance.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_sad_epu8(_mm_unpacklo_epi32(row, zero), entry);
    const __m128i high = _mm_sad_epu8(_mm_unpackhi_epi32(row, zero), entry);
    // int16 d0 0 d1 0 d2 0 d3 0, which read as int32 lanes is d0 d1 d2 d3.
    return _mm_packs_epi32(low, high);
}

}  // namespace

// A block passes through masking, box, inset and endpoints, and the indices are then measured
// against the endpoints as stored, not against the box itself. m_out advances through the whole
// call, so calls on one object must not overlap.
uint32_t CICmCreateDXTSS2::Compress(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                    bool withAlpha)
{
    m_out = destination;
    if (width <= 0 || height <= 0 || width % 4 != 0 || height % 4 != 0) return 0;
    const size_t stride = static_cast<size_t>(width) * 4;
    // Alpha keeps its 8 bits; red, green and blue keep the 5, 6 and 5 that an endpoint can hold.
    const __m128i colourMask = _mm_set1_epi32(static_cast<int32_t>(0xFFF8FCF8u));
    const __m128i rgbOnly = _mm_set1_epi32(0x00FFFFFF);
    const __m128i one = _mm_set1_epi8(1);
    alignas(16) uint8_t block[64];
    for (int32_t y = 0; y < height; y += 4) {
        const uint8_t* rowSource = source + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < width; x += 4) {
            __m128i rows[4];
            for (int32_t r = 0; r < 4; ++r) {
                // The load is unaligned because source carries no alignment promise; block is
                // aligned, as the store requires.
                _mm_store_si128(reinterpret_cast<__m128i*>(block + r * 16),
                                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                  rowSource + r * stride + static_cast<size_t>(x) * 4)),
                                              colourMask));
            }
            for (int32_t r = 0; r < 4; ++r) rows[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(block + r * 16));
            __m128i lo = _mm_min_epu8(_mm_min_epu8(rows[0], rows[1]), _mm_min_epu8(rows[2], rows[3]));
            __m128i hi = _mm_max_epu8(_mm_max_epu8(rows[0], rows[1]), _mm_max_epu8(rows[2], rows[3]));
            lo = Fold(lo, false);
            hi = Fold(hi, true);
            // All four pixel lanes of hi and lo are equal after Fold, so widening the low half
            // loses nothing, and packing the result with itself fills the register again.
            const __m128i span16 = _mm_unpacklo_epi8(_mm_subs_epu8(hi, lo), _mm_setzero_si128());
            // A channel spanning 0 to 255 gets an inset of 255 >> 5 = 7 and ends as 7 to 248. A
            // range below 32 gets none.
            const __m128i inset16 = _mm_srli_epi16(span16, 5);
            const __m128i inset = _mm_packus_epi16(inset16, inset16);
            lo = _mm_adds_epu8(lo, inset);
            hi = _mm_subs_epu8(hi, inset);
            const uint32_t loPixel = static_cast<uint32_t>(_mm_cvtsi128_si32(lo));
            const uint32_t hiPixel = static_cast<uint32_t>(_mm_cvtsi128_si32(hi));

            if (withAlpha) {
                const uint32_t m = loPixel >> 24;
                const uint32_t top = hiPixel >> 24;
                *m_out++ = static_cast<uint8_t>(top);
                *m_out++ = static_cast<uint8_t>(m);
                // Half a palette step. Since top >= m after the inset, the unsigned difference
                // cannot wrap; for a flat block it is 0.
                const uint32_t e = MulHigh(top - m, kDiv14);
                // The shifted alphas are 0..255, so the signed packs leave them unchanged, and the
                // 16 bytes come out in pixel order.
                const __m128i alphas = _mm_packus_epi16(
                    _mm_packs_epi32(_mm_srli_epi32(rows[0], 24), _mm_srli_epi32(rows[1], 24)),
                    _mm_packs_epi32(_mm_srli_epi32(rows[2], 24), _mm_srli_epi32(rows[3], 24)));
                __m128i n = one;
                // Thresholds are the midpoints between neighbouring palette alphas, with k = 0 the
                // lowest. With top 248 and m 7, e is 17: k = 6 gives 41 + 17 = 58 and k = 0 gives
                // 24. Alpha 50 is within the six thresholds of k = 1 to 6 but above 24, so n = 7,
                // the index of 41.
                for (uint32_t k = 0; k <= 6; ++k) {
                    const uint32_t t =
                        k == 0 ? m + e : MulHigh((7 - k) * top + k * m, kDiv7) + e;
                    const __m128i threshold = _mm_set1_epi8(static_cast<char>(static_cast<uint8_t>(t)));
                    // SSE2 compares bytes only as signed, so an unsigned a <= t is written as
                    // min(a, t) == a.
                    const __m128i atMost = _mm_cmpeq_epi8(_mm_min_epu8(alphas, threshold), alphas);
                    n = _mm_sub_epi8(n, atMost);
                }
                // A count of 8, for alphas at or under every threshold, wraps to 0 here. The next
                // two lines exchange 0 and 1, because index 0 means top and index 1 means m. A
                // flat block takes this path and gets index 1, which is its exact alpha.
                n = _mm_and_si128(n, _mm_set1_epi8(7));
                const __m128i belowTwo = _mm_cmpeq_epi8(_mm_min_epu8(n, one), n);
                n = _mm_xor_si128(n, _mm_and_si128(belowTwo, one));
                alignas(16) uint8_t indices[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(indices), n);
                uint64_t bits = 0;
                // Three bits a pixel, the first pixel lowest, make 48 bits; the six bytes then go
                // out lowest first.
                for (int32_t p = 0; p < 16; ++p) bits |= static_cast<uint64_t>(indices[p]) << (3 * p);
                for (int32_t i = 0; i < 6; ++i) *m_out++ = static_cast<uint8_t>(bits >> (8 * i));
            }

            const auto rgb565 = [](uint32_t c) {
                return static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
            };
            // hi is at or above lo in every channel, so colour0 >= colour1. That order selects the
            // four-colour mode of DXT1 whenever the two differ.
            const uint16_t colour0 = rgb565(hiPixel);
            const uint16_t colour1 = rgb565(loPixel);
            *m_out++ = static_cast<uint8_t>(colour0);
            *m_out++ = static_cast<uint8_t>(colour0 >> 8);
            *m_out++ = static_cast<uint8_t>(colour1);
            *m_out++ = static_cast<uint8_t>(colour1 >> 8);

            // Endpoints expanded by their top bits, then the two thirds, in
            // 16-bit lanes: p0 in lanes 0-3, p1 in lanes 4-7.
            const __m128i ends8 = _mm_and_si128(_mm_unpacklo_epi32(hi, lo), rgbOnly);
            const __m128i ends = _mm_unpacklo_epi8(ends8, _mm_setzero_si128());
            const __m128i kept = _mm_and_si128(ends, _mm_setr_epi16(0xF8, 0xFC, 0xF8, 0, 0xF8, 0xFC, 0xF8, 0));
            // The top bits refill the low bits that the endpoint lost, so a 5-bit 248 becomes 255
            // and a 5-bit 7 becomes 0. Lanes run blue, green, red, alpha, hence the separate mask
            // for green, which needs only two bits.
            const __m128i top5 = _mm_and_si128(_mm_srli_epi16(ends, 5), _mm_setr_epi16(7, 0, 7, 0, 7, 0, 7, 0));
            const __m128i top6 = _mm_and_si128(_mm_srli_epi16(ends, 6), _mm_setr_epi16(0, 3, 0, 0, 0, 3, 0, 0));
            const __m128i expanded = _mm_or_si128(kept, _mm_or_si128(top5, top6));
            const __m128i swapped = _mm_shuffle_epi32(expanded, 0x4E);  // p1 | p0
            // 2 p0 + p1 in lanes 0-3, p0 + 2 p1 in lanes 4-7.
            const __m128i thirds = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(expanded, expanded), swapped),
                                                   _mm_set1_epi16(static_cast<int16_t>(kDiv3)));
            const __m128i palette01 = _mm_packus_epi16(expanded, _mm_setzero_si128());  // p0 p1 as bytes
            const __m128i palette23 = _mm_packus_epi16(thirds, _mm_setzero_si128());
            __m128i entries[4];
            // 0x00 repeats the first colour of the packed pair and 0x55 the second; the interleave
            // with zero gives the layout RowDistances expects.
            entries[0] = _mm_unpacklo_epi32(_mm_shuffle_epi32(palette01, 0x00), _mm_setzero_si128());
            entries[1] = _mm_unpacklo_epi32(_mm_shuffle_epi32(palette01, 0x55), _mm_setzero_si128());
            entries[2] = _mm_unpacklo_epi32(_mm_shuffle_epi32(palette23, 0x00), _mm_setzero_si128());
            entries[3] = _mm_unpacklo_epi32(_mm_shuffle_epi32(palette23, 0x55), _mm_setzero_si128());

            uint32_t indices = 0;
            for (int32_t half = 0; half < 2; ++half) {
                const __m128i a = _mm_and_si128(rows[half * 2], rgbOnly);
                const __m128i b = _mm_and_si128(rows[half * 2 + 1], rgbOnly);
                __m128i d[4];
                for (int32_t k = 0; k < 4; ++k) {
                    // Distances are at most 765, so the pack to int16 does not saturate, and two
                    // rows fit one register in pixel order.
                    d[k] = _mm_packs_epi32(RowDistances(a, entries[k]), RowDistances(b, entries[k]));
                }
                // d[3] < d[0] feeds both index bits. All tests are strict, so when the endpoints
                // coincide no bit is set and the block gets index 0; index 3 would mean
                // transparent in DXT1.
                const __m128i b0 = _mm_cmplt_epi16(d[3], d[0]);
                const __m128i low = _mm_and_si128(b0, _mm_cmplt_epi16(d[3], d[2]));
                // High is set when entry 2 or entry 3 beats both endpoints. Distances 765, 0, 510,
                // 255 leave it clear while low is set, so the index is 1, the second endpoint.
                const __m128i high = _mm_or_si128(_mm_and_si128(_mm_cmplt_epi16(d[2], d[1]), _mm_cmplt_epi16(d[2], d[0])),
                                                  _mm_and_si128(b0, _mm_cmplt_epi16(d[3], d[1])));
                const __m128i index = _mm_or_si128(_mm_and_si128(low, _mm_set1_epi16(1)),
                                                   _mm_and_si128(high, _mm_set1_epi16(2)));
                alignas(16) uint16_t lanes[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes), index);
                // Two bits a pixel: the first half fills bits 0 to 15 and the second bits 16 to
                // 31.
                for (int32_t p = 0; p < 8; ++p) indices |= static_cast<uint32_t>(lanes[p]) << (2 * (half * 8 + p));
            }
            for (int32_t i = 0; i < 4; ++i) *m_out++ = static_cast<uint8_t>(indices >> (8 * i));
        }
    }
    return static_cast<uint32_t>(m_out - destination);
}

}  // namespace Visual

#endif
