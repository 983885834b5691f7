// The X server's test input for the camera's window test, kept in its own
// file: the X headers' names clash with the engine's namespaces.
#pragma once

#include "platform/win32/Win32Types.h"

namespace xtestinput {

// Opens the display, moves the pointer over the window and gives it the
// keyboard. False when there is no display or no test extension.
bool Open(HWND window);
void Close();
void Button(unsigned int button, bool down);
void Move(int dx, int dy);
// The key of the Latin letter (lower case).
void Letter(char letter, bool down);
void Sync();

}  // namespace xtestinput
