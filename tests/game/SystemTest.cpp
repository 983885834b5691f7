// The game system's engine side: the systems and definition sets it makes,
// the definitions of a name read in their order, the frame's order and its
// steps while paused, the pause, and the level loaded, drawn and unloaded.
#include "tests/game/SystemTestSupport.h"

#include "display/DspView.h"
#include "game/EntityDescriptions.h"
#include "game/EntityManager.h"
#include "game/Level.h"
#include "game/GroundDecalDefinitions.h"
#include "game/MoveEffects.h"
#include "game/WaterEffects.h"
#include "game/WorldView.h"
#include "sound/SndMain.h"
#include "visual/LightScene.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/VisTemplates.h"
#include "visual/world/VisLevel.h"

#include <algorithm>

namespace systemtest {
namespace {

// ---------------------------------------------------------------------------
// Systems and definition sets.

class CCountedVisual : public Visual::CSystem {
public:
    // The counter belongs to the test and is reached through a pointer, because the object is gone
    // when the count is read. It has to outlive the object.
    CCountedVisual(const std::string& root, int* deleted) : Visual::CSystem(root, false), deleted(deleted) {}
    ~CCountedVisual() override { ++*deleted; }
    int* deleted;
};

class CCountedLogic : public CRecordingLogic {
public:
    CCountedLogic(const std::string& root, std::vector<std::string>& log, int* deleted)
        : CRecordingLogic(root, log), deleted(deleted)
    {
    }
    // Counts like the visual system's destructor, so a test can tell a replaced system from one
    // that is merely no longer returned.
    ~CCountedLogic() override { ++*deleted; }
    int* deleted;
};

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
    // The addresses are compared, since the world view has to refer to this very visual system and
    // not to an equal one.
    EXPECT_EQ(&system->GetWorldView()->GetVisualSystem(), visual);
    EXPECT_EQ(system->GetLevel(), nullptr);
    EXPECT_FALSE(system->IsPaused());
    EXPECT_FLOAT_EQ(system->timeScale, 1.0f);

    // The same systems again: kept. A different visual system, then a
    // different logic system: the one before is deleted.
    system->SetSystems(visual, logic);
    EXPECT_EQ(system->GetVisualSystem(), visual);
    EXPECT_EQ(system->GetLogicSystem(), logic);
    int visualsDeleted = 0, logicsDeleted = 0;
    auto* counted = new CCountedVisual(root, &visualsDeleted);
    system->SetSystems(counted, logic);
    EXPECT_EQ(system->GetVisualSystem(), counted);
    ASSERT_NE(system->GetWorldView(), nullptr);
    // The world view must follow the change of visual system; one still referring to the system
    // before would be left with a deleted object.
    EXPECT_EQ(&system->GetWorldView()->GetVisualSystem(), counted);
    auto* countedLogic = new CCountedLogic(root, system->log, &logicsDeleted);
    system->SetSystems(counted, countedLogic);
    // Only the logic system changed in the last call, so the visual system passed a second time
    // must survive it.
    EXPECT_EQ(visualsDeleted, 0);
    // Both systems are replaced in one call, and each counter must go from 0 to 1: a 0 would be a
    // leak, a 2 a double deletion.
    system->SetSystems(new Visual::CSystem(root, false), new CRecordingLogic(root, system->log));
    EXPECT_EQ(visualsDeleted, 1);
    EXPECT_EQ(logicsDeleted, 1);
    system.reset();
    // The end of the game system deletes the systems it holds now, not the counted one it has
    // already let go.
    EXPECT_EQ(visualsDeleted, 1);
}

TEST_F(SystemTest, TheBaseWorldIsTheEngineSystems)
{
    system = std::make_unique<CTestSystem>(root);
    // No systems are handed over here, so both have to come from this call, made on the data root
    // the game system was built with.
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
    // The order is part of the test: the index of the missing file is also the number of files
    // read before it. The backslashes are kept because the reported path is compared with them.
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
        // Each round starts from an empty folder, so the file removed in the round before is back
        // and nothing else is left over. The error_code overload reports a failure there instead
        // of throwing.
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder);
        FileErrors().clear();
        ExitCodes().clear();
        WriteDefinitions();
        if (c.missing >= 0) {
            // The name is changed to forward slashes only for the removal on disk; the entry in
            // the list stays as the error will report it.
            std::string path = files[size_t(c.missing)];
            for (char& ch : path)
                if (ch == '\\')
                    ch = '/';
            std::filesystem::remove(folder + "/" + path);
        }
        Start();
        CBaseProgress progress;
        // The answer tells the caller whether all four were read.
        EXPECT_EQ(system->LoadDefinitions("main", progress, c.withConfigs), c.missing < 0);

