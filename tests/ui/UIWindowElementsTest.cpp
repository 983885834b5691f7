// Window elements: the button update over scripted pointer input (clicks,
// sounds, disabled and toggle buttons, secondary clicks, tool-tips, drag and
// drop), what the elements draw into the display, and the fader.
#include "display/DspTexture.h"
#include "tests/display/DspTestSupport.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "ui/UIFont.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace uitest;

namespace {

constexpr uint32_t kCommand = 42;

// Sets each of the 14 sound slots to its own number, so a recorded sound names its slot: 103 is
// slot 3. The elements built in the tests get this output as a raw pointer, so the caller has to
// keep the returned object alive while they are in use.
std::unique_ptr<CUIFontOutput> Output(CUIDisplay* display = nullptr)
{
    auto output = CUIFontOutput::CreateForFont(display, nullptr);
    // Sound slot s plays 100 + s.
    for (int32_t s = 0; s < 14; ++s)
        output->sounds[s] = 100 + s;
    return output;
}

// Drives one text button through scripted frames. The button is a raw pointer into the tree under
// root, which the bench never deletes itself. Members are destroyed in reverse order, so root goes
// before the output that its button points to; keep output declared above root.
struct SButtonBench {
    SButtonBench(uint32_t flags = 0)
    {
        button = new CUIWindowTextButton({10, 10, 50, 30}, output.get(), kCommand, u"Go");
        button->flags |= flags;
        root.AddChild(button);
    }
    // Pointer inside (true) or outside, and the mouse buttons.
    void Frame(bool inside, bool primary, bool secondary = false)
    {
        // The button covers x 10 to 50 and y 10 to 30, so (20, 20) is on it and (300, 300) is well
        // off it. One call is one update with the given button levels; a click therefore takes at
        // least two calls, down and then up.
        bench.input->Pointer(inside ? 20 : 300, inside ? 20 : 300, primary, secondary);
        bench.Frame(root);
    }

    std::unique_ptr<CUIFontOutput> output = Output();
    CWindowBench bench;
    CRecordingRoot root;
    CUIWindowTextButton* button;
};

using Sounds = std::vector<int32_t>;
using Commands = std::vector<SCommand>;

}  // namespace

// Three gestures, told apart by their sound lists: slot 0 plays on entering, 1 on leaving, 2 on
// the press and 3 on the completed click. The opening frame with the button up matters, because a
// press counts when the pointer was already on the button as it went down.
TEST(UIButtonTest, AClickNeedsPressAndReleaseOverTheButton)
{
    {
        SButtonBench b;  // press outside, move on, release
        b.Frame(false, false);
        b.Frame(false, true);
        // The pointer arrives with the button already held. This frame gives neither the enter
        // sound nor the pressed state; the enter sound comes one frame later, when the button is
        // up.
        b.Frame(true, true);
        EXPECT_TRUE(b.root.sounds.empty()) << "a press from outside is ignored";
        EXPECT_FALSE(b.button->HasFlag(WF_PRESSED));
        b.Frame(true, false);
        EXPECT_TRUE(b.root.commands.empty());
        EXPECT_EQ(b.root.sounds, (Sounds{100}));
    }
    {
        SButtonBench b;  // press on it, move off, release
        b.Frame(true, false);
        b.Frame(true, true);
        EXPECT_TRUE(b.button->HasFlag(WF_PRESSED));
        b.Frame(false, true);
        b.Frame(false, false);
        // The release happens off the button, so the press ends without slot 3 and without a
        // command, and both state flags are down again.
        EXPECT_TRUE(b.root.commands.empty());
        EXPECT_EQ(b.root.sounds, (Sounds{100, 102, 101}));
        EXPECT_FALSE(b.button->HasFlag(WF_HOVER_ENTERED | WF_PRESSED));
    }
    {
        SButtonBench b;  // press and release on it
        b.Frame(true, false);
        b.Frame(true, true);
        EXPECT_TRUE(b.root.commands.empty());
        b.Frame(true, false);
        EXPECT_EQ(b.root.sounds, (Sounds{100, 102, 103}));
        // A command is recorded as kind, command, parameter. Kind 0 is the primary click; the
        // secondary click test expects 1, and the slot test further down sets a parameter of 7 and
        // finds it in the third place.
        EXPECT_EQ(b.root.commands, (Commands{{0, kCommand, 0}}));
        EXPECT_TRUE(b.button->HasFlag(WF_CLICKED));
        b.Frame(true, false);
        // WF_CLICKED lasts for the frame of the release alone. Another hover frame drops it and
        // sends no second command, so code polling the flag has to look in that same frame.
        EXPECT_FALSE(b.button->HasFlag(WF_CLICKED));
        EXPECT_EQ(b.root.commands.size(), 1u);
    }
}

