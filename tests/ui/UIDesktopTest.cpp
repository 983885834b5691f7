// The desktop: the gamepad controls (stick repeat, d-pad on release, the
// confirm/cancel swap), the allowed directions, drawing the dragged item on
// top, the interface sounds, the registries by lower-cased name, the
// built-in key names and the projection of world points.
#include "base/BaseSystemInfo.h"
#include "display/DspTexture.h"
#include "display/DspViewCamera.h"
#include "math/MatVector.h"
#include "sound/SndMain.h"
#include "tests/display/DspTestSupport.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// A sound that never ends by itself: Play marks it as playing until Stop is called, so a test
// decides how long an object stays busy. plays counts the starts and is not reset by Stop.
class CCountingSound : public CSndSound {
public:
    explicit CCountingSound(std::string name) : CSndSound(nullptr), name(std::move(name)) {}
    void ReleaseChannel() override {}
    bool Play(bool, bool, uint64_t) override
    {
        playing = true;
        ++plays;
        return true;
    }
    void Stop(uint64_t) override { playing = false; }
    bool IsPlaying() override { return playing; }

    std::string name;
    bool playing = false;
    int plays = 0;
};

// Makes sounds of every file name but "missing.wav".
class CCountingSoundMain : public CSndMain {
public:
    void Update() override {}
    bool LoadSoundTemplate(const std::string&, int32_t, int32_t, bool, bool) override { return true; }
    CSndSoundTemplate* GetSoundTemplate(const std::string&, bool, bool, int32_t) override { return nullptr; }
    // A null return stands for a file that cannot be loaded. made keeps bare pointers in order of
    // creation and deletes none of them, so a test may use them only while their owner keeps the
    // sounds alive.
    CSndSound* CreateSound(const std::string& name, bool, bool, int32_t) override
    {
        if (name == "missing.wav")
            return nullptr;
        auto* sound = new CCountingSound(name);
        made.push_back(sound);
        return sound;
    }
    void SetListener(const CMatMatrix43&, float) override {}
    void Set3DSettings(float, float, float) override {}
    void SetMuteAll(bool) override {}
    void* GetOutputHandle() override { return nullptr; }

    std::vector<CCountingSound*> made;
};

// Builds a 200 by 100 desktop over the test device, with scripted input, one scripted pad in slot
// 0 and the counting sound main. The members are bare pointers except for the desktop itself.
class UIDesktopTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        EXPECT_TRUE(display_->BeginFrame());
        input = new CScriptedInput;
        pad = new CScriptedPad;
        input->SetController(0, pad);
        SndSetMainMaker(kSndMainDX8, [](HWND) -> CSndMain* { return new CCountingSoundMain; });
        SndCreateMain(kSndMainDX8, nullptr);
        // The cast holds because the maker registered just above for the same kind returns a
        // CCountingSoundMain; SndCreateMain has to run before GetInstance can give it.
        sound = static_cast<CCountingSoundMain*>(CSndMain::GetInstance());
        desktop = std::make_unique<CUIDesktop>(SUIRect{0, 0, 200, 100}, 200, 200, 10, 10);
    }
    void TearDown() override
    {
        // The desktop goes first, while the sound main, the input and the device it was built over
        // still exist. Clearing the maker keeps later tests from being handed this stub.
        desktop.reset();
        delete CSndMain::GetInstance();
        SndSetMainMaker(kSndMainDX8, nullptr);
        input->Release();
        DisplayTest::TearDown();
    }
    void Frame()
    {
        // Input is read before the desktop runs, so a stick or key set by the test takes effect in
        // the same frame.
        input->Update();
        desktop->Update(0.05f);
    }

    CScriptedInput* input = nullptr;
    CScriptedPad* pad = nullptr;
    CCountingSoundMain* sound = nullptr;
    std::unique_ptr<CUIDesktop> desktop;
};

// The frames (1-based) in which the cursor moved.
std::vector<int> MovedFrames(CScriptedInput& input, CUIControls& controls, int frames,
                             const std::function<void(int)>& script)
{
    std::vector<int> moved;
    for (int frame = 1; frame <= frames; ++frame) {
        // The script runs before the input is read, so what it sets for frame n is what the
        // controls see in frame n.
        script(frame);
        const int16_t x = controls.cursorX, y = controls.cursorY;
        input.Update();
        controls.Update();
        if (controls.cursorX != x || controls.cursorY != y)
            moved.push_back(frame);
    }
    return moved;
}

}  // namespace

