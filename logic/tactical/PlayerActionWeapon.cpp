/*
 * Carries out what a character does with the things it holds or wears: reloading, a jammed weapon,
 * throwing a grenade, switching the fire mode, changing outfit and striking in melee. Begin tests
 * whether the action can start and queues walking, turning or stance changes, while the lasting
 * effect of a reload, throw or blow comes later, in Update. Since time passes in between, Update
 * looks up the grenade or the target again before using it. Inventory and statistics belong to the
 * player's world character, and the combat finds the targets by id.
 */
#include "logic/tactical/PlayerActionWeapon.h"

#include "base/BaseRandom.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemGrenade.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionArmament.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/ThrowGeometry.h"
#include "logic/tactical/Vehicle.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldCharacterStatistics.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Logic::Kv {
namespace {

// Posts the event at the place where the player stands.
void Post(CCharacterEventQueue& events, const CPlayer& player, int32_t id)
{
    events.PostEventAt(id, player.GetGroundPosition());
}

constexpr int32_t kToolGrenade = 1;
constexpr int32_t kWeaponKnife = 3;
constexpr int32_t kMeleeBodyPart = 5;
// Lowers the aim of the melee push, so that a victim at the same height is pushed slightly
// downwards.
constexpr float kMeleeDrop = 5.0f;
constexpr int32_t kTraitBrawler = 14;
constexpr int32_t kTraitMartialArts = 15;
// The thrown variant's own statistic: variant 1 to 4.
constexpr int32_t kThrowStatistics[5] = {-1, 4, 2, 3, 5};
// Indices for the character's statistics. Numbers 2 to 5 are left out here because
// kThrowStatistics supplies them for the thrown variants.
enum : int32_t {
    STAT_BLOWS = 0,
    STAT_THROWS = 1,
    STAT_CRITICALS = 10,
    STAT_KILLS = 11,
    STAT_DAMAGE_TO_ENEMIES = 12,
    STAT_DAMAGE_TO_FRIENDS = 13,
    STAT_MELEE_KILLS = 37,
};

// Keeps the stance within the four rows of the throw tables.
int32_t StanceIndex(const CPlayer& player)
{
    return std::clamp(player.GetStance(), 0, 3);
}

// The grenade in the second hand, or null.
const SItemDefinition* HeldGrenade(const CWorldCharacterInventory& inventory)
{
    const SItemDefinition* item = inventory.GetSlotItemDescription(CWorldCharacterInventory::SLOT_HAND, 0);
    // The kind is tested before data.item is read, because data also carries the values of other
    // kinds of item, such as ammunition.
    if (item == nullptr || item->kind != ITEM_KIND_ITEM || item->data.item.type != kToolGrenade)
        return nullptr;
    return item;
}

}  // namespace

// --- Reload -----------------------------------------------------------------

CPlayerActionReload::CPlayerActionReload(CCombat& combat, CPlayer& player)
    : CPlayerAction(combat, player, DURATION, TYPE)
{
}

// Checks that a reload can succeed before any time is spent on it. A weapon without a clip fails
// silently, while a lack of ammunition also posts an event.
int32_t CPlayerActionReload::Begin(CCharacterEventQueue& events)
{
    CWorldCharacter& character = player->GetCharacter();
    CWorldCharacterInventory& inventory = character.GetInventory();
    const SItemWeaponData* weapon = inventory.GetWeaponData();
    if (weapon == nullptr || weapon->clipSize <= 0)
        return RESULT_FAILED;
    // The ammunition slot is put in order before the count that decides on the reload.
    inventory.ValidateAmmoSlot();
    if (inventory.CountAmmoForWeapon() > 0)
        return RESULT_RUNNING;
    // Only a character outside the mercenaries gets a new box, and only when its count is zero. It
    // still fails if the table has no ammunition of that calibre or the backpack does not take the
    // stack.
    if (character.GetFaction() != FACTION_MERCENARIES) {
        // Characters of the other sides never run dry.
        const SItemDefinition* ammunition = FindAmmunitionByCalibre(combat->GetItemTable(), weapon->calibre);
        if (ammunition != nullptr) {
            // At least one round is given, and the cast to 16 bits needs the cap: a box size of 0
            // gives 1, and 40000 gives 32767.
            const int32_t box = std::max(1, ammunition->data.ammunition.boxSize);
            if (inventory.AddStackToBackpack(ammunition->id, int16_t(std::min(box, 32767)), 0, 0) >= 0)
                return RESULT_RUNNING;
        }
    }
    Post(events, *player, EVENT_NO_AMMUNITION);
    return RESULT_FAILED;
}

