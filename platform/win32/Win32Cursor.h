// The mouse cursor: display counter, clip rectangle, position, and the
// program's cursor and icon resources. The position is this layer's own,
// moved by SDL's mouse motion and by SetCursorPos, always inside the clip
// rectangle and the screen. The program's resources are cursors 102 to 130
// and icon 101; a cursor shows its registered picture ("CURSOR" resource:
// the hot spot as two 16-bit values, then a 32-bit BMP with alpha), one
// without a picture the plain arrow. A window takes its class's icon
// ("ICON" resource: the BMP alone).
#pragma once

#include "platform/win32/Win32Types.h"
#include "platform/win32/Win32Window.h"

#include <cstdint>
#include <vector>

inline LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);
inline LPCSTR IDI_APPLICATION = MAKEINTRESOURCEA(32512);

// The counter starts at 0; the cursor shows while it is 0 or more.
// Answers the new count.
int WINAPI ShowCursor(BOOL show);

// Null releases the clip. A rectangle is cut to the screen; a 1 x 1
// rectangle holds the cursor at one point. The cursor moves inside. While
// held at one point the real pointer stays visible there: every move is
// warped back, and the mouse's motion still reaches SDL's events (and
// DirectInput, which skips the warps' own motion).
BOOL WINAPI ClipCursor(const RECT* rect);
// The clip rectangle, or the screen when there is none.
BOOL WINAPI GetClipCursor(LPRECT rect);

BOOL WINAPI GetCursorPos(LPPOINT point);
BOOL WINAPI SetCursorPos(int x, int y);

// With a null instance the system cursors (IDC_ARROW); with the program's
// instance its resources. Null for an id that is no resource.
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
// Answers the previous cursor.
HCURSOR WINAPI SetCursor(HCURSOR cursor);
HCURSOR WINAPI GetCursor();

// The resource id a cursor or icon was loaded from (-1 for a system one or
// null). For tests and the other layers.
int Win32GetResourceId(HICON handle);

// A cursor's or icon's registered picture: rows top-down of bytes B, G, R, A.
struct SWin32Picture {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint8_t> bgra;
};
// False for a system cursor or icon, or one whose resource is missing or is
// no 32-bit BMP.
bool Win32GetPicture(HICON handle, SWin32Picture& picture);
// The icon a window took from its class; null for none or no window.
HICON Win32GetWindowIcon(HWND window);

namespace Win32 {
// From the window side: SDL saw the mouse at this screen point.
void OnMouseMoved(int x, int y);
// True while the cursor is held at one point (a 1 x 1 clip), that point in
// screen coordinates.
bool HoldsPointerAt(POINT& point);
// A motion of an SDL window that only returns the pointer to the held point.
bool IsPointerReturn(uint32_t sdlWindowId, int x, int y);
}  // namespace Win32
