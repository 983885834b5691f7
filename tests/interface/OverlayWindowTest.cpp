// The overlay window base: its fade-in that keeps clicks away, the pause it
// requests and returns to plan mode, the closing sound and hook, the
// fade-out that hides it, and its background view.
#include "game/KvSystem.h"
#include "interface/OverlayWindow.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Client::Interface;
using namespace itest;

namespace {

constexpr uint32_t kButtonCommand = 77;

// The least that makes the overlay base concrete. The empty update leaves alpha, visibility and
// pause to the base alone, and the counter shows how often the base calls its close hook.
class CTestOverlay : public COverlayWindow {
public:
    using COverlayWindow::COverlayWindow;
    void UpdateOverlay(float) override {}
    void OnClose() override { ++closes; }
    int closes = 0;
};

class OverlayWindowTest : public InterfaceTest {
protected:
    // A hidden overlay over the desktop with one button at (100, 100, 200, 150).
    CTestOverlay* MakeOverlay()
    {
        // The overlay goes into the desktop's tree, and the closing test shows that taking it out
        // again does not delete it. The rect fills the 640 by 480 area, so both of Pointer's
        // positions lie on the overlay.
        auto* overlay = new CTestOverlay(desktop.get(), SUIRect{0, 0, 640, 480}, &game);
        // Pointer's (150, 120) falls inside this rect and (600, 400) outside it; the two must be
        // changed together.
        button = new CUIWindowTextButton({100, 100, 200, 150}, Output("Buttons"), kButtonCommand, u"OK");
        overlay->AddChild(button);
        overlay->SetCommandHandler(&handler);
        desktop->AddChild(overlay);
        // The overlay starts hidden, so a visible overlay later in a test is the work of Open.
        CUIWindow::SetVisible(overlay, false);
        return overlay;
    }
    // The pointer over the button (or away from it), the button down or up.
    void Pointer(bool over, bool down) { input->Pointer(over ? 150 : 600, over ? 120 : 400, down); }

    Game::Kv::CSystem game;
    CRecordingHandler handler;
    CUIWindowTextButton* button = nullptr;
};

// The frame (1-based) whose float-accumulated time first exceeds the limit,
// as the fader counts it.
int FirstFramePast(float limit, float dt)
{
    // Adds the steps up in float instead of dividing, because rounding decides the frame. With
    // 0.3f and steps of 0.05f the sixth sum equals the limit and is not past it, so the result is
    // 7; with 0.4f the eighth sum is already just above, so it is 8.
    float elapsed = 0.0f;
    int frame = 0;
    while (!(elapsed > limit)) {
        elapsed += dt;
        ++frame;
    }
    return frame;
}

}  // namespace

TEST_F(OverlayWindowTest, AFadingInOverlayTakesNoClickUntilItIsShown)
{
    CTestOverlay* overlay = MakeOverlay();
    overlay->Open();
    const int shownFrame = FirstFramePast(COverlayWindow::kFadeIn, 0.05f);
    for (int frame = 1; frame < shownFrame; ++frame) {
        // A click at 0.2 to 0.25 s, and the pointer over the button throughout.
        Pointer(true, frame == 4);
        Frame();
        if (frame == 3) {
            EXPECT_NEAR(overlay->alpha, 0.0625f, 1e-5f) << "(0.15 / 0.3)^4";
            EXPECT_NEAR(button->alpha, 0.0625f, 1e-5f) << "the whole tree";
        }
        EXPECT_EQ(overlay->fader.state, CUIFader::kFadingIn) << frame;
    }
    EXPECT_TRUE(handler.commands.empty()) << "no click reaches a button while fading";
    EXPECT_FALSE(button->HasFlag(WF_MOUSE_OVER)) << "the button never saw the pointer";

    // This is the frame that ends the fade. The button is up, so the hover flag can be checked
    // without starting a click.
    Pointer(true, false);
    Frame();
    EXPECT_EQ(overlay->fader.state, CUIFader::kShown);
    EXPECT_EQ(overlay->alpha, 1.0f) << "the first frame past 0.3 s sets 1";
    EXPECT_EQ(button->alpha, 1.0f);
    EXPECT_TRUE(button->HasFlag(WF_MOUSE_OVER)) << "interactive from the frame the fade ends";

    // A click takes one frame down and one frame up. Exactly one command afterwards also shows
    // that the click made during the fade was dropped and not kept for later.
    Pointer(true, true);
    Frame();
    Pointer(true, false);
    Frame();
    ASSERT_EQ(handler.commands.size(), 1u);
    EXPECT_EQ(handler.commands[0].command, kButtonCommand);
}

