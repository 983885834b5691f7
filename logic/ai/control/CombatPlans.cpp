/*
 * Builds the orders for fighting, hiding, fleeing and idling as lists of player commands. Each
 * Plan function starts with info.MakeOrder and appends commands; one that finds nothing suitable
 * returns the list empty. The planners that look for a place share one path: collect candidates
 * from the grid or the nav mesh, rate them per stance, keep the best score and let
 * BuildPoseCommands turn the winner into commands. Cover is read from the sectors stored per
 * stance at the grid points, and is weighed by the threat scores in the character's knowledge.
 * Chances come from the combat's generator, so an added or moved draw changes the results after
 * it.
 */
#include "logic/ai/control/CombatPlans.h"

#include "base/BaseRandom.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/TargetEvaluation.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "math/MatMatrix.h"
#include "math/MatScalar.h"
#include "logic/world/ProximityGrid.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMoveEntities.h"
#include "logic/ai/control/AIArmyController.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {

namespace {

CMatVector3 operator+(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

CMatVector3 operator-(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

CMatVector3 operator*(const CMatVector3& v, float s)
{
    return MatMultiplyVector3(v, s);
}

// Room needed for lying down. IsClearOfWalls uses it both as the reach of the wall search and as
// the limit to compare with.
constexpr float kWallClearance = 10.0f;
constexpr int kWallFilter = 1;
constexpr float kBehindAllyRadius = 15.0f;
// Taken to either side, so the zone behind the character is 120 degrees wide in all.
constexpr float kBehindAllyAngle = 60.0f * MatPi / 180.0f;
constexpr float kCoverNearDistance = 500.0f;
// Times kCoverNearDistance this is exactly 1, so cover grows without a jump up to its cap. The two
// values have to change together.
constexpr float kCoverPerUnit = 0.002f;
// Indexed by stance and halved in RateStance. Stance 2 costs nothing, stance 0 the most.
constexpr float kStanceTurnCost[4] = {1.0f, 0.6f, 0.0f, 0.1f};
// The body point a shot at a position aims at.
constexpr int32_t kPositionAimPoint = 2;
constexpr uint32_t kDownMask = CWorldCharacter::FLAG_DYING | CWorldCharacter::FLAG_DEAD;

CCombat& CombatOf(const CBrainInfo& info)
{
    return info.GetControl().GetCombat();
}

CBaseRandom& RandomOf(const CBrainInfo& info)
{
    return CombatOf(info).GetRandom();
}

float NextFloat(const CBrainInfo& info)
{
    return float(RandomOf(info).NextFloat());
}

// Null when there is no weapon data, so each user tests it before reading range, clip or stance
// factors.
const SItemWeaponData* HeldWeapon(const CBrainInfo& info)
{
    return info.GetPlayer().GetCharacter().GetInventory().GetWeaponData();
}

float WrapPi(float x)
{
    // Brings an angle into the range from -pi up to but not including pi. For 3/2 pi the floor
    // gives 1, so one full turn comes off and -pi/2 is left.
    return x - MatTwoPi * std::floor(x / MatTwoPi + 0.5f);
}

// Whether an ally stands behind the character, seen from the target.
bool HasAllyBehind(CBrainInfo& info, const CMatVector3& targetPosition)
{
    CPlayer& player = info.GetPlayer();
    const CMatVector3& own = player.GetPosition();
    std::vector<CPlayer*> near;
    CombatOf(info).FindPlayersInRadius(own, kBehindAllyRadius, near, player.GetId(),
                                       SPlayerFilter{player.GetFaction(), RELATION_FRIENDLY}, kDownMask);
    // Bearing from the target through the character and on. With the target at x = 0 and the
    // character at x = 100 it is 0: an ally at x = 110 is behind, one 10 to the side is at 90
    // degrees and is not.
    const float away = std::atan2(own.z - targetPosition.z, own.x - targetPosition.x);
    for (const CPlayer* ally : near) {
        if (ally == &player)
            continue;
        const float dx = ally->GetPosition().x - own.x;
        const float dz = ally->GetPosition().z - own.z;
        // An ally on the same spot has no bearing to compare, so it is counted as behind.
        if (dx * dx + dz * dz < kPlanEpsilon)
            return true;
        if (std::fabs(MatAngleDifference(std::atan2(dz, dx), away)) <= kBehindAllyAngle)
            return true;
    }
    return false;
}

SBrainOrder PlanNearestHostile(CBrainInfo& info, int32_t behaviour, float maxAge, float maxDistance, bool melee)
{
    SBrainOrder order = info.MakeOrder(behaviour);
    const CPlayer& player = info.GetPlayer();
    const CKnowledgePlayer* nearest = info.GetControl().GetKnowledge().FindNearestKnownPlayer(
        maxAge, maxDistance, SPlayerFilter{player.GetFaction(), RELATION_HOSTILE});
    // An order without commands tells the caller that no known hostile is recent and near enough.
    if (nearest == nullptr)
        return order;
    if (melee) {
        order.commands.push_back(CPlayerCommand::ConstructMeleeAttack(nearest->GetId(), 1));
    } else {
        order.commands.push_back(CPlayerCommand::ConstructTakeStance(2));
        order.commands.push_back(CPlayerCommand::ConstructIntercept(nearest->GetId(), 10.0f));
    }
    return order;
}

constexpr int kThrowFilter = 1;
constexpr int kThrowSnapExtents = 8;
constexpr float kThrowRayLength = 70.0f;
// Eight rays in steps of 5 degrees, the first 15 degrees off the vertical, cover the angles from
// 15 to 50 degrees.
constexpr int32_t kThrowRayCount = 8;

// A throw point d closer to the target, when the mesh holds it and the
// walk there is straight.
bool MakeThrowPoint(CNavMesh& mesh, const CMatVector3& own, const CMatVector3& toward, float d, CMatVector3& out)
{
    CMatVector3 point = own + toward * d;
    // Snapping moves the point itself, so the ray below tests the walk to the place on the mesh
    // and not to the computed one. The output is written only when both tests pass.
    if (!mesh.SnapToMesh(point, kThrowFilter, kThrowSnapExtents))
        return false;
    float fraction = 0.0f;
    if (!mesh.Raycast(own, point, fraction, kThrowFilter))
        return false;
    out = point;
    return true;
}

}  // namespace

bool IsThrowArcClear(const CMatVector3& from, const CMatVector3& to, int32_t throwerId)
{
    CMatVector3 flat(to.x - from.x, 0.0f, to.z - from.z);
    const float length = std::sqrt(flat.x * flat.x + flat.z * flat.z);
    // A target straight above or below gives no heading and no axis to turn about, so such a throw
    // is refused before the division.
    if (length < kPlanEpsilon)
        return false;
    flat = flat * (1.0f / length);
    const CMatVector3 up = CMatVector3::UnitY;
    const CMatVector3 axis = flat.Cross(up).GetNormalized();
    const auto rotate = [&](const CMatVector3& v, float degrees) {
        CMatMatrix33 m;
        MatMatrix33RotationAboutAxis(m, degrees * MatPi / 180.0f, axis);
        return m.row0 * v.x + m.row1 * v.y + m.row2 * v.z;
    };
    CMatVector3 direction = rotate(up, 15.0f);
    // The rays start from the hand of a standing thrower at the given point who faces the target,
    // whatever stance the character is in now.
    const SPlayerState pose(throwerId, from, to - from, CPlayer::STANCE_STANDING);
    const CMatVector3 hand = pose.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, true);
    for (int32_t i = 0; i < kThrowRayCount; ++i) {
        // One blocked ray is enough to refuse the throw. The thrower's own id goes along with the
        // ray.
        if (CRaycast::IsRayBlocked(hand, hand + direction * kThrowRayLength, CRaycast::TYPE_MUZZLE, throwerId,
                                   CRaycast::SENDER_CHARACTER))
            return false;
        // Normalised after each turn so that rounding does not stretch or shrink the following
        // rays.
        direction = rotate(direction, 5.0f).GetNormalized();
    }
    return true;
}

int32_t PickAimZone(const STargetEvaluation& evaluation)
{
    // Fixed preference of 1, then 0, then 2. Zone 3 is the fallback and is returned without
    // looking at its flag.
    if (evaluation.zones[1])
        return 1;
    if (evaluation.zones[0])
        return 0;
    if (evaluation.zones[2])
        return 2;
    return 3;
}

bool IsPositionAttackDrawn(uint32_t draw)
{
    // The high word of draw times 5 is a number from 0 to 4, so four draws in five pass. A draw of
    // 858993459 still gives 0 and 858993460 gives 1. The product needs 64 bits, as 32 would cut
    // off the very part that is read.
    return ((uint64_t(draw) * 5u) >> 32) != 0;
}

bool IsClearOfWalls(const CBrainInfo& info, const CMatVector3& point)
{
    float distance = 0.0f;
    // A failed wall search counts as not clear, so the character does not lie down where the mesh
    // has no answer.
    if (!CombatOf(info).GetNavMesh().FindDistanceToWall(point, distance, kWallClearance, kWallFilter))
        return false;
    // The search reaches no farther than this limit, so equality has to pass.
    return distance >= kWallClearance;
}

namespace {

// The cover value from the bearing to a position and the distance to it.
float CoverAtBearing(float bearing, float distance, const std::vector<SCoverRange>& sectors)
{
    float margin = 0.0f;
    for (const SCoverRange& sector : sectors) {
        // A sector whose end is not above its start runs across the jump at pi: from 3.0 to -3.0
        // it holds 3.1 but not 0.
        const bool inside = sector.end > sector.start ? (sector.start <= bearing && bearing <= sector.end)
                                                      : (bearing >= sector.start || bearing <= sector.end);
        if (inside) {
            // Angle to the nearer edge of the sector, wrapped so that it is also right across pi.
            // Only the first sector that holds the bearing counts.
            margin = std::min(WrapPi(bearing - sector.start), WrapPi(sector.end - bearing));
            break;
        }
    }
    // Either no sector holds the bearing or it lies exactly on an edge; both give no cover.
    if (margin == 0.0f)
        return 0.0f;
    // Within 45 degrees of an edge the distance to the edge line counts in place of the distance
    // to the threat. At 400 away and 30 degrees inside, sin gives 200 and the cover is 0.4, where
    // the middle of a wide sector would give 0.8.
    if (margin < MatPi / 4.0f)
        distance = std::sin(margin) * distance;
    return distance > kCoverNearDistance ? 1.0f : distance * kCoverPerUnit;
}

// atan2 to within 0.0016, with atan2's sign for a zero y.
float RoughBearing(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    // The smaller part over the larger keeps t between 0 and 1, where the polynomial holds. With
    // both parts zero this would be 0/0, so callers must skip that case first.
    const float t = (ax < ay ? ax : ay) / (ax < ay ? ay : ax);
    float a = MatPi / 4.0f * t - t * (t - 1.0f) * (0.2447f + 0.0663f * t);
    // Undoes the swap above, then the next steps mirror for negative x and y. For y = 1, x = -1, t
    // is 1 and a is pi/4, which becomes 3/4 pi.
    if (ay > ax)
        a = MatPi / 2.0f - a;
    if (x < 0.0f)
        a = MatPi - a;
    return std::signbit(y) ? -a : a;
}

// Whether a rough bearing lies in none of the sectors.
bool IsOutsideEverySector(float rough, const std::vector<SCoverRange>& sectors)
{
    // Wider than the error of the rough bearing, so a sector that holds the exact bearing is not
    // ruled out. A wrong yes merely costs an exact calculation later.
    constexpr float kSlack = 1.0e-2f;
    for (const SCoverRange& sector : sectors) {
        const bool outside = sector.end > sector.start
                                 ? (rough < sector.start - kSlack || rough > sector.end + kSlack)
                                 : (rough > sector.end + kSlack && rough < sector.start - kSlack);
        if (!outside)
            return false;
    }
    return true;
}

// Whether no sector comes near the bearings from lo to hi (lo <= hi).
bool MissesBearings(const std::vector<SCoverRange>& sectors, float lo, float hi)
{
    constexpr float kSlack = 1.0e-2f;
    for (const SCoverRange& sector : sectors) {
        // A sector across pi consists of two pieces and misses the range only if both do. One from
        // 2.5 to -2.5 misses the range from -pi/2 to pi/2 but touches the one from 0 to pi.
        const bool near = sector.end > sector.start ? !(sector.start > hi + kSlack || sector.end < lo - kSlack)
                                                    : !(sector.start > hi + kSlack && sector.end < lo - kSlack);
        if (near)
            return false;
    }
    return true;
}

bool IsSameSectors(const std::vector<SCoverRange>& a, const std::vector<SCoverRange>& b)
{
    if (a.size() != b.size())
        return false;
    // Compares exactly and in order. Sectors that differ only in their order count as different,
    // which costs time but does not change a result.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].end != b[i].end)
            return false;
    return true;
}

}  // namespace

float ComputeCoverValue(const CMatVector3& pose, const std::vector<SCoverRange>& sectors, const CMatVector3& threat)
{
    const float dx = threat.x - pose.x;
    const float dz = threat.z - pose.z;
    // Straight above or below there is no bearing, hence no cover from any sector.
    if (dx == 0.0f && dz == 0.0f)
        return 0.0f;
    // The bearing is taken in the ground plane, while the distance includes the height difference.
    return CoverAtBearing(std::atan2(dz, dx), pose.Distance(threat), sectors);
}

float ComputeWeightedCoverValue(const CMatVector3& pose, const std::vector<SCoverRange>& sectors,
                                const std::vector<CKnowledgePlayer>& players)
{
    float sum = 0.0f;
    for (const CKnowledgePlayer& entry : players)
        if (entry.threatScore > 0.0f)
            sum += entry.threatScore;
    // Nobody weighs anything, and the shares below would divide by zero.
    if (!(sum > 0.0f))
        return 0.0f;
    float cover = 0.0f;
    // Each threat counts by its share of the sum, which keeps the total from going above 1. With
    // scores 3 and 1 and covers 0.8 and 0.4 the result is 0.75 x 0.8 + 0.25 x 0.4 = 0.7.
    for (const CKnowledgePlayer& entry : players)
        if (entry.threatScore > 0.0f)
            cover += entry.threatScore / sum * ComputeCoverValue(pose, sectors, entry.pose.GetPosition());
    return cover;
}

float RateStance(const float (&stanceValues)[4], int32_t currentStance, int32_t stance, float hitValue,
                 float closeness)
{
    const float change = float(std::abs(currentStance - stance));
    // The hit value rules and the stance terms mostly break near ties. Going from stance 2 to 1
    // with a stance value of 1 gives (1 - 0.3 - 0.11) x 0.2 = 0.118, while a hit value of 0.3
    // alone adds 0.6.
    return (stanceValues[stance] - kStanceTurnCost[stance] * 0.5f - change * 0.11f) * 0.2f + hitValue * 2.0f +
           closeness;
}

SBrainOrder PlanAttack(CBrainInfo& info, bool rangeCheck)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_ATTACK);
    CPlayer& player = info.GetPlayer();
    CKnowledgeAI& knowledge = info.GetControl().GetKnowledge();
    if (knowledge.GetPlayers().empty())
        return order;
    CCombat& combat = CombatOf(info);
    const CShooterInfo shooter(player);
    const STargetEvaluation best = SelectBestTarget(shooter, knowledge.GetPlayers(), combat, true);
    // An owner id of -1 marks an entry without a player to attack, so it is treated like no
    // target.
    if (best.target == nullptr || best.target->pose.ownerId == -1)
        return order;
    const CMatVector3 targetPosition = best.target->pose.GetPosition();

    if (rangeCheck) {
        // Without a weapon, or one without range, nothing is fired from afar.
        const SItemWeaponData* weapon = HeldWeapon(info);
        // No weapon gives range 0 and ends the plan below, which also keeps the division by range
        // valid.
        const float range = weapon != nullptr ? 10.0f * weapon->bestRange : 0.0f;
        if (!(range > 0.0f))
            return order;
        const float distance = player.GetPosition().Distance(targetPosition);
        // The chance to hold fire grows with the distance past the range. With a bestRange of 20
        // the range is 200: at 300 the value is 0.5 and about half the calls give up, while inside
        // 200 it is 0 and does not stop the attack.
        const float beyond = std::clamp((distance - range) / range, 0.0f, 1.0f);
        if (beyond > NextFloat(info))
            return order;
    }

    if (player.GetStance() > 1 && HasAllyBehind(info, targetPosition)) {
        // The shot is rated again from stance 1 at the same spot, and the character goes down only
        // if it could still hit from there. Target and zone for the attack stay those of the first
        // rating.
        CShooterInfo crouched = shooter;
        crouched.state = SPlayerState(player.GetId(), shooter.state.GetPosition(), player.GetLookDirection(), 1);
        const STargetEvaluation low = SelectBestTarget(crouched, knowledge.GetPlayers(), combat, true);
        if (low.target != nullptr && low.hitValue > kPlanEpsilon)
            order.commands.push_back(CPlayerCommand::ConstructTakeStance(1));
    }

    // A direct hit is preferred. Otherwise an indirect target gets a shot at its position in four
    // draws of five, and if that fails the order may hold just the stance change or nothing.
    if (best.hitValue > kPlanEpsilon) {
        order.commands.push_back(CPlayerCommand::ConstructAttackPlayer(best.target->GetId(), PickAimZone(best)));
    } else if (best.indirect) {
        if (IsPositionAttackDrawn(RandomOf(info).NextUInt32()))
            order.commands.push_back(
                CPlayerCommand::ConstructAttack(best.target->pose.GetBodyPoint(kPositionAimPoint, true)));
    }
    return order;
}

