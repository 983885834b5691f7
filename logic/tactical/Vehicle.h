// Vehicles of a tactical level: targets that are neither characters nor
// combat items. An armed tank with its turret, a target dummy for
// practice, and a plain vehicle that shares an experience reward among the
// mercenaries who damaged it when it is destroyed. Owned by the combat and
// updated every tick; a savegame object (tag 'cvhl').
#pragma once

#include "logic/ai/TankTurret.h"
#include "logic/world/FileObject.h"
#include "math/MatVector.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Logic::Kv {

class CCombat;

class CVehicle : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("cvhl");
    static constexpr uint16_t VERSION = 1;

    enum : int32_t { KIND_TANK = 1, KIND_TARGET_DUMMY = 2, KIND_PLAIN = 3 };
    enum : int32_t { DAMAGE_INTACT = 0, DAMAGE_DAMAGED = 1, DAMAGE_DESTROYED = 2 };
    // Only this damage kind hurts a vehicle.
    static constexpr int32_t DAMAGE_KIND_PLAIN = 0;
    // A load that would record more attackers than this is refused (a
    // character id each).
    static constexpr uint32_t kMaxStoredAttackers = 4096;

    CVehicle(int32_t id, const CMatVector3& position, float heading, int32_t maximumHealth, int32_t armour,
             uint32_t reward, int32_t kind);
    ~CVehicle() override = default;

    // Body: state value, health, armour, damage state, previous damage state,
    // the attacker count and the attackers, 32 bits each; the attackers read
    // are appended to those recorded. A short body or a count the stream
    // cannot hold fails and leaves the vehicle as it was.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    virtual CMatVector3 GetAimPoint() const { return position; }
    virtual bool IsTargetDummy() const { return false; }
    // An engaged vehicle keeps the level in combat.
    virtual bool IsEngaged() const { return false; }
    // A plain vehicle shares its reward once, when it is destroyed.
    virtual void Update(float dt, CCombat& combat);

    // Damage of another kind than 0 does nothing; else amount - armour, taken
    // only when above 0 and from a known attacker (not -1), who is recorded
    // once. Then the damage state follows the health.
    void ApplyDamage(int32_t amount, int32_t attackerId, int32_t damageKind);

    int32_t GetId() const { return id; }
    int32_t GetKind() const { return kind; }
    const CMatVector3& GetPosition() const { return position; }
    float GetHeading() const { return heading; }
    int32_t GetMaximumHealth() const { return maximumHealth; }
    int32_t GetMaximumArmour() const { return maximumArmour; }
    uint32_t GetReward() const { return reward; }
    int32_t GetStateValue() const { return stateValue; }
    int32_t GetHealth() const { return health; }
    int32_t GetArmour() const { return armour; }
    int32_t GetDamageState() const { return damageState; }
    int32_t GetPreviousDamageState() const { return previousDamageState; }
    const std::vector<int32_t>& GetAttackers() const { return attackers; }
    // The attackers recorded since the last call; the list is empty after.
    std::vector<int32_t> TakeAttackers() { return std::exchange(attackers, {}); }

protected:
    // Each recorded attacker of faction 0 still in the combat gets the reward
    // divided by their number; the list is cleared. Nobody to share with
    // gives nothing.
    void ShareReward(CCombat& combat);

    int32_t id;
    int32_t kind;
    CMatVector3 position;
    float heading;
    int32_t maximumHealth;
    int32_t maximumArmour;
    uint32_t reward;
    int32_t stateValue = 2;
    int32_t health;
    int32_t armour;
    int32_t damageState = DAMAGE_INTACT;
    int32_t previousDamageState = DAMAGE_INTACT;
    std::vector<int32_t> attackers;
};

class CVehicleTank : public CVehicle {
public:
    // The turret starts at the tank's position and heading.
    CVehicleTank(int32_t id, const CMatVector3& position, float heading);

    CMatVector3 GetAimPoint() const override;
    // False once the turret is out of action, or searching without a target.
    bool IsEngaged() const override;
    // Runs the turret first; a tank without health switches it off.
    void Update(float dt, CCombat& combat) override;

    STankTurret& GetTurret() { return turret; }
    const STankTurret& GetTurret() const { return turret; }
    // The turret as the tank was built with it: searching, turned along
    // the tank (a savegame does not keep it).
    void RestartTurret() { turret = STankTurret(position, heading); }

private:
    STankTurret turret;
};

class CVehicleTargetDummy : public CVehicle {
public:
    CVehicleTargetDummy(int32_t id, const CMatVector3& position, float heading);

    CMatVector3 GetAimPoint() const override;
    bool IsTargetDummy() const override { return true; }
    void Update(float dt, CCombat& combat) override;
};

}  // namespace Logic::Kv
