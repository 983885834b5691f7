/*
 * Chooses the points an undisturbed character walks, moves its waypoint index along them and
 * builds the orders for wandering, returning to the post and begging. The shared state is
 * patrolIndex in CBrainInfo: AdvancePatrolWaypoint changes it, and GetCurrentWaypoint turns it
 * into the position that BuildWanderStep walks to. The builders return their order instead of
 * installing it, so the caller decides when it takes effect. An order without commands is a normal
 * result here and means there is nothing to do.
 */
#include "logic/ai/control/PatrolPlans.h"

#include "base/BaseRandom.h"
#include "logic/ai/Knowledge.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"

namespace Logic::Kv {

namespace {

constexpr int32_t kWandererRole = 4;
// A beggar of this gender always stoops.
constexpr int32_t kStoopingGender = 2;
constexpr float kBegSeconds = 1.5f;
constexpr float kBegExtraSeconds = 4.0f;

bool IsWanderer(const CBrainInfo& info)
{
    return info.assignment.role == kWandererRole;
}

}  // namespace

const std::vector<CMatVector3>* GetPatrolRoute(const CBrainInfo& info)
{
    // The result points into info or the place it targets, so it must not outlive either. A
    // Wanderer gets a list even when it has no points, so callers test for empty as well as null.
    if (IsWanderer(info))
        return &info.assignment.points;
    return info.target.place != nullptr ? &info.target.place->path.points : nullptr;
}

int32_t GetLastWaypointIndex(const CBrainInfo& info)
{
    const std::vector<CMatVector3>* route = GetPatrolRoute(info);
    // Four points give 3; an empty route gives -1, the same as no route.
    return route != nullptr ? int32_t(route->size()) - 1 : -1;
}

bool GetCurrentWaypoint(const CBrainInfo& info, CMatVector3& out)
{
    const std::vector<CMatVector3>* route = GetPatrolRoute(info);
    // The index comes from savegames too: anything outside the points is
    // no waypoint.
    if (route == nullptr || info.patrolIndex < 0 || size_t(info.patrolIndex) >= route->size())
        return false;
    out = (*route)[size_t(info.patrolIndex)];
    return true;
}

bool AdvancePatrolWaypoint(CBrainInfo& info)
{
    const std::vector<CMatVector3>* route = GetPatrolRoute(info);
    // An empty route has no point to wrap around to.
    if (route == nullptr || route->empty())
        return false;
    // A negative index means the route has not begun: the first point is chosen without asking how
    // far away it is.
    if (info.patrolIndex < 0) {
        info.patrolIndex = 0;
        return true;
    }
    CMatVector3 waypoint;
    // A Wanderer that has passed its last point stops here, so its index does not grow further.
    if (!GetCurrentWaypoint(info, waypoint))
        return false;
    const bool wanderer = IsWanderer(info);
    const float reach = wanderer ? kWanderWaypointReach : kPatrolWaypointReach;
    // The limit itself does not count: a patrol exactly 10 from its point still has to come
    // closer.
    if (!(info.GetPlayer().GetPosition().Distance(waypoint) < reach))
        return false;
    // With four points and index 3, a Wanderer goes to 4, where GetCurrentWaypoint finds nothing,
    // while a patrol goes to (3 + 1) % 4 = 0.
    if (wanderer)
        ++info.patrolIndex;
    else
        info.patrolIndex = int32_t((size_t(info.patrolIndex) + 1) % route->size());
    return true;
}

SBrainOrder BuildWanderStep(CBrainInfo& info)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_WANDER_OVER_MAP);
    CMatVector3 waypoint;
    if (GetCurrentWaypoint(info, waypoint))
        order.commands.push_back(CPlayerCommand::ConstructGoto(waypoint, kPatrolMovementMode));
    return order;
}

SBrainOrder BuildWanderEnd(CBrainInfo& info)
{
    // The flag acts on the control, not the order: CPlayerControlSet::Update looks for it and
    // removes both control and character.
    info.GetControl().SetWithdrawn(true);
    return info.MakeOrder(BEHAVIOUR_WANDER_OVER_MAP);
}

SBrainOrder BuildReturnToGuardPos(CBrainInfo& info)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_RETURN_TO_GUARD_POS);
    if (info.GetPlayer().GetPosition().Distance(info.target.position) > kGuardPostReach)
        order.commands.push_back(CPlayerCommand::ConstructGoto(info.target.position, kPatrolMovementMode));
    return order;
}

bool IsBeggarType(int32_t npcType)
{
    return npcType == 1 || npcType == 3;
}

SBrainOrder BuildBeg(CBrainInfo& info)
{
    SBrainOrder order = info.MakeOrder(BEHAVIOUR_BEG);
    CPlayer& player = info.GetPlayer();
    const SCharacterTemplate& description = player.GetCharacter().GetTemplate();
    if (!IsBeggarType(description.npcType))
        return order;
    CCombat& combat = info.GetControl().GetCombat();
    std::vector<CPlayer*> near;
    combat.FindPlayersInRadius(player.GetPosition(), kBegRadius, near, player.GetId(),
                               SPlayerFilter{KNOWLEDGE_NO_FACTION, 3}, KNOWLEDGE_FLAG_DYING | KNOWLEDGE_FLAG_DEAD);
    // The first active candidate in the order of the search is taken; distances are not compared.
    const CPlayer* first = nullptr;
    for (const CPlayer* candidate : near) {
        if (candidate->IsActive()) {
            first = candidate;
            break;
        }
    }
    if (first == nullptr)
        return order;
    CBaseRandom& random = combat.GetRandom();
    order.commands.push_back(CPlayerCommand::ConstructRotateTo(first->GetPosition(), CMatVector3()));
    // The draw is skipped for the stooping gender, so the number of values taken from the combat's
    // generator depends on the character.
    const bool stoop = description.gender == kStoopingGender || random.NextFloat() < 0.5;
    order.commands.push_back(CPlayerCommand::ConstructTakeStance(stoop ? CPlayer::STANCE_DUCKED
                                                                       : CPlayer::STANCE_STANDING));
    // A draw of 0.5 gives 1.5 + 4.0 * 0.5 = 3.5 seconds of begging.
    order.commands.push_back(
        CPlayerCommand::ConstructBeg(kBegSeconds + kBegExtraSeconds * float(random.NextFloat())));
    return order;
}

}  // namespace Logic::Kv
