/*
 * Runs a character's timed interactions with people and level items. Begin tests whether the
 * action can start and queues the walking, turning and stance steps around it. Update does the
 * work itself and, in the longer actions, waits for durationReached. Targets are kept as ids and
 * looked up again on each pass, because a patient, mine or container may vanish while the
 * character walks or works. The tool actions share one pattern: test the chance, wait, roll the
 * skill, spend a charge, then either finish or Reset and try again. Outcomes leave as events,
 * statistics and an experience reward.
 */
#include "logic/tactical/PlayerActionInteract.h"

#include "logic/ai/BrainRecords.h"
#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionArmament.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "logic/world/PerceptionNoise.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldCharacterStatistics.h"
#include "navigation/NavMoveEntities.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Logic::Kv {
namespace {

// Tool types of the items held in the second hand.
enum : int32_t {
    TOOL_MEDIKIT = 0,
    TOOL_MINE = 2,
    TOOL_DEFUSE = 3,
    TOOL_EXPLOSIVE = 4,
    TOOL_TOOL = 6,
};

// Derived values that give the chance of a tool's work.
enum : int32_t {
    DERIVED_TREATMENT = 11,
    DERIVED_REPAIR = 12,
    DERIVED_DEFUSE = 13,
    DERIVED_MINE = 17,
    DERIVED_EXPLOSIVE = 18,
};

// Statistics of the acting character.
enum : int32_t {
    STAT_PATIENT_RESCUED = 18,
    STAT_HEALED_SOMETHING = 19,
    STAT_TREATMENTS = 20,
    STAT_TREATMENTS_FAILED = 21,
    STAT_HEALTH_GIVEN = 22,
    STAT_REPAIRS = 23,
    STAT_REPAIRS_FAILED = 24,
    STAT_REPAIR_POINTS = 25,
    STAT_DISARMED = 26,
    STAT_DISARM_FAILED = 27,
    STAT_MINES_PLANTED = 28,
    STAT_MINE_FAILED = 29,
    STAT_EXPLOSIVES_PLANTED = 30,
    STAT_EXPLOSIVES_FAILED = 31,
    STAT_RESCUES = 40,
};

// Distances at which an approach counts as done: widest for people, narrower for mines, tightest
// for the access spots of containers and explosives.
constexpr float kInterceptTolerance = 10.0f;
constexpr float kMineTolerance = 5.0f;
constexpr float kSpotTolerance = 1.5f;
// The float epsilon: stand and look-at points no further apart than this on the ground plane give
// no direction to turn to.
constexpr float kSameSpot = 1.1920929e-7f;
constexpr int32_t kBackpackSlots = 18;

// The kind-3 item in the second hand when it is of the tool type.
const SItemDefinition* HeldTool(const CCombat& combat, const CPlayer& player, int32_t toolType)
{
    // The item is looked up afresh on each call, so a caller sees at once when the hand has been
    // emptied or holds something else.
    const CItemStack& stack =
        player.GetCharacter().GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_HAND);
    if (stack.id == CItemStack::EMPTY_ID)
        return nullptr;
    const SItemDefinition* definition = FindItemDefinition(combat.GetItemTable(), stack.id);
    // The kind is tested first, so data.item is read only for items of that kind.
    if (definition == nullptr || definition->kind != ITEM_KIND_ITEM || definition->data.item.type != toolType)
        return nullptr;
    return definition;
}

// The chance of the tool's work against its Requirement; 0 without it.
int32_t ToolChance(const CCombat& combat, const CPlayer& player, int32_t toolType, int32_t derived)
{
    const SItemDefinition* tool = HeldTool(combat, player, toolType);
    if (tool == nullptr)
        return 0;
    // The fraction is cut off, and callers take 0 as "cannot do it": a derived value of 0.8
    // becomes 0 and refuses the work, 1.2 becomes 1 and allows it.
    return int32_t(player.GetCharacter().GetDerivedValue(derived, float(tool->data.item.requirement)));
}

bool IsGone(const CPlayer* player)
{
    // The dying flag is not tested here, because Heal still treats such a patient and credits the
    // rescue.
    return player == nullptr || !player->IsAlive() || player->GetCharacter().HasFlag(CWorldCharacter::FLAG_DEAD);
}

// The item when it is of the combat item type.
CCombatItem* FindItemOfType(CCombat& combat, int32_t id, int32_t type)
{
    CCombatItem* item = combat.FindCombatItem(id);
    return item != nullptr && item->GetType() == type ? item : nullptr;
}

void AddStatistic(CPlayer& player, int32_t id, int32_t amount)
{
    player.GetCharacter().GetStatistics().Add(id, amount);
}

}  // namespace

int32_t ChooseAccessSpot(const CPlayer& player, const std::vector<SInteractionSegment>& spots)
{
    CNavMoveEntity* entity = player.GetEntity();
    // The path lengths come from the crowd entity, so without one no spot can be compared.
    if (entity == nullptr)
        return -1;
    int32_t best = -1;
    // Starting from the "no path" length with a strict comparison means an unreachable spot never
    // wins, and the first of equal spots is kept. Lengths of 40, 25 and 25 give index 1.
    float bestLength = CNavMoveEntity::kNoPathLength;
    for (size_t i = 0; i < spots.size(); ++i) {
        const float length = entity->GetPathLengthTo(spots[i].stand);
        if (length < bestLength) {
            bestLength = length;
            best = int32_t(i);
        }
    }
    return best;
}

// --- Tool work --------------------------------------------------------------

