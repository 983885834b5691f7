// A thrown grenade in flight (type 6): a small bouncing body whose fuse
// runs down; when it ends the grenade leaves what its kind makes (smoke,
// a stun, a blast or gas). An impact grenade (kind 5) goes off at its
// first bounce once it has left the hand. Keeps the level in combat while
// it exists.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>

namespace Logic::Kv {

class CCombatItemGrenade : public CCombatItem {
public:
    enum : int32_t {
        KIND_SMOKE = 1,
        KIND_STUN = 2,
        KIND_FRAGMENTATION = 3,
        KIND_GAS = 4,
        KIND_IMPACT = 5,
    };
    // An impact grenade's blast; the other blasts come from the item
    // definition (its range and efficiency).
    static constexpr float kImpactRadius = 60.0f;
    static constexpr int32_t kImpactDamage = 100;
    // A bounce is a change of the velocity's change above this, after the
    // first ticks of the throw.
    static constexpr float kBounceJolt = 2.0f;
    static constexpr uint32_t kQuietTicks = 2;
    static constexpr int32_t kBounceNoiseKind = 2;

    CCombatItemGrenade(CCombat& combat, int32_t grenadeKind, int32_t value, int32_t owner, int32_t definitionId,
                       const CMatVector3& position);

    // Counts the fuse down and tests for a bounce; when the fuse has ended,
    // goes off where the body is and asks to be removed.
    bool Update(float dt) override;

    int32_t GetGrenadeKind() const { return grenadeKind; }
    uint32_t GetTickCount() const { return tickCount; }

private:
    // Only with a physics body; makes noise as loud as the jolt.
    bool TestBounce();
    void GoOff();

    int32_t grenadeKind;
    CMatVector3 previousVelocity;
    CMatVector3 previousChange;
    uint32_t tickCount = 0;
};

// Makes a grenade, enters it into the combat and announces it. The thrower
// (or the tank turret) sets its launch vector before its first update.
CCombatItemGrenade* CreateGrenadeItem(CCombat& combat, int32_t grenadeKind, int32_t value, int32_t owner,
                                      int32_t definitionId, const CMatVector3& position);

}  // namespace Logic::Kv
