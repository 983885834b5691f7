// The input service over DirectInput: key and button counters, double
// clicks against the frame timer, wheel runs, the cursor inside test,
// screen-cursor mode, motion scale, and the one instance.
#include "input/CntrlDirectXMain.h"
#include "base/BaseTimer.h"
#include "platform/win32/Win32Cursor.h"
#include "tests/support/SdlEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Eight counts per second: every step of the timer is exactly 1/8 s.
class CEighthClock : public CBaseTimerClock {
public:
    // Time stands still unless Step raises the counter, so no result depends on how fast the test
    // runs.
    uint64_t ReadCounter() const override { return counter; }
    uint64_t ReadFrequency() const override { return 8; }
    uint64_t counter = 0;
};

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Screen position of the window. A plain WS_POPUP window has no frame, so this is also the origin
// of its client area, and the cursor tests add client coordinates to it.
constexpr int kClientX = 100;
constexpr int kClientY = 60;

class CntrlMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Win32SetScreenSize(1920, 1080);
        // The old singletons go before the clock is put in, and the timer is first asked for after
        // it, so its frames come from the fixture's clock.
        CBaseSingleton::DestroyAll();
        CBaseTimer::SetClock(&clock);
        // Past the smoothing ramp and into [1, 2) seconds, where sums of
        // eighths are exact in a float.
        while (CBaseTimer::GetInstance()->GetTotalTime() < 1.0f)
            Step();
        ASSERT_EQ(0.125f, CBaseTimer::GetInstance()->GetFrameTime());

        window = std::make_unique<CTestWindow>("QxClass", &Procedure, WS_POPUP, kClientX, kClientY, 1280, 720);
        ASSERT_NE(nullptr, window->Handle());
        ShowWindow(window->Handle(), SW_SHOWDEFAULT);
        // Messages caused by creating and showing the window are taken out here, before the input
        // service exists.
        TestDrainMessages();
        CntrlCreateMain(GetModuleHandleA(nullptr), window->Handle(), 1280, 720,
                        CCntrlDirectXMain::kFlagMouse | CCntrlDirectXMain::kFlagKeyboard);
        // A null instance stays null through the cast, so the assertion below still catches a
        // failed creation.
        input = static_cast<CCntrlDirectXMain*>(CCntrlMain::GetInstance());
        ASSERT_NE(nullptr, input);
        // The first poll finds the mouse not yet acquired and takes it.
        input->Update();
    }

    void TearDown() override
    {
        // Some tests release the service themselves, so there may be no instance left. When there
        // is one, it goes before the window whose handle it was given.
        if (CCntrlMain::GetInstance() != nullptr)
            CCntrlMain::GetInstance()->Release();
        window.reset();
        TestDrainMessages();
        CBaseSingleton::DestroyAll();
        // The clock is a member of this fixture. Leaving it set would give the timer a dangling
        // pointer once the fixture is destroyed.
        CBaseTimer::SetClock(nullptr);
        Win32SetScreenSize(0, 0);
    }

    // Each count gets its own timer update, so Step(3) is three frames of 0.125 s and not one
    // frame of 0.375 s.
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i) {
            clock.counter += 1;
            CBaseTimer::GetInstance()->Update();
        }
    }

    HWND Handle() const { return window->Handle(); }

    // A button pressed and released over polls, each poll a timer step after
    // the last; answers the double-click flag of every poll.
    std::vector<int32_t> Clicks(const std::vector<int>& gapsBeforePoll, const std::vector<bool>& down)
    {
        std::vector<int32_t> flags;
        for (size_t i = 0; i < down.size(); ++i) {
            // The two vectors are read in parallel, so there must be at least as many gaps as
            // button states. The event is pushed before the poll, so that same poll reads it.
            Step(gapsBeforePoll[i]);
            TestPushButton(Handle(), SDL_BUTTON_LEFT, down[i]);
            input->Update();
            flags.push_back(input->GetDoubleClick(0));
        }
        return flags;
    }

    CEighthClock clock;
    std::unique_ptr<CTestWindow> window;
    // Not owned by the fixture. After Release the pointer must not be used again, and TearDown
    // goes through GetInstance instead.
    CCntrlDirectXMain* input = nullptr;
};

