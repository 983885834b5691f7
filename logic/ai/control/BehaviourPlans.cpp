/*
 * Builds the orders a brain can choose from: moving, defending a post, calling for help, looking
 * around, investigating, evading and healing. Each plan starts an order of its behaviour and
 * returns it without commands when a condition fails, so an empty command list means there is
 * nothing to do. The plans read the character's knowledge, ask the navigation mesh for paths and
 * spots, and draw their chances from the combat's random generator. PlanDefendLocation builds on
 * PlanTacticalMove, which finds its spot through SearchSpot and RandomSpotAround; the help plans
 * meet in BuildCallHelpCommands, which also sets the cooldown of everyone near.
 */
#include "logic/ai/control/BehaviourPlans.h"

#include "base/BaseRandom.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/CombatPlans.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/ProximityGrid.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatScalar.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMoveEntities.h"
#include "navigation/NavPath.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Logic::Kv {

// Chooses a stance for the way, goes, then takes the wanted stance. The range comes with the pose
// and is not measured here. From stance 0 to stance 1 over a range of 50 this gives stance 2, the
// move, stance 1; from 0 to 0 over a range of 3 it gives stance 4, the move, stance 0.
void BuildPoseCommands(const CBrainInfo& info, const SWantedPose& pose, std::deque<CPlayerCommand>& out)
{
    const CPlayer& player = info.GetPlayer();
    const int32_t current = player.GetStance();
    const int32_t wanted = pose.stance;
    // Both must hold: a character on the spot in the wrong stance still gets commands.
    if (current == wanted && player.GetPosition().Distance(pose.position) <= kPoseReachedDistance)
        return;
    const float range = pose.range;
    int32_t moving = 0;
    if (wanted == 3 || current == 2)
        moving = 2;
    else if (current != 0 || wanted != 0)
        moving = range > 40.0f ? 2 : 1;
    else
        moving = range > 40.0f ? 2 : (range > 5.0f ? 1 : 4);
    // Lying down, a longer way is always begun in the moving stance.
    const bool alwaysTake = current == 0 && wanted == 0 && range > 5.0f;
    if (current != moving || alwaysTake)
        out.push_back(CPlayerCommand::ConstructTakeStance(moving));
    out.push_back(CPlayerCommand::ConstructGoto(pose.position, moving == 2 && range < 20.0f ? 1 : 0));
    if (moving != wanted)
        out.push_back(CPlayerCommand::ConstructTakeStance(wanted));
}

// The distance is drawn evenly, so spots crowd towards the centre. With radius 30 and a draw of
// 0.5 the ray is 15 long; a fraction of 0.4 then puts the spot 6 from the centre. Radius 0 gives
// the centre itself.
CMatVector3 RandomSpotAround(const CBrainInfo& info, const CMatVector3& position, float radius)
{
    constexpr int kWallFilter = 4;
    CCombat& combat = info.GetControl().GetCombat();
    CBaseRandom& random = combat.GetRandom();
    const float angle = float(random.NextFloat()) * MatTwoPi;
    const float distance = radius * float(random.NextFloat());
    const CMatVector3 end(position.x + std::cos(angle) * distance, position.y,
                          position.z + std::sin(angle) * distance);
    float fraction = 1.0f;
    // When the call returns true the whole way is taken; otherwise the fraction it wrote shortens
    // the way.
    if (combat.GetNavMesh().Raycast(position, end, fraction, kWallFilter))
        fraction = 1.0f;
    CMatVector3 spot;
    return MatVector3Lerp(spot, position, end, std::clamp(fraction, 0.0f, 1.0f));
}

namespace {

// Whether the point lies on the walkable mesh of the character's paths.
bool CanStandAt(const CBrainInfo& info, const CMatVector3& point)
{
    CMatVector3 snapped = point;
    uint32_t ref = 0;
    if (!info.GetControl().GetCombat().GetNavMesh().FindNearestPoly(snapped, ref, GetPathPreset(info),
                                                                     CMatVector3(0.25f, 2.0f, 0.25f)))
        return false;
    // The snap may move the point by less than 0.1 sideways: 0.08 passes, 0.12 does not. Height is
    // left out, since the search box allows for it.
    const float dx = snapped.x - point.x;
    const float dz = snapped.z - point.z;
    return ref != 0 && dx * dx + dz * dz < 0.01f;
}

}  // namespace

