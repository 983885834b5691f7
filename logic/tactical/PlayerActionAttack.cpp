/*
 * Carries an attack from aiming to the damage it does. An attack queues reload and aim actions
 * ahead of itself, then its Update tests for a jam and fires the burst through ResolveShot. That
 * method spends wear and ammunition, deflects the shot, traces the pellets, gathers their damage
 * and only then applies it. The variant against a player picks its aim point from what is visible,
 * or switches to melee at close range. The repeated attack queues such attacks until the target is
 * down or its own duration runs out.
 */
#include "logic/tactical/PlayerActionAttack.h"

#include "base/BaseRandom.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatCommentary.h"
#include "logic/tactical/CombatItemBulletImpact.h"
#include "logic/tactical/CombatItemMissile.h"
#include "logic/tactical/CombatListener.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerActionWeapon.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/ShotSpread.h"
#include "logic/tactical/TargetEvaluation.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemStack.h"
#include "logic/world/PerceptionNoise.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldCharacterStatistics.h"
#include "physics/PskActor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace Logic::Kv {
namespace {

constexpr float kTiny = 1.1920929e-7f;  // 2^-23
constexpr float kTwoPi = 6.2831855f;
constexpr float kDefaultRpm = 600.0f;
// Seconds of aiming by stance: prone, ducked, standing, aiming.
constexpr float kStanceAimSeconds[4] = {1.0f, 1.25f, 0.5f, 1.5f};
constexpr float kAimPerUnit = 0.0005f;
constexpr float kGuardHalvesAfter = 2.0f;
// A hit this near a zone's reference point is critical.
constexpr float kCriticalReach = 0.5f;
constexpr int32_t kNoiseShot = 5;
constexpr int32_t kLauncherShell = 14;
constexpr int32_t kImpactKindHarmless = 22;
// The launcher's muzzle beside the shooter: forward, up, left.
const CMatVector3 kLauncherOffset(3.0f, 15.5f, -2.0f);
// Length of the shot ray for each unit of the weapon's best range: a best range of 30 traces 600
// units.
constexpr float kShotReachPerRange = 20.0f;

// Statistics of the shooter.
enum : int32_t {
    STAT_MISSILES = 6,
    STAT_SHOTS = 7,
    STAT_HITS = 8,
    STAT_HEADSHOTS = 9,
    STAT_CRITICALS = 10,
    STAT_KILLS = 11,
    STAT_DAMAGE_TO_ENEMIES = 12,
    STAT_DAMAGE_TO_FRIENDS = 13,
};

void Post(CCharacterEventQueue& events, const CMatVector3& at, int32_t id, float delay = CPlayerEvent::DEFAULT_DELAY)
{
    events.PostEvent(std::make_unique<CPlayerEvent>(id, at, delay));
}

void AddNoise(CPlayer& player, int32_t entry, float share)
{
    if (entry >= 0 && entry < SNoiseTable::ENTRY_COUNT)
        player.pendingNoise += share * player.GetLoudnessTable().noise[entry];
}

CMatVector3 Normalized(const CMatVector3& v)
{
    const float length = v.Length();
    // Written as a negated comparison so that a NaN length is caught too; dividing by it would
    // spread NaN into the directions computed from the result.
    if (!(length > kTiny) || !std::isfinite(length))
        return CMatVector3();
    return CMatVector3(v.x / length, v.y / length, v.z / length);
}

CMatVector3 Between(const CMatVector3& from, const CMatVector3& to)
{
    return CMatVector3(to.x - from.x, to.y - from.y, to.z - from.z);
}

float Rpm(const SItemWeaponData& weapon)
{
    // Callers divide by this or take its root, so a missing rate must not come through as zero.
    return weapon.rpm < 1 ? kDefaultRpm : float(weapon.rpm);
}

bool IsDown(const CPlayer& player)
{
    return !player.IsActive();
}

const SItemDefinition* AttachmentOf(const CWorldCharacterInventory& inventory)
{
    const SItemDefinition* attachment =
        inventory.GetSlotItemDescription(CWorldCharacterInventory::SLOT_ATTACHMENT, 0);
    // Callers read data.attachment from the result, which is meaningful only for this kind of
    // item.
    return attachment != nullptr && attachment->kind == ITEM_KIND_ATTACHMENT ? attachment : nullptr;
}

// The muzzle tests of the muzzle and the shot ray types (both from the
// eye point) share their blocked-test ray back along the barrel.
void TestMuzzle(const SPlayerState& state, bool& forMuzzle, bool& forShot)
{
    // Both answers start as no, and the shot ray is tested only when the muzzle ray is free, so a
    // free shot implies a free muzzle.
    forMuzzle = false;
    forShot = false;
    const CMatVector3 a = state.GetBodyPoint(SPlayerState::POINT_EYE, true);
    const CMatVector3 b = state.GetBodyPoint(SPlayerState::POINT_EYE, false);
    if (CRaycast::IsRayBlocked(b, a, CRaycast::TYPE_BLOCKED, state.ownerId, CRaycast::SENDER_CHARACTER))
        return;
    auto free = [&](int32_t type) {
        int32_t hitId = -1;
        CRaycast::RaycastPlayer(a, b, type, -1, CRaycast::SENDER_NONE, hitId);
        return hitId == -1 || hitId == state.ownerId;
    };
    forMuzzle = free(CRaycast::TYPE_MUZZLE);
    forShot = forMuzzle && free(CRaycast::TYPE_SHOT);
}

// One pellet's trace: where it struck and what.
struct SHitRecord {
    CPskRaycastHit hit;
    int32_t impactKind = 0;
};

}  // namespace

