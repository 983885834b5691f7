// The game system's frame over the real rules: the yard loaded through the
// game system into the rules of a new game, the rules' level instance
// started on it, then frames paused and running. The rules hear the pause:
// their controls take it, their combat does not update.
#include "tests/logic/YardGameFixture.h"

#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "game/Level.h"
#include "game/System.h"
#include "game/WorldView.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "tools/game/ToolYardGame.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/world/VisSystem.h"

namespace {

class SystemRulesTest : public systemtest::YardSystemTest {
protected:
    void SetUp() override
    {
        YardSystemTest::SetUp();
        if (HasFatalFailure())
            return;

        // The squad and a garrison at the yard's site, then the rules go to
        // the game system.
        ASSERT_NO_FATAL_FAILURE(PrepareParties(true));
        game = std::make_unique<systemtest::CTestSystem>(root);
        rules = system.release();
        game->SetSystems(new Visual::CSystem(root, false), rules);
        CBaseProgress progress;
        game->LoadDefinitions("main", progress, false);
    }
    void TearDown() override
    {
        game.reset();
        YardSystemTest::TearDown();
    }
    std::unique_ptr<systemtest::CTestSystem> game;
    Logic::Kv::CSystem* rules = nullptr;
};

TEST_F(SystemRulesTest, APausedFrameRunsTheRulesControlsButGivesTheirCombatNoTime)
{
    CBaseProgress progress;
    game->LoadLevel("yard.lvl", CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
    ASSERT_NE(game->GetLevel(), nullptr);
    ASSERT_TRUE(rules->CreateLevelInstance("yard"));
    ASSERT_TRUE(rules->StartLevel());
    Logic::Kv::CCombat& combat = rules->GetLevelInstance()->GetCombat();

    struct SCase {
        bool paused;
        bool controlsPaused;
        float combatTime;
    };
    // Paused twice (the pause holds), then running, then paused again.
    const SCase cases[] = {{true, true, 0.0f}, {true, true, 0.0f}, {false, false, 0.1f}, {true, true, 0.0f}};
    int32_t frame = 1;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.paused);
        game->SetPaused(c.paused);
        const float quietBefore = combat.GetQuietTime();
        const float realBefore = game->GetWorldView()->GetRealClock();
        const float gameBefore = game->GetWorldView()->GetGameClock();
        game->Tick(0.1f, 100000.0f, frame++, 0);
        EXPECT_EQ(rules->GetControls().IsPaused(), c.controlsPaused);
        // The combat's quiet timer moves only when the combat updates: it
        // starts out of combat and the garrison's alert resets it.
        if (c.paused)
            EXPECT_EQ(combat.GetQuietTime(), quietBefore);
        else
            EXPECT_NE(combat.GetQuietTime(), quietBefore);
        EXPECT_FLOAT_EQ(game->GetWorldView()->GetRealClock(), realBefore + 0.1f);
        EXPECT_FLOAT_EQ(game->GetWorldView()->GetGameClock(), gameBefore + c.combatTime);
    }
}

}  // namespace
