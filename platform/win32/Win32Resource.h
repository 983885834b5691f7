// Program resources. A program's resources are compiled into it as byte
// blocks that it registers at start-up (type and name, each a text or a
// numeric id); the lookups answer from those. A name or type below 0x10000
// is a numeric id, as MAKEINTRESOURCE makes it.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HANDLE;

#define MAKEINTRESOURCEA(id) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(id))))
#define MAKEINTRESOURCEW(id) (reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id))))

// Null: no resource of that name and type. Names and types compare without
// regard to ASCII case; the module is ignored (one program, one table).
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// Null for a null resource.
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
// 0 for a null resource.
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);

// Registers a block of the program (it must live as long as the program).
// Type and name are UTF-8 texts, or a numeric id given as "#<id>". A second
// registration of the same type and name replaces the first.
void Win32RegisterResource(const char* type, const char* name, const uint8_t* data, uint32_t size);
