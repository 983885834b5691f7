#include "base/BaseLog.h"

#include "platform/win32/Win32Log.h"

#include <atomic>
#include <cstdio>

namespace {

void WriteToStandardError(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
}

std::atomic<BaseLogSink> currentSink{nullptr};

// The platform layer's log lines join this log from start-up on.
struct SPlatformLogJoin {
    SPlatformLogJoin() { Win32SetLogHook(&BaseLog); }
} platformLogJoin;

}  // namespace

void BaseLog(const std::string& message)
{
    const BaseLogSink sink = currentSink.load();
    if (sink != nullptr)
        sink(message);
    else
        WriteToStandardError(message);
}

BaseLogSink BaseSetLogSink(BaseLogSink sink)
{
    return currentSink.exchange(sink);
}