STacticalMove MakeTacticalMoveTo(const CMatVector3& target, float stopDistance, const SSpotSearch& search,
                                 int32_t mode, int32_t stance)
{
    return STacticalMove{target, stopDistance, search, mode, stance};
}

// Without a threat the target is the character's own position. The path is then shorter than the
// stop distance of 70, and PlanTacticalMove returns an empty order.
STacticalMove MakeTacticalMoveAtThreat(const CBrainInfo& info, const SSpotSearch& search, int32_t stance)
{
    const CKnowledgePlayer* threat = info.GetControl().GetKnowledge().GetMostThreatening();
    const CMatVector3 target = threat != nullptr ? threat->pose.GetPosition() : info.GetPlayer().GetPosition();
    return STacticalMove{target, 70.0f, search, 0, stance};
}

// Every try is made around the same centre, because the position changes only when a spot is
// accepted. If none is, it stays as it was and the result tells whether one can stand there, so
// true does not mean that the position moved.
bool SearchSpot(const CBrainInfo& info, CMatVector3& position, const SSpotSearch& search)
{
    CNavMesh& mesh = info.GetControl().GetCombat().GetNavMesh();
    for (int32_t i = 0; i < search.tries; ++i) {
        const CMatVector3 spot = RandomSpotAround(info, position, search.radius);
        bool accepted = false;
        // Mode 0 wants a straight walkable line from the centre, which keeps the spot on the same
        // side of a wall; mode 1 only wants ground to stand on. Any other mode accepts no spot.
        if (search.mode == 0)
            accepted = mesh.IsLineWalkable(position, spot, GetPathPreset(info));
        else if (search.mode == 1)
            accepted = CanStandAt(info, spot);
        if (accepted) {
            position = spot;
            return true;
        }
    }
    return CanStandAt(info, position);
}

// Covers one leg of the way, not all of it, so a distant target takes several orders. Without an
// entity or a path, or within the stop distance, the order stays empty.
SBrainOrder PlanTacticalMove(CBrainInfo& info, const STacticalMove& move)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_TACTICAL_MOVE);
    const CPlayer& player = info.GetPlayer();
    if (player.GetEntity() == nullptr)
        return order;
    CNavPath path(player.GetPosition(), move.target);
    if (!info.GetControl().GetCombat().GetNavMesh().FindPath(path, GetPathPreset(info)))
        return order;
    const float length = path.GetLength();
    if (!(length > move.stopDistance))
        return order;
    // A leg is 75 to 150 long but ends at the stop distance. With a path of 200, a stop distance
    // of 70 and a draw of 0.5 it is 112.5; with a path of 100 it is 30.
    const float walk = std::min(75.0f + 75.0f * float(info.GetControl().GetCombat().GetRandom().NextFloat()),
                                length - move.stopDistance);
    CMatVector3 point;
    path.GetPointAtDistance(walk, point);
    // The result can be ignored: if no spot is accepted, the point on the path remains.
    SearchSpot(info, point, move.search);
    if (move.mode != TACTICAL_MOVE_PLAIN) {
        // Cover there against whatever comes from further along the way,
        // now and then from behind.
        CMatVector3 ahead;
        // Without a path point 100 farther on, the target itself gives the direction.
        if (!path.GetPointAtDistance(walk + 100.0f, ahead))
            ahead = move.target;
        CMatVector3 facing(ahead.x - point.x, 0.0f, ahead.z - point.z);
        if (info.GetControl().GetCombat().GetRandom().NextFloat() < 0.15)
            facing = CMatVector3(-facing.x, 0.0f, -facing.z);
        const SThreatCoverRequest request =
            MakeThreatCoverRequest(point, facing, 50.0f, info.GetHeldWeaponClass() != kWeaponClassMelee);
        SBrainOrder cover = PlanTakeCoverPreCombat(info, request);
        // Only the commands are taken over, so the order keeps the behaviour of a tactical move.
        // If no cover is found, the plain move below is used.
        if (!cover.commands.empty()) {
            order.commands = std::move(cover.commands);
            return order;
        }
    }
    order.commands.push_back(CPlayerCommand::ConstructTakeStance(move.stance));
    order.commands.push_back(CPlayerCommand::ConstructGoto(point, 0));
    return order;
}

