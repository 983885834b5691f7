#include "logic/ai/control/BehaviourPlans.h"

#include "logic/ai/control/Brain.h"
#include "base/BaseRandom.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/CombatPlans.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "math/MatScalar.h"
#include "navigation/NavMesh.h"

#include <cmath>
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/world/ProximityGrid.h"
#include "logic/world/WorldCharacter.h"

#include <algorithm>
#include <vector>

namespace Logic::Kv {

void BuildPoseCommands(const CBrainInfo& info, const SWantedPose& pose, std::deque<CPlayerCommand>& out)
{
    const CPlayer& player = info.GetPlayer();
    const int32_t current = player.GetStance();
    const int32_t wanted = pose.stance;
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
    if (combat.GetNavMesh().Raycast(position, end, fraction, kWallFilter))
        fraction = 1.0f;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    return CMatVector3(position.x + (end.x - position.x) * fraction, position.y + (end.y - position.y) * fraction,
                       position.z + (end.z - position.z) * fraction);
}

SBrainOrder PlanEvadeGrenade(CBrainInfo& info)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_EVADE_GRENADE);
    if (info.GetControl().GetKnowledge().FindThreateningGrenade() == nullptr)
        return order;
    if (info.GetControl().GetCombat().GetRandom().NextFloat() < 0.3)
        order.commands = PlanFlee(info).commands;
    return order;
}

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
        const float ratio =
            maximum == 0 ? 1.0f : character.GetPoints(CWorldCharacter::POINTS_HEALTH) / float(maximum);
        if (ratio < healthRatio)
            hurt.push_back(other);
    }
    const std::vector<CPlayer*>& pool = dying.empty() ? hurt : dying;
    if (pool.empty())
        return order;
    const size_t pick = std::min(pool.size() - 1, size_t(combat.GetRandom().NextFloat() * double(pool.size())));
    const CPlayer* patient = pool[pick];
    if (patient == &player && info.GetControl().GetKnowledge().IsExposedToKnownEnemy())
        return order;
    order.commands.push_back(CPlayerCommand::ConstructHeal(patient->GetId()));
    return order;
}

}  // namespace Logic::Kv
