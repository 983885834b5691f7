// The light-map image codec: round trips through libpgf, the growing
// buffer, channel swapping and refused images.
#include "visual/LightMapImageCodec.h"

#include "tests/support/TestAllocations.h"
#include "tools/visual/ToolLightMapImages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>


namespace {

using Visual::CLightMapImageCodec;

// A different slope per channel, so a swapped or shifted channel shows.
std::vector<uint8_t> Gradient(uint32_t width, uint32_t height, uint32_t channels)
{
    return Tools::LightMapPixels(Tools::ELightMapPattern::Gradient, width, height, channels);
}

// Returns a copy of the result, because the codec owns its buffer and is gone when this function
// ends. The check is EXPECT since a fatal assertion cannot be used in a function that returns a
// value.
std::vector<uint8_t> Encoded(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                             uint32_t channels, uint32_t quality)
{
    CLightMapImageCodec codec;
    EXPECT_TRUE(codec.Encode(pixels.data(), static_cast<uint32_t>(pixels.size()), width, height, channels,
                             quality, false));
    return {codec.Buffer(), codec.Buffer() + codec.ResultBytes()};
}

TEST(LightMapImageCodecTest, FourChannelsLosslessRoundTrip)
{
    const auto pixels = Gradient(64, 32, 4);
    const auto image = Encoded(pixels, 64, 32, 4, 0);
    ASSERT_GT(image.size(), 16u);
    CLightMapImageCodec codec;
    // Decode gets no sizes from the caller; width, height, channels and quality all come out of
    // the image's own header.
    ASSERT_TRUE(codec.Decode(image.data(), static_cast<uint32_t>(image.size()), false));
    EXPECT_EQ(codec.Width(), 64u);
    EXPECT_EQ(codec.Height(), 32u);
    EXPECT_EQ(codec.Channels(), 4u);
    EXPECT_EQ(codec.Quality(), 0u);
    ASSERT_EQ(codec.ResultBytes(), pixels.size());
    // Quality 0 is lossless, so the comparison can be byte for byte.
    EXPECT_EQ(std::memcmp(codec.Buffer(), pixels.data(), pixels.size()), 0);
}

TEST(LightMapImageCodecTest, QualityAndThreeChannelsKeptInTheHeader)
{
    struct Case {
        uint32_t channels, quality;
    };
    for (const Case c : {Case{4, 3}, Case{3, 0}, Case{3, 3}}) {
        const auto pixels = Gradient(40, 24, c.channels);
        const auto image = Encoded(pixels, 40, 24, c.channels, c.quality);
        CLightMapImageCodec codec;
        ASSERT_TRUE(codec.Decode(image.data(), static_cast<uint32_t>(image.size()), false));
        EXPECT_EQ(codec.Width(), 40u);
        EXPECT_EQ(codec.Height(), 24u);
        EXPECT_EQ(codec.Channels(), c.channels);
        EXPECT_EQ(codec.Quality(), c.quality);
        EXPECT_EQ(codec.ResultBytes(), 40u * 24u * c.channels);
        // Above quality 0 the pixels may differ from the source, so for those cases only the
        // header values and the byte count are checked.
        if (c.quality == 0) {
            EXPECT_EQ(std::memcmp(codec.Buffer(), pixels.data(), pixels.size()), 0);
        }
    }
}

TEST(LightMapImageCodecTest, SmallerDecodeKeepsTheCapacity)
{
    const auto large = Encoded(Gradient(128, 64, 4), 128, 64, 4, 0);
    const auto small = Encoded(Gradient(16, 8, 4), 16, 8, 4, 0);
    CLightMapImageCodec codec;
    ASSERT_TRUE(codec.Decode(large.data(), static_cast<uint32_t>(large.size()), false));
    // The first decode sets the capacity to 128 x 64 x 4 = 32768 bytes. The second needs only 512
    // and must reuse the same memory, so a reader has to go by ResultBytes and not Capacity, as
    // older pixels may follow.
    const uint8_t* buffer = codec.Buffer();
    EXPECT_EQ(codec.Capacity(), 128u * 64u * 4u);
    ASSERT_TRUE(codec.Decode(small.data(), static_cast<uint32_t>(small.size()), false));
    EXPECT_EQ(codec.Capacity(), 128u * 64u * 4u);
    EXPECT_EQ(codec.Buffer(), buffer);
    EXPECT_EQ(codec.ResultBytes(), 16u * 8u * 4u);
}

TEST(LightMapImageCodecTest, SwappingReversesChannelsUnlessOrderIsKept)
{
    for (const uint32_t channels : {3u, 4u}) {
        const auto pixels = Gradient(16, 8, channels);
        const auto image = Encoded(pixels, 16, 8, channels, 0);
        // A swapping codec reverses the whole pixel, not just red and blue: four channels 0 1 2 3
        // come out as 3 2 1 0, which moves the last channel to the front.
        CLightMapImageCodec codec(true);
        ASSERT_TRUE(codec.Decode(image.data(), static_cast<uint32_t>(image.size()), false));
        for (size_t i = 0; i < pixels.size(); i += channels) {
            for (uint32_t c = 0; c < channels; ++c) {
                ASSERT_EQ(codec.Buffer()[i + c], pixels[i + channels - 1 - c]) << i << " " << c;
            }
        }
        // The last argument overrides the swapping for this one call. The codec is the same one,
        // so the override must also replace the reversed pixels of the decode before.
        ASSERT_TRUE(codec.Decode(image.data(), static_cast<uint32_t>(image.size()), true));
        EXPECT_EQ(std::memcmp(codec.Buffer(), pixels.data(), pixels.size()), 0);
    }
}

TEST(LightMapImageCodecTest, WriterImagesDecode)
{
    // These images come from the tools' own writer instead of Encode, so the decoder is not tested
    // only against its counterpart in the same class.
    for (const uint32_t channels : {3u, 4u}) {
        const auto pixels = Tools::LightMapPixels(Tools::ELightMapPattern::Noise, 24, 40, channels, 7);
        const auto image = Tools::WriteLightMapImage(pixels, 24, 40, channels, 0);
        CLightMapImageCodec codec;
        ASSERT_TRUE(codec.Decode(image.data(), static_cast<uint32_t>(image.size()), false));
        ASSERT_EQ(codec.ResultBytes(), pixels.size());
        EXPECT_EQ(std::memcmp(codec.Buffer(), pixels.data(), pixels.size()), 0);
    }
}

TEST(LightMapImageCodecTest, DamagedImagesAreRefused)
{
    using Tools::ELightMapDamage;
    const auto image = Tools::WriteLightMapImage(
        Tools::LightMapPixels(Tools::ELightMapPattern::HueSweep, 64, 32, 4), 64, 32, 4, 0);
    CLightMapImageCodec codec;
    ASSERT_TRUE(codec.Decode(image.data(), static_cast<uint32_t>(image.size()), false));
    // One codec serves all the damaged images. Its capacity after the good decode is compared
    // again further down, to show that no refused header made the buffer grow.
    const uint32_t capacity = codec.Capacity();

    EXPECT_FALSE(codec.Decode(nullptr, 0, false));
    for (const ELightMapDamage damage :
         {ELightMapDamage::CutInHeader, ELightMapDamage::CutShort, ELightMapDamage::HugeSides,
          ELightMapDamage::ZeroWidth, ELightMapDamage::TwoChannels, ELightMapDamage::SixteenBitChannels,
          ELightMapDamage::BadMagic}) {
        const auto bytes = Tools::DamageLightMapImage(image, damage);
        EXPECT_FALSE(codec.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), false))
            << static_cast<int>(damage);
        // A refusal has to clear the byte count; otherwise the caller would take the pixels of the
        // previous image for the result.
        EXPECT_EQ(codec.ResultBytes(), 0u) << static_cast<int>(damage);
    }
    // Two levels on a 1 x 5 image: libpgf would free memory it never took.
    auto tooManyLevels = Tools::WriteLightMapImage(Tools::LightMapPixels(Tools::ELightMapPattern::Noise, 1, 5, 4), 1, 5, 4, 0);
    ASSERT_GT(tooManyLevels.size(), 17u);
    // Byte 16 of the image holds the number of levels; the size check above keeps this write and
    // the one to byte 17 inside the vector.
    tooManyLevels[16] = 2;
    EXPECT_FALSE(codec.Decode(tooManyLevels.data(), static_cast<uint32_t>(tooManyLevels.size()), false));
    auto badQuality = image;
    // Byte 17 holds the quality, and 77 is outside the accepted range.
    badQuality[17] = 77;
    EXPECT_FALSE(codec.Decode(badQuality.data(), static_cast<uint32_t>(badQuality.size()), false));
    auto regions = image;
    regions[3] |= 8;  // regions of interest
    EXPECT_FALSE(codec.Decode(regions.data(), static_cast<uint32_t>(regions.size()), false));
    EXPECT_EQ(codec.Capacity(), capacity);
    // Flipped bytes inside a level may still decode, to other pixels; they
    // must not get past the sizes.
    const auto flipped = Tools::DamageLightMapImage(image, ELightMapDamage::FlippedLevelBytes);
    // Both outcomes are allowed, but nothing in between: either the full 8192 bytes or none.
    if (codec.Decode(flipped.data(), static_cast<uint32_t>(flipped.size()), false)) {
        EXPECT_EQ(codec.ResultBytes(), 64u * 32u * 4u);
    } else {
        EXPECT_EQ(codec.ResultBytes(), 0u);
    }
}