namespace {

// Whether the character stands in the guard point's area: in its box, or
// within its radius when it has none.
bool IsInsideGuardPoint(const SRouteArea& point, const CPlayer& player)
{
    const CMatVector3 at = player.GetGroundPosition();
    if (point.object != nullptr)
        return point.object->Contains(at);
    // Height is ignored, so someone on the floor above the point counts as inside.
    const float dx = at.x - point.centre.x;
    const float dz = at.z - point.centre.z;
    return dx * dx + dz * dz <= point.radius * point.radius;
}

}  // namespace

// Sends the character to its guard point when that was intruded or its faction is not friendly; a
// quiet point in friendly hands needs nothing. Only the commands of the tactical move are used, so
// the order is still one of defending.
SBrainOrder PlanDefendLocation(CBrainInfo& info)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_DEFEND_LOCATION);
    const SRouteArea* point = info.target.guardPoint;
    if (point == nullptr)
        return order;
    const CPlayer& player = info.GetPlayer();
    if (!point->intruded && GetFactionRelation(point->faction, player.GetFaction()) == RELATION_FRIENDLY)
        return order;
    // Where the body can stand on the point itself no other spot is looked
    // for.
    const SSpotSearch search{0, CanStandAt(info, point->centre) ? 0.0f : 30.0f, 10};
    // The stance depends on where the character stands now, not on where the move ends.
    const int32_t stance = IsInsideGuardPoint(*point, player) ? 3 : 2;
    order.commands =
        PlanTacticalMove(info, MakeTacticalMoveTo(point->centre, 0.3f, search, TACTICAL_MOVE_PLAIN, stance)).commands;
    return order;
}

// Appends nothing while the cooldown runs or when no friend is near. Otherwise the character turns
// towards the way to the target, takes stance 2 and calls.
void BuildCallHelpCommands(CBrainInfo& info, const CMatVector3& target, int32_t kind,
                           std::deque<CPlayerCommand>& out)
{
    // A cooldown of exactly 0 still blocks the call.
    if (!(info.helpCooldown < 0.0f))
        return;
    CPlayer& player = info.GetPlayer();
    CCombat& combat = info.GetControl().GetCombat();
    std::vector<CPlayer*> gathered;
    // Nobody is excluded, so the caller is found as well and a single entry means it is alone.
    combat.FindPlayersInRadius(player.GetPosition(), kCallHelpRadius, gathered, CProximityGrid::kNoExclusion,
                               SPlayerFilter{player.GetFaction(), RELATION_FRIENDLY},
                               CWorldCharacter::FLAG_DYING | CWorldCharacter::FLAG_DEAD);
    // Set for the whole group, so that the neighbours do not call for the same thing right after.
    // It comes before the count, so a lone character also waits before it searches again.
    info.GetControl().GetArmy().SetHelpCooldown(gathered);
    if (gathered.size() < 2)
        return;
    if (player.GetEntity() != nullptr) {
        CNavPath path(player.GetPosition(), target);
        if (combat.GetNavMesh().FindPath(path, GetPathPreset(info))) {
            // Faces the first path point more than 10 away, which is where the path leads and not
            // always the straight line to the target. Nearer points, such as the start, would give
            // no useful direction. Without a path the call is made unturned.
            for (const SNavPathPoint& point : path.GetPoints()) {
                if (point.position.Distance(player.GetPosition()) > 10.0f) {
                    out.push_back(CPlayerCommand::ConstructRotateTo(point.position, CMatVector3()));
                    break;
                }
            }
        }
    }
    out.push_back(CPlayerCommand::ConstructTakeStance(2));
    out.push_back(CPlayerCommand::ConstructCallHelp(target, kind));
}

