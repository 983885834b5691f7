// The posture actions: one stance step, a stance reached by steps, guarding
// a direction, waiting, begging, and the fall of a character dying on a
// ladder.
#pragma once

#include "logic/tactical/PlayerAction.h"
#include "math/MatVector.h"

#include <cstdint>
#include <memory>

namespace Logic::Kv {

class CPlayerSensor;
class CWorld;

// One step up or down; the stance changes at once, the step takes its time
// from the table at the stance it starts from.
class CPlayerActionChangeStance : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 12;

    CPlayerActionChangeStance(CCombat& combat, CPlayer& player, bool up);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;
    bool IsUp() const { return up; }

    // Seconds of a step from the stance (0 for a step that cannot be made).
    static float GetStepDuration(int32_t stance, bool up);

private:
    bool up;
};

// The wanted stance by single steps, queued all at once; a weapon that
// cannot be held prone or standing turns prone into ducked and standing
// into aiming. A stance past the table fails.
class CPlayerActionTakeStance : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 12;

    CPlayerActionTakeStance(CCombat& combat, CPlayer& player, int32_t wantedStance);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;
    int32_t GetWantedStance() const { return wantedStance; }

private:
    int32_t wantedStance;
};

// A character dying on a ladder turns away from it, falls backwards under
// gravity until it meets the floor, lands and lies; nothing interrupts it
// short of the strongest level.
class CPlayerActionDyingFallLadder : public CPlayerAction {
public:
    enum : int32_t { PHASE_FALLING = 0, PHASE_IMPACT = 1, PHASE_LYING = 2 };
    static constexpr float GRAVITY = 80.0f;
    static constexpr float MAX_FALL_SPEED = 150.0f;
    static constexpr float IMPACT_SECONDS = 0.9f;
    static constexpr float LYING_SECONDS = 2.4f;

    CPlayerActionDyingFallLadder(CCombat& combat, CPlayer& player);
    int32_t GetInterruptPriority() const override { return 4; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

    int32_t GetPhase() const { return phase; }
    const CMatVector3& GetFallVelocity() const { return fallVelocity; }

private:
    int32_t phase = PHASE_FALLING;
    float heading;
    CMatVector3 fallVelocity;
};

// Watches the direction the character faced when told to guard and fires
// at enemies that show up there, through a narrow sensor of its own and
// what the character's side knows. It never ends by itself.
class CPlayerActionGuard : public CPlayerAction {
public:
    static constexpr float DURATION = 3600.0f;
    // The guard turns back only when this far off its heading (radians).
    static constexpr float kHeadingSlack = 0.017453292f;
    static constexpr float kLookAhead = 10.0f;

    CPlayerActionGuard(CCombat& combat, CPlayer& player, CWorld* worldContext);
    ~CPlayerActionGuard() override;
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

    CWorld* GetWorldContext() const { return worldContext; }
    float GetGuardHeading() const { return guardHeading; }
    CPlayerSensor& GetSensor() const { return *sensor; }

private:
    // The point ahead in the guard heading.
    CMatVector3 LookPoint() const;

    float guardHeading;
    std::unique_ptr<CPlayerSensor> sensor;
    CWorld* worldContext;
};

// Stands still for its time.
class CPlayerActionWait : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 26;

    CPlayerActionWait(CCombat& combat, CPlayer& player, float duration);
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;
};

// Begs for its time.
class CPlayerActionBeg : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 27;

    CPlayerActionBeg(CCombat& combat, CPlayer& player, float duration);
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;
};

}  // namespace Logic::Kv