// Entering still plays slot 0, while the press plays slot 7 in place of slot 2. Holding the button
// for a second frame must not repeat slot 7, and the release adds neither slot 3 nor a command.
TEST(UIButtonTest, ADisabledButtonSoundsOnceTakesThePressAndSendsNothing)
{
    SButtonBench b(WF_DISABLED);
    b.Frame(true, false);
    b.Frame(true, true);
    EXPECT_TRUE(b.button->HasFlag(WF_PRESSED));
    b.Frame(true, true);
    b.Frame(true, false);
    EXPECT_EQ(b.root.sounds, (Sounds{100, 107}));
    EXPECT_TRUE(b.root.commands.empty());
    EXPECT_FALSE(b.bench.controls.consumed) << "a disabled button handles nothing";
}

TEST(UIButtonTest, AToggleButtonFlipsItsSelectionBeforeTheCommand)
{
    struct CSelectionProbe : CUICommandHandler {
        bool HandleCommand(uint32_t, uint32_t, uint32_t) override
        {
            // Samples the selection at the moment the command arrives, which a check after the
            // frame could not do: by then, flipping before or after the command would look the
            // same.
            seen.push_back(button->HasFlag(WF_SELECTED));
            return true;
        }
        CUIWindow* button = nullptr;
        std::vector<bool> seen;
    } probe;
    SButtonBench b;
    b.button->style = CUIWindowElement::kStyleToggle;
    probe.button = b.button;
    b.button->SetCommandHandler(&probe);
    b.Frame(true, false);
    for (int click = 0; click < 2; ++click) {
        b.Frame(true, true);
        b.Frame(true, false);
    }
    // Starting unselected, the first click must already show true inside the handler and the
    // second false. If the flip came after the command, the list would read false, true.
    EXPECT_EQ(probe.seen, (std::vector<bool>{true, false}));
    // Takes the local probe out of the button while both still exist, so the button is not left
    // holding a pointer to it.
    b.button->SetCommandHandler(nullptr);
}

// The held state is tracked with or without WF_SECONDARY_ENABLED; the flag decides whether the
// release sends a command. That command has kind 1, so a handler can tell it from a primary click
// with the same command number.
TEST(UIButtonTest, SecondaryClicksNeedTheFlag)
{
    for (bool enabled : {true, false}) {
        SButtonBench b(enabled ? WF_SECONDARY_ENABLED : 0);
        b.Frame(true, false);
        b.Frame(true, false, true);
        EXPECT_TRUE(b.button->HasFlag(WF_SECONDARY_HELD));
        EXPECT_TRUE(b.root.commands.empty());
        b.Frame(true, false, false);
        if (enabled)
            EXPECT_EQ(b.root.commands, (Commands{{1, kCommand, 0}}));
        else
            EXPECT_TRUE(b.root.commands.empty());
    }
}

// The tool-tip is requested again on each hovered frame, so a change to the hot keys or to the
// style shows up on the next one. Without a key bound to the command the text stands alone.
TEST(UIButtonTest, TheToolTipNamesTheKeyOfTheCommand)
{
    SButtonBench b;
    b.button->toolTip = u"Open";
    b.button->alternateToolTip = u"Close";
    b.Frame(true, false);
    EXPECT_EQ(b.root.toolTips.back(), u"Open");
    // Binds key 10 to the button's command. The same text then comes back with the key's name on
    // its end, "Open" becoming "OpenK10".
    b.root.hotKeys.push_back({10, kUIPadButtonNone, 0, kCommand, 0, -1, 0});
    b.Frame(true, false);
    EXPECT_EQ(b.root.toolTips.back(), u"OpenK10");
    b.button->style = CUIWindowElement::kStyleAlternateToolTip;
    b.Frame(true, false);
    EXPECT_EQ(b.root.toolTips.back(), u"CloseK10");
    // hoverTime accumulates over the frames the pointer stays on the button; three such frames
    // have run by this point.
    EXPECT_FLOAT_EQ(b.button->hoverTime, 0.15f);
    const size_t shown = b.root.toolTips.size();
    b.Frame(false, false);
    // The frame off the button must not ask for a tool-tip, so the number of recorded requests
    // stays as it was.
    EXPECT_EQ(b.root.toolTips.size(), shown);
}

