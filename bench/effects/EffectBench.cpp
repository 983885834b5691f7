// 200 playing effects of three elements (a local-space and a world-space
// emitter and a point light) on the headless display: the game's update of
// each effect and its hand-over to a scene list (node updates, instance
// pushes, the list's culling) against the library's own update of the same
// effects. Items are effects. Beside the two:
//   LibraryUpdateAndPushes: the library's update and the instance pushes,
//     the bytes the frame must write whatever else it does;
//   LibraryUpdatePushesAndReads: those and every value the game must have of
//     the library each frame, asked for one call a value;
//   LibraryUpdatePushesAndRecordReads: the same values read from the
//     library's records in place, as the game reads them;
//   InstancePushes: the pushes alone.
// The least the game's frame can cost is the third row or the fourth; what
// lies between it and EffectUpdate is the game's own work.
// goal: 1.25x LibraryUpdatePushesAndRecordReads for EffectUpdate -- the pushes the frame must write hold it at 1.35-1.41x LibraryUpdate, so the game's own work is measured above them
#include "display/DspView.h"
#include "display/DspVertices.h"
#include "effects/EftEffect.h"
#include "effects/EftEffectNodes.h"
#include "effects/EftEffectTemplate.h"
#include "effects/EftManager.h"
#include "fendrix/include/FdxLightElement.h"
#include "fendrix/include/FdxRenderElement.h"
#include "scene/ScnList.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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
        for (const std::unique_ptr<CEftEffect>& effect : effects) {
            for (const std::unique_ptr<CEftEffectElementNode>& node : effect->Nodes()) {
                SElementReads reads;
                reads.element = &node->Element();
                reads.node = node.get();
                reads.state = &reads.element->GetState();
                if (auto* render = dynamic_cast<CEftEffectElementRenderNode*>(node.get())) {
                    reads.render = &render->RenderElement();
                    reads.description = &reads.render->GetRenderDescription();
                } else if ((reads.light = dynamic_cast<FdxEffectLightElement*>(reads.element))) {
                    reads.lightState = &reads.light->GetLightState();
                }
                if (!reads.render && !reads.light) {
                    std::fprintf(stderr, "effect bench: an element neither drawn nor a light\n");
                    std::abort();
                }
                elementReads.push_back(reads);
            }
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

    // The library values a frame needs besides the update and the pushes,
    // asked for as the game's effects and nodes ask for them: per effect,
    // whether it plays before and after its update, its place, and whether
    // it plays when listed; per element, whether it is active when updated
    // and when listed, and then, for a drawn element, its box, position,
    // transform, description and sort value, for a light its box,
    // position, colour and range. Asked one call a value, or read from the
    // records the library keeps them in, as the game reads them. The
    // answers are only summed: no node is written and nothing is listed.
    template <bool kRecords>
    float ReadFrame()
    {
        manager->SetCamera(view->camera);
        float sum = 0.0f;
        const SElementReads* reads = elementReads.data();
        for (const std::unique_ptr<CEftEffect>& effect : effects) {
            FdxEffect& library = *effect->GetFdxEffect();
            const SFdxEffectState& effectState = library.GetState();
            const auto playing = [&] {
                return kRecords ? (effectState.flags & FdxEffectPlaying) != 0 : library.IsPlaying(true);
            };
            const bool wasPlaying = playing();
            library.Update(kFrame);
            if constexpr (kRecords) {
                sum += effectState.position.x + effectState.rotation.row0.x;
            } else {
                sum += library.GetPosition().x + library.GetRotation().row0.x;
            }
            const size_t count = effect->Nodes().size();
            if (playing()) {
                for (size_t i = 0; i < count; ++i) {
                    const SElementReads& element = reads[i];
                    if constexpr (kRecords) {
                        const SFdxElementState& state = *element.state;
                        if (!state.active) {
                            continue;
                        }
                        sum += state.worldBox.minimum.x + state.transform.row3.x + state.sortValue;
                        sum += element.render ? float(element.description->primitiveCount)
                                              : element.lightState->color.r + element.lightState->range;
                        continue;
                    }
                    if (!element.element->IsActive()) {
                        continue;
                    }
                    sum += element.element->GetBoundingBox().minimum.x + element.element->GetPosition().x;
                    if (element.render) {
                        sum += element.render->GetTransform().row0.x +
                               float(element.render->GetRenderDescription().primitiveCount) +
                               element.element->GetSortValue();
                    } else {
                        sum += element.light->GetColor().r + element.light->GetRange();
                    }
                }
            }
            if (playing()) {
                for (size_t i = 0; i < count; ++i) {
                    if (kRecords ? reads[i].state->active : reads[i].element->IsActive()) {
                        reads[i].node->PushInstanceData();
                    }
                }
            }
            sum += float(wasPlaying);
            reads += count;
        }
        manager->EndFrame();
        return sum;
    }

    struct SElementReads {
        FdxEffectElement* element = nullptr;
        // One of the two.
        FdxEffectRenderElement* render = nullptr;
        FdxEffectLightElement* light = nullptr;
        CEftEffectElementNode* node = nullptr;
        // The same values as the library keeps them.
        const SFdxElementState* state = nullptr;
        const SFdxRenderDescription* description = nullptr;
        const SFdxLightState* lightState = nullptr;
    };

    CDspMainDX9* display = nullptr;
    CDspView* view = nullptr;
    std::string folder;
    CEftManager* manager = nullptr;
    std::unique_ptr<CEftEffectTemplate> effectTemplate;
    std::vector<std::unique_ptr<CEftEffect>> effects;
    // Every effect's elements in turn.
    std::vector<SElementReads> elementReads;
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

template <bool kRecords>
void ReadFrames(benchmark::State& state)
{
    SScene& scene = Scene();
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.ReadFrame<kRecords>());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEffects);
}

// The least of the game's frame when it asks the library for each value: the
// library's update, the pushes, and every value the game must have of the
// library each frame, through the same interfaces, in the same order (no
// node written, no list). Beside LibraryUpdate it is what the game cannot
// avoid, however cheap its own work.
void LibraryUpdatePushesAndReads(benchmark::State& state)
{
    ReadFrames<false>(state);
}
BENCHMARK(LibraryUpdatePushesAndReads);

// The same with the values read from the library's records in place, as
// the game reads them.
void LibraryUpdatePushesAndRecordReads(benchmark::State& state)
{
    ReadFrames<true>(state);
}
BENCHMARK(LibraryUpdatePushesAndRecordReads);

// The pushes alone.
void InstancePushes(benchmark::State& state)
{
    PushFrames(state, false);
}
BENCHMARK(InstancePushes);

}  // namespace
