// DirectX error names: the text a fatal-error box shows for a result code.
#pragma once

#include "platform/win32/Win32Types.h"

// The result's name ("D3DERR_INVALIDCALL"); "Unknown" for a code outside the table.
const char* DXGetErrorString(HRESULT hr);
