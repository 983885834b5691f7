// The main thread's processor time for a frame of 60 shadow casters (40
// tori of 2,000 triangles and 20 skinned arms with their shadow meshes) and
// 6 point lights through a scene list with a shadow volume renderer and two
// workers, beside the same frame through a list without one. The skinning,
// face data and volumes run on the workers; the main thread only hands the
// casters over, collects and draws the volumes.
// goal: 25x FrameWithoutShadows/manual_time for FrameWithShadows/manual_time -- copying the volumes (1.15 MB a frame) into their buffers and waking the workers hold it near 21x
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "animation/AniAnimation.h"
#include "base/BaseMemoryStream.h"
#include "bench/scene/BenchTorus.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "scene/ScnShadowJob.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolSkinnedArm.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

constexpr int kTori = 40;
constexpr int kArms = 20;
constexpr int kLights = 6;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct SScene {
    SScene()
    {
        display = ToolMakeWindowedDisplay();
        view = display->CreateView(CDspView::Fog, 1);
        view->SetNearFar(0.5f, 500.0f);
        view->SetPerspective(CMatMatrix43(CMatMatrix33(), CMatVector3(0, 20, -60)), 1.2f);
        tool::SMaterialRecord mono;
        mono.code = kDspMonoColorMaterialCode;
        tool::SMeshFile torusFile = tool::ShadowMeshFile(BenchTorus());
        torusFile.hasShadow = true;
        tool::SMeshFile::SubMesh sub;
        sub.mesh = tool::ShadowMeshRecord(BenchTorus());
        sub.material = mono;
        torusFile.subMeshes.push_back(sub);
        const float bounds[6] = {-2.6f, -0.6f, -2.6f, 2.6f, 0.6f, 2.6f};
        std::copy(std::begin(bounds), std::end(bounds), torusFile.bounds);
        tool::SMeshDescriptor torus;
        torus.meshFiles = {{0, torusFile}};
        torusResource = std::make_unique<CScnResource>("torus.crf", 0, tool::MeshDescriptorBytes(torus));
        armResource = std::make_unique<CScnResource>("character\\arm_ref_mesh.crf", 0,
                                                     tool::MeshDescriptorBytes(tool::ArmDescriptor(mono)));
        const std::vector<uint8_t> clipBytes = tool::ArmBendClipBytes(60.0f);
        CBaseMemoryStreamIn in(clipBytes.data(), uint32_t(clipBytes.size()), false, false);
        if (!clip.Read(in)) {
            std::abort();
        }
        leaf.kind = ANI_NODE_CLIP;
        leaf.clip = &clip;
        leaf.key = 0.5f;
        for (int i = 0; i < kTori + kArms; ++i) {
            const CMatMatrix43 place(CMatMatrix33(), CMatVector3(float(i % 10) * 7.0f - 32.0f, 1.0f,
                                                                  float(i / 10) * 7.0f - 10.0f));
            std::unique_ptr<CScnMeshNode> node;
            if (i < kTori) {
                node = std::make_unique<CScnStaticMeshNode>(*torusResource, place);
            } else {
                auto arm = std::make_unique<CScnAnimatedMeshNode>(*armResource, place);
                arm->Pose().SetBlendTree(&leaf);
                arm->Pose().Evaluate();
                arm->Pose().Skin();
                node = std::move(arm);
            }
            node->flags |= kScnNodeDrawn | kScnNodeShadowCaster;
            node->shadowExtent = 8.0f;
            node->RefreshBounds();
            nodes.push_back(std::move(node));
        }
        for (int i = 0; i < kLights; ++i) {
            SDspLight light;
            light.Set(CMatColor(0.8f, 0.7f, 0.5f), SDspLight::TypePoint,
                      CMatVector3(float(i % 3) * 25.0f - 25.0f, 8.0f, float(i / 3) * 25.0f), 20.0f, 1.0f, 0);
            lights.push_back(light);
        }
        environment.SetAmbientColor(CMatColor(0.2f, 0.2f, 0.25f), 0);
        environment.SetDirectionalLight(SDspDirectionalLight(CMatVector3(0.3f, -1.0f, 0.2f)));
    }
    ~SScene()
    {
        nodes.clear();
        armResource.reset();
        torusResource.reset();
        view->Release();
        display->Release();
        DspClearEngine();
    }
    // One frame: additions, sorting and the passes 1 to 7.
    void Frame(CScnList& list)
    {
        IDirect3DDevice9* device = display->Device();
        device->BeginScene();
        list.Begin(*view, 0.0f, 0.02f);
        list.SetEnvironment(environment);
        for (const SDspLight& light : lights) {
            list.AddPointLight(light);
        }
        for (auto& node : nodes) {
            list.AddNode(*node, nullptr);
        }
        list.Prepare();
        for (uint32_t mode = 1; mode <= 7; ++mode) {
            view->SetRenderMode(mode, false);
            list.RenderPass(*view);
        }
        device->EndScene();
    }

    CDspMainDX9* display;
    CDspView* view;
    std::unique_ptr<CScnResource> torusResource, armResource;
    CAniAnimation clip;
    SAniBlendNode leaf;
    std::vector<std::unique_ptr<CScnMeshNode>> nodes;
    std::vector<SDspLight> lights;
    CDspContext environment;
};

// The main thread's processor time a frame, whatever the workers spend.
void RunFrames(benchmark::State& state, bool shadows)
{
    SScene scene;
    std::unique_ptr<CScnShadowVolumeRenderer> renderer;
    if (shadows) {
        renderer = std::make_unique<CScnShadowVolumeRenderer>();
    }
    static const int32_t kTable[4] = {-1, 0, 0, 0};
    CScnList list(10000, renderer.get(), kTable, 2);
    // The first frame makes the records; the workers lag one frame.
    scene.Frame(list);
    for (auto _ : state) {
        const double start = ThreadSeconds();
        scene.Frame(list);
        state.SetIterationTime(ThreadSeconds() - start);
    }
    if (shadows && list.ShadowVolumes().empty()) {
        std::abort();
    }
    // What the main thread copies into the volume buffers each frame (12
    // bytes a vertex, 6 a triangle).
    double vertices = 0.0, triangles = 0.0;
    for (const SScnShadowVolumeItem& item : list.ShadowVolumes()) {
        vertices += double(item.mesh->vertexCount);
        triangles += double(item.mesh->primitiveCount);
    }
    state.counters["volumes"] = double(list.ShadowVolumes().size());
    state.counters["volume_bytes"] = vertices * 12.0 + triangles * 6.0;
}

void FrameWithShadows(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(FrameWithShadows)->UseManualTime()->Unit(benchmark::kMillisecond);

void FrameWithoutShadows(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(FrameWithoutShadows)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
