/*
 * Asks the navigation mesh for paths, nearest polygons, reachability, rays, wall distances and
 * circle searches, and compares the answers with known places of a test level. The query tests
 * load that level afresh through their fixture, while the last two tests build tiles of their own
 * to get a costly band of ground and a very large mesh. Most queries take the index of a filter
 * preset, which decides the polygons that count and what they cost. Several of them write to the
 * position, path or list passed in, so the tests hand over copies or prefilled values to see what
 * was changed.
 */
#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"
#include "tests/navigation/NavTestMesh.h"

#include <cmath>
#include <map>
#include <set>

namespace {

using namespace navtest;

constexpr float kTolerance = 1.0f;  // a cell

// The tolerance applies to each axis by itself: with 1, a point that is off by 1 on all three
// passes although it is 1.73 away.
void ExpectNear(const CMatVector3& actual, const CMatVector3& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Tells which way round a path went. Looking at the corner points is enough, because a straight
// piece reaches its greatest z at one of its two ends.
bool PassesZ(const CNavPath& path, float minZ)
{
    for (const SNavPathPoint& point : path.GetPoints()) {
        if (point.position.z > minZ)
            return true;
    }
    return false;
}

// Takes the position by value, as FindNearestPoly moves it onto the mesh. It uses EXPECT because
// GoogleTest's ASSERT macros cannot be used in a function that returns a value.
uint32_t RefAt(CNavMesh& mesh, CMatVector3 position)
{
    uint32_t ref = 0;
    EXPECT_TRUE(mesh.FindNearestPoly(position, ref, 7, kNavVerticalSearchExtents));
    return ref;
}

// Copies each polygon it is shown, vertices included, so that tests can go over them after the
// visit has ended.
class CCollectVisitor : public CNavMeshVisitor {
public:
    void VisitPolygon(uint32_t ref, const CMatVector3& centroid, const std::vector<CMatVector3>& vertices,
                      uint8_t area, uint8_t type, uint16_t flags) override
    {
        SPolygon polygon{ref, centroid, vertices, area, type, flags};
        polygons.push_back(polygon);
    }
    struct SPolygon {
        uint32_t ref;
        CMatVector3 centroid;
        std::vector<CMatVector3> vertices;
        uint8_t area;
        uint8_t type;
        uint16_t flags;
    };
    std::vector<SPolygon> polygons;
};

class NavMeshQuery : public ::testing::Test {
protected:
    std::unique_ptr<CNavMeshRECAST> mesh = LoadTestLevel();
};

TEST_F(NavMeshQuery, OpenGroundGivesTheStraightPathWithItsFlags)
{
    CNavPath path(CMatVector3(10.0f, 0.0f, 10.0f), CMatVector3(80.0f, 0.0f, 40.0f));
    ASSERT_TRUE(mesh->FindPath(path, 7));
    // Two points mean that the path has no corner: just the start and the end. The tests below
    // rely on the same count to recognise a straight way.
    ASSERT_EQ(path.GetCount(), 2u);
    EXPECT_EQ(path.GetPoint(0).flags, kNavPathStart);
    EXPECT_EQ(path.GetPoint(1).flags, kNavPathEnd);
    ExpectNear(path.GetPoint(0).position, CMatVector3(10.0f, 0.0f, 10.0f), kTolerance, "start");
    ExpectNear(path.GetPoint(1).position, CMatVector3(80.0f, 0.0f, 40.0f), kTolerance, "end");
}

TEST_F(NavMeshQuery, APathIntoAnUnreachableRegionFailsAndLeavesThePath)
{
    CNavPath path(kWestOpen, kIsland);
    // Detour alone would give a corridor to the nearest reachable polygon.
    EXPECT_FALSE(mesh->FindPath(path, 7));
    // These two points are the start and end given to the constructor; a failed search leaves them
    // as they were.
    ASSERT_EQ(path.GetCount(), 2u);
    EXPECT_EQ(path.GetPoint(1).position.x, kIsland.x);
    EXPECT_FALSE(mesh->IsReachable(kWestOpen, kIsland, 7));
    EXPECT_TRUE(mesh->IsReachable(kWestOpen, kEastOpen, 7));
    // Two points on the island do reach each other, so the failure above comes from the missing
    // connection and not from the island having no polygons.
    EXPECT_TRUE(mesh->IsReachable(kIsland, CMatVector3(290.0f, 0.0f, 40.0f), 7));
}

TEST_F(NavMeshQuery, PositionsFarAboveOrBelowTheMeshHaveNoPath)
{
    // 10 units up and down, give or take Detour's coarse bounds. (Below the
    // lowest floor Detour clamps the search into the tile: the case below is
    // inside the platform, 14 under its top.)
    const CMatVector3 cases[] = {{50.0f, 14.0f, 26.0f}, {40.0f, 6.0f, 80.0f}, {230.0f, 0.0f, 26.0f}};
    for (const CMatVector3& start : cases) {
        CNavPath path(start, kEastOpen);
        EXPECT_FALSE(mesh->FindPath(path, 7)) << start.y;
        EXPECT_FALSE(mesh->IsReachable(start, kEastOpen, 7)) << start.y;
    }
}

TEST_F(NavMeshQuery, PresetsThatExcludeFlag8RouteAroundTheClosedDoorway)
{
    struct SCase {
        int filter;
        bool throughDoorA;
    };
    // Preset 5 is left out, since it accepts none of the flags in the table of the next test. The
    // presets expected to go round are the ones that refuse the 1 | 8 ground there: 1, 3 and 4.
    const SCase cases[] = {{0, true}, {1, false}, {2, true}, {3, false}, {4, false}, {6, true}, {7, true}};
    for (const SCase& c : cases) {
        CNavPath path(kWestOpen, kEastOpen);
        ASSERT_TRUE(mesh->FindPath(path, c.filter)) << "preset " << c.filter;
        if (c.throughDoorA) {
            EXPECT_EQ(path.GetCount(), 2u) << "preset " << c.filter;
        } else {
            EXPECT_GT(path.GetCount(), 2u) << "preset " << c.filter;
            EXPECT_TRUE(PassesZ(path, 65.0f)) << "preset " << c.filter << " goes by doorway B";
        }
        EXPECT_EQ(path.GetPoint(0).flags, kNavPathStart);
        EXPECT_EQ(path.GetLastPoint().flags, kNavPathEnd);
    }
}

TEST_F(NavMeshQuery, EachPresetTestsItsPolygonFlags)
{
    // Which presets find a polygon on ground with the given flags.
    struct SCase {
        uint16_t flags;
        bool found[kNavQueryFilterPresetCount];
    };
    // The columns are the presets 0 to 7. In the last row, for example, presets 0, 2, 6 and 7 find
    // the ground and the rest do not.
    const SCase cases[] = {
        {1, {true, true, true, true, true, false, true, true}},
        {1 | 2, {true, true, true, false, true, false, true, true}},
        {1 | 4, {false, true, true, true, false, false, true, true}},
        {1 | 16, {true, true, false, true, true, false, true, true}},
        {1 | 8, {true, false, true, false, false, false, true, true}},
    };
    for (const SCase& c : cases) {
        // Flags that match no patch are tested on the open ground of kWestOpen.
        CMatVector3 where = kWestOpen;
        for (const SPatch& patch : kFlagPatches) {
            if (patch.flags == c.flags)
                where = PatchCentre(patch, 47.5f);
        }
        for (int preset = 0; preset < kNavQueryFilterPresetCount; ++preset) {
            // A fresh copy for each preset, because a successful search moves the position and
            // would shift the start of the next one.
            CMatVector3 position = where;
            uint32_t ref = 0;
            const bool found = mesh->FindNearestPoly(position, ref, preset, kNavVerticalSearchExtents);
            EXPECT_EQ(found, c.found[preset]) << "flags " << c.flags << " preset " << preset;
            if (found) {
                // Makes sure that the polygon found is the patch itself and not a neighbour with
                // other flags that the preset also accepts.
                EXPECT_EQ(mesh->GetPolyFlags(ref), c.flags);
            }
        }
    }
    CMatVector3 position = kWestOpen;
    uint32_t ref = 0;
    // The valid presets end at 7. An index on either side of the range must fail, even on ground
    // that other presets find.
    EXPECT_FALSE(mesh->FindNearestPoly(position, ref, 8, kNavVerticalSearchExtents));
    EXPECT_FALSE(mesh->FindNearestPoly(position, ref, -1, kNavVerticalSearchExtents));
}

TEST_F(NavMeshQuery, NearestPolyMovesThePositionOntoTheMesh)
{
    CMatVector3 position(50.0f, 5.0f, 26.0f);
    uint32_t ref = 0;
    ASSERT_TRUE(mesh->FindNearestPoly(position, ref, 7, kNavVerticalSearchExtents));
    EXPECT_NE(ref, 0u);
    EXPECT_NEAR(position.y, 0.0f, kTolerance);
    // The point is right above the mesh, so it drops straight down: y changes while x stays
    // exactly the same.
    EXPECT_EQ(position.x, 50.0f);

    // Beside the mesh: only a search box that reaches sideways finds it.
    CMatVector3 beside(-10.0f, 0.0f, 50.0f);
    // The last argument selects the size of the search box. A failed snap must leave the position
    // alone, which the next line checks before the wider box is tried.
    EXPECT_FALSE(mesh->SnapToMesh(beside, 7, 0));
    EXPECT_EQ(beside.x, -10.0f);
    EXPECT_TRUE(mesh->SnapToMesh(beside, 7, 1));
    EXPECT_GT(beside.x, 0.0f);
    CMatVector3 outside = beside;
    // The point is already on the mesh after the snap above, so only the index, one past the last
    // search box, can be the reason for the failure.
    EXPECT_FALSE(mesh->SnapToMesh(outside, 7, kNavSearchExtentsCount));
}

TEST_F(NavMeshQuery, AreasComeFromTheData)
{
    for (const SPatch& patch : kAreaPatches)
        EXPECT_EQ(mesh->GetAreaAt(PatchCentre(patch, 10.0f), 0), patch.area) << int(patch.area);
    EXPECT_EQ(mesh->GetAreaAt(kWestOpen, 0), 1);
    EXPECT_EQ(mesh->GetAreaAt(kDoorA, 0), 2);
    // Flag 4 ground is outside preset 0, so the area there is unknown.
    EXPECT_EQ(mesh->GetAreaAt(PatchCentre(kFlagPatches[1], 47.5f), 0), kNavInvalidArea);
    EXPECT_EQ(mesh->GetAreaAt(CMatVector3(50.0f, 30.0f, 26.0f), 0), kNavInvalidArea);
}

TEST_F(NavMeshQuery, AnInvalidReferenceHasArea7AndNoFlags)
{
    const uint32_t good = RefAt(*mesh, kWestOpen);
    // Four kinds of bad reference: zero, a good one with its top bit flipped, a good one moved far
    // on, and all bits set. Each must get the fixed answers below instead of the data of some
    // other polygon.
    const uint32_t invalid[] = {0u, good ^ 0x80000000u, good + 100000u, 0xFFFFFFFFu};
    for (uint32_t ref : invalid) {
        EXPECT_EQ(mesh->GetPolyArea(ref), 7) << ref;
        EXPECT_EQ(mesh->GetPolyFlags(ref), 0) << ref;
        EXPECT_EQ(mesh->GetOffMeshConnectionId(ref), 0u) << ref;
        float height = 0.0f;
        EXPECT_FALSE(mesh->GetPolyHeight(ref, kWestOpen, height, 0)) << ref;
    }
    EXPECT_EQ(mesh->GetPolyArea(good), 1);
    EXPECT_EQ(mesh->GetPolyFlags(good), kNavPolyWalkable);
}

TEST_F(NavMeshQuery, LadderPathsCarryTheOffMeshFlag)
{
    CNavPath path(CMatVector3(40.0f, 0.0f, 40.0f), kPlatformTop);
    ASSERT_TRUE(mesh->FindPath(path, 7));
    // Start, foot, top and end. The flag sits on the foot, the point where the path enters the
    // link.
    ASSERT_EQ(path.GetCount(), 4u);
    EXPECT_EQ(path.GetPoint(1).flags, kNavPathOffMesh);
    ExpectNear(path.GetPoint(1).position, CMatVector3(40.0f, 0.0f, 55.0f), kTolerance, "foot");
    ExpectNear(path.GetPoint(2).position, CMatVector3(40.0f, 20.0f, 66.0f), kTolerance, "top");
    EXPECT_EQ(path.GetPoint(3).flags, kNavPathEnd);
}

TEST_F(NavMeshQuery, APathWhoseLastTwoPointsShareXAndZLosesItsLastPoint)
{
    // Up the upright ladder onto the bridge: the top lies over the foot.
    CNavPath path(CMatVector3(140.0f, 0.0f, 30.0f), CMatVector3(140.0f, 20.0f, 78.0f));
    ASSERT_TRUE(mesh->FindPath(path, 7));
    EXPECT_EQ(path.GetLastPoint().flags, kNavPathOffMesh);
    EXPECT_NEAR(path.GetLastPoint().position.y, 0.0f, kTolerance);

    CNavPath beyond(CMatVector3(140.0f, 0.0f, 30.0f), CMatVector3(150.0f, 20.0f, 85.0f));
    ASSERT_TRUE(mesh->FindPath(beyond, 7));
    // Going on past the ladder's top brings two more points: the top, which is kept now that it is
    // no longer the last, and the new end.
    EXPECT_EQ(beyond.GetCount(), path.GetCount() + 2);
}

TEST_F(NavMeshQuery, OffMeshConnectionsAreFoundByUserId)
{
    CCollectVisitor visitor;
    mesh->VisitPolygons(visitor);
    std::set<uint32_t> ids;
    for (const auto& polygon : visitor.polygons) {
        const uint32_t id = mesh->GetOffMeshConnectionId(polygon.ref);
        // Type 1 marks the polygons that are links. The id must be nonzero for exactly those, so
        // ordinary ground can never be taken for a ladder.
        EXPECT_EQ(id != 0, polygon.type == 1);
        if (id != 0)
            ids.insert(id);
    }
    EXPECT_EQ(ids, (std::set<uint32_t>{kLadderId, kUprightLadderId}));

    std::vector<CMatVector3> ends;
    ASSERT_TRUE(mesh->GetOffMeshConnectionEnds(kLadderId, ends));
    ASSERT_EQ(ends.size(), 2u);
    ExpectNear(ends[0], CMatVector3(40.0f, 0.0f, 55.0f), 0.01f, "start");
    ExpectNear(ends[1], CMatVector3(40.0f, 20.0f, 66.0f), 0.01f, "end");
    // An unknown id fails and leaves the two ends from the call before in place.
    EXPECT_FALSE(mesh->GetOffMeshConnectionEnds(12345, ends));
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(NavMeshQuery, VisitingGivesEveryPolygonOnce)
{
    CCollectVisitor visitor;
    mesh->VisitPolygons(visitor);
    // The expected number comes from the header of the tile data, so the visit is not measured
    // against itself.
    SNavTileHeader header;
    ASSERT_EQ(NavCheckTileData(TestLevelTile().data(), uint32_t(TestLevelTile().size()), &header),
              ENavTileError::None);
    ASSERT_EQ(visitor.polygons.size(), size_t(header.polyCount));
    std::set<uint32_t> refs;
    for (const auto& polygon : visitor.polygons) {
        refs.insert(polygon.ref);
        EXPECT_EQ(polygon.vertices.size() == 2, polygon.type == 1);
        // The centroid is the plain average of the vertices, not weighted by area. For a link it
        // is the middle between its two ends.
        CMatVector3 sum;
        for (const CMatVector3& v : polygon.vertices)
            sum.Set(sum.x + v.x, sum.y + v.y, sum.z + v.z);
        ExpectNear(polygon.centroid, MatMultiplyVector3(sum, 1.0f / float(polygon.vertices.size())), 1e-3f,
                   "centroid");
        EXPECT_EQ(polygon.area, mesh->GetPolyArea(polygon.ref));
        EXPECT_EQ(polygon.flags, mesh->GetPolyFlags(polygon.ref));
    }
    // A set drops duplicates, so equal sizes mean that no reference came twice. Together with the
    // count above, each polygon was visited exactly once.
    EXPECT_EQ(refs.size(), visitor.polygons.size());
}

TEST_F(NavMeshQuery, LinesAndRaysStopAtWalls)
{
    const CMatVector3 west(50.0f, 0.0f, 50.0f);
    const CMatVector3 east(150.0f, 0.0f, 50.0f);
    EXPECT_FALSE(mesh->IsLineWalkable(west, east, 7));
    float fraction = -1.0f;
    EXPECT_FALSE(mesh->Raycast(west, east, fraction, 7));
    // The fraction is the share of the way covered before the hit: (95 - 50) / (150 - 50) = 0.45.
    EXPECT_NEAR(fraction, 0.45f, 0.02f);  // the wall's eroded side, x = 95

    EXPECT_TRUE(mesh->IsLineWalkable(kWestOpen, kEastOpen, 7));
    EXPECT_TRUE(mesh->Raycast(kWestOpen, kEastOpen, fraction, 7));
    EXPECT_EQ(fraction, 1.0f);
    // Through doorway A only where flag 8 is allowed.
    EXPECT_FALSE(mesh->IsLineWalkable(kWestOpen, kEastOpen, 1));

    // A negative value cannot be a result, so finding it again shows that a ray whose start has no
    // polygon under it writes nothing.
    fraction = -1.0f;
    EXPECT_FALSE(mesh->Raycast(CMatVector3(50.0f, 30.0f, 50.0f), east, fraction, 7));
    EXPECT_EQ(fraction, -1.0f);
}

TEST_F(NavMeshQuery, WallDistanceAndHeights)
{
    float distance = 0.0f;
    CMatVector3 hit, normal;
    ASSERT_TRUE(mesh->FindDistanceToWall(CMatVector3(10.0f, 0.0f, 40.0f), distance, hit, normal, 50.0f, 7));
    EXPECT_NEAR(distance, 7.0f, kTolerance);  // the floor's edge at x = 0, eroded to 3
    EXPECT_NEAR(hit.x, 3.0f, kTolerance);
    // The normal points away from the wall towards the asking point, so with the wall at the lower
    // x it is +x.
    EXPECT_NEAR(normal.x, 1.0f, 0.05f);
    float shortForm = 0.0f;
    ASSERT_TRUE(mesh->FindDistanceToWall(CMatVector3(10.0f, 0.0f, 40.0f), shortForm, 50.0f, 7));
    EXPECT_EQ(shortForm, distance);
    EXPECT_FALSE(mesh->FindDistanceToWall(CMatVector3(10.0f, 50.0f, 40.0f), shortForm, 50.0f, 7));
    // No wall within the radius: the radius, the point itself, no normal.
    hit = normal = CMatVector3(99.0f, 99.0f, 99.0f);
    // The wall is 7 away and the radius is 2, so the search ends empty-handed but still succeeds.
    // The 99s put in before prove that the hit and the normal were written.
    ASSERT_TRUE(mesh->FindDistanceToWall(CMatVector3(10.0f, 0.0f, 40.0f), distance, hit, normal, 2.0f, 7));
    EXPECT_EQ(distance, 2.0f);
    EXPECT_NEAR(hit.x, 10.0f, kTolerance);
    EXPECT_NEAR(hit.z, 40.0f, kTolerance);
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.y, 0.0f);
    EXPECT_EQ(normal.z, 0.0f);

    float height = -1.0f;
    ASSERT_TRUE(mesh->GetPolyHeight(RefAt(*mesh, kWestOpen), kWestOpen, height, 7));
    EXPECT_NEAR(height, 0.0f, kTolerance);
    ASSERT_TRUE(mesh->GetPolyHeight(RefAt(*mesh, kPlatformTop), kPlatformTop, height, 7));
    EXPECT_NEAR(height, 20.0f, kTolerance);

    CMatVector3 min, max;
    mesh->GetBounds(min, max);
    EXPECT_NEAR(min.x, 0.0f, kTolerance);
    EXPECT_NEAR(max.x, 300.0f, kTolerance);
    EXPECT_NEAR(max.z, 100.0f, kTolerance);
    EXPECT_EQ(mesh->GetMinXZ().x, min.x);
    // The flat bounds are two-component vectors, so their y holds the world's z.
    EXPECT_EQ(mesh->GetMinXZ().y, min.z);
    EXPECT_EQ(mesh->GetMaxXZ().x, max.x);
    EXPECT_EQ(mesh->GetMaxXZ().y, max.z);
}

TEST_F(NavMeshQuery, CircleSearchGivesCostsAndEntryPoints)
{
    CCollectVisitor visitor;
    mesh->VisitPolygons(visitor);
    // Holds pointers into the visitor's vector, which must not grow after this point or they would
    // dangle.
    std::map<uint32_t, const CCollectVisitor::SPolygon*> byRef;
    std::vector<CMatVector3> linkEnds;
    for (const auto& polygon : visitor.polygons) {
        byRef[polygon.ref] = &polygon;
        if (polygon.type == 1)
            linkEnds.insert(linkEnds.end(), polygon.vertices.begin(), polygon.vertices.end());
    }
    // The entry of a polygon is the middle of the edge the search came in
    // through; across a link, the portal is the link's end.
    const auto isEntryOf = [&](const CMatVector3& entry, const CCollectVisitor::SPolygon& polygon) {
        for (const CMatVector3& end : linkEnds) {
            if (entry.Distance(end) < 1e-3f)
                return true;
        }
        const size_t n = polygon.vertices.size();
        // The loop condition skips links, which have two ends and no edges to cross. The modulo
        // joins the last vertex to the first, so the closing edge is tried as well.
        for (size_t j = 0; polygon.type == 0 && j < n; ++j) {
            const CMatVector3& a = polygon.vertices[j];
            const CMatVector3& b = polygon.vertices[(j + 1) % n];
            const CMatVector3 middle(0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z));
            if (entry.Distance(middle) < 1e-3f)
                return true;
        }
        return false;
    };

    std::vector<SNavPolyHit> hits;
    // The list starts with a stale entry. The search has to replace it, as the first hit is
    // expected to be the polygon under the centre.
    hits.push_back(SNavPolyHit());
    // Round the ladder's foot, so that the search also crosses the link.
    const CMatVector3 centre(30.0f, 0.5f, 45.0f);
    mesh->FindPolysAroundCircle(hits, centre, 30.0f, 7, false);
    ASSERT_GT(hits.size(), 1u);
    EXPECT_EQ(hits[0].ref, RefAt(*mesh, centre));
    EXPECT_EQ(hits[0].cost, 0.0f);
    ExpectNear(hits[0].entry, centre, 0.0f, "start");
    int links = 0;
    for (size_t i = 1; i < hits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(hits[i].cost, 0.0f);
        // Asserted before the lookup, because operator[] would add a null pointer for an unknown
        // reference and the next line would follow it.
        ASSERT_EQ(byRef.count(hits[i].ref), 1u);
        const CCollectVisitor::SPolygon& polygon = *byRef[hits[i].ref];
        links += polygon.type == 1 ? 1 : 0;
        EXPECT_TRUE(isEntryOf(hits[i].entry, polygon))
            << hits[i].entry.x << " " << hits[i].entry.y << " " << hits[i].entry.z;
    }
    // The other ladder stands at x = 140, far outside a radius of 30 round x = 30, so one link is
    // all that can be met.
    EXPECT_EQ(links, 1);
    mesh->FindPolysAroundCircle(hits, CMatVector3(50.0f, 40.0f, 30.0f), 30.0f, 7, false);
    // A centre with no polygon near it must empty the list rather than keep the hits of the last
    // search.
    EXPECT_TRUE(hits.empty());
}

TEST(NavMeshCosts, AnExpensiveAreaIsWalkedAroundWhenItsCostSaysSo)
{
    // A band of area 3 lies across the straight way, with a gap of plain
    // ground (area 1) at its end. Area 3 costs 5 times area 1 in presets 0 to
    // 5, 1.2 times in preset 6 and the same in preset 7.
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, 100.0f, 70.0f, 0.0f);
    // The band covers x 40 to 60 and z 0 to 50. Straight across costs 40 + 20 x 5 = 140 in presets
    // 0 and 3, while the way round its end is about 109 long and wins. In preset 6 the straight
    // way costs 40 + 20 x 1.2 = 64 and is taken.
    builder.MarkArea({40.0f, -1.0f, 0.0f}, {60.0f, 2.0f, 50.0f}, 3, 1);
    std::vector<uint8_t> tile;
    ASSERT_TRUE(builder.Build(tile));
    auto mesh = LoadTile(tile);
    const CMatVector3 start(20.0f, 0.0f, 10.0f);
    const CMatVector3 end(80.0f, 0.0f, 10.0f);
    struct SCase {
        int filter;
        bool around;
    };
    for (const SCase& c : {SCase{0, true}, SCase{3, true}, SCase{6, false}, SCase{7, false}}) {
        SCOPED_TRACE(c.filter);
        CNavPath path(start, end);
        ASSERT_TRUE(mesh->FindPath(path, c.filter));
        if (c.around) {
            EXPECT_TRUE(PassesZ(path, 49.0f));
            EXPECT_GT(path.GetLength(), 90.0f);
        } else {
            EXPECT_EQ(path.GetCount(), 2u);
            EXPECT_NEAR(path.GetLength(), 60.0f, kTolerance);
        }
    }
}

