/*
 * Runs a small side-step routine ahead of the base control for a character the human side
 * commands. The evading flag splits it in two: while clear, a request to make way may start a
 * side-step; while set, the control just waits for the walk to finish. Both walks go through the
 * ordinary command queue, so the base control carries them out like other commands.
 */
#include "logic/ai/control/PlayerControlLocal.h"

#include "logic/ai/PlayerAvoidance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/world/WorldCharacter.h"

namespace Logic::Kv {

namespace {

constexpr int32_t kSideStepMovementMode = 1;

}  // namespace

CPlayerControlLocal::CPlayerControlLocal(CCombat& combat, CPlayer& player) : CPlayerControl(player, combat, 0) {}

void CPlayerControlLocal::Update(float dt, CCombat& combat)
{
    if (evading)
        UpdateSideStep();
    else if (!player->GetAvoidance().requests.empty() && currentCommand.kind == CPlayerCommand::None &&
             queue.empty())
        StartSideStep(combat);
    CPlayerControl::Update(dt, combat);
}

void CPlayerControlLocal::StartSideStep(CCombat& combat)
{
    SPlayerAvoidance& avoidance = player->GetAvoidance();
    const SPlayerAvoidance::SRequest request = avoidance.requests.back();
    const CPlayer* requester = combat.FindPlayer(request.requesterId);
    if (requester == nullptr || requester->GetFaction() != FACTION_MERCENARIES)
        return;
    // Of two that ask each other, the one with the larger id stays.
    if (requester->GetAvoidance().HasRequestFrom(player->GetId()) && request.requesterId < player->GetId())
        return;
    CMatVector3 aside;
    if (!FindEvadePosition(combat.GetNavMesh(), player->GetPosition(), requester->GetPosition(), request.push,
                           aside))
        return;
    // Taken before the walk begins, as this is the place to return to.
    const CMatVector3 back = player->GetPosition();
    // In immediate mode the walk back would replace the walk aside instead of following it.
    SetQueueMode(true);
    avoidance.RemoveRequests(request.requesterId);
    PushCommand(CPlayerCommand::ConstructGoto(aside, kSideStepMovementMode));
    PushCommand(CPlayerCommand::ConstructGoto(back, kSideStepMovementMode));
    evading = true;
}

void CPlayerControlLocal::UpdateSideStep()
{
    const CPlayerAction* action = player->GetAction();
    if (action != nullptr && action->GetType() != IDLE_ACTION_TYPE)
        return;
    // Returns to immediate mode and drops requests that arrived during the walk, so they do not
    // set off another side-step.
    SetQueueMode(false);
    evading = false;
    player->GetAvoidance().ClearRequests();
}

}  // namespace Logic::Kv
