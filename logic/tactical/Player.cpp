/*
 * Runs one character's body on a tactical level from tick to tick. Update is the heart: it fires
 * due events, runs the sensor, follows the navigation entity, updates the world character, and
 * then settles body state, facing, the current action and movement mode, in that order. Damage
 * through ReceiveDamage changes the character at once, but death is carried out by the next
 * Update, which calls Die. The player owns its action and sensor, and releases its entity when it
 * dies or is destroyed. Save and Load must keep to one field order.
 */
#include "logic/tactical/Player.h"

#include "base/BaseRandom.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatCommentary.h"
#include "logic/tactical/LevelLighting.h"
#include "logic/tactical/PlayerActionArmament.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemStack.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/Network.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterExperience.h"
#include "logic/world/WorldCharacterInventory.h"
#include "math/MatScalar.h"
#include "navigation/NavMoveEntities.h"
#include "physics/PskMain.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Logic::Kv {
namespace {

constexpr float kPi = 3.14159265358979f;
// Stands for zero when speeds, distances and points are compared.
constexpr float kTiny = 1.1920929e-7f;  // 2^-23

// Below this speed (units per second) a body without an action has stopped.
constexpr float kRestSpeed = 0.01f;
// A body without an action is at its stop point when the point lies within
// its next step, or within this much of it.
constexpr float kStopReach = 0.25f;
// Speed by stance and movement mode (x 36 units per second) and turn rate
// (revolutions per second).
constexpr float kSpeedTable[CPlayer::STANCE_COUNT][CPlayer::MOVEMENT_MODE_COUNT] = {
    {0.25f, 0.25f, 0.25f, 0.19f, 0.25f, 0.0f, 0.0f},
    {0.3f, 0.3f, 0.3f, 0.19f, 0.3f, 0.0f, 0.0f},
    {1.2f, 0.4f, 0.25f, 0.19f, 1.2f, 0.0f, 0.0f},
    {0.35f, 0.35f, 0.25f, 0.19f, 0.35f, 0.0f, 0.0f},
};
constexpr float kTurnTable[CPlayer::STANCE_COUNT][CPlayer::MOVEMENT_MODE_COUNT] = {
    {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f},
    {0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.8f, 0.8f},
    {0.8f, 0.5f, 0.3f, 0.7f, 0.8f, 0.8f, 0.8f},
    {0.8f, 0.5f, 0.3f, 0.7f, 0.5f, 0.8f, 0.8f},
};

// Player events.
constexpr int32_t kEventDamaged = 0;
constexpr int32_t kEventWounded = 1;
constexpr int32_t kEventBleeding = 2;
constexpr int32_t kEventDying = 3;
constexpr int32_t kEventChoking = 5;
constexpr int32_t kEventExperience = 42;
constexpr int32_t kEventExhausted = 53;
constexpr float kEventDelay = 0.2f;

// Level event of a mercenary that took 100 points since it was last down.
constexpr int32_t kLevelEventHeavyDamage = 18;
constexpr int16_t kBonusDropItem = 809;
constexpr int32_t kNoiseHit = 6;

// Floor probes: rays down from 5 above, mask of scenery and terrain, the
// surfaces with bit 0 skipped.
constexpr uint32_t kFloorMask = 0x301;
// The centre and the four corners of a 3 by 3 square around the body.
constexpr float kProbeOffsets[5][2] = {{0, 0}, {1.5f, 1.5f}, {-1.5f, 1.5f}, {1.5f, -1.5f}, {-1.5f, -1.5f}};

// The clothing attribute that hides a character on each terrain type of
// the strategic map; other types hide nobody.
constexpr int32_t kTerrainClothingAttribute[] = {4, 2, 1, 3, 1, 3, 2};

bool StanceInTable(int32_t stance)
{
    return stance >= 0 && stance < CPlayer::STANCE_COUNT;
}

bool ModeInTable(int32_t mode)
{
    return mode >= 0 && mode < CPlayer::MOVEMENT_MODE_COUNT;
}

// The division is exact in double, but narrowing to float rounds the largest inputs up, so the
// result runs from 0 to 1 with 1 itself possible. A caller that counts with it has to clamp, as
// Die does.
float RollFraction(CBaseRandom& random)
{
    return float(double(random.NextUInt32()) / 4294967296.0);
}

void Post(CWorldCharacter& character, int32_t id, const CMatVector3& position, float delay)
{
    character.GetEvents().PostEvent(std::make_unique<CPlayerEvent>(id, position, delay));
}

// Null when the slot gives no description and also when it holds another kind of item, so a caller
// that gets a pointer may read data.weapon.
const SItemDefinition* WeaponSlotItem(const CWorldCharacter& character)
{
    const SItemDefinition* item =
        character.GetInventory().GetSlotItemDescription(CWorldCharacterInventory::SLOT_WEAPON, 0);
    return item != nullptr && item->kind == ITEM_KIND_WEAPON ? item : nullptr;
}

// Listeners take an unsigned value, so health below zero is clamped before the cast; -3 would
// otherwise become a number above four billion.
uint32_t HealthShown(const CWorldCharacter& character)
{
    return uint32_t(std::max(0, MatRoundToInt(character.GetPoints(CWorldCharacter::POINTS_HEALTH))));
}

}  // namespace