        if (c.missing < 0) {
            EXPECT_TRUE(FileErrors().empty());
            EXPECT_TRUE(ExitCodes().empty());
        } else {
            // Exactly one error and one exit code: the load must stop at the first missing file
            // and not go on to report others. The exit is recorded here instead of ending the
            // process, so the checks after it still run.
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
        // The step leaves its mark in the log only when it was asked for and all four files were
        // read; a missing file must keep it from running even with the flag set.
        const bool configs =
            std::find(system->log.begin(), system->log.end(), std::string("configs")) != system->log.end();
        EXPECT_EQ(configs, c.missing < 0 && c.withConfigs);
        system.reset();
    }
}

TEST_F(SystemTest, TheNameChoosesTheFiles)
{
    // The files are written under another name than in the other tests, and the same name goes to
    // the load, so a path with a fixed name in it would not find them.
    WriteDefinitions("desert");
    Start();
    CBaseProgress progress;
    system->LoadDefinitions("desert", progress, false);
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_EQ(system->GetEntityDescriptions()->GetDescriptions().size(), 1u);
    EXPECT_GT(system->GetMoveEffectDefinitions()->GetMoveTypeCount(), 0u);
}

TEST_F(SystemTest, DefinitionsAreFoundUnderALongDataRoot)
{
    // A deep install: the data root alone is longer than a path buffer of a
    // few hundred characters.
    const std::string top = folder;
    // Three folder names of 200 characters, with their slashes, add 603 characters to the root.
    // The length is spread over several folders because common file systems allow at most 255 for
    // a single name.
    for (char c : {'a', 'b', 'c'})
        folder += "/" + std::string(200, c);
    std::filesystem::create_directories(folder);
    // The root ends in a separator because the file names are appended to it as they are.
    root = folder + "\\";
    WriteDefinitions();
    Start();
    CBaseProgress progress;
    system->LoadDefinitions("main", progress, false);
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());
    EXPECT_EQ(system->GetEntityDescriptions()->GetDescriptions().size(), 1u);
    EXPECT_GT(system->GetMoveEffectDefinitions()->GetMoveTypeCount(), 0u);
    system.reset();
    // The member goes back to the top folder, so whatever uses it after the test works on the
    // whole tree and not on the innermost folder.
    folder = top;
}

// ---------------------------------------------------------------------------
// Pause.