SBrainOrder PlanBerserk(CBrainInfo& info, float maxDistance)
{
    // Knowledge up to 3 old is enough to run up to an enemy, whereas the melee plan below takes
    // nothing older than 1.
    return PlanNearestHostile(info, BEHAVIOUR_BERSERK, 3.0f, maxDistance, false);
}

SBrainOrder PlanMelee(CBrainInfo& info, float maxDistance)
{
    return PlanNearestHostile(info, BEHAVIOUR_MELEE, 1.0f, maxDistance, true);
}

SBrainOrder PlanCrouchFrightened(CBrainInfo& info)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_CROUCH_FRIGHTENED);
    order.commands.push_back(CPlayerCommand::ConstructTakeStance(1));
    order.commands.push_back(CPlayerCommand::ConstructWait(RandomOf(info).NextFloatRange(5.0f, 10.0f)));
    return order;
}

SBrainOrder PlanGrenade(CBrainInfo& info)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_GRENADE);
    CPlayer& player = info.GetPlayer();
    CCombat& combat = CombatOf(info);
    const CWorldCharacter& character = player.GetCharacter();
    // Throwing reach is the plain sum of both attributes: 50 and 60 reach 110.
    const float reach = float(character.GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH) +
                              character.GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_AGILITY));
    const CMatVector3 own = player.GetPosition();
    std::vector<CMatVector3> targets;
    for (const CKnowledgePlayer& entry : info.GetControl().GetKnowledge().GetPlayers()) {
        if (GetFactionRelation(entry.faction, player.GetFaction()) != RELATION_HOSTILE ||
            (entry.flags & (KNOWLEDGE_FLAG_DYING | KNOWLEDGE_FLAG_DEAD)) != 0)
            continue;
        const CMatVector3 target = entry.pose.GetPosition();
        if (own.Distance(target) > reach)
            continue;
        std::vector<CPlayer*> allies;
        // One friendly player near the target is enough to drop it. Nobody is excluded from this
        // query, not even the thrower.
        combat.FindPlayersInRadius(target, kGrenadeAllyRadius, allies, CProximityGrid::kNoExclusion,
                                   SPlayerFilter{player.GetFaction(), RELATION_FRIENDLY}, kDownMask);
        if (allies.empty())
            targets.push_back(target);
    }
    CNavMesh& mesh = combat.GetNavMesh();
    for (const CMatVector3& target : targets) {
        // The present position comes first, so the character steps back only when it cannot throw
        // from where it stands.
        std::vector<CMatVector3> points{own};
        CMatVector3 toward = own - target;
        const float length = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
        if (length > kPlanEpsilon) {
            toward = toward * (1.0f / length);
            // u runs from the target to the character: the points lie
            // beyond the character, away from the target.
            for (const float d : {10.0f, 20.0f}) {
                CMatVector3 point;
                if (MakeThrowPoint(mesh, own, toward, d, point))
                    points.push_back(point);
            }
        }
        for (const CMatVector3& point : points) {
            // Tested from both ends, since the rays cover only the steep stretch that rises from
            // their start. The second call checks the same stretch above the target.
            if (!IsThrowArcClear(point, target, player.GetId()) || !IsThrowArcClear(target, point, player.GetId()))
                continue;
            order.commands.push_back(CPlayerCommand::ConstructGoto(point, 1));
            order.commands.push_back(CPlayerCommand::ConstructThrowGrenade(point, target, kGrenadeLaunchAngle));
            // Event and flag are set while planning, before any command runs. Calling this just to
            // see whether a throw is possible would therefore change state.
            player.GetCharacter().GetEvents().PostEventAt(kGrenadeThrowEvent, player.GetGroundPosition());
            info.grenadeThrown = true;
            return order;
        }
    }
    return order;
}