CPlayerActionToolWork::CPlayerActionToolWork(CCombat& combat, CPlayer& player, float duration, int32_t type,
                                             int32_t endEvent)
    : CPlayerAction(combat, player, duration, type), endEvent(endEvent)
{
}

void CPlayerActionToolWork::Post(CCharacterEventQueue& events, int32_t id, int32_t value) const
{
    events.PostEventAt(id, player->GetGroundPosition(), value);
}

// Needs no queue from the caller, so Reset, which is given none, can still post.
void CPlayerActionToolWork::PostOwn(int32_t id, int32_t value) const
{
    Post(player->GetCharacter().GetEvents(), id, value);
}

// Queues only the way in, in the order it is carried out. The caller must add QueueRestore itself,
// as Disarm and PlantMine do, or the character stays kneeling with its weapon away.
void CPlayerActionToolWork::QueueApproach(const CMatVector3& point, float tolerance, int32_t stance)
{
    PushPre(new CPlayerActionGoto(*combat, *player, point, 0, tolerance));
    PushPre(new CPlayerActionChangeArmament(*combat, *player, true));
    PushPre(new CPlayerActionTakeStance(*combat, *player, stance));
}

void CPlayerActionToolWork::QueueRestore()
{
    // The stance is read now, while the approach is only queued, so the character gets back the
    // one it had at the start. Called after kneeling, this would restore the kneeling stance.
    PushPost(new CPlayerActionTakeStance(*combat, *player, player->GetStance()));
    PushPost(new CPlayerActionChangeArmament(*combat, *player, false));
}

void CPlayerActionToolWork::Reset()
{
    // After a failed roll durationReached is already true, so a retry posts no end event, only the
    // failure events of the caller. The end event goes out here when the work is broken off early.
    if (!durationReached)
        PostOwn(endEvent, GetEventValue());
    CPlayerAction::Reset();
}

void CPlayerActionToolWork::End(CCharacterEventQueue& events)
{
    // Unlike Reset, this posts whether or not the time had run out, and into the queue it is
    // given.
    Post(events, endEvent, GetEventValue());
    CPlayerAction::End(events);
}

// --- Heal -------------------------------------------------------------------

CPlayerActionHeal::CPlayerActionHeal(CCombat& combat, CPlayer& player, int32_t patientId)
    : CPlayerActionToolWork(combat, player, 5.0f, TYPE, EVENT_ENDED), patientId(patientId)
{
}

CPlayerActionHeal::~CPlayerActionHeal()
{
    // The patient was handed a pointer to this action. Without the release it would keep that
    // pointer after the action is destroyed. EndTreatment clears the flag, so a treatment already
    // ended is not released again here.
    if (registered)
        EndTreatment();
}

int32_t CPlayerActionHeal::Chance() const
{
    return ToolChance(*combat, *player, TOOL_MEDIKIT, DERIVED_TREATMENT);
}

int32_t CPlayerActionHeal::Begin(CCharacterEventQueue& /*events*/)
{
    // A patient that is not found or an empty hand fails silently; EVENT_CANNOT is kept for a
    // healer who has the medikit but not the ability.
    if (combat->FindPlayer(patientId) == nullptr || HeldTool(*combat, *player, TOOL_MEDIKIT) == nullptr)
        return RESULT_FAILED;
    if (Chance() == 0) {
        PostOwn(EVENT_CANNOT);
        return RESULT_FAILED;
    }
    // Only the walk is queued here, by id because the patient may move. Turning, hiding the weapon
    // and kneeling wait for the first Update, when the healer has arrived.
    PushPre(new CPlayerActionIntercept(*combat, *player, patientId, 0, kInterceptTolerance));
    QueueRestore();
    return RESULT_RUNNING;
}

