/*
 * Checks that stored navigation tiles are accepted, converted or refused correctly, working on raw
 * bytes so that a single field can be spoiled. Small readers and writers, with LayOut turning the
 * header's counts into section offsets, let the case tables break copies of good tiles. Those
 * copies go both to NavCheckTileData and, wrapped in a container, to a mesh's Init, and the two
 * must agree. The test level is one shared static tile, so edits are made on copies of it. Offsets
 * follow the version-7 header and must be worked out anew once a count changes or bytes are taken
 * out.
 */
#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"
#include "tests/navigation/NavTestMesh.h"
#include "tests/support/ReportingStream.h"

#include "tools/navigation/ToolWorldNavMesh.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace {

using namespace navtest;

// Offsets of the version-7 header fields and sections.
constexpr size_t kVersionAt = 4;
// From here on the offsets count in the four-byte layer field at 16, which version 6 lacks. They
// therefore fit version-7 tiles; in a version-6 tile the polygon count lies at 20 instead of 24.
constexpr size_t kPolyCountAt = 24;
constexpr size_t kVertCountAt = 28;
constexpr size_t kMaxLinkCountAt = 32;
constexpr size_t kDetailMeshCountAt = 36;
constexpr size_t kBvNodeCountAt = 48;
constexpr size_t kOffMeshConCountAt = 52;
constexpr size_t kOffMeshBaseAt = 56;
constexpr size_t kBminAt = 72;
constexpr size_t kBmaxAt = 84;

// Copies the bytes because a field need not be aligned for its type inside the vector. Nothing
// checks the offset: the four bytes from it on must exist.
int32_t GetInt(const std::vector<uint8_t>& tile, size_t at)
{
    int32_t value;
    std::memcpy(&value, &tile[at], 4);
    return value;
}

void PutInt(std::vector<uint8_t>& tile, size_t at, int32_t value)
{
    std::memcpy(&tile[at], &value, 4);
}

float GetFloat(const std::vector<uint8_t>& tile, size_t at)
{
    float value;
    std::memcpy(&value, &tile[at], 4);
    return value;
}

void PutFloat(std::vector<uint8_t>& tile, size_t at, float value)
{
    std::memcpy(&tile[at], &value, 4);
}

// For the 16-bit fields: corner indices, neighbours, tree bounds and a connection's polygon. The
// value is cut to 16 bits by the callers' casts, so a count passed here has to fit.
void PutShort(std::vector<uint8_t>& tile, size_t at, uint16_t value)
{
    std::memcpy(&tile[at], &value, 2);
}

// Byte offsets of sections from the start of the tile. The vertices need no field, as they begin
// right behind the header, and the links are only stepped over.
struct SLayout {
    size_t polys;
    size_t detailMeshes;
    size_t detailVerts;
    size_t detailTris;
    size_t bvTree;
    size_t offMeshCons;
};

// The sections lie back to back, so each start is the one before plus element size times count.
// With 10 vertices the polygons start 120 bytes after the header. The counts are taken from the
// tile as it stands, so a changed count moves the offsets of the sections after it even though no
// bytes moved; a case that needs an offset must find it before such an edit.
SLayout LayOut(const std::vector<uint8_t>& tile)
{
    SLayout l;
    const size_t verts = kNavTileHeaderSize;
    l.polys = verts + 12 * size_t(GetInt(tile, kVertCountAt));
    const size_t links = l.polys + 32 * size_t(GetInt(tile, kPolyCountAt));
    l.detailMeshes = links + 12 * size_t(GetInt(tile, kMaxLinkCountAt));
    l.detailVerts = l.detailMeshes + 12 * size_t(GetInt(tile, kDetailMeshCountAt));
    // 40 and 44 are the header offsets of the detail vertex count and the detail triangle count. A
    // detail vertex is three floats, 12 bytes; a detail triangle is four bytes, three corners and
    // its edge marks.
    l.detailTris = l.detailVerts + 12 * size_t(GetInt(tile, 40));
    l.bvTree = l.detailTris + 4 * size_t(GetInt(tile, 44));
    l.offMeshCons = l.bvTree + 16 * size_t(GetInt(tile, kBvNodeCountAt));
    return l;
}

// The stored neighbour field of the first internal edge of a ground polygon.
size_t FirstInternalEdge(const std::vector<uint8_t>& tile)
{
    // A polygon takes 32 bytes: a link index, six 16-bit corners from byte 4, six 16-bit
    // neighbours from byte 16, flags at 28, the corner count at 30, and area and type packed into
    // byte 31.
    const size_t polys = LayOut(tile).polys;
    for (int32_t i = 0; i < GetInt(tile, kPolyCountAt); ++i) {
        const size_t poly = polys + 32 * size_t(i);
        for (int j = 0; j < tile[poly + 30]; ++j) {
            // A neighbour is stored low byte first as polygon index plus one, so 0 means a border
            // edge. The top bit marks an edge that leads to another tile, which is not internal
            // either.
            const uint16_t nei = uint16_t(tile[poly + 16 + 2 * j] | (tile[poly + 17 + 2 * j] << 8));
            if (nei != 0 && !(nei & 0x8000))
                return poly + 16 + 2 * size_t(j);
        }
    }
    // No internal edge was found. Offset 0 is the tile's magic, so callers must pass a tile with
    // at least two joined polygons.
    return 0;
}

// Search-tree nodes: six u16 bounds, then a leaf's polygon or minus an inner
// node's skip.
size_t NodeAt(const std::vector<uint8_t>& tile, int32_t node)
{
    // Depends on the counts of the sections before the tree but not on the node count, so it stays
    // right while nodes are being dropped.
    return LayOut(tile).bvTree + 16 * size_t(node);
}

int32_t NodeIndex(const std::vector<uint8_t>& tile, int32_t node)
{
    return GetInt(tile, NodeAt(tile, node) + 12);
}

