// DXT compression: block layouts, the index rules, and the output read back
// through the pixel-format codec's decoder.
#include "tools/visual/ToolLightMapImages.h"
#include "visual/ICmCreateDXT.h"

#include "platform/d3d9/core/D3D9Codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Visual::CICmCreateDXT;
using Visual::CICmCreateDXTC;

using Image = std::vector<uint8_t>;

Image Uniform(int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    return Tools::UniformLightMapPixels(uint32_t(width), uint32_t(height), b, g, r, a);
}

// Runs one compressor and returns just the bytes it reports. The buffer has one byte per pixel,
// which is what DXT5 needs and twice what DXT1 needs, plus 16 spare. The sides must be positive,
// since they size the buffer.
std::vector<uint8_t> Compress(CICmCreateDXT& kind, const Image& image, int32_t width, int32_t height,
                              bool alpha, uint32_t* written = nullptr)
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height + 16, 0xCD);
    const uint32_t n = kind.Compress(image.data(), out.data(), width, height, alpha);
    if (written) *written = n;
    out.resize(n);
    return out;
}

// Reads a little-endian 16-bit value, the order in which a DXT block stores its colour endpoints:
// bytes 0x34, 0x12 give 0x1234.
uint16_t U16(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Takes the channels in the images' byte order, blue first, but packs red into the top bits. Blue
// 0x53, green 0x9E and red 0x21 give 10, 39 and 4, packed as 0x24EA.
uint16_t Rgb565(int32_t b, int32_t g, int32_t r)
{
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

TEST(ICmCreateDXTTest, AllZeroBlockInBothModes)
{
    CICmCreateDXTC kind;
    const Image zero = Uniform(4, 4, 0, 0, 0, 0);
    EXPECT_EQ(Compress(kind, zero, 4, 4, false), std::vector<uint8_t>(8, 0));
    // The alpha block comes first, two endpoints and six index bytes, followed by the eight colour
    // bytes. The alpha indices are not zero even for a zero image, because a value at the low
    // endpoint takes index 1.
    const std::vector<uint8_t> expected = {0, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Compress(kind, zero, 4, 4, true), expected);
}

TEST(ICmCreateDXTTest, UniformBlockHasEqualEndpointsAndFirstIndices)
{
    CICmCreateDXTC kind;
    const Image image = Uniform(4, 4, 0x53, 0x9E, 0x21, 0x7B);
    const auto dxt1 = Compress(kind, image, 4, 4, false);
    ASSERT_EQ(dxt1.size(), 8u);
    EXPECT_EQ(U16(dxt1, 0), U16(dxt1, 2));
    EXPECT_EQ(U16(dxt1, 0), Rgb565(0x53, 0x9E, 0x21));
    // Joining the four index bytes checks all sixteen 2-bit indices at once. Index 0 names the
    // first endpoint; with equal endpoints a DXT1 decoder uses its three-colour mode, where index
    // 3 would be transparent black.
    EXPECT_EQ(dxt1[4] | dxt1[5] | dxt1[6] | dxt1[7], 0);

    const auto dxt5 = Compress(kind, image, 4, 4, true);
    ASSERT_EQ(dxt5.size(), 16u);
    EXPECT_EQ(dxt5[0], 0x7B);
    EXPECT_EQ(dxt5[1], 0x7B);
    // Index 1 in 3-bit fields, lowest bits first, repeats every eight pixels, so the same three
    // bytes appear twice.
    const std::vector<uint8_t> allOnes = {0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    EXPECT_EQ(std::vector<uint8_t>(dxt5.begin() + 2, dxt5.begin() + 8), allOnes);
    // The colour half of a DXT5 block must be byte for byte the DXT1 block of the same pixels.
    EXPECT_EQ(std::vector<uint8_t>(dxt5.begin() + 8, dxt5.end()), dxt1);
}

TEST(ICmCreateDXTTest, AlphaIndexStep)
{
    // Index 0 is the maximum, 1 the minimum, and 2 to 7 step down between them. For 0..70 the
    // levels are 70, 60, 50, 40, 30, 20, 10, 0 and the thresholds are their midpoints. A value on
    // a threshold goes to the lower level: 65 takes index 2 (60) while 66 takes index 0 (70), and
    // 5 takes index 1 while 6 takes index 7.
    struct Case {
        uint8_t alpha;
        uint8_t index;
    };
    // Thresholds for 0..70: 5, 65, 55, 45, 35, 25, 15.
    const Case cases[] = {{60, 2}, {70, 0}, {0, 1}, {66, 0}, {65, 2}, {15, 7}, {16, 6}, {5, 1}, {6, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(Visual::DxtAlphaIndex(c.alpha, 0, 70), c.index) << int(c.alpha);
    }
}

TEST(ICmCreateDXTTest, AlphaBlockPacksIndicesInPixelOrder)
{
    // Alpha 0 in pixel 0 and 255 elsewhere: box 0..255, inset 7 -> 7..248.
    Image image = Uniform(4, 4, 0, 0, 0, 255);
    image[3] = 0;
    CICmCreateDXTC kind;
    const auto dxt5 = Compress(kind, image, 4, 4, true);
    ASSERT_EQ(dxt5.size(), 16u);
    // The larger alpha is stored first, which selects DXT5's eight-level mode. Alphas 255 and 0
    // now lie outside 7..248 and still have to land on the end indices.
    EXPECT_EQ(dxt5[0], 248);
    EXPECT_EQ(dxt5[1], 7);
    // Pixel 0 index 1, the rest index 0.
    EXPECT_EQ(dxt5[2], 0x01);
    for (int32_t i = 3; i < 8; ++i) EXPECT_EQ(dxt5[i], 0) << i;
}

TEST(ICmCreateDXTTest, WhiteEndpointsExpandToFullIntensity)
{
    CICmCreateDXTC kind;
    const auto dxt1 = Compress(kind, Uniform(4, 4, 255, 255, 255, 255), 4, 4, false);
    ASSERT_EQ(dxt1.size(), 8u);
    // White keeps only 5 or 6 bits per channel here. The decoder fills the low bits by repeating
    // the top ones, 0xF8 | 0x07 = 0xFF, so full intensity comes back.
    EXPECT_EQ(U16(dxt1, 0), 0xFFFF);
    EXPECT_EQ(U16(dxt1, 2), 0xFFFF);
    uint8_t rgba[16][4];
    platform::d3d9::DecodeDxtBlock(D3DFMT_DXT1, dxt1.data(), rgba);
    for (const auto& texel : rgba) {
        EXPECT_EQ(texel[0], 255);
        EXPECT_EQ(texel[1], 255);
        EXPECT_EQ(texel[2], 255);
    }
}

TEST(ICmCreateDXTTest, BlocksSideBySideLeftFirst)
{
    Image image = Uniform(8, 4, 0, 0, 0, 0);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 4; x < 8; ++x) {
            // Rows are eight pixels long, so the right block's pixels are not contiguous; the
            // compressor has to step by the image's row, not the block's.
            uint8_t* p = &image[(y * 8 + x) * 4];
            p[0] = 255;
            p[3] = 200;
        }
    }
    CICmCreateDXTC kind;
    uint32_t written = 0;
    const auto dxt1 = Compress(kind, image, 8, 4, false, &written);
    EXPECT_EQ(written, 16u);
    EXPECT_EQ(U16(dxt1, 0), 0);
    EXPECT_EQ(U16(dxt1, 8), Rgb565(255, 0, 0));
    const auto dxt5 = Compress(kind, image, 8, 4, true, &written);
    EXPECT_EQ(written, 32u);
    EXPECT_EQ(dxt5[0], 0);
    EXPECT_EQ(dxt5[16], 200);
    // The second DXT5 block starts at 16 and its colour half eight bytes later, at 24.
    EXPECT_EQ(U16(dxt5, 24), Rgb565(255, 0, 0));
}

TEST(ICmCreateDXTTest, SidesNotMultiplesOfFourWriteNothing)
{
    CICmCreateDXTC kind;
    const Image image = Uniform(8, 8, 1, 2, 3, 4);
    std::vector<uint8_t> out(128, 0xCD);
    struct Case {
        int32_t width, height;
    };
    // Calls the compressor directly, because the helper would size its buffer from these sides and
    // then trim it to the returned count, hiding a stray write. The 0xCD fill shows that nothing
    // was touched.
    for (const Case c : {Case{6, 4}, Case{4, 6}, Case{0, 4}, Case{-4, 4}}) {
        EXPECT_EQ(kind.Compress(image.data(), out.data(), c.width, c.height, true), 0u);
        EXPECT_EQ(kind.Compress(image.data(), out.data(), c.width, c.height, false), 0u);
    }
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xCD; }));
}