int32_t CPlayerActionHeal::Update(float /*dt*/, CCharacterEventQueue& events, const PlayerListenerList& listeners)
{
    const SItemDefinition* medikit = HeldTool(*combat, *player, TOOL_MEDIKIT);
    // Tested on each pass, not only in Begin. When a failed try has used the last charge, the next
    // pass finds no medikit and ends the action with EVENT_CANNOT.
    if (medikit == nullptr || Chance() == 0) {
        PostOwn(EVENT_CANNOT);
        return RESULT_FAILED;
    }
    CPlayer* patient = combat->FindPlayer(patientId);
    if (IsGone(patient))
        return RESULT_FAILED;
    CWorldCharacter& treated = patient->GetCharacter();
    // The arrival step, run once. It registers with the patient before any work, so that every
    // later way out has something to release, and queues the steps that come before the treatment.
    if (treating == 0) {
        patient->AddTreater(this);
        registered = true;
        player->SetTurnToPlayer(treated.GetId());
        PushPre(new CPlayerActionRotateTo(*combat, *player, patientId));
        PushPre(new CPlayerActionChangeArmament(*combat, *player, true));
        PushPre(new CPlayerActionTakeStance(*combat, *player, CPlayer::STANCE_DUCKED));
        treating = 1;
        // The clock starts over, so the full duration counts from the arrival and earlier time is
        // not credited.
        elapsed = 0.0f;
        durationReached = false;
        return RESULT_RUNNING;
    }
    NotifyListeners(listeners);
    // Set on every pass rather than once, because a failed try clears it below while the treatment
    // goes on.
    treated.SetFlags(treated.GetFlags() | kTreatedFlag);
    if (!durationReached)
        return RESULT_RUNNING;

    // Read before the charge is used: the last charge takes the kit away.
    const int32_t variant = medikit->data.item.subType;
    const int32_t efficiency = medikit->data.item.efficiency;
    const int32_t requirement = medikit->data.item.requirement;
    CWorldCharacter& healer = player->GetCharacter();
    const bool success = healer.RollSkillCheck(CWorldCharacter::CHECK_TREATMENT, float(requirement)) > 0;
    // The charge is spent whether the roll succeeds or fails, and the weight must follow since the
    // kit may be gone.
    healer.GetInventory().UseItemCharge();
    healer.GetInventory().UpdateTotalWeight();
    if (!success) {
        // The work starts over, but treating stays 1: the next pass goes straight back to work
        // without registering or kneeling a second time.
        Reset();
        Post(events, EVENT_FAILED);
        PostOwn(EVENT_TRY_FAILED);
        AddStatistic(*player, STAT_TREATMENTS_FAILED, 1);
        treated.SetFlags(treated.GetFlags() & ~kTreatedFlag);
        return RESULT_RUNNING;
    }
    // Read before the healing, so the rescue is judged by the state in which the healer found the
    // patient.
    const bool wasDying = treated.HasFlag(CWorldCharacter::FLAG_DYING);
    // The variants build on each other: 2 stops bleeding, 3 also heals wounds. A variant 3 kit
    // with efficiency 30, used on a bleeding and wounded patient who lacks 12 health, earns 20 +
    // 40 + 12 = 72 experience.
    if (variant >= 2 && treated.HasFlag(CWorldCharacter::FLAG_BLEEDING)) {
        treated.StopBleeding();
        experienceReward += kBleedingReward;
    }
    if (variant >= 3 && treated.HasFlag(CWorldCharacter::FLAG_WOUNDED)) {
        treated.HealWounds();
        experienceReward += kWoundReward;
    }
    // Measured after bleeding and wounds are dealt with, so the gap takes in any change these
    // made.
    const int32_t missing = treated.GetCurrentMaximum(CWorldCharacter::POINTS_HEALTH) -
                            int32_t(treated.GetPoints(CWorldCharacter::POINTS_HEALTH));
    const int32_t amount = std::min(efficiency, missing);
    // With nothing to heal the treatment still succeeds, but no healing is given. The test also
    // guards the unsigned cast, which would turn -3 into 4294967293.
    if (amount > 0) {
        patient->ReceiveHealing(uint32_t(amount));
        experienceReward += amount;
    }
    Post(events, EVENT_HEALED);
    PostOwn(EVENT_SUCCESS);
    AddStatistic(*player, STAT_TREATMENTS, 1);
    // Held at 0 or above, so a patient over the current maximum cannot lower the total.
    AddStatistic(*player, STAT_HEALTH_GIVEN, std::max(amount, 0));
    if (amount > 0)
        AddStatistic(*player, STAT_HEALED_SOMETHING, 1);
    // The rescue is counted twice, once for the patient who was saved and once for the healer.
    if (wasDying) {
        AddStatistic(*patient, STAT_PATIENT_RESCUED, 1);
        AddStatistic(*player, STAT_RESCUES, 1);
    }
    EndTreatment();
    return RESULT_DONE;
}

// Called on success, from End and from the destructor. The patient is looked up again because it
// may have left the combat; then only registered is cleared.
void CPlayerActionHeal::EndTreatment()
{
    registered = false;
    if (CPlayer* patient = combat->FindPlayer(patientId)) {
        patient->RemoveTreater(this);
        CWorldCharacter& treated = patient->GetCharacter();
        treated.SetFlags(treated.GetFlags() & ~kTreatedFlag);
    }
}

void CPlayerActionHeal::End(CCharacterEventQueue& events)
{
    EndTreatment();
    // Takes back the turn target set on arrival; otherwise the healer would keep a patient to face
    // after the work.
    player->SetTurnToPlayer(-1);
    CPlayerActionToolWork::End(events);
}

void CPlayerActionHeal::NotifyListener(CPlayerListener& listener)
{
    // The second value tells a listener that the healer is treating itself.
    listener.OnHealStarted(duration, patientId == player->GetId());
}

// --- Repair -----------------------------------------------------------------

CPlayerActionRepair::CPlayerActionRepair(CCombat& combat, CPlayer& player, int32_t ownerId)
    : CPlayerActionToolWork(combat, player, 5.0f, TYPE, EVENT_ENDED), ownerId(ownerId)
{
}

CPlayerActionRepair::~CPlayerActionRepair()
{
    if (registered)
        EndTreatment();
}

// Sorts the refusals in two: EVENT_CANNOT when the repairer or its tool is not good enough,
// silence when there is no owner, tool, weapon or damage to work on. Begin and Update both go
// through it.
bool CPlayerActionRepair::CanRepair(CCharacterEventQueue* events) const
{
    const CPlayer* owner = combat->FindPlayer(ownerId);
    const SItemDefinition* tool = HeldTool(*combat, *player, TOOL_TOOL);
    if (owner == nullptr || tool == nullptr)
        return false;
    auto cannot = [&]() {
        // The queue pointer serves only as a switch for reporting; the event itself goes to the
        // character's own queue.
        if (events != nullptr)
            PostOwn(EVENT_CANNOT);
        return false;
    };
    // Compared without cutting off the fraction, unlike ToolChance: a value of 0.5 is enough here,
    // while it would refuse a treatment.
    if (player->GetCharacter().GetDerivedValue(DERIVED_REPAIR, float(tool->data.item.requirement)) <= 0.0f)
        return cannot();
    const CWorldCharacterInventory& inventory = owner->GetCharacter().GetInventory();
    const SItemWeaponData* weapon = inventory.GetWeaponData();
    // A quality of 0 or less also has to be turned away because the percentage below divides by
    // it.
    if (weapon == nullptr || weapon->quality <= 0)
        return false;
    // Condition is measured against quality, and equal means undamaged. With quality 80 and
    // condition 50 the whole-number division gives 62, so the damage is 38 per cent: a tool of
    // efficiency 38 will do, one of 37 is refused.
    const int32_t condition = inventory.GetEquipment(CWorldCharacterInventory::SLOT_WEAPON).condition;
    if (condition >= weapon->quality)
        return false;
    // The tool must reach the weapon's damage in per cent.
    if (int64_t(tool->data.item.efficiency) < 100 - int64_t(condition) * 100 / weapon->quality)
        return cannot();
    return true;
}

