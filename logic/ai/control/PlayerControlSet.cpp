/*
 * Holds the controls of all characters in a level, the human side's in its own list and the
 * computer's in the army controller, and drives both each tick. Squads, group moves and shared
 * commands refer to the same local controls, so adding or removing one has to update them all.
 * During loading, AddControl only creates local controls; FinishLevel then sorts them into squads
 * and shared commands together. Update removes withdrawn characters first, then runs the local
 * side, and the army only if the game is not paused.
 */
#include "logic/ai/control/PlayerControlSet.h"

#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerGroupMoveManager.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerSquad.h"
#include "navigation/NavMoveEntities.h"

#include <algorithm>

namespace Logic::Kv {

CPlayerControlSet::CPlayerControlSet(CBaseRandom& random, const std::string& dataFolder)
    : squadManager(std::make_unique<CPlayerSquadManager>(std::make_unique<CPlayerGroupMoveManager>())),
      army(random, dataFolder)
{
    // The army keeps the address of this set's own shared commands, through which AI characters
    // learn of the groups they follow.
    army.SetSharedCommandGroups(&sharedCommands);
}

CPlayerControlSet::~CPlayerControlSet()
{
    ReleaseLevelControls();
}

void CPlayerControlSet::ReleaseLevelControls()
{
    // The group moves name the controls: they go first.
    squadManager->Clear();
    squadManager->SetNavMesh(nullptr);
    sharedCommands.Clear();
    // The list holds plain pointers that this set owns, so they are deleted by hand before the
    // list is emptied.
    for (CPlayerControlLocal* control : localControls)
        delete control;
    localControls.clear();
    army.Clear();
}

PlayerControlList CPlayerControlSet::LocalList() const
{
    return PlayerControlList(localControls.begin(), localControls.end());
}

void CPlayerControlSet::FinishLevel()
{
    const PlayerControlList controls = LocalList();
    // Saved squads are restored before new ones are given out.
    squadManager->AssignSavedSquads(controls);
    squadManager->AssignNewSquads(controls);
    for (CPlayerControl* control : controls)
        sharedCommands.AddControl(control);
}

CPlayerControlLocal* CPlayerControlSet::CreateLocalControl(CCombat& combat, CPlayer& player, int32_t squadValue)
{
    auto* control = new CPlayerControlLocal(combat, player);
    control->SetSquadId(squadValue);
    // A control made during a pause must start in queue mode, since UpdateLocal passes the mode on
    // only when the pause begins or ends.
    control->SetPaused(paused);
    localControls.push_back(control);
    return control;
}

CPlayerControl* CPlayerControlSet::AddControl(CPlayer& player, CCombat& combat, const SBrainBehaviour& assignment,
                                              const SBrainBehaviourTarget& target)
{
    // Faction 0 is the human side; here secondValue of the assignment serves as the squad id.
    if (player.GetFaction() == 0)
        return CreateLocalControl(combat, player, assignment.secondValue);
    return army.AddControl(player, combat, assignment, target);
}

CPlayerControlLocal* CPlayerControlSet::AddLocalControl(CPlayer& player, CCombat& combat, int32_t squadId)
{
    // The character is halted before its control changes, so that nothing begun under the old
    // control carries on under the new one.
    player.InterruptAction(CPlayer::INTERRUPT_COMMAND);
    if (player.GetEntity() != nullptr)
        player.GetEntity()->Stop();
    // Removes a local or an AI control alike, so the character does not end up with two.
    RemoveControl(player.GetId());
    CPlayerControlLocal* control = CreateLocalControl(combat, player, squadId);
    const PlayerControlList joined{control};
    // Unlike AddControl, this joins squads and shared commands at once, for this one control, and
    // so does not depend on FinishLevel.
    squadManager->AssignSavedSquads(joined);
    squadManager->AssignNewSquads(joined);
    sharedCommands.AddControl(control);
    return control;
}

void CPlayerControlSet::RemoveControl(int32_t characterId)
{
    // The returned pointer is a temporary owner, so the local control is deleted as soon as the
    // test is done. The army is asked only when no local control had the id.
    if (RemoveControlByCharacterId(characterId) != nullptr)
        return;
    army.RemoveControl(characterId);
}

CPlayerControl* CPlayerControlSet::FindAnyControl(int32_t characterId) const
{
    if (CPlayerControlLocal* local = FindControlByCharacterId(characterId))
        return local;
    return const_cast<CPlayerControlAI*>(army.FindControl(characterId));
}

void CPlayerControlSet::CollectControls(std::vector<CPlayerControl*>& out) const
{
    // The result replaces what the caller had in the list. The pointers are not owned and become
    // invalid once a control is removed.
    out.clear();
    out.insert(out.end(), localControls.begin(), localControls.end());
    for (const auto& [id, control] : army.GetControls())
        out.push_back(control.get());
}

CPlayerControlLocal* CPlayerControlSet::FindControlByCharacterId(int32_t id) const
{
    for (CPlayerControlLocal* control : localControls) {
        if (control->GetCharacterId() == id)
            return control;
    }
    return nullptr;
}

std::unique_ptr<CPlayerControlLocal> CPlayerControlSet::RemoveControlByCharacterId(int32_t id)
{
    const auto found = std::find_if(localControls.begin(), localControls.end(),
                                    [id](const CPlayerControlLocal* control) { return control->GetCharacterId() == id; });
    if (found == localControls.end())
        return nullptr;
    // Ownership is taken before the entry is erased, and the control stays alive while the group
    // move, squads and shared commands let go of it. The caller then decides whether it is kept or
    // deleted.
    std::unique_ptr<CPlayerControlLocal> control(*found);
    localControls.erase(found);
    // Nothing here may keep naming it.
    squadManager->LeaveGroupMove(*control);
    for (size_t i = 0; CPlayerSquad* squad = squadManager->GetSquadByIndex(i); ++i) {
        RemoveControlFromList(control.get(), squad->members);
        RemoveControlFromList(control.get(), squad->secondList);
    }
    sharedCommands.RemoveControl(id);
    return control;
}

void CPlayerControlSet::Update(bool pauseRequest, float dt, CCombat& combat)
{
    // A separate list is walked because RemoveControl changes the containers behind it. This pass
    // comes before the pause check, so withdrawn characters leave even while the game is paused.
    std::vector<CPlayerControl*> all;
    CollectControls(all);
    for (CPlayerControl* control : all) {
        if (!control->IsWithdrawn())
            continue;
        // The id is copied because RemoveControl deletes the control. The control goes before the
        // character it refers to.
        const int32_t id = control->GetCharacterId();
        RemoveControl(id);
        combat.RemovePlayer(id);
    }
    if (UpdateLocal(pauseRequest, dt, combat))
        army.Update(dt, combat);
}

bool CPlayerControlSet::UpdateLocal(bool pauseRequest, float dt, CCombat& combat)
{
    // Only the change into a pause reaches the controls; later paused ticks stop at the check
    // further down.
    if (pauseRequest && !paused) {
        paused = true;
        for (CPlayerControlLocal* control : localControls)
            control->SetPaused(true);
        return false;
    }
    // Resuming does not return, so the tick that ends the pause already updates the controls.
    if (!pauseRequest && paused) {
        paused = false;
        for (CPlayerControlLocal* control : localControls)
            control->SetPaused(false);
    }
    if (paused)
        return false;
    sharedCommands.Update();
    for (CPlayerControlLocal* control : localControls) {
        if (control->GetPlayer().IsAlive())
            control->Update(dt, combat);
    }
    squadManager->Update();
    return true;
}

}  // namespace Logic::Kv
