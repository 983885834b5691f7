// Where 500 boxes meet the water of 40 surfaces, beside the index's box
// queries alone for the same boxes: the planes, the probe and the wave sum
// should cost no more than the query itself.
// goal: 2x BM_WaterIndexBoxQueries for BM_WaterIntersectOrientedBox
#include "base/BaseMemoryStream.h"
#include "scene/DspMeshGrid.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolWater.h"
#include "visual/ScnTrie.h"
#include "visual/VisWaterTemplates.h"
#include "visual/WaterScene.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// Keeps the same 40 surfaces in two forms: the water scene, which answers the full question, and
// an index over that scene's instances, which answers only the box query. Both are asked about the
// same 500 placed boxes.
struct SWaterWorld {
    SWaterWorld()
    {
        ToolSharedWindowedDisplay();
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-water-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern + "/" : "/tmp/";
        const std::string text = Tools::WaterTemplateText({});
        TestWriteDiskFile(folder + "water.txt", std::vector<uint8_t>(text.begin(), text.end()));
        templates = std::make_unique<Visual::CWaterTemplates>(folder, 50.0f);
        // The list names water 1, the id that every instance below refers to, so it has to be read
        // before the scene is made.
        templates->ReadWaterListText(Tools::WaterListText({{1, "Water", "water.txt"}}));
        grids = std::make_unique<CDspMeshGrids>(65536, 8);
        Tools::SWaterSceneRecord record;
        for (uint32_t i = 0; i < 40; ++i) {
            Tools::SWaterInstanceRecord r;
            r.instanceId = i;
            r.waterId = 1;
            r.cellsX = 8;
            r.cellsZ = 8;
            r.cellSize = 8.0f;
            // Eight columns and five rows, 80 apart. A surface of 8 cells of 8 units is 64 wide,
            // which leaves gaps of 16 where a box meets no water. Instance 11 is column 3 of row
            // 1, at x = 240, y = 2, z = 144.
            r.node.translation[0] = float(i % 8) * 80.0f;
            r.node.translation[1] = float(i % 3);
            r.node.translation[2] = float(i / 8) * 80.0f + 64.0f;
            record.instances.push_back(r);
        }
        const std::vector<uint8_t> bytes = Tools::WaterSceneBytes(record);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        scene = std::make_unique<Visual::CWaterScene>(*templates, *grids, in);
        // The wave time is set once and never moved on, so every iteration meets the same waves
        // and finds the same hits.
        scene->SetWaveTime(3.0f);
        std::vector<Visual::CWaterInstance*> list;
        for (const auto& [id, instance] : scene->Instances()) {
            // Plain pointers to instances that the scene owns. The index is declared after the
            // scene and is therefore destroyed before it.
            list.push_back(instance.get());
        }
        index = std::make_unique<CScnTrie<Visual::CWaterInstance>>(list, 2, 4, CMatVector3(50.0f, 100.0f, 50.0f));
        // A fixed seed keeps the 500 placements the same from run to run of one build.
        std::mt19937 random(7);
        // The surfaces lie at heights 0, 1 and 2, and a box reaches 1 unit up and down from its
        // centre. Centres from -6 to 4 therefore give boxes well below the water, boxes clear
        // above it and boxes that cross it.
        std::uniform_real_distribution<float> x(-20.0f, 660.0f), y(-6.0f, 4.0f), z(-20.0f, 420.0f), turn(0.0f, 6.28f);
        for (uint32_t i = 0; i < 500; ++i) {
            CMatMatrix33 rotation;
            MatMatrix33RotationAboutCoordinateAxis(rotation, 1, turn(random));
            transforms.push_back(CMatMatrix43(rotation, CMatVector3(x(random), y(random), z(random))));
        }
    }
    ~SWaterWorld()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::unique_ptr<Visual::CWaterTemplates> templates;
    std::unique_ptr<CDspMeshGrids> grids;
    std::unique_ptr<Visual::CWaterScene> scene;
    std::unique_ptr<CScnTrie<Visual::CWaterInstance>> index;
    std::vector<CMatMatrix43> transforms;
    // One box in its own space, 3 by 2 by 5 units around the origin, shared by all tests; each
    // transform turns and places it. Its uneven sides make the turn matter for the bounds.
    const CMatBox box{CMatVector3(-1.5f, -1.0f, -2.5f), CMatVector3(1.5f, 1.0f, 2.5f)};
};

SWaterWorld& World()
{
    static SWaterWorld world;
    return world;
}

void BM_WaterIntersectOrientedBox(benchmark::State& state)
{
    SWaterWorld& w = World();
    // Adds up over all iterations, so that the counter below, divided by their number, gives the
    // hits of one pass over the 500 boxes.
    uint32_t hits = 0;
    for (auto _ : state) {
        for (const CMatMatrix43& t : w.transforms) {
            // A new hit for each box, so that nothing from the box before is carried over.
            Visual::SWaterHit hit;
            hits += w.scene->IntersectOrientedBox(w.box, t, hit) ? 1u : 0u;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits) / double(state.iterations());
}

void BM_WaterIndexBoxQueries(benchmark::State& state)
{
    SWaterWorld& w = World();
    std::vector<Visual::CWaterInstance*> found;
    for (auto _ : state) {
        for (const CMatMatrix43& t : w.transforms) {
            CMatBox bounds;
            // The index takes only boxes along the axes, so the turned box is replaced by the
            // bounds around it. Those are larger, so the query may report surfaces that the box
            // itself does not touch.
            w.box.Transform(bounds, t);
            // Clearing keeps the vector's storage, so after the first few boxes the queries are
            // not slowed by allocations.
            found.clear();
            w.index->QueryBox(bounds, found);
            benchmark::DoNotOptimize(found.data());
        }
    }
}

BENCHMARK(BM_WaterIntersectOrientedBox);
BENCHMARK(BM_WaterIndexBoxQueries);

}  // namespace
