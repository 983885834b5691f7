// Threads, priorities and affinity of the Win32 layer.
#include "platform/win32/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <sched.h>

namespace {

struct SProbe {
    std::atomic<DWORD> threadId{0};
    std::atomic<int> cpu{-1};
    HANDLE release = nullptr;
};

DWORD ProbeThread(LPVOID parameter)
{
    SProbe* probe = static_cast<SProbe*>(parameter);
    probe->threadId = GetCurrentThreadId();
    WaitForSingleObject(probe->release, INFINITE);
    probe->cpu = sched_getcpu();
    return 0;
}

TEST(Win32Thread, HandleIsSignalledWhenTheThreadEnds)
{
    SProbe probe;
    probe.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &ProbeThread, &probe, 0, &id);
    ASSERT_NE(nullptr, thread);
    EXPECT_NE(0u, id);
    EXPECT_NE(GetCurrentThreadId(), id);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 10));

    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, GetThreadPriority(thread));

    SetEvent(probe.release);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_EQ(id, probe.threadId.load());
    EXPECT_EQ(FALSE, SetThreadPriority(thread, THREAD_PRIORITY_NORMAL)) << "the thread has ended";
    CloseHandle(thread);
    CloseHandle(probe.release);
}

TEST(Win32Thread, IdealProcessorPinsTheThread)
{
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
    ASSERT_NE(0u, processMask);
    EXPECT_EQ(processMask, processMask & systemMask);
    const DWORD last = DWORD(63 - std::countl_zero(uint64_t(processMask)));

    SProbe probe;
    probe.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, &ProbeThread, &probe, 0, nullptr);
    EXPECT_NE(DWORD(-1), SetThreadIdealProcessor(thread, last));
    EXPECT_EQ(DWORD(-1), SetThreadIdealProcessor(thread, 100000)) << "no such processor";
    SetEvent(probe.release);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(int(last), probe.cpu.load());
    CloseHandle(thread);
    CloseHandle(probe.release);
}

TEST(Win32Thread, PrioritiesMapToNiceOffsets)
{
    EXPECT_EQ(-10, Win32NiceOffsetForPriority(THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(-5, Win32NiceOffsetForPriority(THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(0, Win32NiceOffsetForPriority(THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(5, Win32NiceOffsetForPriority(THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(10, Win32NiceOffsetForPriority(THREAD_PRIORITY_LOWEST));
}

}  // namespace
