#include "base/BaseExit.h"

#include "platform/win32/Win32Process.h"

#include <atomic>
#include <cstdlib>

namespace {

// Any thread may end the process; the hook is swapped by tests only.
std::atomic<BaseExitHook> exitHook{nullptr};

void ExitFromPlatform(UINT code)
{
    BaseExitProcess(int32_t(code));
}

// ExitProcess of the platform layer ends the process through this hook too.
struct SPlatformExitJoin {
    SPlatformExitJoin() { Win32SetExitProcessHook(&ExitFromPlatform); }
} platformExitJoin;

}  // namespace

void BaseExitProcess(int32_t code)
{
    const BaseExitHook hook = exitHook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook(code);
        return;
    }
    std::exit(code);
}

BaseExitHook BaseSetExitHook(BaseExitHook hook)
{
    return exitHook.exchange(hook, std::memory_order_acq_rel);
}