int GetPathPreset(const CBrainInfo& info)
{
    const CNavMoveEntity* entity = info.GetPlayer().GetEntity();
    // A player without a nav entity is planned for as entity type 0.
    return NavEntityPathPreset(entity != nullptr ? entity->GetEntityType() : 0);
}

void AddFlankPlaces(CBrainInfo& info, float radius, std::vector<CPlace>& out)
{
    const CKnowledgePlayer* threat = info.GetControl().GetKnowledge().GetMostThreatening();
    if (threat == nullptr)
        return;
    const CPlayer& player = info.GetPlayer();
    const CMatVector3 own = player.GetPosition();
    const CMatVector3 threatPosition = threat->pose.GetPosition();
    CMatVector3 flat(threatPosition.x - own.x, 0.0f, threatPosition.z - own.z);
    const float distance = std::sqrt(flat.x * flat.x + flat.z * flat.z);
    if (distance < kPlanEpsilon)
        return;
    const CMatVector3 u = flat * (1.0f / distance);
    // Turned a quarter about the up axis.
    const CMatVector3 side(u.z, 0.0f, -u.x);
    const SItemWeaponData* weapon = HeldWeapon(info);
    // Capped at the distance, so the base point never falls behind the character. At distance 300
    // with range 200 it lies 200 short of the threat; without a weapon the reach is 0 and it is
    // the threat's own position.
    const float reach = std::min(weapon != nullptr ? 10.0f * weapon->bestRange : 0.0f, distance);
    const CMatVector3 base = threatPosition - u * reach;
    CNavMesh& mesh = CombatOf(info).GetNavMesh();
    // Five points across the line to the threat, at -20, -10, 0, 10 and 20 to the side.
    for (int32_t k = -2; k <= 2; ++k) {
        CMatVector3 point = base + side * (10.0f * float(k));
        // Both snaps must succeed, and the second starts from where the first put the point.
        if (!mesh.SnapToMesh(point, 4, kThrowSnapExtents) || !mesh.SnapToMesh(point, 1, kThrowSnapExtents))
            continue;
        float fraction = 0.0f;
        if (!mesh.Raycast(own, point, fraction, 1))
            continue;
        const float away = own.Distance(point);
        // These places carry the straight distance as their value, which serves here since the
        // walk was just found to be straight.
        if (away < radius)
            out.emplace_back(point, away);
    }
}

