// The tutorial on the yard made a tutorial level, entered through the real
// rules, physics, navigation and game system: the pause before the first
// step, the camera lessons and the selection lesson played on the scripted
// input, the door actions with their sounds, the rewind of a failed stance
// lesson, the shooting lesson's hit count, the markers, the level change
// made at construction, and a yard that lacks a character the script names.
#include "tests/game/TutorialYardTestSupport.h"

#include "base/BaseLog.h"
#include "game/AudioEvents.h"
#include "game/AudioManager.h"
#include "game/MouseControl.h"
#include "game/StrategyCamera.h"
#include "game/TutorialConditions.h"
#include "game/TutorialScript.h"
#include "game/WorldMarker.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/WorldCharacter.h"
#include "sound/SndObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Game::Kv::CPlayerControlMouse;
using Game::Kv::CStrategyCamera;
using Game::Kv::CTutorial;
namespace Names = Game::Kv::TutorialNames;

using tutorialtest::kShift;
using tutorialtest::NumberKey;
using tutorialtest::TutorialPlayTest;

TEST_F(TutorialPlayTest, NothingBeginsBeforeTheFirstSecondAndTheStartUpPreparesTheYard)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    EXPECT_EQ(tutorial->state, CTutorial::STATE_RUNNING);
    for (int32_t i = 0; i < 4; ++i) {
        Frame();
        EXPECT_FALSE(tutorial->stepBegun) << "frame " << i;
    }
    Frame();
    EXPECT_TRUE(tutorial->stepBegun);
    EXPECT_EQ(Step(), 0);

    // The first lesson door is known from the start; Viktor fires bursts.
    const int32_t door = tutorial->lookup.FindDoorItem(1);
    ASSERT_GE(door, 0);
    EXPECT_TRUE(rules->GetLevelInstance()->GetCombat().GetHumanKnowledge().KnowsItem(door));
    EXPECT_GT(RunUntil([this] { return Character(Names::kMercenary1)->GetCharacter().GetFireMode() == 1; }, 20), 0);
}

TEST_F(TutorialPlayTest, TurningFromTheMomentPanningIsMetCountsThePauseSecond)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_GT(RunUntil([this] { return tutorial->stepBegun; }, 10), 0);
    ASSERT_TRUE(HoldThrough(CStrategyCamera::kKeyUp, 0));
    Key(CStrategyCamera::kKeyAltLeft, true);
    // Ten frames of a quarter second: 2.5 s counted, not yet more than it.
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(Step(), 1);
    EXPECT_FLOAT_EQ(game->GetStrategyCamera().turnTime, 2.5f);
    Frame();
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(tutorial->failedStep, 0);
}

// Turning and zooming before their lessons do not count: each camera
// lesson counts from its own beginning.
TEST_F(TutorialPlayTest, TurningAndZoomingBeforeTheirLessonsDoNotCount)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_GT(RunUntil([this] { return tutorial->stepBegun; }, 10), 0);
    // Three seconds each of turning and zooming while step 0 asks for panning.
    for (const int32_t key : {CStrategyCamera::kKeyAltLeft, CStrategyCamera::kKeyControlLeft}) {
        Key(key, true);
        for (int32_t i = 0; i < 12; ++i)
            Frame();
        Key(key, false);
        Frame();
    }
    ASSERT_EQ(Step(), 0);
    ASSERT_GT(game->GetStrategyCamera().turnTime, 2.5f);
    ASSERT_GT(game->GetStrategyCamera().zoomTime, 1.2f);
    ASSERT_TRUE(HoldThrough(CStrategyCamera::kKeyUp, 0));
    const struct {
        int32_t step;
        int32_t key;
    } lessons[] = {{1, CStrategyCamera::kKeyAltLeft}, {2, CStrategyCamera::kKeyControlLeft}};
    for (const auto& lesson : lessons) {
        ASSERT_EQ(Step(), lesson.step);
        // Its pause and two frames after it: not met without its own input.
        for (int32_t i = 0; i < 6; ++i) {
            Frame();
            ASSERT_EQ(Step(), lesson.step) << "frame " << i;
        }
        ASSERT_TRUE(HoldThrough(lesson.key, lesson.step));
    }
}

// Step 4 asks for Mara alone; who is selected with her, and when.
struct SSelectCase {
    const char* label;
    float waitBefore;  // seconds of the step's evaluation (after its pause) before selecting
    std::vector<int32_t> shiftMembers;  // selected with shift, in order
    int32_t expectedStep;
    int32_t expectedState;
};

class TutorialSelectTest : public TutorialPlayTest, public ::testing::WithParamInterface<SSelectCase> {};