// The button is hidden while pressed and hovered, with no release frame in between. Hiding
// therefore has to clear the pointer state itself, or the button would come back still looking
// pressed. Showing it again restarts shownTime from 0, whatever it had reached.
TEST(UIButtonTest, HidingAButtonClearsItsState)
{
    SButtonBench b;
    b.Frame(true, false);
    b.Frame(true, true);
    CUIWindow::SetVisible(b.button, false);
    EXPECT_FALSE(b.button->HasFlag(WF_PRESSED | WF_HOVER_ENTERED | WF_MOUSE_OVER));
    b.button->shownTime = 3.0f;
    CUIWindow::SetVisible(b.button, true);
    EXPECT_FLOAT_EQ(b.button->shownTime, 0.0f);
}

// --- drag and drop -------------------------------------------------------------

namespace {

class CLoggedItem : public CUIDragDropItem {
public:
    void Draw(CUIDisplay&) override {}
};

// A drag and drop endpoint that writes its callbacks to a shared log as "name:event", so one list
// shows the order across source and target. The log is held by reference and has to outlive the
// container.
class CLoggedContainer : public CUIDragDropContainer {
public:
    CLoggedContainer(std::string name, uint32_t containerTag, std::vector<std::string>& log)
        : name(std::move(name)), log(log)
    {
        // Opens both directions, so that a refusal in a test comes from the tags or from an
        // overridden method and not from these switches.
        canDrag = acceptsDrops = 1;
        tag = containerTag;
    }
    // Accepts whatever it is asked about, which leaves the tag as the one thing that can keep an
    // item off this container.
    bool CanAccept(CUIDragDropItem*) override { return true; }
    bool Drop(CUIDragDropItem* item, CUIDragDropContainer* source) override
    {
        // The cast relies on the containers in these tests all deriving from CLoggedContainer. The
        // suffix " (tag)" would expose an item dropped on a container with a different tag; no
        // expected log contains it.
        log.push_back(name + ":Drop from " + static_cast<CLoggedContainer*>(source)->name +
                      (item->tag == tag ? "" : " (tag)"));
        return true;
    }
    bool CanDrag() override { return true; }
    // Hands out a new item and keeps no pointer to it, so its release is up to the caller.
    CUIDragDropItem* CreateItem() override { return new CLoggedItem; }
    bool BeginDrag(CUIDragDropItem* item) override
    {
        // The item carries the tag of its source from here on, and that is what gets matched
        // against the target's tag.
        item->tag = tag;
        return true;
    }
    void OnDragEnded() override { log.push_back(name + ":OnDragEnded"); }
    void OnDropped() override { log.push_back(name + ":OnDropped"); }

    std::string name;
    std::vector<std::string>& log;
};

}  // namespace

// The drop goes to the target found in the frame before the release, not to what lies under the
// pointer as the button goes up. With x at 20, 20, 120 and 300, the drag starts on the source, is
// offered to the target at 120, and is released at 300 over nothing, yet the target still gets it.
TEST(UIDragDropTest, TheTargetOfThePreviousFrameTakesTheDrop)
{
    for (bool sameTag : {true, false}) {
        std::vector<std::string> log;
        auto output = Output();
        CWindowBench bench;
        CRecordingRoot root;
        CLoggedContainer from("source", 0x696E7674, log);
        CLoggedContainer to("target", sameTag ? 0x696E7674 : 0x12345678, log);
        auto* source = new CUIWindowImageButton({10, 10, 50, 30}, output.get(), 1);
        auto* target = new CUIWindowImageButton({100, 10, 140, 30}, output.get(), 2);
        source->flags |= WF_DRAG_SOURCE;
        source->dragContainer = &from;
        target->flags |= WF_DROP_TARGET;
        target->dragContainer = &to;
        root.AddChild(source);
        root.AddChild(target);
        auto frame = [&](int32_t x, bool down) {
            bench.input->Pointer(x, 20, down);
            bench.Frame(root);
        };
        // Hover first, then press: a press has to begin on the button, as in the click tests.
        frame(20, false);
        frame(20, true);
        // The drag starts in the very frame of the press; the pointer does not have to move first.
        EXPECT_TRUE(source->HasFlag(WF_DRAG_STARTED));
        EXPECT_EQ(bench.controls.dragSource, &from);
        EXPECT_TRUE(from.dragActive);
        frame(120, true);  // frame n: offered
        // CanAccept returns true in both runs, so the missing target in the second run is due to
        // the differing tags alone.
        EXPECT_EQ(bench.controls.dropTarget, sameTag ? &to : nullptr);
        EXPECT_EQ(bench.controls.dragItem->overTarget, sameTag ? 1 : 0);
        frame(300, false);  // frame n + 1: off the target as the button goes up
        // With equal tags the target takes the item first, then the source hears OnDropped, and
        // OnDragEnded comes last. With differing tags just OnDragEnded arrives, so a source can do
        // its clean-up there in both outcomes.
        if (sameTag)
            EXPECT_EQ(log, (std::vector<std::string>{"target:Drop from source", "source:OnDropped",
                                                     "source:OnDragEnded"}));
        else
            EXPECT_EQ(log, (std::vector<std::string>{"source:OnDragEnded"}));
        EXPECT_EQ(bench.controls.dragSource, nullptr);
        EXPECT_FALSE(from.dragActive);
        EXPECT_TRUE(root.commands.empty()) << "a drag is no click";
    }
}

