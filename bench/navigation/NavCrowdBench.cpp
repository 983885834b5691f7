// One crowd update with 64 walking agents through the mover (link holds,
// corridor filter, visibility shortcuts of its own) against Detour's own
// crowd update with the same agents, settings and targets.
// goal: 1.5x BM_DetourCrowdUpdate for BM_MoverUpdate
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "navigation/NavMeshRECAST.h"
#include "navigation/NavMoveEntitiesQuillo.h"
#include "navigation/NavQueryFilter.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include "NavBenchField.h"

#include <benchmark/benchmark.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Times one update of two crowds walking over the same mesh. Fixture builds the mesh, the start
// points and 16 rounds of targets on its first call, then hands the same object to both
// benchmarks. Each benchmark fills a fresh crowd from the starts and steps it; at steps 0, 200,
// 400 and so on it stops the clock and gives out the next round. Agents, starts and targets are
// matched by index, so these lists must keep one order.
constexpr int kAgents = 64;
constexpr float kSide = 300.0f;
constexpr float kStep = 0.05f;
// Every agent gets a new far target this often, so that all keep walking.
constexpr int kRetargetSteps = 200;

struct SFixture {
    std::unique_ptr<CNavMeshRECAST> mesh;
    std::vector<CMatVector3> starts;
    std::vector<std::vector<CMatVector3>> targets;  // per round, per agent
};

const SFixture& Fixture()
{
    static const SFixture fixture = [] {
        SFixture f;
        // With side 300 and spacing 30 the pillars stand at 20, 50 and so on up to 290 on each
        // axis: 10 by 10 pillars with lanes 24 wide between them.
        const std::vector<uint8_t> data = ToolNavMakeData(NavBenchPillarField(kSide, 30.0f));
        CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
        CBaseProgress progress;
        f.mesh = std::make_unique<CNavMeshRECAST>("bench");
        f.mesh->Init(in, progress);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(10.0f, kSide - 10.0f);
        for (int i = 0; i < kAgents; ++i) {
            // A random point may lie inside a pillar, so it goes through SnapToMesh before it is
            // stored.
            CMatVector3 start(coordinate(random), 0.0f, coordinate(random));
            f.mesh->SnapToMesh(start, 1, 4);
            f.starts.push_back(start);
        }
        for (int round = 0; round < 16; ++round) {
            std::vector<CMatVector3> targets;
            for (int i = 0; i < kAgents; ++i) {
                CMatVector3 target(coordinate(random), 0.0f, coordinate(random));
                f.mesh->SnapToMesh(target, 1, 4);
                targets.push_back(target);
            }
            f.targets.push_back(targets);
        }
        return f;
    }();
    return fixture;
}

void BM_MoverUpdate(benchmark::State& state)
{
    const SFixture& f = Fixture();
    CNavMoveEntitiesQuillo mover(*f.mesh);
    std::vector<CNavMoveEntity*> entities;
    for (const CMatVector3& start : f.starts)
        entities.push_back(mover.AddEntity(0, start));
    int step = 0;
    size_t round = 0;
    for (auto _ : state) {
        if (step++ % kRetargetSteps == 0) {
            state.PauseTiming();
            // The rounds wrap: after 16 of them, 3200 steps, the agents get round 0 again.
            const std::vector<CMatVector3>& targets = f.targets[round++ % f.targets.size()];
            for (int i = 0; i < kAgents; ++i) {
                CMatVector3 target = targets[size_t(i)];
                // A null from AddEntity stays in the list, so that entity i still belongs to
                // target i.
                if (entities[size_t(i)] != nullptr)
                    entities[size_t(i)]->RequestMove(target);
            }
            state.ResumeTiming();
        }
        mover.Update(kStep, 0.0f);
    }
    // Release the entities while the mover that made them still exists; it is destroyed when the
    // function returns.
    for (CNavMoveEntity* entity : entities) {
        if (entity != nullptr)
            entity->Release();
    }
}
BENCHMARK(BM_MoverUpdate)->Unit(benchmark::kMicrosecond);

void BM_DetourCrowdUpdate(benchmark::State& state)
{
    const SFixture& f = Fixture();
    dtCrowd* crowd = dtAllocCrowd();
    crowd->init(256, 3.0f, f.mesh->GetDetourNavMesh());
    // This must follow init, which fills the avoidance settings with Detour's defaults.
    NavQuilloSetAvoidance(*crowd);
    NavMakeDetourFilter(1, *crowd->getEditableFilter(0));
    // The mover's agents, but Detour does its own visibility shortcuts.
    dtCrowdAgentParams params;
    NavQuilloAgentParams(0, params);
    // 31 is 1 + 2 + 4 + 8 + 16, which turns on all five of Detour's update flags.
    params.updateFlags = 31;
    params.queryFilterType = 0;
    for (const CMatVector3& start : f.starts) {
        const float position[3] = {start.x, start.y, start.z};
        crowd->addAgent(position, &params);
    }
    dtNavMeshQuery* query = f.mesh->GetDetourQuery();
    const float halfSize[3] = {100.0f, 100.0f, 100.0f};
    int step = 0;
    size_t round = 0;
    for (auto _ : state) {
        if (step++ % kRetargetSteps == 0) {
            state.PauseTiming();
            const std::vector<CMatVector3>& targets = f.targets[round++ % f.targets.size()];
            for (int i = 0; i < kAgents; ++i) {
                const float target[3] = {targets[size_t(i)].x, targets[size_t(i)].y, targets[size_t(i)].z};
                dtPolyRef ref = 0;
                float nearest[3];
                // This lookup is outside the timing, but the path search that the request starts
                // runs inside update and is timed. If no polygon is found, ref stays 0 and the
                // agent keeps its old target. Using i as the agent's index relies on a fresh crowd
                // giving out slots 0 to 63 in order.
                query->findNearestPoly(target, halfSize, crowd->getFilter(0), &ref, nearest);
                if (ref != 0)
                    crowd->requestMoveTarget(i, ref, nearest);
            }
            state.ResumeTiming();
        }
        crowd->update(kStep, nullptr);
    }
    dtFreeCrowd(crowd);
}
BENCHMARK(BM_DetourCrowdUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
