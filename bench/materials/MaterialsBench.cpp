// Loading a mesh file of three sub-meshes of 20,000 vertices beside a copy
// of its bytes, and a frame of 5,000 meshes drawn with a standard material
// beside the same device calls made directly, the call log off.
// goal: 2.0x CopyMeshFileBytes for LoadMeshFile
// goal: 1.5x SameCallsDirectly for RenderMeshes
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"

#include <cstring>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMesh.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspStdMaterials.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

// Both frame benchmarks draw this many times per frame and divide by it in per_draw, so their
// times compare only while they share it.
constexpr int kDraws = 5000;

// Owns the display and the view for one benchmark. The view came from the display, so it is
// released first, and the engine is cleared last. Benchmarks declare their Scene before meshes and
// materials, so locals are destroyed in reverse order while the display still exists.
struct Scene {
    Scene()
    {
        display = ToolMakeWindowedDisplay();
        view = display->CreateView(0, 1);
    }
    ~Scene()
    {
        view->Release();
        display->Release();
        DspClearEngine();
    }
    CDspMainDX9* display;
    CDspView* view;
};

std::vector<uint8_t> MeshFileBytes()
{
    tool::SMeshFile file;
    for (int i = 0; i < 3; ++i) {
        tool::SMeshFile::SubMesh sub;
        sub.mesh = tool::SimpleMesh(20000, 19998);
        tool::SMeshStream uv;
        uv.format = 0x40000;
        uv.stride = 8;
        // The data must hold stride times vertex count, here 8 * 20000 = 160,000 bytes, so the
        // 20000 passed to SimpleMesh and this one change together.
        uv.data.assign(8 * 20000, 0x3C);
        sub.mesh.streams.push_back(uv);
        sub.material.code = kDspSingleColorMaterialCode;
        file.subMeshes.push_back(sub);
    }
    return tool::MeshFileChunkBytes(file);
}

