// The nearest-polygon search gives, for every preset and search box, the
// polygon and point that Detour's own search over the whole box gives: on
// the mesh, beside it, in holes, on polygon edges and corners, and at
// heights where a polygon below and one beside both lie in the box.
#include "navigation/NavQueryFilter.h"
#include "tests/navigation/NavTestMesh.h"
#include "tools/navigation/ToolWorldNavMesh.h"

#include <recastnavigation/DetourNavMeshQuery.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace navtest;

// Detour's search over the whole box, with a filter made for the call.
bool DetourNearest(CNavMeshRECAST& mesh, CMatVector3& position, uint32_t& ref, int preset,
                   const CMatVector3& halfSize)
{
    dtQueryFilter filter;
    if (!NavMakeDetourFilter(preset, filter))
        return false;
    const float centre[3] = {position.x, position.y, position.z};
    const float extents[3] = {halfSize.x, halfSize.y, halfSize.z};
    float nearest[3];
    dtPolyRef found = 0;
    if (mesh.GetDetourQuery()->findNearestPoly(centre, extents, &filter, &found, nearest) != DT_SUCCESS ||
        found == 0)
        return false;
    position = CMatVector3(nearest[0], nearest[1], nearest[2]);
    ref = found;
    return true;
}

// Counts the points checked and where the answers part; reports the first
// few of those.
struct SComparison {
    int checked = 0;
    int found = 0;
    int differing = 0;

    void Check(CNavMeshRECAST& mesh, const CMatVector3& at, int preset, int extents)
    {
        const CMatVector3 halfSize = *NavSearchExtents(extents);
        CMatVector3 expected = at;
        uint32_t expectedRef = 0;
        const bool expectedFound = DetourNearest(mesh, expected, expectedRef, preset, halfSize);
        CMatVector3 actual = at;
        uint32_t actualRef = 0;
        const bool actualFound = mesh.FindNearestPolyWithExtents(actual, actualRef, preset, extents);
        ++checked;
        found += expectedFound ? 1 : 0;
        const bool same = actualFound == expectedFound && actualRef == expectedRef && actual.x == expected.x &&
                          actual.y == expected.y && actual.z == expected.z;
        if (same)
            return;
        if (++differing <= 5) {
            ADD_FAILURE() << "at (" << at.x << ", " << at.y << ", " << at.z << ") preset " << preset
                          << " extents " << extents << ": ref " << actualRef << " (" << actual.x << ", "
                          << actual.y << ", " << actual.z << "), Detour ref " << expectedRef << " ("
                          << expected.x << ", " << expected.y << ", " << expected.z << ")";
        }
    }
};

class CEdgePoints : public CNavMeshVisitor {
public:
    void VisitPolygon(uint32_t, const CMatVector3& centroid, const std::vector<CMatVector3>& vertices, uint8_t,
                      uint8_t, uint16_t) override
    {
        points.push_back(centroid);
        for (size_t i = 0; i < vertices.size(); ++i) {
            const CMatVector3& a = vertices[i];
            const CMatVector3& b = vertices[(i + 1) % vertices.size()];
            points.push_back(a);
            points.emplace_back(0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z));
        }
    }
    std::vector<CMatVector3> points;
};

// Every polygon's corners, edge middles and centre, and points around them
// at distances from a hair to a few units.
std::vector<CMatVector3> PointsAroundEdges(CNavMeshRECAST& mesh, const std::vector<float>& heights)
{
    CEdgePoints edges;
    mesh.VisitPolygons(edges);
    const float offsets[] = {0.0f, 0.01f, -0.01f, 0.6f, -0.6f, 1.3f, -1.3f, 1.9f, -2.1f, 2.7f, -3.5f};
    std::vector<CMatVector3> points;
    for (const CMatVector3& point : edges.points) {
        for (size_t i = 0; i < std::size(offsets); ++i) {
            const float dx = offsets[i];
            const float dz = offsets[(i * 3 + 1) % std::size(offsets)];
            for (float y : heights)
                points.emplace_back(point.x + dx, point.y + y, point.z + dz);
        }
    }
    return points;
}

TEST(NavNearestPoly, TheTestLevelGivesDetoursAnswerForEveryPresetAndBox)
{
    std::unique_ptr<CNavMeshRECAST> mesh = LoadTestLevel();
    SComparison comparison;
    // Heights: on the floor, between the floor and the platform and bridge
    // tops (20), on them, and above them.
    const float heights[] = {0.0f, 9.0f, 14.0f, 20.0f, 26.0f};
    for (float y : heights) {
        for (float x = -23.7f; x < 330.0f; x += 6.1f) {
            for (float z = -21.3f; z < 125.0f; z += 5.3f) {
                for (int extents = 0; extents < kNavSearchExtentsCount; ++extents)
                    comparison.Check(*mesh, CMatVector3(x, y, z), (extents % 2) != 0 ? 6 : 0, extents);
            }
        }
    }
    for (const CMatVector3& at : PointsAroundEdges(*mesh, {0.0f, 3.0f, 17.0f})) {
        for (int extents : {1, 4, 5, 9, 10})
            comparison.Check(*mesh, at, 7, extents);
    }
    EXPECT_EQ(comparison.differing, 0) << "of " << comparison.checked;
    // The table reaches both outcomes.
    EXPECT_GT(comparison.found, comparison.checked / 4);
    EXPECT_LT(comparison.found, comparison.checked);
}

