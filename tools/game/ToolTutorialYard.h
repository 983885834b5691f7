// The tutorial level "levels\tutorial.lvl" of the demo data set: box-built
// parts joined by doors, in the order of the tutorial's lessons, holding
// every area, door, target dummy, character and container the tutorial
// looks up (game/TutorialNames.h). Ground x, z in [0, 200] at height 0, as
// the yard whose terrain, light and fog it takes. The plan, which the level
// holds turned half round about (100, 100) so that the start camera looks
// over it:
//  - the junkyard x 0..60 where the squad starts;
//  - the warehouse x 60..130, z 120..200 behind door 100, four rooms with
//    the low passage in the last two;
//  - the backyard x 130..200, z 100..200 behind door 101, four stands at
//    x 140 facing their dummies at x 190;
//  - the second backyard x 130..200, z 50..100 behind door 102;
//  - the bunker x 60..130, z 50..120 behind door 103, its back room
//    x 60..90 behind door 104;
//  - the training ground x 60..200, z 0..50 behind door 105, with the three
//    lesson doors' closets along its south wall, the hut x 170..200,
//    z 0..30 behind door 106.
// Test data only; nothing here is part of the game.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ToolLogicSectionWriter.h"
#include "tools/game/ToolEntityDescriptions.h"
#include "tools/game/ToolGameSection.h"
#include "tools/visual/ToolTemplateFiles.h"

namespace ToolTutorialYard {

constexpr float kWallHeight = 30.0f;
constexpr float kWallThickness = 2.0f;
constexpr float kDoorWidth = 10.0f;

// A box model the level's entities name: its template, its file name below
// "models\", its corners in the entity's own space, its colour and the
// physics material of its body ("" for a model without one).
struct SModel {
    uint32_t templateId;
    std::string name;
    std::array<float, 3> lo;
    std::array<float, 3> hi;
    std::array<float, 3> colour;
    std::string material;
};

// The models of walls, floors, roofs and door leaves, one per size.
std::vector<SModel> Models();
// The bodies of the walls, roofs and door leaves, so that the pointer's ray
// and the rules' rays meet them: one static box as the model's, under the
// model's template id. The floors lie flat on the ground and have none.
std::vector<Tools::STemplateRecord> Bodies();
// One description per model, under the model's template id, naming its
// body when it has one.
void AddDescriptions(Tools::SEntityDescriptionFile& file);

// The navigation tile over every part, each doorway marked closed (area 4,
// flags 1 and 8) as a closed door's is in a level's data.
std::vector<uint8_t> NavigationTile();
// The logic section: navigation data, areas (category 9), the five target
// dummies (category 6 kind 3), doors (category 6 kind 0) with their leaves,
// explosives spots, mines, containers, the characters' free places and the
// civilian's path.
SToolLogicSection LogicSection();
// The game section: walls, floors, roofs and door leaves.
Tools::SGameSection Section();
// The visual part: the yard's terrain, light and fog with the tutorial's
// own groups.
Tools::SLevelVisualRecord Visual();
// The whole level stream: the yard's terrain, light and fog with the
// tutorial's own groups ("building_…" and "roof_…"), and the game section.
std::vector<uint8_t> LevelBytes();
// "configs\map_tutorial.txt": the yard's map placement, the doors' states
// and the containers' contents.
std::string SettingText();
// "levels\tutorial.ngrid": cover points by the walls of every part.
std::vector<uint8_t> GridData();

// The level from above as it holds it (the plan turned): x, z rectangles of
// the walls' solid stretches, the roofed parts' floors with their colours,
// and the doorways; for the map's picture of it.
struct SPlanRect {
    float minX, minZ, maxX, maxZ;
    std::array<float, 3> colour;
};
struct SPlan {
    std::vector<SPlanRect> floors, walls, doorways;
};
SPlan Plan();

// The roof groups by part, so tests can hide one.
constexpr const char* kWarehouseRoofGroup = "roof_warehouse";
constexpr const char* kBunkerRoofGroup = "roof_bunker";
constexpr const char* kHutRoofGroup = "roof_hut";

// The yard's people besides the squad and the patients: a militiaman at
// his place (faction 1) and a civilian of "NPCType" 1 (faction 5) walking
// the path "walk".
constexpr const char* kMilitiaman = "Militiaman";
constexpr const char* kCivilian = "Scavenger";
constexpr const char* kCivilianPath = "walk";
constexpr int32_t kMilitiaFaction = 1;
constexpr int32_t kCivilianFaction = 5;
constexpr int32_t kCivilianNpcType = 1;

// The junkyard's crate, in reach from the start, and the item it holds.
constexpr const char* kJunkyardCrate = "04";
constexpr int16_t kJunkyardCrateItem = 100;

// The characters' lines the tutorial needs beside the set's own: the
// patients (faction 1), the militiaman and the civilian.
std::string CharacterText();
// The item definitions the tutorial's lessons name; the rifle's block is
// left open for the caller's "ResourceId" line.
std::string WeaponText();
std::string ItemText();

}  // namespace ToolTutorialYard
