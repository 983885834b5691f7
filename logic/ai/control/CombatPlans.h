// How an AI character carries out its fighting behaviours: each planner
// turns one behaviour into the player commands that perform it and returns
// them as a candidate order, which the brain adopts or drops. The measures
// the cover and attack-position searches rate their places by are here too.
#pragma once

#include "logic/ai/control/BehaviourPlans.h"
#include "logic/tactical/Grid.h"
#include "logic/tactical/Place.h"
#include "logic/tactical/TargetEvaluation.h"
#include "logic/tactical/PlayerCommand.h"
#include "math/MatVector.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace Logic::Kv {

class CBrainInfo;
class CKnowledgePlayer;
struct SBrainOrder;

constexpr int32_t BEHAVIOUR_BERSERK = 1;
constexpr int32_t BEHAVIOUR_MELEE = 2;
constexpr int32_t BEHAVIOUR_GRENADE = 3;
constexpr int32_t BEHAVIOUR_FLEE = 14;
constexpr int32_t BEHAVIOUR_CROUCH_FRIGHTENED = 15;
constexpr int32_t BEHAVIOUR_TAKE_COVER = 19;
constexpr int32_t BEHAVIOUR_TAKE_ATTACK_POSITION = 24;
// The weapon class of knives and other hand weapons.
constexpr int32_t kWeaponClassMelee = 3;

// Anything at or below this is no hit, no cover, no score.
constexpr float kPlanEpsilon = 1.1920929e-7f;
// A throw leaves the hand at this angle.
constexpr float kGrenadeLaunchAngle = 0.7853982f;
// The voice of a thrower.
constexpr int32_t kGrenadeThrowEvent = 75;
// Nobody throws at a target with an ally this near it.
constexpr float kGrenadeAllyRadius = 50.0f;

// Which aim zone a shot goes for: torso first, then head, then the legs.
int32_t PickAimZone(const STargetEvaluation& evaluation);
// Whether a draw of 32 bits fires at a position: four draws in five.
bool IsPositionAttackDrawn(uint32_t draw);

// Whether the nav mesh has no wall within 10.0 of the point.
bool IsClearOfWalls(const CBrainInfo& info, const CMatVector3& point);

// The cover a pose with the sectors gives against a position: 0 unless a
// sector holds the bearing to it; a bearing near a sector's edge counts
// only the distance across it.
float ComputeCoverValue(const CMatVector3& pose, const std::vector<SCoverRange>& sectors, const CMatVector3& threat);
// The cover against all known players, each weighted by its share of the
// threat. Only positive threat scores weigh; with none the cover is 0.
float ComputeWeightedCoverValue(const CMatVector3& pose, const std::vector<SCoverRange>& sectors,
                                const std::vector<CKnowledgePlayer>& players);
// How good a stance is for an attack place, from the weapon's stance
// values, the stance change it takes, the hit value and the closeness.
float RateStance(const float (&stanceValues)[4], int32_t currentStance, int32_t stance, float hitValue,
                 float closeness);

// Where to look for a place to attack from: around the position within the
// radius (a path distance), and whether a shot at a position counts.
struct SAttackPositionRequest {
    CMatVector3 position;
    float radius = 0.0f;
    bool positionAttack = true;
};

// A rated place: the pose to take there, its score and the target it has.
struct SAttackCandidate {
    SWantedPose pose;
    float score = 0.0f;
    const CKnowledgePlayer* target = nullptr;
};

// At most this many grid points are looked at, each with a chance of 3 / n.
constexpr int32_t kAttackGridPicks = 5;
// An attack place with another character this near scores 0.
constexpr float kAttackPlaceCrowding = 15.0f;

// The filter preset of the character's paths.
int GetPathPreset(const CBrainInfo& info);
// The places worth rating: a few grid points, the flank places and the
// request's own place, in that order.
void CollectAttackPlaces(CBrainInfo& info, const SAttackPositionRequest& request, std::vector<CPlace>& out);
// Five places 10 apart across the line to the most threatening player, at
// the weapon's reach from it, that the mesh holds and a straight walk
// reaches within the radius.
void AddFlankPlaces(CBrainInfo& info, float radius, std::vector<CPlace>& out);
// The best stance at the place and its score; 0 with someone near.
SAttackCandidate RateAttackPlace(CBrainInfo& info, const CPlace& place, bool positionAttack);

// What the cover search is asked for: the path radius around the character,
// how much cover weighs against closeness (modes 0 to 3), a bonus for points
// open to the standing shot, and whether lying down counts.
struct SCoverRequest {
    float radius = 0.0f;
    int32_t weightMode = 1;
    bool openBonus = false;
    bool allowProne = false;
};