// The counter goes up by one at each poll that finds the key down. The first poll after the
// release gives -1 and the next gives 0, so a release can be seen in one poll only.
TEST_F(CntrlMainTest, AKeyCountsItsPollsThenReadsReleasedOnceThenUp)
{
    const int engineKeyA = 10;
    TestPushKey(Handle(), SDL_SCANCODE_A, true);
    std::vector<int32_t> seen;
    for (int poll = 0; poll < 3; ++poll) {
        input->Update();
        seen.push_back(input->GetKey(engineKeyA));
    }
    TestPushKey(Handle(), SDL_SCANCODE_A, false);
    input->Update();
    seen.push_back(input->GetKey(engineKeyA));
    input->Update();
    seen.push_back(input->GetKey(engineKeyA));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, -1, 0}), seen);
    EXPECT_EQ(0, input->GetKey(engineKeyA + 1)) << "no other key moves";
}

// The counter goes from -1 straight to 1. A new press does not need a poll at 0 between it and the
// release.
TEST_F(CntrlMainTest, APressRightAfterAReleaseReadsJustPressed)
{
    TestPushKey(Handle(), SDL_SCANCODE_SPACE, true);
    input->Update();
    TestPushKey(Handle(), SDL_SCANCODE_SPACE, false);
    input->Update();
    EXPECT_EQ(-1, input->GetKey(50));
    TestPushKey(Handle(), SDL_SCANCODE_SPACE, true);
    input->Update();
    EXPECT_EQ(1, input->GetKey(50));
    TestPushKey(Handle(), SDL_SCANCODE_SPACE, false);
}

// Ties the engine's key indices to scan codes in two ways: the table entry must equal the code of
// the SDL key, and pressing that key must move its own counter and no other.
TEST_F(CntrlMainTest, EngineKeysReadTheirScanCodes)
{
    struct SCase {
        const char* rule;
        int32_t index;
        SDL_Scancode key;
    };
    const SCase cases[] = {
        {"index 34 reads 0x2C", 34, SDL_SCANCODE_Z},
        {"index 35 reads 0x15", 35, SDL_SCANCODE_Y},
        {"digit 0", 0, SDL_SCANCODE_0},
        {"F11", 46, SDL_SCANCODE_F11},
        {"escape", 48, SDL_SCANCODE_ESCAPE},
        {"the extra key beside the left shift", 54, SDL_SCANCODE_NONUSBACKSLASH},
        {"right control", 72, SDL_SCANCODE_RCTRL},
        {"left shift", 77, SDL_SCANCODE_LSHIFT},
        {"numeric pad 7", 91, SDL_SCANCODE_KP_7},
        {"numeric-pad enter", 99, SDL_SCANCODE_KP_ENTER},
        {"numeric-pad comma", 100, SDL_SCANCODE_KP_COMMA},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CCntrlDirectXMain::kKeyScanCodes[c.index], Win32::ScanCodeFromSdl(c.key)) << c.rule;
        TestPushKey(Handle(), c.key, true);
        input->Update();
        // Reading every key also catches a second index that shares the scan code, which is why
        // numeric-pad plus cannot be a row of the table.
        for (int32_t i = 0; i < CCntrlMain::kKeyCount; ++i)
            EXPECT_EQ(i == c.index ? 1 : 0, input->GetKey(i)) << c.rule << ", key " << i;
        // Two polls are needed after the release: the first leaves the counter at -1 and the
        // second at 0. With one, the next case would find this key at -1 where it expects 0.
        TestPushKey(Handle(), c.key, false);
        input->Update();
        input->Update();
    }

    // Numeric-pad plus is two engine keys.
    TestPushKey(Handle(), SDL_SCANCODE_KP_PLUS, true);
    input->Update();
    EXPECT_EQ(1, input->GetKey(64));
    EXPECT_EQ(1, input->GetKey(94));
    TestPushKey(Handle(), SDL_SCANCODE_KP_PLUS, false);
}