// An image whose sides were made smaller than its levels allow: libpgf never
// writes one (a level needs a shorter side of 5 x 2^level), and its inverse
// transform writes past its own blocks on it, out of the sanitizers' sight.
// Sides that still hold the level decode.
TEST(LightMapImageCodecTest, SidesTooShortForTheLevelsAreRefused)
{
    struct Case {
        uint32_t quality, width, height;
        bool accepted;
    };
    // With one level the shorter side must be at least 5 x 2 = 10. So 32 x 9 is refused and 32 x
    // 10 accepted, and either side can be the short one, as 9 x 16 shows. Quality does not change
    // the rule: at quality 4, 32 x 2 fails and 12 x 16 passes.
    const Case cases[] = {
        {0, 3, 3, false}, {0, 2, 3, false}, {0, 32, 9, false}, {0, 9, 16, false}, {4, 32, 2, false},
        {0, 10, 10, true}, {0, 32, 10, true},  {4, 12, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " quality " << c.quality);
        // Starts from a valid 32 x 16 image. Its shorter side allows one level, while a second
        // would need 20, so the header says 1 and only the sides have to be altered.
        auto image = Tools::WriteLightMapImage(Gradient(32, 16, 4), 32, 16, 4, c.quality);
        ASSERT_EQ(image[16], 1) << "one level";
        for (size_t i = 0; i < 4; ++i) {
            // Width is in bytes 8 to 11 and height in bytes 12 to 15, lowest byte first. The level
            // data stays that of the 32 x 16 image.
            image[8 + i] = static_cast<uint8_t>(c.width >> (8 * i));
            image[12 + i] = static_cast<uint8_t>(c.height >> (8 * i));
        }
        CLightMapImageCodec codec;
        EXPECT_EQ(codec.Decode(image.data(), static_cast<uint32_t>(image.size()), false), c.accepted);
        EXPECT_EQ(codec.ResultBytes(), c.accepted ? c.width * c.height * 4 : 0u);
    }
}

