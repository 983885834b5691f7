// The game program: the application object and the entry.
#include "client/ClientApplication.h"
#include "client/ClientEntry.h"

#include "base/BaseExit.h"

#include <cstdio>
#include <cstdlib>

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
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