TEST_P(TutorialSelectTest, TheSelectionLessonTakesMaraAloneAndOthersOnlyAtFirst)
{
    const SSelectCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(PlayCameraLessons());
    Game::Kv::CTutorialCondition& condition = *tutorial->GetStep(4).conditions[0];
    ASSERT_NE(RunUntil([&] { return condition.elapsed >= c.waitBefore; }, 40), -1);
    Key(kShift, true);
    for (int32_t member : c.shiftMembers) {
        Key(NumberKey(member), true);
        Frame();
        Key(NumberKey(member), false);
        if (Step() != 4 || tutorial->state == CTutorial::STATE_FAILED)
            break;
        Frame();
    }
    Key(kShift, false);
    EXPECT_EQ(Step(), c.expectedStep) << c.label;
    EXPECT_EQ(tutorial->state, c.expectedState) << c.label;
    if (c.expectedState == CTutorial::STATE_FAILED) {
        EXPECT_EQ(tutorial->failedStep, 4) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TutorialSelectTest,
    ::testing::Values(SSelectCase{"Mara alone", 0.25f, {1}, 5, CTutorial::STATE_DONE},
                      SSelectCase{"Viktor, then Mara, at once", 0.25f, {0, 1}, 5, CTutorial::STATE_DONE},
                      SSelectCase{"Viktor alone at first waits", 0.25f, {0}, 4, CTutorial::STATE_RUNNING},
                      SSelectCase{"Viktor after two seconds fails", 2.25f, {0, 1}, 4, CTutorial::STATE_FAILED}),
    [](const ::testing::TestParamInfo<SSelectCase>& info) { return "Case" + std::to_string(info.index); });

// The lesson that asks for Mara alone starts from nobody selected and
// nobody focused: her selection made before it does not count.
TEST_F(TutorialPlayTest, TheSelectionLessonStartsFromNobodySelected)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_GT(RunUntil([this] { return tutorial->stepBegun; }, 10), 0);
    ASSERT_TRUE(HoldThrough(CStrategyCamera::kKeyUp, 0));
    ASSERT_TRUE(HoldThrough(CStrategyCamera::kKeyAltLeft, 1));
    ASSERT_TRUE(HoldThrough(CStrategyCamera::kKeyControlLeft, 2));
    CPlayerControlMouse* mouse = game->GetMouseControl();
    ASSERT_NE(mouse, nullptr);
    Tap(NumberKey(1));
    ASSERT_NE(mouse->GetCurrentSquad(), nullptr);
    ASSERT_EQ(mouse->GetCurrentSquad()->secondList.size(), 1u);
    ASSERT_EQ(mouse->GetCurrentSquad()->secondList[0]->GetPlayer().GetCharacter().GetName(), Names::kMercenary2);
    ASSERT_NE(mouse->GetFocusedControl(), nullptr);
    Tap(CStrategyCamera::kKeyX);
    ASSERT_TRUE(RunToStep(4));
    EXPECT_TRUE(mouse->GetCurrentSquad()->secondList.empty());
    EXPECT_EQ(mouse->GetFocusedControl(), nullptr);
    // Past the step's pause it still waits for her.
    for (int32_t i = 0; i < 8; ++i) {
        Frame();
        ASSERT_EQ(Step(), 4) << "frame " << i;
    }
    EXPECT_EQ(tutorial->state, CTutorial::STATE_RUNNING);
    Tap(NumberKey(1));
    EXPECT_TRUE(RunToStep(5));
}

TEST_F(TutorialPlayTest, DoorsOpenWithTheirMaterialsSoundAndStandingUpInStepTenGoesBackToStepNine)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(PlayCameraLessons());
    ASSERT_NO_FATAL_FAILURE(PlaySelectionLessons());
    ASSERT_TRUE(RunToStep(8));
    ASSERT_NE(Door(100), nullptr);
    EXPECT_TRUE(Playing(3)) << "door_open_standard";
    EXPECT_FALSE(Playing(2));
    EXPECT_EQ(Door(100)->GetPendingState(), Logic::Kv::CCombatItemDoor::STATE_OPEN);

    // Every warehouse holds one mercenary: step 8 is met after its pause,
    // and step 9 closes the door behind the squad.
    ASSERT_TRUE(RunToStep(9));
    EXPECT_TRUE(Playing(7)) << "door_close_standard";
    ASSERT_TRUE(TakeStance(Names::kMercenary2, 1));
    ASSERT_TRUE(RunToStep(10));

    // Standing up while step 10 pauses: its first test fails the must-hold
    // stance, and step 9 is current again after one frame of state 0.
    ASSERT_TRUE(TakeStance(Names::kMercenary2, 2));
    ASSERT_EQ(Step(), 10) << "still in the pause";
    ASSERT_TRUE(RunUntil([this] { return Step() != 10; }, 20) > 0);
    EXPECT_EQ(Step(), 9);
    EXPECT_EQ(tutorial->state, CTutorial::STATE_FAILED);
    EXPECT_EQ(tutorial->failedStep, 10);
    EXPECT_FLOAT_EQ(tutorial->pauseTimer, 1.0f);
    Frame();
    EXPECT_EQ(tutorial->state, CTutorial::STATE_FAILED) << "reported until the pause is over";

    // Ducked again, lying in step 11 and 12, then the backyard: door 101
    // is metal.
    ASSERT_TRUE(TakeStance(Names::kMercenary2, 1));
    ASSERT_TRUE(RunToStep(11));
    ASSERT_TRUE(TakeStance(Names::kMercenary2, 0));
    ASSERT_TRUE(RunToStep(13));
    ASSERT_NE(Door(101), nullptr);
    EXPECT_TRUE(Playing(2)) << "door_open_metal";
    EXPECT_EQ(Door(101)->GetPendingState(), Logic::Kv::CCombatItemDoor::STATE_OPEN);
}

