// Events, waits and interlocked counts of the Win32 layer.
#include "platform/win32/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(Win32Event, AutoResetReleasesOneWaiterPerSet)
{
    // FALSE, FALSE: the event resets itself after releasing one waiter, and it starts unset.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "unused name");
    ASSERT_NE(nullptr, event);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            // The limit lets a waiter that is never released end by itself, so the joins below
            // cannot hang.
            if (WaitForSingleObject(event, 2000) == WAIT_OBJECT_0)
                woken.fetch_add(1);
        });
    }
    Sleep(50);
    for (int expected = 1; expected <= 3; ++expected) {
        // Setting an event that is already set has no further effect, so each round waits until
        // its set has been used up before the next one.
        SetEvent(event);
        // Polls for up to 400 times 5 ms, about two seconds, and leaves early once the waiter has
        // counted itself.
        for (int i = 0; i < 400 && woken.load() < expected; ++i)
            Sleep(5);
        Sleep(20);  // time for a second waiter to slip through, if it could
        EXPECT_EQ(expected, woken.load());
    }
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(3, woken.load());
    EXPECT_EQ(TRUE, CloseHandle(event));
}

TEST(Win32Event, ManualResetReleasesAllUntilReset)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0)
                woken.fetch_add(1);
        });
    }
    // Some threads may not have reached their wait yet. The event stays set, so latecomers pass as
    // well and the endless waits finish.
    SetEvent(event);
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(3, woken.load());
    // A timeout of 0 only asks for the state: still set after three waits, and unset only after
    // ResetEvent.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
    ResetEvent(event);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    CloseHandle(event);
}

TEST(Win32Handle, InvalidHandlesFail)
{
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(nullptr, 0));
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(INVALID_HANDLE_VALUE, 0));
    EXPECT_EQ(FALSE, CloseHandle(nullptr));
    EXPECT_EQ(FALSE, SetEvent(nullptr));
}

TEST(Win32Interlocked, CountsFromManyThreads)
{
    volatile LONG count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each pass adds a net 1, so four threads of 10000 passes give 40000; a single lost
            // update would show in the sum.
            for (int i = 0; i < 10000; ++i) {
                InterlockedIncrement(&count);
                InterlockedIncrement(&count);
                InterlockedDecrement(&count);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(40000, count);
    // Both calls return the new value, not the one before the change.
    EXPECT_EQ(40001, InterlockedIncrement(&count));
    EXPECT_EQ(40000, InterlockedDecrement(&count));
}

TEST(Win32Time, PerformanceCounterIsMonotonicNanoseconds)
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER before;
    LARGE_INTEGER after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(1000000000, frequency.QuadPart);
    QueryPerformanceCounter(&before);
    Sleep(20);
    QueryPerformanceCounter(&after);
    // At 1000000000 ticks a second one tick is a nanosecond, so 20 ms are 20000000 ticks. Sleep
    // may take longer but must not return early.
    EXPECT_GE(after.QuadPart - before.QuadPart, 20 * 1000000);
}

}  // namespace
