// Drives the navigation-data loader over arbitrary bytes, and queries any
// mesh that loads. The first byte picks what the rest is:
//   0: the whole navigation data (first field, size, tile);
//   1: a tile, behind a correct size field;
//   2, 3: byte patches {u16 offset, u8 value} to a good built tile, version 7
//         or rewritten to 6, with its size cut by the first u16 of the rest.
// A tile that passes the checks must not trouble Detour's queries, and must
// answer a nearest-polygon query within a second (a tile that makes Detour
// loop or crawl is a finding even where nothing crashes).
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "navigation/NavMeshRECAST.h"
#include "navigation/NavPath.h"
#include "navigation/NavTileData.h"
#include "fuzz/FuzzSupport.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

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

void Query(CNavMeshRECAST& mesh)
{
    CMatVector3 min, max;
    mesh.GetBounds(min, max);
    const CMatVector3 centre(0.5f * (min.x + max.x), min.y, 0.5f * (min.z + max.z));
    CMatVector3 onMesh = centre;
    uint32_t ref = 0;
    const auto start = std::chrono::steady_clock::now();
    mesh.FindNearestPoly(onMesh, ref, 7, CMatVector3(100.0f, 100.0f, 100.0f));
    FuzzCheck(std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
    mesh.GetPolyArea(ref);
    mesh.GetOffMeshConnectionId(ref);
    float height = 0.0f;
    mesh.GetPolyHeight(ref, onMesh, height, 7);

    CNavPath path(CMatVector3(min.x + 5.0f, min.y, min.z + 5.0f), CMatVector3(max.x - 5.0f, min.y, max.z - 5.0f));
    if (mesh.FindPath(path, 7)) {
        SNavPathPose pose;
        path.GetPoseAtDistance(path.GetLength() * 0.5f, pose);
    }
    std::vector<SNavPolyHit> hits;
    mesh.FindPolysAroundCircle(hits, onMesh, 50.0f, 7, false);
    float fraction = 0.0f;
    mesh.Raycast(onMesh, path.GetLastPoint().position, fraction, 7);
    float distance = 0.0f;
    mesh.FindDistanceToWall(onMesh, distance, 20.0f, 7);
    mesh.MarkConnectedPolys(onMesh, 3, 32);
    std::vector<CMatVector3> ends;
    mesh.GetOffMeshConnectionEnds(7, ends);

    struct SVisitor : CNavMeshVisitor {
        void VisitPolygon(uint32_t, const CMatVector3&, const std::vector<CMatVector3>&, uint8_t, uint8_t,
                          uint16_t) override
        {
        }
    } visitor;
    mesh.VisitPolygons(visitor);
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
// both versions.
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const std::vector<uint8_t> tile = BuildGoodTile();
    seeds.Add("data", 0, ToolNavMakeData(tile));
    seeds.Add("tile", 1, tile);
    seeds.Add("patched", 2, std::vector<uint8_t>{0, 0, 40, 0, 7, 0x80, 1, 0});
    seeds.Add("patched-version-6", 3, std::vector<uint8_t>{4, 0, 12, 0, 0xFF});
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
