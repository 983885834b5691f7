#include "logic/ai/control/CombatPlans.h"

#include "base/BaseRandom.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/TargetEvaluation.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatScalar.h"
#include "navigation/NavMesh.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {

namespace {

constexpr float kWallClearance = 10.0f;
constexpr int kWallFilter = 1;
constexpr float kBehindAllyRadius = 15.0f;
constexpr float kBehindAllyAngle = 60.0f * MatPi / 180.0f;
constexpr float kCoverNearDistance = 500.0f;
constexpr float kCoverPerUnit = 0.002f;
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

const SItemWeaponData* HeldWeapon(const CBrainInfo& info)
{
    return info.GetPlayer().GetCharacter().GetInventory().GetWeaponData();
}

float WrapPi(float x)
{
    return x - MatTwoPi * std::floor(x / MatTwoPi + 0.5f);
}

// Which aim zone a shot goes for: torso first, then head, then the legs.
int32_t PickAimZone(const STargetEvaluation& evaluation)
{
    if (evaluation.zones[1])
        return 1;
    if (evaluation.zones[0])
        return 0;
    if (evaluation.zones[2])
        return 2;
    return 3;
}

// Whether an ally stands behind the character, seen from the target.
bool HasAllyBehind(CBrainInfo& info, const CMatVector3& targetPosition)
{
    CPlayer& player = info.GetPlayer();
    const CMatVector3& own = player.GetPosition();
    std::vector<CPlayer*> near;
    CombatOf(info).FindPlayersInRadius(own, kBehindAllyRadius, near, player.GetId(),
                                       SPlayerFilter{player.GetFaction(), RELATION_FRIENDLY}, kDownMask);
    const float away = std::atan2(own.z - targetPosition.z, own.x - targetPosition.x);
    for (const CPlayer* ally : near) {
        if (ally == &player)
            continue;
        const float dx = ally->GetPosition().x - own.x;
        const float dz = ally->GetPosition().z - own.z;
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

}  // namespace

bool IsClearOfWalls(const CBrainInfo& info, const CMatVector3& point)
{
    float distance = 0.0f;
    if (!CombatOf(info).GetNavMesh().FindDistanceToWall(point, distance, kWallClearance, kWallFilter))
        return false;
    return distance >= kWallClearance;
}

float ComputeCoverValue(const CMatVector3& pose, const std::vector<SCoverRange>& sectors, const CMatVector3& threat)
{
    const float dx = threat.x - pose.x;
    const float dz = threat.z - pose.z;
    if (dx == 0.0f && dz == 0.0f)
        return 0.0f;
    const float bearing = std::atan2(dz, dx);
    float margin = 0.0f;
    for (const SCoverRange& sector : sectors) {
        const bool inside = sector.end > sector.start ? (sector.start <= bearing && bearing <= sector.end)
                                                      : (bearing >= sector.start || bearing <= sector.end);
        if (inside) {
            margin = std::min(WrapPi(bearing - sector.start), WrapPi(sector.end - bearing));
            break;
        }
    }
    if (margin == 0.0f)
        return 0.0f;
    float distance = pose.Distance(threat);
    if (margin < MatPi / 4.0f)
        distance = std::sin(margin) * distance;
    return distance > kCoverNearDistance ? 1.0f : distance * kCoverPerUnit;
}

float ComputeWeightedCoverValue(const CMatVector3& pose, const std::vector<SCoverRange>& sectors,
                                const std::vector<CKnowledgePlayer>& players)
{
    float sum = 0.0f;
    for (const CKnowledgePlayer& entry : players)
        if (entry.threatScore > 0.0f)
            sum += entry.threatScore;
    if (!(sum > 0.0f))
        return 0.0f;
    float cover = 0.0f;
    for (const CKnowledgePlayer& entry : players)
        if (entry.threatScore > 0.0f)
            cover += entry.threatScore / sum * ComputeCoverValue(pose, sectors, entry.pose.GetPosition());
    return cover;
}

float RateStance(const float (&stanceValues)[4], int32_t currentStance, int32_t stance, float hitValue,
                 float closeness)
{
    const float change = float(std::abs(currentStance - stance));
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
    if (best.target == nullptr || best.target->pose.ownerId == -1)
        return order;
    const CMatVector3 targetPosition = best.target->pose.GetPosition();

    if (rangeCheck) {
        // Without a weapon, or one without range, nothing is fired from afar.
        const SItemWeaponData* weapon = HeldWeapon(info);
        const float range = weapon != nullptr ? 10.0f * weapon->bestRange : 0.0f;
        if (!(range > 0.0f))
            return order;
        const float distance = player.GetPosition().Distance(targetPosition);
        const float beyond = std::clamp((distance - range) / range, 0.0f, 1.0f);
        if (beyond > NextFloat(info))
            return order;
    }

    if (player.GetStance() > 1 && HasAllyBehind(info, targetPosition)) {
        CShooterInfo crouched = shooter;
        crouched.state = SPlayerState(player.GetId(), shooter.state.GetPosition(), player.GetLookDirection(), 1);
        const STargetEvaluation low = SelectBestTarget(crouched, knowledge.GetPlayers(), combat, true);
        if (low.target != nullptr && low.hitValue > kPlanEpsilon)
            order.commands.push_back(CPlayerCommand::ConstructTakeStance(1));
    }

    if (best.hitValue > kPlanEpsilon) {
        order.commands.push_back(CPlayerCommand::ConstructAttackPlayer(best.target->GetId(), PickAimZone(best)));
    } else if (best.indirect) {
        const uint64_t scaled = uint64_t(RandomOf(info).NextUInt32()) * 5u;
        if ((scaled >> 32) != 0)
            order.commands.push_back(
                CPlayerCommand::ConstructAttack(best.target->pose.GetBodyPoint(kPositionAimPoint, true)));
    }
    return order;
}

SBrainOrder PlanBerserk(CBrainInfo& info, float maxDistance)
{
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

SBrainOrder PlanStanceSequence(CBrainInfo& info, const std::vector<int32_t>& stances, float wait)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_TAKE_COVER);
    for (size_t i = 0; i < stances.size(); ++i) {
        order.commands.push_back(CPlayerCommand::ConstructTakeStance(stances[i]));
        if (i + 1 < stances.size())
            order.commands.push_back(CPlayerCommand::ConstructWait(wait));
    }
    if (!stances.empty() && stances[0] == 0 && !IsClearOfWalls(info, info.GetPlayer().GetPosition())) {
        order.commands.clear();
        order.behaviour = BEHAVIOUR_IDLE;
        order.alertStamp = 0;
    }
    return order;
}

}  // namespace Logic::Kv
