#include "base/BaseExit.h"

#include <atomic>
#include <cstdlib>

namespace {

// Any thread may end the process; the hook is swapped by tests only.
std::atomic<BaseExitHook> exitHook{nullptr};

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