void LoadMeshFile(benchmark::State& state)
{
    Scene scene;
    const std::vector<uint8_t> bytes = MeshFileBytes();
    for (auto _ : state) {
        // A new stream per iteration makes each load start at the first byte. The stream and the
        // mesh file are also destroyed inside the loop, so their teardown is part of the measured
        // time.
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CDspMeshFile file(in);
        benchmark::DoNotOptimize(file.IsValid());
    }
    // A plain value, not a rate: the size of one file, for judging the load time against the copy.
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(LoadMeshFile)->Unit(benchmark::kMicrosecond);

void CopyMeshFileBytes(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MeshFileBytes();
    for (auto _ : state) {
        // The vector zero-fills itself before the memcpy, so the baseline pays for an allocation,
        // two passes over the buffer and a free in each iteration.
        std::vector<uint8_t> copy(bytes.size());
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(CopyMeshFileBytes)->Unit(benchmark::kMicrosecond);

class CBenchMesh final : public CDspMesh {
public:
    // The sizes belong together: 32 triangles need 3 * 32 = 96 indices. SameCallsDirectly repeats
    // the 64 and the 32 in its draw call.
    CBenchMesh() : CDspMesh(64, 1, 32), vertices(64), indices(96) {}
    // The pointer is lent and the mesh keeps ownership. The cast is needed because members are
    // const inside a const method; the benchmarks' meshes are themselves not const.
    CDspVertices* GetVertices(uint32_t stream) const override
    {
        return stream == 0 ? const_cast<CDspStdVertices*>(&vertices) : nullptr;
    }
    CDspIndices* GetIndices() const override { return const_cast<CDspStdIndices*>(&indices); }
    CDspStdVertices vertices;
    CDspStdIndices indices;
};

// The standard material, read from a default record.
std::unique_ptr<CDspMaterial> StandardMaterial()
{
    const std::vector<uint8_t> bytes = tool::MaterialRecordBytes(tool::SMaterialRecord());
    // The stream is handed a pointer into bytes, so bytes is declared first and outlives it.
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    return std::unique_ptr<CDspMaterial>(DspReadMaterial(in));
}

void RenderMeshes(benchmark::State& state)
{
    Scene scene;
    CBenchMesh mesh;
    const std::unique_ptr<CDspMaterial> material = StandardMaterial();
    CDspContext context;
    const CMatMatrix43 world;
    IDirect3DDevice9* device = scene.display->Device();
    for (auto _ : state) {
        // Direct3D 9 accepts draws only between BeginScene and EndScene, so each iteration is one
        // whole scene.
        device->BeginScene();
        for (int i = 0; i < kDraws; ++i) {
            DspRenderMesh(mesh, *scene.view, world, context, *material, nullptr);
        }
        device->EndScene();
    }
    BenchFailOnRefusedDraws(state, device);
    // The rate is draws per second, and kInvert turns it into seconds per draw: 100 iterations in
    // one second are 500,000 draws, shown as 2 microseconds.
    state.counters["per_draw"] = benchmark::Counter(double(state.iterations()) * kDraws,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(RenderMeshes)->Unit(benchmark::kMillisecond);

// What one draw above sends once the caches hold its states: the index
// buffer, the light and ambient registers, the world matrix, the
// declaration, the stream and the draw.
void SameCallsDirectly(benchmark::State& state)
{
    Scene scene;
    CBenchMesh mesh;
    IDirect3DDevice9* device = scene.display->Device();
    // One draw through the material leaves its shaders, textures and states
    // bound, as the caches would keep them.
    const std::unique_ptr<CDspMaterial> material = StandardMaterial();
    CDspContext context;
    device->BeginScene();
    DspRenderMesh(mesh, *scene.view, CMatMatrix43(), context, *material, nullptr);
    device->EndScene();
    uint32_t declaration = 0;
    scene.display->GetVertexDeclarationForFormat(0x20801, declaration);
    CDspBufferDX9& buffers = *DspEngine().bufferManager;
    // The buffers are bound through the manager and then read back from the device, which yields
    // the raw interfaces the loop needs. Each Get call adds a reference that is released at the
    // end.
    buffers.SetIndices(mesh.indices.BufferId());
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    device->GetIndices(&indexBuffer);
    buffers.SetStreamSource(mesh.vertices.BufferId(), 0, 0, 32);
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    UINT offset = 0, stride = 0;
    device->GetStreamSource(0, &vertexBuffer, &offset, &stride);
    scene.display->SetVertexDeclaration(declaration);
    IDirect3DVertexDeclaration9* vertexDeclaration = nullptr;
    device->GetVertexDeclaration(&vertexDeclaration);
    // Three registers of four floats: an identity rotation with the translation, zero here, in the
    // fourth column.
    const float world[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const float lights[16] = {};
    const float ambient[8] = {};
    for (auto _ : state) {
        device->BeginScene();
        for (int i = 0; i < kDraws; ++i) {
            device->SetIndices(indexBuffer);
            device->SetPixelShaderConstantF(4, ambient, 2);
            device->SetPixelShaderConstantF(0, lights, 4);
            device->SetVertexShaderConstantF(0, world, 3);
            device->SetVertexDeclaration(vertexDeclaration);
            device->SetStreamSource(0, vertexBuffer, 0, 32);
            // 32 triangles starting at index 0 read all 96 indices, over vertices 0 to 63.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 64, 0, 32);
        }
        device->EndScene();
    }
    BenchFailOnRefusedDraws(state, device);
    // Gives back the references taken by the Get calls, before scene's destructor releases the
    // display. A pointer stays null if its Get call failed.
    if (indexBuffer) indexBuffer->Release();
    if (vertexBuffer) vertexBuffer->Release();
    if (vertexDeclaration) vertexDeclaration->Release();
    state.counters["per_draw"] = benchmark::Counter(double(state.iterations()) * kDraws,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SameCallsDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
