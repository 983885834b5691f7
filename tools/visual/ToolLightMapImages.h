// Light-map images for tests and fuzz seeds: pixel patterns in blue, green,
// red(, alpha) order, PGF images of them written through libpgf, and
// damaged images.
#pragma once

#include <cstdint>
#include <vector>

namespace Tools {

enum class ELightMapPattern { Gradient, HueSweep, Noise };

// width x height x channels bytes; channels 3 or 4.
std::vector<uint8_t> LightMapPixels(ELightMapPattern pattern, uint32_t width, uint32_t height, uint32_t channels,
                                    uint32_t seed = 1);

// width x height pixels of one colour, four bytes each in blue, green, red,
// alpha order.
std::vector<uint8_t> UniformLightMapPixels(uint32_t width, uint32_t height, uint8_t b, uint8_t g, uint8_t r,
                                           uint8_t a);

// A PGF image of any size and channel count (3 or 4) at a quality (0 is
// lossless); empty when libpgf refuses the header.
std::vector<uint8_t> WriteLightMapImage(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                                        uint32_t channels, uint32_t quality);

enum class ELightMapDamage {
    CutInHeader,
    CutShort,
    HugeSides,
    ZeroWidth,
    TwoChannels,
    SixteenBitChannels,
    BadMagic,
    LargestSides,
    LargestSidesWithoutLevels,
    LevelLengthPastTheEnd,
    HeaderSizePastTheEnd,
    FlippedLevelBytes
};

// The image with one fault; FlippedLevelBytes inverts bytes inside the last
// level's data, which libpgf may still decode (to other pixels).
// LargestSides claims 8192 x 8192 over the image's own levels,
// LargestSidesWithoutLevels the same stored without a wavelet transform;
// LevelLengthPastTheEnd states one byte more in the first level than there
// is; HeaderSizePastTheEnd states a header (with user data) of 2 GB.
std::vector<uint8_t> DamageLightMapImage(std::vector<uint8_t> image, ELightMapDamage damage);

}  // namespace Tools
