// The game system's camera steps on the yard entered through the real rules
// and visual system: the strategy camera run each frame from the input
// service (not while a menu is open) over the yard's heightfield, the shot's
// time scale taken at the start of the next frame and ended by plan mode,
// and the automatic pause entering plan mode once the level's quiet start is
// over.
#include "game/CameraCuts.h"
#include "game/KvSystem.h"
#include "game/StrategyCamera.h"
#include "game/WorldView.h"
#include "display/DspView.h"
#include "logic/System.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/PlayerEvent.h"
#include "platform/fmod/fmod_output.h"
#include "sound/SndMainFMODEx.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tests/support/ClipPoint.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

#include <gtest/gtest.h>

#include <array>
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

// The first frame of a level looks at the first member of the first squad,
// wherever the camera stood before: the point the frame centres is the
// member's, raised by the camera's clearance over the ground.
TEST_F(KvSystemCameraTest, TheLevelsFirstFrameCentresTheFirstMemberOfTheFirstSquad)
{
    // Left over from a level before, far from the yard's squad.
    game->GetStrategyCamera().SetFocusPoint(CMatVector3(190.0f, 0.0f, 5.0f), false);
    ASSERT_NO_FATAL_FAILURE(EnterYard());
    const Logic::Kv::CPlayerSquadManager& squads = rules->GetControls().GetSquadManager();
    ASSERT_GT(squads.GetSquadCount(), 0u);
    const Logic::Kv::CPlayerSquad* squad = squads.GetSquadByIndex(0);
    ASSERT_NE(squad, nullptr);
    ASSERT_NE(squad->GetMember(1), nullptr) << "a squad whose members stand apart";
    const CMatVector3 first = squad->GetMember(0)->GetPlayer().GetPosition();
    const CMatVector3 second = squad->GetMember(1)->GetPlayer().GetPosition();
    ASSERT_GT(std::fabs(first.x - second.x) + std::fabs(first.z - second.z), 5.0f);

    scope.input->Update();
    game->Tick(0.0f, 100000.0f, frame++, 1);
    const CMatMatrix44& m = game->GetWorldView()->GetView()->camera.viewProjection;
    const auto onScreen = [&m](const CMatVector3& p) {
        const testsupport::SClipPoint c = testsupport::ClipPoint(m, p);
        EXPECT_TRUE(c.inFront);
        return std::array<float, 2>{c.x, c.y};
    };
    const float clearance = Game::Kv::CStrategyCamera::kLiftClearance;
    const std::array<float, 2> centred = onScreen(CMatVector3(first.x, first.y + clearance, first.z));
    EXPECT_NEAR(centred[0], 0.0f, 0.01f);
    EXPECT_NEAR(centred[1], 0.0f, 0.01f);
    // The member itself stands below the middle of the frame, the other
    // member elsewhere.
    const std::array<float, 2> feet = onScreen(first);
    EXPECT_NEAR(feet[0], 0.0f, 0.05f);
    EXPECT_LT(feet[1], 0.0f);
    EXPECT_GT(feet[1], -0.5f);
    const std::array<float, 2> other = onScreen(second);
    EXPECT_GT(std::fabs(other[0]) + std::fabs(other[1] - feet[1]), 0.05f);
}

}  // namespace