// Places a new or a saved body. Init runs before the chunk is read, so its starting stance and
// alert level give way to the loaded ones. ComeToRest runs last because the speed limits it sets
// depend on the loaded stance and movement mode. A character already dead gets no entity, nor does
// one built without a factory.
CPlayer::CPlayer(CNavMoveEntities* entityFactory, const SPlayerPlacement& placement, CCombat& combat,
                 CWorldCharacter& character, CBaseStreamIn* stream)
    : CPerceptionAttractor(combat.GetNoiseTable()),
      CFileObject(TAG, VERSION),
      character(&character),
      bodySamplePoints(CMatMatrix43(CMatMatrix33::Identity, placement.position)),
      heading{placement.angle, placement.angle},
      position(placement.position),
      groundPosition(placement.position),
      combat(&combat)
{
    Init(combat);
    if (entityFactory != nullptr && !character.HasFlag(CWorldCharacter::FLAG_DEAD)) {
        int kind = 1;
        if (character.GetFaction() == FACTION_MERCENARIES)
            kind = 0;
        else if (character.GetTemplate().gender == 2)
            kind = 2;
        entity = entityFactory->AddEntity(kind, placement.position);
        if (entity != nullptr) {
            // The position is taken back from the entity, as Update does in every tick, so that
            // the two agree from the start.
            entity->GetPosition(position);
            groundPosition = ProbeFloor(position);
        }
    }
    if (stream != nullptr)
        loadFailed = !CFileObject::ReadChunk(*stream, *this);
    // Placed or loaded, the body stands: no move target, which the crowd
    // would otherwise keep steering it to.
    ComeToRest();
}

// Takes over an entity that already exists and from then on is responsible for releasing it.
// Unlike the other constructor it reads no stream and does not bring the entity to rest. Without
// an entity the given position stands and no floor is probed.
CPlayer::CPlayer(CCombat& combat, CWorldCharacter& character, const CMatVector3& position, float angle,
                 CNavMoveEntity* entity)
    : CPerceptionAttractor(combat.GetNoiseTable()),
      CFileObject(TAG, VERSION),
      character(&character),
      bodySamplePoints(CMatMatrix43(CMatMatrix33::Identity, position)),
      entity(entity),
      heading{angle, angle},
      position(position),
      groundPosition(position),
      combat(&combat)
{
    Init(combat);
    if (entity != nullptr) {
        entity->GetPosition(this->position);
        groundPosition = ProbeFloor(this->position);
    }
}

void CPlayer::Init(CCombat& owner)
{
    exposure = 1.0f;
    // The huge age makes a mercenary's first Update sample the exposure at once instead of waiting
    // 0.2 seconds.
    time = 3.4028235e38f;
    sensor = std::make_unique<CPlayerSensor>(false, owner, *this);
    // Level 1 is the calm one that UpdateBodyState and GetSightParameters test for, so everyone
    // but the mercenaries starts calm and with halved sight.
    alertLevel = character->GetFaction() == FACTION_MERCENARIES ? 8 : 1;
    weaponCategory = GetWeaponCategory();
    if (weaponCategory == WEAPON_CATEGORY_LAUNCHER)
        stance = STANCE_AIMING;
}

// The action is deleted here without a call of its End, unlike in SetAction, so it gets no chance
// to post to the character's event queue.
CPlayer::~CPlayer()
{
    if (entity != nullptr)
        entity->Release();
    delete action;
}

void CPlayer::SetSensorScale(float scale)
{
    sensorScale = scale;
    if (sensor != nullptr)
        sensor->rate = scale;
}

int32_t CPlayer::GetId() const
{
    return character->GetId();
}

int32_t CPlayer::GetFaction() const
{
    return character->GetFaction();
}

// Takes the lower median of up to five ray hits as the ground, so that one ray falling into a gap
// or landing on an edge does not lift or drop the body. Heights 0, 0, 0, 3, 3 give 0; four hits 0,
// 1, 2, 3 pick index 1 and give 1. Only y changes, and without physics or any hit the point comes
// back as it was.
CMatVector3 CPlayer::ProbeFloor(const CMatVector3& point)
{
    CPskMain* main = CPskMain::GetInstance();
    if (main == nullptr)
        return point;
    float heights[5];
    int count = 0;
    for (const auto& offset : kProbeOffsets) {
        const CMatVector3 origin(point.x + offset[0], point.y + 5.0f, point.z + offset[1]);
        const CPskRaycastHit hit =
            main->RaycastAll(origin, CMatVector3(0.0f, -1.0f, 0.0f), kFloorMask, 1000.0f, true, 1, 1, false, nullptr);
        if (hit.hit)
            heights[count++] = hit.position.y;
    }
    if (count == 0)
        return point;
    // Insertion sort: five values at most.
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0 && heights[j - 1] > heights[j]; --j)
            std::swap(heights[j - 1], heights[j]);
    }
    return CMatVector3(point.x, heights[(count - 1) / 2], point.z);
}

// Brings an angle into the range from -pi up to but not including pi by removing the nearest whole
// number of turns. For 3 pi / 2 that is 0.75 turns less 1, so -pi / 2; pi itself becomes -pi.
float CPlayer::WrapAngle(float a)
{
    const float turns = a / (2.0f * kPi);
    return (turns - std::floor(turns + 0.5f)) * 2.0f * kPi;
}

void CPlayer::SetTargetAngle(float a)
{
    heading.target = WrapAngle(a);
}

// Setting both values turns the body at once. SetTargetAngle leaves the turn to UpdateFacing,
// which spreads it over ticks and replaces the target when the body moves fast enough.
void CPlayer::SetAngle(float a)
{
    heading.current = heading.target = WrapAngle(a);
}

// The look tilts down by 0.2 per unit forward, about 11 degrees. Spreading d.x over cosine and
// sine keeps the vector at unit length.
CMatVector3 CPlayer::GetLookDirection() const
{
    const CMatVector3 d = CMatVector3(1.0f, -0.2f, 0.0f).GetNormalized();
    const float c = std::cos(heading.current);
    const float s = std::sin(heading.current);
    // Heading 0 faces +x, heading pi/2 faces +z.
    return CMatVector3(d.x * c, d.y, d.x * s);
}

