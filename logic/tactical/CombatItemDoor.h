// A door of the level data (type 9): closed at creation, opened and closed
// by characters, locked with a difficulty. So far the door is entered into
// the combat and found by its lookups; its transitions, lock and nav-mesh
// flags arrive with the door handling.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>

namespace Logic::Kv {

class CCombatItemDoor : public CCombatItem {
public:
    enum : int32_t { STATE_OPEN = 1, STATE_CLOSED = 2, STATE_DESTROYED = 3, STATE_MOVING = 4 };

    // Creates the door (value 6, owner -1), enters it into the combat and
    // tells the listeners.
    static CCombatItemDoor* Create(CCombat& combat, int32_t doorKind, const CMatVector3& position,
                                   const Logic::CObject* itemTemplate, int32_t objectNumber);

    int32_t GetObjectNumber() const override { return objectNumber; }
    int32_t GetDoorKind() const { return doorKind; }

private:
    CCombatItemDoor(CCombat& combat, int32_t doorKind, const CMatVector3& position,
                    const Logic::CObject* itemTemplate, int32_t objectNumber);

    int32_t doorKind;
    int32_t objectNumber;
};

}  // namespace Logic::Kv