namespace {

constexpr int kCallHelpSnapFilter = 2;
constexpr int kCallHelpSnapExtents = 9;

SBrainOrder PlanCallHelpAt(CBrainInfo& info, const CMatVector3* at, int32_t kind)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_CALL_HELP);
    if (at == nullptr)
        return order;
    CMatVector3 target = *at;
    // Done before the commands are built, so that a place off the mesh does not use up the group's
    // cooldown.
    if (!info.GetControl().GetCombat().GetNavMesh().SnapToMesh(target, kCallHelpSnapFilter, kCallHelpSnapExtents))
        return order;
    BuildCallHelpCommands(info, target, kind, order.commands);
    return order;
}

SBrainOrder PlanCallHelpAtKnownThreat(CBrainInfo& info, float maxAge, int32_t kind)
{
    const CKnowledgePlayer* threat = info.GetControl().GetKnowledge().GetMostThreatening();
    // The age limit keeps help from being sent to a place the enemy has probably left; the
    // position is the last known one, not the present one.
    if (threat == nullptr || !(threat->age < maxAge))
        return info.MakeOrder(BEHAVIOUR_CALL_HELP);
    const CMatVector3 at = threat->pose.GetPosition();
    return PlanCallHelpAt(info, &at, kind);
}

}  // namespace

SBrainOrder PlanCallHelpAtDeadAlly(CBrainInfo& info)
{
    const std::vector<int32_t>& fallen = info.GetControl().GetKnowledge().GetFallenAllies();
    // Looks at the last entry of the list alone; if the combat no longer finds that character, no
    // earlier one is tried.
    const CPlayer* ally = fallen.empty() ? nullptr : info.GetControl().GetCombat().FindPlayer(fallen.back());
    if (ally == nullptr)
        return info.MakeOrder(BEHAVIOUR_CALL_HELP);
    const CMatVector3 at = ally->GetPosition();
    return PlanCallHelpAt(info, &at, 1);
}

SBrainOrder PlanCallHelpAtThreat(CBrainInfo& info)
{
    // Kind 0 brings 3 to 5 helpers, and a threat known up to 30 s ago will do.
    return PlanCallHelpAtKnownThreat(info, 30.0f, 0);
}

SBrainOrder PlanCallHelpWithAlarm(CBrainInfo& info)
{
    // Kind 2 calls every suitable candidate, so the threat must be less than 3 s old.
    return PlanCallHelpAtKnownThreat(info, 3.0f, 2);
}

namespace {

constexpr float kLookStep = 10.0f * MatPi / 180.0f;
// With 10 degrees a step, both sides are searched from 0 to 170 degrees.
constexpr int32_t kLookSteps = 18;

// Turns in the x-z plane and keeps height and length: (1, 0, 0) turned by 90 degrees becomes (0,
// 0, 1).
CMatVector3 TurnAboutUp(const CMatVector3& v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return CMatVector3(v.x * c - v.z * s, v.y, v.x * s + v.z * c);
}

CMatVector3 EyeOf(const CPlayer& player)
{
    return SPlayerState(player).GetBodyPoint(SPlayerState::POINT_EYE, false);
}

}  // namespace

// The distance is drawn anew on each call, so the same direction can be clear once and blocked the
// next time. What stands beyond that distance does not matter.
bool IsDirectionClear(const CBrainInfo& info, const CMatVector3& origin, const CMatVector3& direction,
                      float nearDistance, float farDistance)
{
    const float distance = info.GetControl().GetCombat().GetRandom().NextFloatRange(nearDistance, farDistance);
    const CMatVector3 unit = direction.GetNormalized();
    const CMatVector3 end(origin.x + unit.x * distance, origin.y + unit.y * distance, origin.z + unit.z * distance);
    return !CRaycast::IsRayBlocked(origin, end, CRaycast::TYPE_1, info.GetPlayer().GetId(),
                                   CRaycast::SENDER_CHARACTER);
}

