// The launcher program: one application object, run once.
#include "launcher/LauncherApp.h"


namespace {

CWinSetupApp theApp(u"display");

}  // namespace

int main()
{
    return AfxWinMain();
}