int32_t CPlayerActionRepair::Begin(CCharacterEventQueue& events)
{
    if (!CanRepair(&events))
        return RESULT_FAILED;
    PushPre(new CPlayerActionIntercept(*combat, *player, ownerId, 0, kInterceptTolerance));
    QueueRestore();
    return RESULT_RUNNING;
}

int32_t CPlayerActionRepair::Update(float /*dt*/, CCharacterEventQueue& events, const PlayerListenerList& listeners)
{
    // This also ends the action when the weapon has been brought to full condition, or taken away,
    // in the meantime.
    if (!CanRepair(&events))
        return RESULT_FAILED;
    // CanRepair has just found the owner, the tool and the weapon, so the rest of this pass uses
    // them without testing again. The check must therefore stay ahead of them.
    CPlayer& owner = *combat->FindPlayer(ownerId);
    // The same single arrival step as in Heal, but no flag is set on the owner.
    if (arrived == 0) {
        owner.AddTreater(this);
        registered = true;
        player->SetTurnToPlayer(owner.GetCharacter().GetId());
        PushPre(new CPlayerActionRotateTo(*combat, *player, ownerId));
        PushPre(new CPlayerActionChangeArmament(*combat, *player, true));
        PushPre(new CPlayerActionTakeStance(*combat, *player, CPlayer::STANCE_DUCKED));
        arrived = 1;
        elapsed = 0.0f;
        durationReached = false;
        return RESULT_RUNNING;
    }
    NotifyListeners(listeners);
    if (!durationReached)
        return RESULT_RUNNING;

    CWorldCharacter& repairer = player->GetCharacter();
    const SItemDefinition* tool = HeldTool(*combat, *player, TOOL_TOOL);
    // The requirement is read for the roll before the charge is spent, since the last charge can
    // take the tool out of the hand.
    const bool success = repairer.RollSkillCheck(CWorldCharacter::CHECK_TOOL, float(tool->data.item.requirement)) > 0;
    repairer.GetInventory().UseItemCharge();
    repairer.GetInventory().UpdateTotalWeight();
    if (!success) {
        Reset();
        Post(events, EVENT_FAILED);
        PostOwn(EVENT_TRY_FAILED);
        AddStatistic(*player, STAT_REPAIRS_FAILED, 1);
        return RESULT_RUNNING;
    }
    CWorldCharacterInventory& inventory = owner.GetCharacter().GetInventory();
    const int32_t quality = inventory.GetWeaponData()->quality;
    CItemStack& weapon = *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0);
    // Skill is scaled to the weapon's quality, and the reward is scaled back to per cent. With
    // quality 80, condition 50 and a mechanics skill of 50, skill allows about 40 points, but the
    // gap limits them to 30. Condition becomes 80 and the reward is 30 / 0.8 = 37.5, cut to 37.
    const float scale = float(quality) * 0.01f;
    const int32_t skill = int32_t(scale * float(repairer.GetSkill(CWorldCharacter::SKILL_MECHANICS)));
    const int32_t points = std::min(skill, quality - int32_t(weapon.condition));
    // Added in 32 bits and clamped before it is stored, because the condition field holds only 16
    // bits.
    weapon.condition = int16_t(std::clamp(int32_t(weapon.condition) + points, 0, int32_t(INT16_MAX)));
    experienceReward += int32_t(float(points) / scale);
    Post(events, EVENT_REPAIRED);
    PostOwn(EVENT_SUCCESS);
    AddStatistic(*player, STAT_REPAIRS, 1);
    AddStatistic(*player, STAT_REPAIR_POINTS, points);
    EndTreatment();
    return RESULT_DONE;
}

void CPlayerActionRepair::EndTreatment()
{
    // Cleared even when the owner can no longer be found, so the destructor does not try again.
    registered = false;
    if (CPlayer* owner = combat->FindPlayer(ownerId))
        owner->RemoveTreater(this);
}

void CPlayerActionRepair::End(CCharacterEventQueue& events)
{
    EndTreatment();
    player->SetTurnToPlayer(-1);
    CPlayerActionToolWork::End(events);
}

void CPlayerActionRepair::NotifyListener(CPlayerListener& listener)
{
    listener.OnRepairStarted(duration, ownerId == player->GetId());
}

// --- Disarm -----------------------------------------------------------------

CPlayerActionDisarm::CPlayerActionDisarm(CCombat& combat, CPlayer& player, int32_t mineId)
    : CPlayerActionToolWork(combat, player, 6.17f, TYPE, EVENT_ENDED), mineId(mineId)
{
}

int32_t CPlayerActionDisarm::Chance(const CCombatItem& mine) const
{
    // Rests on the difficulty of the mine, not on the requirement of a tool. The fraction is cut
    // off here too, so anything below 1 counts as no chance.
    return int32_t(player->GetCharacter().GetDerivedValue(DERIVED_DEFUSE, float(mine.GetDifficulty())));
}

