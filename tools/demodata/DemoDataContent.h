// The parts of the demo data set, each from its own writers. Each adds its
// files to the set; a refusal stays in the set's Error().
#pragma once

#include "tools/demodata/DemoDataSet.h"

namespace Tools::Demo {

// The whole set: the start-up files, then the interface's, then the media.
// A refusal of any part stays in the set's Error().
CDemoSet BuildDemoSet();

// What the game reads at start-up and when it enters the tutorial: the
// level with its grid and map setting, the "main" definitions, items, the
// world with its characters, the AI, quest and perception files, physics
// materials and the character set.
void AddStartupFiles(CDemoSet& set);
// Fonts, the interface template set, the text tables and the pictures.
void AddInterfaceFiles(CDemoSet& set);
// Music, sound events, the mercenaries' voices, the intro video and the
// post-effect files.
void AddMediaFiles(CDemoSet& set);

}  // namespace Tools::Demo
