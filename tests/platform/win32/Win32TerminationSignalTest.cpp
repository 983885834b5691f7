/*
 * Checks that a termination signal turns into a WM_CLOSE for a chosen window. The windows share
 * one class, whose procedure counts closes, and TakeCloses pumps the queue, returns that count and
 * clears it. Each test drains the queue first so that earlier messages do not count, then sets the
 * target with Win32CloseOnTerminationSignal, raises a signal or the flag, and looks for the close.
 * The target is null again before the window is destroyed.
 */
#include "platform/win32/Win32Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

namespace {

// A plain int is enough: the posted closes are dispatched by TakeCloses on the test's own thread,
// and the extra peeking threads do not dispatch.
int closes = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_CLOSE must not reach DefWindowProcA, whose default is to destroy the window; the tests go
    // on using it and destroy it themselves.
    if (message == WM_CLOSE) {
        ++closes;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow()
{
    // A class name can be registered only once per process, so later calls reuse it. If
    // registration fails the flag stays false and the next call tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &CountingProc;
        windowClass.lpszClassName = "TerminationSignalTest";
        registered = RegisterClassExA(&windowClass) != 0;
    }
    return CreateWindowExA(0, "TerminationSignalTest", "signal", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
}

int TakeCloses()
{
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    const int taken = closes;
    closes = 0;
    return taken;
}

struct SSignalCase {
    // Becomes the suffix of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    int signal;
};

class Win32TerminationSignalTest : public ::testing::TestWithParam<SSignalCase> {};

TEST_P(Win32TerminationSignalTest, SignalBecomesOneCloseAtTheNextPeek)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    TakeCloses();
    // Has to come before the raise, because the default action of both signals ends the process.
    Win32CloseOnTerminationSignal(window);
    std::raise(GetParam().signal);
    // raise returns only after a handler has run, so the first drain must already find the close.
    // The second finds none: one signal gives one close.
    EXPECT_EQ(TakeCloses(), 1);
    EXPECT_EQ(TakeCloses(), 0);
    Win32CloseOnTerminationSignal(nullptr);
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Signals, Win32TerminationSignalTest,
                         ::testing::Values(SSignalCase{"Sigint", SIGINT}, SSignalCase{"Sigterm", SIGTERM}),
                         [](const ::testing::TestParamInfo<SSignalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Win32TerminationSignalWaitTest, BlockedGetMessageSeesTheSignalWithinItsSlice)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    TakeCloses();
    Win32CloseOnTerminationSignal(window);
    std::thread raiser([] {
        // The delay lets GetMessageA start waiting on an empty queue, so the flag has to be
        // noticed during the wait and not just on entry.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Win32RaiseTerminationFlag();
    });
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    raiser.join();
    // The message is fetched but not dispatched, so it is checked directly and closes stays
    // unchanged.
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_EQ(message.hwnd, window);
    Win32CloseOnTerminationSignal(nullptr);
    DestroyWindow(window);
}

TEST(Win32TerminationSignalWaitTest, WithoutAWindowTheFlagPostsNothing)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    TakeCloses();
    Win32CloseOnTerminationSignal(nullptr);
    Win32RaiseTerminationFlag();
    EXPECT_EQ(TakeCloses(), 0);
    DestroyWindow(window);
}

TEST(Win32TerminationSignalWaitTest, ASignalOnAnyThreadWhileOthersPeekClosesOnce)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    TakeCloses();
    Win32CloseOnTerminationSignal(window);
    // Threads of their own peek while the signal lands on one of them.
    std::atomic<bool> stop{false};
    std::vector<std::thread> peekers;
    for (int i = 0; i < 4; ++i) {
        peekers.emplace_back([&stop] {
            MSG message{};
            while (!stop.load())
                PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
        });
    }
    // raise signals the thread that calls it, so the signal arrives on a thread that does not own
    // the window.
    std::thread signalled([] { std::raise(SIGTERM); });
    signalled.join();
    // Leaves the peeking threads time to notice the flag. Whichever thread does so, the close must
    // end up in the queue of the window's thread, and only once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    for (std::thread& peeker : peekers)
        peeker.join();
    EXPECT_EQ(TakeCloses(), 1);
    Win32CloseOnTerminationSignal(nullptr);
    DestroyWindow(window);
}

}  // namespace
