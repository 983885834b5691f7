/*
 * Tracks the health and damage state of vehicles and who hurt them. ApplyDamage only records a hit
 * and sets the damage state; the base Update later notices the change to destroyed and pays the
 * reward to the recorded attackers. The tank and the dummy replace that Update without calling it,
 * so neither pays out there: the tank drives its turret instead and the dummy does nothing. Load
 * and Save share one field order and must change together.
 */
#include "logic/tactical/Vehicle.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/world/WorldCharacter.h"

#include <algorithm>
#include <limits>

namespace Logic::Kv {

CVehicle::CVehicle(int32_t id, const CMatVector3& position, float heading, int32_t maximumHealth, int32_t armour,
                   uint32_t reward, int32_t kind)
    : CFileObject(TAG, VERSION),
      id(id),
      kind(kind),
      position(position),
      heading(heading),
      maximumHealth(maximumHealth),
      maximumArmour(armour),
      reward(reward),
      health(maximumHealth),
      armour(armour)
{
}

// Everything is read into locals and committed only after the last read succeeds, which is what
// keeps a failed load from changing the vehicle. Position, heading, maxima and reward are not in
// the body and stay as constructed.
bool CVehicle::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    uint32_t loadedState = 0;
    int32_t loadedHealth = 0;
    int32_t loadedArmour = 0;
    uint32_t loadedDamage = 0;
    uint32_t loadedPrevious = 0;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, loadedState) || !BaseReadChecked(stream, loadedHealth) ||
        !BaseReadChecked(stream, loadedArmour) || !BaseReadChecked(stream, loadedDamage) ||
        !BaseReadChecked(stream, loadedPrevious) || !BaseReadCheckedCount(stream, count, sizeof(uint32_t)) ||
        uint64_t(count) + attackers.size() > kMaxStoredAttackers)
        return false;
    std::vector<int32_t> loadedAttackers(count);
    for (int32_t& attacker : loadedAttackers) {
        uint32_t value = 0;
        if (!BaseReadChecked(stream, value))
            return false;
        attacker = int32_t(value);
    }
    stateValue = int32_t(loadedState);
    health = loadedHealth;
    armour = loadedArmour;
    damageState = int32_t(loadedDamage);
    previousDamageState = int32_t(loadedPrevious);
    // Appended as stored, repeats included, so the same bytes are saved again.
    attackers.insert(attackers.end(), loadedAttackers.begin(), loadedAttackers.end());
    return true;
}

bool CVehicle::Save(CBaseStreamOut& stream) const
{
    stream.WriteScalar(uint32_t(stateValue));
    stream.WriteScalar(health);
    stream.WriteScalar(armour);
    stream.WriteScalar(uint32_t(damageState));
    // Both damage states are stored so that a vehicle destroyed but not yet updated still pays
    // after loading, and one that has paid does not pay again.
    stream.WriteScalar(uint32_t(previousDamageState));
    stream.WriteScalar(uint32_t(attackers.size()));
    for (const int32_t attacker : attackers)
        stream.WriteScalar(uint32_t(attacker));
    return true;
}

// Armour is subtracted from each hit and does not wear down. Against a tank's armour of 75, a hit
// of 100 takes 25 health, while a hit of 75 takes none and leaves the attacker unrecorded.
void CVehicle::ApplyDamage(int32_t amount, int32_t attackerId, int32_t damageKind)
{
    // In 64 bits: a large negative armour from a savegame must not wrap.
    const int64_t damage = damageKind != DAMAGE_KIND_PLAIN ? 0 : int64_t(amount) - int64_t(armour);
    if (attackerId != -1 && damage > 0) {
        health = int32_t(std::max<int64_t>(int64_t(health) - damage, std::numeric_limits<int32_t>::min()));
        if (std::find(attackers.begin(), attackers.end(), attackerId) == attackers.end())
            attackers.push_back(attackerId);
    }
    // This runs even when the hit did nothing, so the state also catches up with health set by a
    // load. The destroyed test comes second because it must override damaged.
    if (health < maximumHealth)
        damageState = DAMAGE_DAMAGED;
    if (health <= 0)
        damageState = DAMAGE_DESTROYED;
}

void CVehicle::Update(float /*dt*/, CCombat& combat)
{
    // Comparing with the previous state makes the payout happen once, however many hits land
    // before or after this tick.
    if (damageState == DAMAGE_DESTROYED && previousDamageState != DAMAGE_DESTROYED)
        ShareReward(combat);
    previousDamageState = damageState;
}

void CVehicle::ShareReward(CCombat& combat)
{
    // The mercenaries are gathered first because the share depends on how many are found.
    // Attackers of other factions, or no longer in the combat, do not reduce it.
    std::vector<CPlayer*> mercs;
    for (const int32_t attackerId : attackers) {
        CPlayer* player = combat.FindPlayer(attackerId);
        if (player != nullptr && player->GetFaction() == FACTION_MERCENARIES)
            mercs.push_back(player);
    }
    if (!mercs.empty()) {
        // Integer division drops the remainder: 500 among three gives 166 each, and 2 go to
        // nobody.
        const int32_t share = int32_t(reward / uint32_t(mercs.size()));
        for (CPlayer* player : mercs)
            AwardExperience(*player, share, combat);
    }
    attackers.clear();
}

CVehicleTank::CVehicleTank(int32_t id, const CMatVector3& position, float heading)
    : CVehicle(id, position, heading, 300, 75, 500, KIND_TANK), turret(position, heading)
{
}

CMatVector3 CVehicleTank::GetAimPoint() const
{
    return CMatVector3(position.x, position.y + 17.0f, position.z);
}

bool CVehicleTank::IsEngaged() const
{
    if (turret.IsOutOfAction())
        return false;
    // A turret still searching but already holding a target counts as engaged.
    return !(turret.state == STankTurret::STATE_SEARCH && turret.targetId == -1);
}

void CVehicleTank::Update(float dt, CCombat& combat)
{
    turret.Update(combat, dt);
    // The check keeps a turret that already reports itself out of action from being set back to
    // switching off every tick.
    if (health <= 0 && !turret.IsOutOfAction())
        turret.state = STankTurret::STATE_SWITCHING_OFF;
}

// With the largest possible health and no armour, every positive plain hit from a known attacker
// registers, yet the dummy practically never runs out.
CVehicleTargetDummy::CVehicleTargetDummy(int32_t id, const CMatVector3& position, float heading)
    : CVehicle(id, position, heading, std::numeric_limits<int32_t>::max(), 0, 0, KIND_TARGET_DUMMY)
{
}

CMatVector3 CVehicleTargetDummy::GetAimPoint() const
{
    return CMatVector3(position.x, position.y + 15.0f, position.z);
}

void CVehicleTargetDummy::Update(float /*dt*/, CCombat& /*combat*/)
{
}

}  // namespace Logic::Kv
