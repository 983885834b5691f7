// The human side's control of one character: the commands come from the
// player through the interface and run through the base control.
#pragma once

#include "logic/tactical/PlayerControl.h"

namespace Logic::Kv {

class CPlayerControlLocal : public CPlayerControl {
public:
    // Starts in immediate mode.
    CPlayerControlLocal(CCombat& combat, CPlayer& player);

    void Update(float dt, CCombat& combat) override;
    bool IsReserved() const override { return false; }
    // While the game is paused new commands queue up behind the others
    // instead of replacing them.
    void SetPaused(bool paused) { SetQueueMode(paused); }
};

}  // namespace Logic::Kv
