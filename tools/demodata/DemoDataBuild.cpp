/*
 * Builds the demo set by adding startup, interface and media files in turn.
 */
#include "tools/demodata/DemoDataContent.h"

namespace Tools::Demo {

CDemoSet BuildDemoSet()
{
    CDemoSet set;
    AddStartupFiles(set);
    AddInterfaceFiles(set);
    AddMediaFiles(set);
    return set;
}

}  // namespace Tools::Demo
