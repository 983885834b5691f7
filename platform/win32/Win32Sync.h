// Critical sections, events and interlocked counts.
// A critical section is recursive for its owning thread, as on Windows. It
// spins briefly while another thread holds it, then sleeps on a futex. The
// uncontended path is inline and takes one atomic operation to enter and one
// to leave; the leaving thread makes a system call only when a thread may be
// asleep on the section.
#pragma once

#include "platform/win32/Win32Types.h"

#include <atomic>

// On a cache line of its own: waiting threads poll it, and nothing that
// other threads write should move between processors with it.
struct alignas(64) CRITICAL_SECTION {
    std::atomic<int32_t> LockState;  // 0 free, 1 held, 2 held with a thread perhaps asleep
    std::atomic<uintptr_t> OwningThread;  // the owner's thread pointer
    LONG RecursionCount;
    DWORD SpinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// The slow paths, out of line.
void Win32EnterContendedSection(LPCRITICAL_SECTION section);
void Win32WakeSectionSleeper(LPCRITICAL_SECTION section);

// A unique key of the calling thread, read from the thread pointer register:
// cheaper than thread-local storage in position-independent code.
inline uintptr_t Win32CurrentThreadKey()
{
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
}

inline void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    const uintptr_t self = Win32CurrentThreadKey();
    // The exchange comes first: reading the owner before it would fetch the
    // section's line shared and then again to own it.
    int32_t expected = 0;
    if (!section->LockState.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                    std::memory_order_relaxed)) {
        // Held: by this thread (only this thread ever stores its own key,
        // so a relaxed read is enough) or by another.
        if (section->OwningThread.load(std::memory_order_relaxed) == self) {
            ++section->RecursionCount;
            return;
        }
        Win32EnterContendedSection(section);
    }
    section->OwningThread.store(self, std::memory_order_relaxed);
    section->RecursionCount = 1;
}

inline void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    if (--section->RecursionCount != 0)
        return;
    section->OwningThread.store(0, std::memory_order_relaxed);
    if (section->LockState.exchange(0, std::memory_order_release) == 2)
        Win32WakeSectionSleeper(section);
}

// Events are unnamed here; a name is accepted and not used (nothing in the
// system opens an event by name across processes).
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

LONG InterlockedIncrement(volatile LONG* addend);
LONG InterlockedDecrement(volatile LONG* addend);
