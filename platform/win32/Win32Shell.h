// Shell folders. The shared documents folder is $XDG_DATA_HOME, or
// ~/.local/share when that is unset, empty or not absolute (the XDG rule);
// tests point XDG_DATA_HOME at a folder of their own.
#pragma once

#include "platform/win32/Win32Types.h"

struct HWND__;
using HWND = HWND__*;
using LPSTR = char*;

constexpr DWORD MAX_PATH = 260;

constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;

// Writes the folder, without a trailing separator, into path (room for
// MAX_PATH characters), creating it and its parents when create is set.
// FALSE for any other folder id, when no home is known, when the folder is
// missing and not created, or when it does not fit. The owner is not used.
BOOL WINAPI SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create);