// Bounds 0 to 2 are the minimum x, y and z, and 3 to 5 the maximum. They are quantised steps from
// the tile's lower corner, not world units.
uint16_t NodeBound(const std::vector<uint8_t>& tile, int32_t node, int bound)
{
    const size_t at = NodeAt(tile, node) + 2 * size_t(bound);
    return uint16_t(tile[at] | (tile[at + 1] << 8));
}

// The first leaf from the given node on.
int32_t LeafFrom(const std::vector<uint8_t>& tile, int32_t node)
{
    // Inner nodes hold a negative number. The zeroed spare node at the end reads as a leaf of
    // polygon 0 and so would stop the walk too; the start must lie inside the tree.
    while (NodeIndex(tile, node) < 0)
        ++node;
    return node;
}

// Takes nodes out of the stored tree, closing the gap.
void DropNodes(std::vector<uint8_t>& tile, int32_t first, int32_t count)
{
    // The offset is taken before anything moves. Erasing the bytes and lowering the count belong
    // together: with only one of them done, LayOut would place the off-mesh connections behind the
    // tree 16 bytes off for every dropped node.
    const auto at = tile.begin() + std::ptrdiff_t(NodeAt(tile, first));
    tile.erase(at, at + 16 * std::ptrdiff_t(count));
    PutInt(tile, kBvNodeCountAt, GetInt(tile, kBvNodeCountAt) - count);
}

// What Detour is given of a tile the builder made: the tree without its
// zeroed last node.
std::vector<uint8_t> WithoutSpareNode(std::vector<uint8_t> tile)
{
    // The tile comes in by value, so the caller's tile keeps its spare node.
    DropNodes(tile, GetInt(tile, kBvNodeCountAt) - 1, 1);
    return tile;
}

// Compares exactly, with no tolerance, flags included. That is fair because both versions are
// expected to reach Detour as the same bytes and so give the same arithmetic.
bool PathsEqual(const CNavPath& a, const CNavPath& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (uint32_t i = 0; i < a.GetCount(); ++i) {
        if (a.GetPoint(i).flags != b.GetPoint(i).flags ||
            a.GetPoint(i).position.Distance(b.GetPoint(i).position) != 0.0f)
            return false;
    }
    return true;
}

TEST(NavTileData, TheBuiltTileIsVersion7AndPassesItsChecks)
{
    const std::vector<uint8_t>& tile = TestLevelTile();
    SNavTileHeader header;
    ASSERT_EQ(NavCheckTileData(tile.data(), uint32_t(tile.size()), &header), ENavTileError::None);
    EXPECT_EQ(header.magic, kNavTileMagic);
    EXPECT_EQ(header.version, kNavTileVersion);
    // The level's two ladders. Each also has a polygon of its own, which the polygon count
    // includes.
    EXPECT_EQ(header.offMeshConCount, 2);
    EXPECT_GT(header.polyCount, 20);
    // The magic is stored little-endian: "VAND".
    EXPECT_EQ(std::string(tile.begin(), tile.begin() + 4), "VAND");
}

TEST(NavTileData, Version6IsTheVersion7LayoutWithoutTheLayer)
{
    const std::vector<uint8_t>& tile = TestLevelTile();
    std::vector<uint8_t> old;
    ASSERT_TRUE(ToolNavTileToVersion6(tile, old));
    ASSERT_EQ(old.size(), tile.size() - 4);
    EXPECT_EQ(GetInt(old, kVersionAt), 6);
    // The two layouts are compared in two pieces around the layer. Bytes 8 to 15 sit at the same
    // place in both; version 7 then has the layer at 16 to 19, so its byte 20 must equal byte 16
    // of version 6, and so on to the end.
    EXPECT_EQ(std::memcmp(old.data() + 8, tile.data() + 8, 8), 0);    // x, y
    EXPECT_EQ(std::memcmp(old.data() + 16, tile.data() + 20, old.size() - 16), 0);
    SNavTileHeader header;
    ASSERT_EQ(NavCheckTileData(old.data(), uint32_t(old.size()), &header), ENavTileError::None);
    EXPECT_EQ(header.version, 6);
    EXPECT_EQ(header.layer, 0);

    int size = 0;
    // Starts as an error so that the check for None below shows the call itself reported success.
    ENavTileError error = ENavTileError::BadCount;
    unsigned char* widened = NavMakeDetourTileData(old.data(), uint32_t(old.size()), size, error);
    ASSERT_NE(widened, nullptr);
    EXPECT_EQ(error, ENavTileError::None);
    // The converted copy must match the version-7 tile byte for byte, version and layer included,
    // apart from the last tree node, which is left out of what Detour is given.
    const std::vector<uint8_t> expected = WithoutSpareNode(tile);
    ASSERT_EQ(size_t(size), expected.size());
    EXPECT_EQ(std::memcmp(widened, expected.data(), expected.size()), 0);
    // The buffer comes from Detour's allocator and belongs to the caller here, so it has to go
    // back through dtFree, not delete or free.
    dtFree(widened);
}

TEST(NavTileData, MissingOutlineMarksOfDetailTrianglesAreMadeAgain)
{
    const std::vector<uint8_t>& tile = TestLevelTile();
    std::vector<uint8_t> unmarked = tile;
    const SLayout layout = LayOut(tile);
    // Clears the fourth byte of every triangle, which marks the triangle edges that lie on the
    // polygon's outline. The check below still accepts such a tile, so the conversion has to work
    // the marks out from the polygons.
    for (int32_t t = 0; t < GetInt(tile, 44); ++t)
        unmarked[layout.detailTris + 4 * size_t(t) + 3] = 0;
    EXPECT_EQ(NavCheckTileData(unmarked.data(), uint32_t(unmarked.size())), ENavTileError::None);
    int size = 0;
    ENavTileError error = ENavTileError::None;
    unsigned char* copy = NavMakeDetourTileData(unmarked.data(), uint32_t(unmarked.size()), size, error);
    ASSERT_NE(copy, nullptr);
    // The same marks as the builder made.
    const std::vector<uint8_t> expected = WithoutSpareNode(tile);
    ASSERT_EQ(size_t(size), expected.size());
    EXPECT_EQ(std::memcmp(copy, expected.data(), expected.size()), 0);
    dtFree(copy);
}

