// C++ references of the terrain's final draw: the grid vertex with its
// atlas and light-map coordinates, fog and fog box, and the pixel lit with
// or without light maps (the light map's direct term capping only the
// lights' baked shares).
#pragma once

#include <cmath>

#include "tests/shaders/ShdReference.h"

namespace shdtest {

struct STerrainFinalVertex {
    Vec4 clip;
    Vec4 tex;
    Vec4 lightuv;  // map A in xy, map B in zw
    Vec4 world;
    Vec4 eye;
    Vec4 fog;  // colour, factor
};

// Vertex n of the grid (grid = (c, height scale, -c, w + 1)) with the
// SHORT2N height v; the world rows of view c0 and c2 place x and z.
inline STerrainFinalVertex TerrainFinalVertex(const SViewBlock& view, float n, float v, const Vec4& grid,
                                              const Vec4& atlas, const Vec4& mapA, const Vec4& mapB,
                                              const SFogBox* box)
{
    const float r = 1.0f / grid[3];
    const float q = (n + 0.5f) * r;
    const float y = q - (q - std::floor(q));
    const float x = -y * grid[3] + n;
    const Vec4 local = {x * grid[0], 0.0f, y * grid[2], 1.0f};
    STerrainFinalVertex out;
    out.world = {Dot4(local, view.c[0]), v * grid[1], Dot4(local, view.c[2]), 1.0f};
    for (int i = 0; i < 4; ++i) {
        out.clip[size_t(i)] = Dot4(out.world, view.c[3 + i]);
    }
    const Vec4& c8 = view.c[8];
    const float g = Clamp01(Dot4(out.world, view.c[10]) * c8[0] + c8[1]);
    out.fog = {view.c[9][0], view.c[9][1], view.c[9][2],
               Clamp01(g - Clamp01((out.world[1] * c8[2] + c8[3]) * (1.0f - g)))};
    if (box) {
        out.fog = FogBoxed(out.fog, *box, {out.world[0], out.world[1], out.world[2]});
    }
    out.tex = {x * atlas[0] + atlas[2], y * atlas[1] + atlas[3], 0.0f, 0.0f};
    out.lightuv = {x * mapA[0] + mapA[2], y * mapA[1] + mapA[3], x * mapB[0] + mapB[2], y * mapB[1] + mapB[3]};
    out.eye = {view.c[7][0] - out.world[0], view.c[7][1] - out.world[1], view.c[7][2] - out.world[2], 0.0f};
    return out;
}

// albedo and normalTexel from the atlas; mapA and mapB null without light
// maps. in.normal is ignored (the normal texel gives it).
inline Vec4 TerrainFinalPixel(const Vec4& albedo, const Vec4& normalTexel, const Vec4* mapA, const Vec4* mapB,
                              const Vec4& specular, const SLightArrays& a, SPixelInputs in, bool spots,
                              bool lowQuality)
{
    const bool mapped = mapA != nullptr;
    in.normal = {2.0f * normalTexel[0] - 1.0f, 2.0f * normalTexel[1] - 1.0f, 2.0f * normalTexel[2] - 1.0f};
    SLightOptions o;
    o.spots = spots;
    o.lowQuality = lowQuality;
    o.ambient = !mapped;
    o.split = mapped;
    const SLightSums sums = LightingWith(a, in, o);
    Vec4 out = {0, 0, 0, 1};
    for (size_t c = 0; c < 3; ++c) {
        if (mapped) {
            const float direct = (*mapA)[c] * ((*mapA)[3] * (1.0f - normalTexel[3]));
            const float indirect = (*mapB)[c] * (*mapB)[3];
            const float light = std::min(sums.diffuse[c], direct) + indirect + sums.dynamicDiffuse[c];
            float shine = std::min(sums.specular[c] * specular[c], direct) + sums.dynamicSpecular[c] * specular[c];
            if (lowQuality) {
                shine = std::min(0.0f, direct);
            }
            out[c] = albedo[c] * (light + light) + (shine + shine);
        } else {
            const float light = sums.diffuse[c] + sums.diffuse[c] + sums.ambient[c];
            out[c] = albedo[c] * light + (lowQuality ? 0.0f : 2.0f * (sums.specular[c] * specular[c]));
        }
    }
    out = Fogged(out, in.fog);
    out[3] = 1.0f;
    return out;
}

}  // namespace shdtest
