/*
 * Runs the application's main loop in process and checks what it does with the window, device,
 * input, sound, cursor and archives. A case writes its settings to the registry, makes a
 * CTestApplication, calls Start to install the stepping clock, then Run. Its onUpdate and onRead
 * scripts post messages or change the device while the loop is going, and copy into locals what
 * the end of the run releases. The checks after Run compare those locals with the recorded
 * updates, log lines and exit codes. Since time moves by one step per clock read, read numbers
 * serve as pass numbers.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"

#include "base/BaseSystemInfo.h"
#include "display/dx9/DspMainDX9.h"
#include "filesystem/FsFileSystem.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32Sdl.h"
#include "platform/win32/Win32Thread.h"
#include "tools/ToolPakWriter.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace ClientTest;

namespace {

// Searching backwards from position 0 can match only at the start, so a call name later in a line
// is not counted.
size_t CountCalls(const std::vector<std::string>& log, const std::string& prefix)
{
    size_t count = 0;
    for (const std::string& line : log)
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// Empty when there is no display or device. The run releases the display at its end, so this has
// to be called from a hook while the loop lives.
std::vector<std::string> DeviceLog()
{
    CDspMainDX9* display = DspEngine().displayDX9;
    if (display == nullptr || display->Device() == nullptr)
        return {};
    return platform::d3d9::test::CallLog(display->Device());
}

// Characters typed through the window reach this listener when the pump
// dispatches them; it notes the frame-clock read they arrived at.
class CPassListener final : public IKeyboardTextListener {
public:
    explicit CPassListener(const CStepClock& clock) : clock(clock) { acceptedMask = 0x01, maxLength = 100; }
    // The listener runs inside the pump, so the read count it stores is the number of the pass
    // that dispatched the character. The cadence case looks that number up among the passes that
    // updated.
    void OnTextChanged(const std::u16string&) override { arrivals.push_back(clock.reads); }
    void OnCursorMoved(int32_t, bool) override {}
    void OnKey(int32_t) override {}

    const CStepClock& clock;
    std::vector<uint64_t> arrivals;
};

class GameLoopTest : public CClientFixture {
protected:
    void SetUp() override
    {
        CClientFixture::SetUp();
        // A plain pointer, because the fixture is not the sole owner: a run that gets no device
        // releases the object. After a normal run it can still be read, and several cases check
        // its fields then.
        input = new CRecordingInput;
    }

    // The settings are read when the application is made: the registry first.
    void Start(CTestApplication& application, uint64_t stepMicroseconds)
    {
        // The timer receives a bare pointer, so the clock must outlive its use. The member keeps
        // it alive until the base TearDown has unset it.
        clock = std::make_unique<CStepClock>(stepMicroseconds);
        CBaseTimer::SetClock(clock.get());
        application.input = input;
        application.PreInit();
        application.workingFolder = folder + "/";
    }

    CRecordingInput* input = nullptr;
    std::unique_ptr<CStepClock> clock;
};

TEST_F(GameLoopTest, WindowIsCentredAndShowsOneBlackFrameBeforeItAppears)
{
    CTestApplication application;
    Start(application, 5000);
    size_t presentsAtInit = 0;
    size_t blackClearsAtInit = 0;
    bool visibleAtInit = false;
    // Starts at a value that fails the check, so a read-back that stops at any step can't pass for
    // a black frame. It becomes 0 once the copy is locked.
    uint32_t nonBlackPixels = 0xFFFFFFFFu;
    // Init is called after the first frame was presented and before the first update, so this is
    // the point where exactly one Present must be in the log.
    application.onInit = [&] {
        // What the first frame left in the back buffer, read back.
        IDirect3DDevice9* device = DspEngine().displayDX9->Device();
        IDirect3DSurface9* backBuffer = nullptr;
        IDirect3DSurface9* copy = nullptr;
        // GetRenderTargetData needs a system memory surface of the same size and format as the
        // source, here the default 1280 x 720. The chain stops at the first failure and leaves the
        // later pointers null for the releases below.
        if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) &&
            SUCCEEDED(device->CreateOffscreenPlainSurface(1280, 720, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                          nullptr)) &&
            SUCCEEDED(device->GetRenderTargetData(backBuffer, copy))) {
            D3DLOCKED_RECT locked{};
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                nonBlackPixels = 0;
                for (int y = 0; y < 720; ++y) {
                    // Rows are found by the pitch in bytes, which may be larger than 1280 x 4;
                    // indexing the whole surface as one pixel array could drift.
                    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                                        y * locked.Pitch);
                    // The mask drops the alpha byte: 0xFF000000 counts as black, 0x00000001 does
                    // not.
                    for (int x = 0; x < 1280; ++x)
                        nonBlackPixels += (row[x] & 0x00FFFFFFu) != 0 ? 1 : 0;
                }
                copy->UnlockRect();
            }
        }
        // Both calls hand out a reference. One kept on the back buffer would stand in the way of a
        // later device reset or release.
        if (copy != nullptr)
            copy->Release();
        if (backBuffer != nullptr)
            backBuffer->Release();
        const std::vector<std::string> log = DeviceLog();
        presentsAtInit = CountCalls(log, "Present");
        for (const std::string& line : log)
            blackClearsAtInit += line.rfind("Clear", 0) == 0 && line.find("0x00000000") != std::string::npos;
        visibleAtInit = IsWindowVisible(application.window) != FALSE;
    };
    application.onUpdate = [&](int, float) {
        // The configured size is that of the client area. AdjustWindowRect adds the caption and
        // frame, and the centring is checked on that outer size: an outer width of 1286 would put
        // the left edge at (1600 - 1286) / 2 = 157.
        RECT outer{0, 0, 1280, 720};
        AdjustWindowRect(&outer, WS_CAPTION, FALSE);
        const LONG outerWidth = outer.right - outer.left;
        const LONG outerHeight = outer.bottom - outer.top;
        RECT rect{};
        GetWindowRect(application.window, &rect);
        EXPECT_EQ(rect.left, (1600 - outerWidth) / 2);
        EXPECT_EQ(rect.top, (900 - outerHeight) / 2);
        EXPECT_EQ(rect.right - rect.left, outerWidth);
        EXPECT_EQ(rect.bottom - rect.top, outerHeight);
        EXPECT_EQ(application.windowStyle & WS_CAPTION, WS_CAPTION);
        EXPECT_EQ(application.windowStyle & WS_POPUP, 0u);
        if (SDL_Window* sdl = Win32::GetSdlWindow(application.window)) {
            EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Ferrowind - Rekindled Demo");
        }
        // Registering a class name that the module already holds fails with 0, so the failure
        // proves that the window's class is there. This has to happen while the application is
        // running.
        WNDCLASSEXA again{};
        again.cbSize = 48;
        again.lpfnWndProc = &DefWindowProcA;
        again.lpszClassName = "QxClass";
        EXPECT_EQ(RegisterClassExA(&again), 0) << "the game's window class is registered under its name";
        return false;
    };
    EXPECT_EQ(application.Run("", nullptr), 0);
    EXPECT_EQ(presentsAtInit, 1u);
    EXPECT_EQ(nonBlackPixels, 0u);
    EXPECT_GE(blackClearsAtInit, 1u);
    EXPECT_TRUE(visibleAtInit);
    EXPECT_EQ(CountLogLines("first frame presented, back buffer 1280 x 720"), 1u);
    const bool sse = (CBaseSystemInfo::GetInstance().GetFeatures() & BASE_CPU_SSE) != 0;
    EXPECT_EQ(CGameApplication::GetAnimationVariant(), sse ? 1 : 0);
}

// One row of the back end choice; the name becomes the suffix of the test's name.
struct SBackendCase {
    const char* name;
    const char* variable;  // null: the program chooses
};

class GameLoopBackendCases : public GameLoopTest, public ::testing::WithParamInterface<SBackendCase> {};

TEST_P(GameLoopBackendCases, ProgramAsksForOpenGLAndSaysWhenItFallsBack)
{
    const SBackendCase& c = GetParam();
    // SetUp has already put headless into the environment, so the case in which the program
    // chooses has to remove it before the application is made.
    if (c.variable != nullptr)
        setenv(platform::d3d9::kBackendVariable, c.variable, 1);
    else
        unsetenv(platform::d3d9::kBackendVariable);
    CTestApplication application;
    Start(application, 5000);
    application.onUpdate = [](int, float) { return false; };
    EXPECT_EQ(application.Run("", nullptr), 0);
    // Two different lines are counted: the notice of a fallback and the first frame's report of
    // its back end. Without a variable the result depends on the machine, so the checks tie the
    // two together: a headless frame needs one notice, an OpenGL frame none.
    const size_t fellBack = CountLogLines("drawing with the headless back end");
    const size_t headless = CountLogLines("x 720, headless back end");
    const size_t openGL = CountLogLines("x 720, OpenGL back end");
    if (c.variable != nullptr) {
        // The environment's choice is taken as it is.
        EXPECT_EQ(fellBack, 0u);
        EXPECT_EQ(headless, 1u);
    } else {
        // OpenGL when it gives a context and a device, else headless with a line that says so.
        EXPECT_EQ(openGL + headless, 1u);
        EXPECT_EQ(fellBack, headless);
    }
}

INSTANTIATE_TEST_SUITE_P(Loop, GameLoopBackendCases,
                         ::testing::Values(SBackendCase{"ProgramChooses", nullptr},
                                           SBackendCase{"EnvironmentChoosesHeadless", "headless"}),
                         [](const ::testing::TestParamInfo<SBackendCase>& info) {
                             // The test framework accepts only letters, digits and underscores
                             // here, and the names must differ within the suite.
                             return std::string(info.param.name);
                         });

// Only the width is set to zero, yet the height must come from the screen too: the client area has
// to be 1600 x 900. The outer window is then wider than the screen, so its centred left edge may
// be negative.
TEST_F(GameLoopTest, ZeroWidthTakesTheScreen)
{
    SetDword("FerrowindRekindledDemo\\display", "resolution_w", 0);
    CTestApplication application;
    Start(application, 5000);
    // Filled during the update, because the window is gone once Run returns.
    RECT client{};
    RECT outer{};
    application.onUpdate = [&](int, float) {
        GetClientRect(application.window, &client);
        GetWindowRect(application.window, &outer);
        return false;
    };
    EXPECT_EQ(application.Run("", nullptr), 0);
    EXPECT_EQ(client.right - client.left, 1600);
    EXPECT_EQ(client.bottom - client.top, 900);
    EXPECT_EQ(outer.left, (1600 - (outer.right - outer.left)) / 2);
}

// What a vsynch setting should give with a clock of 5 ms steps. With it on, four passes make one
// update of 4 x 5 = 20 ms; with it off, each pass updates with 5 ms.
struct SCadenceCase {
    const char* name;
    uint32_t vsynch;
    int passesPerUpdate;
    float dt;
    DWORD interval;
};

class GameLoopCadenceCases : public GameLoopTest, public ::testing::WithParamInterface<SCadenceCase> {};

TEST_P(GameLoopCadenceCases, UpdatesFollowTheFrameTime)
{
    const SCadenceCase& c = GetParam();
    SetDword("FerrowindRekindledDemo\\display", "vsynch", c.vsynch);
    CTestApplication application;
    Start(application, 5000);
    CPassListener listener(*clock);
    application.textInput.listener = &listener;
    std::vector<uint64_t> updatePasses;
    std::vector<uint64_t> postedAt;
    DWORD interval = 0xFFFFFFFFu;
    application.onUpdate = [&](int count, float) {
        // The clock is read once per pass, so the difference between two neighbouring entries is
        // the number of passes from one update to the next.
        updatePasses.push_back(clock->reads);
        interval = DspEngine().displayDX9->PresentParameters().PresentationInterval;
        return count < 30;
    };
    // On every pass a character is posted; the pump hands it over only on
    // the passes that update.
    clock->onRead = [&](uint64_t read) {
        // Waits for the window to exist and for the first 20 reads to pass, so startup is left out
        // of the message traffic.
        if (application.window != nullptr && read > 20) {
            PostMessageA(application.window, WM_CHAR, 'a', 0);
            postedAt.push_back(read);
        }
    };
    EXPECT_EQ(application.Run("", nullptr), 0);
    ASSERT_EQ(application.updates.size(), 30u);
    // Settled: the clock's five-frame mean is the step.
    for (size_t i = 12; i < updatePasses.size(); ++i) {
        // The loop begins at index 12, when the start's uneven frame times have left the mean.
        // With vsynch on, an update at read 60 must be followed by one at read 64.
        EXPECT_EQ(updatePasses[i] - updatePasses[i - 1], uint64_t(c.passesPerUpdate)) << i;
        EXPECT_NEAR(application.updates[i], c.dt, 1e-6f) << i;
    }
    // Input was polled once per update, never on a waiting pass.
    for (size_t i = 0; i < application.updatePolls.size(); ++i)
        EXPECT_EQ(application.updatePolls[i], int(i) + 1);
    // The update of a pass notes the same read number as the pump before it. A character that
    // arrived on a waiting pass would carry a number missing from updatePasses.
    for (uint64_t arrival : listener.arrivals)
        EXPECT_NE(std::find(updatePasses.begin(), updatePasses.end(), arrival), updatePasses.end()) << arrival;
    // Keeps the loop above from passing merely because nothing arrived.
    EXPECT_GT(listener.arrivals.size(), 10u);
    CDspMainDX9* display = DspEngine().displayDX9;
    EXPECT_EQ(display, nullptr) << "released at the end of the run";
    EXPECT_EQ(interval, DWORD(c.interval));
}

INSTANTIATE_TEST_SUITE_P(Loop, GameLoopCadenceCases,
                         ::testing::Values(SCadenceCase{"VsyncOn", 1, 4, 0.02f, D3DPRESENT_INTERVAL_ONE},
                                           SCadenceCase{"VsyncOff", 0, 1, 0.005f, D3DPRESENT_INTERVAL_IMMEDIATE}),
                         [](const ::testing::TestParamInfo<SCadenceCase>& info) {
                             return std::string(info.param.name);
                         });

// Update 10 posts the deactivation, a second thread wakes the loop later, and the run has to
// resume and finish its 15 updates. The clock reads between the two messages show whether the loop
// slept or kept turning.
TEST_F(GameLoopTest, InactiveApplicationNeitherUpdatesNorSpinsUntilAMessage)
{
    SndSetMainMaker(kSndMainFMODEx, &NoFmod);
    CTestApplication application;
    Start(application, 5000);
    uint64_t readsAtDeactivation = 0;
    uint64_t readsAtActivation = 0;
    size_t updatesAtDeactivation = 0;
    size_t updatesAtActivation = 0;
    bool mutedWhileInactive = false;
    bool inputWhileInactive = true;
    RECT clipWhileInactive{};
    std::thread waker;
    application.onActivate = [&](bool on) {
        if (!on) {
            readsAtDeactivation = clock->reads;
            updatesAtDeactivation = application.updates.size();
            // The loop's thread is blocked waiting for a message by then, so the wake-up has to
            // come from another one. The window handle is captured by value, and PostMessageA may
            // be called from any thread.
            waker = std::thread([window = application.window] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                PostMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
            });
        } else if (readsAtDeactivation != 0 && readsAtActivation == 0) {
            // The condition above skips an activation sent before the deactivation, as at startup,
            // and keeps the first one after it.
            readsAtActivation = clock->reads;
            updatesAtActivation = application.updates.size();
        }
    };
    application.onUpdate = [&](int count, float) {
        if (count == 10) {
            PostMessageA(application.window, WM_ACTIVATEAPP, FALSE, 0);
        }
        return count < 15;
    };
    clock->onRead = [&](uint64_t) {
        // Samples sound, input and cursor clip on a pass made while inactive. If there were no
        // such pass, the starting values of the flags would fail the checks.
        if (readsAtDeactivation != 0 && readsAtActivation == 0) {
            mutedWhileInactive = CSndMain::GetInstance() != nullptr && CSndMain::GetInstance()->IsMuted();
            inputWhileInactive = input->activeState;
            GetClipCursor(&clipWhileInactive);
        }
    };
    EXPECT_EQ(application.Run("", nullptr), 0);
    // Joined before the ASSERT lines, which can leave the test early: destroying a thread that is
    // still joinable terminates the process.
    if (waker.joinable())
        waker.join();
    ASSERT_NE(readsAtDeactivation, 0u);
    ASSERT_NE(readsAtActivation, 0u);
    EXPECT_EQ(updatesAtActivation, updatesAtDeactivation);
    // One pass, then the pump waits for the post: 150 ms of spinning would
    // read the clock thousands of times.
    EXPECT_LE(readsAtActivation - readsAtDeactivation, 2u);
    EXPECT_TRUE(mutedWhileInactive);
    EXPECT_FALSE(inputWhileInactive);
    // The full screen rectangle means that the cursor is no longer confined to the window.
    EXPECT_EQ(clipWhileInactive.left, 0);
    EXPECT_EQ(clipWhileInactive.top, 0);
    EXPECT_EQ(clipWhileInactive.right, 1600);
    EXPECT_EQ(clipWhileInactive.bottom, 900);
    EXPECT_EQ(application.updates.size(), 15u);
}

// The script never stops the run by itself, so the posted WM_CLOSE has to. It is sent during
// update 5 and handled by the next pump, hence no sixth update.
TEST_F(GameLoopTest, CloseEndsTheLoopAtTheNextPumpAndUnmountsTheArchives)
{
    CToolPakWriter writer;
    writer.AddFile("levels\\start.lvl", {1, 2, 3});
    ASSERT_TRUE(ToolWriteFile(folder + "/data_win32.pak", writer.Build()));
    CTestApplication application;
    Start(application, 5000);
    application.Setup();
    // Shows that Setup mounted the archive. Without this, the null result after the run would
    // prove nothing about unmounting.
    ASSERT_NE(CFsFileSystem::GetInstance()->FindPakEntry("levels\\start.lvl").first, nullptr);
    HWND window = nullptr;
    application.onUpdate = [&](int count, float) {
        // Copied because the check after the run needs the old handle value.
        window = application.window;
        if (count == 5)
            PostMessageA(application.window, WM_CLOSE, 0, 0);
        return true;
    };
    EXPECT_EQ(application.Run("", nullptr), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(application.updates.size(), 5u);
    EXPECT_EQ(application.deinits, 1);
    EXPECT_EQ(CFsFileSystem::GetInstance()->FindPakEntry("levels\\start.lvl").first, nullptr);
    EXPECT_EQ(application.GetArchive(Client::CApplication::ArchiveData), nullptr);
}

// Raised in update 4, the flag is acted on before a fifth update, and the run ends by the ordinary
// way out: exit code 0 and one Deinit.
TEST_F(GameLoopTest, TerminationSignalClosesTheWindow)
{
    CTestApplication application;
    Start(application, 5000);
    application.onUpdate = [&](int count, float) {
        if (count == 4)
            Win32RaiseTerminationFlag();
        return true;
    };
    EXPECT_EQ(application.Run("", nullptr), 0);
    EXPECT_EQ(application.updates.size(), 4u);
    EXPECT_EQ(application.deinits, 1);
}

// The parameter points to a flag that is set only if ReportError returns. Both callers wait for
// the thread and then check that it is still false.
DWORD WINAPI LoaderThread(LPVOID parameter)
{
    CFsFileSystem::GetInstance()->ReportError(CFsFileSystem::kErrorOpen, false, "levels\\missing.lvl");
    // Never reached: the failing thread ends inside the report.
    *static_cast<std::atomic<bool>*>(parameter) = true;
    return 7;
}

TEST_F(GameLoopTest, FatalErrorOnALoaderThreadEndsTheRunAfterOneBlackFrame)
{
    CTestApplication application;
    Start(application, 5000);
    std::atomic<bool> loaderWentOn{false};
    bool posted = false;
    HWND window = nullptr;
    application.onUpdate = [&](int, float) {
        window = application.window;
        return true;
    };
    clock->onRead = [&](uint64_t read) {
        // A waiting pass: the limiter holds the third pass after an update.
        if (!posted && application.updates.size() == 12 && read % 4 != 0) {
            // Set before the thread starts, because the condition stays true on the following
            // passes and would start another loader.
            posted = true;
            HANDLE thread = CreateThread(nullptr, 0, &LoaderThread, &loaderWentOn, 0, nullptr);
            // Holds the loop inside its clock read until the loader has ended. The error is thus
            // posted before this waiting pass goes on, and the result does not depend on thread
            // timing.
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    };
    EXPECT_EQ(application.Run("", nullptr), 1);
    ASSERT_TRUE(posted);
    EXPECT_FALSE(loaderWentOn);
    // The error must be noticed on the waiting pass itself; a thirteenth entry would mean that the
    // game was updated after the failure.
    EXPECT_EQ(application.updates.size(), 12u);
    EXPECT_EQ(application.fatalFrames, 1);
    // The captured hook receives the same code that Run returns, and receives it once.
    EXPECT_EQ(ExitCodes(), std::vector<int32_t>{1});
    const std::vector<SWin32MessageBoxRecord> boxes = Win32GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The file as it would be opened here, and what is wrong with it.
    EXPECT_EQ(boxes[0].text, "levels/missing.lvl: cannot be found");
    EXPECT_EQ(DspEngine().display, nullptr);
    EXPECT_EQ(CSndMain::GetInstance(), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindow(window));
}

// No loop is left to display the error, so the posted state is read directly. The run itself uses
// the default script and stops at its third update.
TEST_F(GameLoopTest, LoaderFailingAfterTheRunStillPostsUnderTheLock)
{
    CTestApplication application;
    Start(application, 5000);
    EXPECT_EQ(application.Run("", nullptr), 0);
    std::atomic<bool> loaderWentOn{false};
    HANDLE thread = CreateThread(nullptr, 0, &LoaderThread, &loaderWentOn, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_FALSE(loaderWentOn);
    EXPECT_TRUE(application.IsFatalErrorPosted());
    // The posted text keeps the backslashes of the name as reported. The message box in the case
    // above shows it with forward slashes and adds the reason.
    EXPECT_EQ(application.GetFatalMessage(), "levels\\missing.lvl");
}

// Three characters are posted and pumped within update 2. The count is taken before that update
// returns, so the loop's own pump can't have delivered them.
TEST_F(GameLoopTest, PumpingOutsideTheLoopDrainsTheQueueWithoutWaiting)
{
    CTestApplication application;
    Start(application, 5000);
    CPassListener listener(*clock);
    application.textInput.listener = &listener;
    size_t typedInUpdate = 0;
    application.onUpdate = [&](int count, float) {
        if (count == 2) {
            for (char c : {'a', 'b', 'c'})
                PostMessageA(application.window, WM_CHAR, WPARAM(c), 0);
            Client::PumpWindowMessages();
            Client::PumpWindowMessages();  // an empty queue returns at once
            typedInUpdate = listener.arrivals.size();
        }
        return count < 3;
    };
    EXPECT_EQ(application.Run("", nullptr), 0);
    EXPECT_EQ(typedInUpdate, 3u);
    EXPECT_EQ(application.textInput.text, u"abc");
}

TEST_F(GameLoopTest, WindowedResizeResetsTheBackBufferAndTellsInputTheOldSize)
{
    CTestApplication application;
    Start(application, 5000);
    UINT width = 0;
    UINT height = 0;
    application.onUpdate = [&](int count, float) {
        if (count == 3) {
            // SetWindowPos takes the outer size, so the wanted client area of 1000 x 700 is
            // enlarged by the caption and frame first.
            RECT outer{0, 0, 1000, 700};
            AdjustWindowRect(&outer, WS_CAPTION, FALSE);
            SetWindowPos(application.window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                         SWP_NOMOVE | SWP_NOZORDER);
        }
        // Read three updates later, which leaves the loop passes in which to handle the size
        // message and reset the device.
        if (count == 6) {
            const D3DPRESENT_PARAMETERS& params = DspEngine().displayDX9->PresentParameters();
            width = params.BackBufferWidth;
            height = params.BackBufferHeight;
            return false;
        }
        return true;
    };
    EXPECT_EQ(application.Run("", nullptr), 0);
    EXPECT_EQ(width, 1000u);
    EXPECT_EQ(height, 700u);
    // One entry also shows that startup sends no client size. The pair holds the size before the
    // change, while the back buffer already has the new one.
    ASSERT_EQ(input->clientSizes.size(), 1u);
    EXPECT_EQ(input->clientSizes[0], (std::pair<int32_t, int32_t>(1280, 720)));
}

// Refuses the device from the application's side, with a driver that would have given one.
class CNoDeviceApplication final : public CTestApplication {
public:
    bool CanCreateDevice() override { return false; }
};

// Two causes of the same failure, told apart by the line they log.
struct SNoDeviceCase {
    const char* name;
    bool refusedByDriver;  // else the application refuses
    const char* logged;
};

class GameLoopNoDeviceCases : public GameLoopTest, public ::testing::WithParamInterface<SNoDeviceCase> {};

TEST_P(GameLoopNoDeviceCases, RunEndsWithMinusOneAndReleasesEveryBackEnd)
{
    const SNoDeviceCase& c = GetParam();
    if (c.refusedByDriver) {
        // A copy of the current configuration with one result changed, so the call log setting of
        // the fixture stays. TearDown restores the configuration saved before either change.
        platform::d3d9::Config config = platform::d3d9::GetConfig();
        config.adapters[0].createDeviceResult = D3DERR_NOTAVAILABLE;
        platform::d3d9::SetConfig(config);
    }
    std::unique_ptr<CTestApplication> application =
        c.refusedByDriver ? std::make_unique<CTestApplication>() : std::make_unique<CNoDeviceApplication>();
    Start(*application, 5000);
    // Cleared so that no later line in the case reads the released object.
    input = nullptr;  // released by the run
    EXPECT_EQ(application->Run("", nullptr), -1);
    // Init comes after device creation, so a run without a device must not reach it.
    EXPECT_EQ(application->inits, 0);
    EXPECT_EQ(DspEngine().display, nullptr);
    EXPECT_EQ(CCntrlMain::GetInstance(), nullptr);
    EXPECT_EQ(CSndMain::GetInstance(), nullptr);
    EXPECT_EQ(CountLogLines(c.logged), 1u);
}

INSTANTIATE_TEST_SUITE_P(Loop, GameLoopNoDeviceCases,
                         ::testing::Values(SNoDeviceCase{"DriverRefuses", true, "no device: no display mode"},
                                           SNoDeviceCase{"ApplicationRefuses", false, "refused to create a device"}),
                         [](const ::testing::TestParamInfo<SNoDeviceCase>& info) {
                             return std::string(info.param.name);
                         });

// The device is lost in update 4 and may be reset from update 7. Updates 1 to 3 draw, 4 to 6 do
// not, and 7 to 10 draw again, which gives 3 + 4 = 7 frames out of ten updates.
TEST_F(GameLoopTest, LostDeviceSkipsFramesAndTheRestoredOneRunsThePreRenderStep)
{
    CTestApplication application;
    Start(application, 5000);
    int rendersWhileLost = -1;
    application.onUpdate = [&](int count, float) {
        IDirect3DDevice9* device = DspEngine().displayDX9->Device();
        if (count == 4)
            platform::d3d9::test::LoseDevice(device);
        if (count == 7) {
            // Read before the reset is allowed and before update 7 draws, so it holds the frames
            // drawn up to the loss.
            rendersWhileLost = application.renders;
            platform::d3d9::test::AllowReset(device);
        }
        return count < 10;
    };
    EXPECT_EQ(application.Run("", nullptr), 0);
    // Updates 4 to 6 found the device lost: nothing drawn.
    EXPECT_EQ(rendersWhileLost, 3);
    EXPECT_EQ(application.renders, 7);
    EXPECT_EQ(application.restores, 1);
    // The idle hook goes with drawn frames and not with updates: the three lost ones are missing
    // from both counts.
    EXPECT_EQ(application.idles, application.renders);
}

// ShowCursor returns its counter after the change. Raising it and subtracting one gives the value
// as it was, and the matching call with FALSE puts it back, so measuring does not alter what is
// measured.
TEST_F(GameLoopTest, CursorFlagsShowHideAndHoldTheCursor)
{
    CTestApplication application;
    Start(application, 5000);
    RECT clipInLoop{};
    RECT clientOnScreen{};
    RECT heldClip{};
    POINT heldAt{};
    int hiddenCount = 0;
    int shownCount = 0;
    int cursorResource = 0;
    application.onUpdate = [&](int count, float) {
        if (count == 2) {
            GetClipCursor(&clipInLoop);
            // The clip rectangle is in screen coordinates, so the client area's corner is
            // converted before the two are compared.
            POINT origin{0, 0};
            ClientToScreen(application.window, &origin);
            clientOnScreen = RECT{origin.x, origin.y, origin.x + 1280, origin.y + 720};
            application.SetCursorVisible(false);
            hiddenCount = ShowCursor(TRUE) - 1;
            ShowCursor(FALSE);
            application.SetCursorVisible(true);
            shownCount = ShowCursor(TRUE) - 1;
            ShowCursor(FALSE);
            application.SetCursorLocked(true);
            // The lock confines the cursor to a single pixel, so the position is read along with
            // the clip: with the cursor at (800, 450) the rectangle must be 800, 450, 801, 451.
            GetCursorPos(&heldAt);
            GetClipCursor(&heldClip);
            cursorResource = Win32GetResourceId(application.cursorHandle);
        }
        return count < 3;
    };
    // The counter belongs to the system and need not be 0 here, so the values from the loop are
    // compared with this one.
    const int before = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    // This run passes the module's handle, where the other cases pass null, and then checks the
    // resource number of the loaded cursor.
    EXPECT_EQ(application.Run("", GetModuleHandleA(nullptr)), 0);
    EXPECT_EQ(clipInLoop.left, clientOnScreen.left);
    EXPECT_EQ(clipInLoop.top, clientOnScreen.top);
    EXPECT_EQ(clipInLoop.right, clientOnScreen.right);
    EXPECT_EQ(clipInLoop.bottom, clientOnScreen.bottom);
    EXPECT_EQ(hiddenCount, before - 1);
    EXPECT_EQ(shownCount, before);
    EXPECT_EQ(heldClip.right - heldClip.left, 1);
    EXPECT_EQ(heldClip.bottom - heldClip.top, 1);
    EXPECT_EQ(heldClip.left, heldAt.x);
    EXPECT_EQ(heldClip.top, heldAt.y);
    EXPECT_EQ(application.cursorFlags, CGameApplication::kCursorLocked);
    EXPECT_EQ(cursorResource, 104);
    EXPECT_EQ(application.cursorId, 104);
}

// Full screen starts in update 2 and ends in update 4. The rectangle before the first switch is
// kept and must come back unchanged on all four sides.
TEST_F(GameLoopTest, ToggleFullscreenSwitchesStyleInputAndBackToTheStoredRectangle)
{
    CTestApplication application;
    Start(application, 5000);
    RECT windowedRect{};
    RECT windowedAfter{};
    DWORD fullStyle = 0;
    DWORD styleAfter = 0;
    bool screenCursorInFull = false;
    int restoresInFull = 0;
    application.onUpdate = [&](int count, float) {
        if (count == 2) {
            GetWindowRect(application.window, &windowedRect);
            application.ToggleFullscreen();
            // Style, input flag and restore count are read straight after the call, so the switch,
            // with its device reset, has to be complete when ToggleFullscreen returns.
            fullStyle = DWORD(GetWindowLongA(application.window, GWL_STYLE));
            screenCursorInFull = input->screenCursor;
            restoresInFull = application.restores;
        }
        if (count == 4)
            application.ToggleFullscreen();
        // One update after the switch back, so the loop has made a full pass in the window before
        // the rectangle is read.
        if (count == 5) {
            GetWindowRect(application.window, &windowedAfter);
            styleAfter = DWORD(GetWindowLongA(application.window, GWL_STYLE));
        }
        return count < 5;
    };
    EXPECT_EQ(application.Run("", nullptr), 0);
    EXPECT_EQ(fullStyle & (WS_POPUP | WS_VISIBLE), WS_POPUP | WS_VISIBLE);
    EXPECT_TRUE(screenCursorInFull);
    EXPECT_EQ(restoresInFull, 1);
    EXPECT_FALSE(input->screenCursor);
    EXPECT_EQ(styleAfter & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(styleAfter & WS_POPUP, 0u);
    EXPECT_EQ(windowedAfter.left, windowedRect.left);
    EXPECT_EQ(windowedAfter.top, windowedRect.top);
    EXPECT_EQ(windowedAfter.right, windowedRect.right);
    EXPECT_EQ(windowedAfter.bottom, windowedRect.bottom);
    EXPECT_FALSE(application.deviceSettings.fullScreen);
}

// Start is left out on purpose: there is no window or device, and the call must return with the
// setting unchanged.
TEST_F(GameLoopTest, ToggleFullscreenWithoutADisplayDoesNothing)
{
    CTestApplication application;
    application.ToggleFullscreen();
    EXPECT_FALSE(application.deviceSettings.fullScreen);
}

}  // namespace