// Measures the ground distance to the target and leaves the rest to the overload below. Without a
// target the distance is 0 and the range factor does not apply, so only stance, rate of fire and
// guarding matter.
float ComputeAimDuration(const CPlayer& shooter, const CPlayer* target)
{
    const float distance =
        target != nullptr ? shooter.GetGroundPosition().Distance(target->GetGroundPosition()) : 0.0f;
    return ComputeAimDuration(shooter, shooter.GetStance(), target != nullptr ? AIM_AT_PLAYER : AIM_AT_POINT,
                              distance);
}

// Multiplies a base time by a handling and a range factor. For example, stance 1 at 200 units has
// a base of 1.25 + 0.1 = 1.35 s. A weapon with 240 rounds a minute has a handling factor of 2 /
// sqrt(4) = 1. With a best range of 40 and no attachment the range factor is 1 as well, so the aim
// takes 1.35 s, or half that after a long enough guard.
float ComputeAimDuration(const CPlayer& shooter, int32_t stance, int32_t targetKind, float distance)
{
    const float base = kStanceAimSeconds[std::clamp(stance, 0, 3)] + distance * kAimPerUnit;
    const CWorldCharacterInventory& inventory = shooter.GetCharacter().GetInventory();
    const SItemWeaponData* weapon = inventory.GetWeaponData();
    float handling = 1.0f;
    float rangeFactor = 1.0f;
    if (weapon != nullptr) {
        // Faster weapons are quicker to aim: 60 rounds a minute gives 2, 600 gives about 0.63, and
        // from 960 up the lower limit of 0.5 holds.
        handling = std::clamp(2.0f / std::sqrt(Rpm(*weapon) / 60.0f), 0.5f, 3.0f);
        if (targetKind == AIM_AT_PLAYER && weapon->bestRange > kTiny) {
            float g = weapon->bestRange * 0.5f;
            const SItemDefinition* attachment = AttachmentOf(inventory);
            if (attachment != nullptr && attachment->data.attachment.accuracy > 0)
                g *= 2.0f;
            // Smallest where a tenth of the distance equals g. With a best range of 40, g is 20
            // and the ideal distance 200; at 100 the factor is 10 / 40 + 1 = 1.25. An attachment
            // with accuracy moves the ideal to 400.
            rangeFactor = std::fabs(distance * 0.1f - g) / weapon->bestRange + 1.0f;
        }
    }
    float seconds = rangeFactor * handling * base;
    const CPlayerAction* current = shooter.GetAction();
    if (current != nullptr && current->GetType() == CPlayerAction::TYPE_GUARD &&
        current->GetElapsed() > kGuardHalvesAfter)
        seconds *= 0.5f;
    return seconds;
}

float GetZoneDamageFactor(int32_t zone)
{
    static constexpr float kFactors[4] = {1.0f, 0.75f, 0.5f, 0.5f};
    return zone >= 0 && zone < 4 ? kFactors[zone] : 0.5f;
}

// The chance of a jam is the square of the wear over b, where b is 90 percent of the quality. With
// quality 100 and condition 45, b is 90 and the wear 45, so x lies in 0 to 8099 and the weapon
// jams below 2025, a quarter of the time. At condition 90 or more there is no jam and no random
// number is drawn.
bool TestWeaponJam(int32_t quality, int32_t condition, CBaseRandom& random)
{
    const int64_t b = int64_t(0.9 * double(quality));
    const int64_t wear = b - int64_t(condition);
    if (wear <= 0)
        return false;
    // Keeping the upper 32 bits of the product scales the draw to 0 up to b * b - 1; the product
    // fits 64 bits while b is below 65536.
    const uint64_t x = (uint64_t(b * b) * uint64_t(random.NextUInt32())) >> 32;
    return x < uint64_t(wear * wear);
}

// --- Aim --------------------------------------------------------------------

