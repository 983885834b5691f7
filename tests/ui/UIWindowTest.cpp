// The window framework over a scripted input service: hit tests, the input
// pass with modal children, completed clicks, passive and disabled windows,
// the gamepad grid, hot keys and their keys, navigation, the drawing layers,
// showing modal windows and the command handler's lifetime.
#include "tests/ui/UIWindowTestSupport.h"
#include "ui/UIDisplay.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <vector>

using namespace uitest;

namespace {

// Counts its input passes and can answer as handled and clicked.
class CProbe : public CUIWindow {
public:
    CProbe(const SUIRect& rect, uint32_t flags = 0) : CUIWindow(rect, flags) {}
    // The base pass runs first, so the scripted click is laid over whatever it decided. The parent
    // then sees both WF_CLICKED and a true result from this child. lastResult keeps the returned
    // value for tests that call only the root.
    bool Update(CUIControls& input, float dt) override
    {
        ++updates;
        lastResult = CUIWindow::Update(input, dt);
        if (clickOnUpdate) {
            flags |= WF_CLICKED;
            lastResult = true;
        }
        return lastResult;
    }
    // Records the trigger in place of the base behaviour, so a completed click shows up only as an
    // entry in triggers.
    void Trigger(uint32_t secondary) override { triggers.push_back(secondary); }
    // Zero means unscripted and falls back to the real computation, so a probe cannot be made to
    // answer with an empty mask.
    uint32_t GetNavigationDirections(SUIPoint cell) const override
    {
        return answer != 0 ? answer : CUIWindow::GetNavigationDirections(cell);
    }
    // Paints nothing; it notes the layer in force at the moment of the call, which is how the
    // layer test sees the effect of DrawTree.
    void Draw(CUIDisplay& display) override { drawnAt = display.GetLayer(); }

    int updates = 0;
    bool lastResult = false;
    bool clickOnUpdate = false;
    std::vector<uint32_t> triggers;
    uint32_t answer = 0;
    // Stays at -1 until Draw runs, which tells a window that was not drawn from one drawn on layer
    // 0.
    int drawnAt = -1;
};

// T needs a constructor taking a rectangle and flags. The new window is handed to the parent as a
// raw pointer; no test deletes a window while it is still somebody's child.
template <class T = CProbe>
T* Add(CUIWindow& parent, const SUIRect& rect, uint32_t flags = 0)
{
    T* child = new T(rect, flags);
    parent.AddChild(child);
    return child;
}

class CCountingHandler : public CUICommandHandler {
public:
    // Each command is noted before the answer, so refused commands appear in seen too. Only the
    // command equal to taken stops here. As taken starts at 0, a test must set it or command 0
    // counts as taken.
    bool HandleCommand(uint32_t, uint32_t command, uint32_t) override
    {
        seen.push_back(command);
        return command == taken;
    }
    std::vector<uint32_t> seen;
    uint32_t taken = 0;
};

}  // namespace