void CollectAttackPlaces(CBrainInfo& info, const SAttackPositionRequest& request, std::vector<CPlace>& out)
{
    std::vector<CGridPoint*> points;
    CombatOf(info).GetGrid().FindPointsWithinPathDistance(request.position, request.radius, points,
                                                          GetPathPreset(info));
    int32_t taken = 0;
    // Aims at about three picks whatever the number of points: with 60 each has a chance of 0.05,
    // with three or fewer it is at least 1. The cap in the loop bounds a lucky run.
    const float chance = points.empty() ? 0.0f : 3.0f / float(points.size());
    for (CGridPoint* point : points) {
        if (taken >= kAttackGridPicks)
            break;
        if (NextFloat(info) < chance) {
            out.emplace_back(point->position, point->distance);
            ++taken;
        }
    }
    if (request.radius > kPlanEpsilon)
        AddFlankPlaces(info, request.radius, out);
    // The asked position is added in any case, so the list is never empty. It comes last and
    // therefore loses ties, as only a higher score replaces the best.
    out.emplace_back(request.position, request.radius);
}

SAttackCandidate RateAttackPlace(CBrainInfo& info, const CPlace& place, bool positionAttack)
{
    SAttackCandidate best;
    CPlayer& player = info.GetPlayer();
    const CProximityGrid* crowd = info.GetControl().GetArmy().GetProximityGrid();
    // A crowded place returns the untouched candidate, which the caller's comparison then passes
    // over.
    if (crowd != nullptr && !crowd->IsEmptyAround(player.GetId(), place.position, kAttackPlaceCrowding))
        return best;
    const SItemWeaponData* weapon = HeldWeapon(info);
    const float noValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float(&values)[4] = weapon != nullptr ? weapon->stanceFactors : noValues;
    // The factor is 1/60: closeness is 1 on the spot, 0.5 at 30 and 0 from 60 on.
    const float closeness =
        1.0f - std::clamp(player.GetPosition().Distance(place.position) * 0.016666668f, 0.0f, 1.0f);
    CShooterInfo shooter(player);
    const auto& known = info.GetControl().GetKnowledge().GetPlayers();
    for (int32_t stance = 0; stance < 4; ++stance) {
        if (stance == 0 && !IsClearOfWalls(info, place.position))
            continue;
        // The pose is the imagined one at the place, and its look direction is fixed to +x
        // whatever the target.
        shooter.state = SPlayerState(player.GetId(), place.position, CMatVector3(1.0f, 0.0f, 0.0f), stance);
        const STargetEvaluation evaluation = SelectBestTarget(shooter, known, CombatOf(info), positionAttack);
        if (evaluation.target == nullptr)
            continue;
        // Hits are scaled by how threatening the target is. A hit value of 0.4 on a threat of 0.5
        // gives 0.2, while an indirect shot at it gives only 0.005 and wins mostly where no direct
        // one exists.
        const float targetValue = evaluation.target->threatScore;
        float hit = 0.0f;
        if (evaluation.hitValue > kPlanEpsilon)
            hit = evaluation.hitValue * targetValue;
        else if (evaluation.indirect)
            hit = targetValue * 0.01f;
        // Written as a negation so that a value that is not a number is dropped as well.
        if (!(hit >= kPlanEpsilon))
            continue;
        const float score = RateStance(values, player.GetStance(), stance, hit, closeness);
        if (score > best.score) {
            best.score = score;
            best.pose = SWantedPose{place.position, stance, place.value};
            best.target = evaluation.target;
        }
    }
    return best;
}