TEST_F(OverlayWindowTest, OpeningPausesAndTheBackgroundIsTheFirstChild)
{
    CTestOverlay* overlay = MakeOverlay();
    EXPECT_TRUE(overlay->HasFlag(WF_MODAL));
    EXPECT_TRUE(overlay->pausesGame);
    CUIWindowImageView* background = overlay->GetBackground();
    ASSERT_NE(background, nullptr);
    // The constructor has already added the background, so the button from MakeOverlay comes
    // second and is drawn as a later child.
    ASSERT_EQ(overlay->Children().size(), 2u);
    EXPECT_EQ(overlay->Children()[0], background);
    EXPECT_EQ(background->layer, 60);
    EXPECT_TRUE(background->HasFlag(WF_PASSIVE));
    const SUITemplateImage* image = templates->FindImage(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(background->image, image->texture) << "image 0 of the font output";
    EXPECT_EQ(background->imageRect.right, 64);
    EXPECT_EQ(background->rect.right, 640);
    EXPECT_EQ(background->rect.bottom, 480);

    // Another child of the desktop opened after the overlay stays beneath it.
    CUIWindow* other = new CUIWindow({0, 0, 10, 10}, 0);
    // Added last, this window would stay at the back of the child list's end if Open did not move
    // the overlay behind it.
    desktop->AddChild(other);
    overlay->Open();
    EXPECT_EQ(game.menuOpen, 1);
    EXPECT_TRUE(game.IsPaused());
    EXPECT_TRUE(overlay->IsVisible());
    EXPECT_EQ(desktop->Children().back(), overlay) << "brought to the front when shown";
    // Checked before a frame has run: Open itself sets the tree to 0, so no frame can show the
    // overlay at full alpha first.
    EXPECT_EQ(overlay->alpha, 0.0f);
    EXPECT_EQ(background->alpha, 0.0f);
}

TEST_F(OverlayWindowTest, ClosingReturnsThePauseToPlanModeAndLeavesANonPausingOverlayAlone)
{
    const struct {
        bool pausesGame;
        uint8_t planMode;
        uint8_t menuOpenAfter;
        bool pausedAfter;
    } cases[] = {
        {true, 1, 0, true},
        {true, 0, 0, false},
        // Flags set by somebody else stay as they were.
        {false, 0, 1, true},
    };
    for (const auto& c : cases) {
        CTestOverlay* overlay = MakeOverlay();
        overlay->pausesGame = c.pausesGame;
        game.planMode = c.planMode;
        // The start values are the opposite of what Open would set for a pausing overlay, and
        // already set for the other kind. So a pause in the first two cases comes from Open, and
        // in the third an unwanted release would show.
        game.menuOpen = c.pausesGame ? 0 : 1;
        game.SetPaused(!c.pausesGame);
        // Cleared before Open, so the single sound 11 expected below covers opening and closing
        // together.
        desktop->sounds.clear();
        overlay->Open();
        overlay->Close();
        EXPECT_EQ(desktop->sounds, std::vector<int32_t>{11}) << c.pausesGame << int(c.planMode);
        EXPECT_EQ(overlay->closes, 1);
        EXPECT_EQ(game.menuOpen, c.menuOpenAfter) << c.pausesGame << int(c.planMode);
        EXPECT_EQ(game.IsPaused(), c.pausedAfter) << c.pausesGame << int(c.planMode);
        EXPECT_TRUE(overlay->IsVisible()) << "visible until the fade-out ends";
        // Each case builds its own overlay on the same desktop, so the old one leaves the tree
        // before it is deleted.
        desktop->RemoveChild(overlay);
        delete overlay;
    }
}

TEST_F(OverlayWindowTest, TheFadeOutFollowsThePowerCurveAndHidesWithoutALastAlpha)
{
    CTestOverlay* overlay = MakeOverlay();
    overlay->Open();
    // Seven frames end the fade-in, so eight leave it shown with one to spare.
    for (int frame = 0; frame < 8; ++frame)
        Frame();
    ASSERT_EQ(overlay->fader.state, CUIFader::kShown);
    overlay->Close();
    // Somebody opens a menu again while the overlay fades: the end of the
    // fade-out releases the pause once more.
    game.menuOpen = 1;
    game.SetPaused(true);
    game.planMode = 0;
    const int hiddenFrame = FirstFramePast(COverlayWindow::kFadeOut, 0.05f);
    float elapsed = 0.0f;
    float last = 1.0f;
    for (int frame = 1; frame < hiddenFrame; ++frame) {
        Frame();
        elapsed += 0.05f;
        // The curve falls slowly at first: 1 - 0.125^4 is about 0.9998 after one frame, and 1 -
        // 0.875^4 about 0.414 after the seventh, the last one before hiding.
        const float expected = 1.0f - std::pow(elapsed / 0.4f, 4.0f);
        EXPECT_NEAR(overlay->alpha, expected, 1e-5f) << frame;
        EXPECT_NEAR(button->alpha, expected, 1e-5f) << frame;
        EXPECT_TRUE(overlay->IsVisible());
        last = overlay->alpha;
    }
    // The pause set by hand lasts through the fade; the one frame that follows must both hide the
    // overlay and release it.
    EXPECT_EQ(game.menuOpen, 1);
    Frame();
    EXPECT_FALSE(overlay->IsVisible());
    // The alpha stays near 0.414, so code that shows the overlay again has to reset it, as Open
    // does.
    EXPECT_EQ(overlay->alpha, last) << "no last alpha write";
    EXPECT_EQ(game.menuOpen, 0);
    EXPECT_FALSE(game.IsPaused());
    EXPECT_EQ(overlay->closes, 1) << "the hook runs at the close only";
}

TEST_F(OverlayWindowTest, OpeningAnOpenOverlayStartsTheFadeInAgain)
{
    CTestOverlay* overlay = MakeOverlay();
    overlay->Open();
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    // Four frames give (0.2 / 0.3)^4, about 0.198, far enough from 0 for the reset to be seen.
    ASSERT_GT(overlay->alpha, 0.1f);
    overlay->Open();
    EXPECT_EQ(overlay->alpha, 0.0f);
    EXPECT_EQ(button->alpha, 0.0f);
    EXPECT_EQ(overlay->fader.state, CUIFader::kFadingIn);
    Frame();
    // One frame from the start gives about 0.0008; a fade that went on from its fifth frame would
    // give about 0.48.
    EXPECT_NEAR(overlay->alpha, std::pow(0.05f / 0.3f, 4.0f), 1e-6f) << "from the start of the curve";
}

TEST_F(OverlayWindowTest, WithoutTheBackgroundFontOutputTheOverlayHasNoBackground)
{
    SToolUITemplateSet set = InterfaceSet();
    // The first font output is the one the background needs; the changed set must be registered
    // before the overlay is constructed, since the constructor looks it up.
    set.fontOutputs.erase(set.fontOutputs.begin());
    Register(set);
    // Drops lines logged by the registration, so the one line counted below comes from the
    // constructor.
    LogLines().clear();
    CTestOverlay overlay(desktop.get(), SUIRect{0, 0, 640, 480}, &game);
    EXPECT_EQ(overlay.GetBackground(), nullptr);
    EXPECT_TRUE(overlay.Children().empty());
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_NE(LogLines()[0].find("Background_Overlapping_Inactive"), std::string::npos);
    // Opening has to cope with a null background and still pause the game.
    overlay.Open();
    EXPECT_TRUE(game.IsPaused());
}
