// A frame of 5,000 nodes through a scene list (added, prepared, drawn in
// the render modes 1 to 7) beside the same meshes drawn directly, on the
// headless device with the call log off; the argument is the number of
// point lights offered (0, or 12 for the list to rank for every node, the
// direct draws' contexts lit once beforehand). The per_node counter gives
// the time a node.
// goal: 1.5x DirectDraws/0 for SceneList/0
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnList.h"
#include "scene/ScnNode.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

// Times a frame of many nodes that share one mesh and material, through a scene list and by direct
// draw calls, to show what the list costs. Scene sets up the display, view, mesh file, nodes and
// lights before timing. On the list's path Fill adds lights and nodes, Prepare follows, and
// RenderPass runs once for each mode; the direct path lights its contexts before the loop and
// draws in mode 1 alone. A third benchmark leaves out the drawing to time Fill with and without
// Prepare.
constexpr int kNodes = 5000;
constexpr int kLights = 12;

// A node that hands the list one material item for a mesh and material it only refers to. Both
// belong to the scene's mesh file, which has to outlive the node.
class CBenchNode final : public CScnNode {
public:
    CBenchNode(const CMatVector3& position, CDspMesh& mesh, CDspMaterial& material)
        : CScnNode(CMatMatrix43(CMatMatrix33(), position)), mesh(mesh), material(material)
    {
        flags = kScnNodeDrawn | kScnNodeBlendedPass;
        // Called here because virtual calls reach this class's UpdateLocalBounds only once the
        // CScnNode constructor has finished.
        RefreshBounds();
    }
    // The box does not come from the mesh, so computing bounds from vertices is no part of the
    // cost.
    void UpdateLocalBounds() override { SetLocalBounds(CMatBox()); }
    void AddRenderItems(CScnList& list, CDspContext*, SScnRenderItem* item) override
    {
        list.AddMaterialItem(material, item, mesh, nullptr, nullptr);
    }
    CDspMesh& mesh;
    CDspMaterial& material;
};

// Owns everything a benchmark draws. The constructor's order matters: the display comes before the
// view and the mesh file, and the nodes take references into the loaded file.
struct Scene {
    Scene()
    {
        display = ToolMakeWindowedDisplay();
        view = display->CreateView(CDspView::Fog, 1);
        view->SetNearFar(0.5f, 2000.0f);
        view->SetPerspective(CMatMatrix43(), 1.5f);
        tool::SMeshFile file;
        tool::SMeshFile::SubMesh sub;
        // Position, normal and texture coordinates, as the standard material reads them.
        sub.mesh = tool::SimpleMesh(64, 32);
        // A reference into sub, so the format, stride and data set through it must be in place
        // before sub is copied into the file below.
        tool::SMeshStream& stream = sub.mesh.streams[0];
        stream.format = 0x20801;
        stream.stride = 32;
        CBaseMemoryStreamOut data;
        // An 8 by 8 grid of eight floats a vertex, which makes the stride of 32 bytes. Vertex 10
        // gets position (0.2, 0.1, 0), normal (0, 1, 0) and texture coordinates (0.25, 0.125).
        for (int v = 0; v < 64; ++v) {
            data.WriteFloat(float(v % 8) * 0.1f).WriteFloat(float(v / 8) * 0.1f).WriteFloat(0.0f);
            data.WriteFloat(0.0f).WriteFloat(1.0f).WriteFloat(0.0f);
            data.WriteFloat(float(v % 8) / 8).WriteFloat(float(v / 8) / 8);
        }
        stream.data.assign(data.GetBuffer(), data.GetBuffer() + data.Tell());
        sub.material.code = kDspStdMaterialCode;
        file.subMeshes.push_back(sub);
        bytes = tool::MeshFileChunkBytes(file);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        meshFile = std::make_unique<CDspMeshFile>(in);
        // Stops the run rather than time a scene without its mesh; the lines below dereference the
        // sub-mesh and its material unchecked.
        if (!meshFile->IsValid() || meshFile->subMeshes.size() != 1 || !meshFile->subMeshes[0].material) {
            std::abort();
        }
        CDspMesh& mesh = *meshFile->subMeshes[0].mesh;
        CDspMaterial& material = *meshFile->subMeshes[0].material;
        for (int i = 0; i < kNodes; ++i) {
            // Fills ten layers of 50 by 10 nodes, with z from 40 to 76. Node 1234 is in column 34,
            // row 4, layer 2, at (9, -1, 48).
            const CMatVector3 position(float(i % 50) - 25.0f, float((i / 50) % 10) - 5.0f, 40.0f + float(i / 500) * 4);
            nodes.push_back(std::make_unique<CBenchNode>(position, mesh, material));
        }
        // Spreads the lights over x from -30 to 25 and z from 45 to 75, among the nodes.
        for (int i = 0; i < kLights; ++i) {
            SDspLight light;
            light.Set(CMatColor(0.2f + 0.05f * float(i), 0.5f, 0.9f - 0.05f * float(i)), SDspLight::TypePoint,
                      CMatVector3(float(i * 5) - 30.0f, 2.0f, 45.0f + float(i % 4) * 10), 30.0f,
                      1.0f + 0.03f * float(i % 3), 0);
            lights.push_back(light);
        }
        environment.SetAmbientColor(CMatColor(0.2f, 0.2f, 0.25f), 0);
    }
    ~Scene()
    {
        // Members are destroyed only after this body, when the display is already released, so the
        // nodes and then the mesh file they refer to are dropped by hand first.
        nodes.clear();
        meshFile.reset();
        view->Release();
        display->Release();
        DspClearEngine();
    }
    CDspMainDX9* display;
    CDspView* view;
    std::vector<uint8_t> bytes;
    std::unique_ptr<CDspMeshFile> meshFile;
    std::vector<std::unique_ptr<CBenchNode>> nodes;
    std::vector<SDspLight> lights;
    CDspContext environment;

