// A small tactical level and the strategic world whose sector it is, for the
// tests of the level instance, its route network and its saved state. What
// each piece must give is stated beside it.
// Test data only; nothing here is part of the game.
#pragma once

#include "math/MatVector.h"
#include "tools/ToolItemFiles.h"
#include "tools/ToolLogicSectionWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// The level "yard": ground x, z in [0, 200] at height 0, so its origin is
// (0, 0, 0).
//  - a house: walls x, z 20..80, 30 high, 2 thick, a doorway of 10 in the
//    wall at x = 80 (z 45..55) with door "1" in it (the doorway x 78..80 is
//    area 4 with flags 1 and 8, closed; the door faces across the wall, its
//    stand points 10 either side of the doorway);
//  - a platform x, z 140..170, 20 high, reached by ladder "ladder" (off-mesh
//    link 1 from (136, 0, 155) to (143, 20, 155));
//  - two route areas: "south" x 90..130, z 20..60 (on location 9) and
//    "north" x 90..130, z 120..160 (on location 10);
//  - posts (category 2 kind 0): four of value 0 near "south", one of value
//    2 near "north", a free place of value 1 named "Barkeep";
//  - spawn seeds (category 2 kind 1) at (10, 0, 190) and (190, 0, 10);
//  - a mine at (100, 0, 100); explosives spot "1" south of the platform
//    over a passage of its own (x 150..154, z 126..134, area 2);
//  - tanks (category 6 kind 2): "tank_south" nearest "south", "tank_north"
//    nearest "north"; a target dummy (kind 3);
//  - containers (category 8): "container_airmail" (kind 0), "2 crate"
//    (kind 0), "3 locker" (kind 1, value 5), "4 rack" (kind 2: none);
//  - trigger area "gate" (category 1) over the doorway; a decoration
//    (category 9, the door's leaf);
//  - paths: "patrol_south" (label "patrol_south", three points around
//    "south"), a free path labelled "Smuggler" (two points), and an empty
//    path "patrol_none".
namespace ToolLevelFixture {

constexpr const char* kLevelName = "yard";
constexpr float kSize = 200.0f;
constexpr int32_t kSectorId = 9;
constexpr int32_t kSouthLocationId = 9;
constexpr int32_t kNorthLocationId = 10;
constexpr uint32_t kLadderLinkId = 1;
constexpr uint32_t kCategoryCount = 10;
// The door object, and the leaf (category 9) its first id list names; the
// trigger "gate" names the door in its sixth.
constexpr uint32_t kDoorObjectId = 500;
constexpr uint32_t kDoorLeafObjectId = 600;
// The yard terrain's level decal the door's template ties to it (the day
// decal of the yard's visual part).
constexpr uint32_t kDoorGroundDecalId = 1;

// A solid box of the level's walls, by centre and half extents.
struct SBox {
    CMatVector3 centre;
    CMatVector3 halfExtents;
};

// The turn of a logic object by `yaw` about y: its x axis runs along
// (cos, 0, sin).
CMatMatrix33 YawRotation(float yaw);
// A logic object by its box's corner and extents, turned by `rotation`.
SToolLogicObject LogicBox(uint32_t id, const std::string& name, uint16_t category, uint16_t kind, uint16_t value,
                          const CMatVector3& corner, const CMatVector3& extents,
                          const CMatMatrix33& rotation = CMatMatrix33::Identity);
// A logic section of the fixtures' version carrying the navigation tile
// `tile` (no navigation data when it is empty), with no object yet.
SToolLogicSection SectionOver(const std::vector<uint8_t>& tile);

// The navigation tile of the level (a Detour tile; ToolNavMakeData wraps it).
std::vector<uint8_t> NavigationTile();
// The logic section: the navigation data, the objects and the paths.
SToolLogicSection LogicSection();
std::vector<uint8_t> LogicSectionData();
// The sector's setting, as a Sector block or a "map_" file holds it.
std::string SettingText();
// "levels\yard.ngrid": a cover point in each corner of the house.
std::vector<uint8_t> GridData();
// The walls of the house and the platform, as physics boxes.
std::vector<SBox> PhysicsBoxes();

// The world: ToolWorldFixture with the level's sector 9 "yard" (Area 420
// 120 20 20, so the anchor is (430, 130): the level's origin lies there
// and its z axis runs along the map's x), door 1 closed with lock 7 and
// crate 2 holding item 101 x3; location 9 "Yard South" (faction 0, map
// x 430..440, and a second rectangle that brings its position, (432.5,
// 135), inside the sector, so that a squad there enters the yard; room
// for a garrison of five) and
// location 10 "Yard North" (faction 2, map x 440..450).
// The level's "south" area lies on the first, "north" on the second. The
// characters file adds "Mutt", a neutral (faction 5) creature (Gender 2).
std::vector<SToolTextFile> WorldFiles();
// Writes WorldFiles, the world mesh, "configs/map_yard.txt" and the grid
// file below rootPath; false when a file cannot be written.
bool WriteFiles(const std::string& rootPath);

}  // namespace ToolLevelFixture