int32_t CPlayerActionDisarm::Begin(CCharacterEventQueue& /*events*/)
{
    const CCombatItem* mine = FindItemOfType(*combat, mineId, COMBAT_ITEM_MINE);
    if (mine == nullptr)
        return RESULT_FAILED;
    if (Chance(*mine) == 0) {
        PostOwn(EVENT_CANNOT);
        return RESULT_FAILED;
    }
    // A mine stays where it is, so the whole approach is queued at once and Update needs no
    // arrival step as in Heal and Repair.
    QueueApproach(mine->GetPosition(), kMineTolerance, CPlayer::STANCE_DUCKED);
    QueueRestore();
    return RESULT_RUNNING;
}

int32_t CPlayerActionDisarm::Update(float /*dt*/, CCharacterEventQueue& events, const PlayerListenerList& listeners)
{
    // The mine may have gone off or been removed during the walk or between two tries.
    const CCombatItem* mine = FindItemOfType(*combat, mineId, COMBAT_ITEM_MINE);
    if (mine == nullptr)
        return RESULT_FAILED;
    if (Chance(*mine) == 0) {
        PostOwn(EVENT_CANNOT);
        return RESULT_FAILED;
    }
    NotifyListeners(listeners);
    if (!durationReached)
        return RESULT_RUNNING;
    CWorldCharacter& character = player->GetCharacter();
    const bool success = character.RollSkillCheck(CWorldCharacter::CHECK_EXPLOSIVE, float(mine->GetDifficulty())) > 0;
    // Spent on success and failure alike. The weight is updated separately in each branch, because
    // on success the recovered mine has to be counted as well.
    character.GetInventory().UseItemCharge();
    if (!success) {
        character.GetInventory().UpdateTotalWeight();
        Reset();
        Post(events, EVENT_FAILED);
        PostOwn(EVENT_TRY_FAILED);
        AddStatistic(*player, STAT_DISARM_FAILED, 1);
        return RESULT_RUNNING;
    }
    // With no mine item in the table nothing is picked up; the mine is
    // gone all the same.
    if (const SItemDefinition* item = FindItemByTypeAndSubType(combat->GetItemTable(), TOOL_MINE, 0))
        character.GetInventory().AddItem(item->id, false);
    character.GetInventory().UpdateTotalWeight();
    Post(events, EVENT_DISARMED);
    // Must be read before the mine is removed, as the pointer is of no use afterwards. A mine
    // whose value is the character's own faction earns nothing, any other 100.
    const bool foreign = mine->GetValue() != player->GetFaction();
    combat->RemoveCombatItem(mineId);
    if (foreign)
        experienceReward += kForeignMineReward;
    PostOwn(EVENT_SUCCESS);
    AddStatistic(*player, STAT_DISARMED, 1);
    return RESULT_DONE;
}

void CPlayerActionDisarm::NotifyListener(CPlayerListener& listener)
{
    listener.OnDisarmMine(duration);
}

// --- AccessContainer --------------------------------------------------------

CPlayerActionAccessContainer::CPlayerActionAccessContainer(CCombat& combat, CPlayer& player, int32_t containerId)
    : CPlayerAction(combat, player, 1.0f, TYPE), containerId(containerId)
{
}

int32_t CPlayerActionAccessContainer::Begin(CCharacterEventQueue& /*events*/)
{
    const CCombatItem* container = FindItemOfType(*combat, containerId, COMBAT_ITEM_CONTAINER);
    if (container == nullptr)
        return RESULT_FAILED;
    std::vector<SInteractionSegment> spots;
    container->GetInteractionPoints(spots);
    // A negative result means that no spot can be walked to, and the action fails before anything
    // is queued.
    const int32_t best = ChooseAccessSpot(*player, spots);
    if (best < 0)
        return RESULT_FAILED;
    const SInteractionSegment& spot = spots[size_t(best)];
    PushPre(new CPlayerActionGoto(*combat, *player, spot.stand, 0, kSpotTolerance));
    // Facing a point straight above or below the stand means nothing; any
    // other look-at point is turned to.
    const float dx = spot.target.x - spot.stand.x;
    const float dz = spot.target.z - spot.stand.z;
    if (std::sqrt(dx * dx + dz * dz) > kSameSpot)
        PushPre(new CPlayerActionRotateTo(*combat, *player, spot.target));
    // Height decides the stance. A look-at point 5 above the stand, or below it, is reached
    // kneeling; one 10 above is reached in the stance the character already has. Only the kneeling
    // case needs a stance to return to.
    if (spot.target.y - spot.stand.y < kKneelBelow) {
        PushPre(new CPlayerActionTakeStance(*combat, *player, CPlayer::STANCE_DUCKED));
        PushPost(new CPlayerActionTakeStance(*combat, *player, player->GetStance()));
    }
    return RESULT_RUNNING;
}

int32_t CPlayerActionAccessContainer::Update(float /*dt*/, CCharacterEventQueue& events,
                                             const PlayerListenerList& /*listeners*/)
{
    if (FindItemOfType(*combat, containerId, COMBAT_ITEM_CONTAINER) == nullptr)
        return RESULT_FAILED;
    // The first pass finishes the action without waiting for durationReached. No items move here;
    // the event carries the container's id to whoever handles the opening.
    events.PostEventAt(EVENT_OPENED, player->GetGroundPosition(), containerId);
    return RESULT_DONE;
}

void CPlayerActionAccessContainer::NotifyListener(CPlayerListener& /*listener*/) {}

// --- Trade and Communicate --------------------------------------------------

CPlayerActionTrade::CPlayerActionTrade(CCombat& combat, CPlayer& player, int32_t traderId)
    : CPlayerAction(combat, player, 3.0f, TYPE), traderId(traderId)
{
}

