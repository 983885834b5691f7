// Ending the process and the calling thread, and COM start-up.
#pragma once

#include "platform/win32/Win32Types.h"

// Ends the process through the installed hook (the base library installs its
// exit at start-up, so a test that replaced that sees the code and the call
// returns), or std::exit when there is none.
void WINAPI ExitProcess(UINT exitCode);
using Win32ExitProcessHook = void (*)(UINT exitCode);
// Returns the previous hook; null restores std::exit.
Win32ExitProcessHook Win32SetExitProcessHook(Win32ExitProcessHook hook);

// Ends the calling thread; a thread made by CreateThread then counts as
// ended for its waiters. A test hook that is installed runs instead and the
// call returns.
void WINAPI ExitThread(DWORD exitCode);
using Win32ExitThreadHook = void (*)(DWORD exitCode);
// Returns the previous hook; null restores the real thread exit.
Win32ExitThreadHook Win32SetExitThreadHook(Win32ExitThreadHook hook);

// Per-thread counters: S_OK for the first start on a thread, S_FALSE for a
// further one; each start is matched by CoUninitialize.
HRESULT WINAPI CoInitialize(LPVOID reserved);
void WINAPI CoUninitialize();
int Win32GetComInitCount();
