// 200 playing effects of three elements (a local-space and a world-space
// emitter and a point light) on the headless display: the game's update of
// each effect and its hand-over to a scene list (node updates, instance
// pushes, the list's culling) against the library's own update of the same
// effects. Items are effects.
// goal: 1.3x LibraryUpdate for EffectUpdate
#include "display/DspView.h"
#include "display/DspVertices.h"
#include "effects/EftEffect.h"
#include "effects/EftEffectNodes.h"
#include "effects/EftEffectTemplate.h"
#include "effects/EftManager.h"
#include "scene/ScnList.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEffects = 200;
constexpr float kFrame = 1.0f / 60.0f;

SToolEffectEntry Emitter(const char* name, uint32_t space, uint32_t blend)
{
    SToolEmitterRecord record;
    record.count.maxCount = 40;
    record.count.lifetime = 2.0f;
    record.look.blendMode = blend;
    record.motion.flags = space;
    record.motion.words[1] = 1.0f;
    SToolEffectEntry entry;
    entry.name = name;
    entry.tag = kToolEffectTagEmitter;
    entry.record = ToolMakeEmitterRecord(record);
    return entry;
}

struct SScene {
    SScene()
    {
        display = ToolMakeWindowedDisplay();
        view = display->CreateView(CDspView::Fog, 1);
        view->SetNearFar(0.5f, 2000.0f);
        CMatMatrix43 camera;
        camera.row3 = CMatVector3(0.0f, 5.0f, -60.0f);
        view->SetPerspective(camera, 1.2f);

        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-effect-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern : std::string();
        SToolEffectFile file;
        file.entries.push_back(Emitter("Sparks", 0x2, 1));
        file.entries.push_back(Emitter("Smoke", 0x8, 2));
        SToolEffectEntry light;
        light.name = "Glow";
        light.tag = kToolEffectTagPointLight;
        light.record = ToolMakePointLightRecord(SToolPointLightRecord{});
        file.entries.push_back(light);
        const std::vector<uint8_t> bytes = ToolMakeEffectFile(file);
        std::ofstream(folder + "/fire.fxb", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        CEftManager::CreateInstance(false, 10.0f);
        manager = CEftManager::GetInstance();
        manager->AddSearchPath(folder);
        effectTemplate.reset(manager->LoadEffectTemplate("fire.fxb"));
        for (int i = 0; i < kEffects; ++i) {
            const CMatVector3 at(float(i % 20) * 4.0f - 40.0f, 0.0f, float(i / 20) * 4.0f);
            effects.push_back(std::make_unique<CEftEffect>(*effectTemplate, CMatMatrix43(CMatMatrix33(), at)));
            effects.back()->GetFdxEffect()->Start(true);
        }
        // Past the first update and with full pools.
        for (int frame = 0; frame < 150; ++frame) {
            GameFrame();
        }
    }
    ~SScene()
    {
        effects.clear();
        effectTemplate.reset();
        CEftManager::DestroyInstance();
        view->Release();
        display->Release();
        DspClearEngine();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void GameFrame()
    {
        manager->SetCamera(view->camera);
        list.Begin(*view, 0.0f, kFrame);
        for (const std::unique_ptr<CEftEffect>& effect : effects) {
            effect->Update(kFrame);
            effect->AddToList(list);
        }
        manager->EndFrame();
    }
    void LibraryFrame()
    {
        for (const std::unique_ptr<CEftEffect>& effect : effects) {
            effect->GetFdxEffect()->Update(kFrame);
        }
    }
    // The frame's instance records, each four times into the locked stack:
    // the bytes the game must write whatever else it does.
    uint64_t PushFrame(bool withLibrary)
    {
        manager->SetCamera(view->camera);
        for (const std::unique_ptr<CEftEffect>& effect : effects) {
            if (withLibrary) {
                effect->GetFdxEffect()->Update(kFrame);
            }
            for (const std::unique_ptr<CEftEffectElementNode>& node : effect->Nodes()) {
                node->PushInstanceData();
            }
        }
        const uint64_t bytes = manager->GetVertexStack()->Used();
        manager->EndFrame();
        return bytes;
    }

    CDspMainDX9* display = nullptr;
    CDspView* view = nullptr;
    std::string folder;
    CEftManager* manager = nullptr;
    std::unique_ptr<CEftEffectTemplate> effectTemplate;
    std::vector<std::unique_ptr<CEftEffect>> effects;
    CScnList list{1024, nullptr, nullptr, 0};
};

SScene& Scene()
{
    static SScene scene;
    return scene;
}

void EffectUpdate(benchmark::State& state)
{
    SScene& scene = Scene();
    for (auto _ : state) {
        scene.GameFrame();
        benchmark::DoNotOptimize(scene.list.ItemCount());
    }
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(EffectUpdate);

void LibraryUpdate(benchmark::State& state)
{
    SScene& scene = Scene();
    for (auto _ : state) {
        scene.LibraryFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(LibraryUpdate);

void PushFrames(benchmark::State& state, bool withLibrary)
{
    SScene& scene = Scene();
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = scene.PushFrame(withLibrary);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEffects);
    state.counters["pushed_bytes"] = double(bytes);
}

// The least of the game's frame: the library's update with the instance
// pushes the frame must make (no node updates, no list). Beside
// LibraryUpdate it shows what the pushes alone add, their writes and the
// library's data they push out of the caches.
void LibraryUpdateAndPushes(benchmark::State& state)
{
    PushFrames(state, true);
}
BENCHMARK(LibraryUpdateAndPushes);

// The pushes alone.
void InstancePushes(benchmark::State& state)
{
    PushFrames(state, false);
}
BENCHMARK(InstancePushes);

}  // namespace
