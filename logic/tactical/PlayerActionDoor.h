// A character walks to a door and opens, closes, unlocks, forces or picks
// it. Made by the door command and by a walk that meets a closed door.
#pragma once

#include "logic/tactical/PlayerAction.h"

#include <cstdint>

namespace Logic::Kv {

class CCombatItemDoor;

class CPlayerActionHandleDoor : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 20;
    enum : int32_t { MODE_OPEN = 0, MODE_CLOSE = 1, MODE_UNLOCK = 2, MODE_FORCE = 3, MODE_PICK = 4 };
    static constexpr int32_t MODE_COUNT = 5;
    // Events of the door handling.
    enum : int32_t {
        EVENT_STAYS_SHUT = 18,
        EVENT_LOCK_FAILED = 37,
        EVENT_LOCK_OPENED = 38,
        EVENT_ENDED_EARLY = 39,
        EVENT_SUCCESS = 62,
        EVENT_CANNOT = 63,
        EVENT_TRY_FAILED = 64,
    };
    static constexpr int32_t kLockExperience = 100;
    // Hand items that open locks, and the kind of them that is a key.
    static constexpr int32_t kOpenerType = 5;
    static constexpr int32_t kKeyVariant = 1;

    CPlayerActionHandleDoor(CCombat& combat, CPlayer& player, int32_t mode, int32_t doorId);

    int32_t GetActionDetail() const override { return mode; }
    int32_t GetTargetId() const override { return doorId; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void End(CCharacterEventQueue& events) override;
    void Reset() override;
    void NotifyListener(CPlayerListener& listener) override;

    int32_t GetDoorId() const { return doorId; }
    int32_t GetMode() const { return mode; }
    int32_t GetSide() const { return side; }
    bool IsFirstSpot() const { return firstSpot == 0; }
    float GetTriggerTime() const { return triggerTime; }

    static float GetModeDuration(int32_t mode);
    static float GetTriggerTime(int32_t mode, int32_t side);
    // Whether the character has what the mode needs at this door (opening
    // needs nothing special and answers false).
    static bool CanHandle(const CPlayer& player, const CCombatItemDoor& door, int32_t mode);

private:
    // The try at the end of a lock mode: 2 done, 1 next try, 0 failed.
    int32_t TryLock(CCombatItemDoor& door, CCharacterEventQueue& events);
    void Post(CCharacterEventQueue& events, int32_t id) const;

    int32_t doorId;
    int32_t mode;
    int32_t side = 3;
    uint8_t firstSpot = 1;
    float triggerTime = 3.4028235e38f;
    bool moved = false;
};

}  // namespace Logic::Kv
