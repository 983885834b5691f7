// fuzz max_len: 1048576
//
// Drives the navigation-data loader over arbitrary bytes (up to 1 MiB, room
// for tiles of thousands of polygons), and queries any mesh that loads. The
// first byte picks what the rest is:
//   0: the whole navigation data (first field, size, tile);
//   1: a tile, behind a correct size field;
//   2, 3: byte patches {u16 offset, u8 value} to a good built tile, version 7
//         or rewritten to 6, with its size cut by the first u16 of the rest.
// A tile that passes the checks must neither trouble Detour's queries nor
// make them slow. Where Detour shows its work, the work is bounded: a box
// search hands each polygon over once at most, whatever the box (the game's
// smallest and widest and a 100-unit one), since the nearest-polygon search
// works through every polygon it is handed. The searches over links are
// bounded by the query's node pool and buffers. Every query kind is timed on
// the processor clock, and the whole sequence must stay under a quarter of a
// second: it takes microseconds to milliseconds on any tile the checks take,
// so a tile costing a tenth of a second a query is a finding.
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "navigation/NavMeshRECAST.h"
#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"
#include "navigation/NavTileData.h"
#include "fuzz/FuzzSupport.h"
#include "tools/navigation/ToolNavMeshBuilder.h"
#include "tools/navigation/ToolWorldNavMesh.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr double kQuerySequenceSeconds = 0.25;
// Indices into the game's search half-sizes.
constexpr int kSmallestExtents = 0;  // (1, 0, 1)
constexpr int kWidestExtents = 4;    // (200, 1000, 200)
const CMatVector3 kHundredUnits(100.0f, 100.0f, 100.0f);

std::vector<uint8_t> BuildGoodTile()
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, 60.0f, 40.0f, 0.0f);
    builder.AddBox({28.0f, 0.0f, 0.0f}, {32.0f, 30.0f, 15.0f});
    builder.AddBox({28.0f, 0.0f, 27.0f}, {32.0f, 30.0f, 40.0f});
    builder.MarkArea({26.0f, -1.0f, 13.0f}, {34.0f, 2.0f, 29.0f}, 2, 1 | 8);
    builder.AddBox({5.0f, 0.0f, 25.0f}, {20.0f, 20.0f, 38.0f});
    builder.AddOffMeshLink({12.0f, 0.0f, 20.0f}, {12.0f, 20.0f, 29.0f}, 2.0f, 7);
    std::vector<uint8_t> tile;
    builder.Build(tile);
    return tile;
}

enum EQueryKind {
    kNearestPolygon,
    kPolygonFacts,  // area, connection id, height
    kPath,
    kReachable,
    kCircle,
    kRay,
    kWallDistance,
    kObjectArea,
    kMarkConnected,
    kConnectionEnds,
    kVisitPolygons,
    kQueryKindCount,
};

const char* const kQueryKindNames[kQueryKindCount] = {
    "nearest polygon", "polygon facts", "path", "reachable", "circle", "ray",
    "wall distance", "object area", "mark connected", "connection ends", "visit polygons",
};

// Processor time per query kind over one input's sequence.
class CQueryClock {
public:
    template <typename F>
    void Time(EQueryKind kind, F&& query)
    {
        const std::clock_t start = std::clock();
        query();
        seconds[kind] += double(std::clock() - start) / CLOCKS_PER_SEC;
    }

    void Check() const
    {
        double total = 0.0;
        for (double s : seconds)
            total += s;
        if (total <= kQuerySequenceSeconds)
            return;
        std::fprintf(stderr, "the query sequence took %.3f s:\n", total);
        for (int kind = 0; kind < kQueryKindCount; ++kind)
            std::fprintf(stderr, "  %-16s %.3f s\n", kQueryKindNames[kind], seconds[kind]);
        FuzzCheck(false);
    }

private:
    double seconds[kQueryKindCount] = {};
};

// Counts how often a box search hands each polygon over.
class CHandedOver : public dtPolyQuery {
public:
    void process(const dtMeshTile* tile, dtPoly** polys, dtPolyRef*, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const size_t index = size_t(polys[i] - tile->polys);
            if (index >= times.size())
                times.resize(index + 1, 0);
            if (++times[index] > 1 && repeated < 0)
                repeated = int(index);
        }
    }

    std::vector<uint32_t> times;
    int repeated = -1;  // the first polygon handed over twice
};

// The box search that Detour's nearest-polygon search makes, with a filter
// that lets every polygon through.
void CheckHandedOverOnce(const CNavMeshRECAST& mesh, const CMatVector3& centre, const CMatVector3& halfSize)
{
    dtQueryFilter all;
    NavMakeAcceptAllFilter(all);
    const float c[3] = {centre.x, centre.y, centre.z};
    const float h[3] = {halfSize.x, halfSize.y, halfSize.z};
    CHandedOver handed;
    mesh.GetDetourQuery()->queryPolygons(c, h, &all, &handed);
    if (handed.repeated < 0)
        return;
    std::fprintf(stderr, "a box search at (%g %g %g) with half-size (%g %g %g) hands polygon %d over %u times\n",
                 centre.x, centre.y, centre.z, halfSize.x, halfSize.y, halfSize.z, handed.repeated,
                 handed.times[size_t(handed.repeated)]);
    FuzzCheck(false);
}

