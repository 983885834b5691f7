// Message boxes. Every box is recorded (owner, caption, text, flags) and
// written to the developer log before it shows; with a display SDL shows it
// and the user's button is the answer, without one (or when SDL cannot show
// it, which is logged with SDL's reason) the answer is the first button.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_OKCANCEL = 0x00000001u;
constexpr UINT MB_YESNOCANCEL = 0x00000003u;
constexpr UINT MB_YESNO = 0x00000004u;
constexpr UINT MB_ICONERROR = 0x00000010u;
constexpr UINT MB_ICONQUESTION = 0x00000020u;
constexpr UINT MB_ICONWARNING = 0x00000030u;
constexpr UINT MB_ICONINFORMATION = 0x00000040u;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// The wide texts are UTF-16; they are recorded as UTF-8.
int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

struct SWin32MessageBoxRecord {
    HWND owner;
    std::string caption;
    std::string text;
    UINT flags;
};

// The boxes shown so far, oldest first; a test clears them.
std::vector<SWin32MessageBoxRecord> Win32GetMessageBoxes();
void Win32ClearMessageBoxes();
