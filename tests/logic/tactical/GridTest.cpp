// The cover-point grid: reading and writing grid files, the path-distance
// query, the inside test, the cover ranges of single directions, and the
// generation over a nav mesh and a physics world.
#include "TacticalTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/tactical/Grid.h"
#include "math/MatScalar.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "tools/ToolGridWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

float Radians(float degrees)
{
    return degrees * MatPi / 180.0f;
}

bool ReadGrid(CGrid& grid, const std::vector<uint8_t>& bytes)
{
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    return grid.Read(in);
}

std::vector<SToolGridPolygon> FixturePolygons()
{
    SToolGridPoint a;
    a.flags = 0x81;  // bits beside bit 0 are kept
    a.position = CMatVector3(1.5f, 2.5f, -3.0f);
    a.ranges[0] = {{-1.0f, 1.0f}};
    a.ranges[2] = {{2.5f, -2.5f}, {0.25f, 0.5f}};
    SToolGridPoint b;
    b.position = CMatVector3(7.0f, 0.0f, 8.0f);
    SToolGridPolygon first{17, {a, b}};
    SToolGridPolygon empty{4, {}};
    SToolGridPolygon last{0xFFFFFFF0u, {b}};
    return {first, empty, last};
}

}  // namespace

TEST(GridFile, FixtureLoadsWithEveryField)
{
    CTacticalLevel level;
    const std::vector<uint8_t> bytes = ToolMakeGrid(FixturePolygons());
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CGrid grid(*level.navMesh, in);
    ASSERT_TRUE(grid.IsLoaded());
    ASSERT_EQ(grid.GetPolygons().size(), 3u);
    const CGrid::SPolygonPoints* first = grid.GetPolygonPoints(17);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->points.size(), 2u);
    const CGridPoint& a = *first->points[0];
    EXPECT_EQ(a.flags, 0x81u);
    EXPECT_FLOAT_EQ(a.position.x, 1.5f);
    EXPECT_FLOAT_EQ(a.position.y, 2.5f);
    EXPECT_FLOAT_EQ(a.position.z, -3.0f);
    ASSERT_EQ(a.ranges[0].size(), 1u);
    EXPECT_TRUE(a.ranges[1].empty());
    ASSERT_EQ(a.ranges[2].size(), 2u);
    EXPECT_FLOAT_EQ(a.ranges[2][0].start, 2.5f);
    EXPECT_FLOAT_EQ(a.ranges[2][0].end, -2.5f);
    EXPECT_FLOAT_EQ(a.ranges[2][1].end, 0.5f);
    EXPECT_FLOAT_EQ(a.distance, 1000000.0f);
    EXPECT_FLOAT_EQ(first->points[1]->position.z, 8.0f);
    EXPECT_TRUE(grid.GetPolygonPoints(4)->points.empty());
    EXPECT_NE(grid.GetPolygonPoints(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(grid.GetPolygonPoints(5), nullptr);

    // Written back, the body is the same bytes.
    CBaseMemoryStreamOut out;
    grid.Write(out);
    EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell()),
              ToolMakeGrid({FixturePolygons()[1], FixturePolygons()[0], FixturePolygons()[2]}));
}

TEST(GridFile, EmptyFileAndRepeatedPolygons)
{
    CTacticalLevel level;
    CGrid grid(*level.navMesh);
    ASSERT_TRUE(ReadGrid(grid, ToolMakeGrid({})));
    EXPECT_TRUE(grid.GetPolygons().empty());
    std::vector<CGridPoint*> found;
    grid.FindPointsWithinPathDistance(CTacticalLevel::Floor(0, 0), 1000.0f, found, 0);
    EXPECT_TRUE(found.empty());

    std::vector<SToolGridPolygon> polygons = FixturePolygons();
    polygons.push_back(polygons[0]);
    polygons.back().points.resize(1);
    ASSERT_TRUE(ReadGrid(grid, ToolMakeGrid(polygons)));
    EXPECT_EQ(grid.GetPolygons().size(), 3u);
    EXPECT_EQ(grid.GetPolygonPoints(17)->points.size(), 1u);  // the later record
}

