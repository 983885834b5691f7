/*
 * Keeps a computer-controlled character's knowledge current, lets its brain think when the
 * reaction timer fires and makes it yield to characters it blocks. The brain's current order is
 * the state most of this turns on: SetOrder and UpdateGivingWay replace it, and its priority
 * decides who steps aside. The character can exist without a brain; then its knowledge still ages
 * and the base control still runs, but no orders are made. The private helpers use the brain
 * unchecked, so Update calls them only after testing for one.
 */
#include "logic/ai/control/PlayerControlAI.h"

#include "base/BaseRandom.h"
#include "logic/ai/PlayerAvoidance.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/Brain.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/SharedCommands.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "math/MatScalar.h"

#include <limits>
#include <utility>

namespace Logic::Kv {

namespace {

constexpr int32_t ROLE_CIVILIAN = 6;
constexpr int32_t ROLE_BUILDING_DEFENDER = 1;
// The description type of characters that arm or stow at the start.
constexpr int32_t DESCRIPTION_ARMING = 4;
constexpr int32_t ACTION_TYPE_DOOR = 20;
constexpr int32_t EVADE_PRIORITY = 4;
// Just below 1, so a ratio that rounding leaves slightly short of full does not cause a reload.
constexpr float FULL_MAGAZINE = 0.999f;
// Heights above the character's position between which ComputeHelpScore looks for something
// overhead.
constexpr float ROOF_FROM = 7.5f;
constexpr float ROOF_TO = 37.5f;
// 200 units of distance weigh as much as one point of the help score.
constexpr float HELP_DISTANCE_FACTOR = 0.005f;

}  // namespace

CPlayerControlAI::CPlayerControlAI(CPlayer& player, CCombat& combat, CAIArmyController& army)
    : CPlayerControl(player, combat, 1), army(&army), knowledge(combat, player)
{
    InitReactionTimer(combat.GetRandom(), reactionTimer, player.GetCharacter());
}

CPlayerControlAI::~CPlayerControlAI() = default;

const SBrainBehaviour* CPlayerControlAI::GetBehaviour() const
{
    // The pointer leads into the brain, so SetBrain and DropBrain make an earlier result invalid.
    return brain != nullptr ? &brain->GetInfo().assignment : nullptr;
}

void CPlayerControlAI::SetBrain(std::unique_ptr<CBrain> newBrain)
{
    // Null keeps the present brain; DropBrain is the way to remove it.
    if (newBrain == nullptr)
        return;
    // This has to come before the orders below, because SetOrder does nothing without a brain.
    brain = std::move(newBrain);
    CWorldCharacter& character = player->GetCharacter();
    CWorldCharacterInventory& inventory = character.GetInventory();
    std::deque<CPlayerCommand> commands;
    if (character.GetTemplate().faction == DESCRIPTION_ARMING) {
        // The inventory is changed first and the command follows it. Civilians put the weapon
        // away, all other roles take up their first one.
        if (brain->GetRole() == ROLE_CIVILIAN)
            inventory.UnequipSlot(CWorldCharacterInventory::SLOT_WEAPON, -1);
        else
            inventory.EquipFirstWeapon();
        commands.push_back(CPlayerCommand::ConstructChangeArmament());
        SetOrder(BEHAVIOUR_CHANGE_ARMAMENT, commands);
    } else if (inventory.GetMagazineFillRatio() < FULL_MAGAZINE) {
        // The random wait spreads out the reloads of characters that get their brains at the same
        // moment.
        commands.push_back(CPlayerCommand::ConstructWait(float(combat->GetRandom().NextFloat())));
        commands.push_back(CPlayerCommand::ConstructReload());
        SetOrder(BEHAVIOUR_RELOAD, commands);
    }
}

void CPlayerControlAI::DropBrain()
{
    brain.reset();
}

void CPlayerControlAI::SetOrder(int32_t behaviour, const std::deque<CPlayerCommand>& commands)
{
    if (brain == nullptr)
        return;
    SBrainOrder order = brain->GetInfo().MakeOrder(behaviour);
    order.commands = commands;
    // This is above EVADE_PRIORITY, so UpdateGivingWay does not replace such an order while it
    // stands.
    order.priority = ORDER_PRIORITY_TOP;
    brain->GetInfo().order = std::move(order);
}

void CPlayerControlAI::CreateAction(CPlayerCommand command)
{
    if (command.kind == CPlayerCommand::CallHelp) {
        // A call for help needs at least one point in the command, since the first is handed to
        // the action.
        player->SetAction(new CPlayerActionCallHelp(*combat, *player, command.points[0], command.target, army));
    }
    CPlayerControl::CreateAction(command);
}

// Adds up penalties, so the lowest score marks the best helper. An unhurt character without the
// defender role at distance 400 scores 0.005 * 400 = 2; a badly hurt building defender with
// something overhead at the same distance scores 5 + 1 + 1 + 2 = 9. The cooldown and the alert
// change happen even when the answer is HELP_SCORE_NEVER for a character that has a brain.
float CPlayerControlAI::ComputeHelpScore(const SBrainHelpRequest& request)
{
    if (brain == nullptr)
        return HELP_SCORE_NEVER;
    CBrainInfo& info = brain->GetInfo();
    CAlertManager& alert = brain->GetAlertManager();
    // Read before the alert is raised, so the refusal below judges what the character was doing
    // when asked.
    const int32_t state = alert.GetState();
    info.helpCooldown = HELP_COOLDOWN;
    if (state < ALERT_HAS_HAD_ENEMY_CONTACT)
        alert.SetState(ALERT_HAS_HAD_ENEMY_CONTACT, info);
    if (state == ALERT_FOLLOWING_SHARED_COMMAND || state == ALERT_ENEMY_CONTACT)
        return HELP_SCORE_NEVER;
    float score = player->IsBadlyHurt() ? 5.0f : 0.0f;
    if (request.kind != 2 && brain->GetRole() == ROLE_BUILDING_DEFENDER) {
        score += 1.0f;
        const CMatVector3& at = player->GetPosition();
        const CMatVector3 from(at.x, at.y + ROOF_FROM, at.z);
        const CMatVector3 to(at.x, at.y + ROOF_TO, at.z);
        // A blocked ray means there is something above the character, which costs the defender a
        // second point.
        if (CRaycast::IsRayBlocked(from, to, CRaycast::TYPE_MUZZLE, player->GetId(), CRaycast::SENDER_CHARACTER))
            score += 1.0f;
    }
    return score + HELP_DISTANCE_FACTOR * player->GetPosition().Distance(request.callerPosition);
}

void CPlayerControlAI::Update(float dt, CCombat& owner)
{
    // The dead skip the base update too, so their queued commands are not started from here.
    if (!player->IsAlive())
        return;
    // Runs before the merge below, so group members noticed now are in the sensor's knowledge when
    // it is read in the same tick.
    if (brain != nullptr)
        UpdateFollowedGroups(dt);
    knowledge.Update(dt);
    knowledge.RefreshSeenPoses(owner);
    if (brain != nullptr) {
        // Yielding is checked each tick rather than with the reaction timer, so a slow thinker
        // does not keep blocking the way.
        UpdateGivingWay();
        if (UpdateReactionTimer(owner.GetRandom(), reactionTimer, player->GetCharacter(), dt)) {
            // Observations are merged before the scores are computed, and the brain comes last so
            // that it decides on fresh scores.
            if (CPlayerSensor* sensor = player->GetSensor())
                knowledge.MergeOwnObservations(sensor->GetKnowledge(), army);
            knowledge.ComputeThreatScores();
            knowledge.ComputeAttackScores();
            brain->Update(reactionTimer.previous);
        }
    }
    CPlayerControl::Update(dt, owner);
}

void CPlayerControlAI::UpdateFollowedGroups(float dt)
{
    auto& groups = brain->GetInfo().assignment.followedGroups;
    const CSharedCommands* shared = army->GetSharedCommandGroups();
    CPlayerSensor* sensor = player->GetSensor();
    for (auto it = groups.begin(); it != groups.end();) {
        // Tested before the time is taken off: a group with 0.05 left and a dt of 0.1 is still
        // followed this tick, falls to -0.05 and is erased in the next. Erasing yields the next
        // entry, hence no increment on this path.
        if (!(it->timeLeft > GROUP_TIME_EPSILON)) {
            it = groups.erase(it);
            continue;
        }
        // The group id is the group's index among the shared commands.
        if (shared != nullptr && sensor != nullptr && it->groupId >= 0 &&
            size_t(it->groupId) < shared->GetGroups().size()) {
            for (const auto& [memberId, commandId] : shared->GetGroups()[size_t(it->groupId)]) {
                const CPlayer* member = combat->FindPlayer(memberId);
                if (member != nullptr && member->IsAlive())
                    sensor->GetKnowledge().NoticePlayer(CKnowledgePlayer(-1, *member, 100.0f));
            }
        }
        it->timeLeft -= dt;
        ++it;
    }
}

// Settles the question in steps, the first difference deciding: hostility, faction number, order
// priority, a door action, then the ids. Between factions that are not hostile the higher number
// yields, so 2 makes way for 1 but 1 does not for 2.
bool CPlayerControlAI::ShouldGiveWay(const CPlayer& requester, const SPlayerAvoidance& theirs) const
{
    const int32_t mine = player->GetFaction();
    const int32_t their = requester.GetFaction();
    if (GetFactionRelation(mine, their) == RELATION_HOSTILE || mine < their)
        return false;
    if (mine != their)
        return true;
    const CPlayerControlAI* other = army->FindControl(requester.GetId());
    // A requester of the same faction that the army does not control, or that has no brain, has no
    // priority to compare, so it gets its way.
    if (other == nullptr || other->brain == nullptr)
        return true;
    const int32_t myPriority = brain->GetInfo().order.priority;
    const int32_t theirPriority = other->brain->GetInfo().order.priority;
    if (myPriority > theirPriority)
        return false;
    if (myPriority < theirPriority)
        return true;
    const auto innermost = [](const CPlayer& p) {
        return p.GetAction() != nullptr ? p.GetAction()->GetInnermostAction()->GetType() : -1;
    };
    // At equal priority a character busy with a door stays, unless the requester is busy with one
    // too.
    if (innermost(*player) == ACTION_TYPE_DOOR && innermost(requester) != ACTION_TYPE_DOOR)
        return false;
    // Of two that block each other the lower id steps aside.
    return !(theirs.HasRequestFrom(player->GetId()) && requester.GetId() < player->GetId());
}

void CPlayerControlAI::UpdateGivingWay()
{
    SPlayerAvoidance& avoidance = player->GetAvoidance();
    SBrainOrder& order = brain->GetInfo().order;
    // An evasion under way is not restarted, and orders of priority 4 or more are not broken off
    // for a request.
    if (!avoidance.requests.empty() && order.behaviour != BEHAVIOUR_EVADE_OTHER_PLAYER &&
        order.priority < EVADE_PRIORITY) {
        const SPlayerAvoidance::SRequest request = avoidance.requests.back();
        const CPlayer* requester = combat->FindPlayer(request.requesterId);
        // Leaving here, or below without a free position, keeps the requests, so they are
        // considered again next tick.
        if (requester == nullptr || !ShouldGiveWay(*requester, requester->GetAvoidance()))
            return;
        CMatVector3 evade;
        if (!FindEvadePosition(combat->GetNavMesh(), player->GetPosition(), requester->GetPosition(), request.push,
                               evade))
            return;
        // The requests are dropped only once a position is known. The old order is reset before
        // the new one is made and takes its place.
        avoidance.ClearRequests();
        brain->GetInfo().ResetOrder();
        SBrainOrder stepAside = brain->GetInfo().MakeOrder(BEHAVIOUR_EVADE_OTHER_PLAYER);
        stepAside.commands.push_back(CPlayerCommand::ConstructGoto(evade, 1));
        stepAside.priority = EVADE_PRIORITY;
        brain->GetInfo().order = std::move(stepAside);
        return;
    }
    // The step aside is over when its commands are used up and the character is free. The blank
    // order ends the evading behaviour, which would otherwise keep the first branch shut, and
    // requests that came in meanwhile are discarded.
    if (player->IsFree() && order.behaviour == BEHAVIOUR_EVADE_OTHER_PLAYER && order.commands.empty()) {
        order = SBrainOrder();
        order.alertStamp = 0;
        avoidance.ClearRequests();
    }
}

}  // namespace Logic::Kv
