// What an AI character does while nothing troubles it: it walks its patrol
// or wander points, goes back to its post, leaves the level once a wander
// is done, and begs from whoever comes near. The patrol points are a
// Wanderer's own points, for every other role those of the post it holds.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CBrainInfo;
struct SBrainOrder;

// Within these of its waypoint a character has reached it.
constexpr float kWanderWaypointReach = 30.0f;
constexpr float kPatrolWaypointReach = 10.0f;
// A guard nearer its post than this stays where it is.
constexpr float kGuardPostReach = 20.0f;
constexpr float kBegRadius = 30.0f;
// How the wander and the way back are walked.
constexpr int32_t kPatrolMovementMode = 2;

// The points the character walks; null without a post to patrol from.
const std::vector<CMatVector3>* GetPatrolRoute(const CBrainInfo& info);
// The index of the last point; -1 without points.
int32_t GetLastWaypointIndex(const CBrainInfo& info);
// The point the character walks to; false without one (no points, or the
// index outside them).
bool GetCurrentWaypoint(const CBrainInfo& info, CMatVector3& out);
// A waypoint index below 0 starts the route; a reached waypoint gives way to
// the next, a Wanderer's route ending after its last point, a patrol
// beginning again. True when the index changed.
bool AdvancePatrolWaypoint(CBrainInfo& info);

// A walk to the current waypoint; no commands without one.
SBrainOrder BuildWanderStep(CBrainInfo& info);
// The route is over: the character's control is marked for removal, and
// the control set takes the character out of the level at its next update.
SBrainOrder BuildWanderEnd(CBrainInfo& info);
// A walk back to the post when the character has strayed from it.
SBrainOrder BuildReturnToGuardPos(CBrainInfo& info);
// For the kinds of people that beg: turns to the first living character
// within reach, stoops or stands, and begs for a while.
SBrainOrder BuildBeg(CBrainInfo& info);
// Whether characters of the description's NPC type beg.
bool IsBeggarType(int32_t npcType);

}  // namespace Logic::Kv