TEST(UIWindowTest, ContainsPointIsHalfOpenAndSubtractsTheOrigin)
{
    CWindowBench bench;
    CUIWindow window({10, 20, 30, 40}, 0);
    struct SCase {
        int16_t x, y, ox, oy;
        bool inside;
    } cases[] = {{10, 20, 0, 0, true}, {29, 39, 0, 0, true}, {30, 39, 0, 0, false}, {29, 40, 0, 0, false},
                 {9, 20, 0, 0, false}, {40, 45, 20, 10, true}, {15, 25, 10, 0, false}};
    // The rectangle spans x from 10 up to but not including 30, and y from 20 up to 40. The origin
    // comes off the cursor first: (40, 45) less (20, 10) is (20, 35), inside, while (15, 25) less
    // (10, 0) is (5, 25), left of the edge.
    for (const SCase& c : cases) {
        bench.controls.cursorX = c.x;
        bench.controls.cursorY = c.y;
        bench.controls.originX = c.ox;
        bench.controls.originY = c.oy;
        EXPECT_EQ(window.ContainsPoint(bench.controls), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(window.IsHit(bench.controls), c.inside);
    }
    // Gamepad mode compares the navigation cell; a grid is hit by all.
    bench.controls.mode = 1;
    // The last case left an origin of (10, 0); clearing it lets the cursor values be read directly
    // as a cell.
    bench.controls.originX = bench.controls.originY = 0;
    bench.controls.cursorX = 2;
    bench.controls.cursorY = 3;
    window.navigationCell = {2, 3};
    EXPECT_TRUE(window.IsHit(bench.controls));
    // The same two numbers swapped, so a comparison that mixes up column and row would fail here.
    window.navigationCell = {3, 2};
    EXPECT_FALSE(window.IsHit(bench.controls));
    // The cell still differs from the cursor, so the hit can only come from the grid flag.
    window.flags |= WF_NAV_GRID;
    EXPECT_TRUE(window.IsHit(bench.controls));
}

TEST(UIWindowTest, TheLaterOfTwoModalChildrenTakesTheInputTheEarlierTheNavigation)
{
    CWindowBench bench;
    CRecordingRoot root;
    CProbe* plain = Add(root, {0, 0, 100, 100});
    CProbe* first = Add(root, {0, 0, 100, 100}, WF_MODAL);
    CProbe* second = Add(root, {0, 0, 100, 100}, WF_MODAL);
    // The two modal children answer with different masks, so the value the root returns tells
    // which of them was asked.
    first->answer = 4;
    second->answer = 8;
    // In order, the values used here are the key, the pad button, a further field, the command,
    // its parameter, the sound (-1 plays none) and 1 for press or 0 for release. Key 0 going down
    // would therefore send command 77.
    root.hotKeys.push_back({0, kUIPadButtonNone, 0, 77, 0, -1, 1});
    bench.input->keyDown[0] = true;
    bench.Frame(root);
    EXPECT_EQ(plain->updates, 0);
    EXPECT_EQ(first->updates, 0);
    EXPECT_EQ(second->updates, 1);
    EXPECT_TRUE(root.commands.empty()) << "the modal child takes the whole pass, hot keys included";
    EXPECT_EQ(root.GetNavigationDirections({0, 0}), 4u);
    // A hidden modal child no longer counts.
    CUIWindow::SetVisible(second, false);
    // With the second one hidden, the first is the last visible modal child and gets the next
    // pass.
    bench.Frame(root);
    EXPECT_EQ(first->updates, 1);
}

TEST(UIWindowTest, ShowingAModalWindowBringsItsChainToTheFront)
{
    CRecordingRoot root;
    CUIWindow* before = Add(root, {0, 0, 1, 1});
    CUIWindow* holder = Add(root, {0, 0, 1, 1});
    CUIWindow* after = Add(root, {0, 0, 1, 1});
    CUIWindow* a = Add(*holder, {0, 0, 1, 1});
    CUIWindow* m = Add(*holder, {0, 0, 1, 1}, WF_MODAL | WF_HIDDEN);
    CUIWindow* b = Add(*holder, {0, 0, 1, 1});
    // Showing m works on two levels: m moves behind b among the holder's children, and the holder
    // moves behind its own sibling. Without the second step the sibling would still come later in
    // the order than the modal window.
    CUIWindow::SetVisible(m, true);
    EXPECT_EQ(holder->Children(), (std::vector<CUIWindow*>{a, b, m}));
    // The exchange with the last child: the holder swaps places with it.
    EXPECT_EQ(root.Children(), (std::vector<CUIWindow*>{before, after, holder}));
    // Showing a window that is already shown and already last must leave the order alone.
    CUIWindow::SetVisible(m, true);
    EXPECT_EQ(holder->Children(), (std::vector<CUIWindow*>{a, b, m}));
    EXPECT_FALSE(m->HasFlag(WF_HIDDEN));
    // A plain window is shown where it is.
    CUIWindow::SetVisible(a, false);
    CUIWindow::SetVisible(a, true);
    EXPECT_EQ(holder->Children(), (std::vector<CUIWindow*>{a, b, m}));
}

TEST(UIWindowTest, AChildCompletingAClickEndsThePass)
{
    CWindowBench bench;
    CRecordingRoot root({0, 0, 640, 480}, 0);
    CProbe* clicker = Add(root, {0, 0, 10, 10});
    CProbe* later = Add(root, {0, 0, 10, 10});
    clicker->clickOnUpdate = true;
    // Key 5 goes down in the same frame as the click, so a pass that carried on after the click
    // would send command 77.
    root.hotKeys.push_back({5, kUIPadButtonNone, 0, 77, 0, -1, 1});
    bench.input->keyDown[5] = true;
    EXPECT_TRUE(bench.Frame(root));
    EXPECT_EQ(clicker->triggers, (std::vector<uint32_t>{0}));
    EXPECT_EQ(later->updates, 0);
    EXPECT_TRUE(root.commands.empty());
    // Without the click the sibling and the hot key run; the hot key
    // fires only in the frame the key went down.
    clicker->clickOnUpdate = false;
    // The probe raised this flag itself, so the test takes it back; otherwise the next pass would
    // start with a finished click still marked.
    clicker->flags &= ~WF_CLICKED;
    // The key has been down since the first frame. It needs one frame up before going down again
    // counts as a new press.
    bench.input->keyDown[5] = false;
    bench.Frame(root);
    EXPECT_EQ(later->updates, 1);
    EXPECT_TRUE(root.commands.empty());
    bench.input->keyDown[5] = true;
    bench.Frame(root);
    EXPECT_EQ(root.commands, (std::vector<SCommand>{{0, 77, 0}}));
}

TEST(UIWindowTest, PassiveParentsHoverWithinAndDisabledWindowsHandleNothing)
{
    CWindowBench bench;
    CRecordingRoot root;
    CProbe* passive = Add(root, {0, 0, 100, 100}, WF_PASSIVE);
    CProbe* child = Add(*passive, {10, 10, 20, 20});
    // The point lies in both rectangles. The child takes the mouse-over flag and consumes the
    // input, while its passive parent is marked only as having the hover somewhere within.
    bench.input->Pointer(15, 15);
    EXPECT_TRUE(bench.Frame(root));
    EXPECT_TRUE(passive->HasFlag(WF_HOVER_WITHIN));
    EXPECT_FALSE(passive->HasFlag(WF_MOUSE_OVER));
    EXPECT_TRUE(child->HasFlag(WF_MOUSE_OVER));
    EXPECT_TRUE(bench.controls.consumed);

    // A disabled window that is hit.
    CRecordingRoot second;
    CProbe* disabled = Add(second, {0, 0, 100, 100}, WF_DISABLED);
    // The pointer is still at (15, 15) from the first half, so it hits the disabled parent but
    // misses this child.
    CProbe* inner = Add(*disabled, {50, 50, 60, 60});
    disabled->hotKeys.push_back({7, kUIPadButtonNone, 0, 5, 0, -1, 1});
    // Key 7 is bound on the disabled window itself; command 5 must not reach the root even though
    // the key has just gone down.
    bench.input->keyDown[7] = true;
    bench.Frame(second);
    EXPECT_FALSE(disabled->lastResult);
    // The first half left consumed set, so this also shows that a new frame starts with it
    // cleared.
    EXPECT_FALSE(bench.controls.consumed);
    EXPECT_TRUE(disabled->HasFlag(WF_MOUSE_OVER));
    EXPECT_TRUE(second.commands.empty());
    // Being disabled does not cut off the subtree: the child still gets its pass.
    EXPECT_EQ(inner->updates, 1);
    // Its child handles the input: then the disabled window consumes it.
    bench.input->Pointer(55, 55);
    bench.Frame(second);
    EXPECT_TRUE(disabled->lastResult);
    EXPECT_TRUE(bench.controls.consumed);
    EXPECT_TRUE(second.commands.empty());
}

// For ordinary children the earlier one wins the pointer, the reverse of modal children, where the
// later one takes the input.
TEST(UIWindowTest, ConsumedInputHitsNoLaterSibling)
{
    CWindowBench bench;
    CRecordingRoot root;
    CProbe* first = Add(root, {0, 0, 100, 100});
    CProbe* second = Add(root, {0, 0, 100, 100});
    bench.input->Pointer(5, 5);
    bench.Frame(root);
    EXPECT_TRUE(first->HasFlag(WF_MOUSE_OVER));
    EXPECT_FALSE(second->HasFlag(WF_MOUSE_OVER));
    EXPECT_EQ(second->updates, 1) << "it still gets the pass";
}

TEST(UIWindowTest, TheGamepadGridWrapsAndStepsOverHiddenCells)
{
    struct SCase {
        int16_t x, y;
        uint32_t moved;
        uint32_t flags;
        int16_t ex, ey;
    } cases[] = {
        {0, 3, 0, WF_WRAP_VERTICAL, 0, 0},
        {0, -1, 0, WF_WRAP_VERTICAL, 0, 2},
        {0, 3, 0, 0, 0, 3},
        {1, 1, 0, WF_WRAP_HORIZONTAL, 0, 1},
        {-1, 1, 0, WF_WRAP_HORIZONTAL, 0, 1},
    };
    // The grid is one column of rows 0 to 2. With vertical wrapping row 3 becomes 0 and row -1
    // becomes 2; without it row 3 stays. Column 0 is both first and last, so columns 1 and -1 both
    // wrap to 0.
    for (const SCase& c : cases) {
        CWindowBench bench;
        CRecordingRoot root;
        CProbe* grid = Add(root, {0, 0, 10, 10}, WF_NAV_GRID | c.flags);
        for (int16_t row = 0; row < 3; ++row)
            Add(*grid, {0, 0, 1, 1})->navigationCell = {0, row};
        bench.controls.mode = 1;
        // The poll and refresh are done by hand instead of through Frame, so the cursor and
        // directions are written after the refresh and reach the pass exactly as set.
        bench.input->Update();
        bench.controls.Update();
        bench.controls.cursorX = c.x;
        bench.controls.cursorY = c.y;
        bench.controls.movedDirections = c.moved;
        root.Update(bench.controls, 0.05f);
        EXPECT_EQ(bench.controls.cursorX, c.ex) << c.x << "," << c.y;
        EXPECT_EQ(bench.controls.cursorY, c.ey) << c.x << "," << c.y;
    }
    // A hidden cell under the cursor moves it one row the way it went.
    for (uint32_t moved : {kUIDirUp, kUIDirDown}) {
        CWindowBench bench;
        CRecordingRoot root;
        CProbe* grid = Add(root, {0, 0, 10, 10}, WF_NAV_GRID);
        // Only the middle row is hidden and no wrapping is on, so from row 1 the cursor must end
        // on row 0 going up and on row 2 going down.
        for (int16_t row = 0; row < 3; ++row)
            Add(*grid, {0, 0, 1, 1}, row == 1 ? WF_HIDDEN : 0)->navigationCell = {0, row};
        bench.controls.mode = 1;
        bench.controls.cursorX = 0;
        bench.controls.cursorY = 1;
        bench.controls.movedDirections = moved;
        root.Update(bench.controls, 0.05f);
        EXPECT_EQ(bench.controls.cursorY, moved == kUIDirUp ? 0 : 2);
    }
}

TEST(UIWindowTest, NavigationDirectionsOfTheChildren)
{
    struct SCase {
        uint32_t flags;
        SUIPoint cell;
        uint32_t mask;
    } cases[] = {
        {0, {1, 1}, kUIDirUp | kUIDirDown | kUIDirLeft | kUIDirRight},
        {0, {0, 0}, kUIDirDown | kUIDirRight},
        {0, {2, 2}, kUIDirUp | kUIDirLeft},
        {WF_WRAP_VERTICAL, {0, 0}, kUIDirUp | kUIDirDown | kUIDirRight},
        {WF_WRAP_HORIZONTAL, {2, 2}, kUIDirUp | kUIDirLeft | kUIDirRight},
    };
    // From (0, 0) there are cells to the right at (1, 0) and below at (0, 1), hence those two
    // directions. Vertical wrapping adds up but not left; for (2, 2) horizontal wrapping adds
    // right but not down.
    for (const SCase& c : cases) {
        CUIWindow window({0, 0, 1, 1}, c.flags);
        // A plus of cells around (1, 1) and the corners (0, 0) and (2, 2).
        for (SUIPoint cell : {SUIPoint{1, 0}, SUIPoint{0, 1}, SUIPoint{1, 1}, SUIPoint{2, 1}, SUIPoint{1, 2},
                              SUIPoint{0, 0}, SUIPoint{2, 2}})
            Add(window, {0, 0, 1, 1})->navigationCell = cell;
        EXPECT_EQ(window.GetNavigationDirections(c.cell), c.mask) << c.cell.x << "," << c.cell.y;
    }
    CUIWindow empty({0, 0, 1, 1}, 0);
    EXPECT_EQ(empty.GetNavigationDirections({0, 0}), 0u);
    // A visible grid child answers for its parent.
    CUIWindow parent({0, 0, 1, 1}, 0);
    Add(parent, {0, 0, 1, 1})->navigationCell = {0, 1};
    CProbe* grid = Add(parent, {0, 0, 1, 1}, WF_NAV_GRID);
    grid->answer = 8;
    EXPECT_EQ(parent.GetNavigationDirections({0, 0}), 8u);
}

namespace {

// Its command 2 replaces the bindings with one for key 3.
class CRebindingRoot : public CRecordingRoot {
public:
    // Replaces the vector while the root's own pass is still working through its bindings.
    // Clearing a vector invalidates iterators and references into it, so the pass must not depend
    // on the live list once a command has been sent.
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override
    {
        CRecordingRoot::HandleCommand(secondary, command, parameter);
        if (command == 2) {
            hotKeys.clear();
            hotKeys.push_back({3, kUIPadButtonNone, 0, 9, 0, -1, 1});
        }
        return true;
    }
};

}  // namespace

TEST(UIWindowTest, ACommandThatRebindsTheHotKeysLetsThePassFinishWithTheOldBindings)
{
    CWindowBench bench;
    CRebindingRoot root;
    root.hotKeys.push_back({1, kUIPadButtonNone, 0, 1, 0, -1, 1});
    root.hotKeys.push_back({2, kUIPadButtonNone, 0, 2, 0, -1, 1});
    root.hotKeys.push_back({5, kUIPadButtonNone, 0, 5, 0, -1, 1});
    root.hotKeys.push_back({4, kUIPadButtonNone, 0, 4, 0, 60, 1});
    // Command 2 swaps the list in mid-pass. The old binding for key 4 must still fire, with its
    // sound 60, and the new one for key 3 must not, although key 3 goes down in this very frame.
    bench.input->keyDown[2] = bench.input->keyDown[3] = bench.input->keyDown[4] = true;
    bench.Frame(root);
    // Key 1 and key 5 are up; key 3 was not bound when the pass began.
    EXPECT_EQ(root.commands, (std::vector<SCommand>{{0, 2, 0}, {0, 4, 0}}));
    EXPECT_EQ(root.sounds, (std::vector<int32_t>{60}));
    ASSERT_EQ(root.hotKeys.size(), 1u);
    // The new binding counts from the next pass on.
    root.commands.clear();
    // Key 3 is already held, so it has to be seen up for one frame before it can fire the new
    // binding.
    bench.input->keyDown[3] = false;
    bench.Frame(root);
    bench.input->keyDown[3] = true;
    bench.Frame(root);
    EXPECT_EQ(root.commands, (std::vector<SCommand>{{0, 9, 0}}));
}

TEST(UIWindowTest, HotKeysFireOnPressOrReleaseAndPadButtonsReadTheControllerBlock)
{
    CWindowBench bench;
    auto* pad = new CScriptedPad;
    // The test keeps the pointer only to script the buttons and never deletes the pad itself.
    bench.input->SetController(0, pad);
    CRecordingRoot root;
    root.hotKeys.push_back({10, kUIPadButtonNone, 0, 1, 11, 40, 0});  // on release
    root.hotKeys.push_back({11, kUIPadButtonNone, 0, 2, 22, -1, 1});  // on press
    root.hotKeys.push_back({kUIKeyNone, 5, 1, 3, 33, -1, 1});         // pad button 5
    root.hotKeys.push_back({kUIKeyNone, kUIPadButtonNone, 1, 4, 44, -1, 1});  // no binding
    // Both keys go down together and come up together. Only the press binding of key 11 fires now;
    // key 10 sends its command, parameter 11 and sound 40 two frames later, on release.
    bench.input->keyDown[10] = bench.input->keyDown[11] = true;
    bench.Frame(root);
    EXPECT_EQ(root.commands, (std::vector<SCommand>{{0, 2, 22}}));
    bench.Frame(root);
    EXPECT_EQ(root.commands.size(), 1u) << "held keys fire nothing";
    bench.input->keyDown[10] = bench.input->keyDown[11] = false;
    bench.Frame(root);
    EXPECT_EQ(root.commands, (std::vector<SCommand>{{0, 2, 22}, {0, 1, 11}}));
    EXPECT_EQ(root.sounds, (std::vector<int32_t>{40}));
    root.commands.clear();
    pad->down[5] = true;
    bench.Frame(root);
    // The pad writes button b at kPadButtons + b and only button 5 is down, so entry 13 places the
    // first button at entry 8.
    EXPECT_EQ(bench.input->GetControllerBlock(0)[13], 1);
    EXPECT_EQ(root.commands, (std::vector<SCommand>{{0, 3, 33}}));
    // Another pad index reads another block; one outside 0 to 3 reads none.
    for (int32_t index : {1, -1, 4, 1000}) {
        root.commands.clear();
        pad->down[5] = false;
        // Letting go for a frame while pad 0 is selected makes the next press a fresh one in block
        // 0. A lookup that fell back to pad 0 would then send command 3.
        bench.Frame(root);
        pad->down[5] = true;
        bench.controls.padIndex = index;
        bench.Frame(root);
        EXPECT_TRUE(root.commands.empty()) << index;
        EXPECT_EQ(bench.controls.PadButtonState(index, 5), 0);
        bench.controls.padIndex = 0;
    }
    EXPECT_EQ(bench.controls.PadButtonState(0, 16), 0) << "past the block";

    // A binding without a key still gets an answer: pad button 5 is reported as key code 134 and
    // not as kUIKeyNone.
    EXPECT_EQ(root.FindKeyForCommand(3), 134u);
    EXPECT_EQ(root.FindKeyForCommand(1), 10u);
    EXPECT_EQ(root.FindKeyForCommand(99), kUIKeyNone);
    CUIWindow bare({0, 0, 1, 1}, 0);
    EXPECT_EQ(bare.FindKeyForCommand(1), kUIKeyNone);
}

TEST(UIWindowTest, FindKeyForCommandSkipsHiddenAndDisabledChildren)
{
    CUIWindow root({0, 0, 1, 1}, 0);
    CUIWindow* hidden = Add(root, {0, 0, 1, 1}, WF_HIDDEN);
    CUIWindow* disabled = Add(root, {0, 0, 1, 1}, WF_DISABLED);
    CUIWindow* shown = Add(root, {0, 0, 1, 1});
    CUIWindow* grandchild = Add(*shown, {0, 0, 1, 1});
    hidden->hotKeys.push_back({1, kUIPadButtonNone, 0, 9, 0, -1, 0});
    disabled->hotKeys.push_back({2, kUIPadButtonNone, 0, 9, 0, -1, 0});
    grandchild->hotKeys.push_back({3, kUIPadButtonNone, 0, 9, 0, -1, 0});
    // The hidden and disabled children come first, so a search that ignored their flags would
    // return 1 or 2. Key 3 sits two levels down, so the search has to descend.
    EXPECT_EQ(root.FindKeyForCommand(9), 3u);
}

TEST(UIWindowTest, ModalChildrenDrawOnRaisedLayersUpTo255)
{
    CUIDisplay display(16, 16, 0, 0);
    CProbe root({0, 0, 1, 1});
    CProbe* plain = Add(root, {0, 0, 1, 1});
    std::vector<CProbe*> chain;
    CProbe* parent = &root;
    // Each nested modal window is raised by 25: the tenth lands on 250, and the eleventh would
    // reach 275 but stops at 255. Kept in eight bits without the limit, 275 would come out as 19,
    // below its own parents.
    for (int i = 0; i < 11; ++i) {
        parent = Add(*parent, {0, 0, 1, 1}, WF_MODAL);
        chain.push_back(parent);
    }
    // The result is the layer of the root's direct modal child; the deeper layers do not show in
    // it.
    EXPECT_EQ(root.DrawTree(display, 0), 25);
    EXPECT_EQ(plain->drawnAt, 0);
    EXPECT_EQ(chain[0]->drawnAt, 25);
    EXPECT_EQ(chain[1]->drawnAt, 50);
    EXPECT_EQ(chain[9]->drawnAt, 250);
    EXPECT_EQ(chain[10]->drawnAt, 255);
    EXPECT_EQ(display.GetLayer(), 0) << "the layer is restored";
    // A transparent window skips only its own drawing.
    chain[0]->drawnAt = chain[1]->drawnAt = -1;
    chain[0]->alpha = 0.0001f;
    root.DrawTree(display, 0);
    EXPECT_EQ(chain[0]->drawnAt, -1);
    EXPECT_EQ(chain[1]->drawnAt, 50);
}

TEST(UIWindowTest, MovesAlphaEnableAndChildren)
{
    CUIWindow root({0, 0, 10, 10}, 0);
    CUIWindow* child = Add(root, {1, 2, 3, 4}, WF_HIDDEN);
    CUIWindow* grandchild = Add(*child, {5, 6, 7, 8});
    // The move reaches the whole subtree, the hidden child included: the grandchild's corner (5,
    // 6) becomes (15, -14).
    root.MoveBy(10, -20);
    EXPECT_EQ(root.rect.left, 10);
    EXPECT_EQ(root.rect.bottom, -10);
    EXPECT_EQ(grandchild->rect.left, 15);
    EXPECT_EQ(grandchild->rect.top, -14);
    // Moves the children but not the window itself, so the child's left edge is now 1 + 10 + 1 =
    // 12 and the root's stays at 10.
    root.MoveChildrenBy(1, 1);
    EXPECT_EQ(root.rect.left, 10);
    EXPECT_EQ(child->rect.left, 12);
    CUIWindow far({32760, 0, 32767, 1}, 0);
    // 32760 + 10 is 32770, which wraps by 65536 to -32766; the coordinate is not held at the
    // maximum.
    far.MoveBy(10, 0);
    EXPECT_EQ(far.rect.left, -32766) << "signed 16-bit arithmetic";
    root.SetAlpha(0.5f, true);
    EXPECT_FLOAT_EQ(grandchild->alpha, 0.5f) << "hidden subtrees too";
    // The second argument decides whether the children follow. With false the child keeps the 0.5
    // of the call before; SetEnabled works the same way below.
    root.SetAlpha(0.25f, false);
    EXPECT_FLOAT_EQ(child->alpha, 0.5f);
    root.SetEnabled(false, true);
    EXPECT_TRUE(grandchild->HasFlag(WF_DISABLED));
    root.SetEnabled(true, false);
    EXPECT_FALSE(root.HasFlag(WF_DISABLED));
    EXPECT_TRUE(child->HasFlag(WF_DISABLED));
    // Moving a child to another parent unlinks it from the first.
    CUIWindow other({0, 0, 1, 1}, 0);
    other.AddChild(child);
    EXPECT_TRUE(root.Children().empty());
    EXPECT_EQ(child->GetParent(), &other);
    EXPECT_EQ(grandchild->GetRoot(), &other);
}

TEST(UIWindowTest, CommandsGoThroughTheHandlerThenUpTheChain)
{
    CRecordingRoot root;
    CUIWindow* middle = Add(root, {0, 0, 1, 1});
    CUIWindow* leaf = Add(*middle, {0, 0, 1, 1});
    CCountingHandler handler;
    handler.taken = 5;
    middle->SetCommandHandler(&handler);
    // The leaf has no handler, so the command climbs to the middle window, whose handler takes 5
    // and keeps it from the root. Command 6 is offered to the same handler, refused and passed on
    // with its values unchanged.
    EXPECT_TRUE(leaf->HandleCommand(0, 5, 1));
    EXPECT_TRUE(root.commands.empty());
    EXPECT_TRUE(leaf->HandleCommand(1, 6, 2));
    EXPECT_EQ(root.commands, (std::vector<SCommand>{{1, 6, 2}}));
    EXPECT_EQ(handler.seen, (std::vector<uint32_t>{5, 6}));
    // With neither a parent nor a handler there is nobody left to ask, so both calls report false.
    CUIWindow lone({0, 0, 1, 1}, 0);
    EXPECT_FALSE(lone.HandleCommand(0, 1, 0));
    std::u16string name;
    EXPECT_FALSE(lone.GetKeyName(3, name));
}

TEST(UIWindowTest, AHandlerDestroyedFirstDetachesFromItsWindows)
{
    CRecordingRoot root;
    CUIWindow* a = Add(root, {0, 0, 1, 1});
    CUIWindow* b = Add(root, {0, 0, 1, 1});
    {
        // The inner scope ends the handler's life while both windows live on. Its destruction has
        // to clear their pointers, or the command sent below would call a dead object.
        CCountingHandler handler;
        handler.taken = 1;
        a->SetCommandHandler(&handler);
        b->SetCommandHandler(&handler);
        EXPECT_EQ(handler.Windows().size(), 2u);
    }
    EXPECT_EQ(a->GetCommandHandler(), nullptr);
    EXPECT_EQ(b->GetCommandHandler(), nullptr);
    EXPECT_TRUE(a->HandleCommand(0, 1, 0));
    EXPECT_EQ(root.commands.size(), 1u);
    // And a window destroyed first leaves the handler's list.
    CCountingHandler handler;
    a->SetCommandHandler(&handler);
    // Unlinked before it is deleted, so the root does not keep a pointer to a destroyed child.
    root.RemoveChild(a);
    delete a;
    EXPECT_TRUE(handler.Windows().empty());
}

TEST(UIWindowTest, SetVisibleTellsTheWindowAndItsVisibleChildren)
{
    struct CHook : CUIWindow {
        using CUIWindow::CUIWindow;
        void OnVisibilityChanged(bool shown) override { told.push_back(shown); }
        std::vector<bool> told;
    };
    CUIWindow root({0, 0, 1, 1}, 0);
    CHook* window = Add<CHook>(root, {0, 0, 1, 1});
    CHook* visibleChild = Add<CHook>(*window, {0, 0, 1, 1});
    CHook* hiddenChild = Add<CHook>(*window, {0, 0, 1, 1}, WF_HIDDEN);
    CHook* grandchild = Add<CHook>(*visibleChild, {0, 0, 1, 1});
    // The window is already visible, so nothing changes and no one is told.
    CUIWindow::SetVisible(window, true);
    EXPECT_TRUE(window->told.empty());
    CUIWindow::SetVisible(window, false);
    // Set while the window is hidden, so their absence afterwards comes from showing it: a window
    // does not reappear pressed or hovered.
    window->flags |= WF_PRESSED | WF_MOUSE_OVER;
    CUIWindow::SetVisible(window, true);
    EXPECT_EQ(window->told, (std::vector<bool>{false, true}));
    EXPECT_EQ(visibleChild->told, (std::vector<bool>{false, true}));
    EXPECT_TRUE(hiddenChild->told.empty());
    // The news goes one level down only: the window's visible child hears of it, but not that
    // child's own children.
    EXPECT_TRUE(grandchild->told.empty());
    EXPECT_FALSE(window->HasFlag(WF_PRESSED | WF_MOUSE_OVER));
    root.SetChildrenVisible(false);
    EXPECT_TRUE(window->HasFlag(WF_HIDDEN));
}
