// Where a tactical level lies on the strategic map: the level's origin, the
// map point it is anchored at (level units are ten times map units, the
// map's first coordinate along the level's z axis) and the strategic map's
// navigation mesh, whose polygon areas are the terrain types.
#pragma once

#include "math/MatRect.h"
#include "math/MatVector.h"

#include <cstdint>

class CNavMesh;

namespace Logic::Kv {

struct SLevelMapPlacement {
    CNavMesh* worldNavMesh = nullptr;  // not owned
    int32_t sectorIndex = -1;           // -1: the level is no sector
    CMatRect mapRect{0.0f, 0.0f, 0.0f, 0.0f};
    CMatVector3 origin;
    CMatVector2 anchor;
    bool night = false;
};

// anchor + (0.1 (z - origin z), 0.1 (x - origin x)).
CMatVector2 LevelToWorldMapPosition(const CMatVector3& position, const SLevelMapPlacement& placement);
// The inverse in x and z, at the origin's height.
CMatVector3 WorldMapToLevelPosition(const CMatVector2& position, const SLevelMapPlacement& placement);
// The terrain type of the strategic map at the point; 7 (no terrain) when
// the map has no mesh there.
uint8_t GetWorldAreaAtMapPosition(const CMatVector2& position, const SLevelMapPlacement& placement);

}  // namespace Logic::Kv
