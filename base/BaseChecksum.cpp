#include "base/BaseChecksum.h"

#include "base/BaseSystemInfo.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DUNMARCH_CHECKSUM_CLMUL 1
#endif

namespace {

// tables[0] is the byte-at-a-time table; tables[k][b] is the effect of byte b
// followed by k zero bytes, which lets one round fold several bytes at once.
using CTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr CTables MakeTables()
{
    CTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables[0][i] = c;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
    }
    return tables;
}

constexpr CTables tables = MakeTables();

inline uint32_t LoadLittle32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

uint32_t UpdateByTables(uint32_t crc, const uint8_t* p, uint64_t count)
{
    // Sixteen bytes per round; the result is the same as byte by byte.
    while (count >= 16) {
        const uint32_t w0 = LoadLittle32(p) ^ crc;
        const uint32_t w1 = LoadLittle32(p + 4);
        const uint32_t w2 = LoadLittle32(p + 8);
        const uint32_t w3 = LoadLittle32(p + 12);
        crc = tables[15][w0 & 0xFF] ^ tables[14][(w0 >> 8) & 0xFF] ^ tables[13][(w0 >> 16) & 0xFF] ^ tables[12][w0 >> 24] ^
              tables[11][w1 & 0xFF] ^ tables[10][(w1 >> 8) & 0xFF] ^ tables[9][(w1 >> 16) & 0xFF] ^ tables[8][w1 >> 24] ^
              tables[7][w2 & 0xFF] ^ tables[6][(w2 >> 8) & 0xFF] ^ tables[5][(w2 >> 16) & 0xFF] ^ tables[4][w2 >> 24] ^
              tables[3][w3 & 0xFF] ^ tables[2][(w3 >> 8) & 0xFF] ^ tables[1][(w3 >> 16) & 0xFF] ^ tables[0][w3 >> 24];
        p += 16;
        count -= 16;
    }
    while (count != 0) {
        crc = (crc >> 8) ^ tables[0][(crc ^ *p) & 0xFF];
        ++p;
        --count;
    }
    return crc;
}

#if DUNMARCH_CHECKSUM_CLMUL

// Long runs are folded 128 bits at a time with carry-less multiplication.
// A 16-byte block is the polynomial whose first message bit has the highest
// degree; folding it forward by D bits multiplies it by x^D. Each 64-bit half
// is multiplied by a constant x^n mod P, and the fold constants are worked
// out here from the polynomial rather than written down.

// x^n mod P with bit d the coefficient of x^d (P = x^32 + 0x04C11DB7).
constexpr uint32_t PowerModP(uint32_t n)
{
    uint32_t r = 1;
    for (uint32_t i = 0; i < n; ++i)
        r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
    return r;
}

constexpr uint32_t Reverse32(uint32_t v)
{
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i)
        r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

// The constant for a half whose product must be multiplied by x^n: the
// product of two 64-bit halves comes out one degree short, and the constant
// is stored with the coefficient of x^d at bit 63 - d.
constexpr uint64_t FoldConstant(uint32_t n)
{
    return uint64_t(Reverse32(PowerModP(n - 1))) << 32;
}

// Folding by D bits: the first half moves by D + 64, the second by D.
constexpr uint64_t fold512First = FoldConstant(512 + 64);
constexpr uint64_t fold512Second = FoldConstant(512);
constexpr uint64_t fold128First = FoldConstant(128 + 64);
constexpr uint64_t fold128Second = FoldConstant(128);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i block, __m128i constants)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00), _mm_clmulepi64_si128(block, constants, 0x11));
}

__attribute__((target("pclmul,sse2"))) uint32_t UpdateByFolding(uint32_t crc, const uint8_t* p, uint64_t count)
{
    const __m128i k512 = _mm_set_epi64x(int64_t(fold512Second), int64_t(fold512First));
    const __m128i k128 = _mm_set_epi64x(int64_t(fold128Second), int64_t(fold128First));

    // The start value joins the first four bytes, as it would byte by byte.
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    p += 64;
    count -= 64;
    while (count >= 64) {
        x0 = _mm_xor_si128(Fold(x0, k512), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        x1 = _mm_xor_si128(Fold(x1, k512), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        x2 = _mm_xor_si128(Fold(x2, k512), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        x3 = _mm_xor_si128(Fold(x3, k512), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
        p += 64;
        count -= 64;
    }
    __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
    x = _mm_xor_si128(Fold(x, k128), x2);
    x = _mm_xor_si128(Fold(x, k128), x3);
    while (count >= 16) {
        x = _mm_xor_si128(Fold(x, k128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        count -= 16;
    }

    // The folded block stands for everything so far: its checksum from 0 is
    // the checksum of the run up to here.
    uint8_t folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x);
    crc = UpdateByTables(0, folded, 16);
    return UpdateByTables(crc, p, count);
}

#endif

}  // namespace

uint32_t CBaseChecksum32::Update(uint32_t start, const void* buffer, uint64_t count)
{
    if (buffer == nullptr)
        return start;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
#if DUNMARCH_CHECKSUM_CLMUL
    // Every processor with carry-less multiply also has SSE2.
    if (count >= 64 && BaseCpuHasCarrylessMultiply())
        return UpdateByFolding(start, p, count);
#endif
    return UpdateByTables(start, p, count);
}

void CBaseChecksum32::Write(const void* buffer, uint32_t count)
{
    value = Update(value, buffer, count);
}
