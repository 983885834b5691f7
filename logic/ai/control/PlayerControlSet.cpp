#include "logic/ai/control/PlayerControlSet.h"

#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerGroupMoveManager.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerSquad.h"
#include "navigation/NavMoveEntities.h"

#include <algorithm>

namespace Logic::Kv {

CPlayerControlSet::CPlayerControlSet()
    : squadManager(std::make_unique<CPlayerSquadManager>(std::make_unique<CPlayerGroupMoveManager>()))
{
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
    for (CPlayerControlLocal* control : localControls)
        delete control;
    localControls.clear();
}

PlayerControlList CPlayerControlSet::LocalList() const
{
    return PlayerControlList(localControls.begin(), localControls.end());
}

void CPlayerControlSet::FinishLevel()
{
    const PlayerControlList controls = LocalList();
    squadManager->AssignSavedSquads(controls);
    squadManager->AssignNewSquads(controls);
    for (CPlayerControl* control : controls)
        sharedCommands.AddControl(control);
}

CPlayerControlLocal* CPlayerControlSet::CreateLocalControl(CCombat& combat, CPlayer& player, int32_t squadValue)
{
    auto* control = new CPlayerControlLocal(combat, player);
    control->SetSquadId(squadValue);
    control->SetPaused(paused);
    localControls.push_back(control);
    return control;
}

CPlayerControl* CPlayerControlSet::CreateControl(CPlayer& player, int32_t faction, CCombat& combat)
{
    if (faction != 0)
        return nullptr;
    return CreateLocalControl(combat, player, -1);
}

CPlayerControlLocal* CPlayerControlSet::MoveToHumanSide(CPlayer& player, CCombat& combat, int32_t squadIndex)
{
    player.InterruptAction(CPlayer::INTERRUPT_COMMAND);
    if (player.GetEntity() != nullptr)
        player.GetEntity()->Stop();
    CPlayerControlLocal* control = CreateLocalControl(combat, player, squadIndex);
    const PlayerControlList joined{control};
    squadManager->AssignSavedSquads(joined);
    squadManager->AssignNewSquads(joined);
    sharedCommands.AddControl(control);
    return control;
}

void CPlayerControlSet::CollectAllControls(std::vector<CPlayerControl*>& out) const
{
    out.insert(out.end(), localControls.begin(), localControls.end());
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
    if (pauseRequest && !paused) {
        paused = true;
        for (CPlayerControlLocal* control : localControls)
            control->SetPaused(true);
        return;
    }
    if (!pauseRequest && paused) {
        paused = false;
        for (CPlayerControlLocal* control : localControls)
            control->SetPaused(false);
    }
    if (paused)
        return;
    sharedCommands.Update();
    for (CPlayerControlLocal* control : localControls) {
        if (control->GetPlayer().IsAlive())
            control->Update(dt, combat);
    }
    squadManager->Update();
}

}  // namespace Logic::Kv
