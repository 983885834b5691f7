#include "tools/demodata/DemoDataContent.h"

namespace Tools::Demo {

void AddMediaFiles(CDemoSet&)
{
}

}  // namespace Tools::Demo
