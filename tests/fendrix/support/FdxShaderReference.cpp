#include "tests/fendrix/support/FdxShaderReference.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/shader/ShaderInterpreter.h"

namespace sh = platform::d3d9::shader;

namespace {

float Saturate(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

uint32_t PointCount(uint32_t flags)
{
    switch (flags & 0x38) {
    case 0x8:
        return 1;
    case 0x18:
        return 2;
    case 0x38:
        return 3;
    default:
        return 0;
    }
}

}  // namespace

void FdxPixelReference(EFdxPixelBlend blend, uint32_t flags, const SFdxPixelInputs& in, float out[4])
{
    const bool animated = flags & 0x1;
    const bool normalMapping = flags & 0x2;
    const bool fog = flags & 0x4;
    float t[4];
    for (int c = 0; c < 4; ++c) {
        float texel = in.mainTexel[c];
        if (animated)
            texel += in.second[3] * (in.frameTexel[c] - texel);
        t[c] = texel * in.colour[c];
    }
    if (normalMapping) {
        float n[3];
        for (int c = 0; c < 3; ++c)
            n[c] = in.normalTexel[c] * 2.0f - 1.0f;
        float d[4] = {0, 0, 0, 0};
        auto dot = [&](const float* v) { return Saturate(n[0] * v[0] + n[1] * v[1] + n[2] * v[2]); };
        d[0] = dot(in.light);
        for (uint32_t i = 0; i < PointCount(flags); ++i)
            d[1 + i] = dot(in.points[i]);
        for (int c = 0; c < 3; ++c) {
            float light = in.second[c] * in.normalTexel[3];
            for (int k = 0; k < 4; ++k)
                light += d[k] * in.rows[c][k];
            t[c] *= light;
        }
    }
    const float factor = fog ? in.fog[3] : 1.0f;
    switch (blend) {
    case EFdxPixelBlend::Standard:
        for (int c = 0; c < 3; ++c) {
            float lit = t[c];
            if (fog)
                lit = in.fog[c] + factor * (lit - in.fog[c]);
            out[c] = lit * in.c0[c] + in.c1[c];
        }
        out[3] = t[3];
        break;
    case EFdxPixelBlend::Add: {
        const float a = t[3] * factor;
        for (int c = 0; c < 3; ++c)
            out[c] = t[c] * in.c0[c] * a;
        out[3] = a;
        break;
    }
    case EFdxPixelBlend::Multiply: {
        const float a = t[3] * factor;
        for (int c = 0; c < 3; ++c)
            out[c] = 1.0f + a * (t[c] * in.c0[c] - 1.0f);
        out[3] = a;
        break;
    }
    }
}

void FdxLoadPixelInputs(sh::ShaderInterpreter& interpreter, sh::ShaderRegisters& io, uint32_t flags,
                        const SFdxPixelInputs& in)
{
    auto put = [&](uint8_t usage, unsigned index, const float* v) {
        if (float* r = interpreter.Input(io, usage, index))
            std::memcpy(r, v, 4 * sizeof(float));
    };
    put(sh::UsageColor, 0, in.colour);
    put(sh::UsageColor, 1, in.second);
    put(sh::UsageTexCoord, 0, in.uv);
    float light[4];
    float points[3][4];
    std::memcpy(light, in.light, sizeof light);
    std::memcpy(points, in.points, sizeof points);
    if ((flags & 0x2) && PointCount(flags) == 3 && (flags & 0x4)) {
        light[3] = in.fog[0];
        points[0][3] = in.fog[1];
        points[1][3] = in.fog[2];
        points[2][3] = in.fog[3];
    } else {
        put(sh::UsageFog, 0, in.fog);
    }
    put(sh::UsageTexCoord, 1, light);
    for (unsigned i = 0; i < 3; ++i)
        put(sh::UsageTexCoord, 2 + i, points[i]);
    for (unsigned c = 0; c < 3; ++c)
        put(sh::UsageTexCoord, 5 + c, in.rows[c]);
    interpreter.SetConstants(0, in.c0, 1);
    interpreter.SetConstants(1, in.c1, 1);
}