int32_t CPlayer::GetWeaponCategory() const
{
    const SItemDefinition* weapon = WeaponSlotItem(*character);
    return weapon != nullptr ? weapon->data.weapon.category : WEAPON_CATEGORY_NONE;
}

// The character's flags can already say dead or dying while the player still counts as alive,
// because Die clears STATE_ALIVE only in a later Update. Hence all three tests.
bool CPlayer::IsActive() const
{
    return IsAlive() && !character->HasFlag(CWorldCharacter::FLAG_DYING) &&
           !character->HasFlag(CWorldCharacter::FLAG_DEAD);
}

// Health is compared after rounding: 14.4 counts as 14 and is badly hurt, 14.6 counts as 15 and is
// not. The wounded flag is enough at any health.
bool CPlayer::IsBadlyHurt() const
{
    return character->HasFlag(CWorldCharacter::FLAG_WOUNDED) || MatRoundToInt(character->GetPoints(CWorldCharacter::POINTS_HEALTH)) < 15;
}

bool CPlayer::HasBusyAction() const
{
    return action != nullptr && action->IsBusy();
}

bool CPlayer::IsFree() const
{
    return !HasBusyAction() && bodyState != BODY_CHOKING && bodyState != BODY_DYING;
}

int32_t CPlayer::GetInnermostType() const
{
    return action != nullptr ? action->GetInnermostAction()->GetType() : -1;
}

// Takes ownership of the new action; null just ends the current one. The member is cleared before
// End runs, so code reached from End finds no action on the player instead of one that is half
// finished. Passing the action already installed changes nothing, which keeps it from being
// deleted.
void CPlayer::SetAction(CPlayerAction* newAction)
{
    if (action != nullptr && action != newAction) {
        CPlayerAction* old = action;
        action = nullptr;
        old->End(character->GetEvents());
        delete old;
    }
    action = newAction;
}

// True means the player has no action afterwards and the caller may install its own. The innermost
// action decides: an equal level is enough to interrupt it, a lower one is refused, and success
// ends the whole chain, not just the inner part.
bool CPlayer::InterruptAction(int32_t level)
{
    if (action == nullptr)
        return true;
    if (action->GetInnermostAction()->GetInterruptPriority() > level)
        return false;
    SetAction(nullptr);
    return true;
}

// A listener may join at any time, so it is given the present weapon, stance and motion at once;
// later calls report changes only for weapon and stance. Null and a second registration are
// ignored, which keeps each event from reaching a listener twice.
void CPlayer::AddListener(CPlayerListener* listener)
{
    if (listener == nullptr || std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
        return;
    listeners.push_back(listener);
    listener->OnShowWeapon(weaponCategory, -1, -1, true);
    listener->OnStanceChanged(stance, true);
    listener->UpdateMotion(position, CMatVector3(), heading.current, heading.target, movementMode);
}

// While any treater is listed, GetMaxSpeed returns 0 and UpdateMovementMode picks a mode without
// speed. A treatment therefore has to be taken out of the list when it ends, or the patient stays
// rooted.
void CPlayer::RemoveTreater(CPlayerAction* treater)
{
    const auto found = std::find(treaters.begin(), treaters.end(), treater);
    if (found != treaters.end())
        treaters.erase(found);
}

// Each id is added once, because Die divides the experience of the kill by the number of entries;
// a mercenary who hit five times would otherwise draw five shares.
void CPlayer::AddDamageSource(int32_t id)
{
    if (std::find(damageSources.begin(), damageSources.end(), id) == damageSources.end())
        damageSources.push_back(id);
}

// Keeps the strongest push since the last Update, the earlier one on a tie, for Die to hand to the
// listeners. Update resets it in each tick that the character survives.
void CPlayer::RecordHitImpulse(const CMatVector3& impulse, int32_t zone)
{
    if (impulse.Length() > hitImpulse.Length()) {
        hitImpulse = impulse;
        hitZone = zone;
    }
}

// Applies a hit to the character and then spreads its effects: stagger, feedback, noise and the
// mercenaries' damage total. The amount and flags are references, so the steps after ApplyDamage
// work with the values it leaves there, and so does the caller. A character that dies of the hit
// is not removed here; the next Update sees the flag and calls Die.
void CPlayer::ReceiveDamage(CCombat& owner, int32_t bodyPart, int32_t& amount, uint32_t& flags, float armorFactor,
                           int32_t sourceId, bool showFeedback, int32_t damageKind)
{
    character->ApplyDamage(bodyPart, amount, flags, armorFactor, damageKind);
    if (!character->HasFlag(CWorldCharacter::FLAG_DYING)) {
        // A running action is kept and staggered in its innermost part, so that it can go on
        // afterwards; only an idle body gets a stagger action of its own.
        if (action != nullptr)
            CPlayerAction::AddStagger(character->GetEvents(), *action->GetInnermostAction());
        else
            SetAction(new CPlayerActionStagger(owner, *this));
        if (sourceId != -1 && amount > 0)
            AddDamageSource(sourceId);
    }
    if (showFeedback)
        ShowDamage(amount, flags);
    if (!character->HasFlag(CWorldCharacter::FLAG_DEAD) && damageKind == CWorldCharacter::DAMAGE_PLAIN)
        MakeNoise(kNoiseHit, 1.0f);
    const bool merc = character->GetFaction() == FACTION_MERCENARIES;
    if (merc)
        owner.ResetQuietTimer();
    // Hits of 60 and 50 add up to 110 and pass the mark of 100, but being dead, dying or at a
    // rounded health of 0 in between starts the sum again from 0. Negative amounts add nothing.
    damageTotal += uint32_t(std::max(0, amount));
    if (character->HasFlag(CWorldCharacter::FLAG_DEAD) || character->HasFlag(CWorldCharacter::FLAG_DYING) ||
        float(MatRoundToInt(character->GetPoints(CWorldCharacter::POINTS_HEALTH))) < kTiny)
        damageTotal = 0;
    if (damageTotal >= 100 && merc && owner.GetEventSink() != nullptr)
        owner.GetEventSink()->UnlockAchievement(kLevelEventHeavyDamage);
}

void CPlayer::TakeHit(CCombat& owner, int32_t bodyZone, int32_t amount)
{
    uint32_t flags = 0;
    ReceiveDamage(owner, bodyZone, amount, flags, 0.0f, -1, true, CWorldCharacter::DAMAGE_PLAIN);
}

// Listeners hear of the damage at once, while the events go to the character's queue with a delay
// of 0.2 seconds. One call can post several: one for the damage itself and one for each flag in
// the table that is set. With neither damage nor flags nothing is sent.
void CPlayer::ShowDamage(int32_t amount, uint32_t newFlags)
{
    if (amount == 0 && newFlags == 0)
        return;
    const uint32_t health = HealthShown(*character);
    const uint32_t strength = uint32_t(std::max(0, character->GetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH)));
    for (CPlayerListener* listener : listeners) {
        listener->OnDamaged(amount, newFlags);
        listener->OnHealthChanged(health, strength);
    }
    Post(*character, kEventDamaged, groundPosition, kEventDelay);
    static constexpr struct {
        uint32_t flag;
        int32_t event;
    } kFlagEvents[] = {{CWorldCharacter::FLAG_WOUNDED, kEventWounded},
                       {CWorldCharacter::FLAG_BLEEDING, kEventBleeding},
                       {CWorldCharacter::FLAG_DYING, kEventDying},
                       {CWorldCharacter::FLAG_CHOKING, kEventChoking}};
    for (const auto& entry : kFlagEvents) {
        if ((newFlags & entry.flag) != 0)
            Post(*character, entry.event, groundPosition, kEventDelay);
    }
}

