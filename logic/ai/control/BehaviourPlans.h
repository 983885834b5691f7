// The moves the behaviour planners share: taking a wanted pose somewhere.
#pragma once

#include "logic/tactical/PlayerCommand.h"
#include "math/MatVector.h"

#include <cstdint>
#include <deque>

namespace Logic::Kv {

class CBrainInfo;
struct SBrainOrder;

constexpr int32_t BEHAVIOUR_HEAL = 4;
constexpr int32_t BEHAVIOUR_EVADE_GRENADE = 7;

// Where a planner wants the character, in which stance, with the range
// value that says how far it is to go (a path distance or a radius).
struct SWantedPose {
    CMatVector3 position;
    int32_t stance = 2;
    float range = 0.0f;
};

// Within this of the position in the wanted stance, nothing is to be done.
constexpr float kPoseReachedDistance = 1.5f;

// Appends the commands that bring the character into the pose: the stance
// to move in, the walk, then the wanted stance.
void BuildPoseCommands(const CBrainInfo& info, const SWantedPose& pose, std::deque<CPlayerCommand>& out);

// A random point within the radius of the position in a random direction,
// cut short at the first wall of the nav mesh.
CMatVector3 RandomSpotAround(const CBrainInfo& info, const CMatVector3& position, float radius);
// While a grenade threatens the character, now and then the flight plan.
SBrainOrder PlanEvadeGrenade(CBrainInfo& info);

// Treats the character itself when badly hurt, else a dying ally within the
// radius, else one whose health lies below the ratio; never itself while a
// known enemy sees it. Needs a medical kit in hand.
SBrainOrder PlanHeal(CBrainInfo& info, float radius, float healthRatio);

}  // namespace Logic::Kv
