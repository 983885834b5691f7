// An explosion (type 5): does its harm to the characters and vehicles in
// its radius once, when it is made, then stays 1.0 s for the presentation.
// Its mode says what caused it: 0 grenade, 1 stun grenade, 2 mine, 3
// explosives, 4 missile.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>

namespace Logic::Kv {

class CPlayer;
struct SPlayerState;
class CVehicle;

class CCombatItemExplosion : public CCombatItem {
public:
    enum : int32_t { MODE_GRENADE = 0, MODE_STUN = 1, MODE_MINE = 2, MODE_EXPLOSIVES = 3, MODE_MISSILE = 4 };
    // What a character in the radius takes: damage kind and choking time.
    static constexpr int32_t kDamageKind = 5;
    static constexpr float kStunSeconds = 10.0f;
    // Vehicles are reached this much beyond the radius.
    static constexpr float kVehicleReach = 40.0f;
    static constexpr int kVehicleRays = 45;

    // A radius not above 0 (or not finite) harms nobody; a negative
    // damage counts as 0.
    static CCombatItemExplosion* Create(CCombat& combat, int32_t value, int32_t owner, const CMatVector3& position,
                                        float radius, int32_t damage, int32_t mode);

    bool Update(float dt) override;

    int32_t GetMode() const { return mode; }
    float GetRadius() const { return radius; }
    uint32_t GetDamage() const { return damage; }

    // How far the blast of an explosion item reaches in eight horizontal
    // directions from 3.0 above it, the first along +z, each next turned
    // 45 degrees toward -x (as the presentation turns its blast pieces):
    // the closest static or dynamic shape of groups 0 and 9, or the radius,
    // the first component of its kind vector.
    static void GetBlastReach(const CCombatItem& item, float (&reach)[8]);

    // What the blast does to a character at distance d seeing vis of it:
    // from D at the centre to D/10 at the radius, times vis; 0 outside.
    static int32_t ComputeFallOff(float damage, float radius, float distance, float visible);

private:
    CCombatItemExplosion(CCombat& combat, int32_t value, int32_t owner, const CMatVector3& position, float radius,
                         uint32_t damage, int32_t mode);
    void ApplyEffects();
    void BlastCharacter(CPlayer& victim, const SPlayerState& body, float visible);
    void BlastVehicle(CVehicle& vehicle);

    int32_t mode;
    float radius;
    uint32_t damage;
};

}  // namespace Logic::Kv