// Starts from the given direction, or a random one if it is practically zero, and fans out to both
// sides until a clear one is found. The character turns there and waits for up to the given time.
// If every direction is blocked, nothing is appended.
void BuildLookAroundCommands(CBrainInfo& info, const CBrainTargetParams& params, const CMatVector3& direction,
                             std::deque<CPlayerCommand>& out)
{
    CBaseRandom& random = info.GetControl().GetCombat().GetRandom();
    CMatVector3 start;
    if (direction.Dot(direction) >= 1.4210855e-14f)
        start = direction.GetNormalized();
    else
        start = TurnAboutUp(CMatVector3::UnitX, random.NextFloatRange(-MatPi, MatPi));
    const CPlayer& player = info.GetPlayer();
    const CMatVector3 eye = EyeOf(player);
    CMatVector3 left = start;
    CMatVector3 right = start;
    for (int32_t i = 0; i < kLookSteps; ++i) {
        const CMatVector3* taken = nullptr;
        // The left side is asked first and wins when both are clear. In the first round both are
        // the same direction, which thus gets a second test at another distance.
        if (IsDirectionClear(info, eye, left, params.nearDistance, params.farDistance))
            taken = &left;
        else if (IsDirectionClear(info, eye, right, params.nearDistance, params.farDistance))
            taken = &right;
        if (taken != nullptr) {
            const CMatVector3& own = player.GetPosition();
            // The 100 only places a point to turn to in that direction; the character does not
            // walk there.
            out.push_back(CPlayerCommand::ConstructRotateTo(
                CMatVector3(own.x + taken->x * 100.0f, own.y + taken->y * 100.0f, own.z + taken->z * 100.0f),
                CMatVector3()));
            out.push_back(CPlayerCommand::ConstructWait(random.NextFloatRange(0.0f, params.wait)));
            return;
        }
        left = TurnAboutUp(left, kLookStep);
        right = TurnAboutUp(right, -kLookStep);
    }
}

// Turns straight to a known character it can see, or else, if the parameters allow it, looks for a
// clear direction towards it.
SBrainOrder PlanLookAtNoise(CBrainInfo& info, const CBrainTargetParams& params)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_LOOK_AT_NOISE);
    const CKnowledgeAI& knowledge = info.GetControl().GetKnowledge();
    // For this source the position is handed on as a direction to start from, not as a place.
    if (params.source == 2) {
        BuildLookAroundCommands(info, params, params.position, order.commands);
        return order;
    }
    const CKnowledgePlayer* known = params.source == 0   ? knowledge.GetMostRecent()
                                    : params.source == 1 ? knowledge.GetMostThreatening()
                                                         : nullptr;
    if (known == nullptr)
        return order;
    const CPlayer& player = info.GetPlayer();
    CBaseRandom& random = info.GetControl().GetCombat().GetRandom();
    // A hostile is always reacted to, and then no random number is drawn; for others the chance
    // decides.
    const bool reacting = GetFactionRelation(known->faction, player.GetFaction()) == RELATION_HOSTILE ||
                          float(random.NextFloat()) < params.chance;
    const CMatVector3 target = known->pose.GetPosition();
    if (reacting) {
        SSightParameters sight;
        player.GetSightParameters(sight, false);
        float fraction = 0.0f;
        CMatVector3 mean;
        const SPlayerState own(player);
        CRaycast::ComputeVisibleFractionFrom(own.GetBodyPoint(SPlayerState::POINT_EYE, false),
                                             own.GetBodyPoint(SPlayerState::POINT_EYE, true), player.GetId(),
                                             CRaycast::TYPE_MUZZLE, known->pose, SPlayerState::SET_WHOLE_BODY,
                                             fraction, mean);
        // Any visible part of the body is enough, as long as the target is within sight range.
        if (fraction > 0.0f && player.GetPosition().Distance(target) <= sight.range) {
            order.commands.push_back(CPlayerCommand::ConstructRotateTo(target, CMatVector3()));
            return order;
        }
    }
    if (!params.approach)
        return order;
    const CMatVector3 direction(target.x - player.GetPosition().x, 0.0f, target.z - player.GetPosition().z);
    const float length = direction.Length();
    // A copy, as the caller's parameters must stay unchanged. The clear view then has to reach
    // between a quarter and three quarters of the way: 10 to 30 for a target 40 away.
    CBrainTargetParams around = params;
    around.nearDistance = 0.25f * length;
    around.farDistance = 0.75f * length;
    BuildLookAroundCommands(info, around, direction, order.commands);
    return order;
}