TEST(NavTileData, BothVersionsLoadAndAnswerAlike)
{
    auto written = LoadTestLevel(7);
    auto old = LoadTestLevel(6);
    ASSERT_TRUE(written->IsReady());
    ASSERT_TRUE(old->IsReady());
    // The route from west to east has to pass one of the two doorways, and the filters can treat
    // the marked one differently, so agreement under several filters also covers the stored areas
    // and flags.
    for (int filter : {0, 1, 7}) {
        CNavPath a(kWestOpen, kEastOpen);
        CNavPath b(kWestOpen, kEastOpen);
        ASSERT_TRUE(written->FindPath(a, filter));
        ASSERT_TRUE(old->FindPath(b, filter));
        EXPECT_TRUE(PathsEqual(a, b)) << "filter " << filter;
    }
}

TEST(NavTileData, InitReadsTheContainerAndLeavesTheStreamAfterIt)
{
    // The container is two 32-bit fields, the second of them the tile's size, and then the tile.
    // The odd value in the first field shows that Init loads whatever stands there.
    std::vector<uint8_t> data = ToolNavMakeData(TestLevelTile(), 0xDEADBEEF);
    data.push_back(0x5A);  // what follows the navigation data in a level stream
    CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
    CBaseProgress progress;
    CNavMeshRECAST mesh("level");
    ASSERT_TRUE(mesh.Init(in, progress));
    // Eight bytes of container header plus the tile. The extra byte is still unread, so the next
    // reader of a level stream starts at the right place.
    EXPECT_EQ(in.Tell(), 8 + TestLevelTile().size());
    // Init has closed the stage it opened and moved the progress on by a tenth.
    EXPECT_EQ(progress.GetStageCount(), 0u);
    EXPECT_NEAR(progress.GetProgress(), 0.1f, 1e-6f);
    EXPECT_EQ(mesh.GetName(), "level");
}

TEST(NavTileData, AFailedInitClosesItsProgressStage)
{
    std::vector<uint8_t> tile = TestLevelTile();
    tile[0] ^= 0xFF;
    std::vector<uint8_t> data = ToolNavMakeData(tile);
    CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
    CBaseProgress progress;
    // Stands for the caller's own stage. After the failure exactly this one must remain: a count
    // of 2 would mean Init left its stage open, and 0 that it closed the caller's as well.
    progress.BeginStage(0.5f, "level");
    CNavMeshRECAST mesh("level");
    EXPECT_FALSE(mesh.Init(in, progress));
    EXPECT_EQ(progress.GetStageCount(), 1u);
    EXPECT_EQ(progress.GetStageName(), "level");
}

// Each case corrupts a good version-7 tile; the mesh must refuse it.
struct SBadTile {
    const char* name;
    ENavTileError expected;
    // Edits a fresh copy in place and may also change its length.
    std::function<void(std::vector<uint8_t>&)> corrupt;
};

