// The combat HUD over the tutorial's yard on the OpenGL back end (llvmpipe)
// at 1280 x 720, the program in process on the demo set: the level entered
// from the main menu and running, then the HUD in real time with its
// portraits, quick bars, minimap, action bar, status bar and tutorial panel,
// and in the plan mode the quiet level starts in with the pointer on a target
// dummy and the target box beside it; all input scripted at the framework's
// entry. In real time the frame is the one the program draws: the yard with
// its walls, ground and squad, the HUD over it. Every draw into the frame is
// repeated in the reference renderer; the picture equals the reference's and
// its golden one.
#include <gtest/gtest.h>

#include "tests/client/ClientTestSupport.h"
#include "tests/client/DemoSetFixture.h"

#include "client/ClientSystem.h"
#include "game/MouseControl.h"
#include "game/TargetContext.h"
#include "interface/CombatHUD.h"
#include "interface/Desktop.h"
#include "interface/PlayerQuickbar.h"
#include "interface/PlayerTargetInfo.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Vehicle.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/client/gl/LevelEntryApplication.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/support/TutorialClicks.h"
#include "tests/ui/gl/UIFrameSupport.h"

#include <limits>
#include <memory>
#include <string>

namespace {

using Client::Interface::CCombatHUD;
using Client::Interface::CDesktop;

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr D3DCOLOR kCleared = 0xFF000000u;
constexpr int32_t kKeyOne = 1, kKeySpace = 50;
// Frames in the level before anything is asked of it: the entry's fade and
// the portraits' first renders are over.
constexpr int kSettle = 60;

CCombatHUD* Hud(Client::CSystem* system)
{
    return system != nullptr ? dynamic_cast<CCombatHUD*>(system->GetDesktop()->GetModule(CDesktop::kCombatHUD))
                             : nullptr;
}

// The player's way into the tutorial, the first mercenary selected by his
// number key; then, in real time, Space tapped to leave the plan mode the
// quiet level starts in, or, in plan mode, the camera over a target dummy and
// the pointer on it. The captured frame in real time is the program's own:
// the level drawn by the world view and the HUD over it.
class CHudApplication : public gltest::CLevelFrameApplication {
public:
    explicit CHudApplication(bool plan = false) : plan(plan)
    {
        frameLimit = 1500;
        frame.width = kWidth;
        frame.height = kHeight;
    }

    const bool plan;
    int32_t dummyId = -1;
    int onDummy = 0;  // frames the pointer has rested on the dummy
    testinput::CTutorialClicks clicks;
    bool entered = false;
    int levelFrames = 0;
    float alpha = -1.0f;
    bool planModeOn = false;
    bool targetShown = false;
    bool firstSelected = false;
    int preRenderDraws = 0;  // the minimap's and the portraits', into their targets
    gltest::SLevelFrame frame;

protected:
    void Step() override
    {
        if (!entered) {
            entered = clicks.Step(GetSystem());
            return;
        }
        Script();
        ++levelFrames;
    }

    bool ReadyToCapture(Game::Kv::CSystem&) override
    {
        if (plan)
            return onDummy >= 10;
        return levelFrames >= kSettle + 20;
    }

