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

class CPlayerActionThrowGrenade : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 19;
    // A throw is far from this distance on.
    static constexpr float kFarThrow = 100.0f;
    // The launch vector is the throw velocity in these units.
    static constexpr float kLaunchScale = 600.0f;

    CPlayerActionThrowGrenade(CCombat& combat, CPlayer& player, const CMatVector3& target,
                              const CMatVector3& throwPosition, float angle);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void Reset() override;
    void NotifyListener(CPlayerListener& listener) override;

    const CMatVector3& GetTarget() const { return target; }
    const CMatVector3& GetThrowPosition() const { return throwPosition; }
    bool IsFar() const { return far != 0; }
    bool IsThrown() const { return thrown; }
    float GetReleaseTimer() const { return releaseTimer; }
    // Where the grenade left the hand (valid once thrown).
    const CMatVector3& GetReleasePoint() const { return releasePoint; }

    // By stance (prone, ducked, standing, aiming) and far.
    static float GetThrowDuration(int32_t stance, bool far);
    static float GetReleaseDelay(int32_t stance, bool far);

private:
    int32_t far;
    CMatVector3 throwPosition;
    CMatVector3 target;
    float angle;
    CMatVector3 releasePoint;
    float releaseTimer;
    bool thrown = false;
};

class CPlayerActionSetFireMode : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 28;

    CPlayerActionSetFireMode(CCombat& combat, CPlayer& player, int32_t mode);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener&) override {}
    int32_t GetMode() const { return mode; }

private:
    int32_t mode;
};

class CPlayerActionChangeOutfit : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 22;

    CPlayerActionChangeOutfit(CCombat& combat, CPlayer& player);
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    // The eight ids of what the character wears, -1 where nothing is.
    void NotifyListener(CPlayerListener& listener) override;
};

// A blow at a character (kind 1) or a vehicle (kind 2) after closing in.
class CPlayerActionMeleeAttack : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 6;
    enum : int32_t { TARGET_NONE = 0, TARGET_CHARACTER = 1, TARGET_VEHICLE = 2 };
    static constexpr float kApproachTolerance = 10.0f;
    // Farther than this when the blow comes, it misses.
    static constexpr float kReach = 30.0f;
    static constexpr uint32_t FLAG_CRITICAL = 64;

    CPlayerActionMeleeAttack(CCombat& combat, CPlayer& player, int32_t targetId, int32_t targetKind);
    int32_t GetTargetId() const override { return targetId; }
    int32_t GetTargetKind() const { return targetKind; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

    // Half the Strength left by its wound, with a knife's Damage, raised by
    // traits 14 and 15.
    static float ComputeDamage(const CPlayer& attacker);

private:
    bool IsTargetThere() const;

    int32_t targetKind;
    int32_t targetId;
};

}  // namespace Logic::Kv
