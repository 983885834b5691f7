/*
 * Runs the tutorial as a strict sequence of steps. Construction fills the lookup tables and the
 * steps from the script; Update then asks the current step for a verdict, combined from its
 * conditions' answers, and stays, advances or rewinds by it. A step has to be begun before it is
 * judged: the first is begun behind stepBegun, later ones when the index moves. Doors and vehicles
 * are kept as ids and resolved in the combat on use, so one that has gone yields null.
 */
#include "game/Tutorial.h"

#include "game/AudioEvents.h"
#include "game/AudioManager.h"
#include "game/KvSystem.h"
#include "game/TutorialScript.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Vehicle.h"

#include <algorithm>

namespace Game::Kv {

// Steps.

CTutorialStep::~CTutorialStep()
{
    for (CTutorialCondition* condition : conditions)
        delete condition;
}

void CTutorialStep::Begin(CTutorial& tutorial, CSystem& game)
{
    for (CTutorialCondition* condition : conditions)
        condition->Begin(game);
    for (const SDoorAction& action : actions) {
        Logic::Kv::CCombatItemDoor* door = tutorial.FindDoor(action.doorId);
        if (door == nullptr)
            continue;
        const bool open = action.kind == DOOR_OPEN;
        door->SetState(open ? Logic::Kv::CCombatItemDoor::STATE_OPEN : Logic::Kv::CCombatItemDoor::STATE_CLOSED, -1);
        // The door already has its new state here; what can still be skipped is the sound. The
        // kind indexes tables of three rows, so its range is checked first: kind 0 plays row 3 on
        // opening and row 7 on closing, while -1 or 3 stays silent.
        const int32_t material = door->GetDoorKind();
        if (material < 0 || material >= int32_t(kOpenSoundRows.size()) || game.GetAudioManager() == nullptr)
            continue;
        const int32_t row = open ? kOpenSoundRows[size_t(material)] : kCloseSoundRows[size_t(material)];
        game.GetAudioManager()->SoundEvents().PlayEvent(row, door->GetPosition());
    }
}

int32_t CTutorialStep::Update(float dt, CSystem& game)
{
    // Starting from MET makes a step without conditions done at once. There is no early exit, so
    // every condition's clock and test keep running, and a FAILED is never replaced: MET, FAILED,
    // NOT_YET gives FAILED.
    int32_t result = CTutorialCondition::MET;
    for (CTutorialCondition* condition : conditions) {
        condition->elapsed += dt;
        const int32_t answer = condition->Evaluate(game);
        if (answer != CTutorialCondition::MET && result != CTutorialCondition::FAILED)
            result = answer;
    }
    return result;
}

void CTutorialStep::CollectMarkers(std::vector<CMatVector3>& points) const
{
    for (const CTutorialCondition* condition : conditions)
        condition->AddMarkers(points);
}

// Lookups.

int32_t STutorialLookup::FindDoorItem(int32_t doorNumber) const
{
    const auto found = doors.find(doorNumber);
    return found != doors.end() ? found->second : -1;
}

int32_t STutorialLookup::FindDamageTarget(const std::string& name) const
{
    const auto found = damageTargets.find(name);
    return found != damageTargets.end() ? found->second : -1;
}

// The tutorial.

CTutorial::CTutorial(Logic::Kv::CSystemLevelInstance& levelInstance, bool freshLevel)
    : levelInstance(&levelInstance), freshLevel(freshLevel)
{
    for (std::unique_ptr<CTutorialStep>& step : steps)
        step = std::make_unique<CTutorialStep>();
    TutorialScript::BuildLookups(*this);
    TutorialScript::BuildSteps(*this);
    if (freshLevel)
        TutorialScript::ApplyLevelChange(*this);
}

CTutorial::~CTutorial()
{
    // Releasing the steps here destroys their conditions while lookup and areas still exist; by
    // member order those two would go first.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        step->reset();
}

const Logic::CObject* CTutorial::FindArea(const std::string& name) const
{
    const auto found = areas.find(name);
    return found != areas.end() ? found->second : nullptr;
}

Logic::Kv::CCombatItemDoor* CTutorial::FindDoor(int32_t doorNumber) const
{
    const int32_t id = lookup.FindDoorItem(doorNumber);
    Logic::Kv::CCombatItem* item = id >= 0 ? levelInstance->GetCombat().FindCombatItem(id) : nullptr;
    return item != nullptr && item->GetType() == Logic::Kv::COMBAT_ITEM_DOOR
               ? static_cast<Logic::Kv::CCombatItemDoor*>(item)
               : nullptr;
}

Logic::Kv::CVehicle* CTutorial::FindDamageTarget(const std::string& name) const
{
    const int32_t id = lookup.FindDamageTarget(name);
    return id >= 0 ? levelInstance->GetCombat().FindVehicle(id) : nullptr;
}

void CTutorial::BeginCurrentStep(CSystem& game)
{
    currentStep = std::clamp(currentStep, 0, kStepCount - 1);
    GetCurrentStep().Begin(*this, game);
}

void CTutorial::Update(float dt, CSystem& game)
{
    if (firstUpdate) {
        if (freshLevel)
            TutorialScript::StartUp(*this, game);
        firstUpdate = false;
    }
    // The pause holds back judging but not the start-up above. state keeps its last value
    // meanwhile, so DONE or FAILED stays readable until the pause ends.
    if (pauseTimer > 0.0f) {
        pauseTimer -= dt;
        return;
    }
    state = STATE_RUNNING;
    for (;;) {
        currentStep = std::clamp(currentStep, 0, kStepCount - 1);
        CTutorialStep& step = GetCurrentStep();
        if (!stepBegun) {
            BeginCurrentStep(game);
            stepBegun = true;
        }
        const int32_t result = step.Update(dt, game);
        // After a failure the results of the steps reached by rewinding are ignored, and
        // failedStep keeps the step that failed. With steps 6 and 7 flagged and 5 not, a failure
        // at 7 lands on 5 with failedStep 7.
        if (state == STATE_RUNNING) {
            state = result;
            if (result == STATE_FAILED)
                failedStep = currentStep;
        }
        if (state != STATE_FAILED)
            break;
        // A failed step stays unless it rewinds; a rewind goes back through
        // the whole run of rewind steps, since the state stays failed.
        if (step.rewind != 1 || currentStep == 0)
            return;
        --currentStep;
        BeginCurrentStep(game);
        pauseTimer = kStepPause;
    }
    if (state == STATE_RUNNING)
        return;
    ++currentStep;
    if (currentStep >= kStepCount) {
        finished = true;
        currentStep = 0;
        return;
    }
    BeginCurrentStep(game);
    pauseTimer = kStepPause;
}

}  // namespace Game::Kv
