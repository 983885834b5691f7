#include "display/dx9/DspFatalError.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "base/BaseLog.h"
#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "platform/dxerr/dxerr.h"
#include "platform/win32/Win32MessageBox.h"

namespace {

std::set<std::pair<std::string, HRESULT>>& Shown()
{
    static std::set<std::pair<std::string, HRESULT>> shown;
    return shown;
}

}  // namespace

void DspFatalError(HRESULT result, const char* text)
{
    char message[2000];
    std::snprintf(message, sizeof(message), "(%s) '%s'\n", DXGetErrorString(result), text ? text : "");
    if (!Shown().insert({text ? text : "", result}).second) {
        BaseLog(std::string("Fatal DX9 Error again: ") + message);
        return;
    }
    CDspMainDX9* display = DspEngine().displayDX9;
    MessageBoxA(display ? display->Window() : nullptr, message, "Fatal DX9 Error", MB_OK);
}

void DspForgetFatalErrors() { Shown().clear(); }