// Both drag flags are set but dragContainer is never assigned. The flags alone must not start a
// drag: the press leaves no drag source in the controls and no WF_DRAG_STARTED on the button.
TEST(UIDragDropTest, AButtonWithoutContainerNeitherDragsNorAccepts)
{
    auto output = Output();
    CWindowBench bench;
    CRecordingRoot root;
    auto* button = new CUIWindowImageButton({10, 10, 50, 30}, output.get(), 1);
    button->flags |= WF_DRAG_SOURCE | WF_DROP_TARGET;
    root.AddChild(button);
    bench.input->Pointer(20, 20);
    bench.Frame(root);
    bench.input->Pointer(20, 20, true);
    bench.Frame(root);
    EXPECT_EQ(bench.controls.dragSource, nullptr);
    EXPECT_FALSE(button->HasFlag(WF_DRAG_STARTED));
}

namespace {

// A drag source whose press acts as a click while it says so.
class CClickOnPressContainer : public CLoggedContainer {
public:
    CClickOnPressContainer(bool clickOnPress, bool draggable, std::vector<std::string>& log)
        : CLoggedContainer("source", 0x696E7674, log), clickOnPress(clickOnPress), draggable(draggable)
    {
    }
    bool OnPress(CUIControls&) override { return clickOnPress; }
    // Replaces the base's constant true. The canDrag field stays 1 from the base constructor, so a
    // refusal here comes from this method.
    bool CanDrag() override { return draggable; }

    bool clickOnPress;
    bool draggable;
};

}  // namespace