TEST(UIControlsTest, TheStickRepeatsEvery20FramesAndTheDpadMovesOnRelease)
{
    CWindowBench bench;
    auto* pad = new CScriptedPad;
    bench.input->SetController(0, pad);
    CUIControls& controls = bench.controls;
    controls.mode = 1;
    controls.allowedDirections = 15;
    pad->stickX = 8000;
    // The first push moves at once, then one step follows after each 20 frames the stick is held:
    // frames 1, 21 and 41 of 45, three steps to the right.
    EXPECT_EQ(MovedFrames(*bench.input, controls, 45, [](int) {}), (std::vector<int>{1, 21, 41}));
    EXPECT_EQ(controls.cursorX, 3);
    pad->stickX = 7900;
    pad->stickY = 9000;
    // The last step was in frame 41, so a countdown is still running; zeroing it lets the upward
    // push act in the very next frame instead of waiting for the repeat.
    controls.repeatCountdown = 0;
    MovedFrames(*bench.input, controls, 1, [](int) {});
    EXPECT_EQ(controls.cursorY, -1) << "positive y is up; 7900 is within the dead band";
    EXPECT_EQ(controls.cursorX, 3);
    // The stick is back at rest, so the moves that follow can only come from the d-pad.
    pad->stickY = 0;
    // The d-pad: right held for frames 1 to 5, released in frame 6.
    const int16_t x = controls.cursorX;
    const std::vector<int> moves = MovedFrames(*bench.input, controls, 8, [&](int frame) {
        // down is indexed from the first pad button, so the control entry has kPadButtons taken
        // off. The button is true in frames 1 to 5 and false from frame 6, and that falling edge
        // is what moves the cursor.
        pad->down[CUIControls::kPadRight - CUIControls::kPadButtons] = frame <= 5;
    });
    EXPECT_EQ(moves, (std::vector<int>{6}));
    EXPECT_EQ(controls.cursorX, x + 1);
    // The move came in frame 6 and the script ended with frame 8, so the mask does not carry an
    // old move along.
    EXPECT_EQ(controls.movedDirections, 0u);
    // Directions that are not allowed are dropped.
    controls.allowedDirections = kUIDirUp;
    // The release comes in frame 2 and would be a step to the right, but only up is allowed.
    const std::vector<int> none = MovedFrames(*bench.input, controls, 3, [&](int frame) {
        pad->down[CUIControls::kPadRight - CUIControls::kPadButtons] = frame == 1;
    });
    EXPECT_TRUE(none.empty());
}

TEST(UIControlsTest, ConfirmAndCancelFollowTheSwapFlag)
{
    CWindowBench bench;
    auto* pad = new CScriptedPad;
    bench.input->SetController(0, pad);
    bench.controls.mode = 1;
    pad->down[4] = true;  // entry 12, A
    pad->down[6] = true;  // entry 14, X
    bench.input->Update();
    bench.controls.Update();
    // 5 is bits 0 and 2: A sets the confirm bit 0 and X sets bit 2. With the swap A sets bit 1
    // instead while X keeps its bit, which gives 4 + 2 = 6.
    EXPECT_EQ(bench.controls.buttons, 5u);
    bench.input->controllerSettings.swapConfirmCancel = true;
    bench.input->Update();
    bench.controls.Update();
    EXPECT_EQ(bench.controls.buttons, 6u);
    EXPECT_EQ(bench.controls.previousButtons, 5u);
    // A pad index outside the four reads nothing.
    bench.controls.padIndex = 7;
    bench.input->Update();
    bench.controls.Update();
    EXPECT_EQ(bench.controls.buttons, 0u);
}

TEST_F(UIDesktopTest, TheDesktopAllowsOnlyDirectionsTowardNeighbours)
{
    // Two windows side by side in cells (0, 0) and (1, 0). The test never sets allowedDirections
    // itself: the desktop's update has to work it out from these cells and the cursor.
    for (int16_t cell = 0; cell < 2; ++cell) {
        auto* window = new CUIWindow({0, 0, 1, 1}, 0);
        window->navigationCell = {cell, 0};
        desktop->AddChild(window);
    }
    CUIControls& controls = desktop->Controls();
    controls.mode = 1;
    pad->stickX = -9000;
    Frame();
    EXPECT_EQ(controls.allowedDirections, kUIDirRight);
    EXPECT_EQ(controls.cursorX, 0) << "nothing to the left";
    pad->stickX = 9000;
    controls.repeatCountdown = 0;
    Frame();
    EXPECT_EQ(controls.cursorX, 1);
}