// A broken tile often fails several checks, so the expected errors also fix their order: sizes
// before contents, and bounds before vertices. A box cut to 9.9 units, for example, leaves
// vertices outside it too, yet BadBounds is expected. Swapping two checks can change which error a
// case reports even though the tile is still refused.
std::vector<SBadTile> BadTiles()
{
    // Several values sit right at a limit. A vertex count of 0x7FFFFFFF times 12 bytes wraps to
    // -12 in 32 bits, so section sizes need wider sums. An index equal to its count is the first
    // one out of range. Type is the top two bits of byte 31: 0x81 is type 2 and 0x41 is type 1, a
    // connection. With 100 detail triangles and 4 in the first polygon, a base of 97 reaches one
    // past the end. The smallest 32-bit integer has no positive counterpart, so a skip cannot
    // simply be negated.
    return {
        {"magic", ENavTileError::WrongMagic, [](auto& t) { t[3] = 'X'; }},
        {"version 5", ENavTileError::WrongVersion, [](auto& t) { PutInt(t, kVersionAt, 5); }},
        {"version 8", ENavTileError::WrongVersion, [](auto& t) { PutInt(t, kVersionAt, 8); }},
        {"header cut", ENavTileError::TooShort, [](auto& t) { t.resize(60); }},
        {"last section cut", ENavTileError::TooShort, [](auto& t) { t.resize(t.size() - 1); }},
        {"polygon count beyond the blob", ENavTileError::TooShort,
         [](auto& t) { PutInt(t, kPolyCountAt, GetInt(t, kPolyCountAt) + 1000); }},
        {"huge count", ENavTileError::TooShort, [](auto& t) { PutInt(t, kVertCountAt, 0x7FFFFFFF); }},
        {"negative count", ENavTileError::BadCount, [](auto& t) { PutInt(t, kBvNodeCountAt, -1); }},
        {"no links", ENavTileError::BadCount, [](auto& t) { PutInt(t, kMaxLinkCountAt, 0); }},
        {"connections beyond the polygons", ENavTileError::BadCount,
         [](auto& t) { PutInt(t, kOffMeshBaseAt, GetInt(t, kPolyCountAt)); }},
        {"bounds not finite", ENavTileError::BadBounds,
         [](auto& t) { PutFloat(t, kBminAt, std::numeric_limits<float>::quiet_NaN()); }},
        {"empty bounds", ENavTileError::BadBounds, [](auto& t) { std::memcpy(&t[kBmaxAt], &t[kBminAt], 4); }},
        // Detour's search grid has cells the size of the box: a tiny box made
        // every nearest-polygon search walk billions of cells.
        {"box 2.2e-7 wide", ENavTileError::BadBounds,
         [](auto& t) { PutFloat(t, kBmaxAt, GetFloat(t, kBminAt) + 2.2e-7f); }},
        {"box 1e-4 deep", ENavTileError::BadBounds,
         [](auto& t) { PutFloat(t, kBmaxAt + 8, GetFloat(t, kBminAt + 8) + 1e-4f); }},
        {"box narrower than ten units", ENavTileError::BadBounds,
         [](auto& t) { PutFloat(t, kBmaxAt, GetFloat(t, kBminAt) + 9.9f); }},
        {"box short of the polygons", ENavTileError::BadVertex,
         [](auto& t) { PutFloat(t, kBmaxAt, GetFloat(t, kBmaxAt) - 20.0f); }},
        {"box above the polygons", ENavTileError::BadVertex,
         [](auto& t) { PutFloat(t, kBminAt + 4, GetFloat(t, kBminAt + 4) + 5.0f); }},

        {"vertex not finite", ENavTileError::BadVertex,
         [](auto& t) { PutFloat(t, kNavTileHeaderSize + 4, std::numeric_limits<float>::infinity()); }},
        {"polygon vertex index", ENavTileError::BadPolygon,
         [](auto& t) { PutShort(t, LayOut(t).polys + 4, uint16_t(GetInt(t, kVertCountAt))); }},
        {"polygon with seven corners", ENavTileError::BadPolygon, [](auto& t) { t[LayOut(t).polys + 30] = 7; }},
        {"polygon type 2", ENavTileError::BadPolygon, [](auto& t) { t[LayOut(t).polys + 31] = 0x81; }},
        {"ground polygon marked as connection", ENavTileError::BadPolygon,
         [](auto& t) { t[LayOut(t).polys + 31] = 0x41; }},
        {"neighbour", ENavTileError::BadNeighbour,
         [](auto& t) { PutShort(t, LayOut(t).polys + 16, uint16_t(GetInt(t, kPolyCountAt) + 1)); }},
        {"neighbour that does not share the edge", ENavTileError::BadNeighbour,
         [](auto& t) {
             const size_t edge = FirstInternalEdge(t);
             const uint16_t nei = uint16_t(t[edge] | (t[edge + 1] << 8));
             // Both values name existing polygons, so the range check passes and only the
             // comparison of shared edges can object. A stored 5 becomes 1, which is polygon 0; a
             // stored 1 becomes 2, which is polygon 1.
             PutShort(t, edge, uint16_t(nei == 1 ? 2 : 1));
         }},
        {"corners out of order", ENavTileError::BadPolygon,
         [](auto& t) {
             // Swapping two neighbouring corners of a four-corner polygon twists it.
             size_t poly = LayOut(t).polys;
             // A triangle would not do: swapping two of its corners only reverses it, which the
             // next case covers. The loop relies on the tile having a polygon of four or more
             // corners.
             while (t[poly + 30] < 4)
                 poly += 32;
             // Swaps corners 0 and 1, both bytes of each. Corners 0, 1, 2, 3 become 1, 0, 2, 3,
             // whose outline crosses itself.
             std::swap(t[poly + 4], t[poly + 6]);
             std::swap(t[poly + 5], t[poly + 7]);
         }},
        {"corners wound the other way", ENavTileError::BadPolygon,
         [](auto& t) {
             // Swaps corners 0 and 2. With three or four corners the result is the same outline
             // run backwards, as 0, 1, 2, 3 becomes 2, 1, 0, 3: still convex, but with the wrong
             // winding.
             const size_t poly = LayOut(t).polys;
             std::swap(t[poly + 4], t[poly + 8]);
             std::swap(t[poly + 5], t[poly + 9]);
         }},
        {"detail mesh beyond its vertices", ENavTileError::BadDetail,
         [](auto& t) { PutInt(t, LayOut(t).detailMeshes, 0x7FFFFFF0); }},
        {"detail triangle corner", ENavTileError::BadDetail, [](auto& t) { t[LayOut(t).detailTris] = 200; }},
        {"polygon without detail triangles", ENavTileError::BadDetail,
         [](auto& t) { t[LayOut(t).detailMeshes + 9] = 0; }},
        {"detail triangles past the stored ones", ENavTileError::BadDetail,
         [](auto& t) { PutInt(t, LayOut(t).detailMeshes + 4, GetInt(t, 44) - t[LayOut(t).detailMeshes + 9] + 1); }},
        {"fewer detail meshes than polygons", ENavTileError::BadDetail,
         [](auto& t) { PutInt(t, kDetailMeshCountAt, 0); }},
        {"tree leaf", ENavTileError::BadBvTree,
         [](auto& t) { PutInt(t, LayOut(t).bvTree + 12, GetInt(t, kPolyCountAt)); }},
        {"tree escape", ENavTileError::BadBvTree,
         [](auto& t) { PutInt(t, LayOut(t).bvTree + 12, std::numeric_limits<int32_t>::min()); }},
        {"connection polygon", ENavTileError::BadOffMeshConnection,
         [](auto& t) { PutShort(t, LayOut(t).offMeshCons + 28, 0); }},
        {"connection radius", ENavTileError::BadOffMeshConnection,
         [](auto& t) { PutFloat(t, LayOut(t).offMeshCons + 24, -1.0f); }},
        {"connection count", ENavTileError::BadOffMeshConnection,
         [](auto& t) { PutInt(t, kOffMeshConCountAt, 1); }},
    };
}

TEST(NavTileData, BadTilesAreRefusedBeforeDetourSeesThem)
{
    for (const SBadTile& bad : BadTiles()) {
        // A new copy for every case, so that one corruption does not carry over into the next.
        std::vector<uint8_t> tile = TestLevelTile();
        bad.corrupt(tile);
        EXPECT_EQ(NavCheckTileData(tile.data(), uint32_t(tile.size())), bad.expected)
            << bad.name << ": " << NavTileErrorName(NavCheckTileData(tile.data(), uint32_t(tile.size())));

        CNavMeshRECAST mesh("bad");
        // The same bytes through Init, to show that loading acts on the check's verdict and does
        // not leave a half-made mesh behind.
        EXPECT_FALSE(InitFromData(mesh, ToolNavMakeData(tile))) << bad.name;
        EXPECT_FALSE(mesh.IsReady());
        // A query on the refused mesh has to return false rather than reach for data it lacks. The
        // position and the reference are variables because the call takes them by reference.
        CMatVector3 position = kWestOpen;
        uint32_t ref = 0;
        EXPECT_FALSE(mesh.FindNearestPoly(position, ref, 7, CMatVector3(10.0f, 10.0f, 10.0f))) << bad.name;
    }
}