// Endpoints are the RGB565 of the inset box of the masked block; every
// decoded texel lies between the expanded endpoints.
void ExpectFitsBox(const Image& block)
{
    uint8_t lo[3] = {255, 255, 255};
    uint8_t hi[3] = {0, 0, 0};
    // Blue, green, red: the bits that survive in RGB565. Masking before taking the box means
    // differences the format cannot hold do not widen it.
    const uint8_t masks[3] = {0xF8, 0xFC, 0xF8};
    for (int32_t p = 0; p < 16; ++p) {
        for (int32_t c = 0; c < 3; ++c) {
            const uint8_t v = block[p * 4 + c] & masks[c];
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    }
    for (int32_t c = 0; c < 3; ++c) {
        // The box shrinks by 1/32 of its range at each end. Blue from 0x20 to 0xE0 spans 192, so
        // the inset is 6 and the box becomes 38..218. A range below 32 is not inset.
        const int32_t inset = (hi[c] - lo[c]) >> 5;
        lo[c] = static_cast<uint8_t>(lo[c] + inset);
        hi[c] = static_cast<uint8_t>(hi[c] - inset);
    }
    CICmCreateDXTC kind;
    const auto dxt1 = Compress(kind, block, 4, 4, false);
    ASSERT_EQ(dxt1.size(), 8u);
    // The box maximum goes first. Being at least as large in every channel, it also packs to the
    // larger number, which selects DXT1's four-colour mode whenever the endpoints differ.
    EXPECT_EQ(U16(dxt1, 0), Rgb565(hi[0], hi[1], hi[2]));
    EXPECT_EQ(U16(dxt1, 2), Rgb565(lo[0], lo[1], lo[2]));
    const int32_t shifts[3] = {5, 6, 5};
    uint8_t rgba[16][4];
    platform::d3d9::DecodeDxtBlock(D3DFMT_DXT1, dxt1.data(), rgba);
    for (int32_t p = 0; p < 16; ++p) {
        for (int32_t c = 0; c < 3; ++c) {
            // Expands an endpoint as the decoder does, repeating the top bits in the low ones. The
            // blue maximum 218 becomes 216 | 6 = 222 and the minimum 38 becomes 32 | 1 = 33.
            const int32_t low = (lo[c] & masks[c]) | (lo[c] >> shifts[c]);
            const int32_t high = (hi[c] & masks[c]) | (hi[c] >> shifts[c]);
            // Decoded texels are red first while the images are blue first, so the channel index
            // is mirrored.
            const int32_t decoded = rgba[p][2 - c];
            EXPECT_GE(decoded, low) << "pixel " << p << " channel " << c;
            EXPECT_LE(decoded, high) << "pixel " << p << " channel " << c;
        }
    }
}

TEST(ICmCreateDXTTest, TwoColourBlockDecodesToItsEndpoints)
{
    // The brighter colour is the box maximum in every channel.
    Image block = Uniform(4, 4, 0x20, 0x44, 0x30, 255);
    // At least one bright pixel in each row, so every index byte mixes both endpoints.
    for (int32_t p : {1, 4, 6, 11, 15}) {
        block[p * 4 + 0] = 0xE0;
        block[p * 4 + 1] = 0xF0;
        block[p * 4 + 2] = 0xB8;
    }
    ExpectFitsBox(block);
    CICmCreateDXTC kind;
    const auto dxt1 = Compress(kind, block, 4, 4, false);
    uint8_t rgba[16][4];
    platform::d3d9::DecodeDxtBlock(D3DFMT_DXT1, dxt1.data(), rgba);
    // Each pixel decodes to the endpoint its colour made, not a mix.
    for (int32_t p = 0; p < 16; ++p) {
        const bool second = block[p * 4] == 0xE0;
        // Each row has one index byte, with two bits per pixel from the low end: pixel 6 is in
        // byte 5, bits 4 and 5.
        const uint32_t index = (dxt1[4 + p / 4] >> (2 * (p % 4))) & 3u;
        EXPECT_EQ(index, second ? 0u : 1u) << p;
        EXPECT_EQ(rgba[p][2] > 0x80, second) << p;
    }
}

TEST(ICmCreateDXTTest, GradientBlockDecodesInsideItsBox)
{
    Image block(64);
    // Blue climbs from 0 to 255 while green falls from 200 to 65, so the colours do not follow the
    // box diagonal. No exact texels can be expected, only that they stay within the box.
    for (int32_t p = 0; p < 16; ++p) {
        block[p * 4 + 0] = static_cast<uint8_t>(17 * p);
        block[p * 4 + 1] = static_cast<uint8_t>(200 - 9 * p);
        block[p * 4 + 2] = static_cast<uint8_t>(60 + 3 * (p % 4) + 25 * (p / 4));
        block[p * 4 + 3] = 255;
    }
    ExpectFitsBox(block);
}

TEST(ICmCreateDXTTest, FactoryAnswersAKindForEveryChoice)
{
    for (const bool sse2 : {true, false}) {
        for (const bool mmx : {true, false}) {
            // The factory returns a raw pointer that the caller must delete, whichever kind it
            // picked.
            std::unique_ptr<CICmCreateDXT> kind(Visual::CreateDXTCompressor(sse2, mmx));
            ASSERT_NE(kind, nullptr);
            EXPECT_EQ(Compress(*kind, Uniform(4, 4, 0, 0, 0, 0), 4, 4, false), std::vector<uint8_t>(8, 0));
        }
    }
}

}  // namespace