int32_t CPlayerActionTrade::Begin(CCharacterEventQueue& /*events*/)
{
    if (combat->FindPlayer(traderId) == nullptr)
        return RESULT_FAILED;
    // No stance or weapon change is queued, so nothing has to be restored afterwards.
    PushPre(new CPlayerActionIntercept(*combat, *player, traderId, 0, kInterceptTolerance));
    return RESULT_RUNNING;
}

int32_t CPlayerActionTrade::Update(float /*dt*/, CCharacterEventQueue& events, const PlayerListenerList& /*listeners*/)
{
    if (combat->FindPlayer(traderId) == nullptr)
        return RESULT_FAILED;
    // The trade itself is left to the receiver of the event, which gets the trader's id as the
    // value. Like opening a container, this does not wait for the duration.
    events.PostEventAt(EVENT_TRADE, player->GetGroundPosition(), traderId);
    return RESULT_DONE;
}

void CPlayerActionTrade::NotifyListener(CPlayerListener& /*listener*/) {}

CPlayerActionCommunicate::CPlayerActionCommunicate(CCombat& combat, CPlayer& player, int32_t partnerId)
    : CPlayerAction(combat, player, 3.0f, TYPE), partnerId(partnerId)
{
}

int32_t CPlayerActionCommunicate::Begin(CCharacterEventQueue& /*events*/)
{
    if (combat->FindPlayer(partnerId) == nullptr)
        return RESULT_FAILED;
    PushPre(new CPlayerActionIntercept(*combat, *player, partnerId, 0, kInterceptTolerance));
    // Queued after the walk, so the character turns to where the partner is once it has come near.
    PushPre(new CPlayerActionRotateTo(*combat, *player, partnerId));
    return RESULT_RUNNING;
}

int32_t CPlayerActionCommunicate::Update(float /*dt*/, CCharacterEventQueue& events,
                                         const PlayerListenerList& /*listeners*/)
{
    CPlayer* partner = combat->FindPlayer(partnerId);
    if (partner == nullptr)
        return RESULT_FAILED;
    events.PostEventAt(EVENT_TALK, player->GetGroundPosition(), partnerId);
    // The talk makes the speaker known to the partner. A partner without a sensor learns nothing,
    // but the talk still counts as done.
    if (CPlayerSensor* sensor = partner->GetSensor())
        sensor->AddPlayerKnowledge(true, *player);
    return RESULT_DONE;
}

void CPlayerActionCommunicate::NotifyListener(CPlayerListener& /*listener*/) {}

// --- PlantExplosives --------------------------------------------------------

CPlayerActionPlantExplosives::CPlayerActionPlantExplosives(CCombat& combat, CPlayer& player, int32_t spotId,
                                                           int32_t mode)
    : CPlayerActionToolWork(combat, player, 5.33f, TYPE, EVENT_ENDED), spotId(spotId), mode(mode)
{
}

int32_t CPlayerActionPlantExplosives::Chance() const
{
    return ToolChance(*combat, *player, TOOL_EXPLOSIVE, DERIVED_EXPLOSIVE);
}

int32_t CPlayerActionPlantExplosives::Begin(CCharacterEventQueue& /*events*/)
{
    // A chance other than 0 also proves that an explosive is in hand, since ToolChance gives 0
    // without one. The dereference below depends on this test.
    if (Chance() == 0) {
        PostOwn(EVENT_CANNOT);
        return RESULT_FAILED;
    }
    // The charge in hand decides how it goes off.
    mode = HeldTool(*combat, *player, TOOL_EXPLOSIVE)->data.item.subType;
    const CCombatItem* spot = FindItemOfType(*combat, spotId, COMBAT_ITEM_EXPLOSIVES_SPOT);
    if (spot == nullptr)
        return RESULT_FAILED;
    std::vector<SInteractionSegment> spots;
    spot->GetInteractionPoints(spots);
    const int32_t best = ChooseAccessSpot(*player, spots);
    if (best < 0)
        return RESULT_FAILED;
    // Unlike a container, the spot is always faced and always worked on standing, whatever its
    // height.
    PushPre(new CPlayerActionGoto(*combat, *player, spots[size_t(best)].stand, 0, kSpotTolerance));
    PushPre(new CPlayerActionRotateTo(*combat, *player, spots[size_t(best)].target));
    PushPre(new CPlayerActionChangeArmament(*combat, *player, true));
    PushPre(new CPlayerActionTakeStance(*combat, *player, CPlayer::STANCE_STANDING));
    QueueRestore();
    return RESULT_RUNNING;
}

