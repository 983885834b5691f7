// The performance counter and sleeping.
#pragma once

#include "platform/win32/Win32Types.h"

// Monotonic clock in nanoseconds; the frequency is 1e9 counts per second.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD milliseconds);