TEST_F(SystemTest, OnlyAChangeOfThePauseIsReported)
{
    Start();
    // The system starts unpaused, so the first false changes nothing. The repeated true and the
    // repeated false are silent too, which leaves three reports for six calls.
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
    // The whole log is compared, so a step that is swapped, repeated or dropped shows up, not only
    // one that is missing.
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
    // The pause wins over the time scale: both paused rows give 0. Running, the step is the
    // product, so 0.1 at a scale of 0.25 gives 0.025.
    const SCase cases[] = {
        {true, 1.0f, 0.1f, 0.0f},
        {true, 0.25f, 0.1f, 0.0f},
        {false, 1.0f, 0.1f, 0.1f},
        {false, 0.25f, 0.1f, 0.025f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paused << " " << c.timeScale);
        Start();
        // The cast is unchecked and needed for the total time, so the fixture's physics has to be
        // of this class.
        auto* nx = static_cast<CPskMainNX*>(physics.get());
        const float physicsBefore = nx->GetTotalTime();
        system->SetPaused(c.paused);
        system->timeScale = c.timeScale;
        Game::CWorldView& view = *system->GetWorldView();
        // The clocks start at different values, game 2 and real 3, so mixing them up shows. In the
        // last row they must end at 2.025 and 3.1.
        view.AdvanceClocks(2.0f, 3.0f);
        system->Tick(c.dt, 100000.0f, 7, 0);

        ASSERT_EQ(system->preUpdates.size(), 1u);
        // The pre-update gets the real step, neither scaled nor stopped by the pause.
        EXPECT_FLOAT_EQ(system->preUpdates[0].first, c.dt);
        // The frame number is passed on with 100 added: 7 arrives as 107, here and in the rules
        // and the late update.
        EXPECT_EQ(system->preUpdates[0].second, 107);
        // The rules hear the pause: their AI step runs, the rest waits.
        ASSERT_EQ(logic->updates.size(), 1u);
        EXPECT_FLOAT_EQ(logic->updates[0].dt, c.gameDt);
        EXPECT_EQ(logic->updates[0].paused, c.paused);
        EXPECT_EQ(logic->updates[0].step, 107);
        // The physics runs on the game step. Its time is read as a difference, and subtracting two
        // totals leaves a rounding error, hence the fixed tolerance.
        EXPECT_NEAR(nx->GetTotalTime() - physicsBefore, c.gameDt, 1e-6f);
        ASSERT_EQ(system->lateUpdates.size(), 1u);
        EXPECT_FLOAT_EQ(system->lateUpdates[0].gameDt, c.gameDt);
        // The late update is given both steps, so work there can go on during a pause by using the
        // real one.
        EXPECT_FLOAT_EQ(system->lateUpdates[0].dt, c.dt);
        EXPECT_EQ(system->lateUpdates[0].frame, 107);
        EXPECT_FLOAT_EQ(view.GetRealClock(), 3.0f + c.dt);
        EXPECT_FLOAT_EQ(view.GetGameClock(), 2.0f + c.gameDt);
        EXPECT_FLOAT_EQ(view.GetLastRealStep(), c.dt);
        system.reset();
    }
}

TEST_F(SystemTest, TheCameraReachesTheWorldViewAndTheSoundListener)
{
    Start();
    SndCreateMain(kSndMainNull, nullptr);
    // The test takes ownership of the sound object. It has to exist before the frame, because the
    // listener is set during the tick.
    std::unique_ptr<CSndMain> sound(CSndMain::GetInstance());
    ASSERT_NE(sound, nullptr);
    // A step of 0 is enough: the camera's view must be handed on even when no time passes.
    system->Tick(0.0f, 100000.0f, 0, 0);
    EXPECT_FLOAT_EQ(sound->GetListener().row3.x, 30.0f);
    EXPECT_FLOAT_EQ(sound->GetListener().row3.z, 20.0f);
    EXPECT_FLOAT_EQ(sound->GetListener().row2.x, system->camera.view.row2.x);
    // The world view must hold the same camera as the listener; the place (30, 60, 20) stands in
    // row 3 of both matrices.
    const CMatMatrix43& record = system->GetWorldView()->GetViewRecord();
    const CMatMatrix43& expected = system->camera.view;
    EXPECT_FLOAT_EQ(record.row0.x, expected.row0.x);
    EXPECT_FLOAT_EQ(record.row1.y, expected.row1.y);
    EXPECT_FLOAT_EQ(record.row2.z, expected.row2.z);
    EXPECT_FLOAT_EQ(record.row3.x, 30.0f);
    EXPECT_FLOAT_EQ(record.row3.y, 60.0f);
    EXPECT_FLOAT_EQ(record.row3.z, 20.0f);
}

// ---------------------------------------------------------------------------
// Loading a level.

using Stage = CStageRecorder::SStage;

