// The combat presentation's part of the demo set: the combat items' models
// (grenade, mine, missile, explosives spot) and effects (container, mine,
// missile), and the ground decals of explosions and blood with their
// textures. Test data only.
#pragma once

#include "tools/demodata/DemoDataSet.h"
#include "tools/visual/ToolTemplateFiles.h"

#include <vector>

namespace Tools::Demo {

// The items' model and effect templates, each into the block of its kind.
void AddCombatTemplates(STemplateFile& file);
// The items' models and the decals' textures.
void AddCombatFiles(CDemoSet& set);

}  // namespace Tools::Demo
