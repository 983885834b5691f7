// The human side's control of one character: the commands come from the
// player through the interface and run through the base control. An idle
// mercenary that another mercenary asks to make way steps aside and walks
// back to where it stood.
#pragma once

#include "logic/tactical/PlayerControl.h"
#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CPlayerControlLocal : public CPlayerControl {
public:
    // What an idle character's action reports; a side-step ends with it.
    static constexpr int32_t IDLE_ACTION_TYPE = 30;

    // Starts in immediate mode with its own fields zeroed.
    CPlayerControlLocal(CCombat& combat, CPlayer& player);

    // The side-step rule, then the base update.
    void Update(float dt, CCombat& combat) override;
    bool IsReserved() const override { return false; }
    // While the game is paused new commands queue up behind the others
    // instead of replacing them.
    void SetPaused(bool paused) { SetQueueMode(paused); }

    bool IsEvading() const { return evading; }
    int32_t GetValueA() const { return valueA; }
    int32_t GetValueB() const { return valueB; }
    const CMatVector3& GetPoint() const { return point; }
    bool GetFlag() const { return flag; }

private:
    // Queues the walk aside and back for the newest request when it comes
    // from a mercenary and a side-step position is found.
    void StartSideStep(CCombat& combat);
    // Over once the character is idle again: no action, or the idle type.
    void UpdateSideStep();

    // Not read by the control itself.
    int32_t valueA = 0;
    int32_t valueB = 0;
    CMatVector3 point;
    bool flag = false;
    bool evading = false;
};

}  // namespace Logic::Kv
