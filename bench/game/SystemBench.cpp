// One tactical frame of the yard through the game system (Tick, then Render
// into the headless device with its call log off), beside the same work
// issued directly: the rules' update, the physics step, the camera to the
// world view, the visual update and the world view's passes over the same
// items. What the system adds is its frame order: the level's managers, the
// sound listener, the effect camera and the render list.
// goal: 1.1x SystemFrameDirectly for SystemFrame
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/BaseProgress.h"
#include "display/DspView.h"
#include "game/EntityDescriptions.h"
#include "game/Level.h"
#include "game/System.h"
#include "game/WaterEffects.h"
#include "game/MoveEffects.h"
#include "game/WorldView.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicSystem.h"
#include "math/MatMatrix.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "scene/ScnList.h"
#include "scene/ScnRenderEnvironment.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "tools/game/ToolEntityDescriptions.h"
#include "tools/game/ToolYardGame.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/world/VisSystem.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;
constexpr float kLightMapRadius = 100000.0f;

// The engine's rules with the fixture's object categories.
class CBenchLogic : public Logic::CSystem {
public:
    using Logic::CSystem::CSystem;
    Logic::CLevel* CreateLevel(CBaseProgress& /*progress*/) override
    {
        return new Logic::CLevel(GetNavMesh(), ToolLevelFixture::kCategoryCount);
    }
};

class CBenchCamera : public Game::CCamera {
public:
    void WriteView(CMatMatrix43& view) const override
    {
        MatMatrix43LookAt(CMatVector3(100.0f, 0.0f, 100.0f), view, CMatVector3(100.0f, 170.0f, -40.0f),
                          CMatVector3(0.0f, 1.0f, 0.0f));
    }
};

// The presentation is empty: the frame is the engine's.
class CBenchSystem : public Game::CSystem {
public:
    using Game::CSystem::CSystem;
    void PreUpdate(float /*dt*/, int32_t /*frame*/) override {}
    void LateUpdate(float /*gameDt*/, float /*dt*/, int32_t /*frame*/) override {}
    void CollectWorldViewItems(const CDspViewCamera& /*camera*/, std::vector<Game::CWorldViewItem*>& /*list*/) override
    {
    }
    Game::CCamera& GetCamera() override { return camera; }
    CBenchCamera camera;
};

void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The yard loaded by the game system on the headless device.
struct SYard {
    SYard()
    {
        display = ToolSharedWindowedDisplay();
        physics = PskCreateMain(CMatVector3(0.0f, -9.81f, 0.0f));
        CPskMain::SetInstance(physics);
        ground = physics->CreateMaterial("ground");
        ground->id = 1;
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });

        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-systembench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        const std::string f = folder + "/";
        Write(f + "configs/main.deg", Tools::DynamicDecalTemplateBytes({}, false));
        Write(f + "configs/water/pool.txt", Bytes(ToolYardVisual::PoolTemplateText()));
        Write(f + "configs/water/main.txt", Bytes(ToolYardVisual::WaterListText()));
        Write(f + "main.vtp", Tools::WriteTemplateFile(Tools::STemplateFile{}));
        Write(f + "main.dsc", Tools::WriteEntityDescriptionFile(ToolYardGame::Descriptions()));
        Write(f + "configs/water/main_effects.txt", Bytes(Tools::DemoWaterEffectsText()));
        Write(f + "configs/main_dynamicdecals.txt", Bytes(Tools::DemoDecalDefinitionsText()));
        Write(f + "configs/main_moveeffects.txt", Bytes(Tools::DemoMoveEffectsText()));
        Write(f + "environment/environment_sky_01.crf", tool::MeshDescriptorBytes(tool::SMeshDescriptor{}));
        Write(f + "levels/yard.lvl", ToolYardGame::LevelBytes(2));

        const std::string root = folder + "\\";
        system = std::make_unique<CBenchSystem>(root);
        logic = new CBenchLogic(root);
        system->SetSystems(new Visual::CSystem(root, false), logic);
        CBaseProgress progress;
        system->LoadDefinitions("main", progress, false);
        system->LoadLevel("yard.lvl", CMatVector3(0.0f, 0.0f, 0.0f), kLightMapRadius, false, progress);
        if (system->GetLevel() == nullptr)
            std::abort();
        system->Tick(0.0f, kLightMapRadius, 0, 1);
    }
    ~SYard()
    {
        system.reset();
        Visual::CLightMaps::SetProcessorCountSource(nullptr);
        ground->Release();
        physics->Release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The same steps as the system's frame, issued one by one.
    void DirectFrame(int32_t frame)
    {
        const int32_t step = frame + 100;
        logic->Update(kDt, false, step);
        physics->Update(kDt);
        CMatMatrix43 view;
        system->camera.WriteView(view);
        Game::CWorldView& worldView = *system->GetWorldView();
        worldView.SetCamera(view, system->camera.fieldOfView);
        const std::vector<const CMatFrustum*> frustums = {&worldView.GetView()->frustum};
        system->GetVisualSystem()->Update(kDt, kDt, frustums, uint32_t(step), view.row3, kLightMapRadius,
                                          worldView.GetRenderEnvironment(), false);
        worldView.AdvanceClocks(kDt, kDt);
        // The same items the system draws: the level's water and move
        // effects.
        items.clear();
        items.push_back(&system->GetLevel()->GetWaterManager());
        items.push_back(&system->GetLevel()->GetMoveEffectManager());
        worldView.Render(nullptr, items, 100);
    }

    CDspMainDX9* display = nullptr;
    CPskMain* physics = nullptr;
    CPskMaterial* ground = nullptr;
    std::string folder;
    std::unique_ptr<CBenchSystem> system;
    CBenchLogic* logic = nullptr;
    std::vector<Game::CWorldViewItem*> items;
};

SYard& Yard()
{
    static SYard yard;
    return yard;
}

void SystemFrame(benchmark::State& state)
{
    SYard& yard = Yard();
    int32_t frame = 1;
    for (auto _ : state) {
        yard.system->Tick(kDt, kLightMapRadius, frame++, 0);
        yard.system->Render(nullptr, 0);
    }
    state.counters["items"] = double(yard.system->GetWorldView()->GetMainList().ItemCount());
}
BENCHMARK(SystemFrame);

void SystemFrameDirectly(benchmark::State& state)
{
    SYard& yard = Yard();
    int32_t frame = 1;
    for (auto _ : state)
        yard.DirectFrame(frame++);
    state.counters["items"] = double(yard.system->GetWorldView()->GetMainList().ItemCount());
}
BENCHMARK(SystemFrameDirectly);

}  // namespace
