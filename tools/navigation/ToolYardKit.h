// The weapon and rounds the yard's fixture characters carry, registered as a
// game without item files would need them.
#pragma once

#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"

// The kit's 9 mm rifle.
inline Logic::Kv::SItemWeaponData ToolYardKitRifle()
{
    Logic::Kv::SItemWeaponData rifle = Logic::Kv::SItemWeaponData::Defaults(1);
    rifle.calibre = 9;
    rifle.clipSize = 30;
    return rifle;
}

// The rifle (1) and its rounds under the ids 20, 101 and 911.
inline void ToolRegisterYardKit(Logic::Kv::CItemDefinitionTable& table)
{
    using namespace Logic::Kv;
    table.Register(1, CreateWeaponDefinition(1, 0, ToolYardKitRifle()));
    SItemAmmunitionData rounds = SItemAmmunitionData::Defaults();
    rounds.calibre = 9;
    rounds.boxSize = 10;
    table.Register(20, CreateAmmunitionDefinition(20, rounds));
    table.Register(101, CreateAmmunitionDefinition(101, rounds));
    table.Register(911, CreateAmmunitionDefinition(911, rounds));
}
