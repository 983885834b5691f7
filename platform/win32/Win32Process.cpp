#include "platform/win32/Win32Process.h"

#include <atomic>
#include <cstdlib>
#include <pthread.h>

namespace {

std::atomic<Win32ExitProcessHook> exitProcessHook{nullptr};
std::atomic<Win32ExitThreadHook> exitThreadHook{nullptr};
thread_local int comInitCount = 0;

}  // namespace

void WINAPI ExitProcess(UINT exitCode)
{
    const Win32ExitProcessHook hook = exitProcessHook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook(exitCode);
        return;
    }
    std::exit(int(exitCode));
}

Win32ExitProcessHook Win32SetExitProcessHook(Win32ExitProcessHook hook)
{
    return exitProcessHook.exchange(hook, std::memory_order_acq_rel);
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
