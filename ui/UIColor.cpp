/*
 * Does per-channel arithmetic on packed 0xAARRGGBB colours: each byte is shifted out, blended,
 * scaled or added at a wider type and shifted back into place. The record methods apply this to a
 * pair of colours and spread the pair over a quad's corners.
 */
#include "ui/UIColor.h"

#include <initializer_list>

namespace {

// Both limits are tested before the cast, because converting an out-of-range float to an integer
// is undefined. The cast truncates: 255 at factor 0.5 is 127.5 and gives 127.
uint32_t ScaledByte(uint32_t byte, float factor)
{
    const float v = float(byte) * factor;
    // NaN counts as 0.
    return !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : uint32_t(v);
}

}  // namespace

uint32_t UIColorLerp(uint32_t a, uint32_t b, uint32_t w)
{
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t x = (a >> shift) & 0xFF;
        const uint32_t y = (b >> shift) & 0xFF;
        out |= ((x * (255 - w) + y * w) / 255) << shift;
    }
    return out;
}

uint32_t UIColorScaleAlpha(uint32_t colour, float factor)
{
    return (colour & 0x00FFFFFFu) | ScaledByte(colour >> 24, factor) << 24;
}

uint32_t UIColorAddSaturated(uint32_t colour, uint32_t addend)
{
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = ((colour >> shift) & 0xFF) + ((addend >> shift) & 0xFF);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

void SUIColorRecord::ScaleBrightness(float factor)
{
    for (uint32_t* colour : {&colorA, &colorB}) {
        uint32_t out = *colour & 0xFF000000u;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            out |= ScaledByte((*colour >> shift) & 0xFF, factor) << shift;
        }
        *colour = out;
    }
}

void SUIColorRecord::ScaleAlpha(float factor)
{
    for (uint32_t* colour : {&colorA, &colorB}) {
        *colour = UIColorScaleAlpha(*colour, factor);
    }
}

void SUIColorRecord::Corners(uint32_t corners[4]) const
{
    const uint32_t a = colorA, b = colorB;
    switch (kind) {
    case 1:
        corners[0] = a, corners[1] = a, corners[2] = b, corners[3] = b;
        break;
    case 2:
        corners[0] = a, corners[1] = b, corners[2] = a, corners[3] = b;
        break;
    case 3:
        corners[0] = a, corners[1] = b, corners[2] = b, corners[3] = a;
        break;
    case 4:
        // Weights 0 and 255 return a and b exactly. 128 lies just past the middle: a byte going
        // from 0 to 255 becomes (0 x 127 + 255 x 128) / 255 = 128.
        corners[0] = UIColorLerp(a, b, 0);
        corners[1] = UIColorLerp(a, b, 128);
        corners[2] = UIColorLerp(a, b, 128);
        corners[3] = UIColorLerp(a, b, 255);
        break;
    default:
        corners[0] = corners[1] = corners[2] = corners[3] = a;
        break;
    }
}
