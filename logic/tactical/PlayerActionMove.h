// The movement actions: walking a path to a point (Goto), walking after a
// character (Intercept), turning toward a point or a character (RotateTo)
// and climbing a ladder (Climb with its phases, AccessLadder). The walking
// is done by the character's crowd entity; these actions ask it for moves,
// watch its progress and decide when the move is done or has failed.
#pragma once

#include "logic/tactical/PlayerAction.h"
#include "math/MatVector.h"

#include <cstdint>

class CNavMoveEntity;

namespace Logic::Kv {

class CCombatItemLadder;

class CPlayerActionGoto : public CPlayerAction {
public:
    static constexpr float DURATION = 3600.0f;
    // The walk is asked anew when the crowd's target drifts farther.
    static constexpr float kRetargetDistance = 1.0f;
    // Arrival counts this far beyond the braking distance.
    static constexpr float kArrivalSlack = 1.0f;
    // Doorway polygons: area and flag, looked for this many polygons ahead.
    static constexpr uint8_t kDoorArea = 4;
    static constexpr uint16_t kDoorFlag = 8;
    static constexpr int kDoorLookAhead = 2;

    CPlayerActionGoto(CCombat& combat, CPlayer& player, const CMatVector3& target, int32_t movementMode,
                      float tolerance);
    int32_t GetActionDetail() const override { return movementMode; }
    void End(CCharacterEventQueue& events) override;
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

    const CMatVector3& GetTarget() const { return target; }
    float GetTolerance() const { return tolerance; }
    int32_t GetMovementMode() const { return movementMode; }

    // The noise-table entry of walking in a stance (0-3) and mode (0-6).
    static int32_t GetNoiseEntry(int32_t stance, int32_t movementMode);
    // The share of the walking noise the character avoids: (effective
    // Agility + Sneak) / 2, with the morale modifier, over 100.
    static float GetQuietness(const CPlayer& player);

protected:
    // Asks the crowd for a walk to the target and notes where it was put.
    bool RequestMoveToTarget(CNavMoveEntity& entity);

    CMatVector3 target;
    int32_t movementMode;
    float tolerance;
    // The target of the last request and the point on the mesh the crowd
    // took for it: a target off the mesh (above the ground, beside a wall)
    // is walked to there, and that is no drift.
    CMatVector3 requestedTarget;
    CMatVector3 requestedGoal;
};

// A Goto whose target is another character's position, refreshed before
// every step.
class CPlayerActionIntercept : public CPlayerActionGoto {
public:
    CPlayerActionIntercept(CCombat& combat, CPlayer& player, int32_t targetId, int32_t movementMode,
                           float tolerance);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    int32_t GetTargetPlayer() const { return targetId; }

private:
    bool RefreshTarget();
    int32_t targetId;
};

// Turns the character toward a point (mode 0) or toward a character it
// follows every tick (mode 1).
class CPlayerActionRotateTo : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 4;
    enum : int32_t { MODE_POINT = 0, MODE_PLAYER = 1 };

    CPlayerActionRotateTo(CCombat& combat, CPlayer& player, const CMatVector3& target);
    CPlayerActionRotateTo(CCombat& combat, CPlayer& player, int32_t targetPlayerId);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

    const CMatVector3& GetTarget() const { return target; }
    int32_t GetMode() const { return mode; }
    // Whether two headings lie less than a degree apart, the shorter way round.
    static bool IsFacing(float current, float wanted);

private:
    // Done once the character faces the target (turning it there when
    // steering), failed when the target is gone or straight above or below.
    int32_t Face(CCharacterEventQueue& events, bool steer);

    CMatVector3 target;
    int32_t targetPlayerId = -1;
    int32_t mode;
};

// Up or down a ladder: hides the weapon, stands, gets on, climbs at 10 units
// a second, gets off and shows the weapon again.
class CPlayerActionClimb : public CPlayerAction {
public:
    static constexpr int32_t TYPE = TYPE_LADDER_CLIMB;
    static constexpr float kClimbSpeed = 10.0f;
    static constexpr int32_t kNoiseEntry = 4;
    enum : int32_t { DIRECTION_UP = 0, DIRECTION_DOWN = 1, DIRECTION_UNDECIDED = 2 };

    // The direction is toward the end farther along the mesh: up when the
    // bottom is nearer. A ladder id that names no ladder leaves it undecided.
    CPlayerActionClimb(CCombat& combat, CPlayer& player, int32_t ladderId);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void End(CCharacterEventQueue& events) override;
    // A second climb command on the same ladder turns the climber round.
    bool TryAbsorbCommand(const CPlayerCommand& command) override;
    int32_t GetInterruptPriority() const override { return 1; }
    void NotifyListener(CPlayerListener& listener) override;

    int32_t GetLadderId() const { return ladderId; }
    int32_t GetDirection() const { return direction; }

private:
    int32_t ladderId;
    CCombatItemLadder* ladder = nullptr;
    CMatVector3 bottom;
    CMatVector3 top;
    int32_t direction = DIRECTION_UNDECIDED;
};

// One phase of a climb: 0 get on at the top, 1 get on at the bottom, 2 get
// off at the top, 3 get off at the bottom.
class CPlayerActionAccessLadder : public CPlayerAction {
public:
    static constexpr int32_t TYPE = TYPE_LADDER_ENTER;
    enum : int32_t { PHASE_ON_TOP = 0, PHASE_ON_BOTTOM = 1, PHASE_OFF_TOP = 2, PHASE_OFF_BOTTOM = 3 };
    enum : int32_t { STATE_WAITING = 0, STATE_STEPPING_ON = 1, STATE_OVER_EDGE = 2 };
    static constexpr float kStepOnSeconds = 0.5f;
    static constexpr float kEdgeSeconds = 1.67f;
    static constexpr float kArcHeight = 5.0f;

    // The points are the owning climb's, which outlives its phases.
    CPlayerActionAccessLadder(CCombat& combat, CPlayer& player, int32_t ladderId, const CMatVector3& top,
                              const CMatVector3& bottom, int32_t phase);
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    int32_t GetInterruptPriority() const override;
    void NotifyListener(CPlayerListener& listener) override;

    int32_t GetPhase() const { return phase; }
    int32_t GetState() const { return state; }

    // The height of the arc over the top edge at t in 0..1.
    static float ArcHeight(float t);

private:
    int32_t GetOn(bool goingUp, const PlayerListenerList& listeners);
    void SetPose(const CMatVector3& position, float heading);

    int32_t ladderId;
    uint32_t connectionId = 0;
    const CMatVector3* top;
    const CMatVector3* bottom;
    CCombatItemLadder* ladder = nullptr;
    int32_t phase;
    CMatVector3 start;
    float startHeading = 0.0f;
    float endHeading = 0.0f;
    int32_t state = STATE_WAITING;
};

}  // namespace Logic::Kv