namespace {

class CLayerItem : public CUIDragDropItem {
public:
    void Draw(CUIDisplay& display) override { drawnAt.push_back(display.GetLayer()); }
    std::vector<int> drawnAt;
};

// A source that lets a drag begin but accepts no drop. It remembers the item it made, so the test
// can look at it after the desktop has drawn it.
class CItemSource : public CUIDragDropContainer {
public:
    bool CanAccept(CUIDragDropItem*) override { return false; }
    bool Drop(CUIDragDropItem*, CUIDragDropContainer*) override { return false; }
    bool CanDrag() override { return true; }
    CUIDragDropItem* CreateItem() override { return item = new CLayerItem; }
    bool BeginDrag(CUIDragDropItem*) override { return true; }
    void OnDragEnded() override {}
    void OnDropped() override {}
    CLayerItem* item = nullptr;
};

}  // namespace

TEST_F(UIDesktopTest, TheDraggedItemIsDrawnOnTheHighestLayer)
{
    CUIFontOutput* output = desktop->AddFontOutput("Look", "none");
    CDspTexture texture(0, 8, 8, 0, 0, 0);
    output->images[0] = {&texture, {0, 0, 8, 8}};
    auto* modal = new CUIWindow({0, 0, 200, 100}, WF_MODAL);
    auto* view = new CUIWindowImageView({10, 10, 20, 20}, output);
    // Raises the view above layer 0 inside a modal window, so the dragged item has to beat
    // something higher than a plain window's content.
    view->layer = 7;
    modal->AddChild(view);
    desktop->AddChild(modal);
    CItemSource source;
    ASSERT_TRUE(desktop->Controls().BeginDrag(&source));
    desktop->Render(200, 100);
    ASSERT_NE(source.item, nullptr);
    EXPECT_EQ(source.item->drawnAt, (std::vector<int>{32}));
    // Without a drag the item is not drawn.
    desktop->Controls().dragSource = nullptr;
    // Clearing dragSource alone must be enough to stop the drawing; the item's log still holds the
    // one entry from the first render.
    desktop->Render(200, 100);
    EXPECT_EQ(source.item->drawnAt.size(), 1u);
}

TEST_F(UIDesktopTest, AnInterfaceSoundPlaysAtMostFourTimesAtOnce)
{
    desktop->AddSound(5, "click.wav");
    desktop->AddSound(5, "other.wav");
    desktop->AddSound(6, "missing.wav");
    ASSERT_EQ(sound->made.size(), 4u) << "four objects, the second file ignored";
    for (CCountingSound* s : sound->made) {
        EXPECT_EQ(s->name, "click.wav");
        EXPECT_EQ(s->GetSoundGroup(), 0);
    }
    // None of the four objects ends by itself, so the fifth request finds no idle one and is
    // dropped rather than restarting a sound.
    for (int i = 0; i < 5; ++i)
        desktop->PlaySound(5);
    int plays = 0;
    for (CCountingSound* s : sound->made)
        plays += s->plays;
    EXPECT_EQ(plays, 4) << "the fifth is silent";
    desktop->PlaySound(-1);
    desktop->PlaySound(6);
    desktop->PlaySound(99);
    desktop->StopSound(5);
    for (CCountingSound* s : sound->made)
        EXPECT_FALSE(s->playing);
    desktop->PlaySound(5);
    // After StopSound the search for an idle object starts at the first again. That leaves made[0]
    // busy, so the child's request below goes to made[1].
    EXPECT_EQ(sound->made[0]->plays, 2);
    // A window's request reaches the desktop up the chain.
    auto* child = new CUIWindow({0, 0, 1, 1}, 0);
    desktop->AddChild(child);
    child->PlaySound(5);
    EXPECT_EQ(sound->made[1]->plays, 2);
    ASSERT_NE(desktop->FindSounds(6), nullptr);
    // A file that fails to load still leaves its id registered, with an empty list, so
    // PlaySound(6) above had no object to pick.
    EXPECT_TRUE(desktop->FindSounds(6)->empty());
}