void CPlayer::ReceiveHealing(uint32_t amount)
{
    if (amount == 0)
        return;
    character->Heal(amount);
    const uint32_t health = HealthShown(*character);
    const uint32_t strength = uint32_t(std::max(0, character->GetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH)));
    for (CPlayerListener* listener : listeners) {
        listener->OnHealed(int32_t(amount), 0);
        listener->OnHealthChanged(health, strength);
    }
}

// The source is noted for any kind, so a mercenary behind it shares in the experience of a later
// death. For kind 0 the longer time wins: with 5 seconds left, 3 new ones leave the timer at 5.
// Kind 1 simply sets its timer, and a gas mask keeps it off.
void CPlayer::ExposeToEmission(int32_t kind, int32_t sourceId, float seconds)
{
    AddDamageSource(sourceId);
    if (kind == 0) {
        character->SetTimer(CWorldCharacter::TIMER_CHOKING,
                            std::max(character->GetTimer(CWorldCharacter::TIMER_CHOKING), seconds));
    } else if (kind == 1 && !character->GetInventory().HasGasMask()) {
        character->SetTimer(CWorldCharacter::TIMER_GAS_EXPOSURE, seconds);
    }
}

// Carries out a death in one go: nearby allies who see the body learn of it, the action ends,
// experience is shared out, items are dropped, listeners get the final push and the entity is
// released. The order matters, since the damage sources are needed for the shares before they are
// cleared, and the items are gathered before they can be dropped.
void CPlayer::Die(const CMatVector3& impulse, int32_t zone, CCombat& owner)
{
    owner.GetKilledNames().push_back(character->GetTemplate().name);

    // Allies who see the body learn of it.
    const float radius = 20.0f + 60.0f * RollFraction(owner.GetRandom());
    std::vector<CPlayer*> near;
    owner.FindPlayersInRadius(groundPosition, radius, near, GetId(),
                              SPlayerFilter{character->GetFaction(), RELATION_FRIENDLY}, CWorldCharacter::FLAG_DEAD);
    const SPlayerState body(*this);
    const int32_t viewKind = CRaycast::GetViewPointKind(CRaycast::TYPE_MUZZLE);
    for (CPlayer* finder : near) {
        const SPlayerState eye(*finder);
        float fraction = 0.0f;
        CMatVector3 mean;
        CRaycast::ComputeVisibleFractionFrom(eye.GetBodyPoint(viewKind, true), eye.GetBodyPoint(viewKind, false),
                                             finder->GetId(), CRaycast::TYPE_MUZZLE, body,
                                             SPlayerState::SET_WHOLE_BODY, fraction, mean);
        // Any visible part of the body is enough; a finder without a sensor learns nothing.
        if (fraction > 0.0f && finder->GetSensor() != nullptr)
            finder->GetSensor()->AddPlayerKnowledge(true, *this);
    }

    InterruptAction(INTERRUPT_DEATH);

    // The experience of the kill, shared by the mercenaries who hurt it.
    std::vector<CPlayer*> mercs;
    // Ids that find no player, or one of another faction, drop out before the division and so do
    // not make the shares smaller.
    for (const int32_t id : damageSources) {
        CPlayer* source = owner.FindPlayer(id);
        if (source != nullptr && source->GetFaction() == FACTION_MERCENARIES)
            mercs.push_back(source);
    }
    if (!mercs.empty()) {
        const uint32_t experience = uint32_t(character->GetTemplate().values[SCharacterTemplate::VALUE_XP_FOR_KILLING]);
        // Whole points only: 100 among three mercenaries gives 33 each, and the remainder is not
        // handed out.
        const uint32_t share = experience / uint32_t(mercs.size());
        for (CPlayer* merc : mercs)
            AwardExperience(*merc, int32_t(share), owner);
    }
    damageSources.clear();

    owner.GetCommentary().OnCharacterEvent(*this, owner,
                                           std::make_unique<CPlayerEvent>(CCombatCommentary::EVENT_KILLED, kEventDelay));

    const bool merc = character->GetFaction() == FACTION_MERCENARIES;
    std::vector<CItemStack> stacks;
    if (merc)
        character->GetInventory().CollectAllItems(stacks);
    else
        character->GetInventory().CollectDroppedItems(stacks, owner.GetRandom());
    if (RollFraction(owner.GetRandom()) > 0.5f) {
        // One to four lots of 12, so 12 to 48 pieces, in about half of all deaths. A roll of
        // exactly 1 would make five lots, which the min brings back to four.
        const int32_t boxes = 1 + int32_t(std::floor(4.0f * RollFraction(owner.GetRandom())));
        stacks.emplace_back(kBonusDropItem, int16_t(12 * std::min(boxes, 4)), int16_t(0), int16_t(0));
    }
    if (!stacks.empty())
        owner.DropItems(groundPosition, stacks, merc, merc);

    for (CPlayerListener* listener : listeners)
        listener->OnKilledRagdoll(impulse, zone);
    // Without an entity and without STATE_ALIVE, later Updates stop after the body points are
    // refreshed, so a death cannot be carried out twice.
    if (entity != nullptr)
        entity->Release();
    entity = nullptr;
    stateFlags &= ~STATE_ALIVE;
}

