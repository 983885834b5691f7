/*
 * Makes light-map pixels, encodes them as PGF images and spoils finished images in chosen ways.
 * The pixel functions return tightly packed rows that WriteLightMapImage can take with the same
 * width, height and channel count. DamageLightMapImage patches encoded bytes directly at the fixed
 * offsets below, without going through libpgf.
 */
#include "tools/visual/ToolLightMapImages.h"

#include "visual/LightMapImageStream.h"

#include <PGFimage.h>

namespace Tools {

namespace {

// Offsets in an image of the current version: 8-byte pre-header (the
// header's size at 4), then width, height, levels, quality, bits per pixel,
// channels; the level lengths follow the header.
constexpr size_t kHeaderSizeAt = 4;
constexpr size_t kWidthAt = 8;
constexpr size_t kHeightAt = 12;
constexpr size_t kLevelsAt = 16;
constexpr size_t kBppAt = 18;
constexpr size_t kChannelsAt = 19;

// Little-endian whatever the host's order. There is no bounds check, so the caller must make sure
// that four bytes exist at the offset.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

}  // namespace

// Channel values are worked out in 32 bits and cut to their low byte when stored, so Gradient
// wraps: x = 90 gives blue 270, stored as 14.
std::vector<uint8_t> LightMapPixels(ELightMapPattern pattern, uint32_t width, uint32_t height, uint32_t channels,
                                    uint32_t seed)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    // Only Noise advances this state, so the same seed and size repeat the same pixels.
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y) {
        // Brightness for HueSweep, from black in the first row to full in the last: 5 rows give 0,
        // 63, 127, 191 and 255. A single row gets 255, which avoids dividing by zero.
        const uint32_t intensity = height > 1 ? 255 * y / (height - 1) : 255;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * channels];
            uint32_t b = 0, g = 0, r = 0, a = 0;
            switch (pattern) {
            case ELightMapPattern::Gradient:
                b = x * 3;
                g = y * 5 + 17;
                r = x + y * 2 + 90;
                a = 255 - x * 2 - y;
                break;
            case ELightMapPattern::HueSweep: {
                // Spreads the colour circle over the width as six parts of 256 steps. At width 6,
                // x = 1 gives hue 256, part 1 with f = 0, which is yellow. As x stays below width,
                // hue stays below 1536 and the default case is part 5.
                const uint32_t hue = 1536 * x / width;
                const uint32_t f = hue % 256;
                switch (hue / 256) {
                case 0: r = 255; g = f; break;
                case 1: r = 255 - f; g = 255; break;
                case 2: g = 255; b = f; break;
                case 3: g = 255 - f; b = 255; break;
                case 4: r = f; b = 255; break;
                default: r = 255; b = 255 - f; break;
                }
                b = b * intensity / 255;
                g = g * intensity / 255;
                r = r * intensity / 255;
                a = (x + y) / 8;
                break;
            }
            case ELightMapPattern::Noise:
                // A linear congruential step that relies on unsigned wrap-around; the four
                // channels take the four bytes of one state.
                state = state * 1664525u + 1013904223u;
                b = state >> 24;
                g = state >> 16;
                r = state >> 8;
                a = state;
                break;
            }
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
            if (channels == 4) p[3] = static_cast<uint8_t>(a);
        }
    }
    return pixels;
}

std::vector<uint8_t> WriteLightMapImage(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                                        uint32_t channels, uint32_t quality)
{
    try {
        PGFHeader header;
        header.width = width;
        header.height = height;
        // Zero leaves the number of wavelet levels to libpgf.
        header.nLevels = 0;
        header.quality = static_cast<UINT8>(quality);
        header.bpp = static_cast<UINT8>(channels * 8);
        header.channels = static_cast<UINT8>(channels);
        header.mode = channels == 3 ? ImageModeRGBColor : ImageModeRGBA;
        CPGFImage image;
        image.SetHeader(header);
        // ImportBitmap takes a pointer to non-const data, so it gets a copy of the caller's
        // pixels.
        std::vector<uint8_t> copy = pixels;
        image.ImportBitmap(static_cast<int>(width * channels), copy.data(), header.bpp);
        std::vector<uint8_t> encoded;
        Visual::CLightMapImageStream stream(encoded);
        UINT32 written = 0;
        image.Write(&stream, &written);
        return encoded;
    } catch (const IOException&) {
        return {};
    }
}

std::vector<uint8_t> DamageLightMapImage(std::vector<uint8_t> image, ELightMapDamage damage)
{
    // Shorter input comes back untouched. The limit covers every fixed offset patched below and
    // the 16 bytes counted back from the end.
    if (image.size() < 32) return image;
    switch (damage) {
    case ELightMapDamage::CutInHeader: image.resize(12); break;
    case ELightMapDamage::CutShort: image.resize(image.size() / 2); break;
    case ELightMapDamage::HugeSides:
        PutU32(image, kWidthAt, 100000);
        PutU32(image, kHeightAt, 100000);
        break;
    case ELightMapDamage::ZeroWidth: PutU32(image, kWidthAt, 0); break;
    case ELightMapDamage::TwoChannels:
        // Depth changes along with the channel count, so the two still agree at 8 bits a channel.
        image[kChannelsAt] = 2;
        image[kBppAt] = 16;
        break;
    // Keeps the channel count and doubles the depth: 4 channels state 64 bits a pixel, 3 state 48.
    case ELightMapDamage::SixteenBitChannels: image[kBppAt] = static_cast<uint8_t>(image[kChannelsAt] * 16); break;
    case ELightMapDamage::BadMagic: image[0] = 'X'; break;
    case ELightMapDamage::LargestSides:
        PutU32(image, kWidthAt, 8192);
        PutU32(image, kHeightAt, 8192);
        break;
    case ELightMapDamage::LargestSidesWithoutLevels:
        PutU32(image, kWidthAt, 8192);
        PutU32(image, kHeightAt, 8192);
        image[kLevelsAt] = 0;
        break;
    case ELightMapDamage::LevelLengthPastTheEnd: {
        // The stored header size does not include the 8-byte pre-header, so a size of 16 puts the
        // level table at 24. With no levels, or a table outside the image, nothing is changed.
        const size_t tableAt = 8 + GetU32(image, kHeaderSizeAt);
        if (image[kLevelsAt] > 0 && tableAt + 4 <= image.size())
            PutU32(image, tableAt, GetU32(image, tableAt) + 1);
        break;
    }
    case ELightMapDamage::HeaderSizePastTheEnd: PutU32(image, kHeaderSizeAt, 0x7FFFFFF0u); break;
    case ELightMapDamage::FlippedLevelBytes:
        // Inverts eight bytes and leaves the last eight alone: in an image of 100 bytes, 84 to 91
        // change.
        for (size_t i = image.size() - 16; i < image.size() - 8; ++i) image[i] = static_cast<uint8_t>(~image[i]);
        break;
    }
    return image;
}

std::vector<uint8_t> UniformLightMapPixels(uint32_t width, uint32_t height, uint8_t b, uint8_t g, uint8_t r,
                                           uint8_t a)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = b;
        pixels[i + 1] = g;
        pixels[i + 2] = r;
        pixels[i + 3] = a;
    }
    return pixels;
}

}  // namespace Tools
