// The tutorial's lessons that ask for the player's orders, given through the
// combat HUD of the game desktop as the player gives them: the action bar's
// stance and fire mode buttons, the reload key and the plan mode key. The yard made a tutorial level and
// entered through the real rules, physics, navigation and game system; each
// frame runs the desktop's input pass, then the game, as the client does.
#include "tests/game/TutorialYardTestSupport.h"

#include "interface/CombatHUD.h"
#include "interface/PlayerCommand.h"
#include "tests/interface/DesktopTestSupport.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using Client::Interface::CCombatHUD;
using Client::Interface::CDesktop;
using Client::Interface::CPlayerCommand;
using Game::Kv::CTutorial;
using tutorialtest::NumberKey;
namespace Names = Game::Kv::TutorialNames;

// The HUD's reload key on the input service.
constexpr int32_t kKeyR = 27;
// What the client reads of the desktop: the pointer over a window.
constexpr uint32_t kPointerOverInterface = 0x4, kPointerWithinInterface = 0x1000;

class TutorialHUDTest : public tutorialtest::TutorialPlayTest {
protected:
    void TearDown() override
    {
        desktop.reset();
        TutorialPlayTest::TearDown();
    }
    void Enter() override
    {
        ASSERT_NO_FATAL_FAILURE(TutorialPlayTest::Enter());
        Client::Interface::SDesktopCreators creators;
        creators.modules[CDesktop::kCombatHUD] = [this](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem* g) {
            auto* module = Client::Interface::GameWindowCreators().modules[CDesktop::kCombatHUD](d, rect, g);
            hud = dynamic_cast<CCombatHUD*>(module);
            return module;
        };
        desktop = std::make_unique<dtest::CTestDesktop>(game.get(), nullptr, dtest::DemoFolder().DataFolder(),
                                                        SUIRect{0, 0, 1280, 720});
        desktop->creators = creators;
        CBaseProgress progress;
        desktop->BuildWindows(progress);
        desktop->SwitchModule(CDesktop::kCombatHUD, true);
        ASSERT_NE(hud, nullptr);
        scope.input->Pointer(640, 300);
    }
    // As the client: the desktop's input pass with Escape offered while no
    // menu holds the game, the game told whether the pointer and keys are
    // its own, then the game's frame.
    void Frame(float dt = kDt) override
    {
        scope.input->Update();
        desktop->Controls().backKeyArmed = game->menuOpen == 0 ? 1 : 0;
        desktop->Update(dt);
        const bool interfacePointer = desktop->HasFlag(kPointerOverInterface) ||
                                      desktop->HasFlag(kPointerWithinInterface) ||
                                      desktop->Controls().backKeyArmed == 0;
        game->pointerAllowed = interfacePointer ? 0 : 1;
        game->keysAllowed = desktop->Controls().backKeyArmed;
        game->Tick(dt, 100000.0f, frame++, 0);
    }
    void Click(uint32_t button)
    {
        auto* element = dynamic_cast<CUIWindowButtonElement*>(hud->GetActionBar()->elements.Element(button));
        ASSERT_NE(element, nullptr) << button;
        ASSERT_FALSE(element->HasFlag(WF_DISABLED)) << button;
        const SUIRect& at = element->rect;
        const int32_t x = (at.left + at.right) / 2, y = (at.top + at.bottom) / 2;
        scope.input->Pointer(x, y);
        Frame();
        scope.input->Pointer(x, y, true);
        Frame();
        scope.input->Pointer(x, y);
        Frame();
        scope.input->Pointer(640, 300);
    }
    int32_t Stance(const char* name) { return Character(name)->GetStance(); }
    // The mercenary selected alone with the number key of its squad place.
    void SelectAlone(const char* name)
    {
        const auto at = std::find_if(Names::kMercenaries.begin(), Names::kMercenaries.end(),
                                     [name](const char* member) { return std::string(member) == name; });
        ASSERT_NE(at, Names::kMercenaries.end()) << name;
        Tap(NumberKey(int32_t(at - Names::kMercenaries.begin())));
    }
    // The lessons' orders through the HUD: the mercenary selected alone,
    // then the action bar's stance or fire mode button, or the reload key.
    void OrderStance(const char* name, int32_t stance) override
    {
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        Click(uint32_t(CPlayerCommand::kStanceAiming + (3 - stance)));
    }
    void OrderFireMode(const char* name, int32_t mode) override
    {
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        Click(mode == 0 ? CPlayerCommand::kFireModeSingle : CPlayerCommand::kFireModeBurst);
    }
    void OrderReload(const char* name) override
    {
        ASSERT_NO_FATAL_FAILURE(SelectAlone(name));
        Tap(kKeyR);
    }

