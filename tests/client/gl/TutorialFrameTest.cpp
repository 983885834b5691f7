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
#include "game/TutorialNames.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/client/gl/LevelEntryApplication.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/support/ScriptedInput.h"
#include "tests/support/TutorialClicks.h"
#include "tools/game/ToolCharacterSet.h"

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

}  // namespace
