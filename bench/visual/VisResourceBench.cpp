// One frame of 500 resource instances of three static mesh nodes each: the
// instances placed and handed to a scene list, beside the same 1,500 mesh
// nodes placed with the same transforms and added to the list directly.
// The instance's own work (its state map, the local transforms, the volume
// check) must stay small beside what the nodes and the list cost.
// goal: 1.3x BM_DirectAddNode for BM_ResourceInstances
#include "base/BaseProgress.h"
#include "bench/visual/VisBenchFiles.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisTemplates.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The 500 instances stand in 25 columns and 20 rows. Three nodes each make 1,500, the count that
// sizes the scene list and that both benchmarks check once their loops end.
constexpr uint32_t kInstances = 500;
constexpr uint32_t kNodesPerInstance = 3;

// The one world both benchmarks time. It builds the instances through a template and the direct
// nodes from the same loaded parts, so the two sides hand the list equal geometry at equal places
// and differ only in who does the placing.
struct SResourceWorld : visbench::STemplateWorld {
    SResourceWorld() : STemplateWorld("dunmarch-resource-bench")
    {
        view->SetNearFar(0.5f, 2000.0f);
        view->SetPerspective(CMatMatrix43(), 1.5f);
        std::vector<std::string> models;
        // Writes one model file per node, part0.crf to part2.crf. The template's single state
        // names all three, which is what makes each instance bring three nodes.
        for (uint32_t m = 0; m < kNodesPerInstance; ++m) {
            tool::SMeshFile file;
            tool::SMeshFile::SubMesh sub;
            sub.mesh = tool::SimpleMesh(8, 6);
            sub.material.code = kDspMonoColorMaterialCode;
            file.subMeshes = {sub};
            tool::SMeshDescriptor descriptor;
            descriptor.meshFiles = {{0, file}};
            const std::vector<uint8_t> bytes = tool::MeshDescriptorBytes(descriptor);
            models.push_back("part" + std::to_string(m) + ".crf");
            visbench::WriteFile(folder + models.back(), bytes);
        }
        Tools::STemplateRecord record;
        record.id = 1;
        record.name = "crate";
        record.states = {{"default", 0, models}};
        // Gives the state a transform of its own, a lift of 0.5 along y, so that the instances
        // have a local transform to apply. The direct side repeats it through the member local,
        // and the two values must stay equal for the comparison to hold.
        Tools::STemplateTransformRecord lifted;
        lifted.state = "default";
        lifted.translation[1] = 0.5f;
        record.transforms = {lifted};
        Tools::STemplateFile file;
        file.blocks = {{Visual::kTemplateResource, {record}}};
        visbench::ReadTemplates(*templates, file);
        Visual::CResourceTemplate* resource = templates->FindResourceTemplate(1);
        for (uint32_t i = 0; i < kInstances; ++i)
            instances.push_back(std::make_unique<Visual::CResource>(*resource, 0));
        LoadRequested();
        if (!resource->IsLoaded())
            std::abort();
        // Collected only after the load and the check that it succeeded, because the direct nodes
        // are built on these loaded parts.
        std::vector<CScnResource*> parts;
        resource->CollectAssets(0, parts, 0);
        for (uint32_t i = 0; i < kInstances; ++i) {
            instances[i]->ActivatePart("default");
            // The column i % 25 runs x from -6 to 6 in steps of 0.5, and the row i / 25 runs z
            // from 20 to 58 in steps of 2. Instance 30 is column 5 of row 1 and stands at x =
            // -3.5, z = 22.
            placements.push_back(CMatMatrix43(CMatMatrix33(), CMatVector3(0.5f * (float(i % 25) - 12.0f), 0.0f,
                                                                          20.0f + 2.0f * float(i / 25))));
            for (CScnResource* part : parts)
                direct.push_back(std::make_unique<CScnStaticMeshNode>(*part, CMatMatrix43()));
        }
        local = CMatMatrix43(CMatMatrix33(), CMatVector3(0.0f, 0.5f, 0.0f));
        // Made for exactly the nodes of one frame; raising either constant raises this with it.
        list = std::make_unique<CScnList>(kInstances * kNodesPerInstance, nullptr, nullptr, 0);
    }
    // The list goes before the instances and nodes that were handed to it. The base's templates
    // and view outlive them all, since a base is destroyed after this body and the members.
    ~SResourceWorld()
    {
        list.reset();
        instances.clear();
        direct.clear();
    }

    std::vector<std::unique_ptr<Visual::CResource>> instances;
    std::vector<std::unique_ptr<CScnStaticMeshNode>> direct;
    std::vector<CMatMatrix43> placements;
    CMatMatrix43 local;
    std::unique_ptr<CScnList> list;
};

// Built on the first call and kept until the program ends. Each benchmark calls it before its
// loop, so the set-up is not timed.
SResourceWorld& World()
{
    static SResourceWorld world;
    return world;
}

void BM_ResourceInstances(benchmark::State& state)
{
    SResourceWorld& world = World();
    for (auto _ : state) {
        // Begin has to drop the previous frame's items: the check after the loop expects one
        // frame's 1,500, however many frames ran.
        world.list->Begin(*world.view, 0.0f, 0.02f);
        for (uint32_t i = 0; i < kInstances; ++i) {
            world.instances[i]->SetPosition(world.placements[i]);
            world.instances[i]->AddToSceneList(*world.list, false);
        }
        benchmark::DoNotOptimize(world.list->ItemCount());
    }
    // A frame that lost nodes would look faster than it is, so the run is reported as an error and
    // not as a time.
    if (world.list->ItemCount() != kInstances * kNodesPerInstance)
        state.SkipWithError("not every node was taken");
}

void BM_DirectAddNode(benchmark::State& state)
{
    SResourceWorld& world = World();
    for (auto _ : state) {
        world.list->Begin(*world.view, 0.0f, 0.02f);
        for (uint32_t i = 0; i < kInstances; ++i) {
            CMatMatrix43 placed;
            // The product is worked out once per instance and shared by its three nodes, as they
            // all have the same lift.
            world.placements[i].Multiply(placed, world.local);
            for (uint32_t n = 0; n < kNodesPerInstance; ++n) {
                // The nodes lie in instance order, three in a row: node 1 of instance 2 is
                // direct[7]. This relies on the template having given exactly kNodesPerInstance
                // parts.
                CScnStaticMeshNode& node = *world.direct[i * kNodesPerInstance + n];
                node.SetTransform(placed, true);
                world.list->AddNode(node, nullptr);
            }
        }
        benchmark::DoNotOptimize(world.list->ItemCount());
    }
    if (world.list->ItemCount() != kInstances * kNodesPerInstance)
        state.SkipWithError("not every node was taken");
}

}  // namespace

BENCHMARK(BM_ResourceInstances);
BENCHMARK(BM_DirectAddNode);
