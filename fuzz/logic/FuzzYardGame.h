// A new game on the fixture world whose mercenaries stand at the yard's
// south farm, as the level fuzz targets start it.
#pragma once

#include "fuzz/FuzzSupport.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tools/navigation/ToolLevelFixture.h"

// Viktor and Mara in one squad at the farm, which a militia squad garrisons
// when asked (without it the level has no AI side).
inline void FuzzNewGameAtTheYard(Logic::Kv::CSystem& system, bool garrison)
{
    using namespace Logic::Kv;
    system.NewGame(false);
    CWorld& world = *system.GetWorld();
    CWorldTroopManager& troops = world.GetTroopManager();
    CWorldObjectLocation* farm = world.GetWorldMap().GetLocations().FindLocation(ToolLevelFixture::kSouthLocationId);
    FuzzCheck(farm != nullptr);
    CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
    for (const char* name : {"Viktor", "Mara"}) {
        CWorldCharacter* character = world.FindCharacterByName(name);
        FuzzCheck(character != nullptr);
        CWorldObjectPlayer* entry = troops.FindEntryByCharacterName(*character);
        if (entry == nullptr)
            entry = troops.HireCharacter(*character, world.GetGameTime());
        if (CWorldObjectPlayerSquad* old = troops.GetPlayerSquad(entry->GetSquadIndex());
            old != nullptr && entry->GetState() == CWorldObjectPlayer::STATE_IN_SQUAD)
            old->RemovePlayer(*entry);
        squad.AddPlayer(*entry);
        entry->SetPosition(farm->GetPosition());
    }
    squad.SetPosition(farm->GetPosition());
    squad.TravelTo(farm, CWorldObjectSquad::MODE_TERRAIN, false);
    squad.SetState(CWorldObjectSquad::STATE_AT_TARGET);
    if (garrison) {
        CWorldObjectNPCSquad& guards = troops.GetFreeNPCSquad();
        guards.SetOwner(FACTION_MILITIA);
        guards.AddMember("Gunman");
        guards.AddMember("General");
        guards.SetPosition(farm->GetPosition());
        farm->SetStationedSquad(&guards);
    }
    world.UpdateLevelSite();
}