// Starts from the character's derived values and narrows them by situation. A mercenary has either
// a wide look, 110 degrees at half range, or a narrow one at half the angle and up to the full
// range. For the others the narrow argument has no effect; they lose half of range and angle while
// calm.
void CPlayer::GetSightParameters(SSightParameters& out, bool narrow) const
{
    out = SSightParameters();
    const SPlayerState state(*this);
    out.eye = state.GetBodyPoint(SPlayerState::POINT_HEAD, true);
    out.id = GetId();
    out.heading = heading.current;
    out.range = character->GetDerivedValue(1, 0.0f);
    out.fieldOfView = character->GetDerivedValue(2, 0.0f);
    out.nearRange = character->GetDerivedValue(0, 0.0f);
    out.lookDirection = GetLookDirection();
    out.verticalFactor = 0.75f;
    const SItemDefinition* glasses =
        character->GetInventory().GetSlotItemDescription(CWorldCharacterInventory::SLOT_GLASSES, 0);
    out.glasses = glasses != nullptr && glasses->kind == ITEM_KIND_CLOTHING && glasses->data.clothing.property == 0;
    if (character->GetFaction() == FACTION_MERCENARIES) {
        if (!narrow) {
            out.fieldOfView = 110.0f;
            out.range *= 0.5f;
        } else {
            const SItemDefinition* weapon = WeaponSlotItem(*character);
            // The narrow look reaches ten times the weapon's best range but at least 50, and no
            // further than the character can see: best range 8 gives 80, best range 3 gives 50,
            // and a derived range of 60 caps the first at 60.
            if (weapon != nullptr)
                out.range = std::min(out.range, std::max(10.0f * weapon->data.weapon.bestRange, 50.0f));
            else
                out.range *= 0.5f;
            out.fieldOfView *= 0.5f;
        }
    } else if (alertLevel == 1) {
        out.range *= 0.5f;
        out.fieldOfView *= 0.5f;
    }
}

// The wide look is used, so a mercenary's limit is half the derived range. A weapon of best range
// 4 allows up to 80 units; without a weapon it is 5.
float CPlayer::GetEngagementRange() const
{
    SSightParameters sight;
    GetSightParameters(sight, false);
    const SItemDefinition* weapon = WeaponSlotItem(*character);
    const float weaponRange = weapon != nullptr ? weapon->data.weapon.bestRange * 20.0f : 5.0f;
    return std::min(sight.range, weaponRange);
}

float CPlayer::GetMaxSpeed() const
{
    if (!treaters.empty())
        return 0.0f;
    if (action != nullptr) {
        const int32_t type = GetInnermostType();
        if (type != CPlayerAction::TYPE_GOTO && type != CPlayerAction::TYPE_GUARD)
            return 0.0f;
    }
    if (!StanceInTable(stance) || !ModeInTable(movementMode))
        return 0.0f;
    float speed = kSpeedTable[stance][movementMode] * 36.0f;
    if (movementMode != 2)
        speed *= float(character->GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_AGILITY)) * 0.003f + 0.7f;
    return speed;
}

float CPlayer::GetTableSpeed(int32_t stance, int32_t movementMode)
{
    return StanceInTable(stance) && ModeInTable(movementMode) ? kSpeedTable[stance][movementMode] : 0.0f;
}

// Modes 5 and 6 have a table speed of 0, which would make the acceleration 0 as well; the fallback
// of 100 keeps the limit above zero.
float CPlayer::GetMaxAcceleration() const
{
    const float acceleration = GetTableSpeed(stance, movementMode) * 100.0f;
    return acceleration < kTiny ? 100.0f : acceleration;
}

