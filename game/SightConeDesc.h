// The description a sight cone or sight fan is built from, filled the same
// way by the sight preview and by the sight cones' worker thread.
#pragma once

#include "math/MatVector.h"
#include "visual/VisSightCone.h"

namespace Game::Kv {

using SSightConeDesc = Visual::SSightParameters;

// The rays stop at every surface but those whose flags carry the see-through
// bit.
inline constexpr int32_t kSightConeRayGroups = 881;
inline constexpr int32_t kSightConeRayMaterialValue = 2;
inline constexpr int32_t kSightConeRayMaterialMask = 2;

// The direction is normalised (zero stays zero); the up vector becomes the
// unit vector perpendicular to the direction in the plane of both (zero when
// degenerate). The cone factor scales the view along the up vector; the
// shape options push ray ends along the hit surface's normal by the
// surface's group. Reads only its arguments, so any thread may call it.
SSightConeDesc MakeSightConeDesc(const CMatVector3& origin, const CMatVector3& direction, const CMatVector3& up,
                                 float halfAngle, float coneFactor, float range,
                                 const float (&shapeOptions)[SSightConeDesc::kMaterialOffsetCount]);

}  // namespace Game::Kv
