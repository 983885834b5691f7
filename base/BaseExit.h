// The one way the system ends the process on a fatal error. By default it
// exits with the code; tests install a hook that records the code instead.
// A hook that returns lets the caller go on, and every caller states what it
// does then (a failed file stays closed, a size query answers 0).
#pragma once

#include <cstdint>

using BaseExitHook = void (*)(int32_t code);

// Runs the installed hook, or std::exit(code) when none is installed.
void BaseExitProcess(int32_t code);

// Installs a hook (null restores the default) and returns the previous one.
BaseExitHook BaseSetExitHook(BaseExitHook hook);
