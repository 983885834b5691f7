// What a character does with what it holds: reloading, clearing a jammed
// weapon, throwing a grenade, choosing the fire mode, changing clothes and
// a blow in close combat.
#pragma once

#include "logic/tactical/PlayerAction.h"
#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CPlayerActionReload : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 8;
    static constexpr float DURATION = 3.5f;
    static constexpr int32_t EVENT_NO_AMMUNITION = 6;

    CPlayerActionReload(CCombat& combat, CPlayer& player);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;
};

class CPlayerActionJamming : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 7;
    static constexpr float DURATION = 3.5f;
    static constexpr int32_t EVENT_JAMMED = 40;

    CPlayerActionJamming(CCombat& combat, CPlayer& player);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;
};

}  // namespace Logic::Kv