CPlayerActionAim::CPlayerActionAim(CCombat& combat, CPlayer& player, int32_t targetId, int32_t zone)
    : CPlayerAction(combat, player, 3600.0f, TYPE), targetId(targetId), zone(std::clamp(zone, 0, 3))
{
    // The base duration of 3600 is only a far limit; this countdown decides when the aim is ready.
    remaining = ComputeDuration();
}

CPlayerActionAim::CPlayerActionAim(CCombat& combat, CPlayer& player, const CMatVector3& point)
    : CPlayerAction(combat, player, 3600.0f, TYPE), targetId(-1), zone(ZONE_POINT), aimPoint(point)
{
    remaining = ComputeDuration();
}

float CPlayerActionAim::ComputeDuration() const
{
    return ComputeAimDuration(*player, targetId >= 0 ? combat->FindPlayer(targetId) : nullptr);
}

int32_t CPlayerActionAim::Begin(CCharacterEventQueue& /*events*/)
{
    // Turning comes first, since Update fails as soon as the heading is further off than
    // kMaxAimError.
    if (targetId >= 0)
        PushPre(new CPlayerActionRotateTo(*combat, *player, targetId));
    else
        PushPre(new CPlayerActionRotateTo(*combat, *player, aimPoint));
    return RESULT_RUNNING;
}

int32_t CPlayerActionAim::Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners)
{
    const CPlayer* target = nullptr;
    if (targetId >= 0) {
        target = combat->FindPlayer(targetId);
        if (target == nullptr)
            return RESULT_FAILED;
        // Taken anew each tick, so the aim follows a target that moves.
        aimPoint = SPlayerState(*target).GetBodyPoint(GetZoneReferencePoint(zone), true);
    }
    NotifyListeners(listeners);
    const CMatVector3& ground = player->GetGroundPosition();
    const CMatVector3 d = Between(ground, aimPoint);
    // With the aim point straight above or below the character there is no heading to compute.
    if (std::hypot(d.x, d.z) < kTiny)
        return RESULT_FAILED;
    const float wanted = std::atan2(d.z, d.x);
    player->SetTargetAngle(wanted);
    // The shorter way round: headings either side of the back are close.
    if (std::fabs(CPlayer::WrapAngle(player->GetAngle() - wanted)) > kMaxAimError) {
        Post(events, ground, EVENT_AIM_LOST);
        return RESULT_FAILED;
    }
    bool visible = target == nullptr;
    if (target != nullptr) {
        float fraction = 0.0f;
        CMatVector3 mean;
        CRaycast::ComputeVisibleFraction(SPlayerState(*player), CRaycast::TYPE_VISIBILITY, SPlayerState(*target),
                                         zone, fraction, mean);
        // Any visible share above the threshold is enough to go on aiming; a point target counts
        // as seen throughout.
        visible = fraction > kTiny;
    }
    if (visible) {
        remaining -= dt;
        unseen = 0.0f;
        return remaining <= 0.0f ? RESULT_DONE : RESULT_RUNNING;
    }
    // Tested before this tick is added to unseen. Once the gap is long enough, the countdown goes
    // back to its full length on each unseen tick, so a target that reappears must be aimed at
    // from the start.
    if (unseen >= kSightRestartSeconds)
        remaining = ComputeDuration();
    unseen += dt;
    if (unseen < kSightLostSeconds)
        return RESULT_RUNNING;
    Post(events, ground, EVENT_AIM_LOST);
    return RESULT_FAILED;
}

void CPlayerActionAim::Reset()
{
    CPlayerAction::Reset();
    remaining = ComputeDuration();
    unseen = 0.0f;
}

void CPlayerActionAim::NotifyListener(CPlayerListener& listener)
{
    listener.RefreshIdleAnimation();
}

// --- Attack -----------------------------------------------------------------

CPlayerActionAttack::CPlayerActionAttack(CCombat& combat, CPlayer& player, const CMatVector3& target, bool atPlayer)
    : CPlayerAction(combat, player, 3600.0f, TYPE),
      atPlayer(atPlayer ? 1 : 0),
      target(target),
      burstSize(ComputeBurstSize(player)),
      shotsLeft(burstSize)
{
    damageList.reserve(16);
}

// Counts the rounds the next burst will fire, capped by what is loaded: burst mode with a count of
// 3 and 2 rounds left gives 2. Zero means there is nothing to fire, which makes Begin queue a
// reload and Update fail.
int32_t CPlayerActionAttack::ComputeBurstSize(const CPlayer& player)
{
    const CWorldCharacter& character = player.GetCharacter();
    const CWorldCharacterInventory& inventory = character.GetInventory();
    const CItemStack& loaded = inventory.GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION);
    if (loaded.id < 0 || loaded.count <= 0)
        return 0;
    const SItemWeaponData* weapon = inventory.GetWeaponData();
    if (weapon == nullptr)
        return 1;
    // A weapon without a burst count fires its bursts as single shots; one
    // without an automatic count fires nothing automatically.
    int32_t size = 1;
    if (character.GetFireMode() == 1 && weapon->burst > 0)
        size = std::min<int32_t>(weapon->burst, loaded.count);
    else if (character.GetFireMode() == 2)
        size = std::min<int32_t>(std::max(weapon->autoFire, 0), loaded.count);
    return size;
}