TEST(NavNearestPoly, PillarHolesAndTheirEdgesGiveDetoursAnswer)
{
    std::unique_ptr<CNavMeshRECAST> mesh = LoadTile(BuildPillarTile(120.0f, 20.0f, 6.0f));
    SComparison comparison;
    for (float x = -9.1f; x < 130.0f; x += 1.7f) {
        for (float z = -8.3f; z < 130.0f; z += 2.3f) {
            for (int extents : {0, 1, 5, 7, 10})
                comparison.Check(*mesh, CMatVector3(x, 0.0f, z), 6, extents);
        }
    }
    for (const CMatVector3& at : PointsAroundEdges(*mesh, {0.0f}))
        comparison.Check(*mesh, at, 6, 1);
    EXPECT_EQ(comparison.differing, 0) << "of " << comparison.checked;
    EXPECT_LT(comparison.found, comparison.checked);
}

// Where the strategic map places a squad: preset 6 in a box 40 units about
// at height 0, over the map and past its edges.
TEST(NavNearestPoly, TheWorldMapSnapsSquadsAsDetourDoes)
{
    auto mesh = std::make_unique<CNavMeshRECAST>("world");
    ASSERT_TRUE(InitFromData(*mesh, ToolWorldNavMeshData()));
    SComparison comparison;
    for (float x = -47.3f; x < 690.0f; x += 3.7f) {
        for (float z = -45.1f; z < 690.0f; z += 4.9f)
            comparison.Check(*mesh, CMatVector3(x, 0.0f, z), 6, 1);
    }
    for (const CMatVector3& at : PointsAroundEdges(*mesh, {0.0f}))
        comparison.Check(*mesh, at, 6, 1);
    EXPECT_EQ(comparison.differing, 0) << "of " << comparison.checked;
    EXPECT_LT(comparison.found, comparison.checked);
}

// The leaves (or the inner nodes) of the search tree shrunk to the lower
// half of their boxes across x: Detour's search then misses polygons whose
// points lie near the centre.
std::vector<uint8_t> ShrinkTreeBoxes(const std::vector<uint8_t>& tile, bool leaves)
{
    CBaseMemoryStreamIn in(tile.data(), uint32_t(tile.size()), false, false);
    SNavTileHeader header;
    EXPECT_TRUE(NavReadTileHeader(in, header));
    const size_t treeAt = kNavTileHeaderSize + 12 * size_t(header.vertCount) + 32 * size_t(header.polyCount) +
                          12 * size_t(header.maxLinkCount) + 12 * size_t(header.detailMeshCount) +
                          12 * size_t(header.detailVertCount) + 4 * size_t(header.detailTriCount);
    std::vector<uint8_t> shrunk = tile;
    const auto u16 = [&](size_t at) { return uint16_t(shrunk[at] | (shrunk[at + 1] << 8)); };
    for (int n = 0; n < header.bvNodeCount; ++n) {
        const size_t at = treeAt + 16 * size_t(n);
        const int32_t index = int32_t(uint32_t(u16(at + 12)) | (uint32_t(u16(at + 14)) << 16));
        if ((index >= 0) != leaves)
            continue;
        const uint16_t min = u16(at);
        const uint16_t max = uint16_t(min + (u16(at + 6) - min) / 2);
        shrunk[at + 6] = uint8_t(max & 0xff);
        shrunk[at + 7] = uint8_t(max >> 8);
    }
    return shrunk;
}

TEST(NavNearestPoly, ATreeWhoseBoxesMissTheirPolygonsGivesDetoursAnswer)
{
    for (bool leaves : {true, false}) {
        std::unique_ptr<CNavMeshRECAST> mesh =
            LoadTile(ShrinkTreeBoxes(BuildPillarTile(120.0f, 20.0f, 6.0f), leaves));
        ASSERT_TRUE(mesh->IsReady());
        SComparison comparison;
        for (float x = -9.1f; x < 130.0f; x += 1.7f) {
            for (float z = -8.3f; z < 130.0f; z += 2.3f)
                comparison.Check(*mesh, CMatVector3(x, 0.0f, z), 6, 1);
        }
        EXPECT_EQ(comparison.differing, 0) << (leaves ? "leaves" : "inner nodes") << ", of " << comparison.checked;
        EXPECT_GT(comparison.found, 0);
    }
}

// The made filters are the presets: a filter made anew for each call finds
// what the mesh finds.
TEST(NavNearestPoly, EveryPresetFiltersAsAFilterMadeForTheCall)
{
    std::unique_ptr<CNavMeshRECAST> mesh = LoadTestLevel();
    SComparison comparison;
    for (int preset = 0; preset < kNavQueryFilterPresetCount; ++preset) {
        for (const SPatch& patch : kFlagPatches) {
            const CMatVector3 centre = PatchCentre(patch, 47.0f);
            for (float dx : {-7.0f, 0.0f, 7.0f})
                comparison.Check(*mesh, CMatVector3(centre.x + dx, centre.y, centre.z), preset, 0);
        }
        for (const SPatch& patch : kAreaPatches)
            comparison.Check(*mesh, PatchCentre(patch, 10.0f), preset, 7);
        comparison.Check(*mesh, kDoorA, preset, 5);
    }
    EXPECT_EQ(comparison.differing, 0) << "of " << comparison.checked;
}

}  // namespace
