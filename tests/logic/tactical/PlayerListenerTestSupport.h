// A character listener that ignores every call, for tests to derive from and
// record only the calls they watch.
#pragma once

#include "logic/tactical/PlayerListener.h"
#include "math/MatVector.h"

#include <cstdint>

namespace TacticalTest {

class CQuietPlayerListener : public Logic::Kv::CPlayerListener {
public:
    void RefreshIdleAnimation() override {}
    void SetIdleVariant(int32_t) override {}
    void OnClimbLadder(bool) override {}
    void OnLadderTransition(bool) override {}
    void OnStanceChanged(int32_t, bool) override {}
    void OnHideWeapon() override {}
    void OnShowWeapon(int32_t, int32_t, int32_t, bool) override {}
    void OnOutfitChanged(const int32_t (&)[8]) override {}
    void OnWeaponJammed() override {}
    void OnReload() override {}
    void OnMeleeAttack(int32_t) override {}
    void OnFire(int32_t) override {}
    void OnThrow(bool) override {}
    void OnCommandAcknowledged() override {}
    void OnDeath() override {}
    void OnLadderFall(int32_t) override {}
    void OnDeathLoop() override {}
    void OnKilledRagdoll(const CMatVector3&, int32_t) override {}
    void SetAnimationSpeed(float) override {}
    void UpdateMotion(const CMatVector3&, const CMatVector3&, float, float, int32_t) override {}
    void ResetAnimationState() override {}
    void OnDisarmMine(float) override {}
    void OnHealStarted(float, bool) override {}
    void OnRepairStarted(float, bool) override {}
    void OnTreatPlayer(float, int32_t) override {}
    void OnHandleDoor(float, int32_t, int32_t, bool) override {}
    void OnHealed(int32_t, int32_t) override {}
    void OnDamaged(int32_t, uint32_t) override {}
    void OnHealthChanged(uint32_t, uint32_t) override {}
    void OnHitReaction() override {}
    void OnBeg() override {}
    void OnEvent(const Logic::Kv::CPlayerEvent&) override {}
};

}  // namespace TacticalTest
