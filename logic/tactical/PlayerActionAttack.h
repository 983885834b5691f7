// Firing a gun: the aim that turns to the target and holds it in sight for
// the aim time, the attack that fires a burst at a point (each shot
// resolved through the physics scene: wear, cartridges, spread, pellets,
// damage by distance and zone, kills, noise, statistics, impact marks and
// the launcher's missile), the attack on a character, which closes to melee
// within 15, and the repeated attack that keeps on until the target is down.
#pragma once

#include "logic/tactical/PlayerAction.h"
#include "math/MatVector.h"

#include <cstdint>
#include <vector>

class CBaseRandom;

namespace Logic::Kv {

// What an aim is at: the distance counts against the weapon's best range
// only at a player.
enum : int32_t { AIM_AT_POINT = 0, AIM_AT_PLAYER = 1, AIM_AT_VEHICLE = 2 };
// The aim time in seconds of the shooter at the target (null for a point).
float ComputeAimDuration(const CPlayer& shooter, const CPlayer* target);
// The same at a target of the kind at the distance, in a stance the shooter
// has or is to take (a planned end state).
float ComputeAimDuration(const CPlayer& shooter, int32_t stance, int32_t targetKind, float distance);
// The zone's damage factor: 1.0 head, 0.75 torso, 0.5 legs and any other.
float GetZoneDamageFactor(int32_t zone);
// Whether a weapon of the quality jams at the condition: the draw x (a
// uniform integer in [0, b^2), b = 0.9 Quality) falls below (b - condition)^2.
bool TestWeaponJam(int32_t quality, int32_t condition, CBaseRandom& random);

class CPlayerActionAim : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 5;
    static constexpr int32_t ZONE_POINT = 4;
    // Turned farther away than this, the aim is lost.
    static constexpr float kMaxAimError = 0.034906585f;  // 2 degrees
    static constexpr float kSightLostSeconds = 2.0f;
    static constexpr float kSightRestartSeconds = 0.24f;
    static constexpr int32_t EVENT_AIM_LOST = 15;

    CPlayerActionAim(CCombat& combat, CPlayer& player, int32_t targetId, int32_t zone);
    CPlayerActionAim(CCombat& combat, CPlayer& player, const CMatVector3& point);
    int32_t GetTargetId() const override { return targetId; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void Reset() override;
    void NotifyListener(CPlayerListener& listener) override;

    float GetRemainingTime() const { return remaining; }
    float GetTimeWithoutSight() const { return unseen; }
    const CMatVector3& GetAimPoint() const { return aimPoint; }

private:
    float ComputeDuration() const;

    int32_t targetId;
    int32_t zone;
    CMatVector3 aimPoint;
    float remaining = 0.0f;
    float unseen = 0.0f;
};

class CPlayerActionAttack : public CPlayerAction {
public:
    static constexpr int32_t TYPE = 6;
    static constexpr uint32_t FLAG_CRITICAL = 64;
    enum : int32_t {
        EVENT_MISSED = 12,
        EVENT_KILLED = 16,
        EVENT_KILLED_CRITICAL = 17,
        EVENT_WORN_OUT = 41,
    };
    static constexpr float kMissedDelay = 0.7f;

    struct SDamageRecord {
        int32_t targetId;
        float damage;
        uint32_t flags;
    };

    CPlayerActionAttack(CCombat& combat, CPlayer& player, const CMatVector3& target, bool atPlayer);
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener& listener) override;

    const CMatVector3& GetTarget() const { return target; }
    int32_t GetBurstSize() const { return burstSize; }
    int32_t GetShotsLeft() const { return shotsLeft; }
    float GetNextShotTimer() const { return nextShotTimer; }
    bool IsStarted() const { return started; }
    const std::vector<SDamageRecord>& GetDamageList() const { return damageList; }

    // 0 without loaded cartridges; else 1, or up to Burst (fire mode 1) or
    // Auto (fire mode 2) shots, no more than are loaded.
    static int32_t ComputeBurstSize(const CPlayer& player);

protected:
    // One shot; false when it fails (which ends the attack).
    bool ResolveShot(CCharacterEventQueue& events);
    void SettleDamageList();
    void AddDamage(int32_t id, float damage, uint32_t flags);

    int32_t atPlayer;
    CMatVector3 target;
    float nextShotTimer = 0.0f;
    int32_t burstSize;
    int32_t shotsLeft;
    bool started = false;
    std::vector<SDamageRecord> damageList;
};

class CPlayerActionAttackPlayer : public CPlayerActionAttack {
public:
    // Closer than this the attack turns into a blow.
    static constexpr float kMeleeReach = 15.0f;

    CPlayerActionAttackPlayer(CCombat& combat, CPlayer& player, int32_t targetId, int32_t zone);
    int32_t GetTargetId() const override { return targetId; }
    int32_t GetZone() const { return zone; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;

private:
    int32_t targetId;
    int32_t zone;
};

class CPlayerActionAttackRepeated : public CPlayerAction {
public:
    CPlayerActionAttackRepeated(CCombat& combat, CPlayer& player, float duration, int32_t type, int32_t targetId,
                                int32_t zone);
    int32_t GetTargetId() const override { return targetId; }
    int32_t GetZone() const { return zone; }
    int32_t Begin(CCharacterEventQueue& events) override;
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override;
    void NotifyListener(CPlayerListener&) override {}

private:
    int32_t targetId;
    int32_t zone;
};

}  // namespace Logic::Kv