// libpgf sizes its buffers from what the header claims and finds the data
// missing only when it reads it; such claims are refused before it opens.
TEST(LightMapImageCodecTest, ClaimsBeyondTheBytesPresentAreRefusedBeforeLibpgfAllocates)
{
    using Tools::ELightMapDamage;
    const auto image = Tools::WriteLightMapImage(
        Tools::LightMapPixels(Tools::ELightMapPattern::HueSweep, 64, 32, 4), 64, 32, 4, 0);
    CLightMapImageCodec codec;
    // The image's own decode: its pixels and libpgf's subbands, far below 1 MiB.
    constexpr size_t kSmall = 1u << 20;
    TestResetLargestAllocation();
    ASSERT_TRUE(codec.Decode(image.data(), static_cast<uint32_t>(image.size()), false));
    // Measures an ordinary decode first, which shows that the limit leaves room for honest work
    // and that a larger allocation later can only come from a false claim.
    EXPECT_LT(TestLargestAllocation(), kSmall);
    for (const ELightMapDamage damage :
         {ELightMapDamage::LargestSides, ELightMapDamage::LargestSidesWithoutLevels,
          ELightMapDamage::LevelLengthPastTheEnd, ELightMapDamage::HeaderSizePastTheEnd, ELightMapDamage::CutShort}) {
        const auto bytes = Tools::DamageLightMapImage(image, damage);
        // Makes sure the damage really changed the image, since an unchanged copy would decode.
        ASSERT_NE(bytes, image);
        // Reset after the damaged copy is made, so the measurement covers the decode alone.
        TestResetLargestAllocation();
        EXPECT_FALSE(codec.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), false))
            << static_cast<int>(damage);
        EXPECT_LT(TestLargestAllocation(), kSmall) << static_cast<int>(damage);
        EXPECT_EQ(codec.ResultBytes(), 0u) << static_cast<int>(damage);
    }
    // Images whose data is there decode however small: a uniform 1024 x 1024
    // image of about 5 KB, and a level-less 2 x 2 image storing its values
    // as they are (one byte short is refused).
    const std::vector<uint8_t> grey(1024u * 1024u * 4u, 90);
    const auto uniform = Tools::WriteLightMapImage(grey, 1024, 1024, 4, 0);
    // Four MiB of pixels from under 16 KiB is a ratio above 256 to 1, so a refusal based simply on
    // pixels claimed per byte present would reject valid images.
    ASSERT_LT(uniform.size(), 16384u);
    ASSERT_TRUE(codec.Decode(uniform.data(), static_cast<uint32_t>(uniform.size()), false));
    EXPECT_EQ(std::memcmp(codec.Buffer(), grey.data(), grey.size()), 0);
    const auto tiny = Tools::WriteLightMapImage(Tools::LightMapPixels(Tools::ELightMapPattern::Noise, 2, 2, 3), 2, 2, 3, 0);
    ASSERT_EQ(tiny[16], 0) << "a 2 x 2 image has no levels";
    EXPECT_TRUE(codec.Decode(tiny.data(), static_cast<uint32_t>(tiny.size()), false));
    auto cut = tiny;
    // With no levels the 2 x 2 x 3 = 12 values are stored as they are, so the exact size is known
    // and one missing byte is enough to refuse.
    cut.pop_back();
    EXPECT_FALSE(codec.Decode(cut.data(), static_cast<uint32_t>(cut.size()), false));
}

TEST(LightMapImageCodecTest, EncodeRefusesShapesOutsideLightMaps)
{
    const auto pixels = Gradient(8, 8, 4);
    CLightMapImageCodec codec;
    // The shapes tried are a zero width, two channels and a width of 9000; only three or four
    // channels are used for light maps in these tests.
    EXPECT_FALSE(codec.Encode(pixels.data(), 0, 0, 8, 4, 0, false));
    EXPECT_FALSE(codec.Encode(pixels.data(), 0, 8, 8, 2, 0, false));
    EXPECT_FALSE(codec.Encode(pixels.data(), 0, 9000, 8, 4, 0, false));
    // No refused call may leave a byte count behind that would invite a read of the buffer.
    EXPECT_EQ(codec.ResultBytes(), 0u);
}

}  // namespace
