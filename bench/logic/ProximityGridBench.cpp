// One step of a proximity grid's owner at a fixed density: clear, insert
// every entry, then one radius query around each. At 1k and 16k entries the
// grid grows with the entries (one entry per 80-unit cell on average), so a
// step does 16 times the work at 16k: the same cells and entries visited per
// query. It costs somewhat more than 16 times: at 1k the grid's arrays
// (about 40 KB) stay in the first-level data cache, at 16k (about 650 KB)
// they do not, and the queries, in insertion order, land on random cells.
// goal: 24x BM_ProximityGridStep/1024 for BM_ProximityGridStep/16384 -- 16 times the work, plus the cache misses
#include "logic/world/ProximityGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

void BM_ProximityGridStep(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    const float side = std::sqrt(float(count)) * 80.0f;
    Logic::Kv::CProximityGrid grid(CMatVector2(0.0f, 0.0f), CMatVector2(side, side));
    std::mt19937 random(9);
    std::uniform_real_distribution<float> along(0.0f, side);
    std::vector<CMatVector3> positions(count);
    for (CMatVector3& position : positions)
        position = CMatVector3(along(random), 0.0f, along(random));

    std::vector<int32_t> found;
    size_t total = 0;
    for (auto _ : state) {
        grid.Clear();
        for (size_t i = 0; i < count; ++i)
            grid.Insert(int32_t(i), positions[i]);
        for (size_t i = 0; i < count; ++i) {
            found.clear();
            grid.QueryRadius(positions[i], 100.0f, found, int32_t(i));
            total += found.size();
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(int64_t(state.iterations() * count));
}
BENCHMARK(BM_ProximityGridStep)->Arg(1 << 10)->Arg(1 << 14)->Unit(benchmark::kMicrosecond);

}  // namespace
