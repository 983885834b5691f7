// What the combat tells the objects that mirror or watch a tactical level:
// the presentation mirrors characters and items through it, the AI's army
// controller listens with empty operations. Every call goes to all
// registered listeners in registration order.
#pragma once

#include <cstdint>

namespace Logic::Kv {

class CCombatItem;
class CPlayer;

// A killing shot, for the presentation's blood and camera.
struct SShotData {
    bool critical = false;
};

class CCombatListener {
public:
    virtual ~CCombatListener() = default;

    // The item has just been given its physics actor, if it has a layout.
    virtual void OnCombatItemActivated(CCombatItem& item) = 0;
    // Before the item is deleted.
    virtual void OnCombatItemRemoved(CCombatItem& item) = 0;
    // Right after OnCombatItemActivated.
    virtual void OnCombatItemEffects(CCombatItem& item) = 0;
    // Every effective state change.
    virtual void OnCombatItemStateChanged(CCombatItem& item, int32_t oldState, int32_t newState) = 0;
    // Doors and explosives spots, also when the state did not change.
    virtual void OnDestructibleStateChanged(CCombatItem& item, int32_t oldState, int32_t newState) = 0;
    // After a factory entered the item into the combat.
    virtual void OnCombatItemCreated(CCombatItem& item) = 0;
    virtual void OnShot(CPlayer* shooter, CPlayer* target, const SShotData& shot) = 0;
    // After the player was deleted.
    virtual void OnPlayerRemoved(int32_t characterId) = 0;
    // The level stopped being out of combat.
    virtual void OnCombatStarted() = 0;
    // The level became out of combat.
    virtual void OnCombatEnded() = 0;
};

}  // namespace Logic::Kv
