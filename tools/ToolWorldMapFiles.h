// The strategic map's text files, written as the game ships them, for the
// tests of the world map, its sector settings and the locations. What each
// entry must give is stated beside it in the fixture.
#pragma once

#include "tools/ToolItemFiles.h"

#include <string>
#include <vector>

// "configs/main_sectors.txt": sector 7 "Hills" (Country, Area 10 20 30 40,
// doors 3 and 4, container 1 with 101 x3 and 102), sector 3 entered twice
// (first "Town", City, without commas; then "Harbour" of the unknown kind
// Swamp, whose block adds door 9), sector 12 "Plain" without a block,
// sector 5 "Ridge" in lower case and quoted with single quotes; a sector 8
// behind "//" is not read.
std::string ToolSectorFileText();
// "configs/main_locations.txt": 1 "Capital" (a city with every key), 2
// "North Farm" and 3 "South Farm" (farms near the capital, one of them the
// player's), 4 "Base" (a Faction key without a number, the player base), 5
// "Radar" (SAM, two areas), 6 "Camp" (entered twice: the second entry, an
// unknown function and then HideOut, replaces the first), 8 "Shed" (an
// unknown function only), 9 "Bare" without a block.
std::string ToolLocationFileText();
// "configs/map_outpost.txt": the setting of a level that is not a sector.
std::string ToolOutpostSettingText();

std::vector<SToolTextFile> ToolWorldMapFixture();

// ToolWriteTextFiles of the fixture.
bool ToolWriteWorldMapFixture(const std::string& rootPath);