int32_t CPlayerActionReload::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                    const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    if (!durationReached)
        return RESULT_RUNNING;
    // The rounds move only when the time is up, so a reload that is interrupted earlier leaves the
    // clip as it was.
    return player->GetCharacter().GetInventory().AutoReload() ? RESULT_DONE : RESULT_FAILED;
}

void CPlayerActionReload::NotifyListener(CPlayerListener& listener)
{
    listener.OnReload();
}

// --- Jamming ----------------------------------------------------------------

CPlayerActionJamming::CPlayerActionJamming(CCombat& combat, CPlayer& player)
    : CPlayerAction(combat, player, DURATION, TYPE)
{
}

int32_t CPlayerActionJamming::Begin(CCharacterEventQueue& events)
{
    // Posted here and not in Update, which runs again and again while the action lasts.
    Post(events, *player, EVENT_JAMMED);
    return RESULT_RUNNING;
}

int32_t CPlayerActionJamming::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                     const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

void CPlayerActionJamming::NotifyListener(CPlayerListener& listener)
{
    listener.OnWeaponJammed();
}

// --- ThrowGrenade -----------------------------------------------------------

float CPlayerActionThrowGrenade::GetThrowDuration(int32_t stance, bool far)
{
    // Rows are stances and columns are near and far: a far throw while standing takes 1.83
    // seconds, a near one 1.23. While aiming both take 1.5.
    static constexpr float kDurations[4][2] = {{1.23f, 1.83f}, {1.23f, 1.83f}, {1.23f, 1.83f}, {1.5f, 1.5f}};
    return kDurations[std::clamp(stance, 0, 3)][far ? 1 : 0];
}

float CPlayerActionThrowGrenade::GetReleaseDelay(int32_t stance, bool far)
{
    // Each delay is shorter than the duration in the same place of the table above, so the grenade
    // leaves the hand before the action ends. A change to one table has to respect the other.
    static constexpr float kDelays[4][2] = {{1.2f, 1.3f}, {1.2f, 1.3f}, {1.2f, 1.4f}, {1.4f, 1.4f}};
    return kDelays[std::clamp(stance, 0, 3)][far ? 1 : 0];
}

CPlayerActionThrowGrenade::CPlayerActionThrowGrenade(CCombat& combat, CPlayer& player, const CMatVector3& target,
                                                     const CMatVector3& throwPosition, float angle)
    : CPlayerAction(combat, player, 0.0f, TYPE),
      far(throwPosition.Distance(target) >= kFarThrow ? 1 : 0),
      throwPosition(throwPosition),
      target(target),
      angle(angle)
{
    // The base gets a duration of 0 first, because the real one depends on far, a member set after
    // the base is built. The distance behind far is measured from the throw position, not from
    // where the player stands now.
    duration = GetThrowDuration(StanceIndex(player), far != 0);
    releaseTimer = GetReleaseDelay(StanceIndex(player), far != 0);
}

int32_t CPlayerActionThrowGrenade::Begin(CCharacterEventQueue& /*events*/)
{
    // Without a grenade the action fails before the character starts to walk.
    if (HeldGrenade(player->GetCharacter().GetInventory()) == nullptr)
        return RESULT_FAILED;
    PushPre(new CPlayerActionGoto(*combat, *player, throwPosition, 0, 1.5f));
    PushPre(new CPlayerActionRotateTo(*combat, *player, target));
    // A character with armament 0 changes it for the throw and changes back afterwards. The two
    // actions belong together: without the second one the character would stay in the changed
    // state.
    if (player->GetArmament() == 0) {
        PushPre(new CPlayerActionChangeArmament(*combat, *player, true));
        PushPost(new CPlayerActionChangeArmament(*combat, *player, false));
    }
    return RESULT_RUNNING;
}

