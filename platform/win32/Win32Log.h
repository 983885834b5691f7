// The layer's log lines (a settings file set aside, a message box shown, the
// video driver chosen). They go to one hook, which the base library fills
// with its own log at start-up, so the lines land where every other log line
// does; without a hook each line goes to stderr.
#pragma once

#include <string>

using Win32LogHook = void (*)(const std::string& message);

void Win32Log(const std::string& message);

// Installs a hook (null restores stderr) and returns the previous one.
Win32LogHook Win32SetLogHook(Win32LogHook hook);