SBrainOrder PlanTakeAttackPosition(CBrainInfo& info, const SAttackPositionRequest& request)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_TAKE_ATTACK_POSITION);
    const SItemWeaponData* weapon = HeldWeapon(info);
    // Without a ranged weapon there is nothing to shoot from a better place, so the search is
    // spared.
    if (weapon == nullptr || weapon->category == kWeaponClassMelee)
        return order;
    std::vector<CPlace> places;
    CollectAttackPlaces(info, request, places);
    SAttackCandidate best;
    for (const CPlace& place : places) {
        const SAttackCandidate rated = RateAttackPlace(info, place, request.positionAttack);
        if (rated.score > best.score)
            best = rated;
    }
    if (!(best.score > 0.0f))
        return order;
    BuildPoseCommands(info, best.pose, order.commands);
    // Comes after the pose commands, so the character turns to its target once it is in place.
    if (best.target != nullptr)
        order.commands.push_back(CPlayerCommand::ConstructRotateTo(best.target->pose.GetPosition(), CMatVector3()));
    return order;
}

SBrainOrder PlanFlee(CBrainInfo& info)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_FLEE);
    const CMatVector3 own = info.GetPlayer().GetPosition();
    std::vector<SNavPolyHit> hits;
    CombatOf(info).GetNavMesh().FindPolysAroundCircle(hits, own, 400.0f, 4, false);
    float bestScore = 0.0f;
    const SNavPolyHit* best = nullptr;
    int32_t looked = 0;
    // Goes through the hits from the back and stops after kFleeCandidates of them, so the first
    // hits may never be looked at.
    for (auto it = hits.rbegin(); it != hits.rend() && looked < kFleeCandidates; ++it, ++looked) {
        const float straight = own.Distance(it->entry);
        // Measures how direct the way is: 200 away at a cost of 400 scores 0.5. Anything nearer
        // than 100 scores 0 and cannot be chosen, and a tiny cost is kept out of the division.
        const float score = straight < 100.0f || it->cost < kPlanEpsilon ? 0.0f : straight / it->cost;
        // The coin is tossed only for a hit that would improve the score, which varies the choice
        // between calls. If each toss fails, no flight is planned this time.
        if (score > bestScore && NextFloat(info) > 0.5f) {
            bestScore = score;
            best = &*it;
        }
    }
    if (best == nullptr)
        return order;
    order.commands.push_back(CPlayerCommand::ConstructTakeStance(2));
    order.commands.push_back(CPlayerCommand::ConstructGoto(RandomSpotAround(info, best->entry, 40.0f), 0));
    order.commands.push_back(CPlayerCommand::ConstructTakeStance(1));
    order.commands.push_back(CPlayerCommand::ConstructWait(RandomOf(info).NextFloatRange(5.0f, 10.0f)));
    return order;
}

