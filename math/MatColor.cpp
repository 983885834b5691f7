/*
 * Converts colours between unit floats, packed bytes and YCbCr, and scales packed bytes in place
 * of a float round trip. Values headed for bytes are clamped before the cast, because converting
 * an out-of-range float to an integer is undefined, and then truncated. The YCbCr pair works on 0
 * to 255 channels and clamps nothing, so a unit colour has to be multiplied by 255 first.
 */
#include "math/MatColor.h"

namespace {

constexpr float kByteToUnit = 1.0f / 255.0f;

// A negative channel would wrap to a large byte, so it is raised to 0 as
// well as limited to 1; a NaN gives 0.
uint8_t UnitToByte(float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    // Truncation leaves 255 to inputs of 1 and above; 0.5 gives 127.5 and so 127.
    return uint8_t(int32_t(clamped * 255.0f));
}

}  // namespace

CMatColor& CMatColor::SetFromARGB(uint32_t argb)
{
    return Set(float((argb >> 16) & 0xFF) * kByteToUnit, float((argb >> 8) & 0xFF) * kByteToUnit,
               float(argb & 0xFF) * kByteToUnit);
}

void CMatColor::ToARGB(SMatColorBytes& out, uint8_t alpha) const
{
    out.b = UnitToByte(b);
    out.g = UnitToByte(g);
    out.r = UnitToByte(r);
    out.a = alpha;
}

uint32_t MatColorScaleAlpha(uint32_t argb, float factor)
{
    const float alpha = float(argb >> 24) * factor;
    const float clamped = alpha > 0.0f ? (alpha < 255.0f ? alpha : 255.0f) : 0.0f;
    // 0x80FFFFFF at factor 0.5 gives 128 * 0.5 = 64, so 0x40FFFFFF.
    return (argb & 0x00FFFFFFu) | uint32_t(clamped) << 24;
}

uint32_t ScaleColourBytes(uint32_t pixel, float factor)
{
    uint32_t out = pixel & 0xFF000000u;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const float scaled = float((pixel >> shift) & 0xFFu) * factor;
        // Channels saturate separately, so ratios can change: 200, 100, 50 at factor 2 become 255,
        // 200, 100.
        const float clamped = scaled > 0.0f ? (scaled < 255.0f ? scaled : 255.0f) : 0.0f;
        out |= uint32_t(clamped) << shift;
    }
    return out;
}

uint8_t MatNormalizeColorBytes(uint8_t* bytes, bool withAlpha)
{
    const int count = withAlpha ? 4 : 3;
    uint8_t largest = 0;
    for (int i = 0; i < count; ++i) {
        if (bytes[i] > largest)
            largest = bytes[i];
    }
    if (largest != 0) {
        // Bytes 10, 20, 40 become 63, 127, 255.
        for (int i = 0; i < count; ++i)
            bytes[i] = uint8_t(uint32_t(bytes[i]) * 255u / largest);
    }
    return largest;
}

CMatVector3& CMatColor::ToYCbCr(CMatVector3& out) const
{
    return out.Set(0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.332f * g + 0.5f * b + 128.0f,
                   0.5f * r - 0.419f * g - 0.0813f * b + 128.0f);
}

CMatColor& CMatColor::FromYCbCr(const CMatVector3& in)
{
    const float cb = in.y - 128.0f;
    const float cr = in.z - 128.0f;
    return Set(in.x + 1.4075f * cr, in.x - 0.3455f * cb - 0.7169f * cr, in.x + 1.779f * cb);
}
