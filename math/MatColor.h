// Colours: the RGB float colour (nominal range 0 to 1), the four-byte colour
// in memory order blue, green, red, alpha (0xAARRGGBB read as a
// little-endian u32) and conversions between them.
#pragma once

#include <cstdint>

#include "math/MatVector.h"

struct SMatColorBytes {
    // Magenta, opaque.
    uint8_t b = 255;
    uint8_t g = 0;
    uint8_t r = 255;
    uint8_t a = 255;
};

class CMatColor {
public:
    // Magenta.
    constexpr CMatColor() : r(1.0f), g(0.0f), b(1.0f) {}
    constexpr CMatColor(float r, float g, float b) : r(r), g(g), b(b) {}
    // Bytes 2, 1, 0 of the packed colour as r, g, b, each times 1/255.
    explicit CMatColor(uint32_t packed) { SetFromARGB(packed); }

    // Y, Cb and Cr of the colour's channels on a 0..255 scale (Cb and Cr
    // centred on 128). The two conversions are not exact inverses.
    CMatVector3& ToYCbCr(CMatVector3& out) const;
    CMatColor& FromYCbCr(const CMatVector3& in);

    CMatColor& Set(float newR, float newG, float newB)
    {
        r = newR;
        g = newG;
        b = newB;
        return *this;
    }
    // Each byte times 1/255; the alpha byte is ignored.
    CMatColor& SetFromARGB(uint32_t argb);
    // Each channel clamped to [0, 1], times 255, truncated.
    void ToARGB(SMatColorBytes& out, uint8_t alpha) const;

    float r;
    float g;
    float b;
};

// The alpha byte becomes alpha * factor, clamped to [0, 255] and truncated.
uint32_t MatColorScaleAlpha(uint32_t argb, float factor);

// Bytes 0, 1 and 2 (blue, green, red) become byte * factor, each clamped to
// [0, 255] and truncated; byte 3 is kept.
uint32_t ScaleColourBytes(uint32_t pixel, float factor);

// Scales the first 3 bytes (4 with alpha) so that the largest becomes 255
// (byte * 255 / largest, integer division); all zero stays unchanged.
// Returns the largest byte before scaling.
uint8_t MatNormalizeColorBytes(uint8_t* bytes, bool withAlpha);
