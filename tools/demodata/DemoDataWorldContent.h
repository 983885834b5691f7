// The pieces of the start-up part of the demo set, shared by its files.
// Test data only.
#pragma once

#include "tools/ToolItemFiles.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/demodata/DemoDataSet.h"

#include <string>
#include <vector>

namespace Tools::Demo {

// The reader of a start-up file by its path in the set; null for a path the
// part has no reader for (the set then refuses the file).
const SDemoReader* StartupReaderFor(const std::string& path);
// Adds a file named as the writers name it ('/' between folders, any case),
// lower case with '\' between folders, with its reader.
void AddStartupFile(CDemoSet& set, const std::string& writerPath, std::vector<uint8_t> bytes);

// The six item description files.
std::vector<SToolTextFile> DemoItemFiles();
// The characters, quests, sectors and locations.
std::vector<SToolTextFile> DemoWorldFiles();
// The world navigation mesh over the whole map, 0..2880 each way.
std::vector<uint8_t> DemoWorldNavMeshData();
// The army's uniform, which every character of faction 2 wears: a shirt, a
// vest and trousers on the character set's torso, vest and legs with
// textures of their own, so that a soldier shows apart from the squad at a
// glance.
constexpr int32_t kUniformShirtItem = 71;
constexpr int32_t kUniformTrousersItem = 72;
constexpr int32_t kUniformVestItem = 73;
// The player body file's lines of the uniform, for both genders.
std::string UniformBodyLines();
// Its textures under "textures\characters\".
std::vector<SToolDataFile> UniformTextures();

// What the game reads beside the level and the definitions: the physics
// materials, the terrain's and the sky's textures and the environment cube.
void AddStartupExtras(CDemoSet& set);

}  // namespace Tools::Demo
