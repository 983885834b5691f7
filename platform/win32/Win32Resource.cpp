#include "platform/win32/Win32Resource.h"

HRSRC WINAPI FindResourceA(HMODULE /*module*/, LPCSTR /*name*/, LPCSTR /*type*/)
{
    return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE /*module*/, HRSRC /*resource*/)
{
    return nullptr;
}

DWORD WINAPI SizeofResource(HMODULE /*module*/, HRSRC /*resource*/)
{
    return 0;
}

LPVOID WINAPI LockResource(HGLOBAL data)
{
    return data;
}
