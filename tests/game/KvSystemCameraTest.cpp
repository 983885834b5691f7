// The game system's camera steps on the yard entered through the real rules
// and visual system: the strategy camera run each frame from the input
// service (not while a menu is open) over the yard's heightfield, the shot's
// time scale taken at the start of the next frame and ended by plan mode,
// and the automatic pause entering plan mode once the level's quiet start is
// over.
#include "game/CameraCuts.h"
#include "game/KvSystem.h"
#include "game/WorldView.h"
#include "logic/tactical/PlayerEvent.h"
#include "platform/fmod/fmod_output.h"
#include "sound/SndMainFMODEx.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Game::Kv::CCameraCutController;

class KvSystemCameraTest : public systemtest::KvYardSystemTest {
protected:
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(StartSilentGame());
        cuts = game->GetCameraCuts();
        ASSERT_NE(cuts, nullptr);
    }
    void EnterYard()
    {
        ASSERT_NO_FATAL_FAILURE(KvYardSystemTest::EnterYard());
        ASSERT_EQ(game->planMode, 0);
    }
    void Frame(float dt)
    {
        scope.input->Update();
        game->Tick(dt, 100000.0f, frame++, 0);
    }

    cameratest::SInputScope scope;
    CCameraCutController* cuts = nullptr;
    int32_t frame = 0;
};

TEST_F(KvSystemCameraTest, TheCameraRunsOnTheInputOverTheYardsGroundButNotWhileAMenuIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    const Visual::CHeightfield* ground = game->GetVisualSystem()->GetLevel()->GetHeightfield();
    ASSERT_NE(ground, nullptr);
    Game::Kv::CStrategyCamera& camera = game->GetStrategyCamera();
    game->pointerAllowed = 1;
    game->keysAllowed = 1;

    scope.input->wheel = 2;
    Frame(0.05f);
    EXPECT_FLOAT_EQ(camera.zoom, 290.0f);
    // The frame drew from the rendered camera: lifted at least the clearance
    // above the controls' camera.
    CMatVector3 eye;
    camera.logical.GetEyePosition(eye);
    CMatVector3 raised;
    camera.rendered.GetEyePosition(raised);
    EXPECT_GE(raised.y, eye.y + 20.0f - 1e-3f);
    CMatMatrix43 view;
    game->GetCamera().WriteView(view);
    EXPECT_NEAR(view.row3.y, raised.y, 1e-3f);
    EXPECT_EQ(game->GetCameraTargetPoint().x, camera.logical.target.x);
    EXPECT_EQ(game->GetCameraTargetPoint().z, camera.logical.target.z);

    game->OpenMenu();
    Frame(0.05f);
    EXPECT_FLOAT_EQ(camera.zoom, 290.0f) << "the menu has the pointer";
    game->CloseMenu();
    game->pointerAllowed = 0;
    Frame(0.05f);
    EXPECT_FLOAT_EQ(camera.zoom, 290.0f) << "the interface has the pointer";
    game->pointerAllowed = 1;
    Frame(0.05f);
    EXPECT_FLOAT_EQ(camera.zoom, 190.0f);
}

TEST_F(KvSystemCameraTest, AShotSlowsTheNextFramesAndPlanModeEndsItAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    cuts->StartShot(CMatVector3(12.0f, 0.0f, 30.0f), CMatVector3(60.0f, 0.0f, 44.0f));
    // The shot's scale is read before its update: 1.0 in this frame, then
    // sin(0.05 x pi / 2)^4 from the 0.2 s the shot had run.
    const float clock = game->GetWorldView()->GetGameClock();
    Frame(0.2f);
    EXPECT_FLOAT_EQ(game->timeScale, 1.0f);
    EXPECT_NEAR(game->GetWorldView()->GetGameClock() - clock, 0.2f, 1e-5f);
    Frame(0.2f);
    EXPECT_NEAR(game->timeScale, 3.7886e-5f, 1e-8f);
    EXPECT_TRUE(cuts->IsShotActive());

    game->TogglePlanMode();
    EXPECT_FALSE(cuts->IsShotActive());
    Frame(0.2f);
    EXPECT_EQ(game->timeScale, 1.0f);
}

TEST_F(KvSystemCameraTest, ALevelStartsTheCutsClockAndThePauseEntersPlanModeAfterTheQuietStart)
{
    // Left over from a level before.
    cuts->levelTime = 50.0f;
    cuts->shotCooldown = 3.0f;
    cuts->pauseCooldown = 1.5f;
    cuts->heardPositions.push_back(CMatVector3(1.0f, 2.0f, 3.0f));
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    EXPECT_EQ(cuts->levelTime, 0.0f);
    EXPECT_EQ(cuts->shotCooldown, -1.0f);
    EXPECT_EQ(cuts->pauseCooldown, -1.0f);
    EXPECT_TRUE(cuts->heardPositions.empty());

    cuts->pauseFlags[1] = 1;
    const CMatVector3 seen(41.0f, 0.5f, 23.0f);
    const std::vector<Logic::Kv::CPlayerEvent> events{{8, seen, 0.0f}};
    EXPECT_EQ(cuts->CollectPlayerEvents(events), 1);
    float time = 0.0f;
    while (time + 0.5f <= 12.0f) {
        Frame(0.5f);
        time += 0.5f;
        ASSERT_EQ(game->planMode, 0) << time;
    }
    Frame(0.5f);
    EXPECT_EQ(game->planMode, 1);
    EXPECT_TRUE(game->IsPaused());
    EXPECT_EQ(game->GetStrategyCamera().focusPoint.x, seen.x);
    EXPECT_EQ(game->GetStrategyCamera().focusPoint.z, seen.z);
    // In plan mode the cuts are not run: their clock stands.
    const float levelTime = cuts->levelTime;
    Frame(0.5f);
    EXPECT_EQ(cuts->levelTime, levelTime);
}

}  // namespace
