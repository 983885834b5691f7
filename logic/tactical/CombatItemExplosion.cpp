/*
 * Deals out the harm of an explosion once, while the item is being constructed, and afterwards
 * only lets it age. ApplyEffects finds the characters in the radius, measures how much of each is
 * visible from the centre, and passes that share to the stun and to BlastCharacter, then looks for
 * vehicles in reach. Characters are hurt by distance and visibility, vehicles by the share of a
 * fan of rays that strikes them. Create enters the item and tells the listeners after the
 * constructor returns, so by then the damage is done.
 */
#include "logic/tactical/CombatItemExplosion.h"

#include "base/BaseRandom.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterStatistics.h"
#include "math/MatScalar.h"
#include "physics/PskActor.h"
#include "logic/world/Network.h"

#include <cmath>
#include <vector>

namespace Logic::Kv {
namespace {

constexpr int32_t kTraitBlastExpert = 12;
constexpr int32_t kTraitDemolitionist = 13;
constexpr int32_t kCounterKills = 11;
constexpr int32_t kCounterEnemyDamage = 12;
constexpr int32_t kCounterAllyDamage = 13;
constexpr int32_t kCounterGrenadeKills = 38;
constexpr int32_t kCounterMineKills = 39;
constexpr int32_t kBodyPointBlast = 2;

CMatVector3 Scaled(const CMatVector3& v, float s)
{
    return CMatVector3(v.x * s, v.y * s, v.z * s);
}

// v turned by angle about the unit axis.
CMatVector3 Rotate(const CMatVector3& v, const CMatVector3& axis, float angle)
{
    // Rodrigues' formula; it holds only for an axis of length 1, hence the normalized axis in
    // BlastVehicle.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const CMatVector3 cross = axis.Cross(v);
    const float dot = axis.Dot(v) * (1.0f - c);
    return CMatVector3(v.x * c + cross.x * s + axis.x * dot, v.y * c + cross.y * s + axis.y * dot,
                       v.z * c + cross.z * s + axis.z * dot);
}

bool IsHealthy(const CPlayer& player)
{
    return player.GetCharacter().GetPointsRounded(0) > 0;
}

}  // namespace

CCombatItemExplosion::CCombatItemExplosion(CCombat& combat, int32_t value, int32_t owner, const CMatVector3& position,
                                           float radius, uint32_t damage, int32_t mode)
    : CCombatItem(combat, COMBAT_ITEM_EXPLOSION, value, owner, position,
                  GetCombatItemKind(COMBAT_ITEM_EXPLOSION).lifetime, nullptr,
                  GetCombatItemKind(COMBAT_ITEM_EXPLOSION).concealment),
      mode(mode),
      radius(radius),
      damage(damage)
{
    // Kind and vector publish mode and radius through the base class; GetBlastReach reads the
    // radius back from the vector's x.
    SetItemKind(mode);
    SetKindVector(CMatVector3(radius, 0.0f, 0.0f));
    ApplyEffects();
    MakeNoise(1, 1.0f);
}

CCombatItemExplosion* CCombatItemExplosion::Create(CCombat& combat, int32_t value, int32_t owner,
                                                   const CMatVector3& position, float radius, int32_t damage,
                                                   int32_t mode)
{
    // Negative damage becomes 0 before the conversion to unsigned, where -1 would turn into
    // 4294967295.
    auto* explosion = new CCombatItemExplosion(combat, value, owner, position, radius,
                                               damage > 0 ? uint32_t(damage) : 0u, mode);
    combat.InsertCombatItem(explosion);
    combat.NotifyCombatItemCreated(*explosion);
    return explosion;
}

bool CCombatItemExplosion::Update(float dt)
{
    CCombatItem::Update(dt);
    // Checked before the subtraction, so the item lasts through the update in which its lifetime
    // runs out and ends on the next.
    if (!(GetLifetime() > 0.0f))
        return false;
    SetLifetime(GetLifetime() - dt);
    return true;
}

int32_t CCombatItemExplosion::ComputeFallOff(float base, float reach, float distance, float visible)
{
    // The comparisons are negated so that a NaN distance, visibility or base fails them and gives
    // 0.
    if (!(reach > 0.0f) || !std::isfinite(reach) || !(distance <= reach) || !(visible > 0.0f) ||
        !(base > 0.0f) || !std::isfinite(base))
        return 0;
    // Falls in a straight line from the full base at the centre to a tenth of it at the reach,
    // then scales by visibility. Base 100, reach 10, distance 5 and visibility 0.5 give 100 - 9 *
    // 5 = 55, halved to 27.5 and cut to 27.
    const float amount = (base - (base - base / 10.0f) / reach * distance) * visible;
    if (!(amount > 0.0f))
        return 0;
    // 2147483520 is the largest float below 2^31; converting anything larger to int32_t would be
    // undefined.
    if (amount >= 2147483520.0f)
        return 2147483520;
    return int32_t(amount);
}

void CCombatItemExplosion::ApplyEffects()
{
    // The fall-off divides by the radius: no radius, no harm.
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return;
    CCombat& combat = GetCombat();
    const CMatVector3 centre = GetPosition();
    std::vector<CPlayer*> near;
    combat.FindPlayersInRadius(centre, radius, near, -1, kAnyPlayer, CWorldCharacter::FLAG_DEAD);
    for (CPlayer* player : near) {
        const SPlayerState body(*player);
        // Measured to the body point that BlastCharacter also uses, so a character found by the
        // search can still be out of range here.
        const float distance = centre.Distance(body.GetBodyPoint(kBodyPointBlast, false));
        if (!(distance <= radius))
            continue;
        // With neither stun nor damage to deal, the visibility rays would be wasted.
        if (mode != MODE_STUN && damage == 0)
            continue;
        // One visibility test serves the stun and the blast.
        float visible = 0.0f;
        CMatVector3 mean;
        CRaycast::ComputeVisibleFractionFrom(centre, centre, -1, CRaycast::TYPE_MUZZLE, body,
                                             SPlayerState::SET_WHOLE_BODY, visible, mean);
        // Any visible part brings the full stun time; it does not shrink with distance or cover. A
        // stun explosion with damage above 0 goes on to hurt as well.
        if (mode == MODE_STUN && visible > 0.0f)
            player->ExposeToEmission(0, GetOwner(), kStunSeconds);
        if (damage != 0)
            BlastCharacter(*player, body, visible);
    }
    if (damage == 0)
        return;
    for (const auto& entry : combat.GetVehicles()) {
        CVehicle* vehicle = entry.second;
        // The extra reach allows for the vehicle's size around its aim point. The rays in
        // BlastVehicle go no further than the radius, so a vehicle let in here may still take no
        // hit.
        if (vehicle != nullptr && centre.Distance(vehicle->GetAimPoint()) < radius + kVehicleReach)
            BlastVehicle(*vehicle);
    }
}

void CCombatItemExplosion::BlastCharacter(CPlayer& victim, const SPlayerState& body, float visible)
{
    // A hidden character feels nothing of it.
    if (!(visible > 0.0f))
        return;
    CCombat& combat = GetCombat();
    const CMatVector3 centre = GetPosition();
    const CMatVector3 point = body.GetBodyPoint(kBodyPointBlast, false);
    const CMatVector3 offset(point.x - centre.x, point.y - centre.y, point.z - centre.z);
    const float distance = offset.Length();
    // A victim exactly at the centre gets a zero direction instead of a division by 0, and so no
    // push.
    const CMatVector3 dir = distance > 0.0f ? Scaled(offset, 1.0f / distance) : CMatVector3();

    // Taken before the damage: a kill counts only if this blast brings the victim from above 0 to
    // 0 or less. Harming one already down adds to the damage counter alone.
    const bool wasHealthy = IsHealthy(victim);

    CPlayer* owner = combat.FindPlayer(GetOwner());
    float base = float(damage);
    if (owner != nullptr) {
        // The two bonuses multiply: an owner with both traits raises 100 to 168. If the owner
        // can't be found, the base stays as it is and no statistics are kept.
        if (owner->GetCharacter().HasTrait(kTraitBlastExpert))
            base *= 1.2f;
        if (owner->GetCharacter().HasTrait(kTraitDemolitionist))
            base *= 1.4f;
    }
    int32_t amount = ComputeFallOff(base, radius, distance, visible);

    uint32_t flags = 0;
    // Keeps the fall-off result for the impulse and the statistics, whatever ReceiveDamage does
    // with amount.
    const int32_t dealt = amount;
    victim.ReceiveDamage(combat, 0, amount, flags, 1.0f, GetOwner(), true, kDamageKind);
    const float r = float(BaseRand() % 1000);
    // The random part adds 0 to 9.99 to the damage. With r = 500, 50 dealt and visibility 0.5 this
    // is 0.5 * (55 * 1000 + 120000) = 87500.
    const float impulse = visible * ((r * 0.01f + float(dealt)) * 1000.0f + 120000.0f);
    victim.RecordHitImpulse(Scaled(dir, impulse), 1);

    if (owner == nullptr)
        return;
    CWorldCharacterStatistics& statistics = owner->GetCharacter().GetStatistics();
    // Hostile and friendly victims go to separate damage counters; for any other relation nothing
    // is recorded. Grenade and mine kills are counted on top of the general kill.
    const int32_t relation = GetFactionRelation(owner->GetFaction(), victim.GetFaction());
    if (relation == RELATION_HOSTILE) {
        statistics.Add(kCounterEnemyDamage, dealt);
        if (wasHealthy && !IsHealthy(victim)) {
            statistics.Add(kCounterKills, 1);
            if (mode == MODE_GRENADE)
                statistics.Add(kCounterGrenadeKills, 1);
            else if (mode == MODE_MINE)
                statistics.Add(kCounterMineKills, 1);
        }
    } else if (relation == RELATION_FRIENDLY) {
        statistics.Add(kCounterAllyDamage, dealt);
    }
}

void CCombatItemExplosion::BlastVehicle(CVehicle& vehicle)
{
    const CMatVector3 centre = GetPosition();
    const CMatVector3 dir = CMatVector3(vehicle.GetAimPoint().x - centre.x, vehicle.GetAimPoint().y - centre.y,
                                        vehicle.GetAimPoint().z - centre.z)
                                .GetNormalized();
    const CMatVector3 up(0.0f, 1.0f, 0.0f);
    const CMatVector3 cross = dir.Cross(up);
    // Straight above or below the centre the cross product vanishes and can't be normalized, so up
    // stands in as the axis.
    const CMatVector3 axis = cross.Length() < 1.1920929e-7f ? up : cross.GetNormalized();
    const float step = MatDegreesToRadians(1.0f);
    int hits = 0;
    for (int i = 0; i < 5; ++i) {
        // Five rows tilted from -36 to +36 degrees in steps of 18, each with nine rays turned from
        // -80 to +80 in steps of 20: 45 rays centred on the direction to the aim point.
        const CMatVector3 row = Rotate(dir, axis, float(i - 2) * 18.0f * step);
        for (int j = 0; j < 9; ++j) {
            const CMatVector3 ray = Rotate(row, up, float(j - 4) * 20.0f * step);
            const CPskRaycastHit hit =
                CRaycast::TypedRaycast(CRaycast::TYPE_MUZZLE, {GetId(), CRaycast::SENDER_NONE}, centre, ray, radius);
            // Only hits on this very vehicle count, matched by the low 24 bits of the owner id;
            // whatever else a ray strikes first shields it.
            if (hit.hit && hit.group == TACTICAL_GROUP_VEHICLE && hit.entity != nullptr &&
                int32_t(hit.entity->ownerId & 0xFFFFFFu) == vehicle.GetId())
                ++hits;
        }
    }
    const float share = float(hits) / float(kVehicleRays);
    const bool wasIntact = vehicle.GetHealth() > 0;
    // Four times the damage, scaled by the share of hits: damage 100 with a quarter of the rays on
    // target takes off 100. Unlike for characters, neither distance nor the owner's traits enter
    // into it.
    vehicle.ApplyDamage(int32_t(float(damage) * 4.0f * share), GetOwner(), CVehicle::DAMAGE_KIND_PLAIN);
    CNetwork* sink = GetCombat().GetEventSink();
    // Needs the health to pass from above 0 to 0 or below in this blast, so hitting a wreck again
    // unlocks nothing.
    if (wasIntact && vehicle.GetHealth() <= 0 && vehicle.GetKind() == CVehicle::KIND_TANK && sink != nullptr)
        sink->UnlockAchievement(CCombat::kEventTankDestroyed);
}

void CCombatItemExplosion::GetBlastReach(const CCombatItem& item, float (&reach)[8])
{
    // The presentation turns its blast pieces from +z toward -x; the probe
    // turns toward +x, so its directions are taken the other way round.
    float probed[8];
    item.ProbeFreeDistances(item.GetKindVector().x, probed);
    // Reverses the turn but keeps the first direction: reach[0] takes probed[0], reach[1] takes
    // probed[7], reach[7] takes probed[1]. The modulo brings the index 8 at k = 0 back to 0.
    for (int32_t k = 0; k < 8; ++k)
        reach[k] = probed[(8 - k) % 8];
}

}  // namespace Logic::Kv
