// Program resources. A program built here carries no Win32 resources, so
// every lookup answers that none of that name and type exists; callers
// take their fallback path.
#pragma once

#include "platform/win32/Win32Types.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HANDLE;

// Null: no resource of that name and type.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// Null for a null resource.
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
