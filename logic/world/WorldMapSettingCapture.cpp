// The map setting's capture reads the combat, which sits above the world:
// the tactical rules' library builds this file (logic/world/CMakeLists.txt
// leaves it out).
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/world/WorldMapSetting.h"

namespace Logic::Kv {

namespace {

std::vector<CItemStack> CurrentStacks(const CCombatItemContainer& container)
{
    std::vector<CItemStack> stacks;
    for (const auto& [index, stack] : container.GetContainer().GetSlots()) {
        if (!stack.IsEmpty())
            stacks.push_back(stack);
    }
    return stacks;
}

// Dropped items make piles; a crate of the level data has its level object
// behind it, whatever its kind, and comes back as a crate.
bool IsDroppedPile(const CCombatItemContainer& container)
{
    return container.GetContainerKind() == CCombatItemContainer::KIND_PILE && container.GetTemplate() == nullptr;
}

bool IsLevelCrate(const CCombatItemContainer& container)
{
    const int32_t kind = container.GetContainerKind();
    return container.GetTemplate() != nullptr &&
           (kind == CCombatItemContainer::KIND_PILE || kind == CCombatItemContainer::KIND_FRONT);
}

}  // namespace

void CWorldMapSetting::Capture(const CCombat& combat)
{
    itemPiles.clear();
    mines.clear();
    for (auto& [number, gone] : explosivesSpots)
        gone = 1;
    const CKnowledgeHuman& knowledge = combat.GetHumanKnowledge();
    for (const auto& [id, item] : combat.GetItems()) {
        const bool known = knowledge.KnowsItem(id);
        switch (item->GetType()) {
        case COMBAT_ITEM_CONTAINER: {
            const auto& container = static_cast<const CCombatItemContainer&>(*item);
            if (IsDroppedPile(container)) {
                SWorldItemPile pile;
                pile.position = container.GetPosition();
                pile.stacks = CurrentStacks(container);
                pile.state = container.GetState();
                pile.known = known;
                itemPiles.push_back(std::move(pile));
            } else if (IsLevelCrate(container)) {
                SWorldContainerState& state = GetContainer(container.GetObjectNumber());
                state.stacks = CurrentStacks(container);
                state.state = container.GetState();
                state.known = known;
            }
            break;
        }
        case COMBAT_ITEM_MINE: {
            SWorldMineState mine;
            mine.position = item->GetPosition();
            mine.known = known;
            mine.faction = item->GetValue();
            mines.push_back(mine);
            break;
        }
        case COMBAT_ITEM_DOOR:
            if (item->GetObjectNumber() != 0) {
                SWorldDoorState& door = GetDoor(item->GetObjectNumber());
                door.known = known;
                door.startOpen = item->GetState() == CCombatItemDoor::STATE_OPEN;
                door.lockValue = item->GetDifficulty();
            }
            break;
        case COMBAT_ITEM_EXPLOSIVES_SPOT:
            GetExplosivesSpot(item->GetObjectNumber()) = 0;
            break;
        default:
            break;
        }
    }
}

}  // namespace Logic::Kv
