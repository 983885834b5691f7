// A new game on the fixture world whose mercenaries stand at the yard's
// south farm, as the level fuzz targets start it.
#pragma once

#include "fuzz/FuzzSupport.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "tools/navigation/ToolYardParty.h"

// Viktor and Mara in one squad at the farm, which a militia squad garrisons
// when asked (without it the level has no AI side).
inline void FuzzNewGameAtTheYard(Logic::Kv::CSystem& system, bool garrison)
{
    using namespace Logic::Kv;
    system.NewGame(false);
    CWorld& world = *system.GetWorld();
    FuzzCheck(ToolBringSquadToSouthFarm(world, world.GetTroopManager().GetFreePlayerSquad(), {"Viktor", "Mara"}));
    if (garrison)
        FuzzCheck(ToolGarrisonSouthFarm(world));
    world.UpdateLevelSite();
}