// The time runs from the poll that reads the release to the poll that reads the second press. Two
// steps are 0.25 s, which is below the default 0.3 s. The flag is set for the poll of that press
// alone and is 0 again at the next.
TEST_F(CntrlMainTest, ASecondPressInsideTheDoubleClickTimeIsADoubleClick)
{
    // press, release, press 0.25 s after the release, release, hold on.
    const std::vector<int32_t> flags = Clicks({1, 1, 2, 1, 1}, {true, false, true, false, false});
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 0, 0}), flags);
}

// The limit itself is excluded: a gap of 2 steps is 0.25 s and does not count when the limit is
// 0.25 s. With the limit at 0.3 s, 3 steps are 0.375 s and too late.
TEST_F(CntrlMainTest, APressAtOrAfterTheDoubleClickTimeIsNone)
{
    struct SCase {
        const char* rule;
        float doubleClickTime;
        int gap;  // eighths of a second
    };
    // The exact case first, while the timer's total is below 2 s and every
    // sum of eighths is exact.
    const SCase cases[] = {
        {"exactly at the double-click time", 0.25f, 2},
        {"0.375 s with the default 0.3 s", 0.3f, 3},
    };
    for (const SCase& c : cases) {
        input->SetDoubleClickTime(c.doubleClickTime);
        const std::vector<int32_t> flags = Clicks({1, 1, c.gap, 1}, {true, false, true, false});
        // The press one step after the last release is 0.125 s away, inside both limits, so it
        // reads as a double click although the press before it did not.
        EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), flags) << c.rule;
        // The late press cleared the pending click: the next release starts a new one.
        const std::vector<int32_t> next = Clicks({1, 1}, {true, false});
        EXPECT_EQ((std::vector<int32_t>{1, 0}), next) << c.rule << ": a quick press after the release";
        // A full second passes so that the last release is too old to pair with the first press of
        // the next case.
        Step(8);
        Clicks({1}, {false});
        input->Update();
    }
}

// A press and its release that both arrive between two polls must not cancel out. The poll reads
// the press as 1 and the release is held over to the next poll, which reads -1.
TEST_F(CntrlMainTest, ClicksAndTapsShorterThanAPollCountAsPressesAndDoubleClicks)
{
    struct SPoll {
        int gap;              // eighths of a second before the poll
        int clicks;           // left clicks of no length just before the poll
        int32_t button;       // the left button's counter after the poll
        int32_t doubleClick;  // its double-click flag
    };
    struct SCase {
        const char* rule;
        std::vector<SPoll> polls;
    };
    // The double-click gap counts from the poll that reports the release, not from the click
    // itself. In the second case the release is read at step 2 and the new press at step 4, so the
    // gap is 0.25 s. In the third they are at steps 2 and 5, so it is 0.375 s, over the default
    // 0.3 s.
    const SCase cases[] = {
        {"one quick click is a press, then a release", {{1, 1, 1, 0}, {1, 0, -1, 0}, {1, 0, 0, 0}}},
        {"two quick clicks 0.25 s apart are a double click",
         {{1, 1, 1, 0}, {1, 0, -1, 0}, {1, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, -1, 0}}},
        {"two quick clicks 0.375 s apart are none", {{1, 1, 1, 0}, {1, 0, -1, 0}, {3, 1, 1, 0}, {1, 0, -1, 0}}},
    };
    for (const SCase& c : cases) {
        for (size_t i = 0; i < c.polls.size(); ++i) {
            const SPoll& poll = c.polls[i];
            Step(poll.gap);
            // Both events go in before the single poll below, so the button is already up when
            // that poll runs.
            for (int click = 0; click < poll.clicks; ++click) {
                TestPushButton(Handle(), SDL_BUTTON_LEFT, true);
                TestPushButton(Handle(), SDL_BUTTON_LEFT, false);
            }
            input->Update();
            EXPECT_EQ(poll.button, input->GetButton(0)) << c.rule << ", poll " << i;
            EXPECT_EQ(poll.doubleClick, input->GetDoubleClick(0)) << c.rule << ", poll " << i;
        }
        // Past the double-click time before the next case.
        Step(8);
        input->Update();
    }

    // A key tapped within one frame.
    TestPushKey(Handle(), SDL_SCANCODE_ESCAPE, true);
    TestPushKey(Handle(), SDL_SCANCODE_ESCAPE, false);
    input->Update();
    EXPECT_EQ(1, input->GetKey(48));
    input->Update();
    EXPECT_EQ(-1, input->GetKey(48));
}