int32_t CPlayerActionAttack::Begin(CCharacterEventQueue& /*events*/)
{
    if (burstSize == 0)
        PushPre(new CPlayerActionReload(*combat, *player));
    PushPre(new CPlayerActionAim(*combat, *player, target));
    return RESULT_RUNNING;
}

int32_t CPlayerActionAttack::Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners)
{
    if (!started) {
        started = true;
        // Counted again because a reload in the pre-queue may have changed the ammunition since
        // construction.
        burstSize = ComputeBurstSize(*player);
        shotsLeft = burstSize;
        if (burstSize == 0)
            return RESULT_FAILED;
        const CWorldCharacterInventory& inventory = player->GetCharacter().GetInventory();
        const SItemWeaponData* weapon = inventory.GetWeaponData();
        const int32_t condition = inventory.GetEquipment(CWorldCharacterInventory::SLOT_WEAPON).condition;
        // A worn-out weapon does not jam: it cannot fire at all, which the
        // shot itself reports.
        if (weapon != nullptr && condition > 0 && TestWeaponJam(weapon->quality, condition, combat->GetRandom())) {
            // Cleared, the attack starts over: reload and aim again.
            Reset();
            started = false;
            // With firstTick set, the next tick calls Begin again, which queues its sub-actions
            // behind the jam-clearing action pushed here. Clearing started makes the burst count
            // and the jam test run anew after them.
            firstTick = true;
            PushPre(new CPlayerActionJamming(*combat, *player));
            return RESULT_RUNNING;
        }
    }
    if (shotsLeft <= 0)
        return RESULT_DONE;
    nextShotTimer -= dt;
    if (nextShotTimer > 0.0f)
        return RESULT_RUNNING;
    // A long tick can owe several shots. At 600 rounds a minute each shot adds 0.1 s, so a timer
    // at -0.25 fires three times, through -0.15 and -0.05 to 0.05, before the loop stops.
    while (shotsLeft > 0) {
        if (!ResolveShot(events))
            return RESULT_FAILED;
        // The notified flag lets this through only for the first shot, so listeners get one OnFire
        // with the fire mode for the whole burst.
        NotifyListeners(listeners);
        SettleDamageList();
        if (nextShotTimer > 0.0f)
            break;
    }
    return RESULT_RUNNING;
}

void CPlayerActionAttack::NotifyListener(CPlayerListener& listener)
{
    listener.OnFire(burstSize > 1 ? player->GetCharacter().GetFireMode() : 0);
}

void CPlayerActionAttack::AddDamage(int32_t id, float damage, uint32_t flags)
{
    for (SDamageRecord& record : damageList) {
        if (record.targetId == id) {
            record.damage += damage;
            record.flags |= flags;
            return;
        }
    }
    damageList.push_back({id, damage, flags});
}

// Holds a target's damage back while it has health and shots remain, so three hits of 10 in a
// burst of three show 30 once, on the last shot. A target without health gets its number at once.
// Clearing the damage keeps it from being shown twice; for a target no longer found it is dropped.
void CPlayerActionAttack::SettleDamageList()
{
    for (SDamageRecord& record : damageList) {
        CPlayer* victim = combat->FindPlayer(record.targetId);
        if (victim == nullptr) {
            record.damage = 0.0f;
            continue;
        }
        if (victim->GetCharacter().GetPoints(CWorldCharacter::POINTS_HEALTH) > 0.0f && shotsLeft > 0)
            continue;
        if (record.damage != 0.0f) {
            victim->ShowDamage(int32_t(record.damage), record.flags);
            record.damage = 0.0f;
        }
    }
}