int32_t CPlayerActionThrowGrenade::Update(float dt, CCharacterEventQueue& /*events*/,
                                          const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    // The release is handled before the duration is tested, so one long update that passes both
    // moments still throws.
    if (!thrown) {
        releaseTimer -= dt;
        if (releaseTimer < 0.0f) {
            CWorldCharacter& character = player->GetCharacter();
            CWorldCharacterInventory& inventory = character.GetInventory();
            // Looked up again, since the walk and the turn took time and the hand may hold
            // something else by now.
            const SItemDefinition* grenade = HeldGrenade(inventory);
            if (grenade == nullptr)
                return RESULT_FAILED;
            // The variant and the id are taken before UseItemCharge changes what is in the hand.
            const int32_t variant = grenade->data.item.subType;
            const int16_t itemId = grenade->id;
            // The throw is worked out on a copy of the player's state. The aim is set before the
            // points are read, so that they belong to a body aiming at the target.
            SPlayerState snapshot(*player);
            snapshot.SetAimTarget(target);
            const CMatVector3 hand = snapshot.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, true);
            const CMatVector3 column = snapshot.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, false);
            // A hand reaching into a wall lets go above the feet instead.
            releasePoint = CRaycast::IsRayBlocked(column, hand, CRaycast::TYPE_MUZZLE, player->GetId(),
                                                  CRaycast::SENDER_CHARACTER)
                               ? column
                               : hand;
            // Computed from the point finally chosen, since the hand and the column need different
            // arcs to reach the same target.
            const CMatVector3 velocity = ComputeThrowVelocity(releasePoint, target, angle);
            // No arc at that angle reaches the target: nothing leaves the hand.
            if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z) ||
                std::fabs(velocity.Length()) > 1e6f)
                return RESULT_FAILED;
            // The charge is spent only once the arc is known to be usable, so a throw that cannot
            // reach its target costs no grenade.
            if (!inventory.UseItemCharge())
                return RESULT_FAILED;
            CCombatItemGrenade* item =
                CreateGrenadeItem(*combat, variant, character.GetFaction(), player->GetId(), itemId, releasePoint);
            if (item != nullptr)
                item->SetLaunchVector(CMatVector3(velocity.x * kLaunchScale, velocity.y * kLaunchScale,
                                                  velocity.z * kLaunchScale));
            CWorldCharacterStatistics& statistics = character.GetStatistics();
            // Each throw counts once in the total, and variants 1 to 4 once more in their own
            // entry: variant 1 goes to statistic 4, variant 2 to statistic 2. Any other variant
            // stays out of the table, whose first entry is only a placeholder.
            statistics.Add(STAT_THROWS, 1);
            if (variant >= 1 && variant <= 4)
                statistics.Add(kThrowStatistics[variant], 1);
            // From here on the release block is skipped, so one action throws one grenade.
            thrown = true;
        }
    }
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

// A restart must not throw a second grenade. After the release the elapsed time is set to the full
// duration, which brings the action to its end; before it the action starts over and the partly
// used release timer is filled again for the present stance.
void CPlayerActionThrowGrenade::Reset()
{
    if (thrown) {
        elapsed = duration;
        return;
    }
    CPlayerAction::Reset();
    releaseTimer = GetReleaseDelay(StanceIndex(*player), far != 0);
}

void CPlayerActionThrowGrenade::NotifyListener(CPlayerListener& listener)
{
    listener.OnThrow(far != 0);
}

// --- SetFireMode ------------------------------------------------------------

CPlayerActionSetFireMode::CPlayerActionSetFireMode(CCombat& combat, CPlayer& player, int32_t mode)
    : CPlayerAction(combat, player, 0.1f, TYPE), mode(mode)
{
}

// The mode is set at once, and Update then ends the action without waiting for the 0.1 seconds.
int32_t CPlayerActionSetFireMode::Begin(CCharacterEventQueue& /*events*/)
{
    player->GetCharacter().SetFireMode(mode);
    return RESULT_RUNNING;
}

int32_t CPlayerActionSetFireMode::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                         const PlayerListenerList& /*listeners*/)
{
    return RESULT_DONE;
}

// --- ChangeOutfit -----------------------------------------------------------

CPlayerActionChangeOutfit::CPlayerActionChangeOutfit(CCombat& combat, CPlayer& player)
    : CPlayerAction(combat, player, 0.1f, TYPE)
{
}

