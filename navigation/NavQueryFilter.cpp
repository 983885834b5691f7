/*
 * Turns small constant tables into the filters and box sizes that Detour queries take. A preset
 * number selects a record of flag masks and seven area costs, which is written over a default
 * Detour filter. Callers can have that done to a filter of their own, or borrow one from a shared
 * set built once. Numbers outside a table give null or false.
 */
#include "navigation/NavQueryFilter.h"

#include <recastnavigation/DetourNavMeshQuery.h>

#include <array>

namespace {

// Costs of the areas 0 to 6; area 0 costs nothing in every preset.
constexpr SNavQueryFilter kPresets[kNavQueryFilterPresetCount] = {
    {kNavPolyWalkable, kNavPolyFlag4, {0.0f, 1.0f, 1.0f, 5.0f, 1.0f, 0.0f, 0.0f}},
    {kNavPolyWalkable, kNavPolyClosed, {0.0f, 1.0f, 1.0f, 5.0f, 1.0f, 0.0f, 0.0f}},
    {kNavPolyWalkable, kNavPolyLocked, {0.0f, 1.0f, 1.0f, 5.0f, 1.0f, 0.0f, 0.0f}},
    {kNavPolyWalkable, kNavPolyClosed | kNavPolyFlag2, {0.0f, 1.0f, 1.0f, 5.0f, 1.0f, 0.0f, 0.0f}},
    {kNavPolyWalkable, kNavPolyClosed | kNavPolyFlag4, {0.0f, 1.0f, 1.0f, 5.0f, 1.0f, 0.0f, 0.0f}},
    {kNavPolyMarked, 0, {0.0f, 1.0f, 1.0f, 5.0f, 1.0f, 0.0f, 0.0f}},
    {kNavPolyWalkable, 0, {0.0f, 2.5f, 1.0f, 3.0f, 1.5f, 2.0f, 4.0f}},
    {kNavPolyWalkable, 0, {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
};

// Callers pass the position in this table, so the order matters. Values are half-sizes: index 6
// spans 60 by 30 by 30 units.
constexpr CMatVector3 kSearchExtents[kNavSearchExtentsCount] = {
    {1.0f, 0.0f, 1.0f},
    {40.0f, 0.0f, 40.0f},
    {1.0f, 1000.0f, 1.0f},
    {1.0f, 15.0f, 1.0f},
    {200.0f, 1000.0f, 200.0f},
    {15.0f, 15.0f, 15.0f},
    {30.0f, 15.0f, 15.0f},
    {5.0f, 5.0f, 5.0f},
    {5.0f, 5.0f, 5.0f},
    {20.0f, 1000.0f, 20.0f},
    {30.0f, 15.0f, 30.0f},
};

}  // namespace

const SNavQueryFilter* NavGetQueryFilterPreset(int preset)
{
    if (preset < 0 || preset >= kNavQueryFilterPresetCount)
        return nullptr;
    return &kPresets[preset];
}

void NavMakeDetourFilter(const SNavQueryFilter& record, dtQueryFilter& filter)
{
    // Resetting first matters for a reused filter: the loop sets areas 0 to 6 only, so older costs
    // would survive in 7 to 63.
    filter = dtQueryFilter();
    for (int area = 0; area < kNavPresetAreaCount; ++area)
        filter.setAreaCost(area, record.areaCost[area]);
    filter.setIncludeFlags(record.includeFlags);
    // Detour needs one include bit and no exclude bit: preset 3 (include 1, exclude 10) passes
    // flags 5 but refuses 9.
    filter.setExcludeFlags(record.excludeFlags);
}

bool NavMakeDetourFilter(int preset, dtQueryFilter& filter)
{
    const SNavQueryFilter* record = NavGetQueryFilterPreset(preset);
    // On failure the caller's filter keeps its previous contents.
    if (!record)
        return false;
    NavMakeDetourFilter(*record, filter);
    return true;
}

const dtQueryFilter* NavPresetDetourFilter(int preset)
{
    // Detour's filter sets all 64 area costs when it is made: too slow to
    // make for every query.
    static const std::array<dtQueryFilter, kNavQueryFilterPresetCount> filters = [] {
        std::array<dtQueryFilter, kNavQueryFilterPresetCount> made;
        for (int i = 0; i < kNavQueryFilterPresetCount; ++i)
            NavMakeDetourFilter(kPresets[i], made[size_t(i)]);
        return made;
    }();
    // The first call builds all eight filters, even if its number is refused here.
    if (preset < 0 || preset >= kNavQueryFilterPresetCount)
        return nullptr;
    return &filters[size_t(preset)];
}

void NavMakeAcceptAllFilter(dtQueryFilter& filter)
{
    // Costs stay at Detour's default of 1, so area 0 isn't free as it is in the presets.
    filter = dtQueryFilter();
    filter.setIncludeFlags(0xffff);
    filter.setExcludeFlags(0);
}

const CMatVector3* NavSearchExtents(int index)
{
    if (index < 0 || index >= kNavSearchExtentsCount)
        return nullptr;
    return &kSearchExtents[index];
}
