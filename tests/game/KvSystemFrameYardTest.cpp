// The game system's frame steps on the yard entered through the real rules,
// physics and visual system: the lights handed to the rules' lighting, the
// fog of war over the strategic map and the strategic frame's clock.
#include "tests/logic/YardGameFixture.h"

#include "base/BaseExit.h"
#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "filesystem/FsFileSystem.h"
#include "game/Combat.h"
#include "game/Dynamics.h"
#include "game/FogOfWar.h"
#include "game/WorldMarker.h"
#include "game/KvSystem.h"
#include "game/KvSystemFrame.h"
#include "game/Level.h"
#include "game/WorldView.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/LevelLighting.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/fmod/fmod_output.h"
#include "sound/SndMainFMODEx.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "tools/game/ToolYardGame.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

namespace {

class KvSystemFrameYardTest : public systemtest::KvYardSystemTest {
protected:
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        StartSound(kSndMainFMODEx, [](HWND) -> CSndMain* { return new CSndMainFMODEx(FMOD_OUTPUTTYPE_NOSOUND_NRT); });
        for (const char* file : {"weapons", "clothings", "items", "ammunition", "consumables", "collectibles"})
            Write(std::string("configs/") + file + ".txt", systemtest::Bytes(""));
        ASSERT_NO_FATAL_FAILURE(StartGame(nullptr));
    }
    void EnterYard()
    {
        CBaseProgress progress;
        game->LoadDefinitions("main", progress, true);
        game->LoadLevel("yard.lvl", CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
        ASSERT_NE(game->GetLevel(), nullptr);
        game->StartLevel(progress);
        ASSERT_NE(rules->GetLevelInstance(), nullptr);
    }
};

TEST_F(KvSystemFrameYardTest, AFrameHandsTheYardsLightsToTheRulesAtTheGameClock)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    const Visual::CLightScene* scene = game->GetVisualSystem()->GetLevel()->GetLightScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_FALSE(scene->Instances().empty());
    const Logic::Kv::CLevelLighting& lighting = rules->GetLevelInstance()->GetCombat().GetLighting();
    for (int32_t frame = 0; frame < 3; ++frame) {
        // The late update sees the clock before the frame moves it on.
        const float clock = game->GetWorldView()->GetGameClock();
        game->Tick(0.25f, 100000.0f, frame, 0);
        const Game::Kv::SLevelLightingRecord expected = Game::Kv::BuildLevelLighting(*scene, clock);
        ASSERT_EQ(lighting.GetLights().size(), expected.lights.size()) << frame;
        for (size_t i = 0; i < expected.lights.size(); ++i) {
            EXPECT_EQ(lighting.GetLights()[i].position.x, expected.lights[i].position.x) << frame;
            EXPECT_FLOAT_EQ(lighting.GetLights()[i].range, expected.lights[i].range) << frame;
            EXPECT_FLOAT_EQ(lighting.GetLights()[i].coneAngle, expected.lights[i].coneAngle) << frame;
        }
    }
    EXPECT_GT(game->GetWorldView()->GetGameClock(), 0.0f) << "the clock moved, so the lights were sampled anew";
}

TEST_F(KvSystemFrameYardTest, TheDynamicsAndTheTutorialMarkerComeWithTheConfigsAndGoBeforeTheFrameItems)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Game::Kv::CDynamics* dynamics = game->GetDynamics();
    ASSERT_NE(dynamics, nullptr);
    EXPECT_EQ(dynamics->GetWaterManager(), &game->GetLevel()->GetWaterManager());
    EXPECT_EQ(dynamics->GetMoveEffectManager(), &game->GetLevel()->GetMoveEffectManager());
    ASSERT_EQ(game->GetTutorialMarkers().size(), 1u);
    EXPECT_EQ(game->GetTutorialMarkers()[0]->GetKind(), Game::Kv::CWorldMarker::KIND_TUTORIAL);

    game->AddWorldViewItems({game->GetTutorialMarkers()[0]});
    // The combat presentation's characters, vehicles and items go first.
    ASSERT_NE(game->GetCombat(), nullptr);
    std::vector<Game::CWorldViewItem*> combatItems;
    game->GetCombat()->CollectWorldViewItems(combatItems);
    EXPECT_FALSE(combatItems.empty());
    std::vector<Game::CWorldViewItem*> expected = combatItems;
    expected.push_back(dynamics);
    expected.push_back(game->GetTutorialMarkers()[0]);
    std::vector<Game::CWorldViewItem*> items;
    game->CollectWorldViewItems(CDspViewCamera(), items);
    EXPECT_EQ(items, expected);
    items.clear();
    game->CollectWorldViewItems(CDspViewCamera(), items);
    expected.pop_back();
    EXPECT_EQ(items, expected) << "the frame items were emptied";
    game->Tick(0.25f, 100000.0f, 1, 0);
}

TEST_F(KvSystemFrameYardTest, TheHudEffectFlagIsSetWhileTheLevelsCombatIsNotOutOfCombat)
{
    game->Tick(0.25f, 100000.0f, 0, 0);
    EXPECT_EQ(game->hudEffect, 0) << "no level";
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    Logic::Kv::CCombat& combat = rules->GetLevelInstance()->GetCombat();
    ASSERT_FALSE(combat.IsAlwaysQuiet());
    combat.ResetQuietTimer();
    game->Tick(0.25f, 100000.0f, 1, 0);
    ASSERT_FALSE(combat.IsOutOfCombat());
    EXPECT_EQ(game->hudEffect, 1);
    int32_t frame = 2;
    while (!combat.IsOutOfCombat() && frame < 400)
        game->Tick(0.25f, 100000.0f, frame++, 0);
    ASSERT_TRUE(combat.IsOutOfCombat());
    game->Tick(0.25f, 100000.0f, frame++, 0);
    EXPECT_EQ(game->hudEffect, 0) << "out of combat";

    combat.ResetQuietTimer();
    game->Tick(0.25f, 100000.0f, frame++, 0);
    ASSERT_EQ(game->hudEffect, 1);
    game->UnloadLevel();
    EXPECT_EQ(game->hudEffect, 0) << "the level is gone";
}

TEST_F(KvSystemFrameYardTest, TheStrategicFrameRunsTheWorldClockAndTheFogRenders)
{
    Logic::Kv::CWorld& world = *rules->GetWorld();
    world.SetTimeCompression(1);
    const uint32_t before = world.GetGameTime();
    // One real second is a game minute at compression 1.
    game->UpdateStrategic(0.5f);
    EXPECT_EQ(world.GetGameTime(), before + 30);
    game->UpdateStrategic(0.0f);
    EXPECT_EQ(world.GetGameTime(), before + 30) << "an open overlay window holds the map";

    ASSERT_NE(game->GetFogOfWar(), nullptr);
    game->RenderFogOfWar();
    EXPECT_FALSE(game->GetFogOfWar()->IsClearPending());
}

}  // namespace