// The three numbers of a case are running totals of commands after the press, a held frame and the
// release. A press taken as a click gives 1, 1, 1: sent at once, not repeated while held, not sent
// again on release. A source that neither clicks on press nor drags gives 0, 0, 1, the ordinary
// click.
TEST(UIDragDropTest, APressTakenAsAClickSendsTheCommandOnceAndItsReleaseNothingMore)
{
    const struct {
        const char* what;
        bool clickOnPress, draggable;
        size_t afterPress, afterHold, afterRelease;
    } cases[] = {
        {"a press taken as a click", true, true, 1, 1, 1},
        {"a press taken as a click on a source that cannot drag", true, false, 1, 1, 1},
        {"a source that cannot drag clicks on release", false, false, 0, 0, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        auto output = Output();
        CWindowBench bench;
        CRecordingRoot root;
        CClickOnPressContainer container(c.clickOnPress, c.draggable, log);
        auto* slot = new CUIWindowImageButton({10, 10, 50, 30}, output.get(), 425);
        slot->parameter = 7;
        slot->flags |= WF_DRAG_SOURCE;
        slot->dragContainer = &container;
        root.AddChild(slot);
        auto frame = [&](bool down) {
            bench.input->Pointer(20, 20, down);
            bench.Frame(root);
        };
        frame(false);
        frame(true);
        EXPECT_EQ(root.commands.size(), c.afterPress) << c.what;
        // Holds for the first case too, although its source could be dragged: a press used up as a
        // click must not also begin a drag.
        EXPECT_EQ(bench.controls.dragSource, nullptr) << c.what;
        frame(true);
        EXPECT_EQ(root.commands.size(), c.afterHold) << c.what;
        frame(false);
        EXPECT_EQ(root.commands.size(), c.afterRelease) << c.what;
        for (const SCommand& command : root.commands)
            EXPECT_EQ(command, (SCommand{0, 425, 7})) << c.what;

        // The next press is a click of its own.
        frame(true);
        frame(false);
        EXPECT_EQ(root.commands.size(), c.afterRelease + 1) << c.what;
    }
}

// --- fader --------------------------------------------------------------------

TEST(UIFaderTest, FadesFollowThePowerCurve)
{
    CUIWindow window({0, 0, 1, 1}, 0);
    CUIWindow* child = new CUIWindow({0, 0, 1, 1}, 0);
    window.AddChild(child);
    CUIFader fader;
    window.alpha = 0.3f;
    // Update returns true while the window is to stay up. A fader that was never started counts as
    // that and leaves the alpha alone.
    EXPECT_TRUE(fader.Update(&window, 0.1f));
    EXPECT_FLOAT_EQ(window.alpha, 0.3f) << "state 0 touches nothing";

    // The arguments are the exponent and then the duration. After 1 of 2 seconds the alpha is (1 /
    // 2)^4 = 0.0625, and the child window is given the same value.
    fader.StartFadeIn(4.0f, 2.0f);
    EXPECT_TRUE(fader.Update(&window, 1.0f));
    EXPECT_FLOAT_EQ(window.alpha, 0.0625f);
    EXPECT_FLOAT_EQ(child->alpha, 0.0625f);
    // The elapsed time is now 2.5 of 2 seconds. The overshoot is cut off: the alpha is exactly 1
    // and the state moves on to kShown.
    EXPECT_TRUE(fader.Update(&window, 1.5f));
    EXPECT_EQ(fader.state, CUIFader::kShown);
    EXPECT_FLOAT_EQ(window.alpha, 1.0f);

    // Fading out runs as 1 minus the power: after 0.5 of 1 second it is 1 - 0.5^2 = 0.75.
    fader.StartFadeOut(2.0f, 1.0f);
    EXPECT_TRUE(fader.Update(&window, 0.5f));
    EXPECT_FLOAT_EQ(window.alpha, 0.75f);
    // At 1.1 of 1 second the fade is over and Update returns false. The alpha is not brought to 0,
    // so the caller has to go by the return value, not by the alpha, to stop showing the window.
    // Later updates keep returning false.
    EXPECT_FALSE(fader.Update(&window, 0.6f));
    EXPECT_EQ(fader.state, CUIFader::kHidden);
    EXPECT_FLOAT_EQ(window.alpha, 0.75f) << "the last alpha stays";
    EXPECT_FALSE(fader.Update(&window, 0.1f));
}

// Both the duration and the time step are 0, so a plain elapsed / duration would be 0 / 0. The
// fade has to end on its first update instead, with alpha 1 after fading in.
TEST(UIFaderTest, AFadeWithoutDurationEndsAtItsNextUpdate)
{
    CUIWindow window({0, 0, 1, 1}, 0);
    CUIFader fader;
    window.alpha = 0.5f;
    fader.StartFadeIn(4.0f, 0.0f);
    EXPECT_TRUE(fader.Update(&window, 0.0f));
    EXPECT_EQ(fader.state, CUIFader::kShown);
    EXPECT_FLOAT_EQ(window.alpha, 1.0f);
    fader.StartFadeOut(4.0f, 0.0f);
    EXPECT_FALSE(fader.Update(&window, 0.0f));
    // A finished fade-out leaves the alpha as it stands, so a NaN written on the way would remain
    // in the window; hence the check for a finite value.
    EXPECT_TRUE(std::isfinite(window.alpha));
    EXPECT_EQ(fader.state, CUIFader::kHidden);
}

// --- drawing ------------------------------------------------------------------

namespace {

// Gives each drawing test a device with an open frame, a UI display, an output bound to that
// display and one texture. The elements draw into ui, and the tests read the resulting quads back
// as vertices.
class UIElementDrawTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        EXPECT_TRUE(display_->BeginFrame());
        ui = std::make_unique<CUIDisplay>(100, 100, 10, 0);
        output = Output(ui.get());
        texture = std::make_unique<CDspTexture>(0, 64, 64, 0, 0, 0);
    }
    void TearDown() override
    {
        // The output was created with a pointer to ui, so it goes first. All three objects are
        // released before the base class tears down what SetUp built underneath them.
        output.reset();
        ui.reset();
        texture.reset();
        DisplayTest::TearDown();
    }
    // Call this after drawing and before looking at QuadBatches(), which the tests still read
    // afterwards. Each quad gives four vertices, with 0 and 3 at opposite corners. A test that
    // draws several times calls ui->BeginFrame() in between, so that the counts start again from
    // nothing.
    std::vector<SQuadVertex> Drawn()
    {
        ui->ClearBatches();
        return QuadVertices(ui->QuadStream(), 0);
    }

    std::unique_ptr<CUIDisplay> ui;
    std::unique_ptr<CUIFontOutput> output;
    std::unique_ptr<CDspTexture> texture;
};

