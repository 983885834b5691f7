// Loading a level's terrain against the physics work it cannot avoid: a
// "Terrain" section of 64 patches of 40 x 40 cells read into a world (each
// patch's record, materials, samples, slope and heightfield actor), beside
// making the same 64 heightfield actors through the physics layer from
// samples prepared beforehand. Each iteration also releases what it made.
// goal: 1.4x BM_HeightfieldActors for BM_TerrainSectionLoad -- the load builds each patch's physics samples and slopes (15k instructions a patch) and reads its record into buffers of its own: 1.27x the instructions
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "terrain/TerrainWorld.h"
#include "tools/terrain/ToolTerrainSection.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kCellSize = 5.0f;
constexpr float kHeightScale = 819.175f;
// Eight by eight patches make the 64, each with 41 x 41 = 1,681 vertices.
constexpr uint32_t kSide = 8;
constexpr uint8_t kCells = 40;

// Describes the terrain for both benchmarks: one writes it to bytes and loads it, the other takes
// its patches' heights and origins directly, so both make actors for the same ground.
Tools::STerrainSection Section()
{
    Tools::STerrainSection section;
    section.patterns = {{0, 0, 0, 0.0f, 1.0f, 1.0f, "ground"}, {1, 1, 1, 0.0f, 2.0f, 2.0f, "rock"}};
    section.textures = {{false, ""}, {false, ""}};
    section.lightMaps.version = 4;
    Tools::STerrainGrid grid;
    grid.columns = kSide;
    grid.rows = kSide;
    grid.cellsX = kCells;
    grid.cellsZ = kCells;
    grid.patterns[2] = grid.patterns[3] = 1;
    grid.heightAt = [](float x, float z) { return 20.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f) + 0.05f * x; };
    // Gives each patch its own base height: column 3, row 2 has 400 + 30 + 14 = 444.
    grid.baseOf = [](uint32_t column, uint32_t row) { return uint16_t(400 + 10 * column + 7 * row); };
    // Blocks of 7 by 5 cells step through the four slots along both axes: cell (15, 12) gives (2 +
    // 2) % 4 = 0. Each patch therefore uses all the slots.
    grid.slotOf = [](uint32_t, uint32_t, uint32_t cx, uint32_t cy) { return uint8_t(((cx / 7) + (cy / 5)) % 4); };
    section.patches = Tools::TerrainPatchGrid(grid);
    return section;
}

// The materials carry the names that the section's patterns ask for. They are released before the
// physics object that made them, and a benchmark declares this first so that it outlives the
// world.
struct SPhysics {
    SPhysics()
    {
        main = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
        CPskMain::SetInstance(main);
        ground = main->CreateMaterial("ground");
        rock = main->CreateMaterial("rock");
    }
    ~SPhysics()
    {
        rock->Release();
        ground->Release();
        main->Release();
    }
    CPskMain* main;
    CPskMaterial* ground;
    CPskMaterial* rock;
};

void BM_TerrainSectionLoad(benchmark::State& state)
{
    SPhysics physics;
    const Tools::TerrainBytes bytes = Tools::TerrainSectionBytes(Section(), false);
    for (auto _ : state) {
        // The world is made and destroyed inside the loop, so releasing the patches is part of the
        // time.
        PatchGround::CWorld world(kCellSize, kHeightScale, physics.ground, nullptr);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        if (!world.Load(in, progress, "c", "n", "m", 0)) {
            state.SkipWithError("the section did not load");
            break;
        }
        benchmark::DoNotOptimize(world.GetBounds());
    }
}
BENCHMARK(BM_TerrainSectionLoad)->Unit(benchmark::kMillisecond);

void BM_HeightfieldActors(benchmark::State& state)
{
    SPhysics physics;
    const std::vector<Tools::STerrainPatch> patches = Section().patches;
    constexpr uint32_t kVertices = (kCells + 1) * (kCells + 1);
    std::vector<std::vector<uint8_t>> samples;
    for (const Tools::STerrainPatch& patch : patches) {
        // Six bytes a sample: the height in two, low byte first, then two material bytes, with the
        // last two left zero. A height of -2 is stored as FE FF.
        std::vector<uint8_t> records(kVertices * 6, 0);
        for (uint32_t i = 0; i < kVertices; ++i) {
            records[i * 6] = uint8_t(uint16_t(patch.heights[i]) & 0xFF);
            records[i * 6 + 1] = uint8_t(uint16_t(patch.heights[i]) >> 8);
            // Alternates between the two entries of the material list. With 41 samples a row, an
            // odd number, the result is a chequerboard.
            records[i * 6 + 2] = records[i * 6 + 3] = uint8_t(i & 1);
        }
        samples.push_back(std::move(records));
    }
    const std::vector<CPskMaterial*> materials = {physics.ground, physics.rock};
    std::vector<CPskActor*> actors;
    std::vector<CPskActorLayout*> layouts;
    for (auto _ : state) {
        for (size_t i = 0; i < patches.size(); ++i) {
            CPskActorLayout* layout = physics.main->CreateActorLayout("patch", true, false, 9);
            // A height step is 819.175 / 32767 = 0.025 units, so a stored 400 is 10 units high.
            // The z scale is negative, so the rows run backwards, and the actor is moved 40 x 5 =
            // 200 units along z to cover the patch again.
            layout->AddHeightField(materials, kCells + 1, kCells + 1, samples[i].data(), uint32_t(samples[i].size()),
                                   CMatVector3(kCellSize, kHeightScale / 32767.0f, -kCellSize), -0.5f);
            const CMatVector3 at(patches[i].origin[0], patches[i].origin[1], patches[i].origin[2] + 200.0f);
            actors.push_back(physics.main->CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, at)));
            layouts.push_back(layout);
        }
        // An actor may be null if it could not be made. Releasing is timed here as it is in the
        // load.
        for (CPskActor* actor : actors)
            if (actor != nullptr)
                actor->Release();
        for (CPskActorLayout* layout : layouts)
            layout->Release();
        // Clearing keeps the vectors' storage, so later iterations do not allocate it again.
        actors.clear();
        layouts.clear();
    }
}
BENCHMARK(BM_HeightfieldActors)->Unit(benchmark::kMillisecond);

}  // namespace