SCoverCandidate FindBestCover(CBrainInfo& info, const CMatVector3& from, const SCoverRequest& request)
{
    // How much cover counts against closeness, which stays between 0 and 1. At 0.1 the nearest
    // point with a little cover tends to win, at 3 a well covered one farther off.
    constexpr float kWeights[4] = {0.1f, 1.0f, 3.0f, 3.0f};
    SCoverCandidate best;
    // Grown once for a few hundred points rather than step by step.
    std::vector<CGridPoint*> points;
    points.reserve(512);
    CombatOf(info).GetGrid().FindPointsWithinPathDistance(from, request.radius, points, GetPathPreset(info));
    const CPlayer& player = info.GetPlayer();
    const CProximityGrid* crowd = info.GetControl().GetArmy().GetProximityGrid();
    const float weight = kWeights[std::clamp(request.weightMode, 0, 3)];

    // The threats that weigh and their shares, as the weighted cover value
    // takes them; without any, every cover is 0 and nothing is taken.
    struct SThreat {
        CMatVector3 position;
        float share;
        float dx;
        float dz;
        float distance;
        float bearing;
        uint32_t stances;  // those whose sectors may hold the bearing
        bool exact;
    };
    float sum = 0.0f;
    for (const CKnowledgePlayer& entry : info.GetControl().GetKnowledge().GetPlayers())
        if (entry.threatScore > 0.0f)
            sum += entry.threatScore;
    if (!(sum > 0.0f))
        return best;
    // Pushes the bounds up by a ten-thousandth, so that float rounding cannot drop a point that
    // would have won.
    constexpr float kRoundingRoom = 1.0001f;
    const size_t known = info.GetControl().GetKnowledge().GetPlayers().size();
    std::vector<SThreat> threats;
    threats.reserve(known);
    float farthest = 0.0f;
    // The box around the threats: from a point beside it every bearing to
    // them lies in one half of the circle.
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
    for (const CKnowledgePlayer& entry : info.GetControl().GetKnowledge().GetPlayers())
        if (entry.threatScore > 0.0f) {
            const CMatVector3 position = entry.pose.GetPosition();
            // The first threat sets the box; starting from the zeros above would stretch it to the
            // origin and make the half-circle tests pass less often.
            minX = threats.empty() ? position.x : std::min(minX, position.x);
            maxX = threats.empty() ? position.x : std::max(maxX, position.x);
            minZ = threats.empty() ? position.z : std::min(minZ, position.z);
            maxZ = threats.empty() ? position.z : std::max(maxZ, position.z);
            threats.push_back({position, entry.threatScore / sum, 0.0f, 0.0f, 0.0f, 0.0f, 0, false});
            farthest = std::max(farthest, from.Distance(position));
        }
    // Cover against a threat is at most its distance x 0.002 and at most 1,
    // and the shares add up to 1: a point whose best score cannot beat the
    // best so far is not rated. The first bound takes the way round by the
    // search's start to the farthest threat, the second the true distances
    // of the threats a sector may hold; both leave room for rounding.
    const auto mostCover = [](float distance) {
        // Must stay the same as the last step of CoverAtBearing. If cover could exceed this, good
        // points would be skipped.
        return distance > kCoverNearDistance ? 1.0f : distance * kCoverPerUnit;
    };
    const auto cannotWin = [&](float coverBound, float bonus, float closeness) {
        // With weight 3, a bound of 0.4, no bonus and closeness 0.5 the best possible score is
        // about 1.7, so a best of 2.0 already rules the point out.
        return (weight * (coverBound * kRoundingRoom + bonus) + closeness) * kRoundingRoom + kPlanEpsilon <=
               best.score;
    };
    const int32_t firstStance = request.allowProne ? 0 : 1;
    for (const CGridPoint* point : points) {
        if ((point->flags & 0x1) == 0 || (point->flags & 0x4) != 0)
            continue;
        const float closeness = 1.0f - std::clamp(point->distance / 60.0f, 0.0f, 1.0f);
        // Depends on the point alone, so all its stances share it. It is worth as much as full
        // cover, and at weight 3 adds 3 to the score.
        const float bonus = request.openBonus && point->ranges[2].empty() ? 1.0f : 0.0f;
        if (best.score > 0.0f &&
            cannotWin(mostCover((from.Distance(point->position) + farthest) * kRoundingRoom), bonus, closeness))
            continue;
        // The stances whose sectors may hold a bearing to a threat: none
        // that miss the half of the circle the threats lie in, and of the
        // others, most bearings fall outside every sector, which a rough
        // bearing tells; only those left need their distance and exact
        // bearing. A stance often has the sectors of the one below.
        const CMatVector3& at = point->position;
        const auto missesThreats = [&](const std::vector<SCoverRange>& sectors) {
            // Left of the box each threat has a positive dx, so the bearings lie between -pi/2 and
            // pi/2. On the right the half circle crosses pi and takes two ranges. A point inside
            // the box passes none of these tests and is looked at closely.
            return (at.x < minX && MissesBearings(sectors, -MatPi * 0.5f, MatPi * 0.5f)) ||
                   (at.x > maxX && MissesBearings(sectors, MatPi * 0.5f, MatPi) &&
                    MissesBearings(sectors, -MatPi, -MatPi * 0.5f)) ||
                   (at.z < minZ && MissesBearings(sectors, 0.0f, MatPi)) ||
                   (at.z > maxZ && MissesBearings(sectors, -MatPi, 0.0f));
        };
        bool sameAsBefore[CGridPoint::STANCE_COUNT] = {};
        uint32_t open = 0;
        for (int32_t stance = firstStance; stance < CGridPoint::STANCE_COUNT; ++stance) {
            sameAsBefore[stance] =
                stance > firstStance && IsSameSectors(point->ranges[stance], point->ranges[stance - 1]);
            // Equal sectors give an equal answer, so the result of the stance below is copied.
            // This needs the stances to be visited upwards.
            if (sameAsBefore[stance] ? (open & (1u << (stance - 1))) != 0 : !missesThreats(point->ranges[stance]))
                open |= 1u << stance;
        }
        if (open == 0)
            continue;
        uint32_t anyStance = 0;
        for (SThreat& threat : threats) {
            threat.dx = threat.position.x - at.x;
            threat.dz = threat.position.z - at.z;
            threat.stances = 0;
            threat.exact = false;
            // Such a threat gets no stance and so adds no cover, as in ComputeCoverValue. It also
            // keeps 0/0 out of the rough bearing.
            if (threat.dx == 0.0f && threat.dz == 0.0f)
                continue;
            const float rough = RoughBearing(threat.dz, threat.dx);
            for (int32_t stance = firstStance; stance < CGridPoint::STANCE_COUNT; ++stance) {
                if ((open & (1u << stance)) == 0)
                    continue;
                if (sameAsBefore[stance] ? (threat.stances & (1u << (stance - 1))) != 0
                                         : !IsOutsideEverySector(rough, point->ranges[stance]))
                    threat.stances |= 1u << stance;
            }
            anyStance |= threat.stances;
        }
        if (anyStance == 0)
            continue;
        float bound = 0.0f;
        for (SThreat& threat : threats)
            if (threat.stances != 0) {
                // Distances are filled in only for threats with a stance left. The scoring loop
                // reads them under the same condition.
                threat.distance = point->position.Distance(threat.position);
                bound += threat.share * mostCover(threat.distance);
            }
        if (cannotWin(bound, bonus, closeness))
            continue;
        // Being crowded voids the point, being near a wall lying down there:
        // both are asked only of a pose that would win.
        int32_t crowded = -1;
        for (int32_t stance = firstStance; stance < CGridPoint::STANCE_COUNT; ++stance) {
            if ((anyStance & (1u << stance)) == 0)
                continue;
            const std::vector<SCoverRange>& sectors = point->ranges[stance];
            float cover = 0.0f;
            for (SThreat& threat : threats) {
                if ((threat.stances & (1u << stance)) == 0)
                    continue;
                // The exact bearing is worked out at most once per threat and point, and the
                // remaining stances reuse it.
                if (!threat.exact) {
                    threat.bearing = std::atan2(threat.dz, threat.dx);
                    threat.exact = true;
                }
                cover += threat.share * CoverAtBearing(threat.bearing, threat.distance, sectors);
            }
            // Checked before the bonus is added, so an open point without real cover does not
            // qualify.
            if (cover < kPlanEpsilon)
                continue;
            cover += bonus;
            const float score = weight * cover + closeness;
            if (!(score > best.score))
                continue;
            // Only lying down is ruled out here, so the loop goes on with the higher stances.
            if (stance == 0 && !IsClearOfWalls(info, point->position))
                continue;
            // Asked once per point: -1 means not asked yet, 0 free, 1 crowded. Crowding holds for
            // all stances, hence the break after it.
            if (crowded < 0)
                crowded = crowd != nullptr && !crowd->IsEmptyAround(player.GetId(), point->position, kCoverCrowding);
            if (crowded != 0)
                break;
            best.score = score;
            best.pose = SWantedPose{point->position, stance, point->distance};
            best.point = point;
        }
    }
    return best;
}

