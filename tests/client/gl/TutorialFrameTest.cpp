// The program in process on the OpenGL back end (llvmpipe) on the demo set:
// "Tutorial" and the question's yes clicked on the main menu, and the first
// frame of "tutorial.lvl" drawn from the level's start camera once the
// entry's fade has gone, every draw into the frame repeated in the reference
// renderer. The world view draws into the back buffer, which has the frame's
// size only on a window: xvfb-run starts an X server for this program.
#include <gtest/gtest.h>

#include "tests/client/ClientTestSupport.h"
#include "tests/client/DemoSetFixture.h"

#include "client/ClientSystem.h"
#include "game/Tutorial.h"
#include "game/TutorialNames.h"
#include "game/StrategyCamera.h"
#include "game/WorldMarker.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Vehicle.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/client/gl/LevelEntryApplication.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/support/ScriptedInput.h"
#include "tests/support/TutorialClicks.h"
#include "tools/game/ToolCharacterSet.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using gltest::CapturedImage;

constexpr uint32_t kWidth = gltest::CLitScene::kWidth, kHeight = gltest::CLitScene::kHeight;

// The player's way into the tutorial, and the level's first frame with its
// draws into the back buffer repeated in the reference, captured before the
// frame is shown.
class CTutorialEntryApplication : public gltest::CLevelEntryApplication {
public:
    testinput::CTutorialClicks clicks;
    bool entered = false;
    std::vector<CMatVector3> squadPositions;

protected:
    void Step() override
    {
        if (!entered)
            entered = clicks.Step(GetSystem());
    }

    void Captured(Game::Kv::CSystem& game) override
    {
        Logic::Kv::CSystem* rules = game.GetKvLogicSystem();
        if (const Logic::Kv::CPlayerSquad* squad = rules->GetControls().GetSquadManager().GetSquadByIndex(0))
            for (size_t i = 0; squad->GetMember(i) != nullptr; ++i)
                squadPositions.push_back(squad->GetMember(i)->GetPlayer().GetPosition());
    }
};

class TutorialFrameTest : public gltest::CLevelEntryFrameTest {};

PICTURE_CHECK_VERTEX_F(TutorialFrameTest, TheTutorialsFirstFrameFromTheStartCameraShowsTheSquadInTheJunkyard)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CTutorialEntryApplication application;
    EXPECT_EQ(Run(application), 0);
    ASSERT_TRUE(application.captured) << "the tutorial's level was not entered";
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    EXPECT_EQ(CountLogLines("Game: entered the level tutorial.lvl by day"), 1u);
    EXPECT_FLOAT_EQ(application.alpha, 0.0f) << "the entry's fade has gone";
    ASSERT_NO_FATAL_FAILURE(application.frame.ExpectWholeFrame());
    const CapturedImage& image = application.frame.image;

    application.frame.ExpectDrawnFromTheStartCamera();

    // The whole squad in the frame, each member standing out from the
    // junkyard's ground beside it; the first member near the middle.
    ASSERT_EQ(application.squadPositions.size(), Game::Kv::TutorialNames::kMercenaries.size());
    const float chest = 1.2f * Tools::kWorldUnitsPerMetre;
    for (size_t i = 0; i < application.squadPositions.size(); ++i) {
        SCOPED_TRACE(Game::Kv::TutorialNames::kMercenaries[i]);
        const CMatVector3& at = application.squadPositions[i];
        int x = 0, y = 0, gx = 0, gy = 0;
        ASSERT_TRUE(application.frame.PixelAt(CMatVector3(at.x, at.y + chest, at.z), x, y)) << "off the frame";
        ASSERT_TRUE(application.frame.PixelAt(CMatVector3(at.x + 6.0f, at.y, at.z + 6.0f), gx, gy));
        const uint8_t* ground = image.Pixel(uint32_t(gx), uint32_t(gy));
        EXPECT_GT(application.frame.UnlikeAround(x, y, ground), 10) << "at " << x << ", " << y;
        if (i == 0) {
            EXPECT_NEAR(x, int(kWidth) / 2, int(kWidth) / 6);
            EXPECT_NEAR(y, int(kHeight) / 2, int(kHeight) / 4);
        }
    }

    gltest::ExpectLikeReference(image, *application.frame.reference, "client_tutorial_first_frame");
}