// Picks the state by priority: dying, then choking, then the alert level. Dying and choking take
// hold only if the current action can be interrupted; if not, the old state stays and the next
// tick tries again. Listeners hear only of an actual change.
void CPlayer::UpdateBodyState()
{
    const int32_t old = bodyState;
    // Read before InterruptAction, which clears the action and with it the knowledge that the body
    // was on a ladder.
    const bool onLadder = GetInnermostType() == CPlayerAction::TYPE_LADDER_CLIMB;
    if (character->HasFlag(CWorldCharacter::FLAG_DYING)) {
        if (bodyState != BODY_DYING && InterruptAction(INTERRUPT_DYING)) {
            if (onLadder)
                SetAction(new CPlayerActionDyingFallLadder(*combat, *this));
            else
                SetAction(new CPlayerActionDyingFallForward(*combat, *this));
            bodyState = BODY_DYING;
        }
    } else if (character->GetTimer(CWorldCharacter::TIMER_CHOKING) > 0.0f) {
        if (InterruptAction(INTERRUPT_CHOKING)) {
            if (onLadder)
                SetAction(new CPlayerActionDyingFallLadder(*combat, *this));
            bodyState = BODY_CHOKING;
        }
    } else if (alertLevel == 1) {
        bodyState = BODY_CALM;
    } else if (character->GetFaction() == FACTION_NEUTRAL && alertLevel >= 7) {
        bodyState = BODY_ALARMED;
    } else {
        bodyState = BODY_NORMAL;
    }
    if (bodyState != old) {
        for (CPlayerListener* listener : listeners)
            listener->SetIdleVariant(bodyState);
    }
}

// Turns towards the player named by turnToPlayer if that one is alive, otherwise along the walking
// direction. Below 5 units per second the velocity is ignored, so a body that is merely nudged
// keeps its target heading. Needs an entity, which Update makes sure of before the call.
void CPlayer::UpdateFacing(float dt, CCombat& owner)
{
    CMatVector3 direction;
    float threshold = 5.0f;
    const CPlayer* other = turnToPlayer != -1 ? owner.FindPlayer(turnToPlayer) : nullptr;
    if (other != nullptr && other->IsAlive()) {
        other->groundPosition.Subtract(groundPosition, direction);
        threshold = kTiny;
    } else {
        entity->GetVelocity(direction);
    }
    direction.y = 0.0f;
    if (direction.Length() > threshold) {
        const CMatVector3 unit = direction.GetNormalized();
        heading.target = std::atan2(unit.z, unit.x);
    }
    if (!StanceInTable(stance) || !ModeInTable(movementMode))
        return;
    // At 0.8 revolutions per second and dt 0.05 the step is 0.04 of a turn, or 14.4 degrees. A
    // smaller remainder is closed exactly, so the heading does not swing about its target.
    const float step = kTurnTable[stance][movementMode] * 2.0f * kPi * dt;
    // Wrapping the difference picks the shorter way round: from 170 to -170 degrees it is +20, not
    // -340.
    const float difference = WrapAngle(heading.target - heading.current);
    if (std::fabs(difference) <= step)
        heading.current = heading.target;
    else
        heading.current = WrapAngle(heading.current + (difference > 0.0f ? step : -step));
}

// Clothing attributes are summed as hundredths, so a sum of 35 on the matching terrain gives 0.35.
// Without a map placement the terrain is unknown and the previous value stays; a terrain beyond
// the table gives 0.
float CPlayer::ComputeConcealment(const CCombat& owner) const
{
    const SLevelMapPlacement* placement = owner.GetMapPlacement();
    if (placement == nullptr)
        return concealment;
    const uint8_t terrain = GetWorldAreaAtMapPosition(LevelToWorldMapPosition(groundPosition, *placement), *placement);
    if (terrain >= std::size(kTerrainClothingAttribute))
        return 0.0f;
    return float(character->GetInventory().SumClothingAttribute(kTerrainClothingAttribute[terrain])) * 0.01f;
}

// Works from the weakest rule to the strongest, each later one overriding the earlier: mode 4 by
// default, a walk's own choice once its first tick is over, then 5 for choking or treatment, and
// last 6 for entering a ladder or dying. Within a walk, injury comes before stance, and stance
// before the mode the action asks for.
void CPlayer::UpdateMovementMode()
{
    int32_t mode = 4;
    CPlayerAction* inner = action != nullptr ? action->GetInnermostAction() : nullptr;
    if (inner != nullptr && inner->GetType() == CPlayerAction::TYPE_GOTO && !inner->IsFirstTick()) {
        if (IsBadlyHurt()) {
            mode = 3;
        } else if (stance == STANCE_AIMING || stance == STANCE_DUCKED) {
            mode = 1;
        } else {
            mode = inner->GetActionDetail();
            if (character->GetPoints(CWorldCharacter::POINTS_STAMINA) < kTiny && mode != 1) {
                Post(*character, kEventExhausted, groundPosition, kEventDelay);
                mode = 1;
            }
        }
    }
    if (character->IsChoking() || !treaters.empty())
        mode = 5;
    if ((inner != nullptr && inner->GetType() == CPlayerAction::TYPE_LADDER_ENTER) ||
        character->HasFlag(CWorldCharacter::FLAG_DYING))
        mode = 6;
    // A walk's detail is the one value here that is not a constant; anything outside the tables
    // falls back to the default.
    if (!ModeInTable(mode))
        mode = 4;
    if (mode != movementMode) {
        movementMode = mode;
        if (entity != nullptr) {
            entity->SetMaxSpeed(GetMaxSpeed());
            entity->SetMaxAcceleration(GetMaxAcceleration());
        }
    }
}