TEST_F(UIDesktopTest, RegistriesLowerCaseTheirNames)
{
    CFatalRecorder recorder;
    CScratchFolder folder;
    const std::string fontPath = folder.Write("main.jff", ToolWriteFont(MakeFont({14})));
    EXPECT_TRUE(desktop->AddTexture("Button", "button.dds"));
    CDspTexture* texture = desktop->FindTexture("button");
    ASSERT_NE(texture, nullptr);
    // Adding a name again, in whatever case, reports success but keeps the first texture; the
    // second file name is not taken.
    EXPECT_TRUE(desktop->AddTexture("BUTTON", "other.dds"));
    EXPECT_EQ(desktop->FindTexture("Button"), texture);
    EXPECT_EQ(desktop->FindTexture("knob"), nullptr);

    EXPECT_TRUE(desktop->LoadFont("Main", fontPath));
    CUIFont* font = desktop->FindFont("MAIN");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Faces().size(), 1u);
    CUIFontOutput* output = desktop->AddFontOutput("Caption", "main");
    EXPECT_EQ(output->GetFont(), font);
    EXPECT_EQ(desktop->AddFontOutput("caption", "other"), output);
    EXPECT_EQ(desktop->GetFontOutput("CAPTION"), output);
    EXPECT_EQ(desktop->GetFontOutput("unknown"), nullptr);
    EXPECT_EQ(desktop->FindText(3), nullptr);
}

TEST(UIKeyNameTest, BuiltInNamesByLanguage)
{
    const std::unique_ptr<SUIKeyNameTable> eng = CUIDesktop::LoadBuiltinTexts("eng");
    const std::unique_ptr<SUIKeyNameTable> ger = CUIDesktop::LoadBuiltinTexts("ger");
    const std::unique_ptr<SUIKeyNameTable> fra = CUIDesktop::LoadBuiltinTexts("fra");
    const std::unique_ptr<SUIKeyNameTable> pol = CUIDesktop::LoadBuiltinTexts("pol");
    // A non-empty start value shows that a failed lookup also clears the string.
    std::u16string name = u"x";
    EXPECT_FALSE(UIGetKeyName(54, *eng, name));
    EXPECT_EQ(name, u"");
    EXPECT_FALSE(UIGetKeyName(101, *eng, name));
    EXPECT_FALSE(UIGetKeyName(217, *eng, name));
    struct SCase {
        const SUIKeyNameTable* table;
        uint32_t key;
        std::u16string name;
    } cases[] = {
        {eng.get(), 0, u"0"},          {eng.get(), 10, u"A"},
        {eng.get(), 34, u"Y"},         {eng.get(), 35, u"Z"},
        {eng.get(), 47, u"F12"},       {eng.get(), 53, u"."},
        {eng.get(), 55, u"/"},         {eng.get(), 56, u"Enter"},
        {eng.get(), 69, u"\\"},        {eng.get(), 100, u"Numpad-Comma"},
        {eng.get(), 102, u"Mouse Left"}, {eng.get(), 107, u"Mouse 6"},
        {eng.get(), 129, u"Gamepad Digital Left"}, {eng.get(), 133, u"Gamepad A / Cross"},
        {eng.get(), 144, u"Gamepad Reserved 2"},
        {ger.get(), 34, u"Z"},         {ger.get(), 35, u"Y"},
        {fra.get(), 133, u""},         {fra.get(), 56, u"Enter"},
        {pol.get(), 56, u"Enter"},     {pol.get(), 133, u"Gamepad A / Cross"},
    };
    // A true result means the table has an entry, even an empty one: key 133 in French returns
    // true with an empty name, unlike key 54, which returns false. German swaps 34 and 35, as Y
    // and Z trade places.
    for (const SCase& c : cases) {
        EXPECT_TRUE(UIGetKeyName(c.key, *c.table, name)) << c.key;
        EXPECT_EQ(name, c.name) << c.key;
    }
    // By language index, as the desktop loads it.
    const std::unique_ptr<SUIKeyNameTable> byIndex = CUIDesktop::LoadBuiltinTexts(2);
    EXPECT_EQ(byIndex->languageIndex, 2);
    // Key 34 tells the tables apart: Z here means index 2 gave the German texts, since the English
    // ones have Y.
    EXPECT_TRUE(UIGetKeyName(34, *byIndex, name));
    EXPECT_EQ(name, u"Z");
}

TEST_F(UIDesktopTest, TheDesktopNamesKeysForItsWindows)
{
    auto* child = new CUIWindow({0, 0, 1, 1}, 0);
    desktop->AddChild(child);
    desktop->SetKeyNames(CUIDesktop::LoadBuiltinTexts("eng"));
    std::u16string name;
    EXPECT_TRUE(child->GetKeyName(103, name));
    EXPECT_EQ(name, u"Mouse Right");
    EXPECT_FALSE(child->GetKeyName(54, name));
}

