// 64 light maps of 256 x 256 through a set's two workers, from the request
// until the set reports them loaded (textures made on the headless display),
// beside one thread doing the same decode, normalisation and compression
// in turn. That thread runs at the workers' priority (below normal), so that
// on a busy machine the ratio weighs the parallel work, not the priority.
// goal: 0.6x BM_LightMapsOneThread/real_time for BM_LightMapsTwoWorkers/real_time
#include "base/BaseEvent.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseThread.h"
#include "platform/win32/Win32Time.h"
#include "scene/ScnRenderEnvironment.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolLightScene.h"
#include "visual/ICmCreateDXT.h"
#include "visual/LightMapImageCodec.h"
#include "visual/LightMaps.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kMaps = 64;
constexpr uint32_t kSide = 256;
constexpr int32_t kWorkerPriority = 3;  // below normal, as the set's workers

const std::vector<uint8_t>& Block()
{
    static const std::vector<uint8_t> bytes = [] {
        Tools::SLightMapBlockRecord block;
        for (uint32_t id = 0; id < kMaps; ++id) {
            Tools::SLightMapRecord entry;
            entry.id = id;
            entry.image = Tools::LightMapRecordImage(kSide, kSide, id + 1);
            block.entries.push_back(entry);
        }
        return Tools::LightMapBlockBytes(block);
    }();
    return bytes;
}

void BM_LightMapsTwoWorkers(benchmark::State& state)
{
    ToolSharedWindowedDisplay();
    Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
    const std::vector<uint8_t>& bytes = Block();
    CScnRenderEnvironment environment;
    const CMatVector3 centre(0.5f, 0.5f, 0.5f);
    for (auto _ : state) {
        // Starting and stopping the workers belongs to the level, not the load.
        state.PauseTiming();
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        auto maps = std::make_unique<Visual::CLightMaps>(stream);
        state.ResumeTiming();
        maps->RequestVisible(centre, 1.0f);
        while (!maps->AreRequestedLoaded()) {
            Sleep(1);
            maps->CollectResults(centre, 1.0f, environment);
        }
        state.PauseTiming();
        environment.ClearTextures();
        maps.reset();
        state.ResumeTiming();
    }
    Visual::CLightMaps::SetProcessorCountSource(nullptr);
    state.SetItemsProcessed(state.iterations() * kMaps);
}
BENCHMARK(BM_LightMapsTwoWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Processes every entry of a set once each time it is let go.
class COneThread : public CBaseThread {
public:
    explicit COneThread(const Visual::CLightMaps& maps) : CBaseThread(false), maps(maps) {}
    ~COneThread() override
    {
        quit = true;
        go.Set();
        Join();
    }

    void Run() override
    {
        Visual::CLightMapImageCodec codec(false);
        std::unique_ptr<Visual::CICmCreateDXT> compressor(Visual::CreateDXTCompressor(true, true));
        for (;;) {
            go.Wait(INFINITE);
            if (quit)
                return;
            for (const auto& [id, entry] : maps.Entries()) {
                const Visual::SLightMapRequest request{id, entry.image.data(), uint32_t(entry.image.size()),
                                                       entry.flag};
                Visual::SLightMapResult result = Visual::CLightMapWorker::Process(request, codec, *compressor);
                benchmark::DoNotOptimize(result.texels[0]);
                delete[] result.texels;
            }
            done.Set();
        }
    }

    CBaseEvent go{false, false};
    CBaseEvent done{false, false};

private:
    const Visual::CLightMaps& maps;
    bool quit = false;  // written before go is set, read after it is taken
};

void BM_LightMapsOneThread(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Block();
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    Visual::CLightMaps::SetProcessorCountSource([] { return 1; });
    Visual::CLightMaps maps(stream);
    Visual::CLightMaps::SetProcessorCountSource(nullptr);
    COneThread thread(maps);
    thread.Start(kWorkerPriority, -1, "OneThread");
    for (auto _ : state) {
        thread.go.Set();
        thread.done.Wait(INFINITE);
    }
    state.SetItemsProcessed(state.iterations() * kMaps);
}
BENCHMARK(BM_LightMapsOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
