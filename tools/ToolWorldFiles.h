// The configuration files of a whole strategic world, for the tests of the
// world, its clock and its savegame part: the troop tests' map and
// soldiers under the main prefix, the quest fixture, and characters for the
// new game's roster, the start kit, the traders and generated people. What
// each entry must give is stated beside it.
#pragma once

#include "tools/ToolItemFiles.h"

#include <string>
#include <vector>

// "configs/characters.txt": the troop fixture's soldiers and mercenaries
// ("Scout", "Guide", "Doc", "Rookie", faction 0), and:
// "Viktor", "Mara", "Dusan", "Lena": faction 0, the start kit's names;
//   Viktor has hiring fee 900, the others 0; Mara likes Viktor;
// "Smuggler": faction 4, trades item 20 with money 700, open from the start
//   (UnlockTrader 1);
// "Barkeep": faction 5, trades item 30 with money 350, locked;
// "Gunman": faction 2, gender 1, carries the rifle (1) and its ammunition
//   (20);
// "General": faction 2, the antagonist.
std::string ToolWorldCharacterText();

// The character file above, "configs/main_sectors.txt" and
// "configs/main_locations.txt" (the troop fixture's map), and
// "configs/main_quests.txt" (the quest fixture). The world mesh,
// "configs/main_worldnavmesh.nav", is the caller's.
std::vector<SToolTextFile> ToolWorldFixture();

// ToolWriteTextFiles of the fixture.
bool ToolWriteWorldFixture(const std::string& rootPath);
