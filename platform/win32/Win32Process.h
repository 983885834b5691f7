// Ending the process and the calling thread, and COM start-up.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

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

// The program's own file: the absolute path of the running executable, or of
// the file a test named. Answers the characters copied (without the
// terminator); a buffer too small gets the path cut to size - 1 and answers
// size; 0 when the path is unknown.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// Tests: the path GetModuleFileNameA answers (empty returns to the real one).
void Win32SetModuleFileName(const char* path);

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program without a shell. The program is the application name when
// given, else the command line's first word (quotes group words); it is
// taken as a path as it stands, never searched for along PATH, so only the
// named file can start. The command line's words become the arguments, and
// the new process starts in the current folder given (the caller's when
// null) with the caller's environment (environment must be null). FALSE when
// the program cannot be started. The process and thread handles are
// signalled once the program has ended; close both.
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                           LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                           LPPROCESS_INFORMATION processInformation);
// Not of the Win32 interface: the system's reason why the calling thread's
// last CreateProcessA failed ("No such file or directory"); empty after a
// start that succeeded.
std::string Win32ProcessStartFailure();