// GetMaxSpeed depends on stance, action and treaters as well as on the mode, so the limits are
// written again here even if the mode has not changed.
void CPlayer::ComeToRest()
{
    if (entity == nullptr)
        return;
    entity->Rest();
    entity->SetMaxSpeed(GetMaxSpeed());
    entity->SetMaxAcceleration(GetMaxAcceleration());
}

// Advances the player by one tick. The first part, down to the body points, runs for the dead as
// well; the rest needs a living player and, from the facing on, an entity. The order is part of
// the contract: the character's own update comes before the body state that reads its flags, and
// the action's tick before the movement mode that depends on which action is left.
void CPlayer::Update(float dt, CCombat& owner)
{
    const bool merc = character->GetFaction() == FACTION_MERCENARIES;
    // TickNoise advances this clock further down, so the light is sampled anew only once more than
    // 0.2 seconds have passed.
    if (merc && time > 0.2f) {
        exposure = owner.GetLighting().GetExposure(*this);
        time = 0.0f;
    }
    character->GetEvents().Update(dt, listeners);
    if (!character->HasFlag(CWorldCharacter::FLAG_DEAD) && !character->HasFlag(CWorldCharacter::FLAG_DYING) &&
        sensor != nullptr)
        sensor->Update(dt, SPlayerState(*this), owner);
    TickNoise(dt);

    if (entity != nullptr)
        entity->GetPosition(position);
    else
        position = bodySamplePoints.GetBodyPosition();
    // Only a walking body is put on the probed floor. In any other move state its height comes
    // from the entity, and probing would pull it down to the ground below.
    groundPosition = entity != nullptr && entity->GetMoveState() == kNavMoveWalking ? ProbeFloor(position) : position;

    bodySamplePoints.stance = stance;
    CMatMatrix33 rotation;
    MatMatrix33RotationAboutCoordinateAxis(rotation, 1, heading.current);
    bodySamplePoints.transform = CMatMatrix43(rotation, groundPosition);
    bodySamplePoints.Update();

    if (!IsAlive())
        return;

    const int32_t oldHealth = MatRoundToInt(character->GetPoints(CWorldCharacter::POINTS_HEALTH));
    const uint32_t oldFlags = character->GetFlags();
    const int32_t activity = action != nullptr ? action->GetInnermostAction()->GetType() : 30;
    character->Update(dt, activity, movementMode != 0);
    const int32_t newHealth = MatRoundToInt(character->GetPoints(CWorldCharacter::POINTS_HEALTH));
    // The values are compared around the character's own update alone, so a hit that ReceiveDamage
    // has already shown is not reported again. A drop from 80 to 78 is shown as 2, together with
    // the flags that arose in this step.
    if (newHealth != oldHealth)
        ShowDamage(oldHealth - newHealth, character->GetFlags() & ~oldFlags);

    UpdateBodyState();

    if (entity != nullptr) {
        // A dying body is taken out of walking, and one that is no longer dying is put back. Other
        // move states are left alone, so a body is not torn out of them here.
        if (bodyState == BODY_DYING) {
            if (entity->GetMoveState() == kNavMoveWalking)
                entity->SetMoveState(kNavMoveExcluded);
        } else if (entity->GetMoveState() == kNavMoveExcluded) {
            entity->SetMoveState(kNavMoveWalking);
        }
    }

    // Die uses the strongest push recorded since the last tick, so it has to come before the reset
    // below.
    if (character->HasFlag(CWorldCharacter::FLAG_DEAD)) {
        Die(hitImpulse, hitZone, owner);
        return;
    }
    hitImpulse = CMatVector3();
    hitZone = 1;
    if (!IsAlive() || entity == nullptr)
        return;

    UpdateFacing(dt, owner);
    avoidance.Update(dt, *this, owner);

    if (merc) {
        camouflage = float(character->GetInventory().SumClothingAttribute(0)) * 0.01f;
        concealment = ComputeConcealment(owner);
    } else {
        camouflage = 0.0f;
        concealment = 0.0f;
    }

    if (action != nullptr) {
        // An action may install another in its tick; only the ticked one ends.
        CPlayerAction* ticked = action;
        const int32_t result = ticked->Tick(dt, character->GetEvents(), listeners);
        if (result != CPlayerAction::RESULT_RUNNING && action == ticked)
            SetAction(nullptr);
    } else {
        // An idle body that shows no weapon but has one in its slot starts to take it up, though
        // only while normal or calm. Setting the command kind also keeps the idle animation from
        // being refreshed in this tick.
        if (weaponCategory == WEAPON_CATEGORY_NONE && (bodyState == BODY_NORMAL || bodyState == BODY_CALM) &&
            WeaponSlotItem(*character) != nullptr) {
            SetAction(new CPlayerActionChangeArmament(owner, *this, false));
            nextCommandKind = CPlayerCommand::ChangeArmament;
        }
        if (nextCommandKind == COMMAND_NONE) {
            for (CPlayerListener* listener : listeners)
                listener->RefreshIdleAnimation();
        }
    }

    UpdateMovementMode();

    CMatVector3 velocity;
    entity->GetVelocity(velocity);
    // Nothing to do and all but stopped, or at the stop point: the walk is
    // over. The crowd's push-apart would otherwise keep a body that stopped
    // near others creeping about its target for ever; on long frames the
    // crowd steps over the point, back and forth, and never slows down.
    if (action == nullptr && entity->GetMoveState() == kNavMoveWalking && !entity->IsAtRest()) {
        CMatVector3 stop;
        entity->GetMoveTarget(stop);
        // At 40 units per second and dt 0.05 the next step is 2 units, so the body rests once it
        // is within 2.25 of the stop point, measured on the ground plane.
        const float speed = velocity.Length();
        if (speed < kRestSpeed || std::hypot(stop.x - position.x, stop.z - position.z) <= speed * dt + kStopReach)
            ComeToRest();
    }
    for (CPlayerListener* listener : listeners)
        listener->UpdateMotion(groundPosition, velocity, heading.current, heading.target, movementMode);
}