// A frame a few seconds into the yard in real time at 1280 x 720, the plan
// mode the quiet level starts in left with Space, every draw into the frame
// repeated in the reference: the squad's shadows are counted in the stencil
// from the base the world view clears it to, which the reference must start
// from too.
class CTutorialRunningApplication : public gltest::CLevelEntryApplication {
public:
    CTutorialRunningApplication()
    {
        frame.width = kWideWidth;
        frame.height = kWideHeight;
    }

    static constexpr uint32_t kWideWidth = 1280, kWideHeight = 720;
    static constexpr int32_t kKeySpace = 50;
    static constexpr int kSpace = 60, kCapture = 90;
    testinput::CTutorialClicks clicks;
    bool entered = false;
    bool planModeOn = true;
    int levelFrames = 0;

protected:
    void Step() override
    {
        if (!entered) {
            entered = clicks.Step(GetSystem());
            return;
        }
        auto* input = dynamic_cast<testinput::CScriptedInput*>(CCntrlMain::GetInstance());
        if (input != nullptr && levelFrames == kSpace)
            input->keyDown[kKeySpace] = true;
        if (input != nullptr && levelFrames == kSpace + 2)
            input->keyDown[kKeySpace] = false;
        ++levelFrames;
    }
    bool ReadyToCapture(Game::Kv::CSystem&) override { return levelFrames >= kCapture; }
    void Captured(Game::Kv::CSystem& game) override { planModeOn = game.planMode != 0; }
};

class TutorialWideFrameTest : public gltest::CLevelEntryFrameTest {
protected:
    void SetUp() override
    {
        CLevelEntryFrameTest::SetUp();
        SetDword("FerrowindRekindledDemo\\display", "resolution_w", CTutorialRunningApplication::kWideWidth);
        SetDword("FerrowindRekindledDemo\\display", "resolution_h", CTutorialRunningApplication::kWideHeight);
    }
};

PICTURE_CHECK_VERTEX_F(TutorialWideFrameTest, AFrameSecondsIntoTheYardWithTheSquadsShadowsMatchesTheReference)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CTutorialRunningApplication application;
    EXPECT_EQ(Run(application), 0);
    ASSERT_TRUE(application.captured) << "the tutorial's level was not entered";
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    EXPECT_FALSE(application.planModeOn);
    ASSERT_NO_FATAL_FAILURE(application.frame.ExpectWholeFrame());
    gltest::ExpectFrameLikeReference(application.frame.image, *application.frame.reference,
                                     CTutorialRunningApplication::kWideWidth, CTutorialRunningApplication::kWideHeight,
                                     "client_tutorial_running_frame");
}

