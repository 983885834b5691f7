// One frame of a level's static entity scene with 5,000 indexed crates on a
// grid, about 5 % of them in view: the scene's update and the submission of
// what its index finds, beside a loop that tests every entity's world box
// against the frustum and submits the ones that pass. The index must spare
// most of the per-entity work.
// goal: 0.3x BM_FrustumLoopEntities for BM_StaticEntityScene
#include "base/BaseProgress.h"
#include "bench/visual/VisBenchFiles.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnList.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisEntity.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/VisTemplates.h"
#include "visual/VisViewContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 100 columns by 50 rows make the 5,000 crates. At a spacing of 20 the grid reaches x = 1980 and z
// = 980.
constexpr uint32_t kColumns = 100;
constexpr uint32_t kRows = 50;
constexpr float kSpacing = 20.0f;

// Holds one set of entities that both benchmarks use: the scene finds them through its index,
// while the loop walks the plain vector. Camera and entities stay still after the constructor, so
// every frame does the same work.
struct SEntityWorld : visbench::STemplateWorld {
    SEntityWorld() : STemplateWorld("dunmarch-entity-bench")
    {
        tool::SMeshFile file;
        tool::SMeshFile::SubMesh sub;
        sub.mesh = tool::SimpleMesh(8, 6);
        sub.material.code = kDspMonoColorMaterialCode;
        file.subMeshes = {sub};
        // Lowest corner first, then the highest: a box 2 units along each axis that stands on y =
        // 0. With crates 20 apart, 18 units stay free between neighbours.
        const float bounds[6] = {-1, 0, -1, 1, 2, 1};
        std::copy(std::begin(bounds), std::end(bounds), file.bounds);
        tool::SMeshDescriptor descriptor;
        descriptor.meshFiles = {{0, file}};
        const std::vector<uint8_t> model = tool::MeshDescriptorBytes(descriptor);
        visbench::WriteFile(folder + "crate.crf", model);
        Tools::STemplateRecord record;
        record.id = 1;
        record.name = "crate";
        record.states = {{"default", 0, {"crate.crf"}}};
        Tools::STemplateFile templateFile;
        templateFile.blocks = {{Visual::kTemplateResource, {record}}};
        visbench::ReadTemplates(*templates, templateFile);
        // Only the first template id is real; the other four places are filled with kNoTemplateId,
        // so an entity has just the crate to show.
        set = Visual::CEntityTemplateSet(*templates, 1, Visual::kNoTemplateId, Visual::kNoTemplateId,
                                         Visual::kNoTemplateId, Visual::kNoTemplateId);
        for (uint32_t i = 0; i < kColumns * kRows; ++i) {
            // The remainder gives the column and the quotient the row: entity 250 is column 50 of
            // row 2 and stands at (1000, 0, 40). The ids passed below start at 1, so this one gets
            // 251.
            const CMatVector3 at(kSpacing * float(i % kColumns), 0.0f, kSpacing * float(i / kColumns));
            auto* entity = new Visual::CStaticEntity(set, CMatMatrix43(CMatMatrix33(), at), i + 1, 0, true);
            // Set before the entity is added, since the benchmark is about entities that the scene
            // keeps in its index.
            entity->SetStateFlags(Visual::kEntityIndexed, true);
            entities.push_back(entity);
        }
        LoadRequested();
        for (Visual::CStaticEntity* entity : entities)
            scene.Add(entity);
        // A camera in the middle of the grid's near edge, looking across it.
        view->SetNearFar(0.5f, 200.0f);
        CMatMatrix43 camera;
        MatMatrix43LookAt(CMatVector3(1000.0f, 0.0f, 400.0f), camera, CMatVector3(1000.0f, 40.0f, -20.0f),
                          CMatVector3(0.0f, 1.0f, 0.0f));
        view->SetPerspective(camera, 1.0f);
        // A copy of the frustum that the view has just worked out. The scene and the plain loop
        // both test against this one, so they cannot disagree about the camera. The far plane at
        // 200 limits it to roughly the first ten of the fifty rows.
        frustum = view->frustum;
        // A first update outside the timing, so that the benchmark does not pay for what only the
        // first frame has to do. The stamp it takes is the start of the count that the timed
        // frames carry on.
        scene.Update(0.0f, ++stamp, {&frustum}, true);
        // Counts with the very test the plain loop uses, as a reference for the number the scene
        // submits.
        for (Visual::CStaticEntity* entity : entities)
            inView += frustum.IntersectsBox(entity->GetWorldBox()) ? 1 : 0;
        // Made for all 5,000 entities, far more than the camera sees.
        list = std::make_unique<CScnList>(uint32_t(entities.size()), nullptr, nullptr, 0);
    }
    ~SEntityWorld()
    {
        list.reset();
        for (Visual::CStaticEntity* entity : entities)
            entity->Release();
        entities.clear();
    }

    Visual::CEntityTemplateSet set;
    std::vector<Visual::CStaticEntity*> entities;
    Visual::CStaticEntityScene scene;
    CMatFrustum frustum;
    Visual::SViewContext context;
    std::unique_ptr<CScnList> list;
    // Raised before each update of the scene, so no two frames share a stamp, even when the
    // benchmark function is entered again.
    uint32_t stamp = 0;
    uint32_t inView = 0;
};

SEntityWorld& World()
{
    static SEntityWorld world;
    return world;
}

void BM_StaticEntityScene(benchmark::State& state)
{
    SEntityWorld& world = World();
    // Built once outside the loop, so the vector's allocation is not part of the frame time. It
    // points into the world, which outlives the benchmark.
    const std::vector<const CMatFrustum*> frustums = {&world.frustum};
    for (auto _ : state) {
        world.list->Begin(*world.view, 0.0f, 0.02f);
        // The update comes before the submission because SubmitRenderItems hands over what the
        // update found for the given frustums.
        world.scene.Update(0.02f, ++world.stamp, frustums, true);
        world.scene.SubmitRenderItems(0, *world.list, world.context);
        benchmark::DoNotOptimize(world.list->ItemCount());
    }
    // Read once after the loop and so taken from the last frame. The 0 is the same index that was
    // submitted above. A submitted count far from in_view would mean that the index and the box
    // test see different crates.
    state.counters["in_view"] = double(world.inView);
    state.counters["submitted"] = double(world.scene.GetSubmitted(0).size());
    state.counters["items"] = double(world.list->ItemCount());
}

void BM_FrustumLoopEntities(benchmark::State& state)
{
    SEntityWorld& world = World();
    for (auto _ : state) {
        world.list->Begin(*world.view, 0.0f, 0.02f);
        // All 5,000 boxes are tested in each frame, whatever the camera sees. The scene is not
        // updated here; the world boxes stay right because no entity moves.
        for (Visual::CStaticEntity* entity : world.entities) {
            if (world.frustum.IntersectsBox(entity->GetWorldBox()))
                entity->AddToSceneList(*world.list, false);
        }
        benchmark::DoNotOptimize(world.list->ItemCount());
    }
    state.counters["items"] = double(world.list->ItemCount());
}

}  // namespace

BENCHMARK(BM_StaticEntityScene);
BENCHMARK(BM_FrustumLoopEntities);
