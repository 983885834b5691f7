#include "logic/world/LevelMapPlacement.h"

#include "navigation/NavMesh.h"
#include "navigation/NavQueryFilter.h"

namespace Logic::Kv {

CMatVector2 LevelToWorldMapPosition(const CMatVector3& position, const SLevelMapPlacement& placement)
{
    return CMatVector2(placement.anchor.x + 0.1f * (position.z - placement.origin.z),
                       placement.anchor.y + 0.1f * (position.x - placement.origin.x));
}

CMatVector3 WorldMapToLevelPosition(const CMatVector2& position, const SLevelMapPlacement& placement)
{
    const float dx = position.x - placement.anchor.x;
    const float dy = position.y - placement.anchor.y;
    return CMatVector3(placement.origin.x + 10.0f * dy, placement.origin.y, placement.origin.z + 10.0f * dx);
}

uint8_t GetWorldAreaAtMapPosition(const CMatVector2& position, const SLevelMapPlacement& placement)
{
    if (placement.worldNavMesh == nullptr)
        return kNavInvalidArea;
    return placement.worldNavMesh->GetAreaAt(CMatVector3(position.x, 0.0f, position.y), 0);
}

}  // namespace Logic::Kv
