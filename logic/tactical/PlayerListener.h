// What the tactical rules tell the presentation about one character:
// animations, weapon handling, feedback numbers and the delayed feedback
// events. The game layer's character object implements it; the rules only
// call it and never depend on what it does.
#pragma once

#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CPlayerEvent;

class CPlayerListener {
public:
    virtual ~CPlayerListener() = default;

    virtual void RefreshIdleAnimation() = 0;
    // 0 alert, 1 relaxed, 2 scared, 3 stunned, 4 dying.
    virtual void SetIdleVariant(int32_t bodyState) = 0;
    virtual void OnClimbLadder(bool up) = 0;
    virtual void OnLadderTransition(bool entering) = 0;
    virtual void OnStanceChanged(int32_t stance, bool instant) = 0;
    virtual void OnHideWeapon() = 0;
    // Item ids are -1 for an empty slot; category 4 is no weapon.
    virtual void OnShowWeapon(int32_t weaponCategory, int32_t weaponItem, int32_t attachmentItem, bool instant) = 0;
    // Item ids of the eight body parts, -1 where nothing is worn.
    virtual void OnOutfitChanged(const int32_t (&items)[8]) = 0;
    virtual void OnWeaponJammed() = 0;
    virtual void OnReload() = 0;
    virtual void OnMeleeAttack(int32_t kind) = 0;
    // 0 single, 1 burst, 2 automatic.
    virtual void OnFire(int32_t fireMode) = 0;
    virtual void OnThrow(bool far) = 0;
    virtual void OnCommandAcknowledged() = 0;
    virtual void OnDeath() = 0;
    virtual void OnLadderFall(int32_t phase) = 0;
    virtual void OnDeathLoop() = 0;
    virtual void OnKilledRagdoll(const CMatVector3& impulse, int32_t hitZone) = 0;
    virtual void SetAnimationSpeed(float factor) = 0;
    virtual void UpdateMotion(const CMatVector3& position, const CMatVector3& velocity, float heading,
                              float targetHeading, int32_t movementMode) = 0;
    virtual void ResetAnimationState() = 0;
    virtual void OnDisarmMine(float duration) = 0;
    virtual void OnHealStarted(float duration, bool self) = 0;
    virtual void OnRepairStarted(float duration, bool self) = 0;
    virtual void OnTreatPlayer(float duration, int32_t mode) = 0;
    // Door actions: 0 open, 1 close, 2 unlock with key, 3 crowbar, 4 pick lock.
    virtual void OnHandleDoor(float duration, int32_t action, int32_t doorKind, bool otherSide) = 0;
    virtual void OnHealed(int32_t amount, int32_t flags) = 0;
    // flags: the character flags the hit newly set.
    virtual void OnDamaged(int32_t amount, uint32_t flags) = 0;
    virtual void OnHealthChanged(uint32_t current, uint32_t maximum) = 0;
    virtual void OnHitReaction() = 0;
    virtual void OnBeg() = 0;
    // The event is the queue's and is freed after the call: keep a copy.
    virtual void OnEvent(const CPlayerEvent& event) = 0;
};

}  // namespace Logic::Kv
