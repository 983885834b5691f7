#include "logic/LevelSide.h"

#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/World.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldTroopManager.h"

namespace Logic::Kv {

CLevelSide::CLevelSide(CWorld& world, CPlayerControlSet& controlSet, CCombat& combat,
                       const SLevelMapPlacement& placement, const CLevelInfo& levelInfo)
    : controlSet(&controlSet),
      combat(&combat),
      placement(&placement),
      world(&world),
      mapSetting(&world.GetWorldMap().GetMapSettingForLevel(levelInfo))
{
    std::vector<CPlayerControl*> controls;
    controlSet.CollectControls(controls);
    for (const CPlayerControl* control : controls)
        AddPlayer(*control);
}

void CLevelSide::AddPlayer(const CPlayerControl&) {}

void CLevelSide::RemovePlayer(const CPlayerControl&) {}

void CLevelSide::CollectSquadPlayers(int32_t, std::vector<CPlayer*>&) const {}

CWorldObjectSquad* CLevelSide::GetWorldSquad(int32_t) const
{
    return nullptr;
}

void CLevelSide::Synchronise() {}

bool CLevelSide::CanLeaveLevel() const
{
    return combat->IsOutOfCombat();
}

void CLevelSide::Finish()
{
    finished = true;
}

}  // namespace Logic::Kv