namespace {

// Images that exercise every rule: random bytes, gradients, two-level and
// flat blocks, extremes.
std::vector<uint8_t> PatternImage(uint32_t seed, int32_t width, int32_t height)
{
    std::vector<uint8_t> image(static_cast<size_t>(width) * height * 4);
    uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state] {
        // Unsigned arithmetic wraps, so a seed gives the same image on every run. The top byte is
        // used because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    // Pattern 3 takes its base from x / 4 and y / 4, so it is constant within a block and only
    // 0..3 of noise remains, too little for an inset. Pattern 4 stays within 120..135.
    const uint32_t pattern = seed % 5;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &image[(static_cast<size_t>(y) * width + x) * 4];
            for (int32_t c = 0; c < 4; ++c) {
                switch (pattern) {
                case 0: p[c] = next(); break;
                case 1: p[c] = static_cast<uint8_t>(x * (c + 1) + y * (3 - c)); break;
                case 2: p[c] = (next() & 1) ? 255 : 0; break;
                case 3: p[c] = static_cast<uint8_t>(((x / 4 + y / 4) * 37 + c * 11) + (next() & 3)); break;
                default: p[c] = static_cast<uint8_t>(128 + (next() & 15) - 8); break;
                }
            }
        }
    }
    return image;
}

TEST(ICmCreateDXTKindsTest, EveryKindWritesThePlainKindsBytes)
{
    // Without SSE2 this list stays empty and there is nothing to compare with the plain kind.
    std::vector<std::unique_ptr<CICmCreateDXT>> kinds;
#if defined(__SSE2__)
    kinds.emplace_back(new Visual::CICmCreateDXTSS2());
    kinds.emplace_back(new Visual::CICmCreateDXTMMX());
#endif
    CICmCreateDXTC plain;
    uint32_t state = 12345;
    for (uint32_t i = 0; i < 200; ++i) {
        state = state * 1664525u + 1013904223u;
        // Sides are multiples of 4 from 4 to 256. Any other side makes every kind write nothing,
        // and two empty results would compare equal.
        const int32_t width = 4 * (1 + static_cast<int32_t>((state >> 8) % 64));
        const int32_t height = 4 * (1 + static_cast<int32_t>((state >> 20) % 64));
        const std::vector<uint8_t> image = PatternImage(i, width, height);
        for (const bool alpha : {false, true}) {
            const std::vector<uint8_t> expected = Compress(plain, image, width, height, alpha);
            for (const auto& kind : kinds) {
                ASSERT_EQ(Compress(*kind, image, width, height, alpha), expected)
                    << "image " << i << " " << width << "x" << height << " alpha " << alpha;
            }
        }
    }
}

TEST(ICmCreateDXTKindsTest, FactoryPicksTheKind)
{
    std::unique_ptr<CICmCreateDXT> sse2(Visual::CreateDXTCompressor(true, false));
    std::unique_ptr<CICmCreateDXT> sse2mmx(Visual::CreateDXTCompressor(true, true));
    std::unique_ptr<CICmCreateDXT> mmx(Visual::CreateDXTCompressor(false, true));
    std::unique_ptr<CICmCreateDXT> plain(Visual::CreateDXTCompressor(false, false));
#if defined(__SSE2__)
    EXPECT_NE(dynamic_cast<Visual::CICmCreateDXTMMX*>(mmx.get()), nullptr);
    EXPECT_NE(dynamic_cast<Visual::CICmCreateDXTSS2*>(sse2.get()), nullptr);
    // With both flags set SSE2 wins; the MMX kind is chosen only when SSE2 is off.
    EXPECT_NE(dynamic_cast<Visual::CICmCreateDXTSS2*>(sse2mmx.get()), nullptr);
#endif
    EXPECT_NE(dynamic_cast<CICmCreateDXTC*>(plain.get()), nullptr);
}

}  // namespace
