// The program's compiled-in resources: cursors 102 to 130 and icon 101,
// drawn at build time. Registered once before the window opens.
#pragma once

void DunmarchRegisterCompiledResources();