// A notch is 120 units and the division drops the remainder, so 100 gives 0 and -239 gives -1. The
// remainder is not carried over: 100 followed by -120 would otherwise leave -20 and no notch, but
// -1 is expected. The runs count polls in one direction, not notches, so two polls of 240 give an
// up run of 2. A poll without a whole notch sets both runs to 0.
TEST_F(CntrlMainTest, TheWheelCountsNotchesAndRunsOfPolls)
{
    struct SPoll {
        int units;
        int32_t notches;
        int32_t upRun;
        int32_t downRun;
    };
    const SPoll polls[] = {
        {240, 2, 1, 0}, {240, 2, 2, 0}, {100, 0, 0, 0}, {-120, -1, 0, 1}, {-239, -1, 0, 2}, {0, 0, 0, 0},
    };
    for (const SPoll& poll : polls) {
        // A poll with 0 units pushes no event at all, which shows that the last notch count does
        // not linger.
        if (poll.units != 0)
            TestPushWheel(Handle(), poll.units);
        input->Update();
        EXPECT_EQ(poll.notches, input->GetWheel()) << poll.units;
        EXPECT_EQ(poll.upRun, input->GetWheelUpRun()) << poll.units;
        EXPECT_EQ(poll.downRun, input->GetWheelDownRun()) << poll.units;
    }
}

// Both far edges count as inside: 1280, 720 is accepted for a client size of 1280 by 720, and the
// first position outside is one further on. The coordinates are stored relative to the client area
// even when they are outside it, such as -1.
TEST_F(CntrlMainTest, TheCursorIsInsideTheClientRectangleWithItsEdges)
{
    struct SCase {
        int x, y;
        bool inside;
    };
    const SCase cases[] = {{1280, 720, true}, {0, 0, true}, {1281, 0, false}, {-1, 5, false}, {640, 721, false}};
    for (const SCase& c : cases) {
        SetCursorPos(kClientX + c.x, kClientY + c.y);
        input->Update();
        EXPECT_EQ(c.x, input->GetCursorX());
        EXPECT_EQ(c.y, input->GetCursorY());
        EXPECT_EQ(c.inside, input->IsActive()) << c.x << ", " << c.y;
    }

    // The offset is added before the test: 1275 + 10 is 1285, past the right edge, and 3 - 5 is
    // -2, above the top. Without the offset the point would be inside.
    input->SetCursorOffset(10, -5);
    SetCursorPos(kClientX + 1275, kClientY + 3);
    input->Update();
    EXPECT_EQ(1285, input->GetCursorX());
    EXPECT_EQ(-2, input->GetCursorY());
    EXPECT_FALSE(input->IsActive()) << "the offset counts in the inside test";

    // The point 1300, 790 lies outside 1280 by 720 and inside 1400 by 800, so it is active only if
    // the new size is used.
    input->SetClientSize(1400, 800);
    input->SetCursorOffset(0, 0);
    SetCursorPos(kClientX + 1300, kClientY + 790);
    input->Update();
    EXPECT_TRUE(input->IsActive());
}

// The point 5, 7 on the screen is -95, -53 from the client origin. In the normal mode it would be
// stored that way and read as inactive.
TEST_F(CntrlMainTest, ScreenCursorModeStoresScreenCoordinatesAndStaysActive)
{
    input->SetScreenCursor(true);
    SetCursorPos(5, 7);
    input->Update();
    EXPECT_EQ(5, input->GetCursorX());
    EXPECT_EQ(7, input->GetCursorY());
    EXPECT_TRUE(input->IsActive());
}

