// A closed torus of 2 x 40 x 25 = 2,000 triangles about the y axis, the
// shadow benchmarks' caster.
#pragma once

#include <cmath>
#include <cstdint>

#include "tools/ToolMeshFileWriter.h"

// Builds the torus as 40 circles of 25 points and joins each grid cell to its neighbours with two
// triangles. Points lie 1.4 to 2.6 from the axis and within 0.6 of y = 0, sizes the shadow
// benchmark's caster bounds repeat.
inline tool::SShadowGeometry BenchTorus()
{
    constexpr uint32_t kRing = 40, kTube = 25;
    tool::SShadowGeometry g;
    for (uint32_t i = 0; i < kRing; ++i) {
        const float a = 6.2831853f * float(i) / kRing;
        for (uint32_t j = 0; j < kTube; ++j) {
            const float b = 6.2831853f * float(j) / kTube;
            const float r = 2.0f + 0.6f * std::cos(b);
            g.positions.push_back({r * std::cos(a), 0.6f * std::sin(b), r * std::sin(a)});
        }
    }
    for (uint32_t i = 0; i < kRing; ++i) {
        for (uint32_t j = 0; j < kTube; ++j) {
            // The modulos join the last row to the first, so the surface closes without doubled
            // vertices: i = 39, j = 24 gives corners 999, 24, 0 and 975.
            const uint32_t a = i * kTube + j, b = ((i + 1) % kRing) * kTube + j;
            const uint32_t c = ((i + 1) % kRing) * kTube + (j + 1) % kTube, d = i * kTube + (j + 1) % kTube;
            g.indices.insert(g.indices.end(), {a, b, c, a, c, d});
        }
    }
    return g;
}
