#include "platform/win32/Win32Sync.h"

#include "platform/win32/Win32Handle.h"

#include <cassert>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    InitializeCriticalSectionAndSpinCount(section, 0);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount)
{
    section->LockState.store(0, std::memory_order_relaxed);
    section->OwningThread.store(0, std::memory_order_relaxed);
    section->RecursionCount = 0;
    // A spin only pays while the holder runs on another processor.
    section->SpinCount = std::thread::hardware_concurrency() > 1 ? spinCount : 0;
    return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    assert(section->LockState.load() == 0);
    (void)section;
}

void Win32EnterContendedSection(LPCRITICAL_SECTION section)
{
    // A short spin catches a section held for a few instructions without a
    // system call. A longer one loses more than it saves: a spinner that
    // finds the section free takes it from a holder that would have entered
    // it again at once, and the section's line and the data it guards move
    // to the spinner's processor; sleepers leave the holder alone. So the
    // spin looks six times (after 1, 2, 4 ... 32 pauses, about 1.3 us in
    // all here) and the thread then sleeps on the futex.
    const DWORD budget = section->SpinCount < 32 ? section->SpinCount : 32;
    DWORD wait = 1;
    for (DWORD spent = 0; spent < budget; spent += wait) {
        for (DWORD i = 0; i < wait; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        int32_t expected = 0;
        if (section->LockState.load(std::memory_order_relaxed) == 0 &&
            section->LockState.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                                     std::memory_order_relaxed))
            return;
        wait *= 2;
    }
    // Mark the section as having a sleeper before sleeping: the holder's
    // leave then sees 2 and wakes one thread. A thread that takes the section
    // this way keeps the mark, since others may still sleep on it.
    while (section->LockState.exchange(2, std::memory_order_acquire) != 0)
        syscall(SYS_futex, reinterpret_cast<int32_t*>(&section->LockState), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
}

void Win32WakeSectionSleeper(LPCRITICAL_SECTION section)
{
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&section->LockState), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

namespace {

class CEvent final : public Win32::CKernelObject {
public:
    CEvent(bool manualReset, bool initialState) : manualReset(manualReset), state(initialState) {}

    void Set()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            state = true;
        }
        // An auto-reset event releases one waiter; the others see it taken.
        if (manualReset)
            signalled.notify_all();
        else
            signalled.notify_one();
    }

    void Reset()
    {
        std::lock_guard<std::mutex> guard(mutex);
        state = false;
    }

protected:
    bool IsSignalled() const override { return state; }
    void OnAcquired() override
    {
        if (!manualReset)
            state = false;
    }

private:
    const bool manualReset;
    bool state;
};

CEvent* EventFromHandle(HANDLE handle)
{
    return dynamic_cast<CEvent*>(Win32::FromHandle(handle));
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR)
{
    return static_cast<Win32::CKernelObject*>(new CEvent(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event)
{
    CEvent* object = EventFromHandle(event);
    if (object == nullptr)
        return FALSE;
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    CEvent* object = EventFromHandle(event);
    if (object == nullptr)
        return FALSE;
    object->Reset();
    return TRUE;
}

// The interlocked functions are full barriers on Windows.
LONG InterlockedIncrement(volatile LONG* addend)
{
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(volatile LONG* addend)
{
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
