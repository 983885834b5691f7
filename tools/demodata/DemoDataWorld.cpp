#include "tools/demodata/DemoDataContent.h"

namespace Tools::Demo {

void AddStartupFiles(CDemoSet&)
{
}

}  // namespace Tools::Demo