    // A frame's additions: the first `lightCount` lights, then every node.
    void Fill(CScnList& list, int64_t lightCount)
    {
        list.Begin(*view, 0.0f, 0.02f);
        list.maximumViewDistance = 1500.0f;
        list.SetEnvironment(environment);
        // The count may be at most kLights, the size of lights.
        for (int64_t i = 0; i < lightCount; ++i) {
            list.AddPointLight(lights[size_t(i)]);
        }
        for (auto& node : nodes) {
            list.AddNode(*node, nullptr);
        }
    }
};

// The rate divides the nodes handled by the elapsed seconds and the inversion turns that into
// seconds a node: 10 iterations in 0.05 s are 50,000 nodes, so 1 microsecond each.
benchmark::Counter PerNode(const benchmark::State& state)
{
    return benchmark::Counter(double(state.iterations()) * kNodes,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SceneList(benchmark::State& state)
{
    Scene scene;
    CScnList list(10000, nullptr, nullptr, 0);
    IDirect3DDevice9* device = scene.display->Device();
    for (auto _ : state) {
        device->BeginScene();
        scene.Fill(list, state.range(0));
        list.Prepare();
        // The time a node therefore covers seven passes as well as the filling and Prepare,
        // against a single pass in DirectDraws.
        for (uint32_t mode = 1; mode <= 7; ++mode) {
            scene.view->SetRenderMode(mode, false);
            list.RenderPass(*scene.view);
        }
        device->EndScene();
    }
    state.counters["per_node"] = PerNode(state);
}
BENCHMARK(SceneList)->Arg(0)->Arg(kLights)->Unit(benchmark::kMillisecond);

// The same meshes drawn with contexts lit once beforehand.
void DirectDraws(benchmark::State& state)
{
    Scene scene;
    // Serves only to pick lights for the contexts; no node is added to it and it draws nothing.
    CScnList lighting(1, nullptr, nullptr, 0);
    lighting.Begin(*scene.view, 0.0f, 0.02f);
    for (int64_t i = 0; i < state.range(0); ++i) {
        lighting.AddPointLight(scene.lights[size_t(i)]);
    }
    std::vector<CDspContext> contexts(kNodes, scene.environment);
    // Each node needs a context of its own, since the lights are collected for that node's world
    // bounds. Doing it here keeps the choice of lights out of the timed loop.
    for (int i = 0; i < kNodes; ++i) {
        lighting.CollectLights(contexts[size_t(i)], scene.nodes[size_t(i)]->worldBounds);
    }
    IDirect3DDevice9* device = scene.display->Device();
    for (auto _ : state) {
        device->BeginScene();
        scene.view->SetRenderMode(1, false);
        for (int i = 0; i < kNodes; ++i) {
            CBenchNode& node = *scene.nodes[size_t(i)];
            DspRenderMesh(node.mesh, *scene.view, node.transform, contexts[size_t(i)], node.material, nullptr);
        }
        device->EndScene();
    }
    state.counters["per_node"] = PerNode(state);
}
BENCHMARK(DirectDraws)->Arg(0)->Arg(kLights)->Unit(benchmark::kMillisecond);

// The list's share without the draws, twelve lights offered: the additions
// alone (0), then with the sorting and lighting of Prepare (1).
void SceneListFill(benchmark::State& state)
{
    Scene scene;
    CScnList list(10000, nullptr, nullptr, 0);
    for (auto _ : state) {
        scene.Fill(list, kLights);
        // The difference between the two arguments' times is the cost of Prepare.
        if (state.range(0)) {
            list.Prepare();
        }
    }
}
BENCHMARK(SceneListFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
