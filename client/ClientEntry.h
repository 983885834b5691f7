// The program entry: pre-initialisation, the archives, the run, and the
// teardown of every singleton.
#pragma once

#include "platform/win32/Win32Types.h"

// 0 after a normal run, -1 when there is no application object or the
// window or device could not be made, 1 after a fatal read error whose exit
// returned (tests).
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