std::vector<uint8_t> WorldTile()
{
    // The world map comes with its container, and the first 8 bytes are dropped because the cases
    // here work on the bare tile and wrap it again themselves.
    const std::vector<uint8_t> data = ToolWorldNavMeshData();
    return std::vector<uint8_t>(data.begin() + 8, data.end());
}

// A bare floor with nothing on it gives a single polygon, the smallest tree the builder makes: one
// leaf and the spare node.
std::vector<uint8_t> SmallFloorTile()
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, 20.0f, 20.0f, 0.0f);
    std::vector<uint8_t> tile;
    EXPECT_TRUE(builder.Build(tile));
    return tile;
}

struct STreeCase {
    const char* name;
    // A function rather than a finished tile, so a large tile exists only while its own case runs.
    std::function<std::vector<uint8_t>()> make;
    ENavTileError expected;
};

// Takes the tile by value and hands back the changed copy, which lets a case be written as one
// expression without touching the shared level.
std::vector<uint8_t> Edited(std::vector<uint8_t> tile, const std::function<void(std::vector<uint8_t>&)>& edit)
{
    edit(tile);
    return tile;
}

// Detour's builder makes a full binary tree over the ground polygons, one
// leaf each, in a node array of two per polygon whose last node stays zero.
std::vector<STreeCase> TreeCases()
{
    // Returns a copy, although TestLevelTile gives a reference.
    const auto level = [] { return TestLevelTile(); };
    // Index of the zeroed spare node, valid while the tile still has it.
    const auto lastNode = [](const std::vector<uint8_t>& t) { return GetInt(t, kBvNodeCountAt) - 1; };
    // With n ground polygons the tree has 2n - 1 nodes and the array 2n. For n = 3 that is 5
    // nodes, a root holding -5 and one spare, so adding 1 to the root's value makes it end a node
    // early. An inner node covers itself and at least two leaves, which rules out a skip of 1.
    // Byte 6 of a node is its maximum x and byte 8 its maximum y; a root maximum x of 301 passes
    // as rounding, while 400 does not.
    return {
        {"the test level", level, ENavTileError::None},
        {"a field of pillars", [] { return BuildPillarTile(120.0f, 20.0f, 4.0f); }, ENavTileError::None},
        {"the world map, quantised by a quarter", WorldTile, ENavTileError::None},
        {"a floor of one polygon", SmallFloorTile, ENavTileError::None},
        {"one polygon written by hand", [] { return ToolNavMakeOnePolygonTile(2, 1, true); }, ENavTileError::None},
        {"a tree without the spare node",
         [=] { return Edited(level(), [=](auto& t) { DropNodes(t, lastNode(t), 1); }); }, ENavTileError::None},
        {"no tree",
         [] { return Edited(TestLevelTile(), [](auto& t) { DropNodes(t, 0, GetInt(t, kBvNodeCountAt)); }); },
         ENavTileError::None},
        {"a node one step past the box (rounding)",
         [] { return Edited(TestLevelTile(), [](auto& t) { PutShort(t, NodeAt(t, 0) + 6, 301); }); },
         ENavTileError::None},

        {"250000 leaves naming one polygon", [] { return ToolNavMakeOnePolygonTile(255, 250000, false); },
         ENavTileError::BadBvTree},
        {"two leaves naming one polygon, no inner node", [] { return ToolNavMakeOnePolygonTile(2, 2, false); },
         ENavTileError::BadBvTree},
        {"one leaf without the spare node", [] { return ToolNavMakeOnePolygonTile(2, 1, false); },
         ENavTileError::None},
        {"three nodes for one polygon", [] { return ToolNavMakeOnePolygonTile(2, 3, false); },
         ENavTileError::BadBvTree},
        {"a leaf naming the polygon of another leaf",
         [] {
             return Edited(TestLevelTile(), [](auto& t) {
                 // Gives the second leaf the polygon of the first. The node count and the skips
                 // stay right, so only keeping track of the polygons already named can show that
                 // one appears twice and another not at all.
                 const int32_t first = LeafFrom(t, 0);
                 PutInt(t, NodeAt(t, LeafFrom(t, first + 1)) + 12, NodeIndex(t, first));
             });
         },
         ENavTileError::BadBvTree},
        {"a leaf naming a connection",
         [] {
             // Connection polygons come after the ground polygons, so the connection base is the
             // first index a leaf may not name, though it is still below the polygon count.
             return Edited(TestLevelTile(),
                           [](auto& t) { PutInt(t, NodeAt(t, LeafFrom(t, 0)) + 12, GetInt(t, kOffMeshBaseAt)); });
         },
         ENavTileError::BadBvTree},
        {"a node reaching past the box",
         [] { return Edited(TestLevelTile(), [](auto& t) { PutShort(t, NodeAt(t, 0) + 6, 400); }); },
         ENavTileError::BadBvTree},
        {"a node above the box",
         [] { return Edited(TestLevelTile(), [](auto& t) { PutShort(t, NodeAt(t, 0) + 8, 0xFFFF); }); },
         ENavTileError::BadBvTree},
        {"a node whose minimum passes its maximum",
         [] {
             // Bound 3 is the maximum x, so the root's minimum x ends one step beyond it: a
             // maximum of 300 gives a minimum of 301.
             return Edited(TestLevelTile(),
                           [](auto& t) { PutShort(t, NodeAt(t, 0), uint16_t(NodeBound(t, 0, 3) + 1)); });
         },
         ENavTileError::BadBvTree},
        {"a spare node that is not zero",
         [=] { return Edited(level(), [=](auto& t) { PutShort(t, NodeAt(t, lastNode(t)) + 6, 1); }); },
         ENavTileError::BadBvTree},
        {"a root that skips one node short",
         [] { return Edited(TestLevelTile(), [](auto& t) { PutInt(t, NodeAt(t, 0) + 12, NodeIndex(t, 0) + 1); }); },
         ENavTileError::BadBvTree},
        {"an inner node that skips only itself",
         [] { return Edited(TestLevelTile(), [](auto& t) { PutInt(t, NodeAt(t, 1) + 12, -1); }); },
         ENavTileError::BadBvTree},
    };
}