TEST_F(UIDesktopTest, WorldToScreenDividesByTheMagnitudeOfW)
{
    // Clip x = x, y = y, w = z.
    CDspViewCamera camera;
    camera.viewProjection = CMatMatrix44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    struct SCase {
        CMatVector3 point;
        float x, y;
    } cases[] = {
        {{10, 5, 2}, 600, -75},        // in front
        {{10, 5, -2}, 600, -75},       // behind: the side its signs give
        {{-1, -1, 4}, 75, 62.5f},
        {{0, 3, 0}, 100, -32000},      // w = 0
        {{-2, 0, 0}, -32000, 50},
        {{0, 0, 0}, 100, 50},
    };
    // The desktop is 200 by 100, so x = (cx / |w| + 1) x 100 and y = (1 - cy / |w|) x 50. For (10,
    // 5, 2): 10 / 2 + 1 = 6 gives 600, and 1 - 2.5 = -1.5 gives -75. With w = 0, y = 3 and x = -2
    // both land at -32000, while a zero coordinate stays in the middle.
    for (const SCase& c : cases) {
        float out[2];
        desktop->WorldToScreen(camera, c.point, out);
        EXPECT_FLOAT_EQ(out[0], c.x) << c.point.x << "," << c.point.y << "," << c.point.z;
        EXPECT_FLOAT_EQ(out[1], c.y) << c.point.x << "," << c.point.y << "," << c.point.z;
    }
}

namespace {

// A button with a pass of its own: it counts the frames that reach it.
class CCountingButton : public CUIWindowTextButton {
public:
    using CUIWindowTextButton::CUIWindowTextButton;
    bool Update(CUIControls& input, float dt) override
    {
        ++reached;
        return CUIWindowTextButton::Update(input, dt);
    }
    int reached = 0;
};

// One frame of a script: the pointer (or the gamepad cell), the primary
// button, the hot key's key and the frame's length.
struct SQuietFrame {
    int16_t x, y;
    bool primary = false;
    bool key = false;
    float dt = 0.05f;
};

// The desktop's tree for the cases: a recording window over a panel of three
// buttons, one of them in a sub-panel with a hot key, and a button with its
// own pass; sound slot s plays 100 + s.
struct SQuietTree {
    static constexpr uint32_t kKey = 30;
    static constexpr uint32_t kKeyCommand = 77;

    explicit SQuietTree(CUIDesktop& desktop)
    {
        CUIFontOutput* output = desktop.AddFontOutput("Look", "none");
        for (int32_t s = 0; s < 14; ++s)
            output->sounds[s] = 100 + s;
        // Sits between the desktop and the panel, so commands and sounds that travel up from the
        // buttons are caught here.
        recorder = new CRecordingRoot({0, 0, 200, 100});
        auto* panel = new CUIWindow({0, 0, 200, 100}, 0);
        auto* inner = new CUIWindow({100, 0, 200, 100}, 0);
        left = new CUIWindowTextButton({10, 10, 40, 30}, output, 1, u"L");
        right = new CUIWindowTextButton({50, 10, 80, 30}, output, 2, u"R");
        // As pixels, (3, 4) lies in no button's rectangle, so only a lookup by cell can find this
        // button there.
        right->navigationCell = {3, 4};
        keyed = new CUIWindowTextButton({110, 10, 140, 30}, output, 3, u"K");
        keyed->hotKeys.push_back(SUIHotKey{kKey, kUIPadButtonNone, 0, kKeyCommand, 5, -1, 1});
        counting = new CCountingButton({150, 60, 190, 90}, output, 4, u"C");
        panel->AddChild(left);
        panel->AddChild(right);
        inner->AddChild(keyed);
        panel->AddChild(inner);
        panel->AddChild(counting);
        recorder->AddChild(panel);
        // The tree hands its windows over with AddChild and keeps bare pointers, so it must not be
        // used once the desktop is replaced.
        desktop.AddChild(recorder);
    }

    CRecordingRoot* recorder;
    CUIWindowTextButton* left;
    CUIWindowTextButton* right;
    CUIWindowTextButton* keyed;
    CCountingButton* counting;
};

}  // namespace

