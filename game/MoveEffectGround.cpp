/*
 * Looks up the decal template an action names and turns a finished placement into one request to
 * the ground manager.
 */
#include "game/MoveEffectGround.h"

#include "game/GroundDecal.h"
#include "game/GroundDecalDefinitions.h"
#include "game/GroundManager.h"
#include "game/MoveEffects.h"

namespace Game {

const Ground::DynamicDecal::CTemplate* FindMoveDecalTemplate(const Ground::DynamicDecal::CDefinitions* decals,
                                                             const std::string& name)
{
    return decals ? decals->FindTemplate(name) : nullptr;
}

// The placement must come first, as from PlaceMoveDecal: its offset is already turned by the
// heading, which here turns the decal itself.
void AddMoveDecal(Ground::IManager& ground, const Ground::DynamicDecal::CTemplate& decal,
                  const SMoveDecalPlacement& placement, float heading, float delay)
{
    Ground::DynamicDecal::SDecalRequest request;
    request.x = placement.x;
    request.z = placement.z;
    request.angle = heading;
    // PlaceMoveDecal puts these two 5 units below and above the action's point.
    request.minimumY = placement.low;
    request.maximumY = placement.high;
    request.opacityScale = 1.0f;
    request.startDelay = delay;
    request.sortKey = 0;
    request.skipFadeIn = false;
    request.startTime = 0.0f;
    // The handle goes at once; the ground manager keeps the decal.
    ground.AddDecal(&decal, request);
}

}  // namespace Game