TEST_F(TutorialPlayTest, AHitDuringStepFourteenCountsOnceAtStepFifteensFirstTest)
{
    ASSERT_NO_FATAL_FAILURE(PlayToShootingLesson());

    // One marker, at the first shooting stand's point.
    Frame();
    ASSERT_EQ(Step(), 14);
    const std::vector<CMatVector3> shown = ShownMarkers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FLOAT_EQ(shown[0].x, kViktorRoom.x + 5.0f);
    EXPECT_FLOAT_EQ(shown[0].z, kViktorRoom.z + 5.0f);

    // Viktor hits the dummy while step 14 still pauses.
    Logic::Kv::CVehicle* dummy = tutorial->FindDamageTarget("targetdummy_shoot_a");
    ASSERT_NE(dummy, nullptr);
    dummy->ApplyDamage(1000, Character(Names::kMercenary1)->GetCharacter().GetId(), 0);
    ASSERT_FALSE(dummy->GetAttackers().empty());
    ASSERT_TRUE(RunToStep(15));
    // Step 15's first test, after its pause, counts the hit and empties the
    // list.
    ASSERT_TRUE(RunUntil([this] { return Step() != 15; }, 8) > 0);
    EXPECT_EQ(Step(), 16);
    EXPECT_TRUE(dummy->GetAttackers().empty());
}

TEST_F(TutorialPlayTest, LeavingPlanModeInTheSquadLessonUnwindsItsRewindStepsBackToStepTwenty)
{
    ASSERT_NO_FATAL_FAILURE(PlayToPlanMode());
    game->TogglePlanMode();
    ASSERT_TRUE(RunToStep(23));
    // Plan mode left while step 23 must have it: 23, 22 and 21 unwind in
    // one frame and step 20 begins again.
    ASSERT_TRUE(RunUntil([this] { return tutorial->pauseTimer <= 0.0f; }, 8) > 0);
    game->TogglePlanMode();
    Frame();
    EXPECT_EQ(Step(), 20);
    EXPECT_EQ(tutorial->state, CTutorial::STATE_FAILED);
    EXPECT_EQ(tutorial->failedStep, 23);
    EXPECT_FLOAT_EQ(tutorial->pauseTimer, 1.0f);
}

// The plans of the squad lesson made in plan mode, each mercenary's goto to
// its stand and attack on its dummy queued; leaving plan mode in step 25,
// the last of the run of rewind steps, unwinds 25 to 21 and step 20 is
// current again.
TEST_F(TutorialPlayTest, LeavingPlanModeWhileTheJointAttackIsAwaitedUnwindsStepsTwentyFiveToTwentyOne)
{
    ASSERT_NO_FATAL_FAILURE(PlayToPlanMode());
    game->TogglePlanMode();
    ASSERT_TRUE(RunToStep(23));
    int32_t attacks[2] = {-1, -1};
    ASSERT_NO_FATAL_FAILURE(QueueTheSquadPlans(attacks));
    ASSERT_TRUE(RunUntil([this] { return tutorial->pauseTimer <= 0.0f; }, 8) > 0);
    Frame();
    ASSERT_EQ(Step(), 25) << "the joint attack is awaited";
    ASSERT_EQ(tutorial->state, CTutorial::STATE_RUNNING);
    game->TogglePlanMode();
    Frame();
    EXPECT_EQ(Step(), 20);
    EXPECT_EQ(tutorial->state, CTutorial::STATE_FAILED);
    EXPECT_EQ(tutorial->failedStep, 25);
    EXPECT_FLOAT_EQ(tutorial->pauseTimer, 1.0f);
}