// Frames that leave most of the tree alone must leave it exactly as a full
// pass would: marks cleared and the leave sound played once the pointer goes,
// hot keys of leaves fired, passes of their own run, the gamepad cell found
// and shown times counted frame by frame.
TEST_F(UIDesktopTest, FramesAwayFromTheirWindowsLeaveThemAsAFullPassWould)
{
    constexpr uint32_t kMarks = WF_MOUSE_OVER | WF_HOVER_ENTERED | WF_PRESSED | WF_HOVER_WITHIN;
    using Sounds = std::vector<int32_t>;
    struct SCase {
        const char* name;
        std::function<void(SQuietTree&, CUIDesktop&)> prepare;
        std::vector<SQuietFrame> frames;
        std::function<void(SQuietTree&, CUIDesktop&)> check;
        std::function<void(SQuietTree&)> afterFirstFrame = nullptr;
    };
    const SCase cases[] = {
        {"the pointer leaves a button: leave sound, marks cleared",
         nullptr,
         {{20, 20}, {20, 20}, {150, 40}, {150, 40}},
         [&](SQuietTree& t, CUIDesktop&) {
             // 100 on entering and 101 on leaving, once each, although the pointer rests two
             // frames in each place.
             EXPECT_EQ(t.recorder->sounds, (Sounds{100, 101}));
             EXPECT_FALSE(t.left->HasFlag(kMarks));
         }},
        {"a press moved off its button is let go there",
         nullptr,
         {{20, 20}, {20, 20, true}, {150, 40, true}, {20, 20, true}, {20, 20}},
         [&](SQuietTree& t, CUIDesktop&) {
             EXPECT_FALSE(t.left->HasFlag(WF_PRESSED));
             EXPECT_TRUE(t.recorder->commands.empty()) << "the press left the button, so the release clicks nothing";
         }},
        {"a leaf's hot key fires with the pointer elsewhere",
         nullptr,
         {{20, 20}, {150, 40, false, true}, {150, 40}},
         [&](SQuietTree& t, CUIDesktop&) {
             // The key is down in the second frame only, so one command is expected. It carries
             // the number 77 and the 5 given to the hot key.
             EXPECT_EQ(t.recorder->commands, (std::vector<SCommand>{{0, SQuietTree::kKeyCommand, 5}}));
         }},
        {"a button with a pass of its own is reached every frame",
         nullptr,
         {{20, 20}, {150, 40}, {150, 40}, {5, 95}},
         [&](SQuietTree& t, CUIDesktop&) { EXPECT_EQ(t.counting->reached, 4); }},
        {"in gamepad mode the cell is hit, not the pointer's rectangle",
         [&](SQuietTree&, CUIDesktop& d) { d.Controls().mode = 1; },
         {{3, 4}, {3, 4}},
         [&](SQuietTree& t, CUIDesktop&) {
             EXPECT_TRUE(t.right->HasFlag(WF_HOVER_ENTERED));
             EXPECT_EQ(t.recorder->sounds, (Sounds{100}));
         }},
        {"a button shown later counts the frames since",
         [&](SQuietTree& t, CUIDesktop&) { CUIWindow::SetVisible(t.right, false); },
         {{150, 40, false, false, 0.25f}, {150, 40, false, false, 0.5f}, {150, 40, false, false, 0.125f}},
         [&](SQuietTree& t, CUIDesktop&) {
             // Hidden for the first frame of 0.25, the right button counts 0.5 + 0.125 = 0.625;
             // the left one counts all 0.875. These lengths are exact in binary, so the sums
             // compare with EXPECT_EQ.
             EXPECT_EQ(t.right->shownTime, 0.5f + 0.125f);
             EXPECT_EQ(t.left->shownTime, 0.25f + 0.5f + 0.125f);
         },
         [&](SQuietTree& t) { CUIWindow::SetVisible(t.right, true); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        desktop = std::make_unique<CUIDesktop>(SUIRect{0, 0, 200, 100}, 200, 200, 10, 10);
        SQuietTree tree(*desktop);
        if (c.prepare)
            c.prepare(tree, *desktop);
        for (size_t f = 0; f < c.frames.size(); ++f) {
            const SQuietFrame& frame = c.frames[f];
            input->Pointer(frame.x, frame.y, frame.primary);
            input->keyDown[SQuietTree::kKey] = frame.key;
            if (desktop->Controls().mode == 1) {
                desktop->Controls().cursorX = frame.x;
                desktop->Controls().cursorY = frame.y;
            }
            input->Update();
            desktop->Update(frame.dt);
            // Runs after the first update, so a change made here is first seen in the second
            // frame.
            if (f == 0 && c.afterFirstFrame)
                c.afterFirstFrame(tree);
        }
        c.check(tree, *desktop);
    }
}