int32_t CPlayerActionPlantExplosives::Update(float /*dt*/, CCharacterEventQueue& events,
                                             const PlayerListenerList& listeners)
{
    CCombatItem* spot = FindItemOfType(*combat, spotId, COMBAT_ITEM_EXPLOSIVES_SPOT);
    // Only a spot in state 0 is free. Planting sets it to 4, so when two characters head for the
    // same spot, the second to finish fails here and keeps its charge.
    if (spot == nullptr || spot->GetState() != 0)
        return RESULT_FAILED;
    if (Chance() == 0) {
        PostOwn(EVENT_CANNOT);
        return RESULT_FAILED;
    }
    NotifyListeners(listeners);
    if (!durationReached)
        return RESULT_RUNNING;
    const SItemDefinition* charge = HeldTool(*combat, *player, TOOL_EXPLOSIVE);
    // Read again because the item in hand may have changed since Begin. GetEventValue returns this
    // mode, so the end event reports the charge really used.
    mode = charge->data.item.subType;
    const int32_t requirement = charge->data.item.requirement;
    CWorldCharacter& character = player->GetCharacter();
    if (character.RollSkillCheck(CWorldCharacter::CHECK_EXPLOSIVE, float(requirement)) <= 0) {
        // A failed try costs a charge as well; with none left, the next pass ends in EVENT_CANNOT.
        character.GetInventory().UseItemCharge();
        character.GetInventory().UpdateTotalWeight();
        Reset();
        Post(events, EVENT_FAILED, mode);
        PostOwn(EVENT_TRY_FAILED);
        AddStatistic(*player, STAT_EXPLOSIVES_FAILED, 1);
        return RESULT_RUNNING;
    }
    character.GetInventory().UseItemCharge();
    spot->SetExplosiveKind(mode);
    spot->SetState(4, character.GetId());
    // Only remote charges are remembered on the player: TriggerRemote walks that list later and
    // needs the detonator handed out here.
    if (mode == MODE_REMOTE) {
        player->GetPlantedCharges().push_back(spotId);
        GiveDetonator();
    }
    // Updated last, so that both the spent charge and a new detonator are weighed.
    character.GetInventory().UpdateTotalWeight();
    Post(events, EVENT_PLANTED, mode);
    PostOwn(EVENT_SUCCESS);
    AddStatistic(*player, STAT_EXPLOSIVES_PLANTED, 1);
    return RESULT_DONE;
}

// Gives one detonator for each remote charge. The first matching backpack stack is raised, say
// from 1 to 2 for the second charge, and only without such a stack is a new item added. If the
// item table has no detonator, the charge stays planted and nothing is handed out.
void CPlayerActionPlantExplosives::GiveDetonator()
{
    const SItemDefinition* detonator =
        FindItemByTypeAndSubType(combat->GetItemTable(), TOOL_EXPLOSIVE, kDetonatorVariant);
    if (detonator == nullptr)
        return;
    CWorldCharacterInventory& inventory = player->GetCharacter().GetInventory();
    for (int32_t i = 0; i < kBackpackSlots; ++i) {
        CItemStack* stack = inventory.GetSlot(CWorldCharacterInventory::SLOT_BACKPACK, i);
        if (stack != nullptr && stack->id == detonator->id) {
            stack->count = int16_t(stack->count + 1);
            return;
        }
    }
    inventory.AddItem(detonator->id, false);
}

void CPlayerActionPlantExplosives::NotifyListener(CPlayerListener& listener)
{
    // The mode goes along, so a listener can tell the kinds of charge apart.
    listener.OnTreatPlayer(duration, mode);
}

// --- TriggerRemote ----------------------------------------------------------

CPlayerActionTriggerRemote::CPlayerActionTriggerRemote(CCombat& combat, CPlayer& player)
    : CPlayerAction(combat, player, 1.0f, TYPE)
{
}

int32_t CPlayerActionTriggerRemote::Begin(CCharacterEventQueue& /*events*/)
{
    // With no remote charge planted there is nothing to set off, and no item charge is spent.
    return player->GetPlantedCharges().empty() ? RESULT_FAILED : RESULT_RUNNING;
}

int32_t CPlayerActionTriggerRemote::Update(float /*dt*/, CCharacterEventQueue& /*events*/,
                                           const PlayerListenerList& listeners)
{
    NotifyListeners(listeners);
    if (!durationReached)
        return RESULT_RUNNING;
    CWorldCharacterInventory& inventory = player->GetCharacter().GetInventory();
    // The item charge is spent before any spot is touched. If that fails, the list is left as it
    // was and the charges can still be triggered later.
    if (!inventory.UseItemCharge())
        return RESULT_FAILED;
    inventory.UpdateTotalWeight();
    std::vector<int32_t>& charges = player->GetPlantedCharges();
    // One trigger sets off the whole list. An id whose spot no longer exists is passed over and
    // then dropped with the rest when the list is cleared.
    for (const int32_t id : charges) {
        if (CCombatItem* spot = FindItemOfType(*combat, id, COMBAT_ITEM_EXPLOSIVES_SPOT))
            spot->SetState(5, player->GetId());
    }
    charges.clear();
    return RESULT_DONE;
}

void CPlayerActionTriggerRemote::NotifyListener(CPlayerListener& /*listener*/) {}

// --- PlantMine --------------------------------------------------------------

CPlayerActionPlantMine::CPlayerActionPlantMine(CCombat& combat, CPlayer& player, const CMatVector3& target)
    : CPlayerActionToolWork(combat, player, 6.17f, TYPE, EVENT_ENDED), target(target)
{
}

int32_t CPlayerActionPlantMine::Chance() const
{
    return ToolChance(*combat, *player, TOOL_MINE, DERIVED_MINE);
}

int32_t CPlayerActionPlantMine::Begin(CCharacterEventQueue& /*events*/)
{
    if (Chance() == 0) {
        PostOwn(EVENT_CANNOT);
        return RESULT_FAILED;
    }
    // The target point was fixed when the action was created, so the full approach can be queued
    // at once.
    QueueApproach(target, kMineTolerance, CPlayer::STANCE_DUCKED);
    QueueRestore();
    return RESULT_RUNNING;
}

