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
constexpr int32_t BEHAVIOUR_CALL_HELP = 5;
constexpr int32_t BEHAVIOUR_INVESTIGATE = 6;
constexpr int32_t BEHAVIOUR_LOOK_AT_NOISE = 16;
constexpr int32_t BEHAVIOUR_EVADE_GRENADE = 7;
// Whom a call for help reaches, and how long the reached wait to call.
constexpr float kCallHelpRadius = 200.0f;
constexpr int32_t BEHAVIOUR_TACTICAL_MOVE = 17;
// The tactical move that only walks.
constexpr int32_t TACTICAL_MOVE_PLAIN = 3;

// A search for a spot near a position: mode 0 wants a straight walk from
// the position, mode 1 a spot the body can stand on; others find nothing.
struct SSpotSearch {
    int32_t mode = 0;
    float radius = 0.0f;
    int32_t tries = 0;
};

// What a look at a noise looks at: the player seen last (source 0), the
// most threatening one (1) or a given direction (2); how likely a friend's
// noise draws a look, how long each look lasts at most, whether an unseen
// source is looked for by turning around, and how far a look must be free.
class CBrainTargetParams {
public:
    int32_t source = 1;
    CMatVector3 position;
    float chance = 0.0f;
    float wait = 0.0f;
    bool approach = false;
    float nearDistance = 40.0f;
    float farDistance = 100.0f;
};

struct STacticalMove {
    CMatVector3 target;
    float stopDistance = 0.0f;
    SSpotSearch search;
    int32_t mode = TACTICAL_MOVE_PLAIN;
    int32_t stance = 2;
};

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

STacticalMove MakeTacticalMoveTo(const CMatVector3& target, float stopDistance, const SSpotSearch& search,
                                 int32_t mode, int32_t stance);
// Toward the most threatening known player (else where the character
// stands), stopping 70 short.
STacticalMove MakeTacticalMoveAtThreat(const CBrainInfo& info, const SSpotSearch& search, int32_t stance);
// Moves the position to the first random spot the search accepts; with
// none, it stays and the answer is whether the body can stand there.
bool SearchSpot(const CBrainInfo& info, CMatVector3& position, const SSpotSearch& search);
// Walks 75 to 150 along the path toward the target, never closer than the
// stop distance, to a spot near that point. Other than the plain move, it
// takes cover there against what may come from further along the way when
// a cover point is near.
SBrainOrder PlanTacticalMove(CBrainInfo& info, const STacticalMove& move);

constexpr int32_t BEHAVIOUR_DEFEND_LOCATION = 8;
// Goes to the guard point when an intruder was seen there or another side
// holds it: a plain walk toward it, ready to fire once inside its area.
SBrainOrder PlanDefendLocation(CBrainInfo& info);

// Calls its side within 200 to the position when its own cooldown has run
// out; the reached get a new cooldown, and with nobody but the caller there
// is no call.
void BuildCallHelpCommands(CBrainInfo& info, const CMatVector3& target, int32_t kind,
                           std::deque<CPlayerCommand>& out);
// Calls for help at the last fallen ally seen (kind 1), at the most
// threatening known player seen within 30 seconds (kind 0) or, with alarm,
// within 3 seconds (kind 2); the place must lie on the mesh.
SBrainOrder PlanCallHelpAtDeadAlly(CBrainInfo& info);
SBrainOrder PlanCallHelpAtThreat(CBrainInfo& info);
SBrainOrder PlanCallHelpWithAlarm(CBrainInfo& info);

// Turns to the noise's source when it can be seen, else looks around
// toward it for a direction free of walls.
SBrainOrder PlanLookAtNoise(CBrainInfo& info, const CBrainTargetParams& params);
// Starting at the direction, the first one turned by up to 180 degrees
// either way that is free: a turn there and a wait. Nothing when none is.
void BuildLookAroundCommands(CBrainInfo& info, const CBrainTargetParams& params, const CMatVector3& direction,
                             std::deque<CPlayerCommand>& out);
// Whether a ray from the origin along the direction, of a random length
// between near and far, meets nothing.
bool IsDirectionClear(const CBrainInfo& info, const CMatVector3& origin, const CMatVector3& direction,
                      float nearDistance, float farDistance);
// Goes to look where a known player was, when its path there is within the
// range, and waits there.
SBrainOrder PlanInvestigate(CBrainInfo& info, float chance, float range, float wait);

// Treats the character itself when badly hurt, else a dying ally within the
// radius, else one whose health lies below the ratio; never itself while a
// known enemy sees it. Needs a medical kit in hand.
SBrainOrder PlanHeal(CBrainInfo& info, float radius, float healthRatio);

}  // namespace Logic::Kv
