// FindPath through the navigation mesh against the same Detour queries made
// directly: what the wrapper (filter from the preset, path object) costs.
// goal: 1.2x BM_FindPathDetour for BM_FindPathNavMesh
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "navigation/NavMeshRECAST.h"
#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"
#include "navigation/NavTileData.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include "NavBenchField.h"

#include <benchmark/benchmark.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// Times one pass over a fixed list of path queries, once through CNavMeshRECAST and once with
// direct Detour calls. Fixture builds the mesh and the snapped point pairs on its first call, and
// both benchmarks read them unchanged. Each pass counts the paths it found; the two counts should
// be compared before the times, since a side that gives up early does less work. The time shown is
// for 10,000 queries, so 100 ms means 10 microseconds per query.
constexpr int kQueries = 10000;
constexpr float kSide = 1000.0f;
constexpr int kFilter = 1;

// starts[i] and ends[i] form one query, so both lists must grow together.
struct SFixture {
    std::unique_ptr<CNavMeshRECAST> mesh;
    std::vector<CMatVector3> starts;
    std::vector<CMatVector3> ends;
    int polyCount = 0;
};

const SFixture& Fixture()
{
    static const SFixture fixture = [] {
        SFixture f;
        // Pillars every 22 units: over 5000 polygons.
        const std::vector<uint8_t> tile = NavBenchPillarField(kSide, 22.0f);
        SNavTileHeader header;
        // The header is read from the bare tile, before ToolNavMakeData wraps it, to get the
        // polygon count for the report.
        NavCheckTileData(tile.data(), uint32_t(tile.size()), &header);
        f.polyCount = header.polyCount;
        const std::vector<uint8_t> data = ToolNavMakeData(tile);
        CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
        CBaseProgress progress;
        f.mesh = std::make_unique<CNavMeshRECAST>("bench");
        if (!f.mesh->Init(in, progress))
            std::fprintf(stderr, "navigation_bench: the fixture did not load\n");
        // Random points snapped onto the mesh; pairs at most 300 apart keep
        // most corridors within 512 polygons.
        std::mt19937 random(12345);
        std::uniform_real_distribution<float> coordinate(10.0f, kSide - 10.0f);
        // The limit holds for each axis: an offset of 300 on both puts the end about 424 away in a
        // straight line.
        std::uniform_real_distribution<float> offset(-300.0f, 300.0f);
        // The point is taken by value and handed back after the lookup, so the caller's own copy
        // does not change.
        const auto snap = [&](CMatVector3 p) {
            uint32_t ref = 0;
            f.mesh->FindNearestPoly(p, ref, kFilter, CMatVector3(20.0f, 10.0f, 20.0f));
            return p;
        };
        while (int(f.starts.size()) < kQueries) {
            const CMatVector3 start(coordinate(random), 0.0f, coordinate(random));
            CMatVector3 end(start.x + offset(random), 0.0f, start.z + offset(random));
            // A pair whose end leaves the floor's inner area is dropped whole and a new start is
            // drawn. For example, start.x 900 with offset 200 gives 1100, which is beyond 990.
            if (end.x < 10.0f || end.x > kSide - 10.0f || end.z < 10.0f || end.z > kSide - 10.0f)
                continue;
            f.starts.push_back(snap(start));
            f.ends.push_back(snap(end));
        }
        return f;
    }();
    return fixture;
}

void BM_FindPathNavMesh(benchmark::State& state)
{
    const SFixture& f = Fixture();
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (int i = 0; i < kQueries; ++i) {
            // Making the path object is part of the timed work, as a caller of the wrapper pays
            // for it too.
            CNavPath path(f.starts[size_t(i)], f.ends[size_t(i)]);
            found += f.mesh->FindPath(path, kFilter) ? 1 : 0;
            benchmark::DoNotOptimize(path);
        }
    }
    state.counters["polygons"] = f.polyCount;
    state.counters["found"] = found;
}

// The same Detour calls FindPath makes, without the wrapper.
void BM_FindPathDetour(benchmark::State& state)
{
    const SFixture& f = Fixture();
    const dtNavMeshQuery& query = *f.mesh->GetDetourQuery();
    // Made once before the loop, so the cost of filling the filter is not in this benchmark's
    // time.
    dtQueryFilter filter;
    NavMakeDetourFilter(kFilter, filter);
    // The search box has no width and reaches 10 units up and down. That is enough because the
    // fixture has already snapped the points.
    const float halfSize[3] = {0.0f, 10.0f, 0.0f};
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (int i = 0; i < kQueries; ++i) {
            const float start[3] = {f.starts[size_t(i)].x, f.starts[size_t(i)].y, f.starts[size_t(i)].z};
            const float end[3] = {f.ends[size_t(i)].x, f.ends[size_t(i)].y, f.ends[size_t(i)].z};
            dtPolyRef startRef = 0, endRef = 0;
            float startPoint[3], endPoint[3];
            // Detour reports success with a reference of 0 when no polygon is near, so the
            // reference needs its own test.
            if (query.findNearestPoly(start, halfSize, &filter, &startRef, startPoint) != DT_SUCCESS || !startRef ||
                query.findNearestPoly(end, halfSize, &filter, &endRef, endPoint) != DT_SUCCESS || !endRef)
                continue;
            dtPolyRef corridor[512];
            int corridorCount = 0;
            // Detour adds detail bits to the status, for instance when the path is partial or the
            // buffer too small. Comparing with plain DT_SUCCESS therefore also turns down routes
            // that stop short of the end.
            if (query.findPath(startRef, endRef, startPoint, endPoint, &filter, corridor, &corridorCount, 512) !=
                    DT_SUCCESS ||
                corridorCount == 0 || corridor[corridorCount - 1] != endRef)
                continue;
            float points[512 * 3];
            unsigned char flags[512];
            dtPolyRef refs[512];
            int count = 0;
            if (query.findStraightPath(startPoint, endPoint, corridor, corridorCount, points, flags, refs, &count,
                                       512, 0) == DT_SUCCESS)
                ++found;
            benchmark::DoNotOptimize(points);
        }
    }
    state.counters["polygons"] = f.polyCount;
    state.counters["found"] = found;
}

BENCHMARK(BM_FindPathNavMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPathDetour)->Unit(benchmark::kMillisecond);

}  // namespace