int32_t CPlayerActionPlantMine::Update(float /*dt*/, CCharacterEventQueue& events, const PlayerListenerList& listeners)
{
    if (Chance() == 0) {
        PostOwn(EVENT_CANNOT);
        return RESULT_FAILED;
    }
    NotifyListeners(listeners);
    if (!durationReached)
        return RESULT_RUNNING;
    // Not null here: the chance tested at the top of this pass is 0 without a mine in hand.
    const SItemDefinition* held = HeldTool(*combat, *player, TOOL_MINE);
    const int32_t mineItem = held->id;
    CWorldCharacter& character = player->GetCharacter();
    if (character.RollSkillCheck(CWorldCharacter::CHECK_EXPLOSIVE, float(held->data.item.requirement)) <= 0) {
        character.GetInventory().UseItemCharge();
        character.GetInventory().UpdateTotalWeight();
        Reset();
        Post(events, EVENT_FAILED);
        PostOwn(EVENT_TRY_FAILED);
        AddStatistic(*player, STAT_MINE_FAILED, 1);
        return RESULT_RUNNING;
    }
    // The mine goes exactly to the target, although the character may have stopped up to 5 units
    // short of it. It is created before the charge is spent.
    CCombatItemMine* mine =
        CCombatItemMine::Create(*combat, character.GetFaction(), character.GetId(), mineItem, target);
    MakeKnown(*mine);
    character.GetInventory().UseItemCharge();
    character.GetInventory().UpdateTotalWeight();
    Post(events, EVENT_PLANTED);
    PostOwn(EVENT_SUCCESS);
    AddStatistic(*player, STAT_MINES_PLANTED, 1);
    return RESULT_DONE;
}

// Mercenaries share one knowledge held by the combat, and their mine is activated at once. A
// planter of another faction records it in its own sensor only; without a sensor no record is
// made.
void CPlayerActionPlantMine::MakeKnown(CCombatItem& mine) const
{
    if (player->GetFaction() == FACTION_MERCENARIES) {
        // The side knows its own mine from the start and shows it, but it
        // was never noticed: nobody is told of a new sighting.
        CKnowledgeItem known(player->GetId(), mine);
        known.announce = 0;
        combat->GetHumanKnowledge().StoreItem(known);
        mine.Activate();
    } else if (CPlayerSensor* sensor = player->GetSensor()) {
        sensor->GetKnowledge().StoreItem(CKnowledgeItem(player->GetId(), mine));
    }
}

void CPlayerActionPlantMine::NotifyListener(CPlayerListener& listener)
{
    // Planting uses the same listener call as disarming, with the same 6.17 s, so a listener
    // cannot tell the two apart by it.
    listener.OnDisarmMine(duration);
}

// --- CallHelp ---------------------------------------------------------------

CPlayerActionCallHelp::CPlayerActionCallHelp(CCombat& combat, CPlayer& player, const CMatVector3& target,
                                             int32_t value, IHelpRequestReceiver* receiver)
    : CPlayerAction(combat, player, 2.33f, TYPE), target(target), value(value), receiver(receiver)
{
}

int32_t CPlayerActionCallHelp::Begin(CCharacterEventQueue& /*events*/)
{
    PushPre(new CPlayerActionTakeStance(*combat, *player, CPlayer::STANCE_STANDING));
    return RESULT_RUNNING;
}

int32_t CPlayerActionCallHelp::Update(float dt, CCharacterEventQueue& /*events*/, const PlayerListenerList& listeners)
{
    // The call event is posted once, on the first pass, well before the request itself goes out.
    if (!called) {
        called = true;
        player->GetCharacter().GetEvents().PostEventAt(EVENT_CALL, player->GetGroundPosition());
    }
    NotifyListeners(listeners);
    // Added on every pass, so the shouting is heard for as long as the action runs.
    player->pendingNoise += player->GetLoudnessTable().noise[kNoiseEntry];
    // Counts down in real time. With steps of 0.5 s the delay goes from 1.2 to 0.7, 0.2 and -0.3,
    // so the third pass sends the request.
    sendDelay -= dt;
    if (sendDelay < 0.0f && sent == 0)
        Send();
    if (!durationReached)
        return RESULT_RUNNING;
    // Catches the case where the time is up before the delay has run out, so a completed call has
    // always been sent. The test of sent keeps it to one request.
    if (sent == 0)
        Send();
    return RESULT_DONE;
}

void CPlayerActionCallHelp::Send()
{
    sent = 1;
    std::vector<CPlayer*> near;
    combat->FindPlayersInRadius(player->GetGroundPosition(), kReach, near, -1, kAnyPlayer,
                                CWorldCharacter::FLAG_DYING | CWorldCharacter::FLAG_DEAD);
    SBrainHelpRequest request;
    request.callerId = player->GetId();
    request.kind = value;
    request.callerPosition = player->GetPosition();
    request.targetPosition = target;
    const int32_t faction = player->GetFaction();
    // Everyone found near with a sensor learns of the caller, enemies included, but only allies
    // become candidates. Mercenaries and militia count as allies of each other in both directions;
    // any other faction calls only its own.
    for (CPlayer* other : near) {
        if (CPlayerSensor* sensor = other->GetSensor())
            sensor->AddPlayerKnowledge(true, *player);
        const int32_t theirs = other->GetFaction();
        const bool allied = theirs == faction || (faction == FACTION_MERCENARIES && theirs == FACTION_MILITIA) ||
                            (faction == FACTION_MILITIA && theirs == FACTION_MERCENARIES);
        if (allied)
            request.candidates.push_back(other->GetId());
    }
    recipients = request.candidates;
    // The request goes out even when no ally is near, with an empty candidate list. It is a local
    // object, so a receiver that needs it after the call must copy it.
    if (receiver != nullptr)
        receiver->DistributeHelpRequest(request);
}

void CPlayerActionCallHelp::NotifyListener(CPlayerListener& listener)
{
    listener.OnCommandAcknowledged();
}

}  // namespace Logic::Kv
