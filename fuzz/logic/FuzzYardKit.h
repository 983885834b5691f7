// The logic system the savegame and level fuzz targets run: the fixture's
// folders, the yard kit's items registered and priced; and a new game played
// a little, whose savegame the savegame targets start from.
#pragma once

#include "fuzz/FuzzSupport.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/System.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/World.h"
#include "logic/world/WorldFinances.h"
#include "tools/navigation/ToolYardKit.h"

#include <cstdint>
#include <functional>
#include <memory>

// The yard kit and what `more` registers, priced together.
inline std::unique_ptr<Logic::Kv::CSystem> FuzzYardKitSystem(
    const SFuzzDataRoot& folders, const std::function<void(Logic::Kv::CItemDefinitionTable&)>& more = {})
{
    auto system = std::make_unique<Logic::Kv::CSystem>(folders.root, folders.saves, true, nullptr);
    Logic::Kv::CItemDefinitionTable& table = system->GetCharacterDatabase().GetItemTable();
    ToolRegisterYardKit(table);
    if (more)
        more(table);
    system->GetCharacterDatabase().PriceTemplates();
    return system;
}

// A new game played a little: a generic character, a payment, an hour or so.
inline void FuzzPlayANewGame(Logic::Kv::CSystem& system)
{
    system.NewGame(false);
    Logic::Kv::CWorld& world = *system.GetWorld();
    world.CreateGenericCharacter("Gunman");
    world.GetFinances()->ChangeMoney(-321, 1, u"ammo");
    world.SetTimeCompression(8);
    for (int32_t frame = 0; frame < 30; ++frame)
        world.Update(0.5f);
}