// Goes to look at the place of a known character, the most recent one with the given chance and
// otherwise the most threatening.
SBrainOrder PlanInvestigate(CBrainInfo& info, float chance, float range, float wait)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_INVESTIGATE);
    const CKnowledgeAI& knowledge = info.GetControl().GetKnowledge();
    CBaseRandom& random = info.GetControl().GetCombat().GetRandom();
    const CKnowledgePlayer* known =
        float(random.NextFloat()) < chance ? knowledge.GetMostRecent() : knowledge.GetMostThreatening();
    if (known == nullptr)
        return order;
    CNavMoveEntity* entity = info.GetPlayer().GetEntity();
    const CMatVector3 target = known->pose.GetPosition();
    const float path = entity != nullptr ? entity->GetPathLengthTo(target) : CNavMoveEntity::kNoPathLength;
    if (path > range)
        return order;
    CMatVector3 spot = target;
    // The range serves twice, as the longest path accepted above and as the radius of the search
    // here. If neither a spot nor the target itself can be stood on, the character only turns
    // towards it.
    if (SearchSpot(info, spot, SSpotSearch{0, range, 3}))
        order.commands.push_back(CPlayerCommand::ConstructGoto(spot, 1));
    else
        order.commands.push_back(CPlayerCommand::ConstructRotateTo(target, CMatVector3()));
    order.commands.push_back(CPlayerCommand::ConstructWait(random.NextFloatRange(0.5f, wait)));
    return order;
}

SBrainOrder PlanEvadeGrenade(CBrainInfo& info)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_EVADE_GRENADE);
    if (info.GetControl().GetKnowledge().FindThreateningGrenade() == nullptr)
        return order;
    // Drawn anew with each plan, so a character that stays put now may still flee at a later one.
    if (info.GetControl().GetCombat().GetRandom().NextFloat() < 0.3)
        order.commands = PlanFlee(info).commands;
    return order;
}

// Picks a patient in a fixed order: the character itself when badly hurt, then one of the dying
// friends near, then one of those below the health ratio. Without a usable item in hand nobody is
// healed.
SBrainOrder PlanHeal(CBrainInfo& info, float radius, float healthRatio)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_HEAL);
    if (!info.EquipUsableItem())
        return order;
    CPlayer& player = info.GetPlayer();
    if (player.IsBadlyHurt()) {
        order.commands.push_back(CPlayerCommand::ConstructHeal(player.GetId()));
        return order;
    }
    CCombat& combat = info.GetControl().GetCombat();
    std::vector<CPlayer*> near;
    // Leaves out the dead but not the dying, who come first below. The character itself is not
    // excluded either.
    combat.FindPlayersInRadius(player.GetPosition(), radius, near, CProximityGrid::kNoExclusion,
                               SPlayerFilter{player.GetFaction(), RELATION_FRIENDLY}, CWorldCharacter::FLAG_DEAD);
    std::vector<CPlayer*> dying;
    std::vector<CPlayer*> hurt;
    for (CPlayer* other : near) {
        const CWorldCharacter& character = other->GetCharacter();
        if (character.HasFlag(CWorldCharacter::FLAG_DYING)) {
            dying.push_back(other);
            continue;
        }
        const int32_t maximum = character.GetCurrentMaximum(CWorldCharacter::POINTS_HEALTH);
        // A maximum of 0 counts as full health and avoids a division by zero. With 30 of 80 points
        // the ratio is 0.375, which is hurt for a limit of 0.5.
        const float ratio =
            maximum == 0 ? 1.0f : character.GetPoints(CWorldCharacter::POINTS_HEALTH) / float(maximum);
        if (ratio < healthRatio)
            hurt.push_back(other);
    }
    const std::vector<CPlayer*>& pool = dying.empty() ? hurt : dying;
    if (pool.empty())
        return order;
    // With three in the pool a draw of 0.7 gives 2.1 and so index 2; the minimum keeps a draw of 1
    // inside the pool.
    const size_t pick = std::min(pool.size() - 1, size_t(combat.GetRandom().NextFloat() * double(pool.size())));
    const CPlayer* patient = pool[pick];
    // Does not heal itself in view of a known enemy, and no other patient is picked instead. The
    // badly hurt case above returns before this check.
    if (patient == &player && info.GetControl().GetKnowledge().IsExposedToKnownEnemy())
        return order;
    order.commands.push_back(CPlayerCommand::ConstructHeal(patient->GetId()));
    return order;
}

}  // namespace Logic::Kv