SBrainOrder PlanTakeCover(CBrainInfo& info, const SCoverRequest& request)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_TAKE_COVER);
    CPlayer& player = info.GetPlayer();
    const SCoverCandidate best = FindBestCover(info, player.GetPosition(), request);
    if (best.score > kPlanEpsilon)
        BuildPoseCommands(info, best.pose, order.commands);
    // Healing and reloading are extras to a move into cover and do not make an order on their own.
    if (order.commands.empty())
        return order;
    const CWorldCharacter& character = player.GetCharacter();
    // Below 80 percent health, 79 of 100 for example. EquipUsableItem stands last because it
    // changes what is equipped and must not run for a healthy character.
    if (float(character.GetPointsRounded(CWorldCharacter::POINTS_HEALTH)) <
            0.8f * float(character.GetCurrentMaximum(CWorldCharacter::POINTS_HEALTH)) &&
        info.EquipUsableItem())
        order.commands.push_back(CPlayerCommand::ConstructHeal(player.GetId()));
    const SItemWeaponData* weapon = HeldWeapon(info);
    // The clip size test also keeps the division below valid. With a clip of 30, 14 rounds lead to
    // a reload and 15 do not.
    if (weapon != nullptr && weapon->clipSize > 0) {
        const CItemStack& magazine = character.GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION);
        if (float(magazine.count) / float(weapon->clipSize) < 0.5f)
            order.commands.push_back(CPlayerCommand::ConstructReload());
    }
    return order;
}

SBrainOrder PlanStanceSequence(CBrainInfo& info, const std::vector<int32_t>& stances, float wait)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_TAKE_COVER);
    for (size_t i = 0; i < stances.size(); ++i) {
        order.commands.push_back(CPlayerCommand::ConstructTakeStance(stances[i]));
        // Waits stand only between stances: two stances give stance, wait, stance.
        if (i + 1 < stances.size())
            order.commands.push_back(CPlayerCommand::ConstructWait(wait));
    }
    // Looks at the first stance only. Near a wall the whole sequence is dropped and the order
    // turned into an idle one.
    if (!stances.empty() && stances[0] == 0 && !IsClearOfWalls(info, info.GetPlayer().GetPosition())) {
        order.commands.clear();
        order.behaviour = BEHAVIOUR_IDLE;
        order.alertStamp = 0;
    }
    return order;
}

namespace {

// Where the character lives: the post or spot its target was set up at.
const CMatVector3& HomeOf(const CBrainInfo& info)
{
    return info.target.position;
}

CMatVector3 Unit(const CMatVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector too short for a direction gives the default one instead of a division by almost
    // zero. PlanRunToFrom relies on this to notice that it stands on the mercenary's spot.
    return length > kPlanEpsilon ? v * (1.0f / length) : CMatVector3();
}

}  // namespace

SThreatCoverRequest MakeThreatCoverRequest(const CMatVector3& position, const CMatVector3& direction, float radius,
                                           bool openBonus)
{
    SThreatCoverRequest request;
    request.position = position;
    // Made unit length here because FindBestThreatCover multiplies it by a fixed distance; callers
    // may pass any length.
    request.direction = Unit(direction);
    request.radius = radius;
    request.openBonus = openBonus;
    return request;
}

SCoverCandidate FindBestThreatCover(CBrainInfo& info, const SThreatCoverRequest& request)
{
    SCoverCandidate best;
    // No enemy is known yet, so cover is rated against a single imagined one out along the awaited
    // direction.
    const CMatVector3 threat = request.position + request.direction * kAwaitedThreatDistance;
    std::vector<CGridPoint*> points;
    CombatOf(info).GetGrid().FindPointsWithinPathDistance(request.position, request.radius, points,
                                                          GetPathPreset(info));
    const CPlayer& player = info.GetPlayer();
    const CProximityGrid* crowd = info.GetControl().GetArmy().GetProximityGrid();
    for (const CGridPoint* point : points) {
        if ((point->flags & 0x1) == 0 || (point->flags & 0x4) != 0)
            continue;
        if (crowd != nullptr && !crowd->IsEmptyAround(player.GetId(), point->position, kCoverCrowding))
            continue;
        for (int32_t stance = request.allowProne ? 0 : 1; stance < CGridPoint::STANCE_COUNT; ++stance) {
            if (stance == 0 && !IsClearOfWalls(info, point->position))
                continue;
            float cover = ComputeCoverValue(point->position, point->ranges[stance], threat);
            if (cover < kPlanEpsilon)
                continue;
            if (request.openBonus && point->ranges[2].empty())
                cover += 1.0f;
            // Unlike FindBestCover this weighs no closeness: a far point within the radius wins
            // with slightly more cover.
            if (cover > best.score) {
                best.score = cover;
                best.pose = SWantedPose{point->position, stance, point->distance};
                best.point = point;
            }
        }
    }
    return best;
}

