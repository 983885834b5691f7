// A frame of stencil-shadow volumes: 16 casters of 2,000 triangles (closed
// rings of a torus, read from mesh files) under 4 lights, handed to the
// generator thread and collected as static meshes, beside the same builds
// and merges made on the calling thread. The round trip adds the thread's
// hand-over and wake-up and the upload into pooled buffers to the work.
// goal: 1.5x SameBuildsOnTheCallingThread for GeneratorRoundTrip -- the calling thread's upload of the merged volumes (its CPU time, 8-15% of the builds) and two wake-ups hold it near 1.41x
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "bench/scene/BenchTorus.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "scene/ScnShadowVolumeGenerator.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

constexpr uint32_t kCasters = 16;
constexpr uint32_t kLights = 4;

struct SData {
    SData()
    {
        display = ToolMakeWindowedDisplay();
        const std::vector<uint8_t> bytes = tool::MeshFileChunkBytes(tool::ShadowMeshFile(BenchTorus()));
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        file = std::make_unique<CDspMeshFile>(in);
        if (!file->IsValid() || !file->shadowMesh || !file->faces || !file->connectivity) {
            std::abort();
        }
        file->shadowMesh->ExtractGeometry(geometry);
        for (uint32_t l = 0; l < kLights; ++l) {
            SDspSpotLight light;
            light.position.Set(float(l) * 12.0f - 18.0f, 30.0f, float(l % 2) * 10.0f);
            jobs.emplace_back(0, int32_t(l), light, 40.0f);
            for (uint32_t k = 0; k < kCasters; ++k) {
                SScnShadowCasterJob caster;
                caster.positions = geometry.vertices.data();
                caster.indices = geometry.indices.data();
                caster.vertexCount = uint16_t(geometry.vertices.size());
                caster.indexCount = uint32_t(geometry.indices.size());
                const float x = float(k % 4) * 8.0f - 12.0f, z = float(k / 4) * 8.0f - 12.0f;
                caster.transform.row3.Set(x, 1.0f, z);
                caster.bounds.Set(x - 2.6f, 0.4f, z - 2.6f, x + 2.6f, 1.6f, z + 2.6f);
                caster.edges = file->connectivity;
                caster.faces = file->faces;
                jobs.back().casters.push_back(caster);
            }
        }
    }
    ~SData()
    {
        file.reset();
        display->Release();
        DspClearEngine();
    }
    CDspMainDX9* display;
    std::unique_ptr<CDspMeshFile> file;
    SDspGeoMesh geometry;
    std::vector<SScnShadowJob> jobs;
};

void GeneratorRoundTrip(benchmark::State& state)
{
    SData data;
    auto generator = std::make_unique<CScnShadowVolumeGenerator>(0);
    std::vector<SScnShadowVolumeItem> items;
    for (auto _ : state) {
        items.clear();
        generator->HandOver(data.jobs, CMatFrustum());
        if (generator->Collect(items) != kLights) {
            std::abort();
        }
    }
    generator.reset();
}
BENCHMARK(GeneratorRoundTrip)->Unit(benchmark::kMillisecond);

void SameBuildsOnTheCallingThread(benchmark::State& state)
{
    SData data;
    CScnShadowVolumePool pool;
    std::vector<SScnShadowVolumeBatch> batches(kLights);
    for (auto _ : state) {
        for (size_t i = 0; i < data.jobs.size(); ++i) {
            batches[i].vertexCount = 0;
            batches[i].indexCount = 0;
            CScnShadowVolumeGenerator::BuildBatch(data.jobs[i], pool, batches[i]);
        }
        benchmark::DoNotOptimize(batches[0].vertices.data());
    }
    if (batches[0].vertexCount == 0) {
        std::abort();
    }
}
BENCHMARK(SameBuildsOnTheCallingThread)->Unit(benchmark::kMillisecond);

}  // namespace