TEST(NavMeshLarge, CircleSearchesKeepWhatFitsWhenThereIsMore)
{
    static const std::vector<uint8_t> tile = BuildPillarTile(400.0f, 20.0f, 5.0f);
    auto mesh = LoadTile(tile);
    SNavTileHeader header;
    ASSERT_EQ(NavCheckTileData(tile.data(), uint32_t(tile.size()), &header), ENavTileError::None);
    // The level must hold more polygons than the limit, or the limited search below would never
    // run into it.
    ASSERT_GT(header.polyCount, CNavMeshRECAST::kMaxCirclePolys);

    std::vector<SNavPolyHit> hits;
    const CMatVector3 centre(10.0f, 0.0f, 10.0f);
    // With false as the last argument the list is cut off at kMaxCirclePolys. With true, the same
    // circle returns all the polygons of the tile.
    mesh->FindPolysAroundCircle(hits, centre, 1000.0f, 7, false);
    EXPECT_EQ(hits.size(), size_t(CNavMeshRECAST::kMaxCirclePolys));
    mesh->FindPolysAroundCircle(hits, centre, 1000.0f, 7, true);
    EXPECT_EQ(hits.size(), size_t(header.polyCount));

    // Marking reaches the whole level, however large.
    ASSERT_TRUE(mesh->MarkConnectedPolys(centre, 7, kNavPolyMarked));
    CNavPath path(centre, CMatVector3(390.0f, 0.0f, 390.0f));
    // Preset 5 refuses the unmarked ground in the table further up, so a path from one corner to
    // the opposite one exists only if the marks got all the way across.
    EXPECT_TRUE(mesh->FindPath(path, 5));
}

}  // namespace