void Query(CNavMeshRECAST& mesh)
{
    CQueryClock clock;
    CMatVector3 min, max;
    mesh.GetBounds(min, max);
    const CMatVector3 points[] = {
        {0.5f * (min.x + max.x), 0.5f * (min.y + max.y), 0.5f * (min.z + max.z)},
        min,
        max,
        {min.x, min.y, max.z},
        {max.x, min.y, min.z},
    };
    const CMatVector3 boxes[] = {*NavSearchExtents(kSmallestExtents), kHundredUnits,
                                 *NavSearchExtents(kWidestExtents)};
    for (const CMatVector3& point : points) {
        for (const CMatVector3& box : boxes) {
            CheckHandedOverOnce(mesh, point, box);
            clock.Time(kNearestPolygon, [&] {
                CMatVector3 position = point;
                uint32_t ref = 0;
                mesh.FindNearestPoly(position, ref, 7, box);
            });
        }
    }

    const CMatVector3 centre(0.5f * (min.x + max.x), min.y, 0.5f * (min.z + max.z));
    CMatVector3 onMesh = centre;
    uint32_t ref = 0;
    clock.Time(kNearestPolygon, [&] { mesh.FindNearestPoly(onMesh, ref, 7, kHundredUnits); });
    clock.Time(kPolygonFacts, [&] {
        mesh.GetPolyArea(ref);
        mesh.GetOffMeshConnectionId(ref);
        float height = 0.0f;
        mesh.GetPolyHeight(ref, onMesh, height, 7);
    });

    const CMatVector3 from(min.x + 5.0f, min.y, min.z + 5.0f);
    const CMatVector3 to(max.x - 5.0f, min.y, max.z - 5.0f);
    CNavPath path(from, to);
    clock.Time(kPath, [&] {
        if (mesh.FindPath(path, 7)) {
            SNavPathPose pose;
            path.GetPoseAtDistance(path.GetLength() * 0.5f, pose);
        }
    });
    clock.Time(kReachable, [&] { mesh.IsReachable(from, to, 0); });
    std::vector<SNavPolyHit> hits;
    clock.Time(kCircle, [&] { mesh.FindPolysAroundCircle(hits, onMesh, 50.0f, 7, false); });
    clock.Time(kRay, [&] {
        float fraction = 0.0f;
        mesh.Raycast(onMesh, path.GetLastPoint().position, fraction, 7);
        mesh.IsLineWalkable(from, to, 1);
    });
    clock.Time(kWallDistance, [&] {
        float distance = 0.0f;
        mesh.FindDistanceToWall(onMesh, distance, 20.0f, 7);
    });
    clock.Time(kObjectArea, [&] {
        struct SBox : CNavAreaObject {
            CMatVector3 corner;
            bool GetNavAreaBox(CMatVector3& position, float& yaw, CMatVector3& extents) const override
            {
                position = corner;
                yaw = 0.5f;
                extents = CMatVector3(10.0f, 5.0f, 10.0f);
                return true;
            }
        } object;
        object.corner = CMatVector3(centre.x - 10.0f, centre.y, centre.z - 10.0f);
        mesh.IsPolyInObjectArea(ref, object, 256, true);
    });
    clock.Time(kMarkConnected, [&] { mesh.MarkConnectedPolys(onMesh, 3, 32); });
    clock.Time(kConnectionEnds, [&] {
        std::vector<CMatVector3> ends;
        mesh.GetOffMeshConnectionEnds(7, ends);
    });
    clock.Time(kVisitPolygons, [&] {
        struct SVisitor : CNavMeshVisitor {
            void VisitPolygon(uint32_t, const CMatVector3&, const std::vector<CMatVector3>&, uint8_t, uint8_t,
                              uint16_t) override
            {
            }
        } visitor;
        mesh.VisitPolygons(visitor);
    });
    clock.Check();
}

void Load(const std::vector<uint8_t>& data)
{
    CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
    CBaseProgress progress;
    CNavMeshRECAST mesh("fuzz");
    if (mesh.Init(in, progress))
        Query(mesh);
}

}  // namespace

// The good tile whole, as a tile behind its size, and as patch lists for
// both versions; the world map's tile (quantised by a quarter) and a tile of
// one polygon written by hand with the tree Detour's builder makes of it.
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const std::vector<uint8_t> tile = BuildGoodTile();
    seeds.Add("data", 0, ToolNavMakeData(tile));
    seeds.Add("tile", 1, tile);
    seeds.Add("patched", 2, std::vector<uint8_t>{0, 0, 40, 0, 7, 0x80, 1, 0});
    seeds.Add("patched-version-6", 3, std::vector<uint8_t>{4, 0, 12, 0, 0xFF});
    seeds.Add("world", 0, ToolWorldNavMeshData());
    // Seeds from the demo data set: its world mesh over the whole map.
    Tools::Demo::AddDemoSeeds(seeds, 0, &Tools::Demo::AddStartupFiles, ".nav", FUZZ_MAX_LEN - 1);
    seeds.Add("one-polygon", 1, ToolNavMakeOnePolygonTile(2, 1, true));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> good = BuildGoodTile();
    static const std::vector<uint8_t> goodOld = [] {
        std::vector<uint8_t> old;
        ToolNavTileToVersion6(good, old);
        return old;
    }();
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t mode = data[0] & 3;
    const std::vector<uint8_t> rest(data + 1, data + size);
    if (mode == 0) {
        Load(rest);
    } else if (mode == 1) {
        Load(ToolNavMakeData(rest));
    } else {
        std::vector<uint8_t> tile = mode == 2 ? good : goodOld;
        size_t at = 0;
        if (rest.size() >= 2) {
            const size_t cut = size_t(rest[0] | (rest[1] << 8));
            if (cut < tile.size())
                tile.resize(tile.size() - cut);
            at = 2;
        }
        for (; at + 3 <= rest.size() && !tile.empty(); at += 3) {
            const size_t offset = size_t(rest[at] | (rest[at + 1] << 8)) % tile.size();
            tile[offset] = rest[at + 2];
        }
        Load(ToolNavMakeData(tile));
    }
    return 0;
}
