// A walled level for the AI's cover and attack-position searches: ground
// with a long wall and a pillar, as a navigation tile and as the matching
// physics boxes, and cover points beside the wall whose direction sectors
// are the angle the wall's face spans from each, written as a grid file.
// Characters and what they know are placed by the tests.
// Test data only; nothing here is part of the game.
#pragma once

#include "math/MatVector.h"
#include "tools/ToolGridWriter.h"
#include "tools/navigation/ToolLevelFixture.h"

#include <cstdint>
#include <vector>

class CNavMesh;

// Everything stands on ground at height y (the physics world's floor):
//  - the ground: x in [-45, 45], z in [-90, 90];
//  - the long wall: x in [-1, 1], z in [-30, 30], 30 high;
//  - the pillar: x in [-6, -2], z in [-79, -75], 30 high, south of the wall;
//  - ten cover points, 4 from the wall's faces: five west of it at
//    x = -5 and five east of it at x = 5, each at z = -24, -12, 0, 12, 24.
//    A west point's sectors hold the bearings toward +X up to the wall's
//    ends; an east point's run through pi (start above end).
namespace ToolWalledCoverFixture {

constexpr float kHalfX = 45.0f;
constexpr float kHalfZ = 90.0f;
constexpr float kHeight = 30.0f;
constexpr float kWallHalfThickness = 1.0f;
constexpr float kWallHalfLength = 30.0f;
// The pillar's corners in x and z.
constexpr float kPillarMinX = -6.0f;
constexpr float kPillarMaxX = -2.0f;
constexpr float kPillarMinZ = -79.0f;
constexpr float kPillarMaxZ = -75.0f;
// Cover points lie this far out from the wall's centre line.
constexpr float kCoverOffset = 5.0f;
constexpr float kCoverRows[5] = {-24.0f, -12.0f, 0.0f, 12.0f, 24.0f};
constexpr size_t kCoverPointCount = 10;

std::vector<uint8_t> NavigationTile(float y);
// The long wall and the pillar.
std::vector<ToolLevelFixture::SBox> PhysicsBoxes(float y);
// The wall face's angle seen from a point beside it, the same for the
// three stances (the wall is higher than a standing body); none for a
// point within the wall's thickness.
SToolGridPoint CoverPointAt(const CMatVector3& position);
// The same for any wall running along z: its centre line at x = wallX, its
// faces halfThickness either side, its ends at z = minZ and maxZ.
SToolGridPoint CoverPointBeside(const CMatVector3& position, float wallX, float halfThickness, float minZ,
                                float maxZ);
// The ten cover points: the west ones first, each side from south to north.
std::vector<SToolGridPoint> CoverPoints(float y);
// At most count points 5 apart (the grid's lattice) beside the wall, in
// rows from z = -30 northward, each row from x = -40 to 40 but for the
// wall's strip |x| < 5.
std::vector<SToolGridPoint> LatticePoints(float y, size_t count);
// The grid file body: the points grouped under the tile's polygon each
// lies on, the polygons in reference order. Empty when the tile does not
// load or a point lies off its mesh.
std::vector<uint8_t> GridData(const std::vector<uint8_t>& tile, const std::vector<SToolGridPoint>& points);
// The same over a mesh already loaded (any level's, not only this one).
std::vector<uint8_t> GridData(CNavMesh& mesh, const std::vector<SToolGridPoint>& points);

}  // namespace ToolWalledCoverFixture