int32_t CPlayerActionChangeOutfit::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                          const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    return durationReached ? RESULT_DONE : RESULT_RUNNING;
}

// Hands the listener eight item ids in a fixed order, with -1 for an empty slot and for the two
// positions that have no slot. A character wearing only a vest gives its id at index 4 and -1
// everywhere else. The array is local, so a listener that needs the ids later has to copy them.
void CPlayerActionChangeOutfit::NotifyListener(CPlayerListener& listener)
{
    static constexpr int32_t kSlots[8] = {
        CWorldCharacterInventory::SLOT_CAP,  -1, CWorldCharacterInventory::SLOT_GLASSES,
        CWorldCharacterInventory::SLOT_TORSO, CWorldCharacterInventory::SLOT_VEST,
        CWorldCharacterInventory::SLOT_LEGS, CWorldCharacterInventory::SLOT_FEET, -1};
    const CWorldCharacterInventory& inventory = player->GetCharacter().GetInventory();
    int32_t items[8];
    for (int32_t i = 0; i < 8; ++i) {
        items[i] = -1;
        if (kSlots[i] >= 0) {
            const CItemStack& worn = inventory.GetEquipment(kSlots[i]);
            items[i] = worn.IsEmpty() ? -1 : worn.id;
        }
    }
    listener.OnOutfitChanged(items);
}

// --- MeleeAttack ------------------------------------------------------------

CPlayerActionMeleeAttack::CPlayerActionMeleeAttack(CCombat& combat, CPlayer& player, int32_t targetId,
                                                   int32_t targetKind)
    : CPlayerAction(combat, player, 1.0f, TYPE), targetKind(targetKind), targetId(targetId)
{
}

// Half of the strength left after wounds, never below 0, plus the weapon's damage if it is a
// knife. The traits then multiply the whole sum, and both together give 1.68. Strength 60 with a
// wound of 10 gives 25, a knife of 15 makes it 40, and both traits raise it to 67.2.
float CPlayerActionMeleeAttack::ComputeDamage(const CPlayer& attacker)
{
    const CWorldCharacter& character = attacker.GetCharacter();
    const int32_t strength = character.GetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH) -
                             character.GetWound(CWorldCharacter::ATTRIBUTE_STRENGTH);
    float damage = float(std::max(0, strength)) * 0.5f;
    const SItemWeaponData* weapon = character.GetInventory().GetWeaponData();
    if (weapon != nullptr && weapon->category == kWeaponKnife)
        damage += float(weapon->damage);
    if (character.HasTrait(kTraitBrawler))
        damage *= 1.2f;
    if (character.HasTrait(kTraitMartialArts))
        damage *= 1.4f;
    return damage;
}

// Begin and every Update ask this first, which is what allows them to use the results of
// FindPlayer and FindVehicle without a null test. An unknown target kind counts as not there.
bool CPlayerActionMeleeAttack::IsTargetThere() const
{
    if (targetKind == TARGET_CHARACTER) {
        const CPlayer* victim = combat->FindPlayer(targetId);
        return victim != nullptr && victim->IsActive();
    }
    if (targetKind == TARGET_VEHICLE) {
        const CVehicle* vehicle = combat->FindVehicle(targetId);
        return vehicle != nullptr && vehicle->GetHealth() >= 1;
    }
    return false;
}

int32_t CPlayerActionMeleeAttack::Begin(CCharacterEventQueue& /*events*/)
{
    if (!IsTargetThere())
        return RESULT_FAILED;
    if (targetKind == TARGET_CHARACTER) {
        // A character may move during the approach, so it is followed by its id; a vehicle is
        // approached at the position it has now.
        PushPre(new CPlayerActionIntercept(*combat, *player, targetId, 0, kApproachTolerance));
        PushPre(new CPlayerActionRotateTo(*combat, *player, targetId));
    } else {
        const CMatVector3 at = combat->FindVehicle(targetId)->GetPosition();
        PushPre(new CPlayerActionGoto(*combat, *player, at, 0, kApproachTolerance));
        PushPre(new CPlayerActionRotateTo(*combat, *player, at));
    }
    // A prone or ducked attacker has to get up first. With a launcher the queued action turns
    // standing into aiming.
    if (player->GetStance() < CPlayer::STANCE_STANDING)
        PushPre(new CPlayerActionTakeStance(*combat, *player, CPlayer::STANCE_STANDING));
    return RESULT_RUNNING;
}

