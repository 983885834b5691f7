// Basic Win32 types and constants, as the system's code uses them.
// Widths follow the 64-bit Windows model (LONG and DWORD are 32 bits).
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using LPVOID = void*;
using LPCSTR = const char*;
using LPDWORD = DWORD*;
using HANDLE = void*;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define WINAPI

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
constexpr DWORD INFINITE = 0xFFFFFFFFu;

constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Closes any handle of this layer (events, threads, files).
BOOL CloseHandle(HANDLE handle);

// Waits until the object is signalled: an event that is set, or a thread
// that has ended. An auto-reset event is reset by the wait that takes it.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
