// The game program: the application object and the entry.
#include "client/ClientApplication.h"
#include "client/ClientEntry.h"
#include "client/ClientResources.h"

#include "base/BaseExit.h"
#include "platform/d3d9/core/D3D9Config.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A fatal exit may leave other threads inside the application's or an
// archive's lock: end at once, with the log written out, and let no global
// destructor wait for them.
void QuickExit(int32_t code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

struct SInstallExit {
    SInstallExit() { BaseSetExitHook(&QuickExit); }
} installExit;

Client::CApplication application;

}  // namespace

int main(int argc, char** argv)
{
    // A back end the environment names wrongly is the user's mistake: say
    // which values it takes and stop before anything starts.
    std::string error;
    if (!platform::d3d9::BackendEnvironmentAccepted(error)) {
        std::fprintf(stderr, "Dunmarch: %s\n", error.c_str());
        return 2;
    }
    DunmarchRegisterCompiledResources();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