TEST(NavTileData, OnlyTreesDetoursBuilderCouldHaveMadeAreTaken)
{
    for (const STreeCase& c : TreeCases()) {
        const std::vector<uint8_t> tile = c.make();
        // A failed build gives an empty tile, which would be refused for the wrong reason in the
        // cases that expect a refusal.
        ASSERT_FALSE(tile.empty()) << c.name;
        const ENavTileError error = NavCheckTileData(tile.data(), uint32_t(tile.size()));
        EXPECT_EQ(error, c.expected) << c.name << ": " << NavTileErrorName(error);
        CNavMeshRECAST mesh("tree");
        // Checked both ways: a good tree must also load through Init, not merely pass the check,
        // and a bad one must not.
        EXPECT_EQ(InitFromData(mesh, ToolNavMakeData(tile)), c.expected == ENavTileError::None) << c.name;
    }
}

// A 4 MB tile that passes every other check: each nearest-polygon search
// would work through its one polygon of 255 triangles 250000 times.
TEST(NavTileData, ATileWhoseTreeNamesOnePolygonInEveryLeafIsRefusedAtLoad)
{
    const std::vector<uint8_t> slow = ToolNavMakeOnePolygonTile(255, 250000, false);
    // The nodes alone take 250000 times 16 bytes, 4000000 in all. One full search would test
    // 250000 times 255, nearly 64 million triangles.
    ASSERT_GT(slow.size(), 4000000u);
    EXPECT_EQ(NavCheckTileData(slow.data(), uint32_t(slow.size())), ENavTileError::BadBvTree);
    CNavMeshRECAST mesh("slow");
    EXPECT_FALSE(InitFromData(mesh, ToolNavMakeData(slow)));
    CMatVector3 position(10.0f, 0.0f, 10.0f);
    uint32_t ref = 0;
    // The search box is large enough to take in the whole tile. With the tile refused there is
    // nothing to search, so this returns at once.
    EXPECT_FALSE(mesh.FindNearestPoly(position, ref, 7, CMatVector3(100.0f, 100.0f, 100.0f)));

    // The same polygon under the tree Detour's builder makes loads and is found.
    CNavMeshRECAST good("good");
    // One leaf and the spare node over the same 255 triangles, so the refusal above is due to the
    // tree and not to the number of triangles in a polygon.
    ASSERT_TRUE(InitFromData(good, ToolNavMakeData(ToolNavMakeOnePolygonTile(255, 1, true))));
    EXPECT_TRUE(good.FindNearestPoly(position, ref, 7, CMatVector3(100.0f, 100.0f, 100.0f)));
}

struct SStackedCase {
    const char* name;
    int polygons;
    // Detail triangles that each polygon names. When they are shared, this is also how many the
    // tile stores.
    int triangles;
    bool shared;
    bool tree;
    ENavTileError expected;
};

// Polygons stacked on one square: every nearest-polygon search there works
// through all their detail triangles, so no triangle may serve two polygons,
// and without a tree every search measures every polygon.
TEST(NavTileData, SharedDetailTrianglesAndLargeTilesWithoutATreeAreRefused)
{
    // Sharing is what makes a small tile costly: 13000 polygons naming the same 255 triangles mean
    // 3315000 triangle tests from 255 stored ones. The pair of two polygons shows that sharing is
    // refused at any size, and the pair around 1024 fixes the largest polygon count allowed
    // without a tree.
    const SStackedCase cases[] = {
        {"13000 polygons on 255 shared triangles", 13000, 255, true, true, ENavTileError::BadDetail},
        {"two polygons on two shared triangles", 2, 2, true, true, ENavTileError::BadDetail},
        {"23000 polygons without a tree", 23000, 1, false, false, ENavTileError::BadBvTree},
        {"1025 polygons without a tree", 1025, 2, false, false, ENavTileError::BadBvTree},
        {"1024 polygons without a tree", 1024, 2, false, false, ENavTileError::None},
        {"13000 polygons with their own triangle", 13000, 1, false, true, ENavTileError::None},
        {"two polygons with their own triangles", 2, 2, false, true, ENavTileError::None},
    };
    for (const SStackedCase& c : cases) {
        const std::vector<uint8_t> tile = ToolNavMakeStackedTile(c.polygons, c.triangles, c.shared, c.tree);
        const ENavTileError error = NavCheckTileData(tile.data(), uint32_t(tile.size()));
        EXPECT_EQ(error, c.expected) << c.name << ": " << NavTileErrorName(error);
        CNavMeshRECAST mesh("stacked");
        EXPECT_EQ(InitFromData(mesh, ToolNavMakeData(tile)), c.expected == ENavTileError::None) << c.name;
    }
}

