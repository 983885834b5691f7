// A combat frame of the dynamics on the headless display: 300 bullet
// impacts spawned over ten kinds, then the pool's update, beside the same
// number of effects made beforehand and kept in a plain array, 300 of them
// placed and restarted a frame and every playing one advanced, without the
// pool's free lists and flags. The impact plays 0.2 s (eight particles),
// so about seven frames' spawns play at once.
// goal: 1.1x PlainArrayFrame for DynamicsFrame
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "effects/EftManager.h"
#include "game/Dynamics.h"
#include "game/EffectInstances.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisInstances.h"
#include "visual/VisTemplates.h"

namespace {

constexpr int kSpawnsPerFrame = 300;
constexpr int kKinds = 10;
constexpr float kFrame = 1.0f / 30.0f;
// Eight frames' spawns: about as many as the pool holds once grown, and
// restarted only after an impact's life (six frames and the take-back).
constexpr int kPlainEffects = kSpawnsPerFrame * 8;

std::vector<uint8_t> ImpactFile()
{
    SToolEmitterRecord record;
    record.count.maxCount = 8;
    record.count.lifetime = 0.2f;
    record.motion.flags = 0x2;
    record.motion.words[1] = 0.1f;
    SToolEffectFile file;
    file.duration = 0.2f;
    SToolEffectEntry entry;
    entry.name = "Dust";
    entry.tag = kToolEffectTagEmitter;
    entry.record = ToolMakeEmitterRecord(record);
    file.entries = {entry};
    return ToolMakeEffectFile(file);
}

CMatMatrix43 Impact(int frame, int i)
{
    return CMatMatrix43(CMatMatrix33::Identity,
                        CMatVector3(float(i % 30) * 3.0f, float(frame % 7), float(i / 30) * 3.0f));
}

struct SScene {
    SScene()
    {
        display = ToolMakeWindowedDisplay();
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-dynamics-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern + "/" : std::string();
        const std::vector<uint8_t> bytes = ImpactFile();
        std::ofstream(folder + "impact.eff", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        CEftManager::CreateInstance(false, 10.0f);
        CEftManager::GetInstance()->AddSearchPath(folder);
        // After the effect manager, which its effect cache keeps.
        assets = std::make_unique<Visual::CAssetManager>("");

        Tools::STemplateBlock effects{uint8_t(Visual::kTemplateEffect), {}};
        for (int kind = 0; kind < kKinds; ++kind) {
            Tools::STemplateRecord record;
            record.id = Game::Kv::CDynamics::kKinds[size_t(kind)].templateId;
            record.name = "impact";
            record.states = {{"default", 0, {"impact.eff"}}};
            effects.records.push_back(record);
        }
        const std::vector<uint8_t> file = Tools::WriteTemplateFile(Tools::STemplateFile{1, {effects}});
        CBaseMemoryStreamIn stream(file.data(), uint32_t(file.size()), false, false);
        CBaseProgress progress;
        templates.ReadTemplateFile(stream, progress);

        dynamics = std::make_unique<Game::Kv::CDynamics>(templates);
        for (int i = 0; i < kPlainEffects; ++i) {
            plain.push_back(Game::CreateEffectInstance(templates, Game::Kv::CDynamics::kKinds[size_t(i % kKinds)].templateId,
                                                       uint32_t(i)));
        }
        templates.UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates.UpdateRequests(*assets);
        dynamics->Load(nullptr, nullptr);
        for (auto& effect : plain) {
            effect->ActivatePart("default");
            effect->SetNodeFlags(Game::Kv::CDynamics::kNodeFlag, true);
        }
        // Past the pool's growth and every effect's first run.
        for (int i = 0; i < 40; ++i) {
            DynamicsFrame();
            PlainFrame();
        }
    }
    ~SScene()
    {
        dynamics.reset();
        plain.clear();
        templates.ReleaseUnused(*assets);
        assets.reset();
        CEftManager::DestroyInstance();
        display->Release();
        DspClearEngine();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void DynamicsFrame()
    {
        for (int i = 0; i < kSpawnsPerFrame; ++i)
            dynamics->Spawn(i % kKinds, Impact(dynamicsFrame, i));
        dynamics->Update(kFrame);
        ++dynamicsFrame;
    }
    void PlainFrame()
    {
        const size_t first = size_t(plainFrame % (kPlainEffects / kSpawnsPerFrame)) * kSpawnsPerFrame;
        for (int i = 0; i < kSpawnsPerFrame; ++i) {
            Visual::CEffect& effect = *plain[first + size_t(i)];
            effect.SetPosition(Impact(plainFrame, i));
            effect.RestartEffects(false);
        }
        for (auto& effect : plain) {
            if (effect->IsPlaying())
                effect->Update(kFrame);
        }
        ++plainFrame;
    }

    CDspMainDX9* display = nullptr;
    std::string folder;
    Visual::CTemplateManager templates{false};
    std::unique_ptr<Visual::CAssetManager> assets;
    std::unique_ptr<Game::Kv::CDynamics> dynamics;
    std::vector<std::unique_ptr<Visual::CEffect>> plain;
    int dynamicsFrame = 0;
    int plainFrame = 0;
};

SScene& Scene()
{
    static SScene scene;
    return scene;
}

void DynamicsFrame(benchmark::State& state)
{
    SScene& scene = Scene();
    for (auto _ : state)
        scene.DynamicsFrame();
    state.SetItemsProcessed(state.iterations() * kSpawnsPerFrame);
    state.counters["instances"] = double(scene.dynamics->GetInstances().size());
}
BENCHMARK(DynamicsFrame);

void PlainArrayFrame(benchmark::State& state)
{
    SScene& scene = Scene();
    for (auto _ : state)
        scene.PlainFrame();
    state.SetItemsProcessed(state.iterations() * kSpawnsPerFrame);
}
BENCHMARK(PlainArrayFrame);

}  // namespace
