// The demo data set: the loose files the game reads at start-up and when it
// enters the tutorial map, all from the project's own writers, so that the
// game can be started on a folder of them.
//   - "levels\tutorial.lvl": the yard (ToolYardVisual's visual part,
//     ToolYardGame's game section with the logic section and its
//     navigation), its grid "levels\tutorial.ngrid" and its map setting
//     "configs\map_tutorial.txt";
//   - the definitions of "main": "main.vtp" (the yard's models, the weapon
//     models and the character animation templates), "main.dsc",
//     "configs\main.deg", the water list, "configs\water\main_effects.txt",
//     "configs\main_dynamicdecals.txt", "configs\main_moveeffects.txt", the
//     terrain textures and the sky;
//   - the six item files, the rifle drawn with the character set's rifle;
//   - the world (characters, sectors, locations, quests, the world mesh),
//     the perception table and the AI templates;
//   - the character set and the character animation clips.
// Test data only; nothing here is part of the game.
#pragma once

#include <string>
#include <vector>

#include "tools/game/ToolCharacterSet.h"

namespace Tools {

// The level the tutorial enters, under "levels\".
constexpr const char* kDataSetLevelFile = "tutorial.lvl";
// The resource template of the rifle the item files name.
constexpr uint32_t kDataSetRifleResource = kRifleTemplateId;

// Every file of the set, by its path under the root ('/' between folders);
// no path twice.
std::vector<SToolDataFile> DataSetFiles();

// Writes the set under the root (which ends with a separator); false when a
// file could not be written.
bool WriteDataSet(const std::string& root);

// Opens every file of the set through the file system layer under the root
// (which ends with a separator; the game's own '\' between folders) and
// compares it with what the set holds. The paths of the files missing or
// different; empty when the folder holds the set.
std::vector<std::string> CheckDataSet(const std::string& root);

}  // namespace Tools