void ExpectVertex(const SQuadVertex& v, int16_t x, int16_t y, uint32_t colour, const char* what)
{
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.colour, colour) << what;
}

}  // namespace

// The border is 2 wide and 3 high, so the rectangle 10, 20, 110, 70 has its inner edge at 12, 23,
// 108, 67. Each strip has one colour along its outer edge, and the four inner edges share a single
// colour.
TEST_F(UIElementDrawTest, AFrameDrawsFourStripsWithBlendedCornerColours)
{
    output->borderSize = {2, 3};
    output->SetColor(13, SUIColorRecord(4, 0xFFFF0000u, 0xFF0000FFu));
    CUIWindowFrame frame({10, 20, 110, 70}, output.get());
    frame.layer = 3;
    frame.Draw(*ui);
    const std::vector<SQuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 16u) << "four strips, no fill";
    // The first corner takes the record's first colour, the last corner its second, and the two
    // between them the halfway blend; a weight of 128 is one half. Red to blue gives 7F0080.
    const uint32_t c0 = 0xFFFF0000u, c1 = UIColorLerp(c0, 0xFF0000FFu, 128), c2 = c1, c3 = 0xFF0000FFu;
    EXPECT_EQ(c1, 0xFF7F0080u);
    // Halfway again between the first corner and that blend, so about three quarters red: BE0040.
    const uint32_t inner = UIColorLerp(c0, c2, 128);
    EXPECT_EQ(inner, 0xFFBE0040u);
    // The side strips blend the two corners they run between, while the top and bottom strips
    // below use the plain c0 and c2.
    const uint32_t right = UIColorLerp(c1, c2, 128), left = UIColorLerp(c3, c0, 128);
    // Top, right, bottom, left: outer edge, then inner edge.
    ExpectVertex(v[0], 10, 20, c0, "top outer");
    ExpectVertex(v[1], 110, 20, c0, "top outer");
    ExpectVertex(v[2], 12, 23, inner, "top inner");
    ExpectVertex(v[3], 108, 23, inner, "top inner");
    ExpectVertex(v[4], 110, 20, right, "right outer");
    ExpectVertex(v[5], 110, 70, right, "right outer");
    ExpectVertex(v[6], 108, 23, inner, "right inner");
    ExpectVertex(v[7], 108, 67, inner, "right inner");
    ExpectVertex(v[8], 10, 70, c2, "bottom outer");
    ExpectVertex(v[9], 110, 70, c2, "bottom outer");
    ExpectVertex(v[10], 12, 67, inner, "bottom inner");
    ExpectVertex(v[11], 108, 67, inner, "bottom inner");
    ExpectVertex(v[12], 10, 20, left, "left outer");
    ExpectVertex(v[13], 10, 70, left, "left outer");
    ExpectVertex(v[14], 12, 23, inner, "left inner");
    ExpectVertex(v[15], 12, 67, inner, "left inner");
    ASSERT_EQ(ui->QuadBatches().size(), 1u);
    EXPECT_EQ(ui->QuadBatches()[0].texture, nullptr);
    EXPECT_EQ(ui->QuadBatches()[0].layer, 3);
}

// The view is 101 by 51 and the image 20 by 10, odd margins that pin the rounding: (101 - 20) / 2
// gives 40 and (51 - 10) / 2 gives 20, so the image starts at 5 + 40 = 45 and 7 + 20 = 27. Without
// the centring style the image is stretched over the whole view.
TEST_F(UIElementDrawTest, AnImageViewCentresItsImageAtNaturalSize)
{
    output->images[0] = {texture.get(), {4, 6, 24, 16}};
    output->SetColor(9, SUIColorRecord(0xFF102030u));
    output->SetColor(11, SUIColorRecord(0xFF405060u));
    CUIWindowImageView view({5, 7, 106, 58}, output.get());
    view.style = CUIWindowElement::kStyleCentredImage;
    view.Draw(*ui);
    view.style = 0;
    // Disabling switches the colour from slot 9 to slot 11, as the second quad shows.
    view.flags |= WF_DISABLED;
    view.Draw(*ui);
    const std::vector<SQuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 8u);
    ExpectVertex(v[0], 45, 27, 0xFF102030u, "centred");
    ExpectVertex(v[3], 65, 37, 0xFF102030u, "centred");
    EXPECT_EQ(v[0].u, 4);
    EXPECT_EQ(v[3].v, 16);
    ExpectVertex(v[4], 5, 7, 0xFF405060u, "whole, disabled");
    ExpectVertex(v[7], 106, 58, 0xFF405060u, "whole, disabled");
}

