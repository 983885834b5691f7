// The campaign's first level "demo01.lvl" and the strategic world around
// it: the player's base at the deployment point west of the sector, the
// sector whose map rectangle holds the level, and the enemy outpost inside
// it whose posts the level's route area carries.
// Test data only; nothing here is part of the game.
#pragma once

#include "tools/ToolItemFiles.h"
#include "tools/ToolLogicSectionWriter.h"
#include "tools/demodata/DemoDataSet.h"
#include "tools/game/ToolEntityDescriptions.h"
#include "tools/game/ToolGameSection.h"
#include "tools/visual/ToolTemplateFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tools::Demo::Campaign {

// The level file, as its sector names it and the game loads it under
// "levels\".
constexpr const char* kLevelFile = "demo01.lvl";
constexpr float kLevelSize = 200.0f;

// The sector (its title is main text 323 + this id) and its map rectangle:
// the level's origin, (0, 0, 0), lies on the rectangle's centre.
constexpr int32_t kSectorId = 20;
constexpr float kSectorRect[4] = {1080.0f, 1760.0f, 1120.0f, 1800.0f};  // left, top, right, bottom
// The new campaign's squad arrives here, inside "Base" and in no sector.
constexpr float kDeployment[2] = {1067.0f, 1786.0f};
constexpr int32_t kBaseLocationId = 20;
constexpr float kBaseRect[4] = {1057.0f, 1776.0f, 1077.0f, 1796.0f};
// The enemy outpost; its centre maps to level (x 100, z 100).
constexpr int32_t kOutpostLocationId = 21;
constexpr float kOutpostRect[4] = {1105.0f, 1785.0f, 1115.0f, 1795.0f};
// Their names are main texts 220 + id; their descriptions have ids of their
// own.
constexpr uint32_t kBaseDescriptionText = 511;
constexpr uint32_t kOutpostDescriptionText = 512;
// The road on the strategic map, from the base to the outpost.
constexpr float kRoadRect[4] = {1057.0f, 1782.0f, 1116.0f, 1794.0f};

// The world measures a metre as ten units, as the yard does: the house
// stands on x 70..130, z 90..140 (walls 30 high, 2 thick), its doorway (10
// wide, 24 high) in the wall at z 90 facing the road from the west edge
// (z 0).
constexpr float kHouseMin[2] = {70.0f, 90.0f};
constexpr float kHouseMax[2] = {130.0f, 140.0f};
constexpr float kWallHeight = 30.0f;
constexpr float kWallThickness = 2.0f;
constexpr float kDoorWidth = 10.0f;
constexpr float kDoorHeight = 24.0f;
// The three posts round the house (x, z): by the door, off its west corner,
// off its east side; each in sight of the road the squad comes in by.
constexpr float kPosts[3][2] = {{84.0f, 76.0f}, {58.0f, 86.0f}, {142.0f, 104.0f}};
// The two trees (x, z), their leaves' crowns from 32 to 66 up.
constexpr float kTrees[2][2] = {{34.0f, 104.0f}, {62.0f, 178.0f}};
constexpr float kCrownBase = 32.0f;
// The spawn seed on the west road.
constexpr float kEntry[2] = {100.0f, 12.0f};

// Door 1 (closed), crate 1 holding one medikit of the start kit.
constexpr uint32_t kDoorNumber = 1;
constexpr uint32_t kCrateNumber = 1;
constexpr uint32_t kCrateItem = 126;

// Entity keys of the placed objects (the door leaf's is the door's first
// id list, the house's are the group's).
constexpr uint32_t kWallsKey = 701;
constexpr uint32_t kRoofKey = 702;
constexpr uint32_t kDoorLeafKey = 703;
constexpr uint32_t kCrateKey = 704;
constexpr uint32_t kRockKey = 705;
constexpr uint32_t kLampKey = 706;
constexpr uint32_t kFenceKey = 707;
constexpr uint32_t kTreeKeys[2] = {708, 709};
constexpr const char* kHouseGroup = "building_outpost";
// The patch under the house (column 1, row 1 of the 2 x 2 terrain).
constexpr uint32_t kHousePatchId = 4;

// The route area around the house and the three posts in it.
constexpr uint32_t kAreaObjectId = 800;
constexpr uint32_t kPostObjectIds[3] = {801, 802, 803};
constexpr uint32_t kDoorObjectId = 810;
constexpr uint32_t kCrateObjectId = 811;
constexpr uint32_t kEntryObjectId = 812;

// The level's parts, each as the set writes it.
SLevelVisualRecord LevelVisual();
SToolLogicSection LogicSection();
SGameSection GameSection();
std::vector<uint8_t> LevelBytes();
// Each section's start in LevelBytes (the visual sections', then the game
// part's).
std::vector<uint32_t> SectionStarts();
std::vector<uint8_t> GridData();

// The sector and location entries the world files gain, and the sector's
// setting block (area, door, crate).
std::string SectorText();
std::string LocationText();
// The title of the sector in English.
constexpr const char* kSectorTitle = "Ferrow Ford outpost";

// The models of the level's objects in the set's template file, the
// bodies of the house's walls, roof and door leaf (under their models' ids)
// that the rays meet, their descriptions in "main.dsc", and their model
// files.
void AddTemplates(STemplateBlock& models);
void AddBodies(STemplateBlock& bodies);
void AddDescriptions(SEntityDescriptionFile& file);
// "levels\demo01.lvl", its grid and the textures the terrain names.
void AddFiles(CDemoSet& set);

}  // namespace Tools::Demo::Campaign
