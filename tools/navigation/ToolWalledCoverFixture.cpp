/*
 * Turns one small set of solids into a navigation tile and into physics boxes, and works out cover
 * directions from the wall's geometry instead of measuring them on the mesh. Grid data is made by
 * finding the polygon under each point, collecting the points by polygon reference and handing the
 * groups to the grid writer. The tile, the boxes and the points must be made with the same y, or
 * the points will not lie on the mesh the tile holds.
 */
#include "tools/navigation/ToolWalledCoverFixture.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "navigation/NavMeshRECAST.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <cmath>
#include <map>

namespace ToolWalledCoverFixture {

namespace {

// The polygon search's extents entry of one unit across and 15 up and down.
constexpr int kPolygonExtents = 3;

struct SSolid {
    CMatVector3 min;
    CMatVector3 max;
};

// The mesh and the physics both loop over this list, so a solid added here blocks in both.
std::vector<SSolid> Solids(float y)
{
    return {
        {CMatVector3(-kWallHalfThickness, y, -kWallHalfLength), CMatVector3(kWallHalfThickness, y + kHeight,
                                                                            kWallHalfLength)},
        {CMatVector3(kPillarMinX, y, kPillarMinZ), CMatVector3(kPillarMaxX, y + kHeight, kPillarMaxZ)},
    };
}

}  // namespace

std::vector<uint8_t> NavigationTile(float y)
{
    CToolNavMeshBuilder builder;
    // The builder's default agent radius of 3 is less than the 4 units between a wall face and a
    // cover point, which leaves the cover points room on walkable ground.
    builder.AddFloor(-kHalfX, -kHalfZ, kHalfX, kHalfZ, y);
    for (const SSolid& solid : Solids(y))
        builder.AddBox(solid.min, solid.max);
    return builder.BuildTile();
}

std::vector<ToolLevelFixture::SBox> PhysicsBoxes(float y)
{
    std::vector<ToolLevelFixture::SBox> boxes;
    for (const SSolid& solid : Solids(y)) {
        // Corners become centre and half size: with y = 0 the long wall gives centre (0, 15, 0)
        // and half (1, 15, 30).
        const CMatVector3 centre((solid.min.x + solid.max.x) * 0.5f, (solid.min.y + solid.max.y) * 0.5f,
                                 (solid.min.z + solid.max.z) * 0.5f);
        const CMatVector3 half((solid.max.x - solid.min.x) * 0.5f, (solid.max.y - solid.min.y) * 0.5f,
                               (solid.max.z - solid.min.z) * 0.5f);
        boxes.push_back({centre, half});
    }
    return boxes;
}

SToolGridPoint CoverPointAt(const CMatVector3& position)
{
    return CoverPointBeside(position, 0.0f, kWallHalfThickness, -kWallHalfLength, kWallHalfLength);
}

SToolGridPoint CoverPointBeside(const CMatVector3& position, float wallX, float halfThickness, float minZ,
                                float maxZ)
{
    SToolGridPoint point;
    point.position = position;
    const float x = position.x - wallX;
    // Such a point keeps its position but gets no sectors; past this test dx is never zero.
    if (std::fabs(x) <= halfThickness)
        return point;
    // The near face and the bearings of its two ends; seen from the east the
    // face lies around pi, so the sector runs from the north end through pi
    // to the south end.
    const float dx = (x < 0.0f ? -halfThickness : halfThickness) - x;
    // From (-5, y, 0) beside the long wall dx is 4, so south is atan2(-30, 4), about -1.438, and
    // north about 1.438.
    const float south = std::atan2(minZ - position.z, dx);
    const float north = std::atan2(maxZ - position.z, dx);
    // From (5, y, 0) dx is -4 and the pair is about (1.703, -1.703): the start above the end marks
    // a sector that runs through pi.
    const std::pair<float, float> sector = x < 0.0f ? std::make_pair(south, north) : std::make_pair(north, south);
    for (auto& ranges : point.ranges)
        ranges.push_back(sector);
    return point;
}

std::vector<SToolGridPoint> CoverPoints(float y)
{
    std::vector<SToolGridPoint> points;
    for (const float side : {-kCoverOffset, kCoverOffset})
        for (const float z : kCoverRows)
            points.push_back(CoverPointAt(CMatVector3(side, y, z)));
    return points;
}

std::vector<SToolGridPoint> LatticePoints(float y, size_t count)
{
    std::vector<SToolGridPoint> points;
    // Rows stop at z = 85 and each has 16 points, since only x = 0 falls in the wall's strip, so a
    // count above 384 still gives 384. Starting at -30 also keeps clear of the pillar.
    for (float z = -30.0f; z <= kHalfZ - 5.0f && points.size() < count; z += 5.0f)
        for (float x = -40.0f; x <= 40.0f && points.size() < count; x += 5.0f)
            if (std::fabs(x) >= kCoverOffset)
                points.push_back(CoverPointAt(CMatVector3(x, y, z)));
    return points;
}

std::vector<uint8_t> GridData(const std::vector<uint8_t>& tile, const std::vector<SToolGridPoint>& points)
{
    CNavMeshRECAST mesh("cover fixture");
    const std::vector<uint8_t> data = ToolNavMakeData(tile);
    CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
    CBaseProgress progress;
    // An empty tile, which is what a failed build returns, is turned away before the mesh tries to
    // load it.
    if (tile.empty() || !mesh.Init(in, progress))
        return {};
    return GridData(mesh, points);
}

std::vector<uint8_t> GridData(CNavMesh& mesh, const std::vector<SToolGridPoint>& points)
{
    // The map keeps its keys sorted, which gives the polygons their reference order whatever the
    // order of the points.
    std::map<uint32_t, SToolGridPolygon> polygons;
    for (const SToolGridPoint& point : points) {
        // The search works on a copy, so the grid stores the position exactly as given.
        CMatVector3 at = point.position;
        uint32_t ref = 0;
        // One point without a polygon gives up the whole grid, so a caller never gets a grid with
        // points left out.
        if (!mesh.FindNearestPolyWithExtents(at, ref, 0, kPolygonExtents))
            return {};
        polygons[ref].ref = ref;
        polygons[ref].points.push_back(point);
    }
    std::vector<SToolGridPolygon> list;
    for (auto& [ref, polygon] : polygons)
        list.push_back(std::move(polygon));
    return ToolMakeGrid(list);
}

}  // namespace ToolWalledCoverFixture
