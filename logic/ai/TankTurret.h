// The turret of a tank: it picks the best visible character hostile to it
// between 100 and 700 away, turns towards it at 9 degrees per second, waits
// a second once aimed, fires a shell on a 5-degree arc and reloads for four
// seconds. The tank owns it, runs it first in its update and switches it
// off when it is destroyed.
#pragma once

#include "math/MatScalar.h"
#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CCombat;

struct STankTurret {
    enum : int32_t {
        STATE_SEARCH = 0,  // find a target and turn towards it
        STATE_AIMED = 1,   // the timer counts down to the shot
        STATE_FIRE = 2,
        STATE_RELOAD = 3,  // the timer counts down to the next search
        STATE_SWITCHING_OFF = 4,
        STATE_OFF = 5,
    };

    static constexpr int32_t kStartFaction = 2;
    static constexpr float kLaunchAngle = MatTwoPi * 0.013888889f;  // 5 degrees
    static constexpr float kAimTolerance = MatPi / 180.0f;          // 1 degree
    static constexpr float kTurnRate = MatTwoPi * 0.025f;           // radians per second
    // In the turret's frame: forward along the bearing, up, sideways.
    static constexpr float kMuzzleForward = 60.0f;
    static constexpr float kMuzzleHeight = 17.0f;
    static constexpr float kMuzzleSide = 0.0f;
    static constexpr float kMinRange = 100.0f;  // both ends excluded
    static constexpr float kMaxRange = 700.0f;
    static constexpr float kLostSightTime = 2.0f;
    static constexpr float kAimedDelay = 1.0f;
    static constexpr float kReloadTime = 4.0f;
    static constexpr int32_t kShellKind = 5;
    static constexpr float kLaunchScale = 600.0f;
    // Each visible body point of a candidate counts this much.
    static constexpr float kPointVisibility = 10.0f;

    STankTurret(const CMatVector3& position, float heading) : position(position), heading(heading) {}

    void Update(CCombat& combat, float dt);
    // The living character hostile to the turret, within range and not
    // dying, with the most visible body points per unit of distance; the
    // first of equal scores. -1 when none is seen at all.
    int32_t FindTarget(CCombat& combat) const;
    // The position plus the muzzle offset turned to the bearing (radians,
    // atan2(z, x)) about the up axis.
    CMatVector3 GetMuzzlePoint(float bearing) const;
    bool IsOutOfAction() const { return state == STATE_SWITCHING_OFF || state == STATE_OFF; }

    int32_t faction = kStartFaction;
    CMatVector3 position;  // the pivot
    float heading;         // radians, atan2(z, x)
    int32_t state = STATE_SEARCH;
    float timer = 0.0f;  // seconds; by state
    int32_t targetId = -1;
    CMatVector3 targetPoint;  // what the aimed shot goes for

private:
    void UpdateSearch(CCombat& combat, float dt);
    // Fires only when the arc reaches the target point, else searches again.
    void Fire(CCombat& combat);
};

// 1 above 0, -1 below, else 0.
float MatSign(float x);

}  // namespace Logic::Kv
