#include "base/BaseLog.h"

#include <atomic>
#include <cstdio>

namespace {

void WriteToStandardError(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
}

std::atomic<BaseLogSink> currentSink{nullptr};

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
