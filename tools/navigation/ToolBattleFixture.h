// The yard's sector grown into a battlefield for two AI sides: a long strip
// of ground with low walls before the south farm's posts and a field of
// walls on the way to them, cover points beside every wall in a grid file,
// and the route area that ties the posts to the south farm (location 9) of
// the fixture world. Loaded as the level "yard", so the world's sector and
// locations of ToolLevelFixture are its own.
// Test data only; nothing here is part of the game.
#pragma once

#include "math/MatVector.h"
#include "tools/ToolGridWriter.h"
#include "tools/ToolLogicSectionWriter.h"
#include "tools/navigation/ToolLevelFixture.h"

#include <cstdint>
#include <vector>

// Everything stands on ground at height kY (the physics test world's floor,
// whose wall, pane and terrain lie south of kMinZ):
//  - the ground: x in [kMinX, kMaxX], z in [kMinZ, kMaxZ], so the level's
//    origin is (kMinX, kY, kMinZ) and its west half lies on the south farm;
//  - the route area "south": x -170..-130, z 90..130;
//  - three posts (category 2 kind 0, value 0) at x = -140, z = 100, 110,
//    120, facing +x;
//  - spawn seeds (category 2 kind 1) at (-185, 70) and (185, 170);
//  - walls along z, 2 thick and 30 high: two before the posts (x = -126,
//    z 92..104 and 116..128) and three in the field (x = -40, z 80..100 and
//    120..140; x = 60, z 100..120);
//  - cover points 4 out from each wall's faces, every 6 along it;
//  - no tanks: a tank's turret shells only the human side's characters, and
//    neither side of this battle is that side.
namespace ToolBattleFixture {

constexpr float kY = 2.5f;
constexpr float kMinX = -200.0f;
constexpr float kMaxX = 200.0f;
constexpr float kMinZ = 50.0f;
constexpr float kMaxZ = 190.0f;
constexpr float kWallHeight = 30.0f;
constexpr float kWallHalfThickness = 1.0f;
constexpr float kCoverOffset = 4.0f;
constexpr size_t kPostCount = 3;

// A wall's centre line and ends.
struct SWall {
    float x;
    float minZ;
    float maxZ;
};
const std::vector<SWall>& Walls();
// The posts' places, in the order of the logic section.
std::vector<CMatVector3> Posts();
// The south area's centre.
CMatVector3 SouthCentre();

std::vector<uint8_t> NavigationTile();
SToolLogicSection LogicSection();
std::vector<uint8_t> LogicSectionData();
std::vector<ToolLevelFixture::SBox> PhysicsBoxes();
std::vector<SToolGridPoint> CoverPoints();
// "levels\yard.ngrid" of this level: the cover points under the tile's
// polygons. Empty when a point lies off the mesh.
std::vector<uint8_t> GridData();

}  // namespace ToolBattleFixture
