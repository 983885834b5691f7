#include "logic/world/LevelMapPlacement.h"

#include "navigation/NavMesh.h"
#include "navigation/NavQueryFilter.h"

namespace Logic::Kv {

CMatVector2 LevelToWorldMapPosition(const CMatVector3& position, const SLevelMapPlacement& placement)
{
    return CMatVector2(placement.anchor.x + 0.1f * (position.z - placement.origin.z),
                       placement.anchor.y + 0.1f * (position.x - placement.origin.x));
}

uint8_t GetWorldAreaAtMapPosition(const CMatVector2& position, const SLevelMapPlacement& placement)
{
    if (placement.worldNavMesh == nullptr)
        return kNavInvalidArea;
    return placement.worldNavMesh->GetAreaAt(CMatVector3(position.x, 0.0f, position.y), 0);
}

}  // namespace Logic::Kv
