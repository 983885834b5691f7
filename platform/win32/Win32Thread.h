// Threads, priorities and processor affinity.
// Priorities map onto per-thread nice values, best effort: raising a
// priority needs privileges that a user session usually lacks, and then the
// thread keeps the process's priority. The ideal processor is a hint: the
// thread is moved there and stays free to run on any of its processors.
#pragma once

#include "platform/win32/Win32Sync.h"
#include "platform/win32/Win32Types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using PDWORD_PTR = DWORD_PTR*;

constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Creation flags other than 0 are not supported (nothing creates suspended).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// Returns the previous ideal processor, or (DWORD)-1 on failure.
DWORD SetThreadIdealProcessor(HANDLE thread, DWORD idealProcessor);
DWORD GetCurrentThreadId();

HANDLE GetCurrentProcess();
BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask);

// Nice value that a Win32 thread priority maps to, relative to the process.
int Win32NiceOffsetForPriority(int priority);