int32_t CPlayerActionMeleeAttack::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                         const PlayerListenerList& listeners)
{
    if (!IsTargetThere())
        return RESULT_FAILED;
    NotifyListeners(listeners);
    if (!durationReached)
        return RESULT_RUNNING;
    // The blow lands at the end of the duration, with the strength, wounds and weapon the attacker
    // has at that moment.
    float damage = ComputeDamage(*player);
    CWorldCharacter& character = player->GetCharacter();
    if (targetKind == TARGET_VEHICLE) {
        // A vehicle takes the damage without its fraction and the action ends here. The surprise
        // bonus, the push and the statistics below apply to characters.
        combat->FindVehicle(targetId)->ApplyDamage(int32_t(damage), player->GetId(), 0);
        return RESULT_DONE;
    }
    CPlayer& victim = *combat->FindPlayer(targetId);
    // The victim may have moved away since the approach. A blow out of reach fails without damage
    // and is not counted.
    if (player->GetPosition().Distance(victim.GetPosition()) > kReach)
        return RESULT_FAILED;
    uint32_t flags = 0;
    // Taken by surprise.
    if (victim.GetAlertLevel() == 1) {
        // Doubling comes before the fraction is cut off: 25.5 becomes 51, where the other order
        // would give 50.
        damage *= 2.0f;
        flags |= FLAG_CRITICAL;
    }
    int32_t amount = int32_t(damage);
    victim.ReceiveDamage(*combat, kMeleeBodyPart, amount, flags, 1.0f, player->GetId(), true, 0);
    const CMatVector3& from = player->GetPosition();
    const CMatVector3& to = victim.GetPosition();
    // Points from the attacker to the victim, lowered by 5: a victim 10 units away along x at the
    // same height gives (10, -5, 0).
    CMatVector3 push(to.x - from.x, to.y - kMeleeDrop - from.y, to.z - from.z);
    const float length = push.Length();
    // Avoids dividing by zero when the lowered direction has no length.
    if (length > 0.0f) {
        // A remainder from 0 to 999 gives a strength from 50000 to 99950; 500 gives 75000.
        const float strength = float(BaseRand() % 1000) * 0.001f * 50000.0f + 50000.0f;
        victim.RecordHitImpulse(CMatVector3(push.x / length * strength, push.y / length * strength,
                                            push.z / length * strength),
                                0);
    }
    CWorldCharacterStatistics& statistics = character.GetStatistics();
    statistics.Add(STAT_BLOWS, 1);
    // Damage counts separately for hostile and friendly victims. With any other relation only the
    // blow itself and a critical hit are recorded.
    const int32_t relation = GetFactionRelation(character.GetFaction(), victim.GetCharacter().GetFaction());
    if (relation == RELATION_HOSTILE) {
        statistics.Add(STAT_DAMAGE_TO_ENEMIES, amount);
        // Read after ReceiveDamage, so the health already includes this blow. A kill goes into
        // both the general and the melee count.
        if (victim.GetCharacter().GetPoints(CWorldCharacter::POINTS_HEALTH) <= 0.0f) {
            statistics.Add(STAT_KILLS, 1);
            statistics.Add(STAT_MELEE_KILLS, 1);
        }
    } else if (relation == RELATION_FRIENDLY) {
        statistics.Add(STAT_DAMAGE_TO_FRIENDS, amount);
    }
    if ((flags & FLAG_CRITICAL) != 0)
        statistics.Add(STAT_CRITICALS, 1);
    return RESULT_DONE;
}

void CPlayerActionMeleeAttack::NotifyListener(CPlayerListener& listener)
{
    // The victim's stance goes along with the report. For a vehicle, or a character that is no
    // longer found, standing is reported.
    const CPlayer* victim = targetKind == TARGET_CHARACTER ? combat->FindPlayer(targetId) : nullptr;
    listener.OnMeleeAttack(victim != nullptr ? victim->GetStance() : CPlayer::STANCE_STANDING);
}

}  // namespace Logic::Kv
