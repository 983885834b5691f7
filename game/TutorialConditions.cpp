/*
 * Answers, for one tutorial step, whether the player has done what it asks. The step calls Begin
 * once to clear old traces, then on each update adds to elapsed and calls Evaluate, which runs the
 * condition's own Test and reads the answer by mode. Conditions on mercenaries share one Test that
 * picks the characters and leaves the check of a single one to TestCharacter. Objects the level
 * lacks are logged and waited for, and AddMarkers gives the points to mark for conditions tied to
 * a place or object.
 */
#include "game/TutorialConditions.h"

#include "base/BaseLog.h"
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "game/StrategyCamera.h"
#include "game/TargetContext.h"
#include "game/Tutorial.h"
#include "game/TutorialNames.h"
#include "logic/System.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/SharedCommands.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"

#include <algorithm>
#include <cmath>

namespace Game::Kv {

namespace {

// Height is left out, so a point on a slope or another floor counts by its x and z alone: offsets
// of 3 and 4 give 5.
float GroundDistance(const CMatVector3& a, const CMatVector3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

// Adds the extents to the position in x and z and keeps the position's height: position (10, 2,
// 20) with extents (3, 1, 4) gives (13, 2, 24). The markers and the plan's test of where to stand
// share this point, so changing it moves both.
CMatVector3 TutorialAreaPoint(const Logic::CObject& area)
{
    return CMatVector3(area.position.x + area.extents.x, area.position.y, area.position.z + area.extents.z);
}

void CTutorialCondition::Begin(CSystem&) {}

void CTutorialCondition::AddMarkers(std::vector<CMatVector3>&) const {}

int32_t CTutorialCondition::Evaluate(CSystem& game)
{
    // MODE_MUST_HOLD turns everything but MET into FAILED, including the NOT_YET a Test gives for
    // a missing object. MODE_WAIT_FOR passes the answer through, so a Test that returns FAILED
    // itself still fails the step.
    switch (mode) {
    case MODE_MUST_HOLD:
        return Test(game) == MET ? MET : FAILED;
    case MODE_WAIT_FOR:
        return Test(game);
    default:
        return NOT_YET;
    }
}

void CTutorialCondition::ReportMissing(const std::string& what) const
{
    // Tests come back here on each update while the object is missing; the flag keeps that to one
    // log line per condition.
    if (reported)
        return;
    reported = true;
    BaseLog("tutorial: waiting on " + what + ", which the level lacks");
}

// Camera.

void CTutorialConditionCamera::Begin(CSystem& game)
{
    // The camera keeps these counters itself, so they are zeroed here to make only what the player
    // does from now on count. An empty followedName stands for nothing followed yet, which Test
    // relies on.
    CStrategyCamera& camera = game.GetStrategyCamera();
    switch (kind) {
    case PAN:
        camera.panTime = 0.0f;
        break;
    case TURN:
        camera.turnTime = 0.0f;
        break;
    case ZOOM:
        camera.zoomTime = 0.0f;
        break;
    case RESET:
        camera.resetCount = 0.0f;
        break;
    case FOLLOW:
        camera.followedName.clear();
        break;
    default:
        break;
    }
}

int32_t CTutorialConditionCamera::Test(CSystem& game)
{
    const CStrategyCamera& camera = game.GetStrategyCamera();
    switch (kind) {
    case PAN:
        return camera.panTime > kPanSeconds ? MET : NOT_YET;
    case TURN:
        return camera.turnTime > kTurnSeconds ? MET : NOT_YET;
    case ZOOM:
        return camera.zoomTime > kZoomSeconds ? MET : NOT_YET;
    case RESET:
        return camera.resetCount > 0.0f ? MET : NOT_YET;
    case FOLLOW:
        // Following nobody is still waiting, but following the wrong one is a failure even in
        // MODE_WAIT_FOR. The name stays set until Begin clears it again.
        if (camera.followedName.empty())
            return NOT_YET;
        return camera.followedName == text ? MET : FAILED;
    default:
        return NOT_YET;
    }
}

// Selecting.

void CTutorialConditionSelectPlayer::Begin(CSystem& game)
{
    // A step that asks for a single mercenary starts from an empty selection, so one selected
    // earlier cannot satisfy it. With several names the current selection is kept and may be added
    // to.
    if (names.size() == 1 && game.GetMouseControl() != nullptr)
        game.GetMouseControl()->ClearSelection();
}

int32_t CTutorialConditionSelectPlayer::Test(CSystem& game)
{
    const CPlayerControlMouse* mouse = game.GetMouseControl();
    const Logic::Kv::CPlayerSquad* squad = mouse != nullptr ? mouse->GetCurrentSquad() : nullptr;
    if (squad == nullptr)
        return NOT_YET;
    // Wanted mercenaries are counted and any other raises extra. With two names wanted, one of
    // them selected gives a count of 1 and waits, and both give 2 and MET. An extra one is
    // tolerated until elapsed passes kGraceSeconds; after that it fails the condition even if all
    // the wanted ones are selected.
    size_t count = 0;
    bool extra = false;
    for (const Logic::Kv::CPlayerControl* control : squad->secondList) {
        const std::string& selected = control->GetPlayer().GetCharacter().GetName();
        if (std::find(names.begin(), names.end(), selected) != names.end())
            ++count;
        else
            extra = true;
    }
    if (elapsed > kGraceSeconds && extra)
        return FAILED;
    return count == names.size() ? MET : NOT_YET;
}

// Mercenaries.

int32_t CTutorialConditionMerc::Test(CSystem& game)
{
    switch (selector) {
    case NAMED: {
        Logic::Kv::CPlayer* player = combat->FindPlayerByName(name);
        if (player == nullptr) {
            ReportMissing("character \"" + name + "\"");
            return NOT_YET;
        }
        // A mercenary who is in the level but inactive or dead can no longer do the task, so this
        // is a failure, whereas one not found at all is waited for.
        if (!player->IsActive() || player->GetCharacter().HasFlag(Logic::Kv::CWorldCharacter::FLAG_DEAD))
            return FAILED;
        return TestCharacter(*player, game) ? MET : NOT_YET;
    }
    case ANY:
    case ALL: {
        std::vector<Logic::Kv::CPlayer*> mercs;
        combat->CollectAliveMercs(mercs);
        size_t passed = 0;
        for (Logic::Kv::CPlayer* player : mercs) {
            if (TestCharacter(*player, game)) {
                ++passed;
                if (selector == ANY)
                    return MET;
            }
        }
        // ANY has already returned at its first pass, so reaching this line with ANY means nobody
        // passed. For ALL the count must equal the list of living mercenaries: 2 passes out of 3
        // keep waiting.
        return selector == ALL && passed == mercs.size() ? MET : NOT_YET;
    }
    default:
        return NOT_YET;
    }
}

int32_t CTutorialConditionMercInBox::Test(CSystem& game)
{
    // TestCharacter uses area without a check, so the shared Test may be reached only when the
    // area exists.
    if (area == nullptr) {
        ReportMissing("area \"" + areaName + "\"");
        return NOT_YET;
    }
    return CTutorialConditionMerc::Test(game);
}

bool CTutorialConditionMercInBox::TestCharacter(Logic::Kv::CPlayer& player, CSystem&)
{
    return area->Contains(player.GetPosition());
}

void CTutorialConditionMercInBox::AddMarkers(std::vector<CMatVector3>& points) const
{
    if (area != nullptr)
        points.push_back(TutorialAreaPoint(*area));
}

bool CTutorialConditionMercStance::TestCharacter(Logic::Kv::CPlayer& player, CSystem&)
{
    return player.GetStance() == stance;
}

int32_t CTutorialConditionMercDamageVehicle::Test(CSystem& game)
{
    Logic::Kv::CVehicle* target = combat->FindVehicle(vehicleId);
    if (target == nullptr) {
        ReportMissing("damage target \"" + targetName + "\"");
        return NOT_YET;
    }
    // Every test empties the list, whatever the character's answer.
    attackers = target->TakeAttackers();
    // The shared Test calls TestCharacter, which has no parameter for the attackers, so the list
    // travels through the member and is cleared afterwards. Hits are not summed over updates: with
    // ALL, every living mercenary has to be in the same taken list.
    const int32_t answer = CTutorialConditionMerc::Test(game);
    attackers.clear();
    return answer;
}

bool CTutorialConditionMercDamageVehicle::TestCharacter(Logic::Kv::CPlayer& player, CSystem&)
{
    return std::find(attackers.begin(), attackers.end(), player.GetCharacter().GetId()) != attackers.end();
}

void CTutorialConditionMercDamageVehicle::AddMarkers(std::vector<CMatVector3>& points) const
{
    // Looked up by id each time, so the marker uses the vehicle's present position and disappears
    // with the vehicle.
    if (const Logic::Kv::CVehicle* target = combat->FindVehicle(vehicleId))
        points.push_back(target->GetPosition());
}

bool CTutorialConditionMercStatus::TestCharacter(Logic::Kv::CPlayer& player, CSystem&)
{
    const Logic::Kv::CWorldCharacter& character = player.GetCharacter();
    switch (kind) {
    case MAGAZINE_FULL:
        return character.GetInventory().GetMagazineFillRatio() >= kFullMagazine;
    case FIRE_SINGLE:
        return character.GetFireMode() == 0;
    case FIRE_BURST:
        return character.GetFireMode() == 1;
    case NOT_WOUNDED:
        // Health is measured against the character's current maximum, not a fixed number, so full
        // health is whatever that character can have at the moment.
        return character.GetPointsRounded(Logic::Kv::CWorldCharacter::POINTS_HEALTH) >=
               character.GetCurrentMaximum(Logic::Kv::CWorldCharacter::POINTS_HEALTH);
    default:
        return false;
    }
}

bool CTutorialConditionMercInventory::TestCharacter(Logic::Kv::CPlayer& player, CSystem&)
{
    using Inventory = Logic::Kv::CWorldCharacterInventory;
    const Inventory& inventory = player.GetCharacter().GetInventory();
    switch (kind) {
    case EQUIPPED:
        // Only worn or held equipment counts here; the same item in the backpack does not. CARRIED
        // leaves the count to the inventory instead.
        for (int32_t slot = 0; slot < Inventory::EQUIPMENT_COUNT; ++slot) {
            if (inventory.GetEquipment(slot).id == itemId)
                return true;
        }
        return false;
    case CARRIED:
        return inventory.CountItems(itemId) > 0;
    case FULL_CONDITION: {
        const Logic::Kv::SItemDefinition* definition = inventory.GetItemTable().Find(itemId);
        if (definition == nullptr)
            return false;
        // The condition that counts as full depends on the item's kind: a weapon's comes from its
        // definition, clothing shares one constant. With a weapon quality of 80, a stack at 79
        // fails and one at 80 passes. Any other kind keeps 0, so a stack at zero or above passes.
        // The weapon data is read only after the kind is checked.
        int32_t maximum = 0;
        if (definition->kind == Logic::Kv::ITEM_KIND_WEAPON)
            maximum = definition->data.weapon.quality;
        else if (definition->kind == Logic::Kv::ITEM_KIND_CLOTHING)
            maximum = kClothingMaximum;
        const auto full = [this, maximum](const Logic::Kv::CItemStack& stack) {
            return stack.id == itemId && stack.condition >= maximum;
        };
        // One full example is enough, equipped or in the backpack; a worn-out second one does not
        // matter. GetSlot returns a pointer, so null is skipped before the comparison.
        for (int32_t slot = 0; slot < Inventory::EQUIPMENT_COUNT; ++slot) {
            if (full(inventory.GetEquipment(slot)))
                return true;
        }
        for (int32_t index = 0; index < Inventory::BACKPACK_COUNT; ++index) {
            const Logic::Kv::CItemStack* stack = inventory.GetSlot(Inventory::SLOT_BACKPACK, index);
            if (stack != nullptr && full(*stack))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Plan mode.

bool CTutorialConditionPlanMode::PlanPlaces(const char*& mercenary, const char*& area, const char*& target) const
{
    // The single source of each plan's mercenary, area and target, shared by the test and the
    // markers so that both mean the same places. For other kinds it returns false and leaves the
    // arguments untouched, which is why callers set them to empty strings first.
    if (kind == PLAN_OF_SECOND) {
        mercenary = TutorialNames::kMercenary2;
        area = "backyard_shoot_a";
        target = "targetdummy_shoot_a";
        return true;
    }
    if (kind == PLAN_OF_FIRST) {
        mercenary = TutorialNames::kMercenary1;
        area = "backyard_shoot_d";
        target = "targetdummy_shoot_d";
        return true;
    }
    return false;
}

int32_t CTutorialConditionPlanMode::Test(CSystem& game)
{
    // The two plan kinds share TestPlan, which tells them apart again through PlanPlaces. A kind
    // outside this list fails instead of waiting, unlike in the camera and mercenary conditions.
    switch (kind) {
    case PLAN_ON:
        return game.planMode != 0 ? MET : NOT_YET;
    case PLAN_OF_SECOND:
    case PLAN_OF_FIRST:
        return TestPlan(game);
    case JOINT_ATTACK:
        return TestJointAttack(game);
    case PLAN_OFF:
        return game.planMode == 0 ? MET : NOT_YET;
    default:
        return FAILED;
    }
}

int32_t CTutorialConditionPlanMode::TestPlan(CSystem& game) const
{
    const char* mercenary = "";
    const char* areaName = "";
    const char* targetName = "";
    // The result can be ignored because Test comes here for the two plan kinds alone, and for both
    // of them PlanPlaces fills in all three names.
    PlanPlaces(mercenary, areaName, targetName);
    Logic::Kv::CSystem* rules = game.GetKvLogicSystem();
    const Logic::CObject* area = tutorial->FindArea(areaName);
    const Logic::Kv::CVehicle* target = tutorial->FindDamageTarget(targetName);
    Logic::Kv::CPlayer* player = tutorial->levelInstance->GetCombat().FindPlayerByName(mercenary);
    const Logic::Kv::CPlayerControl* control =
        rules != nullptr && player != nullptr
            ? rules->GetControls().FindControlByCharacterId(player->GetCharacter().GetId())
            : nullptr;
    if (area == nullptr || target == nullptr || control == nullptr) {
        ReportMissing(std::string("the plan of ") + mercenary + " at \"" + areaName + "\" on \"" + targetName + "\"");
        return NOT_YET;
    }
    // Commands count as a plan only while the mercenary's control is in queue mode; until then the
    // queue is not looked at.
    if (!control->IsQueueMode())
        return NOT_YET;
    const CMatVector3 stand = TutorialAreaPoint(*area);
    bool gotoFound = false;
    bool attackFound = false;
    // The two flags are set independently, so the order of the commands and any others between
    // them do not matter. One command cannot set both, as the kinds differ. Each is judged by its
    // first point, measured on the ground: the move against the area's point, the attack against
    // the vehicle's present position.
    for (const Logic::Kv::CPlayerCommand& command : control->GetQueue()) {
        if (command.kind == Logic::Kv::CPlayerCommand::Goto && GroundDistance(command.points[0], stand) <= kGotoReach)
            gotoFound = true;
        if (command.kind == Logic::Kv::CPlayerCommand::Attack &&
            GroundDistance(command.points[0], target->GetPosition()) <= kAttackReach)
            attackFound = true;
    }
    return gotoFound && attackFound ? MET : NOT_YET;
}

int32_t CTutorialConditionPlanMode::TestJointAttack(CSystem& game) const
{
    Logic::Kv::CSystem* rules = game.GetKvLogicSystem();
    Logic::Kv::CCombat& combat = tutorial->levelInstance->GetCombat();
    Logic::Kv::CPlayer* second = combat.FindPlayerByName(TutorialNames::kMercenary2);
    Logic::Kv::CPlayer* first = combat.FindPlayerByName(TutorialNames::kMercenary1);
    if (rules == nullptr || second == nullptr || first == nullptr) {
        ReportMissing("the joint attack's mercenaries");
        return NOT_YET;
    }
    Logic::Kv::CPlayerControlSet& controls = rules->GetControls();
    const Logic::Kv::CSharedCommands& shared = controls.GetSharedCommands();
    const int32_t group = shared.FindGroupOfCharacter(second->GetCharacter().GetId());
    // The negative check has to come first: two mercenaries without a group would both give a
    // negative number, and equal numbers would otherwise pass as a shared group.
    if (group < 0 || group != shared.FindGroupOfCharacter(first->GetCharacter().GetId()))
        return NOT_YET;
    // Sharing a group is not enough; each mercenary's own command in it must be an attack. It is
    // sought by id in the queue first and then as the current command, so an attack already being
    // carried out counts as well.
    for (const Logic::Kv::CPlayer* player : {second, first}) {
        const int32_t id = player->GetCharacter().GetId();
        const Logic::Kv::CPlayerControl* control = controls.FindControlByCharacterId(id);
        const int32_t commandId = shared.FindCommandOfCharacter(id);
        const Logic::Kv::CPlayerCommand* command =
            control != nullptr ? control->FindQueuedCommand(commandId) : nullptr;
        if (command == nullptr && control != nullptr && control->GetCurrentCommand().id == commandId)
            command = &control->GetCurrentCommand();
        if (command == nullptr || command->kind != Logic::Kv::CPlayerCommand::Attack)
            return NOT_YET;
    }
    return MET;
}

void CTutorialConditionPlanMode::AddMarkers(std::vector<CMatVector3>& points) const
{
    const char* mercenary = "";
    const char* areaName = "";
    const char* targetName = "";
    if (!PlanPlaces(mercenary, areaName, targetName))
        return;
    // Area and target are looked up separately, so when one is missing the other still gets its
    // marker.
    if (const Logic::CObject* area = tutorial->FindArea(areaName))
        points.push_back(TutorialAreaPoint(*area));
    if (const Logic::Kv::CVehicle* target = tutorial->FindDamageTarget(targetName))
        points.push_back(target->GetPosition());
}

// The target context.

int32_t CTutorialConditionTargetContext::Test(CSystem& game)
{
    const CPlayerControlMouse* mouse = game.GetMouseControl();
    const Logic::Kv::CPlayerControl* focused = mouse != nullptr ? mouse->GetFocusedControl() : nullptr;
    // The named mercenary must be the focused one, since the context describes what a right click
    // would do for whoever has the focus. Pointing at the right thing is enough to meet the
    // condition; no order has to be given.
    if (focused == nullptr || focused->GetPlayer().GetCharacter().GetName() != name)
        return NOT_YET;
    const CPlayerTargetContext* context = mouse->GetTargetContext();
    return context != nullptr && context->valid != 0 && context->kind == kind ? MET : NOT_YET;
}

// Combat items.

int32_t CTutorialConditionCombatItemInBox::Test(CSystem&)
{
    if (area == nullptr) {
        ReportMissing("area \"" + areaName + "\"");
        return NOT_YET;
    }
    std::vector<Logic::Kv::CCombatItem*> items;
    combat->CollectCombatItemsOfType(items, type);
    // One item of the type inside the area is enough, whoever placed it, and it is judged by its
    // position alone. The items are collected afresh on each test, so one that appears later is
    // found.
    for (const Logic::Kv::CCombatItem* item : items) {
        if (area->Contains(item->GetPosition()))
            return MET;
    }
    return NOT_YET;
}

void CTutorialConditionCombatItemInBox::AddMarkers(std::vector<CMatVector3>& points) const
{
    if (area != nullptr)
        points.push_back(TutorialAreaPoint(*area));
}

int32_t CTutorialConditionCombatItemStatus::Test(CSystem&)
{
    // A negative id means no item was found for the condition, so the lookup is skipped. An item
    // that leaves the combat later ends up in the same branch: it is waited for, not counted as
    // having reached the state.
    const Logic::Kv::CCombatItem* item = combatItemId >= 0 ? combat->FindCombatItem(combatItemId) : nullptr;
    if (item == nullptr) {
        ReportMissing("item " + std::to_string(itemId));
        return NOT_YET;
    }
    return item->GetState() == state ? MET : NOT_YET;
}

void CTutorialConditionCombatItemStatus::AddMarkers(std::vector<CMatVector3>& points) const
{
    if (const Logic::Kv::CCombatItem* item = combatItemId >= 0 ? combat->FindCombatItem(combatItemId) : nullptr)
        points.push_back(item->GetPosition());
}

int32_t CTutorialConditionCombatItemAllGone::Test(CSystem&)
{
    // Absence is the goal here, so an empty list is MET at once and nothing is reported as
    // missing.
    std::vector<Logic::Kv::CCombatItem*> items;
    combat->CollectCombatItemsOfType(items, type);
    return items.empty() ? MET : NOT_YET;
}

void CTutorialConditionCombatItemAllGone::AddMarkers(std::vector<CMatVector3>& points) const
{
    std::vector<Logic::Kv::CCombatItem*> items;
    combat->CollectCombatItemsOfType(items, type);
    // One marker for each item still there, so the markers dwindle as items go and are gone when
    // Test is met.
    for (const Logic::Kv::CCombatItem* item : items)
        points.push_back(item->GetPosition());
}

}  // namespace Game::Kv
