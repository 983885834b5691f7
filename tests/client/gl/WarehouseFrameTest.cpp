// The program in process on the OpenGL back end (llvmpipe) on the demo set:
// the tutorial entered from the main menu with the scripted pointer, the
// camera panned with the arrow keys until the warehouse's far room lies in
// the middle of the view, and that frame drawn with the warehouse's roof
// hidden as the mouse control hides the level's roofs, every draw into the
// frame repeated in the reference renderer. The world view draws into the
// back buffer, which has the frame's size only on a window: xvfb-run starts
// an X server for this program.
#include <gtest/gtest.h>

#include "tests/client/ClientTestSupport.h"
#include "tests/client/DemoSetFixture.h"

#include "client/ClientSystem.h"
#include "game/MouseControl.h"
#include "game/StrategyCamera.h"
#include "interface/Desktop.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/client/gl/LevelEntryApplication.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/support/ScriptedInput.h"
#include "tests/support/TutorialClicks.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/game/ToolTutorialYard.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/VisGroups.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using gltest::CapturedImage;
using Camera = Game::Kv::CStrategyCamera;

constexpr int32_t kWidth = int32_t(gltest::CLitScene::kWidth), kHeight = int32_t(gltest::CLitScene::kHeight);

// The floor of the warehouse's far room, away from the wall the camera looks
// over, as the level holds the plan (turned half round about its middle).
CMatVector3 WarehouseFloor()
{
    return CMatVector3(ToolYardVisual::kSize - 112.0f, 0.2f, ToolYardVisual::kSize - 140.0f);
}

// The player's way into the tutorial, then the arrow keys held toward the
// warehouse's floor while it lies away from the middle of the view; the
// frame captured once the camera has come to rest over it.
class CWarehouseApplication : public gltest::CLevelEntryApplication {
public:
    CWarehouseApplication() { frameLimit = 3000; }

    testinput::CTutorialClicks clicks;
    bool entered = false;
    int still = 0;  // frames the floor has stayed at one place on the screen
    bool centred = false;
    SUIPoint last{-1, -1};
    std::vector<std::string> hiddenGroups;

protected:
    void Step() override
    {
        if (!entered) {
            entered = clicks.Step(GetSystem());
            return;
        }
        auto* input = dynamic_cast<testinput::CScriptedInput*>(CCntrlMain::GetInstance());
        Client::CSystem* system = GetSystem();
        if (input == nullptr || system == nullptr || system->GetDesktop() == nullptr)
            return;
        const SUIPoint at = system->GetDesktop()->WorldToScreenClamped(WarehouseFloor());
        input->keyDown[Camera::kKeyLeft] = at.x < kWidth * 3 / 8;
        input->keyDown[Camera::kKeyRight] = at.x > kWidth * 5 / 8;
        input->keyDown[Camera::kKeyUp] = at.y < kHeight * 3 / 8;
        input->keyDown[Camera::kKeyDown] = at.y > kHeight * 5 / 8;
        centred = !input->keyDown[Camera::kKeyLeft] && !input->keyDown[Camera::kKeyRight] &&
                  !input->keyDown[Camera::kKeyUp] && !input->keyDown[Camera::kKeyDown];
        still = at.x == last.x && at.y == last.y ? still + 1 : 0;
        last = at;
    }
    bool ReadyToCapture(Game::Kv::CSystem&) override { return entered && centred && still >= 5; }
    void Captured(Game::Kv::CSystem& game) override
    {
        if (const Game::Kv::CPlayerControlMouse* mouse = game.GetMouseControl())
            for (const Visual::SGroup* group : mouse->GetHiddenGroups())
                hiddenGroups.push_back(group->name);
    }
};

class WarehouseFrameTest : public gltest::CLevelEntryFrameTest {};

// As the tutorial's first frame, the vertex programs' constants are changed
// for the wrong frame: a texture counted from the run's start is not one
// this frame samples.
PICTURE_CHECK_VERTEX_F(WarehouseFrameTest, TheWarehouseWithItsRoofHiddenDrawsLikeTheReference)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CWarehouseApplication application;
    EXPECT_EQ(Run(application), 0);
    ASSERT_TRUE(application.captured) << "the camera did not come to rest over the warehouse";
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    EXPECT_FLOAT_EQ(application.alpha, 0.0f) << "the entry's fade has gone";
    ASSERT_NO_FATAL_FAILURE(application.frame.ExpectWholeFrame());
    EXPECT_EQ(std::count(application.hiddenGroups.begin(), application.hiddenGroups.end(),
                         std::string(ToolTutorialYard::kWarehouseRoofGroup)),
              1);
    // Where the far room's floor lies, the floor's grey blue shows, not the
    // roof's red brown over it.
    int x = 0, y = 0;
    ASSERT_TRUE(application.frame.PixelAt(WarehouseFloor(), x, y)) << "the floor is off the frame";
    const uint8_t* floor = application.frame.image.Pixel(uint32_t(x), uint32_t(y));
    EXPECT_GT(int(floor[0]), int(floor[2])) << "blue over red at " << x << ", " << y;
    EXPECT_EQ(application.frame.reference->Skipped(), 0u);
    uitest::ExpectReferenceAndGolden(application.frame.image, *application.frame.reference,
                                     "tutorial_warehouse_roof_hidden", "tutorial_warehouse_roof_hidden");
}

}  // namespace