struct SCoverCandidate {
    SWantedPose pose;
    float score = 0.0f;
    const CGridPoint* point = nullptr;
};

// No cover point is taken with another character this near it.
constexpr float kCoverCrowding = 6.0f;

// The cover point and stance the known threats are best kept off from,
// near the position by path.
SCoverCandidate FindBestCover(CBrainInfo& info, const CMatVector3& from, const SCoverRequest& request);

// The planners. An order without commands is a failed plan.
SBrainOrder PlanAttack(CBrainInfo& info, bool rangeCheck);
SBrainOrder PlanBerserk(CBrainInfo& info, float maxDistance);
SBrainOrder PlanMelee(CBrainInfo& info, float maxDistance);
SBrainOrder PlanCrouchFrightened(CBrainInfo& info);
// Runs to a spot near the most remote place of the last ten the mesh finds
// within 400 (far by straight line for its path cost), then crouches and
// waits. Without a place taken, nothing.
SBrainOrder PlanFlee(CBrainInfo& info);
// At most this many of the mesh's places are looked at, from the last.
constexpr int32_t kFleeCandidates = 10;
// A throw at the first known hostile within reach of the character's
// strength and agility with no ally near it: from where the character
// stands, else 10 or 20 closer to the target. Sets the brain's flag.
SBrainOrder PlanGrenade(CBrainInfo& info);
// Goes into the best cover near, then treats itself when hurt and reloads a
// half-empty magazine.
SBrainOrder PlanTakeCover(CBrainInfo& info, const SCoverRequest& request);
// Walks to the best place to attack from and faces the target.
SBrainOrder PlanTakeAttackPosition(CBrainInfo& info, const SAttackPositionRequest& request);
// Whether a throw from a to b finds its arc free: eight rays of 70 from the
// hand, 15 to 50 degrees off the vertical toward b.
bool IsThrowArcClear(const CMatVector3& from, const CMatVector3& to, int32_t throwerId);
// The stances in order with a wait between two. Lying down next to a wall
// voids the order (idle, stamp 0).
SBrainOrder PlanStanceSequence(CBrainInfo& info, const std::vector<int32_t>& stances, float wait);

constexpr int32_t BEHAVIOUR_STROLL_AROUND = 9;
constexpr int32_t BEHAVIOUR_RUN_TO_FROM = 10;
constexpr int32_t BEHAVIOUR_TAKE_COVER_PRE_COMBAT = 18;

// Where a threat is awaited: the cover is looked for within the radius (a
// path distance) of the position, against a threat 150 along the direction.
struct SThreatCoverRequest {
    CMatVector3 position;
    CMatVector3 direction;
    float radius = 0.0f;
    bool openBonus = false;
    bool allowProne = false;
};

// The threat is this far along the request's direction.
constexpr float kAwaitedThreatDistance = 150.0f;

// The request with the direction made unit length; a zero one stays zero.
SThreatCoverRequest MakeThreatCoverRequest(const CMatVector3& position, const CMatVector3& direction, float radius,
                                           bool openBonus);
// The cover point and stance best kept off from the awaited threat: cover
// alone decides, however far the point is.
SCoverCandidate FindBestThreatCover(CBrainInfo& info, const SThreatCoverRequest& request);
// Goes into cover against the awaited threat, looks out toward it, then
// reloads a magazine below 0.8 or waits up to 5 seconds.
SBrainOrder PlanTakeCoverPreCombat(CBrainInfo& info, const SThreatCoverRequest& request);

// A stroll: a spot within the radius around home, a chance to crouch there
// and a wait between the two bounds.
struct SStrollRequest {
    float radius = 0.0f;
    float crouchChance = 0.0f;
    float waitMin = 0.0f;
    float waitMax = 0.0f;
};
// Walks to a spot near home, now and then crouches, then waits. Nothing
// when no spot is found.
SBrainOrder PlanStrollAround(CBrainInfo& info, const SStrollRequest& request);

// Keeping a distance between near and far from the nearest mercenary known
// by path; the first value is not used by the plan.
struct SRunToFromRequest {
    float unused = 0.0f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
};
// Far from home, now and then runs back there; else runs up to the nearest
// mercenary when it is beyond far, away from it when within near (crouching
// where no straight run leads away), and otherwise watches it.
SBrainOrder PlanRunToFrom(CBrainInfo& info, const SRunToFromRequest& request);
// Beyond this from home a character may run back there first.
constexpr float kRunHomeDistance = 250.0f;

}  // namespace Logic::Kv
