// Writes level grid files (".ngrid") for tests: polygon records of cover
// points with their per-stance angle ranges, as the game reads them. Counts
// can be given wrong on purpose to make damaged files.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <utility>
#include <vector>

class CBaseStreamOut;

struct SToolGridPoint {
    uint32_t flags = 1;
    CMatVector3 position;
    // Per stance (prone, ducked, standing): {start, end} in radians.
    std::vector<std::pair<float, float>> ranges[3];
};

struct SToolGridPolygon {
    uint32_t ref = 0;
    std::vector<SToolGridPoint> points;
    // When set, written instead of the true point count.
    int64_t pointCountOverride = -1;
};

// The file body: the polygon count (or the override), then each polygon.
void ToolWriteGrid(CBaseStreamOut& out, const std::vector<SToolGridPolygon>& polygons,
                   int64_t polygonCountOverride = -1);
std::vector<uint8_t> ToolMakeGrid(const std::vector<SToolGridPolygon>& polygons, int64_t polygonCountOverride = -1);

// One polygon of cover points on the ground at the given (x, z), each
// covering every stance over the angles 0..1.5.
std::vector<uint8_t> ToolMakeCoverGrid(const std::vector<std::pair<float, float>>& points);
