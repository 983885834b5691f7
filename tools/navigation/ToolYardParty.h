// The parties of the yard game on the fixture world: the mercenaries come to
// the south farm, and the militia stationed there.
#pragma once

#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tools/navigation/ToolLevelFixture.h"

#include <initializer_list>

// The named characters hired (or taken from their old squad) into the squad,
// which has come to the south farm. False when the farm or a name is missing
// or the squad cannot go there.
inline bool ToolBringSquadToSouthFarm(Logic::Kv::CWorld& world, Logic::Kv::CWorldObjectPlayerSquad& squad,
                                      std::initializer_list<const char*> names)
{
    using namespace Logic::Kv;
    CWorldTroopManager& troops = world.GetTroopManager();
    CWorldObjectLocation* farm = world.GetWorldMap().GetLocations().FindLocation(ToolLevelFixture::kSouthLocationId);
    if (farm == nullptr)
        return false;
    for (const char* name : names) {
        CWorldCharacter* character = world.FindCharacterByName(name);
        if (character == nullptr)
            return false;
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
    if (!squad.TravelTo(farm, CWorldObjectSquad::MODE_TERRAIN, false))
        return false;
    squad.SetState(CWorldObjectSquad::STATE_AT_TARGET);
    return true;
}

// A militia squad of Gunman and General stationed at the south farm. False
// when the farm is missing.
inline bool ToolGarrisonSouthFarm(Logic::Kv::CWorld& world)
{
    using namespace Logic::Kv;
    CWorldObjectLocation* farm = world.GetWorldMap().GetLocations().FindLocation(ToolLevelFixture::kSouthLocationId);
    if (farm == nullptr)
        return false;
    CWorldObjectNPCSquad& guards = world.GetTroopManager().GetFreeNPCSquad();
    guards.SetOwner(FACTION_MILITIA);
    guards.AddMember("Gunman");
    guards.AddMember("General");
    guards.SetPosition(farm->GetPosition());
    farm->SetStationedSquad(&guards);
    return true;
}
