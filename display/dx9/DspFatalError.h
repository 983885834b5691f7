// Fatal Direct3D failures: a "Fatal DX9 Error" box naming the result and the
// operation. A fault that lasts would raise a box every frame, so each
// (operation, result) pair is shown once and its repeats go to the log.
#pragma once

#include "platform/win32/Win32Types.h"

void DspFatalError(HRESULT result, const char* text);
void DspForgetFatalErrors();