// One case for each look. The overlay slot is the background slot plus 4. Where states overlap,
// disabled wins over pressed and pressed over hovered, which is why the later cases keep
// WF_MOUSE_OVER set.
TEST_F(UIElementDrawTest, ButtonLooksPickImagesColoursAndShift)
{
    // Image slot s has its texture rectangle's left at s.
    for (int16_t s = 0; s < 8; ++s)
        output->images[s] = {texture.get(), {s, 0, int16_t(s + 1), 1}};
    // The low byte of a colour is its slot number, so the colour of a vertex tells which slot was
    // picked.
    for (int32_t slot : {9, 10, 11, 12})
        output->SetColor(slot, SUIColorRecord(0xFF000000u + uint32_t(slot)));
    // The shift moves the whole rectangle, 10, 10, 50, 30 becoming 12, 12, 52, 32. The growth
    // pushes each edge outwards, giving 9, 9, 51, 31. A pressed button is shifted but not grown,
    // and a disabled one is neither.
    output->pressShift = {2, 2};
    output->hoverGrowth = {1, 1};
    struct SCase {
        uint32_t flags;
        int16_t background, overlay;
        uint32_t colour;
        SUIRect drawn;
    } cases[] = {
        {0, 0, 4, 0xFF000009u, {10, 10, 50, 30}},
        {WF_MOUSE_OVER, 3, 7, 0xFF00000Au, {9, 9, 51, 31}},
        {WF_MOUSE_OVER | WF_PRESSED, 2, 6, 0xFF00000Cu, {12, 12, 52, 32}},
        {WF_MOUSE_OVER | WF_PRESSED | WF_DISABLED, 1, 5, 0xFF00000Bu, {10, 10, 50, 30}},
    };
    for (const SCase& c : cases) {
        CUIWindowTextButton button({10, 10, 50, 30}, output.get(), 1, u"");
        button.flags |= c.flags;
        button.Draw(*ui);
        const std::vector<SQuadVertex> v = Drawn();
        ASSERT_EQ(v.size(), 8u) << c.flags;
        EXPECT_EQ(v[0].u, c.background) << c.flags;
        EXPECT_EQ(v[4].u, c.overlay) << c.flags;
        ExpectVertex(v[0], c.drawn.left, c.drawn.top, c.colour, "background");
        ExpectVertex(v[3], c.drawn.right, c.drawn.bottom, c.colour, "background");
        ASSERT_EQ(ui->QuadBatches().size(), 2u);
        EXPECT_EQ(ui->QuadBatches()[1].layer, 2) << "the overlay two layers up";
        ui->BeginFrame();
    }
    // The toggle look draws the overlay only while selected; 0x10 never.
    for (uint16_t style : {CUIWindowElement::kStyleToggle, CUIWindowElement::kStyleNoOverlay}) {
        for (bool selected : {false, true}) {
            CUIWindowTextButton button({10, 10, 50, 30}, output.get(), 1, u"");
            button.style = style;
            button.SetHighlightFlag(selected);
            button.Draw(*ui);
            const bool overlay = style == CUIWindowElement::kStyleToggle && selected;
            EXPECT_EQ(Drawn().size(), overlay ? 8u : 4u) << style << selected;
            ui->BeginFrame();
        }
    }
}

