// The launcher program: one application object, run once.
#include "launcher/LauncherApp.h"

#include "platform/d3d9/core/D3D9Config.h"

#include <cstdio>
#include <string>

namespace {

CWinSetupApp theApp(u"display");

}  // namespace

int main()
{
    std::string error;
    if (!platform::d3d9::BackendEnvironmentAccepted(error)) {
        std::fprintf(stderr, "FerrowindRekindled: %s\n", error.c_str());
        return 2;
    }
    // The dialog is the whole program: without a display there is nothing
    // to show and nothing may be written.
    if (MfcIsHeadless()) {
        std::fprintf(stderr, "FerrowindRekindled: no display could be opened; the launcher needs one\n");
        return 1;
    }
    return AfxWinMain();
}
