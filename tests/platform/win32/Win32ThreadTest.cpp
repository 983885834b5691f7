// Threads, priorities and affinity of the Win32 layer.
#include "platform/win32/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <sched.h>

namespace {

// Shared by a test and its thread. The results are atomic because the test reads what the thread
// writes; release is set before the thread starts and only read afterwards, so it needs no such
// care.
struct SProbe {
    std::atomic<DWORD> threadId{0};
    std::atomic<int> cpu{-1};
    HANDLE release = nullptr;
};

DWORD ProbeThread(LPVOID parameter)
{
    SProbe* probe = static_cast<SProbe*>(parameter);
    probe->threadId = GetCurrentThreadId();
    // Holds the thread alive until the test has made its changes; the processor is read after the
    // release, so it reflects them.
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
    // The thread is still waiting for release, so its handle cannot be signalled yet.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 10));

    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, GetThreadPriority(thread));

    SetEvent(probe.release);
    // The probe lives on the test's stack, so the thread must have ended before the test returns.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_EQ(id, probe.threadId.load());
    EXPECT_EQ(FALSE, SetThreadPriority(thread, THREAD_PRIORITY_NORMAL)) << "the thread has ended";
    CloseHandle(thread);
    CloseHandle(probe.release);
}

// Bit n of the result stands for processor n, for the first 64. A failed query gives 0, which
// cannot pass for the process mask, as that was asserted to be nonzero. The id goes to the kernel,
// so the ids from CreateThread have to be kernel thread ids.
uint64_t AffinityOf(pid_t tid)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(tid, sizeof(set), &set) != 0)
        return 0;
    uint64_t mask = 0;
    for (unsigned cpu = 0; cpu < 64; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            mask |= uint64_t(1) << cpu;
    }
    return mask;
}

// The ideal processor is a preference: the thread keeps every processor it
// could run on, so a busy ideal processor does not hold it back.
TEST(Win32Thread, IdealProcessorIsAHintNotAnAffinity)
{
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
    ASSERT_NE(0u, processMask);
    EXPECT_EQ(processMask, processMask & systemMask);
    // Lowest and highest set bit: a mask of 0x16 has bits 1, 2 and 4, giving first 1 and last 63 -
    // 59 = 4. A mask of 0 would give no valid number, hence the assertion above.
    const DWORD first = DWORD(std::countr_zero(uint64_t(processMask)));
    const DWORD last = DWORD(63 - std::countl_zero(uint64_t(processMask)));

    SProbe probe;
    probe.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &ProbeThread, &probe, 0, &id);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(0u, SetThreadIdealProcessor(thread, last)) << "no ideal processor before: 0";
    EXPECT_EQ(uint64_t(processMask), AffinityOf(pid_t(id))) << "not pinned to " << last;
    // Each call returns the previous choice, so this also proves that the call before it was
    // remembered. With a single processor first equals last and the check still holds.
    EXPECT_EQ(last, SetThreadIdealProcessor(thread, first)) << "the previous ideal processor";
    EXPECT_EQ(uint64_t(processMask), AffinityOf(pid_t(id)));
    EXPECT_EQ(DWORD(-1), SetThreadIdealProcessor(thread, 100000)) << "no such processor";
    SetEvent(probe.release);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_GE(probe.cpu.load(), 0);
    EXPECT_NE(0u, processMask & (DWORD_PTR(1) << probe.cpu.load())) << "ran on a processor of the process";
    // Failure is DWORD(-1) and not 0, because 0 is also a valid earlier answer.
    EXPECT_EQ(DWORD(-1), SetThreadIdealProcessor(thread, first)) << "the thread has ended";
    CloseHandle(thread);
    CloseHandle(probe.release);
}

TEST(Win32Thread, PrioritiesMapToNiceOffsets)
{
    // A lower nice value means more processor time, so the signs run against the priorities, in
    // steps of 5 per level.
    EXPECT_EQ(-10, Win32NiceOffsetForPriority(THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(-5, Win32NiceOffsetForPriority(THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(0, Win32NiceOffsetForPriority(THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(5, Win32NiceOffsetForPriority(THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(10, Win32NiceOffsetForPriority(THREAD_PRIORITY_LOWEST));
}

}  // namespace
