/*
 * Checks the texel codec against bytes and values worked out by hand, from single texels and half
 * floats to DXT blocks and whole regions. The tests call free functions on local arrays, need no
 * device and share no state, so they can run in any order. Decoding is pinned to fixed values
 * first; the round trip then feeds decoded texels back to the encoder and compares bytes. DXT data
 * is only decoded, since encoding a DXT1 region is expected to be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/d3d9/core/D3D9Codec.h"

namespace {

using namespace platform::d3d9;

TEST(D3D9Codec, TexelsDecodeAsDirect3DSamplesThem)
{
    // Bytes stand in memory order, lowest first, so A8R8G8B8 is listed as blue, green, red, alpha.
    // Channels a format lacks still get a value: alpha is 1, A8 has black colour, luminance fills
    // all three colours, and R16F leaves green and blue at 1. In V8U8 0x81 is -127, which over 127
    // gives -1. The D24S8 value is 0x80000080, whose upper 24 bits are the depth and whose low
    // stencil byte must not show.
    const struct {
        D3DFORMAT format;
        std::vector<uint8_t> bytes;
        float r, g, b, a;
    } cases[] = {
        {D3DFMT_A8R8G8B8, {0x20, 0x40, 0xFF, 0x80}, 1.0f, 64 / 255.0f, 32 / 255.0f, 128 / 255.0f},
        {D3DFMT_X8R8G8B8, {0x20, 0x40, 0xFF, 0x00}, 1.0f, 64 / 255.0f, 32 / 255.0f, 1.0f},
        {D3DFMT_R8G8B8, {0x00, 0x00, 0xFF}, 1.0f, 0.0f, 0.0f, 1.0f},
        {D3DFMT_R5G6B5, {0x1F, 0x00}, 0.0f, 0.0f, 1.0f, 1.0f},
        {D3DFMT_A1R5G5B5, {0x00, 0xFC}, 1.0f, 0.0f, 0.0f, 1.0f},
        {D3DFMT_A4R4G4B4, {0x0F, 0x80}, 0.0f, 0.0f, 1.0f, 8 / 15.0f},
        {D3DFMT_A8, {0x33}, 0.0f, 0.0f, 0.0f, 0.2f},
        {D3DFMT_L8, {0x33}, 0.2f, 0.2f, 0.2f, 1.0f},
        {D3DFMT_A8L8, {0x33, 0x66}, 0.2f, 0.2f, 0.2f, 0.4f},
        {D3DFMT_L16, {0xFF, 0xFF}, 1.0f, 1.0f, 1.0f, 1.0f},
        {D3DFMT_V8U8, {0x81, 0x7F}, -1.0f, 1.0f, 1.0f, 1.0f},
        {D3DFMT_G16R16, {0xFF, 0xFF, 0x00, 0x00}, 1.0f, 0.0f, 1.0f, 1.0f},
        {D3DFMT_R16F, {0x00, 0xC0}, -2.0f, 1.0f, 1.0f, 1.0f},
        {D3DFMT_G16R16F, {0x00, 0x38, 0x00, 0x3C}, 0.5f, 1.0f, 1.0f, 1.0f},
        {D3DFMT_R32F, {0x00, 0x00, 0x40, 0x40}, 3.0f, 1.0f, 1.0f, 1.0f},
        {D3DFMT_D16, {0xFF, 0xFF}, 1.0f, 1.0f, 1.0f, 1.0f},
        {D3DFMT_D24S8, {0x80, 0x00, 0x00, 0x80}, 0x800000 / 16777215.0f, 0x800000 / 16777215.0f,
         0x800000 / 16777215.0f, 1.0f},
    };
    for (const auto& c : cases) {
        float rgba[4];
        DecodeTexel(c.format, c.bytes.data(), rgba);
        EXPECT_NEAR(rgba[0], c.r, 1e-6f) << c.format;
        EXPECT_NEAR(rgba[1], c.g, 1e-6f) << c.format;
        EXPECT_NEAR(rgba[2], c.b, 1e-6f) << c.format;
        EXPECT_NEAR(rgba[3], c.a, 1e-6f) << c.format;
    }
}

TEST(D3D9Codec, EveryUncompressedFormatRoundTripsItsOwnBytes)
{
    // X8R8G8B8 can't be in this list: its spare byte is encoded as 0xFF whatever it held before,
    // so arbitrary bytes would not come back.
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                 D3DFMT_A8,       D3DFMT_A8L8,   D3DFMT_L8,       D3DFMT_L16,
                                 D3DFMT_G16R16,   D3DFMT_R16F,   D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F,
                                 D3DFMT_R32F,     D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_D16};
    for (D3DFORMAT format : formats) {
        const FormatInfo* info = FindFormat(format);
        ASSERT_NE(info, nullptr);
        for (uint32_t seed = 1; seed < 200; ++seed) {
            uint8_t bytes[16], again[16] = {};
            for (UINT i = 0; i < info->bytes; ++i) {
                // Odd bytes are shifted by one so that neighbours don't simply step by 101: seed 1
                // gives 37 and then (37 + 101) >> 1 = 69.
                bytes[i] = uint8_t((seed * 37 + i * 101) >> (i & 1));
            }
            if (format == D3DFMT_R16F || format == D3DFMT_G16R16F || format == D3DFMT_A16B16G16R16F) {
                for (UINT i = 1; i < info->bytes; i += 2) {
                    // In the high byte of a half, 0x7B clears the sign and the lowest exponent
                    // bit. The exponent then stays at 30 or below, and 31 is the one that marks
                    // infinity and NaN.
                    bytes[i] &= 0x7B;  // finite halves only: NaN payloads need not survive
                }
            }
            if (format == D3DFMT_R32F || format == D3DFMT_G32R32F || format == D3DFMT_A32B32G32R32F) {
                for (UINT i = 3; i < info->bytes; i += 4) {
                    // In the top byte of a float, 0x3F clears the sign and the highest exponent
                    // bit. The exponent is then at most 127, so values stay below 2 and are never
                    // infinite or NaN.
                    bytes[i] &= 0x3F;
                }
            }
            float rgba[4];
            DecodeTexel(format, bytes, rgba);
            EncodeTexel(format, rgba, again);
            ASSERT_EQ(std::memcmp(bytes, again, info->bytes), 0) << "format " << format << " seed " << seed;
        }
    }
}

TEST(D3D9Codec, EncodingRoundsAndClamps)
{
    uint8_t b[4];
    const float over[4] = {2.0f, -1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()};
    EncodeTexel(D3DFMT_A8R8G8B8, over, b);
    EXPECT_EQ(b[2], 0xFF);
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(b[0], 0x80);  // 127.5 rounds up
    EXPECT_EQ(b[3], 0x00);  // NaN encodes as 0
    EncodeTexel(D3DFMT_X8R8G8B8, over, b);
    // Alpha is still NaN in the input, yet the spare byte is written as 0xFF and not as 0.
    EXPECT_EQ(b[3], 0xFF);
}

TEST(D3D9Codec, HalfFloatsRoundToNearestEven)
{
    EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
    EXPECT_EQ(FloatToHalf(-2.0f), 0xC000);
    EXPECT_EQ(FloatToHalf(65504.0f), 0x7BFF);
    // 65520 lies midway between 65504, the largest finite half, and 65536. The tie goes to the
    // even side, which is already infinity.
    EXPECT_EQ(FloatToHalf(65520.0f), 0x7C00);  // overflows to infinity
    EXPECT_EQ(FloatToHalf(1.0f + 1.0f / 2048.0f), 0x3C00);  // a tie rounds to even
    // Halves just above 1 are 1/1024 apart, so this is a tie between 0x3C01 and 0x3C02. It goes up
    // to the even one, while the tie in the line before goes down.
    EXPECT_EQ(FloatToHalf(1.0f + 3.0f / 2048.0f), 0x3C02);
    EXPECT_EQ(FloatToHalf(std::ldexp(1.0f, -24)), 0x0001);  // smallest subnormal
    // A quarter of the smallest subnormal is nearer to 0 than to 0x0001.
    EXPECT_EQ(FloatToHalf(std::ldexp(1.0f, -26)), 0x0000);
    EXPECT_EQ(FloatToHalf(-std::numeric_limits<float>::infinity()), 0xFC00);
    EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(std::numeric_limits<float>::quiet_NaN()))));
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    // The exponent bits give 1/4 and the mantissa is 341, so the value is (1 + 341/1024) / 4,
    // which a float holds exactly.
    EXPECT_EQ(HalfToFloat(0x3555), 0.333251953125f);
}

TEST(D3D9Codec, Dxt1ThreeColourModeHasTransparentBlack)
{
    // c0 = 0x001F (blue) <= c1 = 0xF800 (red): three colours and transparent black.
    const uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};  // indices 0,1,2,3 per row
    uint8_t texels[16][4];
    DecodeDxtBlock(D3DFMT_DXT1, block, texels);
    // The third colour is the mean of blue and red: 127.5 in both channels, rounded up to 128.
    const uint8_t expected[4][4] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {128, 0, 128, 255}, {0, 0, 0, 0}};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(texels[i][c], expected[i % 4][c]) << "texel " << i << " channel " << c;
        }
    }
    // The same end points swapped: four colours, all opaque, thirds between.
    const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    DecodeDxtBlock(D3DFMT_DXT1, four, texels);
    // Index 2 is two thirds of the first end point and one third of the second: red 2 * 255 / 3 =
    // 170, blue 255 / 3 = 85.
    EXPECT_EQ(texels[2][0], 170);
    EXPECT_EQ(texels[2][2], 85);
    EXPECT_EQ(texels[3][0], 85);
    EXPECT_EQ(texels[3][3], 255);
}

TEST(D3D9Codec, Dxt3And5Alpha)
{
    uint8_t block[16] = {};
    // Explicit alpha: texel 0 nibble 0x1, texel 1 nibble 0xF.
    block[0] = 0xF1;
    uint8_t texels[16][4];
    DecodeDxtBlock(D3DFMT_DXT3, block, texels);
    // A nibble is widened by 17, so 0x1 becomes 17 and 0xF becomes 255.
    EXPECT_EQ(texels[0][3], 17);
    EXPECT_EQ(texels[1][3], 255);
    EXPECT_EQ(texels[2][3], 0);

    // Interpolated alpha, eight-value mode: a0 = 255 > a1 = 0.
    uint8_t dxt5[16] = {255, 0};
    // Texel 0 index 1 (a1), texel 1 index 2 ((6 * 255 + 0) / 7 = 219).
    dxt5[2] = 0x01 | (0x02 << 3);
    DecodeDxtBlock(D3DFMT_DXT5, dxt5, texels);
    EXPECT_EQ(texels[0][3], 0);
    EXPECT_EQ(texels[1][3], 219);
    EXPECT_EQ(texels[2][3], 255);
    // Six-value mode (a0 <= a1): indices 6 and 7 are 0 and 255.
    uint8_t six[16] = {10, 20};
    six[2] = 0x06 | (0x07 << 3);
    DecodeDxtBlock(D3DFMT_DXT4, six, texels);
    EXPECT_EQ(texels[0][3], 0);
    EXPECT_EQ(texels[1][3], 255);
    EXPECT_EQ(texels[2][3], 10);
    // DXT3 and DXT5 colour blocks never use three-colour mode.
    uint8_t colour[16] = {};
    // The end points are 0x001F and 0xF800, the ascending order that selects three colours in
    // DXT1. Byte 12 gives texel 0 index 3, which would be black there.
    colour[8] = 0x1F;
    colour[11] = 0xF8;
    colour[12] = 0x03;
    DecodeDxtBlock(D3DFMT_DXT5, colour, texels);
    EXPECT_EQ(texels[0][0], 170);  // index 3 is a third of the way from c1, not black
}

TEST(D3D9Codec, RegionsAndPitches)
{
    // Ten texels need three blocks of four: 3 * 8 = 24 bytes for DXT1 and 3 * 16 = 48 for DXT5.
    EXPECT_EQ(FormatRowPitch(D3DFMT_DXT1, 10), 24u);
    EXPECT_EQ(FormatRowPitch(D3DFMT_DXT5, 10), 48u);
    EXPECT_EQ(FormatRowCount(D3DFMT_DXT5, 10), 3u);
    EXPECT_EQ(FormatRowPitch(D3DFMT_A16B16G16R16F, 3), 24u);
    EXPECT_EQ(FormatRowPitch(D3DFMT_INDEX16, 3), 0u);

    // A 6 x 5 DXT1 region keeps only the texels inside it.
    std::vector<uint8_t> blocks(2 * 2 * 8, 0xFF);
    // The buffer holds exactly 6 x 5 texels while the 2 x 2 blocks cover 8 x 8. Decoded colours
    // lie between 0 and 1, so a remaining -7 marks a texel that was skipped.
    std::vector<float> rgba(6 * 5 * 4, -7.0f);
    ASSERT_EQ(DecodeRegion(D3DFMT_DXT1, blocks.data(), 16, 6, 5, rgba.data()), S_OK);
    for (float v : rgba) {
        ASSERT_NE(v, -7.0f);
    }
    std::vector<uint8_t> out(64);
    EXPECT_EQ(EncodeRegion(D3DFMT_DXT1, rgba.data(), 4, 4, out.data(), 8), E_NOTIMPL);
    EXPECT_EQ(EncodeRegion(D3DFMT_INDEX16, rgba.data(), 1, 1, out.data(), 2), E_INVALIDARG);
    // Pitch with padding: the second row starts after it.
    const uint8_t padded[2 * 6] = {10, 20, 0xEE, 0xEE, 0xEE, 0xEE, 30, 40};
    float grey[4 * 4];
    ASSERT_EQ(DecodeRegion(D3DFMT_L8, padded, 6, 2, 2, grey), S_OK);
    // The output is packed without padding: row 1 starts at float 2 * 4 = 8 and comes from byte 6,
    // the 30 behind the 0xEE filler.
    EXPECT_NEAR(grey[8], 30 / 255.0f, 1e-6f);
}

}  // namespace