TEST(GridFile, DamagedFilesFailAndLeaveTheGridEmpty)
{
    CTacticalLevel level;
    const std::vector<uint8_t> bytes = ToolMakeGrid(FixturePolygons());
    for (size_t size = 0; size < bytes.size(); ++size) {
        CGrid grid(*level.navMesh);
        ASSERT_TRUE(ReadGrid(grid, ToolMakeGrid(FixturePolygons())));
        EXPECT_FALSE(ReadGrid(grid, std::vector<uint8_t>(bytes.begin(), bytes.begin() + size))) << size;
        EXPECT_TRUE(grid.GetPolygons().empty()) << size;
        EXPECT_FALSE(grid.IsLoaded());
    }

    struct SCase {
        const char* name;
        int64_t polygonCount;
        int64_t pointCount;
    };
    const SCase cases[] = {
        {"one polygon too many", 4, -1},
        {"four billion polygons", 0xFFFFFFFF, -1},
        {"one point too many", -1, 3},
        {"four billion points", -1, 0xFFFFFFFF},
    };
    for (const SCase& c : cases) {
        std::vector<SToolGridPolygon> polygons = FixturePolygons();
        polygons[0].pointCountOverride = c.pointCount;
        CGrid grid(*level.navMesh);
        EXPECT_FALSE(ReadGrid(grid, ToolMakeGrid(polygons, c.polygonCount))) << c.name;
        EXPECT_TRUE(grid.GetPolygons().empty()) << c.name;
    }
    // An interval count past the end of the file.
    std::vector<uint8_t> ranges = ToolMakeGrid({SToolGridPolygon{3, {SToolGridPoint()}}});
    ranges[12 + 16] = 200;
    CGrid grid(*level.navMesh);
    EXPECT_FALSE(ReadGrid(grid, ranges));
}

TEST(GridQuery, PathDistanceIsStrictlyBelowTheRadius)
{
    CTacticalLevel level;
    CMatVector3 centre = CTacticalLevel::Floor(10.0f, 10.0f);
    uint32_t ref = 0;
    ASSERT_TRUE(level.navMesh->FindNearestPolyWithExtents(centre, ref, 0, 3));
    // 5 from the centre (3-4-5), in the polygon the search starts in; and one
    // far away.
    SToolGridPoint near;
    near.position = CMatVector3(centre.x + 3.0f, centre.y, centre.z + 4.0f);
    SToolGridPoint farther;
    farther.position = CMatVector3(centre.x - 6.0f, centre.y, centre.z + 8.0f);  // 10
    CMatVector3 distant = CTacticalLevel::Floor(-90.0f, -90.0f);
    uint32_t distantRef = 0;
    ASSERT_TRUE(level.navMesh->FindNearestPolyWithExtents(distant, distantRef, 0, 3));
    ASSERT_NE(distantRef, ref);
    SToolGridPoint away;
    away.position = distant;
    CGrid grid(*level.navMesh);
    ASSERT_TRUE(ReadGrid(grid, ToolMakeGrid({{ref, {near, farther}}, {distantRef, {away}}})));

    struct SCase {
        float radius;
        size_t found;
    };
    const SCase cases[] = {{5.0f, 0}, {5.001f, 1}, {10.0f, 1}, {10.001f, 2}, {50.0f, 2}};
    for (const SCase& c : cases) {
        std::vector<CGridPoint*> found{nullptr};  // not cleared
        grid.FindPointsWithinPathDistance(centre, c.radius, found, 0);
        ASSERT_EQ(found.size(), 1 + c.found) << c.radius;
        EXPECT_EQ(found[0], nullptr);
        if (c.found > 0) {
            EXPECT_FLOAT_EQ(found[1]->distance, 5.0f);
        }
        if (c.found > 1) {
            EXPECT_FLOAT_EQ(found[2]->distance, 10.0f);
        }
    }
}

