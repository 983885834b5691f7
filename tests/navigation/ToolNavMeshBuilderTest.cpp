#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"
#include "tests/navigation/NavTestMesh.h"

namespace {

using namespace navtest;

std::vector<uint8_t> BuildRoom(EToolNavDoorSide door)
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, 120.0f, 120.0f, 0.0f);
    builder.AddRoom({30.0f, 0.0f, 30.0f}, {90.0f, 30.0f, 90.0f}, 4.0f, door, 14.0f);
    std::vector<uint8_t> tile;
    EXPECT_TRUE(builder.Build(tile));
    return tile;
}

TEST(ToolNavMeshBuilder, ARoomIsEnteredThroughItsDoorway)
{
    struct SCase {
        EToolNavDoorSide side;
        CMatVector3 doorway;
    };
    const SCase cases[] = {
        {EToolNavDoorSide::MinZ, {60.0f, 0.0f, 32.0f}},
        {EToolNavDoorSide::MaxX, {88.0f, 0.0f, 60.0f}},
        {EToolNavDoorSide::MaxZ, {60.0f, 0.0f, 88.0f}},
        {EToolNavDoorSide::MinX, {32.0f, 0.0f, 60.0f}},
    };
    const CMatVector3 outside(10.0f, 0.0f, 10.0f);
    const CMatVector3 inside(60.0f, 0.0f, 60.0f);
    for (const SCase& c : cases) {
        auto mesh = LoadTile(BuildRoom(c.side));
        CNavPath path(outside, inside);
        ASSERT_TRUE(mesh->FindPath(path, 7)) << int(c.side);
        EXPECT_FALSE(mesh->IsLineWalkable(outside, inside, 7)) << int(c.side);
        float nearest = 1e9f;
        for (const SNavPathPoint& point : path.GetPoints())
            nearest = MatMin(nearest, CMatVector3(point.position.x, 0.0f, point.position.z).Distance(c.doorway));
        EXPECT_LT(nearest, 8.0f) << int(c.side);
    }
    auto closed = LoadTile(BuildRoom(EToolNavDoorSide::None));
    EXPECT_FALSE(closed->IsReachable(outside, inside, 7));
    EXPECT_TRUE(closed->IsReachable(inside, CMatVector3(70.0f, 0.0f, 40.0f), 7));
}

TEST(ToolNavMeshBuilder, MarksSetAreaAndFlagsAndAOneWayLinkWorksOneWay)
{
    SToolNavBuildSettings settings;
    settings.groundArea = 4;
    settings.groundFlags = 1 | 2;
    CToolNavMeshBuilder builder(settings);
    builder.AddFloor(0.0f, 0.0f, 100.0f, 60.0f, 0.0f);
    builder.MarkArea({10.0f, -1.0f, 10.0f}, {30.0f, 2.0f, 30.0f}, 6, 1 | 16);
    builder.AddBox({60.0f, 0.0f, 20.0f}, {90.0f, 20.0f, 50.0f});
    builder.AddOffMeshLink({75.0f, 0.0f, 15.0f}, {75.0f, 20.0f, 26.0f}, 2.0f, 5, 3, 1, true);
    std::vector<uint8_t> tile;
    ASSERT_TRUE(builder.Build(tile));
    auto mesh = LoadTile(tile);

    uint32_t ref = 0;
    CMatVector3 position(20.0f, 0.0f, 20.0f);
    ASSERT_TRUE(mesh->FindNearestPoly(position, ref, 7, kNavVerticalSearchExtents));
    EXPECT_EQ(mesh->GetPolyArea(ref), 6);
    EXPECT_EQ(mesh->GetPolyFlags(ref), 1 | 16);
    position.Set(45.0f, 0.0f, 40.0f);
    ASSERT_TRUE(mesh->FindNearestPoly(position, ref, 7, kNavVerticalSearchExtents));
    EXPECT_EQ(mesh->GetPolyArea(ref), 4);
    EXPECT_EQ(mesh->GetPolyFlags(ref), 1 | 2);

    const CMatVector3 floor(75.0f, 0.0f, 5.0f);
    const CMatVector3 top(75.0f, 20.0f, 40.0f);
    CNavPath up(floor, top);
    ASSERT_TRUE(mesh->FindPath(up, 7));
    bool climbs = false;
    for (const SNavPathPoint& point : up.GetPoints()) {
        if (point.flags & kNavPathOffMesh) {
            climbs = true;
            uint32_t link = 0;
            CMatVector3 foot = point.position;
            EXPECT_TRUE(mesh->FindNearestPoly(foot, link, 7, CMatVector3(1.0f, 1.0f, 1.0f)));
        }
    }
    EXPECT_TRUE(climbs);
    EXPECT_FALSE(mesh->IsReachable(top, floor, 7));
}

TEST(ToolNavMeshBuilder, NothingToBuildFails)
{
    std::vector<uint8_t> tile(3);
    EXPECT_FALSE(CToolNavMeshBuilder().Build(tile));
    EXPECT_TRUE(tile.empty());
    std::vector<uint8_t> old;
    EXPECT_FALSE(ToolNavTileToVersion6(std::vector<uint8_t>(50, 0), old));
}

}  // namespace
