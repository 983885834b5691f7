// Files: synchronous open, read, write, seek, size, flush, delete and rename,
// as the system calls them. The system's paths keep their backslashes and
// mixed case; here '\' becomes '/', and when a path does not exist as
// written each component that does not is matched against its folder's
// entries without regard to ASCII case (of several, the first in byte
// order). A component that matches nothing is kept as written, so a new
// file gets the name it was given.
// Sharing modes are accepted and not enforced (POSIX has no such locks).
// Overlapped I/O is not offered: every OVERLAPPED argument must be null.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

using LPCVOID = const void*;
using PLONG = LONG*;

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x00000001u;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004u;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001u;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100u;  // accepted, no effect here
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001u;

// Access 0 opens an existing file for no access, as an existence test.
// A folder never opens (the system asks for files only).
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile);

// Reads until count bytes or the end of the file; fewer bytes with TRUE mean
// the end was reached.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD bytesWritten, LPOVERLAPPED overlapped);

// 64-bit moves when distanceHigh is given (it receives the new high part).
// INVALID_SET_FILE_POINTER on failure, such as a move before the start.
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);

// The low 32 bits; the high 32 bits go to sizeHigh when it is given.
// INVALID_FILE_SIZE on failure.
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);

BOOL WINAPI FlushFileBuffers(HANDLE file);

BOOL WINAPI DeleteFileA(LPCSTR fileName);

// Without MOVEFILE_REPLACE_EXISTING an existing target is kept and the call
// fails. The rename is atomic within one file system.
BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_READONLY for what
// the user may not write, else FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES
// when nothing is there.
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);

// The process's current folder as a POSIX path. Answers its length without
// the terminator, or, when the buffer is too small (or null), the size
// needed with the terminator and writes nothing; 0 on failure.
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);

// Creates one folder; its parent must exist, the folder must not.
BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);

// The temporary folder: TMPDIR when it names a folder, else "/tmp", with a
// trailing '/'. Returns its length; when the buffer is too small, the size
// needed (terminator included) and nothing written.
DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
// With unique 0: creates a new file exclusively, readable and writable by
// the owner only (0600), named the path + the prefix's first three
// characters + random characters + ".tmp", never one that exists; the name
// (at most MAX_PATH characters) goes to the buffer. With another unique
// value the name is made from it and nothing is created. 0 on failure.
UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);

// Not of the Win32 interface: what log lines and messages name.
// The path a system path opens here ('\' as '/', cases matched as above).
std::string Win32NativePath(const std::string& fileName);
// Why a file cannot be opened for reading: false when nothing of that name
// exists, else true with the system's reason ("Permission denied", "Is a
// directory"; empty when it opens after all).
bool Win32ExistsUnreadable(const std::string& fileName, std::string& reason);
// Not a system call: how many reads and syncs the calls above have asked of
// the system since the process started, for tests and diagnosis.
struct SWin32FileCallCounts {
    unsigned long long reads = 0;
    unsigned long long syncs = 0;
};
SWin32FileCallCounts Win32GetFileCallCounts();