// Half of 3 is 1.5 and becomes 1; half of -3 becomes -1, where rounding down would give -2. Equal
// movements to either side thus give equal results.
TEST_F(CntrlMainTest, MotionIsScaledAndTruncatedTowardsZero)
{
    input->SetMouseScale(0.5f);
    TestPushMotion(Handle(), 50, 50, 3, -3);
    input->Update();
    EXPECT_EQ(1, input->GetMotionX());
    EXPECT_EQ(-1, input->GetMotionY());
    input->Update();
    EXPECT_EQ(0, input->GetMotionX()) << "motion is per poll";
}

// The second call passes null handles, another size and the screen-cursor flag. The last check on
// the flag shows that the call does not reconfigure the instance already there.
TEST_F(CntrlMainTest, ASecondCreateKeepsTheFirstInstance)
{
    CntrlCreateMain(nullptr, nullptr, 640, 480, CCntrlDirectXMain::kFlagScreenCursor);
    EXPECT_EQ(input, CCntrlMain::GetInstance());
    EXPECT_FALSE(input->IsScreenCursor());
    input->Release();
    EXPECT_EQ(nullptr, CCntrlMain::GetInstance());
}

// Activation and polling both take the keyboard, and the count must stay at 0 or 1 whichever comes
// first. A poll that finds the keyboard released spends itself on taking it back and reads no
// keys.
TEST_F(CntrlMainTest, ActivationAcquiresAndReleasesTheKeyboard)
{
    EXPECT_EQ(1, input->GetAcquireCount());
    input->SetActive(true);
    EXPECT_EQ(1, input->GetAcquireCount()) << "an acquired keyboard is not counted twice";

    TestPushKey(Handle(), SDL_SCANCODE_TAB, true);
    input->Update();
    EXPECT_EQ(1, input->GetKey(49));
    input->SetActive(false);
    EXPECT_EQ(0, input->GetAcquireCount());
    input->Update();
    EXPECT_EQ(0, input->GetKey(49)) << "the poll after a release takes the keyboard again and clears the keys";
    EXPECT_EQ(1, input->GetAcquireCount());
    input->Update();
    // Tab was never released, yet its counter starts again at 1, so a key held across the loss
    // looks like a new press. A held mouse button behaves differently and carries on from 2.
    EXPECT_EQ(1, input->GetKey(49));
    TestPushKey(Handle(), SDL_SCANCODE_TAB, false);
}

// Losing activation has to end a held button with a single -1, and regaining it must not look like
// a click. The counter therefore runs 1, 2, then -1, 0, 0 while inactive, then 2, 3, 4 without
// passing through 1.
TEST_F(CntrlMainTest, AButtonHeldAcrossAFocusLossIsReleasedOnceAndHeldOnAfterIt)
{
    struct SCase {
        const char* rule;
        bool windowLosesFocus;  // else only the activation changes
    };
    const SCase cases[] = {
        {"the window loses the focus and the mouse its input", true},
        {"the application is deactivated while the mouse still reads", false},
    };
    // The left button's counter at each of three polls, none a double click.
    const auto threePolls = [this] {
        // The lambda also checks the double-click flag at every poll, so neither the forced
        // release nor the return may be taken for half of a double click.
        std::vector<int32_t> counters;
        for (int poll = 0; poll < 3; ++poll) {
            Step();
            input->Update();
            counters.push_back(input->GetButton(0));
            EXPECT_EQ(0, input->GetDoubleClick(0));
        }
        return counters;
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.rule);
        TestPushButton(Handle(), SDL_BUTTON_LEFT, true);
        input->Update();
        Step();
        input->Update();
        ASSERT_EQ(2, input->GetButton(0));

        // In the second case no focus event is sent, so the mouse still reports the button as
        // down. The counter must come out the same, which makes it depend on the activation and
        // not just on the device.
        if (c.windowLosesFocus)
            TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_LOST);
        input->SetActive(false);
        EXPECT_EQ((std::vector<int32_t>{-1, 0, 0}), threePolls());

        if (c.windowLosesFocus)
            TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_GAINED);
        input->SetActive(true);
        // The button is still down: the device reads it so again (the X
        // server's pointer state does; here an event stands for it).
        if (c.windowLosesFocus)
            TestPushButton(Handle(), SDL_BUTTON_LEFT, true);
        EXPECT_EQ((std::vector<int32_t>{2, 3, 4}), threePolls()) << "held on, with no new press";

        TestPushButton(Handle(), SDL_BUTTON_LEFT, false);
        Step();
        input->Update();
        EXPECT_EQ(-1, input->GetButton(0));
        // A real click after it is one again.
        TestPushButton(Handle(), SDL_BUTTON_LEFT, true);
        // No timer step separates this press from the poll that read the release. The gap is 0 s,
        // so the press is also a double click.
        input->Update();
        EXPECT_EQ(1, input->GetButton(0));
        EXPECT_EQ(1, input->GetDoubleClick(0));
        TestPushButton(Handle(), SDL_BUTTON_LEFT, false);
        input->Update();
        input->Update();
        // One second without a press keeps the release above from pairing with the first press of
        // the next case.
        Step(8);
    }
}

