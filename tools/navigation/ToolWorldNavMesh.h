// A small world navigation mesh for the strategic map's tests: open ground
// in map units, x along the map's x and z along the map's y, with a road.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Ground from (0, 0) to (extent, extent) of area 1, the road x 300..340
// across the whole map of area 2, a swamp x 480..640, y 0..160 of area 6 and
// a desert x 440..480, y 120..160 of area 3 (the north half of the level
// fixture "yard"); in the navigation-data container. The agent is as wide as
// a cell; a larger map takes coarser cells and longer edges.
// Each of `roads` (min, max corners on the map) is road (area 2) too.
std::vector<uint8_t> ToolWorldNavMeshData(float extent = 640.0f, float cellSize = 4.0f,
                                          float maxEdgeLength = 160.0f,
                                          const std::vector<std::pair<CMatVector2, CMatVector2>>& roads = {});

// Writes the mesh above as the world's mesh file,
// rootPath + "configs/main_worldnavmesh.nav"; false when it cannot be made
// or written.
bool ToolWriteWorldNavMesh(const std::string& rootPath);