// The lesson at the first stand: the tutorial at step 15 (Viktor to shoot
// the first dummy), its markers over the stand and over
// "targetdummy_shoot_a", and the camera over the backyard between them,
// turned and zoomed in as far as the player can. The frame is drawn a while
// into the level at 1280 x 720, as the real-time frame above, every draw
// repeated in the reference.
class CTutorialFirstStandApplication : public gltest::CLevelEntryApplication {
public:
    static constexpr int32_t kLessonStep = 15;
    static constexpr int kCapture = 60;
    // Turned a quarter from the start and brought down to its nearest, the
    // camera looks over the stands at the row of dummies.
    static constexpr float kYaw = 1.62f;
    CTutorialFirstStandApplication()
    {
        frame.width = CTutorialRunningApplication::kWideWidth;
        frame.height = CTutorialRunningApplication::kWideHeight;
    }
    testinput::CTutorialClicks clicks;
    bool entered = false;
    int levelFrames = 0;
    int32_t step = -1;
    std::vector<CMatVector3> markedPoints;
    size_t visibleMarkers = 0;
    CMatVector3 dummy{0.0f, 0.0f, 0.0f};

protected:
    void Step() override
    {
        if (!entered) {
            entered = clicks.Step(GetSystem());
            return;
        }
        Game::Kv::CSystem* game = GetSystem() != nullptr ? GetSystem()->GetGame() : nullptr;
        Game::Kv::CTutorial* tutorial = game != nullptr ? game->GetTutorial() : nullptr;
        if (tutorial == nullptr)
            return;
        const Logic::Kv::CVehicle* target = tutorial->FindDamageTarget("targetdummy_shoot_a");
        const Logic::CObject* stand = tutorial->FindArea("backyard_shoot_a");
        if (target == nullptr || stand == nullptr)
            return;
        if (levelFrames == 0) {
            // The lessons before it taken as done.
            tutorial->currentStep = kLessonStep;
            tutorial->stepBegun = false;
        }
        // Between the stand and its dummy.
        dummy = target->GetPosition();
        const CMatVector3 standPoint(stand->position.x + stand->extents.x, 0.0f, stand->position.z + stand->extents.z);
        Game::Kv::CStrategyCamera& camera = game->GetStrategyCamera();
        camera.SetFocusPoint(CMatVector3((dummy.x + standPoint.x) / 2.0f, 0.0f, (dummy.z + standPoint.z) / 2.0f),
                             false);
        camera.logical.yaw = kYaw;
        camera.zoom = camera.minZoom;
        ++levelFrames;
    }
    bool ReadyToCapture(Game::Kv::CSystem&) override { return levelFrames >= kCapture; }
    void Captured(Game::Kv::CSystem& game) override
    {
        step = game.GetTutorial()->currentStep;
        game.GetTutorial()->GetCurrentStep().CollectMarkers(markedPoints);
        for (const Game::Kv::CWorldMarker* marker : game.GetTutorialMarkers())
            visibleMarkers += marker->IsVisible() ? 1u : 0u;
    }
};

PICTURE_CHECK_VERTEX_F(TutorialWideFrameTest, TheFirstStandsLessonMarksTheDummyInTheBackyardLikeTheReference)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CTutorialFirstStandApplication application;
    EXPECT_EQ(Run(application), 0);
    ASSERT_TRUE(application.captured) << "the tutorial's level was not entered";
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    ASSERT_NO_FATAL_FAILURE(application.frame.ExpectWholeFrame());
    EXPECT_EQ(application.step, CTutorialFirstStandApplication::kLessonStep);
    // The step marks the stand and the dummy, each with a marker drawn.
    const auto marked = std::find_if(application.markedPoints.begin(), application.markedPoints.end(),
                                     [&application](const CMatVector3& p) {
                                         return std::hypot(p.x - application.dummy.x, p.z - application.dummy.z) < 0.01f;
                                     });
    EXPECT_NE(marked, application.markedPoints.end()) << "no marker over the dummy";
    EXPECT_EQ(application.markedPoints.size(), 2u);
    EXPECT_EQ(application.visibleMarkers, application.markedPoints.size());
    int x = 0, y = 0;
    ASSERT_TRUE(application.frame.PixelAt(application.dummy, x, y)) << "the dummy is off the frame";
    constexpr int width = int(CTutorialRunningApplication::kWideWidth);
    constexpr int height = int(CTutorialRunningApplication::kWideHeight);
    EXPECT_NEAR(x, width / 2, width / 3);
    EXPECT_NEAR(y, height / 2, height / 3);
    gltest::ExpectFrameLikeReference(application.frame.image, *application.frame.reference, uint32_t(width),
                                     uint32_t(height), "client_tutorial_first_stand");
}

}  // namespace
