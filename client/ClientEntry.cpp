/*
 * Takes the process from pre-initialisation through Setup and Run to teardown; a refused PreInit
 * leaves with 0 before COM is initialised.
 */
#include "client/ClientEntry.h"

#include "base/BaseSingleton.h"
#include "client/GameApplication.h"
#include "platform/win32/Win32Process.h"

#include <clocale>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    CGameApplication* application = CGameApplication::GetInstance();
    if (application != nullptr && !application->PreInit())
        return 0;
    std::setlocale(LC_CTYPE, "");
    CoInitialize(nullptr);
    int result = -1;
    if (application != nullptr) {
        application->Setup();
        if (application->HasExitedOnFatalError())
            result = 1;
        else
            result = application->Run(commandLine != nullptr ? commandLine : "", instance);
    }
    // A fatal error in Setup gives 1 and leaves the singletons standing; 0 and -1 still destroy
    // them, before COM closes.
    if (result != 1)
        CBaseSingleton::DestroyAll();
    CoUninitialize();
    return result;
}
