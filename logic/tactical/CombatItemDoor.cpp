#include "logic/tactical/CombatItemDoor.h"

#include "logic/tactical/Combat.h"

namespace Logic::Kv {

CCombatItemDoor::CCombatItemDoor(CCombat& combat, int32_t doorKind, const CMatVector3& position,
                                 const Logic::CObject* itemTemplate, int32_t objectNumber)
    : CCombatItem(combat, COMBAT_ITEM_DOOR, 6, -1, position, GetCombatItemKind(COMBAT_ITEM_DOOR).lifetime,
                  itemTemplate, GetCombatItemKind(COMBAT_ITEM_DOOR).concealment),
      doorKind(doorKind),
      objectNumber(objectNumber)
{
}

CCombatItemDoor* CCombatItemDoor::Create(CCombat& combat, int32_t doorKind, const CMatVector3& position,
                                         const Logic::CObject* itemTemplate, int32_t objectNumber)
{
    auto* door = new CCombatItemDoor(combat, doorKind, position, itemTemplate, objectNumber);
    combat.InsertCombatItem(door);
    combat.NotifyCombatItemCreated(*door);
    return door;
}

}  // namespace Logic::Kv