// Fires one shot and returns false when it cannot be completed, which fails the attack. Checks and
// costs come first, then the deflected direction, then either a missile or traced pellets. On
// success the shot timer moves on by one firing interval.
bool CPlayerActionAttack::ResolveShot(CCharacterEventQueue& events)
{
    CWorldCharacter& character = player->GetCharacter();
    CWorldCharacterInventory& inventory = character.GetInventory();
    const int32_t shooterId = player->GetId();
    const int32_t faction = character.GetFaction();
    SPlayerState snapshot(*player);
    snapshot.aimTarget = target;
    bool muzzleClear = false;
    bool muzzleFree = false;
    TestMuzzle(snapshot, muzzleClear, muzzleFree);
    // muzzleClear decides whether the shot may go ahead at all; muzzleFree only decides whether
    // trace casts a ray.
    if (!muzzleClear)
        return false;

    const SItemWeaponData* weapon = inventory.GetWeaponData();
    CItemStack* hand = inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0);
    if (hand == nullptr || hand->condition <= 0) {
        Post(events, player->GetGroundPosition(), EVENT_WORN_OUT);
        return false;
    }
    if (hand->id >= 0)
        hand->condition = int16_t(hand->condition - 1);

    CItemStack* loaded = inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0);
    const SItemDefinition* ammunitionItem =
        inventory.GetSlotItemDescription(CWorldCharacterInventory::SLOT_AMMUNITION, 0);
    if (loaded == nullptr || loaded->id < 0 || loaded->count <= 0 || ammunitionItem == nullptr)
        return false;
    if (ammunitionItem->kind == ITEM_KIND_AMMUNITION || ammunitionItem->kind == ITEM_KIND_CONSUMABLE ||
        ammunitionItem->kind == ITEM_KIND_COLLECTIBLE) {
        loaded->count = int16_t(loaded->count - 1);
        inventory.UpdateTotalWeight();
    }
    if (weapon == nullptr || ammunitionItem->kind != ITEM_KIND_AMMUNITION)
        return false;
    const SItemAmmunitionData& ammunition = ammunitionItem->data.ammunition;

    --shotsLeft;
    // Counts from 1: in a burst of 3, shotsLeft is 2 after the first decrement, which makes that
    // shot number 1.
    const int32_t shotNumber = burstSize - shotsLeft;
    const float spread = ComputeShotSpread(character, snapshot.stance, shotNumber);

    const CMatVector3 muzzle = snapshot.GetBodyPoint(SPlayerState::POINT_EYE, true);
    const CMatVector3 d = Normalized(Between(muzzle, target));
    // Both local generators are seeded from the clock, read for both here;
    // when the two readings agree the second needs no seeding of its own.
    const uint32_t aimSeed = BaseGetClockSeed();
    const uint32_t pelletSeed = BaseGetClockSeed();
    const bool pelletsSpread = weapon->spread > kTiny;
    CBaseRandom aimDraws(aimSeed);
    std::optional<CBaseRandom> reseeded;
    if (pelletsSpread && pelletSeed != aimSeed) {
        reseeded.emplace(pelletSeed);
        // Each pellet takes two draws, one for the angle around the axis and one for the distance
        // from it; 8 projectiles need 16.
        const uint32_t pelletDraws = 2u * uint32_t(std::max(ammunition.projectiles, 1));
        CBaseRandom::SeedTogether(aimDraws, aimSeed, *reseeded, pelletSeed, pelletDraws);
    }
    const uint32_t first = aimDraws.NextUInt32();
    const uint32_t second = aimDraws.NextUInt32();
    const float u1 = float(double(first) * (1.0 / 4294967296.0));
    const float u2 = float(double(second) * (1.0 / 4294967296.0));
    const float radius = spread > 0.0f ? u2 * std::tan(spread) : 0.0f;
    // A normalised vector has a squared length of 1, so the test skips the deflection when muzzle
    // and target coincide and there is no direction to deflect.
    const CMatVector3 direction = d.Dot(d) > 0.5f ? DeflectShot(d, kTwoPi * u1, radius) : d;

    float silencer = 1.0f;
    // A silencing of 40 gives 0.6; above 100 the result stops at 0 rather than turning the noise
    // negative.
    if (const SItemDefinition* attachment = AttachmentOf(inventory))
        silencer = std::max(1.0f - float(attachment->data.attachment.silencing) / 100.0f, 0.0f);
    AddNoise(*player, kNoiseShot, silencer);

    CWorldCharacterStatistics& statistics = character.GetStatistics();
    bool hitSomething = false;
    std::vector<SHitRecord> records;
    if (ammunition.calibre == kLauncherShell) {
        const float a = player->GetAngle();
        const float c = std::cos(a);
        const float s = std::sin(a);
        const CMatVector3& ground = player->GetGroundPosition();
        // Turns the forward and sideways parts of the offset by the heading. At angle 0 the
        // missile starts at ground plus (3, 15.5, -2), after a quarter turn at ground plus (2,
        // 15.5, 3).
        const CMatVector3 start(ground.x + kLauncherOffset.x * c - kLauncherOffset.z * s, ground.y + kLauncherOffset.y,
                                ground.z + kLauncherOffset.x * s + kLauncherOffset.z * c);
        const CMatVector3 toward(start.x + direction.x * 100.0f, start.y + direction.y * 100.0f,
                                 start.z + direction.z * 100.0f);
        CCombatItemMissile::Create(*combat, faction, shooterId, weapon->damage, start, toward);
        statistics.Add(STAT_MISSILES, 1);
    } else {
        statistics.Add(STAT_SHOTS, 1);
        const uint32_t pellets = uint32_t(std::max(ammunition.projectiles, 1));
        const float length = weapon->bestRange * kShotReachPerRange;
        const CRaycast::CSender sender{shooterId, CRaycast::SENDER_CHARACTER};
        auto trace = [&](const CMatVector3& along) {
            SHitRecord record;
            if (muzzleFree && length > 0.0f)
                record.hit = CRaycast::TypedRaycast(CRaycast::TYPE_SHOT, sender, muzzle, along, length);
            record.impactKind = int32_t(record.hit.materialId);
            return record;
        };
        records.reserve(pellets);
        if (!pelletsSpread) {
            const SHitRecord record = trace(direction);
            // Without spread all pellets fly the same line, so one ray serves for all of them, and
            // their damage shares still add up to the whole.
            records.assign(pellets, record);
        } else {
            // A generator of its own. With the aim's seed that is the aim's
            // sequence from its start, which the aim's generator goes on
            // giving.
            uint32_t taken = 0;
            auto nextFloat = [&]() {
                uint32_t value = 0;
                if (reseeded.has_value())
                    value = reseeded->NextUInt32();
                else if (taken == 0)
                    value = first;
                else if (taken == 1)
                    value = second;
                else
                    value = aimDraws.NextUInt32();
                ++taken;
                return float(double(value) * (1.0 / 4294967296.0));
            };
            // The weapon's spread is a full angle in degrees: 4 gives the tangent of 2 degrees,
            // about 0.035 units off the axis per unit of distance.
            const float cone = std::tan(weapon->spread * 0.5f * 0.017453292f);
            const CShotDeflector deflector(direction);
            for (uint32_t i = 0; i < pellets; ++i) {
                const float azimuth = kTwoPi * nextFloat();
                const float pelletRadius = nextFloat() * cone;
                records.push_back(trace(deflector.Deflect(azimuth, pelletRadius)));
            }
        }

        // Damage by distance: whole up to 10 ranges, none from 20 on; a
        // weapon that reaches nowhere does none.
        const float range = character.GetDerivedValue(8, 0.0f);
        const float perPellet = float(weapon->damage) / float(pellets);
        struct SEntry {
            float damage = 0.0f;
            uint32_t flags = 0;
        };
        // Keyed by the whole owner value, so hits on two zones of one character are kept apart and
        // each gets its own zone factor later.
        std::map<uint32_t, SEntry> characters;
        std::map<int32_t, float> vehicles;
        int32_t zonesOf = -1;
        CMatVector3 zonePoints[STargetEvaluation::ZONE_COUNT];
        for (const SHitRecord& record : records) {
            const CPskRaycastHit& hit = record.hit;
            if (!hit.hit || hit.entity == nullptr)
                continue;
            float falloff = 0.0f;
            // With a range of 30, damage is whole up to 300 units, half at 450 and gone at 600.
            if (range > kTiny)
                falloff = std::max(0.0f, 1.0f - std::max(0.0f, hit.distance / (10.0f * range) - 1.0f));
            float damage = perPellet * falloff;
            if (!std::isfinite(damage))
                damage = 0.0f;
            const uint32_t userValue = hit.entity->ownerId;
            // The low 24 bits hold the id and, for characters, the top 8 the zone: 0x02000007 is
            // character 7, zone 2.
            const int32_t id = int32_t(userValue & 0xFFFFFFu);
            if (hit.group == TACTICAL_GROUP_VEHICLE) {
                vehicles[id] += damage;
                continue;
            }
            if (hit.group != TACTICAL_GROUP_BODY)
                continue;
            // Leaving without effect is possible because this loop only gathers damage; victims
            // are not touched until it has finished.
            if (id == shooterId)
                return false;  // nothing is applied
            const CPlayer* victim = combat->FindPlayer(id);
            if (victim == nullptr)
                continue;
            // The zone points of the character struck last, kept for its
            // other pellets.
            if (id != zonesOf) {
                const SPlayerState body(*victim);
                for (int32_t zone = 0; zone < STargetEvaluation::ZONE_COUNT; ++zone)
                    zonePoints[zone] = body.GetBodyPoint(GetZoneReferencePoint(zone), true);
                zonesOf = id;
            }
            const CMatVector3 w = Normalized(Between(muzzle, hit.position));
            uint32_t flags = 0;
            // The point of each zone is tried, not only that of the zone struck, and the break
            // keeps the damage from being doubled twice.
            for (int32_t zone = 0; zone < STargetEvaluation::ZONE_COUNT; ++zone) {
                const CMatVector3 v = Between(muzzle, zonePoints[zone]);
                const float along = v.Length();
                // tan(acos(c)) = sqrt(1 - c^2) / c: negative behind, endless across.
                const float c = std::clamp(Normalized(v).Dot(w), -1.0f, 1.0f);
                const float across = std::sqrt(std::max(0.0f, 1.0f - c * c));
                // Measures how far the line of the hit passes from the zone point, at that point's
                // distance. For a point 100 units away, 0.2 degrees off is about 0.35 units and
                // critical; 0.4 degrees is about 0.70 and not.
                const bool critical = c != 0.0f && across / c * along < kCriticalReach;
                if (critical) {
                    damage *= 2.0f;
                    flags = FLAG_CRITICAL;
                    break;
                }
            }
            // A draw of 0 gives 0.9 and a draw of 1 gives 1.1; critical hits skip the draw.
            if (flags == 0)
                damage *= 0.9f + 0.2f * float(combat->GetRandom().NextFloat());
            SEntry& entry = characters[userValue];
            entry.damage += damage;
            entry.flags |= flags;
        }

        for (const auto& [userValue, entry] : characters) {
            const int32_t id = int32_t(userValue & 0xFFFFFFu);
            const int32_t zone = int32_t(userValue >> 24);
            CPlayer* victim = combat->FindPlayer(id);
            if (victim == nullptr)
                continue;
            CWorldCharacter& hurt = victim->GetCharacter();
            // Read before the damage is applied, so that a kill is announced and counted only for
            // a victim not already dying.
            const bool wasDying = hurt.HasFlag(CWorldCharacter::FLAG_DYING | CWorldCharacter::FLAG_DEAD);
            // Rounds to nearest after the zone factor: 25 on zone 2 is 12.5 and becomes 13.
            int32_t damage = int32_t(std::lround(GetZoneDamageFactor(zone) * entry.damage));
            uint32_t flags = entry.flags;
            victim->ReceiveDamage(*combat, zone, damage, flags, ammunition.armorFactor, shooterId, false,
                                  ammunition.damageType);
            if (CPlayerSensor* sensor = victim->GetSensor())
                sensor->AddPlayerKnowledge(true, *player);
            AddDamage(id, float(damage), flags);
            hitSomething = true;
            if (zone == 0)
                statistics.Add(STAT_HEADSHOTS, 1);
            const bool critical = (flags & FLAG_CRITICAL) != 0;
            if (critical)
                statistics.Add(STAT_CRITICALS, 1);
            if (damage != 0 && hurt.GetPoints(CWorldCharacter::POINTS_HEALTH) <= 0.0f) {
                const int32_t relation = GetFactionRelation(faction, hurt.GetFaction());
                if (relation == RELATION_HOSTILE)
                    statistics.Add(STAT_DAMAGE_TO_ENEMIES, damage);
                else if (relation == RELATION_FRIENDLY)
                    statistics.Add(STAT_DAMAGE_TO_FRIENDS, damage);
                if (!wasDying) {
                    combat->NotifyShot(player, victim, SShotData{critical});
                    Post(events, player->GetGroundPosition(), critical ? EVENT_KILLED_CRITICAL : EVENT_KILLED);
                    if (relation == RELATION_HOSTILE)
                        statistics.Add(STAT_KILLS, 1);
                    const CMatVector3 push = Normalized(
                        Between(muzzle, SPlayerState(*victim).GetBodyPoint(GetZoneReferencePoint(zone), true)));
                    // A remainder of 0 to 999 gives a strength between 120000 and 169950.
                    const float strength = float(BaseRand() % 1000) * 0.001f * 50000.0f + 120000.0f;
                    victim->RecordHitImpulse(CMatVector3(push.x * strength, push.y * strength, push.z * strength),
                                             zone);
                }
            }
            if (damage == 0) {
                // Turns the impacts of this character's pellets into the harmless kind; the impact
                // effects are created further down so that they see the change.
                for (SHitRecord& record : records) {
                    if (record.hit.hit && record.hit.entity != nullptr && record.hit.group == TACTICAL_GROUP_BODY &&
                        int32_t(record.hit.entity->ownerId & 0xFFFFFFu) == id)
                        record.impactKind = kImpactKindHarmless;
                }
            }
        }
        for (const auto& [id, damage] : vehicles) {
            if (CVehicle* vehicle = combat->FindVehicle(id)) {
                // Vehicles get the plain sum, without zone factor, critical hits or random
                // variation, and the fraction is cut off: 7.9 becomes 7.
                vehicle->ApplyDamage(int32_t(damage), shooterId, ammunition.damageType);
                hitSomething = true;
            }
        }
        for (const SHitRecord& record : records) {
            if (record.hit.hit)
                CCombatItemBulletImpact::Create(*combat, faction, shooterId, silencer < 1.0f, record.hit.position,
                                                record.impactKind, record.hit.normal);
        }
    }

    if (atPlayer == 1 && !hitSomething) {
        Post(events, player->GetPosition(), EVENT_MISSED, kMissedDelay);
    } else if (hitSomething) {
        events.CancelEvent12();
        // Counts shots that hit, not pellets or victims: a shot that strikes with 8 pellets adds
        // 1.
        statistics.Add(STAT_HITS, 1);
    }
    // Added rather than assigned, so time overrun by the last tick carries into the next interval:
    // at 600 rounds a minute a timer at -0.03 becomes 0.07.
    nextShotTimer += 60.0f / Rpm(*weapon);
    return true;
}