    void Capture(IDirect3DDevice9* device, Client::CSystem& system, Game::Kv::CSystem& game) override
    {
        if (game.GetWorldView() == nullptr || game.GetWorldView()->GetView() == nullptr) {
            Client::CApplication::Render();
            return;
        }
        // The entry's fade gone.
        Client::CFadeQuad& fade = system.GetFade();
        fade.elapsed = fade.fadeOutDelay + fade.fadeOutDuration;
        fade.Update(0.0f);
        alpha = fade.GetAlpha();
        planModeOn = game.planMode != 0;
        CCombatHUD* hud = Hud(&system);
        targetShown = hud != nullptr && hud->GetTargetInfo()->IsVisible();
        firstSelected = hud != nullptr && hud->GetQuickbar(0)->GetSelectionFrame()->IsVisible();

        // The portraits and the minimap draw into their own targets, counted
        // here apart from the frame, which draws them again.
        platform::d3d9::test::SetDrawHook(device, [this] { ++preRenderDraws; });
        if (hud != nullptr)
            hud->PreRender();
        platform::d3d9::test::SetDrawHook(device, nullptr);
        if (!plan) {
            frame.Capture(device, game, [this] { Client::CApplication::Render(); });
            return;
        }
        // Over the dummy the camera looks low along the yard's walls, and the
        // reference leaves more of that level undecided (outlines and meeting
        // depths) than a check may leave out: the plan-mode frame holds the
        // HUD alone, drawn as the client draws a module without a world.
        CDspView* view = game.GetWorldView()->GetView();
        namespace d3d = platform::d3d9;
        frame.reference = std::make_unique<d3d::test::ReferenceRenderer>(kWidth, kHeight);
        frame.reference->SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        frame.reference->Clear(kCleared, 1.0f);
        gltest::DrawMirror mirror(*frame.reference);
        {
            gltest::CBackBufferMirror mirrored(device, mirror);
            if (view->Begin(0, true, true)) {
                view->Clear(3, kCleared);
                view->End(&system, true);
            }
            frame.frameDraws = mirrored.frameDraws;
        }
        frame.image = gltest::CaptureBackBuffer(device);
    }

private:
    void Script()
    {
        auto* input = dynamic_cast<testinput::CScriptedInput*>(CCntrlMain::GetInstance());
        if (input == nullptr)
            return;
        const int at = levelFrames;
        // The pointer rests on the level below the squad, clear of the panels.
        if (at == 0)
            input->Pointer(640, 420);
        if (at == kSettle - 10)
            input->keyDown[kKeyOne] = true;
        if (at == kSettle - 8)
            input->keyDown[kKeyOne] = false;
        if (!plan) {
            if (at == kSettle)
                input->keyDown[kKeySpace] = true;
            if (at == kSettle + 2)
                input->keyDown[kKeySpace] = false;
            return;
        }
        Client::CSystem* system = GetSystem();
        Game::Kv::CSystem& game = *system->GetGame();
        if (at == kSettle)
            FocusOnDummy(game);
        if (at < kSettle + 10 || dummyId == -1)
            return;
        const Game::Kv::CPlayerControlMouse* mouse = game.GetMouseControl();
        const Game::Kv::CPlayerTargetContext* context = mouse != nullptr ? mouse->GetTargetContext() : nullptr;
        if (context != nullptr && context->valid != 0 && context->targetVehicleId == dummyId) {
            ++onDummy;
            return;
        }
        // The pointer feels its way round the dummy's aim point, a step every
        // third frame, until the level under it is the dummy.
        const Logic::Kv::CVehicle* dummy =
            game.GetKvLogicSystem()->GetLevelInstance()->GetCombat().FindVehicle(dummyId);
        if (dummy == nullptr || (at - kSettle) % 3 != 1)
            return;
        const SUIPoint centre = system->GetDesktop()->WorldToScreenClamped(dummy->GetAimPoint());
        const int step = (at - kSettle - 10) / 3;
        const int dx = (step % 9) % 3 - 1, dy = (step % 9) / 3 - 1, reach = 4 * (1 + step / 9);
        input->Pointer(centre.x + dx * reach, centre.y + dy * reach);
    }
    // The camera over the target dummy nearest the middle of the yard.
    void FocusOnDummy(Game::Kv::CSystem& game)
    {
        Logic::Kv::CCombat& combat = game.GetKvLogicSystem()->GetLevelInstance()->GetCombat();
        float nearest = std::numeric_limits<float>::max();
        const Logic::Kv::CVehicle* chosen = nullptr;
        for (const auto& [id, vehicle] : combat.GetVehicles()) {
            if (vehicle == nullptr || !vehicle->IsTargetDummy())
                continue;
            const float distance = vehicle->GetPosition().Distance(CMatVector3(100.0f, 0.0f, 100.0f));
            if (distance < nearest) {
                nearest = distance;
                chosen = vehicle;
            }
        }
        if (chosen == nullptr)
            return;
        dummyId = chosen->GetId();
        game.GetStrategyCamera().SetFocusPoint(chosen->GetPosition(), false);
    }
};

class CombatHUDFrameTest : public gltest::CLevelEntryFrameTest {
protected:
    // The program's window at the HUD's own size.
    void SetUp() override
    {
        CLevelEntryFrameTest::SetUp();
        SetDword("FerrowindRekindledDemo\\display", "resolution_w", kWidth);
        SetDword("FerrowindRekindledDemo\\display", "resolution_h", kHeight);
    }
    // The tutorial entered and the frame captured; false when the back end
    // is not OpenGL.
    bool RunHud(CHudApplication& application)
    {
        EXPECT_EQ(Run(application), 0);
        EXPECT_TRUE(application.captured) << "the tutorial's level was not entered";
        if (!application.captured || !application.onOpenGL)
            return false;
        EXPECT_FLOAT_EQ(application.alpha, 0.0f) << "the entry's fade has gone";
        EXPECT_EQ(application.frame.reference->Skipped(), 0u);
        application.frame.ExpectWholeFrame();
        return application.frame.image.width == kWidth && application.frame.image.height == kHeight;
    }
};

PICTURE_CHECK_F(CombatHUDFrameTest, TheHudOverTheTutorialYardInRealTime)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CHudApplication application;
    const bool drawn = RunHud(application);
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(application.planModeOn);
    EXPECT_FALSE(application.targetShown);
    EXPECT_TRUE(application.firstSelected) << "the number key did not select the first mercenary";
    uitest::ExpectReferenceAndGolden(application.frame.image, *application.frame.reference, "combat_hud_real_time",
                                     "combat_hud_real_time");
    // The minimap's map and the four bars' faces (each a head, its eyes and
    // shoulders) are drawn in the pre-render pass, inside the display's
    // frame: the module's update runs outside it.
    EXPECT_GE(application.preRenderDraws, 1 + 4 * 3);
}

PICTURE_CHECK_F(CombatHUDFrameTest, TheHudInPlanModeWithTheTargetBoxOnATargetDummy)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CHudApplication application(true);
    const bool drawn = RunHud(application);
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    ASSERT_TRUE(drawn);
    ASSERT_NE(application.dummyId, -1) << "no target dummy in the yard";
    EXPECT_TRUE(application.planModeOn);
    EXPECT_TRUE(application.targetShown);
    uitest::ExpectReferenceAndGolden(application.frame.image, *application.frame.reference, "combat_hud_plan_mode",
                                     "combat_hud_plan_mode");
}

}  // namespace

