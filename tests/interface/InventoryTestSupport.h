// What the tests of the windows that move items share: a character's
// inventory emptied and given chosen stacks.
#pragma once

#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace dtest {

// The character's inventory emptied and given these backpack and worn
// stacks: {place, stack} and {equipment slot, stack}.
inline void Outfit(Logic::Kv::CWorldCharacter& character,
                   const std::vector<std::pair<int32_t, Logic::Kv::CItemStack>>& backpack,
                   const std::vector<std::pair<int32_t, Logic::Kv::CItemStack>>& worn = {})
{
    using Inventory = Logic::Kv::CWorldCharacterInventory;
    Inventory& inventory = character.GetInventory();
    for (int32_t slot = 0; slot < Inventory::EQUIPMENT_COUNT; ++slot)
        *inventory.GetSlot(slot, 0) = Logic::Kv::CItemStack();
    for (int32_t place = 0; place < Inventory::BACKPACK_COUNT; ++place)
        *inventory.GetSlot(Inventory::SLOT_BACKPACK, place) = Logic::Kv::CItemStack();
    for (const auto& [place, stack] : backpack)
        *inventory.GetSlot(Inventory::SLOT_BACKPACK, place) = stack;
    for (const auto& [slot, stack] : worn)
        *inventory.GetSlot(slot, 0) = stack;
    inventory.UpdateTotalWeight();
}

}  // namespace dtest