// --- AttackPlayer -----------------------------------------------------------

CPlayerActionAttackPlayer::CPlayerActionAttackPlayer(CCombat& combat, CPlayer& player, int32_t targetId, int32_t zone)
    : CPlayerActionAttack(combat, player, CMatVector3(), true), targetId(targetId), zone(std::clamp(zone, 0, 3))
{
}

// Fails for a target that is missing or down, then chooses by distance: a melee attack within
// kMeleeReach, otherwise a reload if needed and an aim at the zone.
int32_t CPlayerActionAttackPlayer::Begin(CCharacterEventQueue& /*events*/)
{
    CPlayer* victim = combat->FindPlayer(targetId);
    if (victim == nullptr || IsDown(*victim))
        return RESULT_FAILED;
    if (player->GetPosition().Distance(victim->GetPosition()) < kMeleeReach) {
        shotsLeft = 0;
        PushPre(new CPlayerActionMeleeAttack(*combat, *player, targetId, 1));
        return RESULT_RUNNING;
    }
    if (burstSize == 0)
        PushPre(new CPlayerActionReload(*combat, *player));
    PushPre(new CPlayerActionAim(*combat, *player, targetId, zone));
    return RESULT_RUNNING;
}

// Settles the aim point on the tick that starts the burst, then lets the base class fire. Later
// shots of the burst keep that point even if the target moves; a jam clears started, so the point
// is chosen again afterwards.
int32_t CPlayerActionAttackPlayer::Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners)
{
    if (!started) {
        CPlayer* victim = combat->FindPlayer(targetId);
        if (victim == nullptr)
            return RESULT_FAILED;
        float fraction = 0.0f;
        CMatVector3 mean;
        CRaycast::ComputeVisibleFraction(SPlayerState(*player), CRaycast::TYPE_VISIBILITY, SPlayerState(*victim), zone,
                                         fraction, mean);
        // mean serves as the aim point when part of the target is visible; otherwise the zone's
        // reference point is used.
        target = fraction > kTiny ? mean : SPlayerState(*victim).GetBodyPoint(GetZoneReferencePoint(zone), true);
        if (player->GetPosition().Distance(victim->GetPosition()) < kMeleeReach) {
            started = true;
            // With started set and no shots left, the base Update reports done once the melee
            // attack has run, without firing.
            shotsLeft = 0;
            PushPre(new CPlayerActionMeleeAttack(*combat, *player, targetId, 1));
            return RESULT_RUNNING;
        }
    }
    const int32_t before = shotsLeft;
    const int32_t result = CPlayerActionAttack::Update(dt, events, listeners);
    if (shotsLeft != before) {
        if (CPlayer* victim = combat->FindPlayer(targetId))
            combat->GetCommentary().OnAttacked(player->GetId(), *victim);
    }
    return result;
}