// The heaviest stack a 1 MiB tile can hold once every polygon owns its
// triangles: its searches cost what the tile stores, milliseconds at most
// (the shared form of 13000 polygons took 40 ms a search).
TEST(NavTileData, ANearestPolygonSearchOverTheHeaviestStackStaysCheap)
{
    // 950 polygons with 255 triangles of 4 bytes each take 969000 bytes, which leaves under 80000
    // of the 1048576 for everything else in the tile.
    const std::vector<uint8_t> tile = ToolNavMakeStackedTile(950, 255, false, true);
    ASSERT_LE(tile.size(), 1048576u);
    CNavMeshRECAST mesh("stacked");
    ASSERT_TRUE(InitFromData(mesh, ToolNavMakeData(tile)));
    const auto start = std::chrono::steady_clock::now();
    constexpr int kSearches = 10;
    for (int i = 0; i < kSearches; ++i) {
        // Set again in every round, since the search takes both by reference and could otherwise
        // start the next round from its own answer.
        CMatVector3 position(10.0f, 0.5f, 10.0f);
        uint32_t ref = 0;
        ASSERT_TRUE(mesh.FindNearestPoly(position, ref, 7, CMatVector3(100.0f, 100.0f, 100.0f)));
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kSearches;
    // The limit of 20 ms is half of what the shared form cost, which leaves room for slow machines
    // while still noticing a return to that cost.
    EXPECT_LT(each, 0.02) << each << " s a search";
}

// Detour's builder leaves the last node of its tree zero, which reads as a
// second leaf of polygon 0 at the tile's corner; the mesh must not report
// that polygon twice.
TEST(NavTileData, ABoxOverTheWholeTileFindsEveryGroundPolygonOnce)
{
    // Three kinds of tile: one with off-mesh connections, one with many polygons, and one with a
    // different quantisation.
    const std::vector<uint8_t> tiles[] = {TestLevelTile(), BuildPillarTile(120.0f, 20.0f, 4.0f), WorldTile()};
    for (const std::vector<uint8_t>& tile : tiles) {
        SNavTileHeader header;
        ASSERT_EQ(NavCheckTileData(tile.data(), uint32_t(tile.size()), &header), ENavTileError::None);
        auto mesh = LoadTile(tile);
        // The filter must not turn any polygon away, because the number found is compared with the
        // header's count.
        dtQueryFilter all;
        NavMakeAcceptAllFilter(all);
        const float centre[3] = {0.5f * (header.bmin[0] + header.bmax[0]), header.bmin[1],
                                 0.5f * (header.bmin[2] + header.bmax[2])};
        // The full width and depth serve as half sizes, so the box reaches well past the tile on
        // every side and a polygon on the border cannot be missed through rounding.
        const float halfSize[3] = {header.bmax[0] - header.bmin[0], 1000.0f, header.bmax[2] - header.bmin[2]};
        // Room for twice the polygons, so that duplicates would show up in the count instead of
        // being cut off. Detour adds a flag to the status when the buffer is too small, and the
        // comparison with plain DT_SUCCESS would then fail.
        std::vector<dtPolyRef> refs(size_t(header.polyCount) * 2);
        int count = 0;
        ASSERT_EQ(mesh->GetDetourQuery()->queryPolygons(centre, halfSize, &all, refs.data(), &count,
                                                        int(refs.size())),
                  DT_SUCCESS);
        const std::set<dtPolyRef> distinct(refs.begin(), refs.begin() + count);
        EXPECT_EQ(size_t(count), distinct.size()) << header.polyCount << " polygons";
        // Connection polygons are not in the search tree, so only the ground polygons are
        // expected: 50 polygons with 2 connections must give 48.
        EXPECT_EQ(count, header.polyCount - header.offMeshConCount);
    }
}

TEST(NavTileData, DetailVerticesMustLieInTheBox)
{
    // Low steps that the agent climbs: the polygons run over them and their
    // detail meshes get vertices of their own.
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, 60.0f, 60.0f, 0.0f);
    builder.AddBox({20.0f, 0.0f, 10.0f}, {40.0f, 2.5f, 50.0f});
    builder.AddBox({25.0f, 0.0f, 20.0f}, {35.0f, 5.0f, 40.0f});
    std::vector<uint8_t> tile;
    ASSERT_TRUE(builder.Build(tile));
    // Offset 40 is the number of detail vertices. With none stored, the writes below would land in
    // the detail triangles and test something else.
    ASSERT_GT(GetInt(tile, 40), 0);
    ASSERT_EQ(NavCheckTileData(tile.data(), uint32_t(tile.size())), ENavTileError::None);

    // The height of the first detail vertex, 4 bytes past its x. The edits below change no count,
    // so the offset stays good.
    const size_t y = LayOut(tile).detailVerts + 4;
    PutFloat(tile, y, GetFloat(tile, kBmaxAt + 4) + 1.0f);
    EXPECT_EQ(NavCheckTileData(tile.data(), uint32_t(tile.size())), ENavTileError::BadVertex);
    PutFloat(tile, y, GetFloat(tile, kBminAt + 4) - 1.0f);
    EXPECT_EQ(NavCheckTileData(tile.data(), uint32_t(tile.size())), ENavTileError::BadVertex);
    // On the face, give or take rounding, is inside.
    PutFloat(tile, y, GetFloat(tile, kBmaxAt + 4) + 0.005f);
    // Together with the refusals above this places the tolerance somewhere from 0.005 up to 1
    // unit.
    EXPECT_EQ(NavCheckTileData(tile.data(), uint32_t(tile.size())), ENavTileError::None);
}

