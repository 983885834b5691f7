// The turret controller of a tank: aims and fires the tank's gun at the
// level's characters. Owned by the tank, updated from its update. The tank
// reads the state (0-5; 4 and 5: put out of action) and the target. So far
// the controller keeps its state and target and does not aim; the AI grows it.
#pragma once

#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CCombat;

class CTankTurretController {
public:
    enum : int32_t {
        STATE_IDLE = 0,
        STATE_OUT_OF_ACTION = 4,
        STATE_WRECKED = 5,
    };

    CTankTurretController(const CMatVector3& position, float heading) : position(position), heading(heading) {}

    void Update(CCombat& combat, float dt);

    bool IsOutOfAction() const { return state == STATE_OUT_OF_ACTION || state == STATE_WRECKED; }

    int32_t state = STATE_IDLE;
    int32_t targetId = -1;  // -1 none
    CMatVector3 position;
    float heading;
};

}  // namespace Logic::Kv
