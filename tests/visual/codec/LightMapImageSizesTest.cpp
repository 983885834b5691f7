// The light-map image codec at the longest sides, in a program of its own:
// without the counting operator new of the other visual tests, so that the
// sanitizer sees libpgf's blocks as libpgf takes and frees them.
#include "visual/LightMapImageCodec.h"

#include "tools/visual/ToolLightMapImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Visual::CLightMapImageCodec;

// The longest sides there are, on noise that libpgf cannot compress. A
// 4-pixel side has no levels, so the image holds every value whole: four
// times the raw pixels, past any first guess of its size. With levels (16
// rows) quality 3 loses bits, within the codec's stated error.
TEST(LightMapImageSizesTest, LongestSidesOfNoiseRoundTrip)
{
    struct Case {
        uint32_t width, height, quality;
        size_t leastBytes;  // of the encoded image, in raw pixel sizes
    };
    const uint32_t side = CLightMapImageCodec::kMaxSide;
    for (const Case c : {Case{side, 4, 0, 3}, Case{side, 4, 3, 3}, Case{4, side, 0, 3}, Case{4, side, 3, 3},
                         Case{side, 16, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " quality " << c.quality);
        const auto pixels = Tools::LightMapPixels(Tools::ELightMapPattern::Noise, c.width, c.height, 4, 11);
        CLightMapImageCodec codec;
        ASSERT_TRUE(codec.Encode(pixels.data(), static_cast<uint32_t>(pixels.size()), c.width, c.height, 4,
                                 c.quality, false));
        EXPECT_GT(codec.ResultBytes(), c.leastBytes * pixels.size());
        const std::vector<uint8_t> image(codec.Buffer(), codec.Buffer() + codec.ResultBytes());
        ASSERT_TRUE(codec.Decode(image.data(), static_cast<uint32_t>(image.size()), false));
        EXPECT_EQ(codec.Width(), c.width);
        EXPECT_EQ(codec.Height(), c.height);
        EXPECT_EQ(codec.Quality(), c.quality);
        ASSERT_EQ(codec.ResultBytes(), pixels.size());
        int worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(codec.Buffer()[i] - pixels[i]));
        EXPECT_LE(worst, static_cast<int>(CLightMapImageCodec::MaxError(c.quality)));
    }
}

}  // namespace