// The image is 10 by 8 in a button of 40 by 20, so it is inset by 15 and 6 and lands at 25, 16 to
// 35, 24. Its layer 1 lies between the background and the overlay, which is two layers up.
TEST_F(UIElementDrawTest, AnImageButtonDrawsItsImageBetweenBackgroundAndOverlay)
{
    output->images[0] = {texture.get(), {0, 0, 1, 1}};
    output->images[4] = {texture.get(), {4, 0, 5, 1}};
    CUIWindowImageButton button({10, 10, 50, 30}, output.get(), 1);
    button.image = texture.get();
    button.imageRect = {9, 0, 19, 8};
    button.Draw(*ui);
    std::vector<SQuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[4].u, 9);
    ExpectVertex(v[4], 25, 16, v[4].colour, "centred image");
    ExpectVertex(v[7], 35, 24, v[7].colour, "centred image");
    ASSERT_EQ(ui->QuadBatches().size(), 3u);
    EXPECT_EQ(ui->QuadBatches()[1].layer, 1);
    ui->BeginFrame();
    button.style = CUIWindowElement::kStyleStretchImage;
    // This test sets no pressShift, so the move by 2 comes from the output's initial value: 10
    // becomes 12 and 50 becomes 52. The stretched image covers the full button and moves along
    // with it.
    button.flags |= WF_PRESSED;
    button.Draw(*ui);
    v = Drawn();
    ExpectVertex(v[0], 12, 12, v[0].colour, "stretched and shifted");
    ExpectVertex(v[3], 52, 32, v[3].colour, "stretched and shifted");
}

namespace {

// Records the glyph boxes instead of drawing them.
class CGlyphBoxes : public CUIFontOutput {
public:
    explicit CGlyphBoxes(CUIFont* font) : CUIFontOutput(nullptr, font, 14, 0) {}
    std::vector<SUIRect> boxes;

protected:
    // Keeps just the screen rectangles, in drawing order. They pile up over several draws until
    // the test clears the list.
    void AddGlyphRun(CDspTexture*, const SUIGlyphQuad* quads, size_t count, const SUIColorRecord&, int32_t) override
    {
        for (size_t i = 0; i < count; ++i)
            boxes.push_back(quads[i].screen);
    }
};

}  // namespace

// A lineSpacing of 0 means the line height of the face, 18 for size 14 and 20 for size 16; other
// values replace it. The view runs from y 30 to 130, so the 80 in the middle cases is its centre.
// For size 16 with spacing 21 the first pen is at 30 + 8 = 38, 80 + 4 - 10 = 74 or 130 + 16 - 42 =
// 104, for top, middle and bottom.
TEST_F(UIElementDrawTest, AWrappedTextViewStandsItsLinesItsLineSpacingApart)
{
    // Faces whose own line heights differ from every spacing set below.
    SToolFont written;
    written.faces = {MakeFace(14, 18), MakeFace(16, 20)};
    written.textureNames = {"sheet_0", "sheet_1"};
    CUIFont font;
    // The font goes through the tool's writer and the reader, so the view works with line heights
    // that were loaded and not set by hand.
    ASSERT_TRUE(ReadFont(font, ToolWriteFont(written)));
    CGlyphBoxes boxes(&font);
    // The cases share the output in this order: a spacing of 0 after one of
    // 21 on the same face takes the face's height again.
    struct SCase {
        int16_t size, spacing;
        uint32_t vertical, horizontal;
        int16_t firstPen, pitch;
    } cases[] = {
        {16, 21, 0, 0, 30 + 16 / 2, 21},
        {16, 0, 0, 0, 30 + 16 / 2, 20},
        {16, 21, 1, 1, 80 + 16 / 4 - 21 / 2, 21},
        {14, 0, 1, 2, 80 + 14 / 4 - 18 / 2, 18},
        {16, 21, 2, 0, 130 + 16 - 2 * 21, 21},
        {14, 25, 2, 1, 130 + 14 - 2 * 25, 25},
    };
    for (const SCase& c : cases) {
        // "AB" fits the 20 pixels, the second one goes to a line of its own.
        CUIWindowTextView view({10, 30, 30, 130}, &boxes, u"AB AB");
        view.style = CUIWindowElement::kStyleWrap;
        view.fontSize = c.size;
        view.lineSpacing = c.spacing;
        view.verticalAlignment = c.vertical;
        // Varied across the cases although only vertical positions are checked: it must have no
        // influence on them.
        view.horizontalAlignment = c.horizontal;
        boxes.boxes.clear();
        view.Draw(*ui);
        // Two lines of "AB" make four boxes, as the space draws none. Boxes 0 and 2 are therefore
        // the two 'A's, and the difference between their tops is the line pitch, free of any
        // offset within the glyph.
        ASSERT_EQ(boxes.boxes.size(), 4u) << c.spacing;
        // 'A' sits one pixel below the pen.
        EXPECT_EQ(boxes.boxes[0].top, c.firstPen + 1) << c.size << " " << c.spacing << " " << c.vertical;
        EXPECT_EQ(boxes.boxes[2].top - boxes.boxes[0].top, c.pitch) << c.size << " " << c.spacing << " " << c.vertical;
    }
}
