// The interface's colour record: a kind and two packed 0xAARRGGBB colours
// that together colour the four corners of a quad, and the byte-wise blend
// the gradients use.
#pragma once

#include <cstdint>

// Opaque magenta: what a colour is before anything fills it.
inline constexpr uint32_t kUIColorUnset = 0xFFFF00FFu;

// Each byte (a x (255 - w) + b x w) / 255, w in 0..255.
uint32_t UIColorLerp(uint32_t a, uint32_t b, uint32_t w);
// The colour with its alpha byte times the factor, clamped and truncated.
uint32_t UIColorScaleAlpha(uint32_t colour, float factor);
// Byte by byte, each sum limited to 255.
uint32_t UIColorAddSaturated(uint32_t colour, uint32_t addend);

struct SUIColorRecord {
    // Kind 0, both colours magenta.
    SUIColorRecord() = default;
    // Kind 0, one colour.
    explicit SUIColorRecord(uint32_t colour) : colorA(colour), colorB(colour) {}
    SUIColorRecord(uint32_t kind, uint32_t a, uint32_t b) : kind(kind), colorA(a), colorB(b) {}

    void Assign(uint32_t newKind, uint32_t a, uint32_t b)
    {
        kind = newKind;
        colorA = a;
        colorB = b;
    }
    // Red, green and blue of both colours times the factor, clamped and
    // truncated; alpha stays.
    void ScaleBrightness(float factor);
    // The alpha byte of both colours times the factor, clamped and truncated.
    void ScaleAlpha(float factor);
    // The colours of the corners top-left, top-right, bottom-left,
    // bottom-right. A kind beyond 4 (the template stores a byte) is
    // coloured as kind 0.
    void Corners(uint32_t corners[4]) const;

    uint32_t kind = 0;
    uint32_t colorA = kUIColorUnset;
    uint32_t colorB = kUIColorUnset;
};
