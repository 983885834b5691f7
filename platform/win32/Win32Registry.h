// The registry: one per-user text file. Keys are paths below
// HKEY_CURRENT_USER, names compare without regard to ASCII case.
// The file is read at first use. The values set on a key are written when it
// closes (a new key at once, any left open at exit): under a lock on the
// file's folder the file is read again, this process's changes are applied
// over it, so another process's writes are kept, and the result goes to a
// temporary file renamed into place, so a crash never leaves half a file; the
// next start removes the temporary a killed writer left. A link in the file's
// place is written through. A file with lines that cannot be read keeps every
// other entry and is copied aside (".damaged", then ".damaged.1", ...) with a
// log line; a file that cannot be opened at all is left alone and never
// written over.
// The file is $XDG_CONFIG_HOME/Dunmarch/registry.txt (XDG_CONFIG_HOME
// defaulting to ~/.config); tests choose a file of their own.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

using LSTATUS = LONG;
using REGSAM = DWORD;
using PHKEY = HKEY*;
using LPBYTE = BYTE*;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))

constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_MORE_DATA = 234;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0x00000000u;

constexpr DWORD REG_CREATED_NEW_KEY = 0x00000001u;
constexpr DWORD REG_OPENED_EXISTING_KEY = 0x00000002u;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// A missing key is created (with its parents) and written at once.
LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                               REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// ERROR_FILE_NOT_FOUND for a missing key.
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// With data null only the type and size are answered. A buffer smaller than
// the value answers ERROR_MORE_DATA with the needed size and writes nothing.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize);
// Values of at most 1 MiB; REG_DWORD needs exactly 4 bytes. Read back at once
// by this process, written to the file when the key closes.
LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataSize);
// Writes what was set since the last write; ERROR_ACCESS_DENIED when that
// failed (the handle is closed all the same, the changes wait for the next
// close).
LSTATUS WINAPI RegCloseKey(HKEY key);

// Tests: the file from now on (empty returns to the per-user file); the
// registry is read again from it at the next use. Changes not yet written
// go to the file they were made for first.
void Win32SetRegistryFile(const std::string& path);
std::string Win32GetRegistryFile();