TEST(NavTileData, ABadContainerFailsWithoutReadingPastTheStream)
{
    const std::vector<uint8_t> good = ToolNavMakeData(TestLevelTile());
    struct SCase {
        const char* name;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> sizeTooLarge = good;
    // One byte more than follows, the smallest size that is too large.
    PutInt(sizeTooLarge, 4, int32_t(TestLevelTile().size() + 1));
    std::vector<uint8_t> sizeZero = good;
    PutInt(sizeZero, 4, 0);
    std::vector<uint8_t> sizeHuge = good;
    // Read as unsigned this is 4294967295. Adding the 8 bytes of the container header to it in 32
    // bits would wrap to 7 and look like a size that fits, so the size has to be compared with
    // what is left in the stream.
    PutInt(sizeHuge, 4, -1);
    const SCase cases[] = {
        {"empty", {}},
        {"only the first field", {0, 0, 0, 0}},
        {"size beyond the stream", sizeTooLarge},
        {"size zero", sizeZero},
        {"size 4 GiB", sizeHuge},
    };
    for (const SCase& c : cases) {
        CNavMeshRECAST mesh("bad");
        EXPECT_FALSE(InitFromData(mesh, c.data)) << c.name;
        EXPECT_FALSE(mesh.IsReady()) << c.name;
    }
}

// Sizes the stream cannot hold are short reads the stream hears of.
TEST(NavTileData, RefusedSizesAreReportedToTheStream)
{
    const std::vector<uint8_t> good = ToolNavMakeData(TestLevelTile());
    std::vector<uint8_t> sizeTooLarge = good;
    PutInt(sizeTooLarge, 4, int32_t(TestLevelTile().size() + 1));
    struct SCase {
        const char* name;
        std::vector<uint8_t> data;
        // The sizes of the reads that fell short, in order, as the stream records them.
        std::vector<uint32_t> failures;
    };
    // The first case expects one request for all 8 header bytes, not two of 4, as the first 4
    // bytes are there. The second expects the tile to be asked for by its full stated size, with a
    // single report.
    const SCase cases[] = {
        {"container header cut short", {0, 0, 0, 0}, {8}},
        {"size beyond the stream", sizeTooLarge, {uint32_t(TestLevelTile().size() + 1)}},
    };
    for (const SCase& c : cases) {
        CReportingStream in(c.data);
        CBaseProgress progress;
        CNavMeshRECAST mesh("bad");
        EXPECT_FALSE(mesh.Init(in, progress)) << c.name;
        EXPECT_EQ(c.failures, in.failures) << c.name;
    }
    // A tile header cut after its version.
    std::vector<uint8_t> header(TestLevelTile().begin(), TestLevelTile().begin() + 12);
    CReportingStream in(header);
    SNavTileHeader read;
    EXPECT_FALSE(NavReadTileHeader(in, read));
    // Exactly one report: the reader must not go on asking for the remaining fields after the
    // first shortfall.
    EXPECT_EQ(1u, in.failures.size());
}

TEST(NavTileData, AFailedInitEmptiesAMeshThatHadData)
{
    auto mesh = LoadTestLevel();
    // Kept to compare after the reload, so it must still belong to a live object through the
    // failed Init.
    dtNavMesh* detourMesh = mesh->GetDetourNavMesh();
    std::vector<uint8_t> bad = TestLevelTile();
    PutInt(bad, kVersionAt, 9);
    EXPECT_FALSE(InitFromData(*mesh, ToolNavMakeData(bad)));
    CNavPath path(kWestOpen, kEastOpen);
    EXPECT_FALSE(mesh->FindPath(path, 7));
    // The failed search leaves the path with two points, and the same path is used again for the
    // search after the reload.
    EXPECT_EQ(path.GetCount(), 2u);
    CMatVector3 min, max;
    mesh->GetBounds(min, max);
    // The level reaches x = 300, so a zero here shows that the old bounds went along with the old
    // data.
    EXPECT_EQ(max.x, 0.0f);

    // A new level's data goes into the same Detour objects.
    EXPECT_TRUE(InitFromData(*mesh, ToolNavMakeData(TestLevelTile())));
    // The same Detour mesh object before and after: code that holds this pointer need not fetch it
    // again when a level is replaced.
    EXPECT_EQ(mesh->GetDetourNavMesh(), detourMesh);
    EXPECT_TRUE(mesh->FindPath(path, 7));
}

TEST(NavTileData, HeaderReadAndWriteRoundTripInBothVersions)
{
    // Fields get values that differ from one another, so a swapped pair of fields would show. The
    // negative y needs its sign kept, and the floats are exact in binary, which allows comparing
    // them with plain equality.
    SNavTileHeader header;
    header.magic = kNavTileMagic;
    header.x = 3;
    header.y = -4;
    header.layer = 2;
    header.userId = 99;
    header.polyCount = 10;
    header.offMeshBase = 8;
    header.bmin[0] = -1.5f;
    header.bmax[2] = 7.25f;
    header.bvQuantFactor = 0.5f;
    for (int32_t version : {kNavTileVersionOld, kNavTileVersion}) {
        header.version = version;
        CBaseMemoryStreamOut out;
        NavWriteTileHeader(out, header);
        EXPECT_EQ(out.Tell(), version == 6 ? kNavTileHeaderSizeOld : kNavTileHeaderSize);
        CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
        // A new header for each version, so that a field the reader skips cannot keep its value
        // from the round before.
        SNavTileHeader read;
        ASSERT_TRUE(NavReadTileHeader(in, read));
        EXPECT_EQ(read.version, version);
        EXPECT_EQ(read.y, -4);
        // Version 6 has no place for the layer, so the 2 is dropped on writing and the reader has
        // to fill in 0.
        EXPECT_EQ(read.layer, version == 6 ? 0 : 2);
        EXPECT_EQ(read.userId, 99u);
        EXPECT_EQ(read.offMeshBase, 8);
        EXPECT_EQ(read.bmax[2], 7.25f);
        EXPECT_EQ(read.bvQuantFactor, 0.5f);
    }
}

TEST(NavTileData, FactoryMakesOnlyKindZero)
{
    // A kind that is not known gives null and no mesh, so callers have to test the result.
    EXPECT_EQ(CNavMesh::Create(1, "x"), nullptr);
    CNavMesh* mesh = CNavMesh::Create(0, "world");
    ASSERT_NE(mesh, nullptr);
    CNavPath path(kWestOpen, kEastOpen);
    EXPECT_FALSE(mesh->FindPath(path, 7));  // empty until Init
    // The mesh came from Create and goes back through Release, which must also accept null, as the
    // next call shows.
    CNavMesh::Release(mesh);
    CNavMesh::Release(nullptr);
}

}  // namespace
