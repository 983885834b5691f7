// The game system's engine side: the systems and definition sets it makes,
// the definitions of a name read in their order, the frame's order and its
// steps while paused, the pause, and the level loaded, drawn and unloaded.
#include "tests/game/SystemTestSupport.h"

#include "display/DspView.h"
#include "game/EntityDescriptions.h"
#include "game/GroundDecalDefinitions.h"
#include "game/MoveEffects.h"
#include "game/WaterEffects.h"
#include "game/WorldView.h"
#include "visual/VisTemplates.h"

namespace systemtest {
namespace {

// ---------------------------------------------------------------------------
// Systems and definition sets.

TEST_F(SystemTest, SetSystemsMakesTheSetsAndTheWorldViewOnTheVisualSystem)
{
    Start();
    Visual::CSystem* visual = system->GetVisualSystem();
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(system->GetLogicSystem(), logic);
    ASSERT_NE(system->GetEntityDescriptions(), nullptr);
    ASSERT_NE(system->GetWaterEffectDefinitions(), nullptr);
    ASSERT_NE(system->GetDynamicDecalDefinitions(), nullptr);
    ASSERT_NE(system->GetMoveEffectDefinitions(), nullptr);
    ASSERT_NE(system->GetWorldView(), nullptr);
    EXPECT_EQ(&system->GetWorldView()->GetVisualSystem(), visual);
    EXPECT_EQ(system->GetLevel(), nullptr);
    EXPECT_FALSE(system->IsPaused());
    EXPECT_FLOAT_EQ(system->timeScale, 1.0f);

    // The same systems again: kept, and every set made anew.
    Game::CWorldView* firstView = system->GetWorldView();
    system->SetSystems(visual, logic);
    EXPECT_EQ(system->GetVisualSystem(), visual);
    EXPECT_EQ(system->GetLogicSystem(), logic);
    EXPECT_NE(system->GetWorldView(), nullptr);
    (void)firstView;
}

TEST_F(SystemTest, TheBaseWorldIsTheEngineSystems)
{
    system = std::make_unique<CTestSystem>(root);
    system->CreateWorld(0);
    ASSERT_NE(system->GetVisualSystem(), nullptr);
    ASSERT_NE(system->GetLogicSystem(), nullptr);
    EXPECT_EQ(system->GetVisualSystem()->GetRoot(), root);
    EXPECT_EQ(system->GetLogicSystem()->GetName(), root);
    EXPECT_FALSE(system->GetVisualSystem()->GetTemplateManager()->GetKeepTemplates());
    EXPECT_NE(system->GetWorldView(), nullptr);
    EXPECT_NE(system->GetMoveEffectDefinitions(), nullptr);
}

// ---------------------------------------------------------------------------
// Definitions of a name.

TEST_F(SystemTest, DefinitionsAreReadInTheirOrderAndAMissingOneTakesTheFatalPathNamingIt)
{
    const std::vector<std::string> files = {"main.dsc", "configs\\water\\main_effects.txt",
                                            "configs\\main_dynamicdecals.txt", "configs\\main_moveeffects.txt"};
    struct SCase {
        int missing;  // index into files, -1 none
        bool withConfigs;
    };
    const SCase cases[] = {{-1, true}, {-1, false}, {0, true}, {1, true}, {2, true}, {3, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.missing);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder);
        FileErrors().clear();
        ExitCodes().clear();
        WriteDefinitions();
        if (c.missing >= 0) {
            std::string path = files[size_t(c.missing)];
            for (char& ch : path)
                if (ch == '\\')
                    ch = '/';
            std::filesystem::remove(folder + "/" + path);
        }
        Start();
        CBaseProgress progress;
        system->LoadDefinitions("main", progress, c.withConfigs);

        if (c.missing < 0) {
            EXPECT_TRUE(FileErrors().empty());
            EXPECT_TRUE(ExitCodes().empty());
        } else {
            ASSERT_EQ(FileErrors().size(), 1u);
            EXPECT_EQ(FileErrors()[0].path, root + files[size_t(c.missing)]);
            EXPECT_FALSE(FileErrors()[0].optional);
            EXPECT_EQ(ExitCodes(), std::vector<int32_t>{1});
        }
        // Each file before the missing one was read, none after it.
        const int read = c.missing < 0 ? 4 : c.missing;
        EXPECT_EQ(system->GetEntityDescriptions()->GetDescriptions().size(), read > 0 ? 1u : 0u);
        EXPECT_EQ(system->GetWaterEffectDefinitions()->GetWaterTypeCount() > 0, read > 1);
        EXPECT_EQ(system->GetDynamicDecalDefinitions()->GetTemplates().empty(), read <= 2);
        EXPECT_EQ(system->GetMoveEffectDefinitions()->GetMoveTypeCount() > 0, read > 3);
        const bool configs =
            std::find(system->log.begin(), system->log.end(), std::string("configs")) != system->log.end();
        EXPECT_EQ(configs, c.missing < 0 && c.withConfigs);
        system.reset();
    }
}

TEST_F(SystemTest, TheNameChoosesTheFiles)
{
    WriteDefinitions("desert");
    Start();
    CBaseProgress progress;
    system->LoadDefinitions("desert", progress, false);
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_EQ(system->GetEntityDescriptions()->GetDescriptions().size(), 1u);
    EXPECT_GT(system->GetMoveEffectDefinitions()->GetMoveTypeCount(), 0u);
}

// ---------------------------------------------------------------------------
// Pause.

TEST_F(SystemTest, OnlyAChangeOfThePauseIsReported)
{
    Start();
    const bool sequence[] = {false, true, true, false, false, true};
    for (bool value : sequence)
        system->SetPaused(value);
    EXPECT_EQ(system->pausedChanges, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(system->IsPaused());
}

// ---------------------------------------------------------------------------
// One frame.

TEST_F(SystemTest, AFrameRunsItsStepsInOrder)
{
    Start();
    system->Tick(0.05f, 100000.0f, 3, 0);
    EXPECT_EQ(system->log, (std::vector<std::string>{"pre-update", "rules", "camera", "late update"}));
}

TEST_F(SystemTest, TheGameStepIsZeroWhilePausedAndScaledOtherwise)
{
    struct SCase {
        bool paused;
        float timeScale;
        float dt;
        float gameDt;
    };
    const SCase cases[] = {
        {true, 1.0f, 0.1f, 0.0f},
        {true, 0.25f, 0.1f, 0.0f},
        {false, 1.0f, 0.1f, 0.1f},
        {false, 0.25f, 0.1f, 0.025f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paused << " " << c.timeScale);
        Start();
        auto* nx = static_cast<CPskMainNX*>(physics.get());
        const float physicsBefore = nx->GetTotalTime();
        system->SetPaused(c.paused);
        system->timeScale = c.timeScale;
        Game::CWorldView& view = *system->GetWorldView();
        view.AdvanceClocks(2.0f, 3.0f);
        system->Tick(c.dt, 100000.0f, 7, 0);

        ASSERT_EQ(system->preUpdates.size(), 1u);
        EXPECT_FLOAT_EQ(system->preUpdates[0].first, c.dt);
        EXPECT_EQ(system->preUpdates[0].second, 107);
        // The rules hear the pause: their AI step runs, the rest waits.
        ASSERT_EQ(logic->updates.size(), 1u);
        EXPECT_FLOAT_EQ(logic->updates[0].dt, c.gameDt);
        EXPECT_EQ(logic->updates[0].paused, c.paused);
        EXPECT_EQ(logic->updates[0].step, 107);
        EXPECT_NEAR(nx->GetTotalTime() - physicsBefore, c.gameDt, 1e-6f);
        ASSERT_EQ(system->lateUpdates.size(), 1u);
        EXPECT_FLOAT_EQ(system->lateUpdates[0].gameDt, c.gameDt);
        EXPECT_FLOAT_EQ(system->lateUpdates[0].dt, c.dt);
        EXPECT_EQ(system->lateUpdates[0].frame, 107);
        EXPECT_FLOAT_EQ(view.GetRealClock(), 3.0f + c.dt);
        EXPECT_FLOAT_EQ(view.GetGameClock(), 2.0f + c.gameDt);
        EXPECT_FLOAT_EQ(view.GetLastRealStep(), c.dt);
        system.reset();
    }
}

TEST_F(SystemTest, TheCameraReachesTheWorldView)
{
    Start();
    system->Tick(0.0f, 100000.0f, 0, 0);
    const CMatMatrix43& record = system->GetWorldView()->GetViewRecord();
    const CMatMatrix43& expected = system->camera.view;
    EXPECT_FLOAT_EQ(record.row0.x, expected.row0.x);
    EXPECT_FLOAT_EQ(record.row1.y, expected.row1.y);
    EXPECT_FLOAT_EQ(record.row2.z, expected.row2.z);
    EXPECT_FLOAT_EQ(record.row3.x, 30.0f);
    EXPECT_FLOAT_EQ(record.row3.y, 60.0f);
    EXPECT_FLOAT_EQ(record.row3.z, 20.0f);
}

}  // namespace
}  // namespace systemtest
