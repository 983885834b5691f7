/*
 * Packs a viewer's position, look and ranges together with the fixed ray filter into the
 * parameters a sight cone is cast from.
 */
#include "game/SightConeDesc.h"

namespace Game::Kv {

SSightConeDesc MakeSightConeDesc(const CMatVector3& origin, const CMatVector3& direction, const CMatVector3& up,
                                 float halfAngle, float coneFactor, float range,
                                 const float (&shapeOptions)[SSightConeDesc::kMaterialOffsetCount])
{
    SSightConeDesc desc;
    desc.apex = origin;
    desc.forward = direction.GetNormalized();
    // With direction (0, 0, 1) and up (0, 1, 1) the first cross gives (-1, 0, 0) and the second
    // (0, 1, 0).
    desc.side = direction.Cross(up).Cross(direction).GetNormalized();
    desc.halfAngle = halfAngle;
    desc.range = range;
    desc.rayGroupMask = kSightConeRayGroups;
    desc.rayMaterialValue = kSightConeRayMaterialValue;
    desc.rayMaterialMask = kSightConeRayMaterialMask;
    desc.verticalScale = coneFactor;
    for (int32_t i = 0; i < SSightConeDesc::kMaterialOffsetCount; ++i)
        desc.materialOffsets[i] = shapeOptions[i];
    return desc;
}

}  // namespace Game::Kv
