/*
 * Holds the tutorial's lessons as one table of plain rows and turns them into live conditions and
 * door actions on a tutorial's steps. The rows name areas, dummies and doors only by text or
 * number, so one shared table serves any tutorial; the names become level objects and combat ids
 * when the conditions are made. BuildLookups must therefore run before BuildSteps, which reads the
 * explosives spots, areas and ids it gathered. Apart from the table, the functions work on the
 * tutorial's level instance, which has to be set first. ApplyLevelChange and StartUp put the level
 * into the state the lessons start from: a worn rifle, known doors, burst fire and wounded
 * patients.
 */
#include "game/TutorialScript.h"

#include "base/BaseLog.h"
#include "game/KvSystem.h"
#include "game/TutorialNames.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/WorldCharacter.h"

#include <array>

namespace Game::Kv::TutorialScript {

namespace {

namespace Names = TutorialNames;
using Merc = CTutorialConditionMerc;
using Camera = CTutorialConditionCamera;
using Status = CTutorialConditionMercStatus;
using Inventory = CTutorialConditionMercInventory;
using Plan = CTutorialConditionPlanMode;
using Kind = EConditionKind;

// Each row in the table that uses this mode repeats something a waiting row of an earlier step
// already brought about. It counts as met or failed with no waiting between, so used for a state
// the player has yet to reach it would fail the step at once.
constexpr int32_t kMust = CTutorialCondition::MODE_MUST_HOLD;
constexpr int32_t kWait = CTutorialCondition::MODE_WAIT_FOR;

// Level object tables: areas, and the objects that carry a vehicle's id.
constexpr uint32_t kAreaCategory = 9;
// A level object of this category belongs to the vehicle whose id equals the object's id;
// BuildLookups pairs them that way to give vehicles their names.
constexpr uint32_t kVehicleObjectCategory = 6;

constexpr int32_t kStanceProne = 0, kStanceDucked = 1, kStanceStanding = 2, kStanceAiming = 3;
constexpr int32_t kThrowContext = 7;
constexpr int32_t kDoorOpen = 1;
constexpr int32_t kExplosivesPlanted = 4;

const SWhom kAll{Merc::ALL, ""};
const SWhom kAny{Merc::ANY, ""};
const SWhom kM1{Merc::NAMED, Names::kMercenary1};
const SWhom kM2{Merc::NAMED, Names::kMercenary2};
const SWhom kM3{Merc::NAMED, Names::kMercenary3};
const SWhom kM4{Merc::NAMED, Names::kMercenary4};

// Starts every row. The defaults suit kinds that test no character: MakeCondition ignores the whom
// part for camera, selection, plan, context and item rows, so the empty name does no harm there.
SConditionRow Row(Kind kind, int32_t mode = kWait, SWhom whom = SWhom{Merc::NAMED, ""})
{
    SConditionRow row;
    row.kind = kind;
    row.mode = mode;
    row.whom = whom;
    return row;
}

// The row's value carries the camera kind and its name the text, which the table fills in only for
// the follow lesson.
SConditionRow CameraTest(int32_t kind, const char* text = "")
{
    SConditionRow row = Row(Kind::CAMERA);
    row.value = kind;
    row.name = text;
    return row;
}
// The row keeps the bare pointers for as long as the program runs, so the names must be literals
// or constants such as those in TutorialNames, not text from a temporary string.
SConditionRow Select(std::vector<const char*> names)
{
    SConditionRow row = Row(Kind::SELECT_PLAYER);
    row.names = std::move(names);
    return row;
}
SConditionRow InBox(int32_t mode, SWhom whom, const char* area)
{
    SConditionRow row = Row(Kind::MERC_IN_BOX, mode, whom);
    row.name = area;
    return row;
}
SConditionRow Stance(int32_t mode, SWhom whom, int32_t stance)
{
    SConditionRow row = Row(Kind::MERC_STANCE, mode, whom);
    row.value = stance;
    return row;
}
// Takes no mode, since the condition class fixes waiting and a named character itself.
// MakeCondition passes on only the name from whom, so kAll or kAny would lose its selector here.
SConditionRow Damage(SWhom whom, const char* target)
{
    SConditionRow row = Row(Kind::MERC_DAMAGE_VEHICLE, kWait, whom);
    row.name = target;
    return row;
}
SConditionRow StatusOf(int32_t mode, SWhom whom, int32_t kind)
{
    SConditionRow row = Row(Kind::MERC_STATUS, mode, whom);
    row.value = kind;
    return row;
}
// The item id travels in the same wide field as door numbers and is narrowed back to 16 bits in
// MakeCondition; the lessons' ids, at most 201, fit.
SConditionRow Holds(int32_t mode, SWhom whom, int32_t kind, int16_t item)
{
    SConditionRow row = Row(Kind::MERC_INVENTORY, mode, whom);
    row.value = kind;
    row.item = item;
    return row;
}
SConditionRow PlanTest(int32_t mode, int32_t kind)
{
    SConditionRow row = Row(Kind::PLAN_MODE, mode);
    row.value = kind;
    return row;
}
// The character's name goes into the row's name, not into whom, because the target context
// condition looks at the focused character and has no selector.
SConditionRow Context(int32_t mode, const char* name, int32_t kind)
{
    SConditionRow row = Row(Kind::TARGET_CONTEXT, mode);
    row.name = name;
    row.value = kind;
    return row;
}
SConditionRow GrenadeIn(int32_t mode, const char* area)
{
    SConditionRow row = Row(Kind::ITEM_IN_BOX, mode);
    row.name = area;
    row.value = Logic::Kv::COMBAT_ITEM_GRENADE;
    return row;
}
// The row holds the door's level number, such as 1 to 3. The source tells MakeCondition to
// translate it into the door's combat id, which exists only once a level is loaded.
SConditionRow DoorState(int32_t mode, int32_t door, int32_t state)
{
    SConditionRow row = Row(Kind::ITEM_STATUS, mode);
    row.item = door;
    row.value = state;
    row.source = EItemSource::DOOR;
    return row;
}
// Leaves the item unset: which spot comes first is known only from the level, so MakeCondition
// takes it from the lookups.
SConditionRow FirstSpotState(int32_t mode, int32_t state)
{
    SConditionRow row = Row(Kind::ITEM_STATUS, mode);
    row.value = state;
    row.source = EItemSource::FIRST_EXPLOSIVES_SPOT;
    return row;
}
SConditionRow AllGone(int32_t mode, int32_t type)
{
    SConditionRow row = Row(Kind::ITEMS_ALL_GONE, mode);
    row.value = type;
    return row;
}

using Doors = std::vector<CTutorialStep::SDoorAction>;
CTutorialStep::SDoorAction Open(int32_t door)
{
    return {CTutorialStep::DOOR_OPEN, door};
}
CTutorialStep::SDoorAction Close(int32_t door)
{
    return {CTutorialStep::DOOR_CLOSE, door};
}

// The squad lesson's standing conditions, which steps 21 to 25 keep.
std::vector<SConditionRow> SquadInYard(std::vector<SConditionRow> more)
{
    // The shared rows are all must-hold and come first, followed by the step's own. With the four
    // plan rows of the joint attack step this gives seven conditions. They can be must-hold
    // because the two steps before the first use wait for the place, the stance and the full
    // magazines.
    std::vector<SConditionRow> rows = {InBox(kMust, kAll, "backyard_1"), Stance(kMust, kAll, kStanceStanding),
                                       StatusOf(kMust, kAll, Status::MAGAZINE_FULL)};
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// A row's position is its step number, counted from 0, so inserting or removing one shifts every
// later step. Each row gives the step's rewind value, its conditions and its door actions. Passage
// doors run through the lessons as pairs: a row opens one on the way to the next area and the
// following row closes it, except 104 and 106, which stay open. The last row has no conditions and
// reopens exactly the doors that were closed, so a change to the closing rows needs the same
// change there.
std::vector<SStepRow> MakeSteps()
{
    return {
        // Camera.
        {0, {CameraTest(Camera::PAN)}, {}},
        {0, {CameraTest(Camera::TURN)}, {}},
        {0, {CameraTest(Camera::ZOOM)}, {}},
        {0, {CameraTest(Camera::RESET)}, {}},
        // Selecting.
        {0, {Select({Names::kMercenary2})}, {}},
        {0, {CameraTest(Camera::FOLLOW, Names::kMercenary1)}, {}},
        {0, {Select({Names::kMercenary2, Names::kMercenary3, Names::kMercenary4, Names::kMercenary1})}, {}},
        // Moving into areas.
        {0, {InBox(kWait, kAll, "junkyard_1")}, {}},
        {0,
         {InBox(kWait, kAny, "warehouse_1"), InBox(kWait, kAny, "warehouse_2"), InBox(kWait, kAny, "warehouse_3"),
          InBox(kWait, kAny, "warehouse_4")},
         {Open(100)}},
        // Stances.
        {0, {InBox(kWait, kM2, "warehouse_a"), Stance(kWait, kM2, kStanceDucked)}, {Close(100)}},
        {1, {InBox(kWait, kM2, "warehouse_b"), Stance(kMust, kM2, kStanceDucked)}, {}},
        {0, {InBox(kWait, kM2, "warehouse_b"), Stance(kWait, kM2, kStanceProne)}, {}},
        {1, {InBox(kWait, kM2, "warehouse_c"), Stance(kMust, kM2, kStanceProne)}, {}},
        {0, {InBox(kWait, kAll, "backyard_1")}, {Open(101)}},
        // Shooting in three stances.
        {0, {InBox(kWait, kM1, "backyard_shoot_a"), Stance(kWait, kM1, kStanceStanding)}, {Close(101)}},
        {0,
         {InBox(kMust, kM1, "backyard_shoot_a"), Stance(kMust, kM1, kStanceStanding),
          Damage(kM1, "targetdummy_shoot_a")},
         {}},
        {0, {InBox(kWait, kM1, "backyard_shoot_b"), Stance(kWait, kM1, kStanceAiming)}, {}},
        {0,
         {StatusOf(kWait, kM1, Status::FIRE_SINGLE), InBox(kMust, kM1, "backyard_shoot_b"),
          Stance(kMust, kM1, kStanceAiming), Damage(kM1, "targetdummy_shoot_b")},
         {}},
        {0, {InBox(kWait, kM1, "backyard_shoot_c"), Stance(kWait, kM1, kStanceProne)}, {}},
        {0,
         {InBox(kMust, kM1, "backyard_shoot_c"), Stance(kMust, kM1, kStanceProne),
          Damage(kM1, "targetdummy_shoot_c")},
         {}},
        // Squad movement, reloading and plan mode.
        {0, {InBox(kWait, kAll, "backyard_1"), Stance(kWait, kAll, kStanceStanding)}, {}},
        {1,
         {InBox(kMust, kAll, "backyard_1"), Stance(kMust, kAll, kStanceStanding),
          StatusOf(kWait, kAll, Status::MAGAZINE_FULL)},
         {}},
        {1, SquadInYard({PlanTest(kWait, Plan::PLAN_ON)}), {}},
        {1, SquadInYard({PlanTest(kMust, Plan::PLAN_ON), PlanTest(kWait, Plan::PLAN_OF_SECOND)}), {}},
        {1,
         SquadInYard({PlanTest(kMust, Plan::PLAN_ON), PlanTest(kMust, Plan::PLAN_OF_SECOND),
                      PlanTest(kWait, Plan::PLAN_OF_FIRST)}),
         {}},
        {1,
         SquadInYard({PlanTest(kMust, Plan::PLAN_ON), PlanTest(kMust, Plan::PLAN_OF_SECOND),
                      PlanTest(kMust, Plan::PLAN_OF_FIRST), PlanTest(kWait, Plan::JOINT_ATTACK)}),
         {}},
        {1, {PlanTest(kWait, Plan::PLAN_OFF)}, {}},
        // Melee.
        {0, {InBox(kWait, kAll, "backyard_2")}, {Open(102)}},
        {0, {Holds(kWait, kM3, Inventory::EQUIPPED, Names::kItemKnife)}, {Close(102)}},
        {1, {Holds(kMust, kM3, Inventory::EQUIPPED, Names::kItemKnife), Damage(kM3, "targetdummy_melee")}, {}},
        // Throwing a grenade.
        {0, {Holds(kWait, kM4, Inventory::EQUIPPED, Names::kItemGrenade)}, {}},
        {0,
         {Holds(kMust, kM4, Inventory::EQUIPPED, Names::kItemGrenade), InBox(kWait, kM4, "backyard_grenadethrow")},
         {}},
        {0, {InBox(kMust, kM4, "backyard_grenadethrow"), Context(kWait, Names::kMercenary4, kThrowContext)}, {}},
        {1, {InBox(kMust, kM4, "backyard_grenadethrow"), GrenadeIn(kWait, "backyard_grenadeland")}, {}},
        // First aid.
        {0, {InBox(kWait, kAll, "bunker_1")}, {Open(103)}},
        {0, {Holds(kWait, kM1, Inventory::EQUIPPED, Names::kItemMedicalKit)}, {Close(103)}},
        {0, {StatusOf(kWait, SWhom{Merc::NAMED, Names::kPatient1}, Status::NOT_WOUNDED)}, {}},
        {0, {Holds(kWait, kM3, Inventory::EQUIPPED, Names::kItemMedicalSmall)}, {Open(104)}},
        {0, {StatusOf(kWait, SWhom{Merc::NAMED, Names::kPatient2}, Status::NOT_WOUNDED)}, {}},
        // Doors and tools.
        {0, {InBox(kWait, kAll, "training_1")}, {Open(105)}},
        {0, {Holds(kWait, kM2, Inventory::EQUIPPED, Names::kItemCrowbar)}, {Close(105)}},
        {0, {DoorState(kWait, 1, kDoorOpen)}, {}},
        {0, {Holds(kWait, kM4, Inventory::EQUIPPED, Names::kItemPickLock)}, {}},
        {0, {DoorState(kWait, 3, kDoorOpen)}, {}},
        {0, {Holds(kWait, kAny, Inventory::CARRIED, Names::kItemKey)}, {}},
        {0, {DoorState(kWait, 2, kDoorOpen)}, {}},
        // Explosives.
        {0, {Holds(kWait, kM4, Inventory::EQUIPPED, Names::kItemExplosives)}, {}},
        {0, {FirstSpotState(kWait, kExplosivesPlanted)}, {}},
        {0, {AllGone(kWait, Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT)}, {}},
        // Mines.
        {0, {InBox(kWait, kAll, "training_2")}, {}},
        {0, {Holds(kWait, kM4, Inventory::EQUIPPED, Names::kItemMineTool)}, {}},
        {0, {AllGone(kWait, Logic::Kv::COMBAT_ITEM_MINE)}, {}},
        // Repairing a weapon.
        {0, {InBox(kWait, kAll, "hut_1")}, {Open(106)}},
        {0, {Holds(kWait, kM4, Inventory::CARRIED, Names::kItemRepairRifle)}, {}},
        {0, {Holds(kWait, kM2, Inventory::CARRIED, Names::kItemRepairRifle)}, {}},
        {0,
         {Holds(kWait, kM2, Inventory::EQUIPPED, Names::kItemRepairRifle),
          Holds(kWait, kM2, Inventory::EQUIPPED, Names::kItemRepairTool)},
         {}},
        {0, {Holds(kWait, kM2, Inventory::FULL_CONDITION, Names::kItemRepairRifle)}, {}},
        // The end: the doors the lessons closed stand open.
        {0, {}, {Open(100), Open(101), Open(102), Open(103), Open(105)}},
    };
}

// Makes the condition a row describes, turning its names into level objects or ids on the way. The
// result is a bare new object that nothing here frees; BuildSteps hands it straight to the step.
// What the level lacks does not stop the making: the condition gets an id of -1 or no area and
// keeps its step waiting.
CTutorialCondition* MakeCondition(const SConditionRow& row, CTutorial& tutorial)
{
    Logic::Kv::CCombat& combat = tutorial.levelInstance->GetCombat();
    const std::string whom = row.whom.name;
    switch (row.kind) {
    case Kind::CAMERA:
        return new CTutorialConditionCamera(row.mode, row.value, row.name);
    case Kind::SELECT_PLAYER:
        // Copies the row's bare pointers into strings the condition owns.
        return new CTutorialConditionSelectPlayer(row.mode, std::vector<std::string>(row.names.begin(), row.names.end()));
    case Kind::MERC_IN_BOX:
        return new CTutorialConditionMercInBox(combat, row.mode, row.whom.selector, whom, tutorial.FindArea(row.name),
                                               row.name);
    case Kind::MERC_STANCE:
        return new CTutorialConditionMercStance(combat, row.mode, row.whom.selector, whom, row.value);
    case Kind::MERC_DAMAGE_VEHICLE:
        return new CTutorialConditionMercDamageVehicle(combat, whom, tutorial.lookup.FindDamageTarget(row.name),
                                                       row.name);
    case Kind::MERC_STATUS:
        return new CTutorialConditionMercStatus(combat, row.mode, row.whom.selector, whom, row.value);
    case Kind::MERC_INVENTORY:
        return new CTutorialConditionMercInventory(combat, row.mode, row.whom.selector, whom, row.value,
                                                   int16_t(row.item));
    case Kind::PLAN_MODE:
        return new CTutorialConditionPlanMode(row.mode, tutorial, row.value);
    case Kind::TARGET_CONTEXT:
        return new CTutorialConditionTargetContext(row.mode, row.value, row.name);
    case Kind::ITEM_IN_BOX:
        return new CTutorialConditionCombatItemInBox(combat, row.mode, row.value, tutorial.FindArea(row.name),
                                                     row.name);
    case Kind::ITEM_STATUS: {
        // Both numbers are kept: the door's level number and the combat id by which the condition
        // finds the item again at each test.
        if (row.source == EItemSource::DOOR)
            return new CTutorialConditionCombatItemStatus(combat, row.mode, row.item,
                                                          tutorial.lookup.FindDoorItem(row.item), row.value);
        const std::vector<int32_t>& spots = tutorial.lookup.explosivesSpots;
        // A spot has no number of its own in the rows, so its combat id serves as both. Spots 41
        // and 57 give 41 twice; a level without spots gives -1 twice, which the condition takes as
        // no such item.
        const int32_t first = spots.empty() ? -1 : spots.front();
        return new CTutorialConditionCombatItemStatus(combat, row.mode, first, first, row.value);
    }
    case Kind::ITEMS_ALL_GONE:
        return new CTutorialConditionCombatItemAllGone(combat, row.mode, row.value, tutorial);
    }
    // Reached only by a kind without a case above, so a new condition kind needs its case here, or
    // BuildSteps adds a null pointer to the step.
    return nullptr;
}

// Missing level contents are logged and nothing more; StartUp goes on with the rest of its work
// afterwards.
void LogMissing(const std::string& what)
{
    BaseLog("tutorial: the level has no " + what);
}

}  // namespace

const std::vector<SStepRow>& Steps()
{
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    // It is const because all tutorials share it.
    static const std::vector<SStepRow> steps = MakeSteps();
    return steps;
}

// Gathers what the rows refer to: door numbers to combat ids, the explosives spots, dummy names to
// vehicle ids, and area names to level objects. Runs once the combat holds its items and vehicles,
// since anything added later is not found by these lookups.
void BuildLookups(CTutorial& tutorial)
{
    Logic::Kv::CSystemLevelInstance& instance = *tutorial.levelInstance;
    Logic::Kv::CCombat& combat = instance.GetCombat();
    std::vector<Logic::Kv::CCombatItem*> items;
    combat.CollectCombatItemsOfType(items, Logic::Kv::COMBAT_ITEM_DOOR);
    for (Logic::Kv::CCombatItem* door : items)
        tutorial.lookup.doors.emplace(door->GetObjectNumber(), door->GetId());
    combat.CollectCombatItemsOfType(items, Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT);
    for (Logic::Kv::CCombatItem* spot : items)
        tutorial.lookup.explosivesSpots.push_back(spot->GetId());

    std::vector<Logic::CObject*> objects;
    instance.GetLevel().CollectObjects(kVehicleObjectCategory, objects);
    // A vehicle gets its name from the first level object with its id, and the break stops there.
    // One without such an object is left out, so no damage row can find it.
    for (const auto& [id, vehicle] : combat.GetVehicles()) {
        for (const Logic::CObject* object : objects) {
            // Widened to 64 bits so that a negative id cannot match a large unsigned one: in 32
            // bits -1 and 4294967295 would compare equal, widened they differ.
            if (int64_t(object->id) == int64_t(id)) {
                tutorial.lookup.damageTargets.emplace(object->name, id);
                break;
            }
        }
    }
    // Drops the vehicle objects before the list is used again, so that no dummy's name ends up
    // among the areas.
    objects.clear();
    instance.GetLevel().CollectObjects(kAreaCategory, objects);
    // Stores pointers into the level, and the area conditions take them over, so the level must
    // outlive both.
    for (const Logic::CObject* object : objects)
        tutorial.areas.emplace(object->name, object);
}

// Pairs rows and steps by position and stops at the shorter list. The steps must already exist:
// with 3 rows and 5 steps the last two get nothing, and with 5 rows and 3 steps the last two rows
// go unused.
void BuildSteps(CTutorial& tutorial)
{
    const std::vector<SStepRow>& rows = Steps();
    for (size_t index = 0; index < tutorial.steps.size() && index < rows.size(); ++index) {
        CTutorialStep& step = *tutorial.steps[index];
        step.rewind = rows[index].rewind;
        for (const SConditionRow& row : rows[index].conditions)
            step.AddCondition(MakeCondition(row, tutorial));
        for (const CTutorialStep::SDoorAction& action : rows[index].doors)
            step.AddAction(action.kind, action.doorId);
    }
}

// Wears down the rifle so that the repair lesson's wait for full condition is not met from the
// start. Meant to run once per level, as each run halves again: 100 becomes 50, then 25.
void ApplyLevelChange(CTutorial& tutorial)
{
    std::vector<Logic::Kv::CCombatItem*> containers;
    tutorial.levelInstance->GetCombat().CollectCombatItemsOfType(containers, Logic::Kv::COMBAT_ITEM_CONTAINER);
    for (Logic::Kv::CCombatItem* item : containers) {
        // An item may have no level object behind it; such a container has no name to compare and
        // is passed over.
        const Logic::CObject* object = item->GetTemplate();
        if (object == nullptr || object->name != Names::kRepairContainer)
            continue;
        // The cast relies on the list having been collected for the container type alone.
        Logic::Kv::CContainer& container = static_cast<Logic::Kv::CCombatItemContainer*>(item)->GetContainer();
        for (const auto& [index, stack] : container.GetSlots()) {
            // The loop's own view of the slots is read-only, so the stack is fetched again by its
            // index to be changed. Every slot with the rifle is halved, not just the first;
            // whole-number division turns 75 into 37.
            Logic::Kv::CItemStack* slot = container.GetSlot(index);
            if (slot != nullptr && slot->id == Names::kItemRepairRifle)
                slot->condition = int16_t(slot->condition / 2);
        }
        // Stops at the first container of that name, even if it held no rifle, so the message
        // below appears only when no container matched.
        return;
    }
    LogMissing(std::string("container \"") + Names::kRepairContainer + "\"");
}

// Prepares the characters and doors for the lessons. Each part stands alone: a missing door,
// control or patient is logged and the others are still set up.
void StartUp(CTutorial& tutorial, CSystem& game)
{
    Logic::Kv::CCombat& combat = tutorial.levelInstance->GetCombat();
    // Only the three lesson doors are entered in the human side's knowledge; the passage doors,
    // which the steps open and close, are not.
    for (const int32_t number : Names::kLessonDoors) {
        if (Logic::Kv::CCombatItemDoor* door = tutorial.FindDoor(number))
            combat.GetHumanKnowledge().NoticeItem(Logic::Kv::CKnowledgeItem(-1, *door, 0.0f));
        else
            LogMissing("door " + std::to_string(number));
    }

    Logic::Kv::CSystem* rules = game.GetKvLogicSystem();
    Logic::Kv::CPlayer* first = combat.FindPlayerByName(Names::kMercenary1);
    // Stays null when the rules, the character or its control is missing, and all three cases end
    // in the same log line below.
    Logic::Kv::CPlayerControl* control =
        rules != nullptr && first != nullptr
            ? rules->GetControls().FindControlByCharacterId(first->GetCharacter().GetId())
            : nullptr;
    // Starts the first mercenary on burst fire, so that the shooting lesson's wait for single fire
    // asks for a real switch instead of being met at once.
    if (control != nullptr)
        control->PushSetFireModeCommand(kBurstFire);
    else
        LogMissing(std::string("control of ") + Names::kMercenary1);

    // The wounds the two first aid steps wait to see healed; an unhurt patient would meet the
    // not-wounded test before any treatment.
    const struct {
        const char* name;
        int32_t zone;
        int32_t percent;
    } hits[] = {{Names::kPatient1, kFirstPatientZone, kFirstPatientPercent},
                {Names::kPatient2, kSecondPatientZone, kSecondPatientPercent}};
    for (const auto& hit : hits) {
        Logic::Kv::CPlayer* patient = combat.FindPlayerByName(hit.name);
        if (patient == nullptr) {
            LogMissing(hit.name);
            continue;
        }
        // The hit is a share of the base maximum, not of current health, so it does not depend on
        // what the patient has left. The product is formed in 64 bits and rounded down: a base of
        // 250 at 33 percent gives 82.
        const int64_t base = patient->GetCharacter().GetBaseMaximum(Logic::Kv::CWorldCharacter::POINTS_HEALTH);
        patient->TakeHit(combat, hit.zone, int32_t(base * hit.percent / 100));
    }
    // Only the second patient gets a lasting injury on top of the hit. If that patient is missing,
    // the loop above has already logged it, so nothing is logged here.
    if (Logic::Kv::CPlayer* patient = combat.FindPlayerByName(Names::kPatient2))
        patient->GetCharacter().AddLastingInjury(kPatientInjury);
}

}  // namespace Game::Kv::TutorialScript
