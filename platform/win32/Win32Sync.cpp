#include "platform/win32/Win32Sync.h"

#include "platform/win32/Win32Handle.h"

#include <cassert>

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD /*spinCount*/)
{
    InitializeCriticalSection(section);
    return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutex_destroy(&section->mutex);
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    [[maybe_unused]] int result = pthread_mutex_lock(&section->mutex);
    assert(result == 0);
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    [[maybe_unused]] int result = pthread_mutex_unlock(&section->mutex);
    assert(result == 0);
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
