// Benchmark support: a square floor with a field of square pillars, so that
// paths and crowds have to weave. Returns the tile in the system's container.
#pragma once

#include "tools/navigation/ToolNavMeshBuilder.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> NavBenchPillarField(float side, float spacing)
{
    SToolNavBuildSettings settings;
    settings.maxEdgeLength = 12.0f;
    CToolNavMeshBuilder builder(settings);
    builder.AddFloor(0.0f, 0.0f, side, side, 0.0f);
    for (float x = 20.0f; x + 6.0f < side; x += spacing) {
        for (float z = 20.0f; z + 6.0f < side; z += spacing)
            builder.AddBox({x, 0.0f, z}, {x + 6.0f, 30.0f, z + 6.0f});
    }
    std::vector<uint8_t> tile;
    builder.Build(tile);
    return tile;
}
