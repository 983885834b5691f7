#include "tools/demodata/DemoDataContent.h"

namespace Tools::Demo {

void AddInterfaceFiles(CDemoSet&)
{
}

}  // namespace Tools::Demo