SBrainOrder PlanTakeCoverPreCombat(CBrainInfo& info, const SThreatCoverRequest& request)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_TAKE_COVER_PRE_COMBAT);
    const SCoverCandidate best = FindBestThreatCover(info, request);
    if (!(best.score > kPlanEpsilon))
        return order;
    BuildPoseCommands(info, best.pose, order.commands);
    CBrainTargetParams look;
    look.wait = 5.0f;
    look.nearDistance = 40.0f;
    look.farDistance = 100.0f;
    // Uses the awaited direction, so after taking the pose the character looks where the threat is
    // expected.
    BuildLookAroundCommands(info, look, request.direction, order.commands);
    const CWorldCharacterInventory& inventory = info.GetPlayer().GetCharacter().GetInventory();
    const SItemWeaponData* weapon = inventory.GetWeaponData();
    // Reloads below 80 percent, earlier than the half used under threat in PlanTakeCover.
    // Otherwise a random wait of up to 5 fills the time.
    if (weapon != nullptr && weapon->category != kWeaponClassMelee && weapon->clipSize > 0 &&
        inventory.GetMagazineFillRatio() < 0.8f)
        order.commands.push_back(CPlayerCommand::ConstructReload());
    else
        order.commands.push_back(CPlayerCommand::ConstructWait(NextFloat(info) * 5.0f));
    return order;
}

SBrainOrder PlanStrollAround(CBrainInfo& info, const SStrollRequest& request)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_STROLL_AROUND);
    // Starts from home and not from the present position, so repeated strolls do not carry the
    // character away.
    CMatVector3 spot = HomeOf(info);
    if (!SearchSpot(info, spot, SSpotSearch{0, request.radius, 3}))
        return order;
    order.commands.push_back(CPlayerCommand::ConstructTakeStance(2));
    order.commands.push_back(CPlayerCommand::ConstructGoto(spot, 1));
    if (request.crouchChance > NextFloat(info))
        order.commands.push_back(CPlayerCommand::ConstructTakeStance(1));
    // For a range of 3 to 12 a draw of 0.5 waits 7.5.
    order.commands.push_back(CPlayerCommand::ConstructWait(MatLerp(request.waitMin, request.waitMax, NextFloat(info))));
    return order;
}

SBrainOrder PlanRunToFrom(CBrainInfo& info, const SRunToFromRequest& request)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_RUN_TO_FROM);
    const CPlayer& player = info.GetPlayer();
    const CMatVector3 own = player.GetPosition();
    const CMatVector3& home = HomeOf(info);
    // Far from home, about three calls in ten turn back whatever the mercenary does. The draw is
    // made only when the distance test passed.
    if (own.Distance(home) > kRunHomeDistance && NextFloat(info) < 0.3f) {
        order.commands.push_back(CPlayerCommand::ConstructTakeStance(2));
        order.commands.push_back(CPlayerCommand::ConstructGoto(home, 0));
        return order;
    }
    const CKnowledgePlayer* merc = info.GetControl().GetKnowledge().FindNearestKnownPlayer(
        5.0f, 150.0f, SPlayerFilter{FACTION_MERCENARIES, RELATION_FRIENDLY});
    if (merc == nullptr)
        return order;
    const CMatVector3 there = merc->pose.GetPosition();
    const float distance = own.Distance(there);
    // From here three bands apply: beyond the far distance it runs up, inside the near one it
    // backs off, and in between it stays.
    if (distance > request.farDistance) {
        order.commands.push_back(CPlayerCommand::ConstructTakeStance(2));
        order.commands.push_back(CPlayerCommand::ConstructIntercept(
            merc->GetId(), MatLerp(request.nearDistance, request.farDistance, NextFloat(info))));
        return order;
    }
    if (distance < request.nearDistance) {
        // On the mercenary's own spot no way leads away from it: the
        // character crouches where it is.
        const CMatVector3 away = Unit(own - there);
        // The stretch is added to its own position, not measured from the mercenary. With near 50,
        // far 100 and a draw of 0.5 a character 20 away moves 75 and ends 95 away.
        CMatVector3 point = own + away * MatLerp(request.nearDistance, request.farDistance, NextFloat(info));
        CNavMesh& mesh = CombatOf(info).GetNavMesh();
        float fraction = 0.0f;
        if (away.Dot(away) > 0.0f && mesh.SnapToMesh(point, kThrowFilter, kThrowSnapExtents) &&
            mesh.Raycast(own, point, fraction, kThrowFilter)) {
            order.commands.push_back(CPlayerCommand::ConstructTakeStance(2));
            order.commands.push_back(CPlayerCommand::ConstructGoto(point, 0));
            // Having run with its back to the mercenary, it turns round to face where that one
            // stood.
            order.commands.push_back(CPlayerCommand::ConstructRotateTo(there, CMatVector3()));
        } else {
            order.commands.push_back(CPlayerCommand::ConstructTakeStance(1));
        }
        return order;
    }
    // At a comfortable distance it mostly turns to the mercenary; about 15 calls in 100 it takes
    // stance 1 or 2 at even odds, which may be the one it already has.
    if (NextFloat(info) < 0.15f)
        order.commands.push_back(CPlayerCommand::ConstructTakeStance(NextFloat(info) < 0.5f ? 1 : 2));
    else
        order.commands.push_back(CPlayerCommand::ConstructRotateTo(there, CMatVector3()));
    return order;
}

}  // namespace Logic::Kv
