// Developer log: notes about data that the program handles but that someone
// fixing the data wants to see (an item id defined twice). Not an error path:
// nothing is reported to the caller. One replaceable sink; the default
// writes each message as one line to stderr.
#pragma once

#include <string>

using BaseLogSink = void (*)(const std::string& message);

void BaseLog(const std::string& message);

// Installs a sink (null restores the default) and returns the previous one.
BaseLogSink BaseSetLogSink(BaseLogSink sink);
