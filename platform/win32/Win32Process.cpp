#include "platform/win32/Win32Process.h"

#include "base/BaseExit.h"

#include <atomic>
#include <pthread.h>

namespace {

std::atomic<Win32ExitThreadHook> exitThreadHook{nullptr};
thread_local int comInitCount = 0;

}  // namespace

void WINAPI ExitProcess(UINT exitCode)
{
    BaseExitProcess(int32_t(exitCode));
}

void WINAPI ExitThread(DWORD exitCode)
{
    const Win32ExitThreadHook hook = exitThreadHook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook(exitCode);
        return;
    }
    // Unwinds the thread's stack, so the thread object counts as ended.
    pthread_exit(nullptr);
}

Win32ExitThreadHook Win32SetExitThreadHook(Win32ExitThreadHook hook)
{
    return exitThreadHook.exchange(hook, std::memory_order_acq_rel);
}

HRESULT WINAPI CoInitialize(LPVOID)
{
    return comInitCount++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize()
{
    if (comInitCount > 0)
        --comInitCount;
}

int Win32GetComInitCount()
{
    return comInitCount;
}
