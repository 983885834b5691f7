// C++ references of the terrain bake's programs: the grid vertex, the layer
// choice, the colour, single-layer and normal bakes, the edge dilation and
// the three decal overlays.
#pragma once

#include <array>
#include <cmath>

namespace shdtest {

using BakeVec4 = std::array<float, 4>;

struct SBakeGridVertex {
    BakeVec4 position;
    BakeVec4 maskUV;
    BakeVec4 patternUV[4];
};

// Grid point n of a grid of grid.w columns of vertices; rotations
// (m00, m01, m10, m11), transforms (scale u, scale v, offset u, offset v),
// mask (scale u, scale v, offset u, offset v), placement (offset x,
// offset y, scale x, scale y).
inline SBakeGridVertex BakeGridVertex(uint32_t n, const BakeVec4& grid, const BakeVec4 (&rotations)[4],
                                      const BakeVec4 (&transforms)[4], const BakeVec4& mask, const BakeVec4& placement)
{
    const uint32_t columns = uint32_t(grid[3]);
    const float x = float(n % columns);
    const float y = float(n / columns);
    SBakeGridVertex v;
    v.position = {placement[0] + x * placement[2], placement[1] + y * placement[3], 0.00001f, 1.0f};
    v.maskUV = {x * mask[0] + mask[2], y * mask[1] + mask[3], 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        const BakeVec4& t = transforms[i];
        const BakeVec4& r = rotations[i];
        const float a = x * t[0] + t[2];
        const float b = y * t[1] + t[3];
        v.patternUV[i] = {a * r[0] + b * r[2], a * r[1] + b * r[3], 0.0f, 0.0f};
    }
    return v;
}

// The layer a texel takes: a later layer overrides, strictly below 2 L.
inline int BakeLayer(const float (&s)[4], const BakeVec4& layerMask)
{
    int layer = 0;
    for (int i = 1; i < 4; ++i)
        if (s[i] < 2.0f * layerMask[size_t(i - 1)])
            layer = i;
    return layer;
}

// The single-layer view's layer: -1 for the blue of a filtered-out layer 0.
inline int BakeSingleLayer(const float (&s)[4], const BakeVec4& layerMask, const BakeVec4& filter)
{
    int layer = filter[0] == 1.0f ? 0 : -1;
    for (int i = 1; i < 4; ++i)
        if (filter[size_t(i)] == 1.0f && s[i] < 2.0f * layerMask[size_t(i - 1)])
            layer = i;
    return layer;
}

inline BakeVec4 BakeColorPixel(const BakeVec4 (&patterns)[4], int layer)
{
    if (layer < 0)
        return {0.0f, 0.0f, 1.0f, 1.0f};
    BakeVec4 out = patterns[layer];
    out[3] = 1.0f;
    return out;
}

// (2 a - 1, 2 g - 1, sqrt(max(0, 1 - tx^2 - ty^2))).
inline std::array<float, 3> BakeTangentNormal(const BakeVec4& texel)
{
    const float tx = texel[3] * 2.0f - 1.0f;
    const float ty = texel[1] * 2.0f - 1.0f;
    const float r = 1.0f - (ty * ty + tx * tx);
    return {tx, ty, r > 0.0f ? std::sqrt(r) : 0.0f};
}

inline std::array<float, 3> BakeNormalise3(const std::array<float, 3>& v)
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

inline BakeVec4 BakeNormalPixel(const BakeVec4& texel, const std::array<float, 3>& normal,
                                const std::array<float, 3>& tangent, const std::array<float, 3>& binormal)
{
    const auto t = BakeTangentNormal(texel);
    const auto T = BakeNormalise3(tangent), B = BakeNormalise3(binormal), N = BakeNormalise3(normal);
    std::array<float, 3> w{};
    for (int c = 0; c < 3; ++c)
        w[size_t(c)] = t[0] * T[size_t(c)] + t[1] * B[size_t(c)] + t[2] * N[size_t(c)];
    w = BakeNormalise3(w);
    return {w[0] * 0.5f + 0.5f, w[1] * 0.5f + 0.5f, w[2] * 0.5f + 0.5f, 0.0f};
}

// Point i: position (p.x, p.y, 0.00001, 1), texture coordinate (p.z, p.w).
inline std::array<BakeVec4, 2> BakeDilationVertex(const BakeVec4& point)
{
    return {BakeVec4{point[0], point[1], 0.00001f, 1.0f}, BakeVec4{point[2], point[3], 0.0f, 0.0f}};
}

inline std::array<BakeVec4, 2> BakeOverlayVertex(float qx, float qy, float u, float v, const BakeVec4& rotation,
                                                 const BakeVec4& placement, const BakeVec4& rectangle)
{
    const float hx = qx * placement[0], hy = qy * placement[1];
    return {BakeVec4{hx * rotation[0] + hy * rotation[1] + placement[2],
                     hx * rotation[2] + hy * rotation[3] + placement[3], 0.00001f, 1.0f},
            BakeVec4{u * rectangle[0] + rectangle[2], v * rectangle[1] + rectangle[3], 0.0f, 0.0f}};
}

inline BakeVec4 BakeOverlayColorPixel(const BakeVec4& colour, float opacity)
{
    return {colour[0], colour[1], colour[2], colour[3] * opacity};
}

inline BakeVec4 BakeOverlayNormalPixel(const BakeVec4& colour, const BakeVec4& normal, float opacity)
{
    const auto t = BakeTangentNormal(normal);
    const auto w = BakeNormalise3({t[0], t[2], -t[1]});
    return {w[0] * 0.5f + 0.5f, w[1] * 0.5f + 0.5f, w[2] * 0.5f + 0.5f, colour[3] * opacity};
}

// ramp = (start, 1 / width).
inline BakeVec4 BakeDirectLightScalePixel(const BakeVec4& colour, float opacity, const BakeVec4& ramp)
{
    const float a = colour[3], g = colour[1];
    float t = 0.0f;
    if (a >= ramp[0])
        t = std::fmin(std::fmax((a - ramp[0]) * ramp[1], 0.0f), 1.0f);
    return {0.0f, 0.0f, 0.0f, t * (1.0f - g) * opacity};
}

}  // namespace shdtest
