// Query filters: the eight presets that every navigation query names by
// number, the polygon flags they test, and the search half-sizes that callers
// choose by index.
#pragma once

#include "math/MatVector.h"

#include <cstdint>

class dtQueryFilter;

// Polygon flags as the navigation data and the rules use them.
enum : uint16_t {
    kNavPolyWalkable = 1,  // every preset but 5 requires it
    kNavPolyFlag2 = 2,     // comes with the data; nothing here changes it
    kNavPolyFlag4 = 4,     // comes with the data; nothing here changes it
    kNavPolyClosed = 8,    // set on an object's polygons: a closed door, a blocked place
    kNavPolyLocked = 16,   // set on an object's polygons: a locked door, a mined passage
    kNavPolyMarked = 32,   // a region reached by MarkConnectedPolys; preset 5 requires it
};

// Polygon area ids with a cost in the presets.
constexpr int kNavPresetAreaCount = 7;
// What GetPolyArea answers for a reference that names no polygon.
constexpr uint8_t kNavInvalidArea = 7;

struct SNavQueryFilter {
    uint16_t includeFlags;
    uint16_t excludeFlags;
    float areaCost[kNavPresetAreaCount];  // areas 0 to 6
};

constexpr int kNavQueryFilterPresetCount = 8;

// The presets are constant data, ready before any query. Null for a number
// outside 0 to 7.
const SNavQueryFilter* NavGetQueryFilterPreset(int preset);

// Detour's defaults (every area cost 1, include all, exclude none) with the
// record's costs for areas 0 to 6 and its flag masks.
void NavMakeDetourFilter(const SNavQueryFilter& record, dtQueryFilter& filter);
// The same from a preset number; false for a number outside 0 to 7.
bool NavMakeDetourFilter(int preset, dtQueryFilter& filter);
// The preset's filter, made once and shared by every query; null for a
// number outside 0 to 7.
const dtQueryFilter* NavPresetDetourFilter(int preset);
// A filter that accepts every polygon: include all flags, exclude none.
void NavMakeAcceptAllFilter(dtQueryFilter& filter);

constexpr int kNavSearchExtentsCount = 11;
// Half-sizes of the nearest-polygon search box; null outside 0 to 10.
const CMatVector3* NavSearchExtents(int index);
// The half-size of the queries that take none: 10 units straight up and down.
inline constexpr CMatVector3 kNavVerticalSearchExtents{0.0f, 10.0f, 0.0f};
