// Loading a mesh descriptor of three skinned sub-meshes of 20,000 vertices
// each (with its joint map, two-bone skeleton, skin records and a collision
// mesh of 500 vertices) from memory, beside reading its "meshfile" chunk
// alone with the mesh-file reader, on the headless device with the call log
// off: what the resource adds to the mesh file must stay small.
// goal: 1.2x ReadMeshFileChunk for LoadDescriptor
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnResource.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolSkinnedArm.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

// Compares loading a whole mesh descriptor with reading only the mesh file inside it. LargeSubMesh
// enlarges the small arm mesh, and SData puts three such sub-meshes into a descriptor, then
// serializes both the descriptor and its mesh file from the same data. Each benchmark builds its
// own SData before timing and parses one of the two byte arrays in every iteration, so the
// difference in time is what the resource adds.
constexpr uint32_t kSubMeshes = 3;
constexpr uint32_t kVertices = 20000;
constexpr uint32_t kCollisionVertices = 500;

// The arm's sub-mesh and skin streams repeated to the vertex count: the
// shape of a character's sub-mesh.
tool::SMeshRecord LargeSubMesh()
{
    const tool::SMeshRecord arm = tool::ArmSubMesh();
    tool::SMeshRecord mesh;
    mesh.vertexCount = kVertices;
    // Copied for the format and stride; the data is cleared next and refilled copy by copy.
    mesh.streams = arm.streams;
    for (tool::SMeshStream& stream : mesh.streams) {
        stream.data.clear();
    }
    for (uint32_t copy = 0; copy * arm.vertexCount < kVertices; ++copy) {
        // The last copy is cut to fit. With an arm of 48 vertices, copy 416 would start at 19,968
        // and take only 32.
        const uint32_t count = std::min(arm.vertexCount, kVertices - copy * arm.vertexCount);
        for (size_t s = 0; s < arm.streams.size(); ++s) {
            const auto& from = arm.streams[s].data;
            mesh.streams[s].data.insert(mesh.streams[s].data.end(), from.begin(),
                                        from.begin() + long(count * arm.streams[s].stride));
        }
        // A cut copy gets vertices but no triangles, since the arm's indices could point past its
        // end.
        for (uint32_t i = 0; i + 2 < count && count == arm.vertexCount; i += 3) {
            const uint32_t base = copy * arm.vertexCount;
            mesh.indices.insert(mesh.indices.end(), {base + arm.indices[i], base + arm.indices[i + 1],
                                                     base + arm.indices[i + 2]});
        }
    }
    // The copies keep the arm's positions, so its bounds still hold.
    std::copy(std::begin(arm.bounds), std::end(arm.bounds), mesh.bounds);
    return mesh;
}

// Holds the display and both byte arrays. The display is made first, because the trial load at the
// end of the constructor uses it.
struct SData {
    SData()
    {
        display = ToolMakeWindowedDisplay();
        tool::SMeshDescriptor d = tool::ArmDescriptor(tool::SMaterialRecord{});
        tool::SMeshFile& file = d.meshFiles[0].file;
        file.subMeshes.resize(kSubMeshes, file.subMeshes[0]);
        for (tool::SMeshFile::SubMesh& sub : file.subMeshes) {
            sub.mesh = LargeSubMesh();
            sub.material.code = kDspStdMaterialCode;
        }
        d.jointLists.resize(kSubMeshes, d.jointLists[0]);
        // Copies of the originals: the loop below appends to these same vectors, and a vector must
        // not be given its own range to insert.
        const auto vertices = d.geometry.vertices;
        const auto skin = d.skin;
        const auto indices = d.geometry.indices;
        // Adds whole copies, so the total is the first multiple of the original count that reaches
        // 500; 48 vertices would end at 528. Indices move up by the copy's first vertex, and the
        // skin records grow in step with the vertices.
        for (uint32_t i = uint32_t(vertices.size()); i < kCollisionVertices; i += uint32_t(vertices.size())) {
            for (uint16_t index : indices) {
                d.geometry.indices.push_back(uint16_t(index + i));
            }
            d.geometry.vertices.insert(d.geometry.vertices.end(), vertices.begin(), vertices.end());
            d.skin.insert(d.skin.end(), skin.begin(), skin.end());
        }
        descriptor = tool::MeshDescriptorBytes(d);
        chunk = tool::MeshFileChunkBytes(file);
        // A trial load, so a descriptor that lost its sub-meshes or collision mesh ends the run
        // instead of giving a flattering time.
        CScnResource check("character\\bench_ref_mesh.crf", 0, descriptor);
        if (!check.GetMeshFile() || check.GetMeshFile()->subMeshes.size() != kSubMeshes ||
            check.GetGeometryMeshCount() != 1) {
            std::abort();
        }
    }
    ~SData()
    {
        display->Release();
        DspClearEngine();
    }
    CDspMainDX9* display;
    std::vector<uint8_t> descriptor;
    std::vector<uint8_t> chunk;
};

void LoadDescriptor(benchmark::State& state)
{
    SData data;
    for (auto _ : state) {
        // Made and destroyed within the iteration, so the time includes freeing the resource.
        CScnResource resource("character\\bench_ref_mesh.crf", 0, data.descriptor);
        benchmark::DoNotOptimize(resource.GetMeshFile());
    }
    // The two benchmarks divide by different sizes, so compare their times, not their byte rates.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.descriptor.size()));
}
BENCHMARK(LoadDescriptor)->Unit(benchmark::kMillisecond);

void ReadMeshFileChunk(benchmark::State& state)
{
    SData data;
    for (auto _ : state) {
        // A new stream each time, so every read starts at the first byte of the chunk.
        CBaseMemoryStreamIn in(data.chunk.data(), uint32_t(data.chunk.size()), false, false);
        CDspMeshFile file(in);
        benchmark::DoNotOptimize(file.IsValid());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.chunk.size()));
}
BENCHMARK(ReadMeshFileChunk)->Unit(benchmark::kMillisecond);

}  // namespace
