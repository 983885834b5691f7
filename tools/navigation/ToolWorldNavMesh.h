// A small world navigation mesh for the strategic map's tests: open ground
// in map units, x along the map's x and z along the map's y, with a road.
#pragma once

#include <cstdint>
#include <vector>

// Ground from (0, 0) to (640, 640) of area 1, the road x 300..340 across
// the whole map of area 2; in the navigation-data container.
std::vector<uint8_t> ToolWorldNavMeshData();
