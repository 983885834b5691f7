#include "platform/win32/Win32Log.h"

#include <atomic>
#include <cstdio>

namespace {

// Constant-initialised, so a hook installed by another library's start-up
// code is never overwritten by this one's.
std::atomic<Win32LogHook> logHook{nullptr};

}  // namespace

void Win32Log(const std::string& message)
{
    const Win32LogHook hook = logHook.load(std::memory_order_acquire);
    if (hook != nullptr)
        hook(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

Win32LogHook Win32SetLogHook(Win32LogHook hook)
{
    return logHook.exchange(hook, std::memory_order_acq_rel);
}