TEST(GridGeneration, InsideTest)
{
    // Wound as the nav mesh winds its polygons (seen from above, turning
    // from +z toward +x).
    const std::vector<CMatVector3> square{{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
    const std::vector<CMatVector3> reversed(square.rbegin(), square.rend());
    struct SCase {
        CMatVector3 point;
        const std::vector<CMatVector3>* polygon;
        bool inside;
    };
    const std::vector<CMatVector3> none;
    const SCase cases[] = {
        {{5, 0, 5}, &square, true},       {{0, 7, 0}, &square, true},  // a vertex, at any height
        {{10, 0, 10}, &square, true},     {{11, 0, 5}, &square, false},
        {{5, 0, -0.5f}, &square, false},  {{5, 0, 5}, &reversed, false},
        {{500, 0, 5}, &none, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CGrid::IsInsidePolygon(c.point, *c.polygon), c.inside) << c.point.x << " " << c.point.z;
}

TEST(GridGeneration, CoverRangesFromSingleDirections)
{
    struct SCase {
        const char* name;
        std::set<int32_t> covered;  // whole degrees, -175 .. 180
        std::vector<std::pair<float, float>> expected;  // degrees
    };
    std::set<int32_t> all;
    std::set<int32_t> front;
    for (int32_t d = -175; d <= 180; d += 5) {
        all.insert(d);
        if (d >= -90 && d < 90)
            front.insert(d);
    }
    std::set<int32_t> twoRuns{-60, -55, -50, -45, -40, 100, 105, 110, 115, 120, 125};
    const SCase cases[] = {
        {"everything", all, {{-90, 90}}},
        {"the front half only", front, {{-90, 90}}},
        {"nothing", {}, {}},
        {"a run of four", {0, 5, 10, 15}, {}},
        {"a run of five", {0, 5, 10, 15, 20}, {{0, 20}}},
        {"a run through pi", {170, 175, 180, -175, -170}, {{170, -170}}},
        {"two runs", twoRuns, {{-60, -40}, {100, 125}}},  // from -90 upward
        {"all but -90", [&] { auto s = all; s.erase(-90); return s; }(), {{-85, -95}}},
    };
    for (const SCase& c : cases) {
        const auto covered = [&](float angle) {
            int32_t degrees = int32_t(std::lround(angle * 180.0f / MatPi));
            if (degrees == -180)
                degrees = 180;
            return c.covered.count(degrees) != 0;
        };
        std::vector<SCoverRange> ranges;
        EXPECT_EQ(CGrid::ComputeCoverRanges(covered, ranges), !c.expected.empty()) << c.name;
        ASSERT_EQ(ranges.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_NEAR(ranges[i].start, MatWrapAngle(Radians(c.expected[i].first)), 1e-4f) << c.name;
            EXPECT_NEAR(ranges[i].end, MatWrapAngle(Radians(c.expected[i].second)), 1e-4f) << c.name;
        }
    }
}

namespace {

// Points expected from the generation: where, and their cover ranges.
struct SExpectedPoint {
    float x;
    float z;
    std::vector<std::pair<float, float>> ranges;  // degrees
    bool proneOnly = false;  // the ranges hold for prone; ducked and standing have none
};

}  // namespace

TEST(GridGeneration, PointsOverAFixtureMeshAndPhysicsWorld)
{
    CPskTestWorld physics;
    ASSERT_TRUE(physics.IsBuilt());
    // A U of three walls open toward -x around (140, 0): the whole front half
    // of the point inside is covered.
    CPskMain& main = physics.GetMain();
    CPskActorLayout* back = main.CreateActorLayout("u back", true, false, PSK_GROUP_SCENERY);
    back->AddBox(physics.GetMaterial("wall"), CMatVector3(2.0f, 15.0f, 20.0f), CMatMatrix43::Identity);
    CPskActorLayout* side = main.CreateActorLayout("u side", true, false, PSK_GROUP_SCENERY);
    side->AddBox(physics.GetMaterial("wall"), CMatVector3(9.0f, 15.0f, 2.0f), CMatMatrix43::Identity);
    const float y = CPskTestWorld::kFloorHeight + 15.0f;
    // A wall whose face (x = 187) is 2 from the point at 185: straight ahead
    // is too close to count, the directions 40 to 80 degrees to either side
    // are cover.
    // A wall 6 high (face x = 232): cover for a prone head (4 up), not for a
    // ducked one (7.5 up), and so none for ducked or standing.
    CPskActorLayout* low = main.CreateActorLayout("low wall", true, false, PSK_GROUP_SCENERY);
    low->AddBox(physics.GetMaterial("wall"), CMatVector3(2.0f, 3.0f, 20.0f), CMatMatrix43::Identity);
    CPskActor* walls[] = {
        main.CreateActor(low, CMatMatrix43(CMatMatrix33::Identity,
                                           CMatVector3(234.0f, CPskTestWorld::kFloorHeight + 3.0f, 0.0f))),
        main.CreateActor(back, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(189.0f, y, 0.0f))),
        main.CreateActor(back, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(150.0f, y, 0.0f))),
        main.CreateActor(side, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(139.0f, y, 10.0f))),
        main.CreateActor(side, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(139.0f, y, -10.0f))),
    };
    for (CPskActor* wall : walls)
        ASSERT_NE(wall, nullptr);

    // Six separate floors, each one polygon 2 inside its edges: before the
    // wall (x = 48), before the pane (x = -49.5), in the open, inside the U,
    // before the close wall and before the low wall. (A lattice point on a polygon's edge would
    // count as outside.)
    SToolNavBuildSettings settings;
    settings.agentRadius = 1.0f;
    CToolNavMeshBuilder builder(settings);
    const float h = CPskTestWorld::kFloorHeight;
    builder.AddFloor(36.0f, -10.0f, 49.0f, 10.0f, h);
    builder.AddFloor(-49.0f, -10.0f, -36.0f, 10.0f, h);
    builder.AddFloor(96.0f, -4.0f, 104.0f, 4.0f, h);
    builder.AddFloor(136.0f, -4.0f, 144.0f, 4.0f, h);
    builder.AddFloor(176.0f, -4.0f, 189.0f, 4.0f, h);
    builder.AddFloor(216.0f, -4.0f, 229.0f, 4.0f, h);
    const auto navMesh = TacticalTest::LoadMesh(builder);

    CGrid grid(*navMesh);
    navMesh->VisitPolygons(grid);

    // A face at distance d straight ahead covers the directions whose ray of
    // 15 reaches it, out to acos(d / 15), in whole steps of 5 degrees.
    std::vector<SExpectedPoint> expected;
    for (const float z : {-5.0f, 0.0f, 5.0f}) {
        expected.push_back({40.0f, z, {{-55, 55}}});    // d 8
        expected.push_back({45.0f, z, {{-75, 75}}});    // d 3
        expected.push_back({-45.0f, z, {{110, -110}}});  // d 4.5, through pi
        expected.push_back({-40.0f, z, {{130, -130}}});  // d 9.5
    }
    expected.push_back({140.0f, 0.0f, {{-90, 90}}});  // the whole front half
    expected.push_back({180.0f, 0.0f, {{-60, 60}}});  // d 7
    expected.push_back({185.0f, 0.0f, {{-80, -40}, {40, 80}}});  // d 2: hits within 2.5 are no cover
    expected.push_back({220.0f, 0.0f, {{-35, 35}}, true});  // d 12
    expected.push_back({225.0f, 0.0f, {{-60, 60}}, true});  // d 7

    size_t pointCount = 0;
    for (const auto& [ref, list] : grid.GetPolygons()) {
        for (const auto& point : list->points) {
            ++pointCount;
            const SExpectedPoint* match = nullptr;
            for (const SExpectedPoint& e : expected) {
                if (std::fabs(point->position.x - e.x) < 0.01f && std::fabs(point->position.z - e.z) < 0.01f)
                    match = &e;
            }
            ASSERT_NE(match, nullptr) << point->position.x << " " << point->position.z;
            EXPECT_NEAR(point->position.y, h, 0.6f);  // the mesh's cells are 0.5 high
            EXPECT_EQ(point->flags, CGridPoint::FLAG_COVER);
            for (int32_t stance = 0; stance < CGridPoint::STANCE_COUNT; ++stance) {
                const std::vector<SCoverRange>& ranges = point->ranges[stance];
                if (match->proneOnly && stance > 0) {
                    EXPECT_TRUE(ranges.empty()) << match->x << " " << stance;
                    continue;
                }
                ASSERT_EQ(ranges.size(), match->ranges.size()) << match->x << " " << match->z << " " << stance;
                for (size_t i = 0; i < ranges.size(); ++i) {
                    EXPECT_NEAR(ranges[i].start, MatWrapAngle(Radians(match->ranges[i].first)), 1e-4f)
                        << match->x << " " << match->z << " " << stance;
                    EXPECT_NEAR(ranges[i].end, MatWrapAngle(Radians(match->ranges[i].second)), 1e-4f)
                        << match->x << " " << match->z << " " << stance;
                }
            }
        }
    }
    EXPECT_EQ(pointCount, expected.size());
    EXPECT_EQ(grid.GetPolygons().size(), 5u);  // the floor in the open has no cover

    // Written and read again, the grid is the same.
    CBaseMemoryStreamOut out;
    grid.Write(out);
    CGrid reread(*navMesh);
    ASSERT_TRUE(ReadGrid(reread, std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell())));
    EXPECT_EQ(reread.GetPolygons().size(), grid.GetPolygons().size());

    for (CPskActor* wall : walls)
        wall->Release();
    back->Release();
    side->Release();
    low->Release();
}