// Reads everything into locals first and takes it over only when all of it has been read and
// checked, so a failed load leaves the player as it was. The constructor turns a failure into
// loadFailed.
bool CPlayer::Load(CBaseStreamIn& stream, uint16_t version)
{
    int32_t loadedStance = 0;
    int32_t loadedAlert = 0;
    int32_t loadedBody = 0;
    int32_t loadedMode = 0;
    uint32_t loadedTotal = 0;
    uint8_t loadedGuard = 0;
    uint32_t loadedFlags = 0;
    if (!BaseReadChecked(stream, loadedStance) || !BaseReadChecked(stream, loadedAlert) ||
        !BaseReadChecked(stream, loadedBody) || !BaseReadChecked(stream, loadedMode))
        return false;
    // Version 1 has no damage total, and versions below 3 have no avoidance requests; for these
    // the total becomes 0 and no requests are added.
    if (version >= 2 && !BaseReadChecked(stream, loadedTotal))
        return false;
    if (!BaseReadChecked(stream, loadedGuard) || !BaseReadChecked(stream, loadedFlags))
        return false;
    // Stance and mode index the speed and turn tables, so values outside them fail the load
    // instead of being corrected.
    if (!StanceInTable(loadedStance) || loadedBody < BODY_NORMAL || loadedBody > BODY_DYING ||
        !ModeInTable(loadedMode))
        return false;
    std::vector<int32_t> sources;
    std::vector<int32_t> charges;
    for (std::vector<int32_t>* list : {&sources, &charges}) {
        uint32_t count = 0;
        if (!BaseReadCheckedCount(stream, count, sizeof(int32_t)))
            return false;
        list->resize(count);
        for (int32_t& value : *list) {
            if (!BaseReadChecked(stream, value))
                return false;
        }
    }
    SPlayerAvoidance loadedAvoidance;
    if (version >= 3) {
        uint32_t count = 0;
        // One request takes 16 bytes: the id and three coordinates of four bytes each.
        if (!BaseReadCheckedCount(stream, count, 4 * sizeof(int32_t)))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t key = 0;
            CMatVector3 point;
            if (!BaseReadChecked(stream, key) || !BaseReadChecked(stream, point.x) ||
                !BaseReadChecked(stream, point.y) || !BaseReadChecked(stream, point.z))
                return false;
            loadedAvoidance.SetRequest(key, point);
        }
    }
    stance = loadedStance;
    alertLevel = loadedAlert;
    // Kept, so that the loaded body turns and walks in its first tick as
    // the saved one does, and a dead one, which no tick recomputes, keeps
    // the mode it died in.
    movementMode = loadedMode;
    bodyState = loadedBody;
    damageTotal = loadedTotal;
    guardWhenIdle = loadedGuard != 0;
    stateFlags = loadedFlags;
    damageSources.insert(damageSources.end(), sources.begin(), sources.end());
    plantedCharges.insert(plantedCharges.end(), charges.begin(), charges.end());
    for (const SPlayerAvoidance::SRequest& request : loadedAvoidance.requests)
        avoidance.SetRequest(request.requesterId, request.push);
    // A dead character has no body to walk.
    if (!IsAlive() && entity != nullptr) {
        entity->Release();
        entity = nullptr;
    }
    return true;
}

// Writes the newest layout without conditions. A field added here needs the same place in Load, a
// higher version and a version test there, so that older data can still be read.
bool CPlayer::Save(CBaseStreamOut& stream) const
{
    stream.WriteInt32(stance);
    stream.WriteInt32(alertLevel);
    stream.WriteInt32(bodyState);
    stream.WriteInt32(movementMode);
    stream.WriteUInt32(damageTotal);
    stream.WriteBool(guardWhenIdle);
    stream.WriteUInt32(stateFlags);
    for (const std::vector<int32_t>* list : {&damageSources, &plantedCharges}) {
        stream.WriteUInt32(uint32_t(list->size()));
        for (const int32_t value : *list)
            stream.WriteInt32(value);
    }
    const auto& requests = avoidance.requests;
    stream.WriteUInt32(uint32_t(requests.size()));
    for (const SPlayerAvoidance::SRequest& request : requests) {
        stream.WriteInt32(request.requesterId);
        stream.WriteFloat(request.push.x);
        stream.WriteFloat(request.push.y);
        stream.WriteFloat(request.push.z);
    }
    return true;
}

// The experience event carries the amount actually added, which may differ from the base, and goes
// out without delay. The event for a gained level follows it, 0.2 seconds later, and the result
// tells the caller whether there was one.
bool AwardExperience(CPlayer& player, int32_t base, CCombat& combat)
{
    CWorldCharacter& character = player.GetCharacter();
    int32_t added = 0;
    const bool gained = character.GetExperience().AwardExperience(character, base, &added);
    // Through the combat's dispatch, so that the other mercenaries hear of
    // a level gained.
    CCombatCommentary& dispatch = combat.GetCommentary();
    dispatch.OnCharacterEvent(player, combat,
                              std::make_unique<CPlayerEvent>(kEventExperience, player.GetGroundPosition(), added, 0.0f));
    if (gained) {
        dispatch.OnCharacterEvent(player, combat,
                                  std::make_unique<CPlayerEvent>(CCombatCommentary::EVENT_LEVEL_GAINED,
                                                                 player.GetGroundPosition(), kEventDelay));
    }
    return gained;
}

}  // namespace Logic::Kv