// The script's markers per step, taken from the built steps over the yard.
TEST_F(TutorialPlayTest, EachStepMarksThePlacesItsConditionsName)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    const Logic::CObject* stand = tutorial->FindArea("backyard_shoot_a");
    const Logic::CObject* throwStand = tutorial->FindArea("backyard_grenadethrow");
    ASSERT_NE(stand, nullptr);
    ASSERT_NE(throwStand, nullptr);
    std::vector<Logic::Kv::CCombatItem*> spots;
    rules->GetLevelInstance()->GetCombat().CollectCombatItemsOfType(spots, Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT);
    ASSERT_EQ(spots.size(), 2u);

    const struct {
        int32_t step;
        std::vector<CMatVector3> points;
    } cases[] = {
        {14, {Game::Kv::TutorialAreaPoint(*stand)}},
        {32, {Game::Kv::TutorialAreaPoint(*throwStand)}},
        {48, {spots[0]->GetPosition(), spots[1]->GetPosition()}},
        {0, {}},
    };
    for (const auto& c : cases) {
        std::vector<CMatVector3> points;
        tutorial->GetStep(c.step).CollectMarkers(points);
        ASSERT_EQ(points.size(), c.points.size()) << "step " << c.step;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_FLOAT_EQ(points[i].x, c.points[i].x) << "step " << c.step;
            EXPECT_FLOAT_EQ(points[i].y, c.points[i].y) << "step " << c.step;
            EXPECT_FLOAT_EQ(points[i].z, c.points[i].z) << "step " << c.step;
        }
    }
    // The area point is the unturned box's centre in x and z, at its floor.
    const CMatVector3 point = Game::Kv::TutorialAreaPoint(*stand);
    EXPECT_FLOAT_EQ(point.x, 115.0f);
    EXPECT_FLOAT_EQ(point.y, -10.0f);
    EXPECT_FLOAT_EQ(point.z, 23.0f);
}

TEST_F(TutorialPlayTest, TheRepairContainersRifleIsBuiltAtHalfItsConditionRoundedDown)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    Logic::Kv::CSystemLevelInstance& instance = *rules->GetLevelInstance();
    std::vector<Logic::Kv::CCombatItem*> containers;
    instance.GetCombat().CollectCombatItemsOfType(containers, Logic::Kv::COMBAT_ITEM_CONTAINER);
    Logic::Kv::CCombatItemContainer* repair = nullptr;
    for (Logic::Kv::CCombatItem* item : containers) {
        if (item->GetTemplate() != nullptr && item->GetTemplate()->name == Names::kRepairContainer)
            repair = static_cast<Logic::Kv::CCombatItemContainer*>(item);
    }
    ASSERT_NE(repair, nullptr);
    Logic::Kv::CContainer& content = repair->GetContainer();
    content.SetSlot(10, Logic::Kv::CItemStack(Names::kItemRepairRifle, 1, 75, 0));
    content.SetSlot(11, Logic::Kv::CItemStack(Names::kItemRepairRifle, 1, 9, 0));
    content.SetSlot(12, Logic::Kv::CItemStack(Names::kItemKnife, 1, 75, 0));

    const CTutorial built(instance);
    EXPECT_EQ(content.GetSlot(10)->condition, 37);
    EXPECT_EQ(content.GetSlot(11)->condition, 4);
    EXPECT_EQ(content.GetSlot(12)->condition, 75) << "only the repair rifle";
}

std::vector<std::string>& Logged()
{
    static std::vector<std::string> messages;
    return messages;
}

TEST_F(TutorialPlayTest, AYardWithoutTheSecondPatientWaitsAtStepThirtyEightAndSaysSoOnce)
{
    Logged().clear();
    const BaseLogSink previous = BaseSetLogSink([](const std::string& message) { Logged().push_back(message); });
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_EQ(Character(Names::kPatient2), nullptr);
    for (int32_t i = 0; i < 3; ++i)
        Frame();
    Game::Kv::CTutorialStep& step = tutorial->GetStep(38);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(step.Update(kDt, *game), Game::Kv::CTutorialCondition::NOT_YET);
    BaseSetLogSink(previous);
    int32_t startUp = 0;
    int32_t waiting = 0;
    for (const std::string& message : Logged()) {
        if (message.find(Names::kPatient2) == std::string::npos)
            continue;
        if (message.find("waiting") != std::string::npos)
            ++waiting;
        else
            ++startUp;
    }
    EXPECT_EQ(startUp, 1) << "the start-up skipped the patient";
    EXPECT_EQ(waiting, 1);
}

}  // namespace
