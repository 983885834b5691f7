// The Win32 layer: the subset of the Windows interface that the system calls,
// implemented over POSIX and SDL2. Include this, or one of the narrower
// headers.
#pragma once

#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32MessageBox.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Resource.h"
#include "platform/win32/Win32Window.h"
#include "platform/win32/Win32Sync.h"
#include "platform/win32/Win32Thread.h"
#include "platform/win32/Win32Time.h"
#include "platform/win32/Win32Types.h"
#include "platform/win32/Unknwn.h"