// Needs a service that has never been polled, so it releases the one SetUp made and already
// polled. The right button is down before the new service exists, yet it is missed by the first
// poll and reads as a new press at the second.
TEST_F(CntrlMainTest, TheFirstPollReadsTheMouseAsIdle)
{
    input->Release();
    TestPushButton(Handle(), SDL_BUTTON_RIGHT, true);
    CntrlCreateMain(GetModuleHandleA(nullptr), Handle(), 1280, 720, CCntrlDirectXMain::kFlagMouse);
    CCntrlMain* fresh = CCntrlMain::GetInstance();
    fresh->Update();
    EXPECT_EQ(0, fresh->GetButton(1)) << "the mouse is acquired by its first failed read";
    fresh->Update();
    EXPECT_EQ(1, fresh->GetButton(1));
    TestPushButton(Handle(), SDL_BUTTON_RIGHT, false);
}

// A source that counts its deletions and writes its slot into its block.
class CCountedController : public CCntrlController {
public:
    CCountedController(int32_t mark, int* deletions) : mark(mark), deletions(deletions) {}
    // The count lives outside the object, so a test can still read it after the deletion.
    ~CCountedController() override { ++*deletions; }
    void Update(int32_t* block) override { block[0] = mark; }

    int32_t mark;
    int* deletions;
};

// An accepted controller belongs to the service, which deletes it on replacement or on Release.
// UpdateControllers hands each placed one the block of its own slot, so slot 1 stays at 0 with no
// controller while slot 2 receives 5 and later 8.
TEST_F(CntrlMainTest, APlacedControllerFillsItsOwnBlockAndAReplacedOneIsDeleted)
{
    int deletions = 0;
    ASSERT_TRUE(input->SetController(2, new CCountedController(5, &deletions)));
    input->UpdateControllers();
    EXPECT_EQ(5, input->GetControllerBlock(2)[0]);
    EXPECT_EQ(0, input->GetControllerBlock(1)[0]);
    EXPECT_EQ(nullptr, input->GetController(1));

    ASSERT_TRUE(input->SetController(2, new CCountedController(8, &deletions)));
    EXPECT_EQ(1, deletions) << "the replaced source is deleted";
    input->UpdateControllers();
    EXPECT_EQ(8, input->GetControllerBlock(2)[0]);

    // This one is on the stack, so the service must not keep or delete it. Slots -1 and 4 lie just
    // outside the valid 0 to 3, and a refusal leaves ownership with the caller.
    CCountedController outside(1, &deletions);
    for (int32_t slot : {-1, 4})
        EXPECT_FALSE(input->SetController(slot, &outside)) << slot;
    input->Release();
    // One deletion came from the replacement and one from Release. The stack object adds its own
    // only when the test returns, after this check.
    EXPECT_EQ(2, deletions) << "the service deletes the source it holds";
}

// The sizes follow from each other: a block is 145 - 121 = 24 values, and four of them after the
// first 121 give 121 + 4 * 24 = 217.
TEST(CntrlMainState, TheControllerBlocksFollowTheMouseState)
{
    EXPECT_EQ(121, CCntrlMain::kStateControllers);
    EXPECT_EQ(145, CCntrlMain::kStateControllers + CCntrlMain::kControllerBlockSize);
    EXPECT_EQ(217, CCntrlMain::kStateSize);
}

}  // namespace