std::vector<uint32_t> Ids(const Visual::CStaticEntityScene::EntitySet& set)
{
    std::vector<uint32_t> ids;
    for (const Visual::CStaticEntity* entity : set)
        ids.push_back(entity->GetOwnerId());
    // The ids are sorted so that two sets can be compared whatever order they are walked in. A
    // repeated id is kept and would make the lists differ.
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(SystemTest, TheYardsLoadReportsItsStagesInOrderAndEndsEachWhereItsWorkEnds)
{
    WriteYard();
    StartWithDefinitions();
    CStageRecorder progress;
    LoadYard(progress);
    ASSERT_NE(system->GetLevel(), nullptr);

    // The stages of the load and of the game level, without the visual
    // level's sections and the asset loads' own. The load's top stages take
    // their shares of the whole level start (the game's start adds two more
    // short ones): 0.2, 0.7 and 0.05 each, over 1.25.
    using Event = CStageRecorder::SEvent;
    std::vector<Event> outer;
    for (const Event& event : progress.events) {
        // Every stage of depth 1 is kept, and of the deeper ones only these three names. Begin and
        // end events both carry their stage, so the filter keeps or drops them in pairs.
        const bool own = event.stage.depth == 1 || event.stage.name == "Visual Level" ||
                         event.stage.name == "Game Level" || event.stage.name == "Logic Level";
        if (own)
            outer.push_back(event);
    }
    // The shares are the weights over 1.25: 0.2 gives 0.16, 0.7 gives 0.56 and 0.05 gives 0.04. A
    // changed weight changes the divisor and with it every number here.
    const Stage level{1, "Level", 0.16f}, assets{1, "Assets", 0.56f}, frustums{1, "Frustums", 0.04f},
        environment{1, "Environment", 0.04f}, decoding{1, "Decoding Lightmaps", 0.04f},
        init{1, "Init Level", 0.04f}, firstWork{1, "First Work", 0.04f};
    const Stage visual{2, "Visual Level", 0.6f}, game{2, "Game Level", 0.4f}, logicLevel{2, "Logic Level", 0.6f};
    // True opens a stage and false closes it. The three inner stages follow one another inside
    // "Level", which closes only after the last of them; the stages after it are never nested in
    // each other.
    const std::vector<Event> expected = {
        {true, level},        {true, visual},       {false, visual},    {true, game},
        {false, game},        {true, logicLevel},   {false, logicLevel}, {false, level},
        {true, assets},       {false, assets},      {true, frustums},   {false, frustums},
        {true, environment},  {false, environment}, {true, decoding},   {false, decoding},
        {true, init},         {false, init},        {true, firstWork},  {false, firstWork},
    };
    EXPECT_EQ(outer, expected);
    // "Assets" holds the asset loads' stages.
    const auto at = std::find(progress.stages.begin(), progress.stages.end(), assets);
    ASSERT_NE(at, progress.stages.end());
    // The entries at 1 and 4 are read below, so five must be left from here; the assertion stops
    // the test before it reads past the end.
    ASSERT_GE(progress.stages.end() - at, 5);
    EXPECT_EQ(at[1], (Stage{2, "Animations", 0.3f}));
    EXPECT_EQ(at[4], (Stage{2, "Physic", 0.1f}));
    // Nothing is left open; the load alone fills all but the game start's
    // two short stages of the bar.
    EXPECT_EQ(progress.GetStageCount(), 0u);
    // 0.16 + 0.56 + 5 * 0.04 = 0.92; the remaining 0.08 belongs to the two stages of the game's
    // start.
    EXPECT_NEAR(progress.GetProgress(), 0.92f, 1e-5f);
    EXPECT_NE(std::find(system->log.begin(), system->log.end(), "resources yard.lvl"), system->log.end());
}

TEST_F(SystemTest, AfterTheYardsLoadTheBoundsAreTheTerrainsAndTheDoorLeafIsUpdatedEveryFrame)
{
    WriteYard();
    StartWithDefinitions();
    CBaseProgress progress;
    LoadYard(progress);
    ASSERT_NE(system->GetLevel(), nullptr);
    EXPECT_TRUE(FileErrors().empty());
    // The check above tells only that the list is not empty; this names each error in the test's
    // output.
    for (const SFileError& e : FileErrors())
        ADD_FAILURE() << e.code << " " << e.path;

    Visual::CLevel* visualLevel = system->GetVisualSystem()->GetLevel();
    Logic::CLevel* logicLevel = system->GetLogicSystem()->GetLevel();
    ASSERT_NE(visualLevel, nullptr);
    ASSERT_NE(logicLevel, nullptr);
    // The visual level's bounds are the source and the logic level's the copy, so the comparison
    // needs both levels loaded.
    const CMatBox terrain = visualLevel->GetBounds();
    const CMatBox bounds = logicLevel->GetBounds();
    EXPECT_FLOAT_EQ(bounds.minimum.x, terrain.minimum.x);
    EXPECT_FLOAT_EQ(bounds.minimum.z, terrain.minimum.z);
    EXPECT_FLOAT_EQ(bounds.maximum.x, terrain.maximum.x);
    EXPECT_FLOAT_EQ(bounds.maximum.y, terrain.maximum.y);
    EXPECT_FLOAT_EQ(bounds.maximum.z, ToolYardVisual::kSize) << "the terrain's, not the unit box";

    // The rules drive the door: its leaf is updated every frame, the
    // house and the crates are not.
    const Visual::CStaticEntityScene& scene = visualLevel->GetStaticEntityScene();
    const std::vector<uint32_t> active = Ids(scene.GetActive());
    EXPECT_NE(std::find(active.begin(), active.end(), ToolYardGame::kDoorLeafKey), active.end());
    // The keys here are the counterpart of the check above: a scene that put everything into the
    // active set would pass that one alone.
    for (uint32_t key : {ToolYardGame::kWallsKey, ToolYardGame::kRoofKey, ToolYardGame::kCrateKeys[0]})
        EXPECT_EQ(std::find(active.begin(), active.end(), key), active.end()) << key;
    // The states were handed out.
    EXPECT_EQ(system->GetLevel()->GetStateStream(), nullptr);
    EXPECT_TRUE(system->GetLevel()->GetPlacedVisuals().empty());
}

TEST_F(SystemTest, ALightMapSetThatNeverCompletesEndsTheLoadNamingTheLevelAfterAMinute)
{
    WriteYard();
    StartWithDefinitions();
    system->lightMapsStuck = true;
    // Seven seconds a reading: the minute is up after nine polls.
    CSteppingClock clock(7);
    // The clock is set for the class, not for one system, and this one lives on the test's stack,
    // so nothing may wait on it once the test has returned.
    Game::CSystem::SetWaitClock(&clock);
    CBaseProgress progress;
    LoadYard(progress);

    ASSERT_EQ(FileErrors().size(), 1u);
    EXPECT_EQ(FileErrors()[0].path, root + "levels\\yard.lvl");
    EXPECT_FALSE(FileErrors()[0].optional);
    EXPECT_EQ(ExitCodes(), std::vector<int32_t>{1});
    // Nine readings of 7 seconds make 63, the first value past the minute. The upper limit leaves
    // room for two more readings, 77, but not for a wait that starts over.
    EXPECT_GE(clock.counter, 60u);
    EXPECT_LT(clock.counter, 80u) << "no longer than the minute";
    // Nothing after the wait ran.
    ASSERT_NE(system->GetLevel(), nullptr);
    // A finished load leaves no state stream, so one that is still there shows that the load
    // stopped at the wait.
    EXPECT_NE(system->GetLevel()->GetStateStream(), nullptr);
    EXPECT_EQ(std::find(system->log.begin(), system->log.end(), "resources yard.lvl"), system->log.end());
}

TEST_F(SystemTest, TheLightMapWaitCountsTheMinuteFromTheLastMapThatFinished)
{
    WriteYard();
    StartWithDefinitions();
    // Maps keep finishing for twelve asks, well past a minute on this clock;
    // then none does.
    system->lightMapsStuck = true;
    // Twelve readings of 7 seconds make 84, so a wait that counted its minute from the beginning
    // would give up while maps are still finishing.
    system->finishingRounds = 12;
    CSteppingClock clock(7);
    Game::CSystem::SetWaitClock(&clock);
    CBaseProgress progress;
    LoadYard(progress);

    ASSERT_EQ(FileErrors().size(), 1u);
    EXPECT_EQ(FileErrors()[0].path, root + "levels\\yard.lvl");
    // The last map finished at the twelfth reading (84 s); the minute runs
    // from there.
    EXPECT_GE(clock.counter, 84u + 60u);
    EXPECT_LT(clock.counter, 84u + 60u + 14u);
}

TEST_F(SystemTest, ALevelNameThatIsAbsoluteOrClimbsIsRefusedAsAFileThatCannotBeOpened)
{
    // Two dots inside a name are allowed; only a path part that consists of them climbs. This file
    // exists so that the accepted row can really load.
    WriteYard(2, "my..yard.lvl");
    StartWithDefinitions();
    struct SCase {
        std::string name;
        bool refused;
    };
    // The second row would lead back to an existing file and is refused all the same, and the
    // third climbs out only after going down a folder. The accepted name stands last, so the null
    // level expected in the rows before it cannot depend on an earlier load.
    const SCase cases[] = {
        {"../yard.lvl", true},         {"..\\levels\\my..yard.lvl", true}, {"sub/../../x.lvl", true},
        {"/etc/hostname", true},       {"\\levels\\yard.lvl", true},      {"C:\\yard.lvl", true},
        {"..", true},                  {"my..yard.lvl", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        FileErrors().clear();
        ExitCodes().clear();
        system->log.clear();
        CBaseProgress progress;
        LoadYard(progress, false, c.name);
        if (c.refused) {
            ASSERT_EQ(FileErrors().size(), 1u);
            EXPECT_EQ(FileErrors()[0].code, CFsFileSystem::kErrorOpen);
            // The path is reported with the name as it was given, not in a shortened or resolved
            // form.
            EXPECT_EQ(FileErrors()[0].path, root + "levels\\" + c.name);
            EXPECT_EQ(ExitCodes(), std::vector<int32_t>{1});
            EXPECT_EQ(system->GetLevel(), nullptr);
        } else {
            EXPECT_TRUE(FileErrors().empty());
            EXPECT_NE(system->GetLevel(), nullptr);
        }
    }
}

TEST_F(SystemTest, ADamagedGameSectionEndsTheLoadNamingTheLevelFile)
{
    WriteYard();
    Tools::SGameSection section = ToolYardGame::Section(2);
    // Only the count is changed and the rest of the section stays the yard's, so the count no
    // longer fits the data behind it.
    section.entityCount = 1000;
    WriteFile("levels\\yard.lvl", Tools::GameLevelBytes(section, ToolYardVisual::Level()));
    StartWithDefinitions();
    CStageRecorder progress;
    LoadYard(progress);

    // The number of reports is left open; what matters is that the first names the level file.
    ASSERT_FALSE(FileErrors().empty());
    EXPECT_EQ(FileErrors()[0].path, root + "levels\\yard.lvl");
    EXPECT_FALSE(ExitCodes().empty());
    // Nothing after the section: no assets stage, no resources.
    for (const Stage& stage : progress.stages)
        EXPECT_NE(stage.name, "Assets");
    // A load that breaks off must still close the stages it opened, or the progress would stay
    // inside them.
    EXPECT_EQ(progress.GetStageCount(), 0u);
    EXPECT_EQ(std::find(system->log.begin(), system->log.end(), "resources yard.lvl"), system->log.end());
    // The next load starts afresh.
    WriteYard();
    FileErrors().clear();
    CBaseProgress again;
    LoadYard(again);
    EXPECT_TRUE(FileErrors().empty());
    ASSERT_NE(system->GetLevel(), nullptr);
    // The level from the broken load must not get in the way: this one has to be there and read to
    // its end.
    EXPECT_TRUE(system->GetLevel()->IsComplete());
}

TEST_F(SystemTest, NewSystemsOrSetsTakeTheLevelWithThem)
{
    WriteYard();
    StartWithDefinitions();
    CBaseProgress progress;
    LoadYard(progress);
    ASSERT_NE(system->GetLevel(), nullptr);
    // The level holds the sets it was read with: it goes with them.
    system->SetSystems(system->GetVisualSystem(), logic);
    // Both systems are the ones already set and are kept, but the level still goes, because the
    // call makes the definition sets anew.
    EXPECT_EQ(system->GetLevel(), nullptr);
    // Without a level a frame and a drawing must still run; the list is then empty because no
    // items were collected and there are no level managers to add.
    system->Tick(0.1f, 100000.0f, 1, 0);
    system->Render(nullptr, 0);
    EXPECT_EQ(system->GetRenderList().size(), 0u);
}

// What a load leaves behind, to compare two loads.
struct SLoadPicture {
    size_t updated = 0;
    size_t others = 0;
    std::vector<uint32_t> active, pending, indexed, defaults;
    std::vector<float> bounds;
    std::vector<std::string> log;
    std::vector<std::string> stages;
    size_t lightMaps = 0;
    // The defaulted comparison covers each member, so a field added to the picture is compared
    // without a change here. The bounds are compared exactly, as two equal loads should give the
    // same floats.
    bool operator==(const SLoadPicture&) const = default;
};

TEST_F(SystemTest, UnloadLevelLeavesNoLevelAndASecondLoadEqualsTheFirst)
{
    WriteYard();
    StartWithDefinitions();
    // The picture reads the level the system holds at the moment of the call, so it may be taken
    // only after a load that left one.
    auto picture = [&](const CStageRecorder& progress) {
        SLoadPicture p;
        const Game::CEntityManager& manager = system->GetLevel()->GetEntityManager();
        p.updated = manager.GetUpdated().size();
        p.others = manager.GetOthers().size();
        const Visual::CLevel* visualLevel = system->GetVisualSystem()->GetLevel();
        const Visual::CStaticEntityScene& scene = visualLevel->GetStaticEntityScene();
        p.active = Ids(scene.GetActive());
        p.pending = Ids(scene.GetPending());
        p.indexed = Ids(scene.GetIndexed());
        p.defaults = Ids(scene.GetDefault());
        const CMatBox b = system->GetLogicSystem()->GetLevel()->GetBounds();
        p.bounds = {b.minimum.x, b.minimum.y, b.minimum.z, b.maximum.x, b.maximum.y, b.maximum.z};
        p.log = system->log;
        for (const Stage& stage : progress.stages)
            p.stages.push_back(std::to_string(stage.depth) + stage.name);
        const Visual::CLightMaps& maps = visualLevel->GetLightScene()->LightMaps(uint32_t(visualLevel->GetVariant()));
        // Entries without a texture are not counted, so a set that was listed but never filled
        // differs from a loaded one.
        for (const auto& [id, entry] : maps.Entries())
            p.lightMaps += entry.texture != nullptr ? 1 : 0;
        return p;
    };

    CStageRecorder first;
    LoadYard(first);
    ASSERT_NE(system->GetLevel(), nullptr);
    const SLoadPicture one = picture(first);
    // The two lists together hold each entity of the yard; the sum fails if one is dropped or
    // stands in both.
    EXPECT_EQ(one.updated + one.others, size_t(ToolYardGame::kEntityCount));

    system->log.clear();
    system->UnloadLevel();
    EXPECT_EQ(system->GetLevel(), nullptr);
    EXPECT_EQ(system->GetLogicSystem()->GetLevel(), nullptr);
    EXPECT_EQ(system->GetVisualSystem()->GetLevel(), nullptr);
    // The log was cleared just before, so this is all the unloading calls: the end of the level is
    // reported once.
    EXPECT_EQ(system->log, std::vector<std::string>{"end level"});

    // The log is part of the picture, and the entry from the unloading would make the second
    // differ from the first.
    system->log.clear();
    CStageRecorder second;
    LoadYard(second);
    ASSERT_NE(system->GetLevel(), nullptr);
    const SLoadPicture two = picture(second);
    EXPECT_TRUE(one == two);
    // The comparison as a whole prints only false when it fails; these repeat parts of it so that
    // the output shows which values differ.
    EXPECT_EQ(one.active, two.active);
    EXPECT_EQ(one.stages, two.stages);
    EXPECT_EQ(one.lightMaps, two.lightMaps);
    EXPECT_TRUE(FileErrors().empty());
}

TEST_F(SystemTest, RenderDrawsTheCollectedItemsThenTheLevelsManagersUnderPassIdPlusAHundred)
{
    WriteYard();
    StartWithDefinitions();
    CBaseProgress progress;
    LoadYard(progress);
    ASSERT_NE(system->GetLevel(), nullptr);
    CRecordingItem first, second;
    system->items = {&first, &second};
    system->Tick(0.0f, 100000.0f, 0, 1);
    // The tick writes its own steps to the log; cleared here, the log below holds only what the
    // drawing does.
    system->log.clear();

    system->Render(nullptr, 5);
    const std::vector<Game::CWorldViewItem*>& list = system->GetRenderList();
    // Two collected items and the level's water and move effect managers, in this order: the
    // level's own come after what was collected.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], &first);
    EXPECT_EQ(list[1], &second);
    EXPECT_EQ(list[2], static_cast<Game::CWorldViewItem*>(&system->GetLevel()->GetWaterManager()));
    EXPECT_EQ(list[3], static_cast<Game::CWorldViewItem*>(&system->GetLevel()->GetMoveEffectManager()));
    EXPECT_EQ(system->log, std::vector<std::string>{"collect"});
    // The loop below would pass without checking anything if the item had never been drawn.
    ASSERT_FALSE(first.passes.empty());
    for (uint32_t pass : first.passes)
        EXPECT_EQ(pass, 105u);
    EXPECT_EQ(second.passes, first.passes);

    // The list is refilled, not added to.
    system->Render(nullptr, 5);
    // A list that was added to would hold 8 entries after the second drawing.
    EXPECT_EQ(system->GetRenderList().size(), 4u);
}

TEST_F(SystemTest, APausedFrameOfTheYardGivesTheRulesPhysicsAndManagersNoTime)
{
    WriteYard();
    StartWithDefinitions();
    CBaseProgress progress;
    LoadYard(progress);
    ASSERT_NE(system->GetLevel(), nullptr);
    system->SetPaused(true);
    // What the load reported is dropped, so the single entry expected below can only come from the
    // paused frame.
    logic->updates.clear();
    auto* nx = static_cast<CPskMainNX*>(physics.get());
    const float physicsBefore = nx->GetTotalTime();
    const float gameBefore = system->GetWorldView()->GetGameClock();
    const float realBefore = system->GetWorldView()->GetRealClock();

    system->Tick(0.1f, 100000.0f, 12, 0);
    ASSERT_EQ(logic->updates.size(), 1u);
    EXPECT_FLOAT_EQ(logic->updates[0].dt, 0.0f);
    EXPECT_TRUE(logic->updates[0].paused);
    EXPECT_EQ(logic->updates[0].step, 112);
    // A step of 0 adds nothing to the physics, so the total itself can be compared, without the
    // tolerance a difference needs.
    EXPECT_FLOAT_EQ(nx->GetTotalTime(), physicsBefore);
    EXPECT_FLOAT_EQ(system->GetWorldView()->GetGameClock(), gameBefore);
    // The real clock is the one that goes on, by the full 0.1; what must move during a pause has
    // to be timed by it.
    EXPECT_FLOAT_EQ(system->GetWorldView()->GetRealClock(), realBefore + 0.1f);
    ASSERT_EQ(system->lateUpdates.size(), 1u);
    EXPECT_FLOAT_EQ(system->lateUpdates[0].gameDt, 0.0f);
}

}  // namespace
}  // namespace systemtest