// --- AttackRepeated ---------------------------------------------------------

CPlayerActionAttackRepeated::CPlayerActionAttackRepeated(CCombat& combat, CPlayer& player, float duration,
                                                         int32_t type, int32_t targetId, int32_t zone)
    : CPlayerAction(combat, player, duration, type), targetId(targetId), zone(zone)
{
}

int32_t CPlayerActionAttackRepeated::Begin(CCharacterEventQueue& /*events*/)
{
    return combat->FindPlayer(targetId) != nullptr ? RESULT_RUNNING : RESULT_FAILED;
}

// Queues one attack at a time: the driver runs it from the pre-queue and calls this again when it
// is finished. A failed attack fails this action too, since the driver passes failures up. Time
// spent in those attacks does not count towards this action's own duration.
int32_t CPlayerActionAttackRepeated::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                            const PlayerListenerList& /*listeners*/)
{
    CPlayer* victim = combat->FindPlayer(targetId);
    if (victim == nullptr)
        return RESULT_FAILED;
    // Checked before queuing, because CPlayerActionAttackPlayer fails on a target that is down,
    // which would turn success into failure.
    if (IsDown(*victim))
        return RESULT_DONE;
    if (player->GetPosition().Distance(victim->GetPosition()) < CPlayerActionAttackPlayer::kMeleeReach)
        PushPre(new CPlayerActionMeleeAttack(*combat, *player, targetId, 1));
    else
        PushPre(new CPlayerActionAttackPlayer(*combat, *player, targetId, zone));
    return RESULT_RUNNING;
}

}  // namespace Logic::Kv