    std::unique_ptr<dtest::CTestDesktop> desktop;
    CCombatHUD* hud = nullptr;
};

// Mara selected alone with her number key; the stance buttons duck her in
// step 9, and standing her up while step 10 must keep her ducked sends the
// tutorial back to step 9 for one frame of state 0 and a 1.0 s pause.
TEST_F(TutorialHUDTest, StandingUpInStepTenWithTheStanceButtonGoesBackToStepNine)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(PlayCameraLessons());
    ASSERT_NO_FATAL_FAILURE(PlaySelectionLessons());
    ASSERT_TRUE(RunToStep(9));
    Tap(NumberKey(1));
    ASSERT_NO_FATAL_FAILURE(Click(CPlayerCommand::kStanceDucked));
    ASSERT_GT(RunUntil([this] { return Stance(Names::kMercenary2) == 1; }, 40), 0);
    EXPECT_NE(Stance(Names::kMercenary1), 1) << "only the selected mercenary ducks";
    ASSERT_TRUE(RunToStep(10));

    ASSERT_NO_FATAL_FAILURE(Click(CPlayerCommand::kStanceStanding));
    ASSERT_GT(RunUntil([this] { return Step() != 10; }, 40), 0);
    EXPECT_EQ(Step(), 9);
    EXPECT_EQ(tutorial->state, CTutorial::STATE_FAILED);
    EXPECT_EQ(tutorial->failedStep, 10);
    EXPECT_FLOAT_EQ(tutorial->pauseTimer, 1.0f);
    EXPECT_EQ(Stance(Names::kMercenary2), 2);
}

// The lessons up to the squad's plan mode with every stance, the single
// fire and the reloads ordered through the HUD; plan mode turned on and off
// with its key: on, step 22 is met; off while step 23 must have it, steps 23
// to 21 unwind and step 20 is current.
TEST_F(TutorialHUDTest, ThePlanModeKeyMeetsStepTwentyTwoAndLeavingItUnwindsToStepTwenty)
{
    ASSERT_NO_FATAL_FAILURE(PlayToPlanMode());
    ASSERT_EQ(game->planMode, 0);
    Tap(CCombatHUD::kPlanModeKey);
    ASSERT_NE(game->planMode, 0);
    ASSERT_TRUE(RunToStep(23));
    ASSERT_TRUE(RunUntil([this] { return tutorial->pauseTimer <= 0.0f; }, 8) > 0);
    Frame();
    ASSERT_EQ(Step(), 23);
    Key(CCombatHUD::kPlanModeKey, true);
    Frame();
    Key(CCombatHUD::kPlanModeKey, false);
    ASSERT_GT(RunUntil([this] { return Step() != 23; }, 4), 0);
    EXPECT_EQ(game->planMode, 0);
    EXPECT_EQ(Step(), 20);
    EXPECT_EQ(tutorial->state, CTutorial::STATE_FAILED);
    EXPECT_EQ(tutorial->failedStep, 23);
    EXPECT_FLOAT_EQ(tutorial->pauseTimer, 1.0f);
}

}  // namespace
