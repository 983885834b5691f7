// Showing and hiding the weapon in hand: the hand goes empty for half a
// second, then the new armament shows; a weapon that cannot be held prone or
// standing first brings its bearer to a stance that can hold it.
#pragma once

#include "logic/tactical/PlayerAction.h"

#include <cstdint>

namespace Logic::Kv {

class CPlayerActionChangeArmament : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 21;
    static constexpr float SWITCH_SECONDS = 0.5f;

    // hide: put the weapon away; otherwise show the one in hand.
    CPlayerActionChangeArmament(CCombat& combat, CPlayer& player, bool hide);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void Reset() override;
    void NotifyListener(CPlayerListener& listener) override;

    bool IsHiding() const { return hide; }
    float GetSwitchTimer() const { return switchTimer; }

private:
    bool hide;
    bool hideNotified = false;
    float switchTimer = SWITCH_SECONDS;
};

}  // namespace Logic::Kv
