// The game system's test ground: a headless device, physics, a data root on
// disk with the definition files of "main", the file system's fatal path and
// the exit recorded, and a small game system whose presentation slots log
// what the frame asks of them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/BaseExit.h"
#include "base/BaseProgress.h"
#include "base/BaseTimer.h"
#include "filesystem/FsFileSystem.h"
#include "game/System.h"
#include "game/WorldViewItem.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicSystem.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolMeshDescriptorWriter.h"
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

namespace systemtest {

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A windowless device as the engine's display, made under the device
// configuration given; the yard's light maps decode on two workers. False
// when the device could not be made.
// A full-screen device of the settings' size when they are given, for tests
// that point at the frame's pixels.
inline bool StartWindowlessDisplay(CDspMainDX9*& display, const platform::d3d9::Config& config = {},
                                   const SDspDeviceSettings* screen = nullptr)
{
    platform::d3d9::SetConfig(config);
    DspClearEngine();
    display = new CDspMainDX9(nullptr, nullptr, false);
    DspEngine().display = display;
    SDspDeviceSettings settings;
    settings.fullScreen = false;
    if (screen != nullptr)
        settings = *screen;
    const bool made = display->CreateDevice(settings);
    Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
    return made;
}

// The device made by StartWindowlessDisplay released, the engine cleared
// and the light maps back on the machine's processor count.
inline void StopWindowlessDisplay(CDspMainDX9*& display)
{
    Visual::CLightMaps::SetProcessorCountSource(nullptr);
    if (display != nullptr)
        display->Release();
    display = nullptr;
    DspClearEngine();
}

// The windowless device made again full screen at the size, for tests that
// point at the frame's pixels: the first one's back buffer is a few pixels
// wide. False when the device could not be made.
inline bool RestartWindowlessDisplay(CDspMainDX9*& display, uint32_t width, uint32_t height)
{
    StopWindowlessDisplay(display);
    SDspDeviceSettings screen;
    screen.fullScreen = true;
    screen.width = width;
    screen.height = height;
    return StartWindowlessDisplay(display, {}, &screen);
}

// What the game system reads to enter the yard under a data root: the "main"
// definitions with the yard's descriptions, the sky, and the yard's level
// stream with its navigation.
inline void WriteYardDataFiles(const std::string& root)
{
    const auto write = [&root](const std::string& relative, const std::vector<uint8_t>& bytes) {
        TestWriteDiskFile(root + relative, bytes);
    };
    write("configs/main.deg", Tools::DynamicDecalTemplateBytes(Tools::DemoDecalTemplateRecords(), false));
    write("configs/water/pool.txt", Bytes(ToolYardVisual::PoolTemplateText()));
    write("configs/water/main.txt", Bytes(ToolYardVisual::WaterListText()));
    write("main.vtp", Tools::WriteTemplateFile(Tools::STemplateFile{}));
    write("main.dsc", Tools::WriteEntityDescriptionFile(ToolYardGame::Descriptions()));
    write("configs/water/main_effects.txt", Bytes(Tools::DemoWaterEffectsText()));
    write("configs/main_dynamicdecals.txt", Bytes(Tools::DemoDecalDefinitionsText()));
    write("configs/main_moveeffects.txt", Bytes(Tools::DemoMoveEffectsText()));
    write("environment/environment_sky_01.crf", tool::MeshDescriptorBytes(tool::SMeshDescriptor{}));
    write("levels/yard.lvl", ToolYardGame::LevelBytes(2, true));
}

// A camera over the yard's south-west, looking north-east and down; no axis
// of it is symmetric, so a swapped row shows.
class CYardCamera : public Game::CCamera {
public:
    CYardCamera()
    {
        fieldOfView = 0.9f;
        view = CMatMatrix43(CMatVector3(0.7071f, 0.0f, -0.7071f), CMatVector3(-0.35f, 0.87f, -0.35f),
                            CMatVector3(0.61f, 0.5f, 0.61f), CMatVector3(30.0f, 60.0f, 20.0f));
    }
    void WriteView(CMatMatrix43& out) const override
    {
        out = view;
        if (log != nullptr)
            log->push_back("camera");
    }
    CMatMatrix43 view;
    std::vector<std::string>* log = nullptr;
};

// The rules as the frame sees them: every update noted.
class CRecordingLogic : public Logic::CSystem {
public:
    struct SCall {
        float dt;
        bool paused;
        int step;
    };
    CRecordingLogic(const std::string& name, std::vector<std::string>& log) : Logic::CSystem(name), log(log) {}
    void Update(float dt, bool paused, int step) override
    {
        updates.push_back({dt, paused, step});
        log.push_back("rules");
    }
    // The rules' levels sort their objects by category, as the fixture's.
    Logic::CLevel* CreateLevel(CBaseProgress& /*progress*/) override
    {
        return new Logic::CLevel(GetNavMesh(), ToolLevelFixture::kCategoryCount);
    }
    std::vector<SCall> updates;
    std::vector<std::string>& log;
};

// The presentation's slots, each noting its call in the shared log.
class CTestSystem : public Game::CSystem {
public:
    struct SLate {
        float gameDt;
        float dt;
        int32_t frame;
    };
    explicit CTestSystem(const std::string& root) : Game::CSystem(root) { camera.log = &log; }

    void PreUpdate(float dt, int32_t frame) override
    {
        preUpdates.push_back({dt, frame});
        log.push_back("pre-update");
    }
    void LateUpdate(float gameDt, float dt, int32_t frame) override
    {
        lateUpdates.push_back({gameDt, dt, frame});
        log.push_back("late update");
    }
    void CollectWorldViewItems(const CDspViewCamera& /*camera*/, std::vector<Game::CWorldViewItem*>& list) override
    {
        log.push_back("collect");
        list.insert(list.end(), items.begin(), items.end());
    }
    Game::CCamera& GetCamera() override { return camera; }
    int32_t OnPausedChanged(bool value) override
    {
        pausedChanges.push_back(value);
        return 0;
    }
    void LoadConfigs(CBaseProgress& /*progress*/) override { log.push_back("configs"); }
    void LoadResources(CBaseProgress& /*progress*/, const std::string& levelName) override
    {
        log.push_back("resources " + levelName);
    }
    void EndLevel() override { log.push_back("end level"); }

    bool LightMapsDecoded() const override { return !lightMapsStuck && Game::CSystem::LightMapsDecoded(); }
    // With finishingRounds set, one more light map finishes at each ask
    // until that many have.
    uint32_t FinishedLightMaps() const override
    {
        // Stuck workers finish nothing: the maps the real workers decode
        // while the wait runs, late on a slow run, would restart its minute.
        if (finishingRounds == 0)
            return lightMapsStuck ? 0 : Game::CSystem::FinishedLightMaps();
        if (finishedAsks < finishingRounds)
            ++finishedAsks;
        return finishedAsks;
    }

    std::vector<std::pair<float, int32_t>> preUpdates;
    std::vector<SLate> lateUpdates;
    std::vector<bool> pausedChanges;
    std::vector<Game::CWorldViewItem*> items;
    std::vector<std::string> log;
    CYardCamera camera;
    // A light-map set whose workers never answer.
    bool lightMapsStuck = false;
    uint32_t finishingRounds = 0;
    mutable uint32_t finishedAsks = 0;
};

// A clock that moves on by a fixed step every time it is read.
class CSteppingClock : public CBaseTimerClock {
public:
    explicit CSteppingClock(uint64_t step) : step(step) {}
    uint64_t ReadCounter() const override
    {
        counter += step;
        return counter;
    }
    uint64_t ReadFrequency() const override { return 1; }
    uint64_t step;
    mutable uint64_t counter = 0;
};

struct SFileError {
    int32_t code;
    bool optional;
    std::string path;
};

inline std::vector<SFileError>& FileErrors()
{
    static std::vector<SFileError> errors;
    return errors;
}

inline std::vector<int32_t>& ExitCodes()
{
    static std::vector<int32_t> codes;
    return codes;
}

inline void RecordFileError(void* /*context*/, int32_t code, bool optional, const std::string& path)
{
    FileErrors().push_back({code, optional, path});
}

inline void RecordExit(int32_t code)
{
    ExitCodes().push_back(code);
}

// Every stage as it opens: its depth, name and own weight; every begin and
// end in order, and the total at each report.
class CStageRecorder : public CBaseProgress {
public:
    struct SStage {
        uint32_t depth;
        std::string name;
        float weight;
        bool operator==(const SStage& other) const
        {
            return depth == other.depth && name == other.name && std::abs(weight - other.weight) < 1e-5f;
        }
    };
    struct SEvent {
        bool begun;
        SStage stage;
        // The total the report carried.
        float total = 0.0f;
        bool operator==(const SEvent& other) const { return begun == other.begun && stage == other.stage; }
    };
    void OnProgress() override
    {
        const uint32_t depth = GetStageCount();
        while (open.size() > depth) {
            events.push_back({false, open.back(), GetProgress()});
            open.pop_back();
            weights.pop_back();
        }
        if (depth > weights.size()) {
            const float outer = weights.empty() ? 1.0f : weights.back();
            stages.push_back({depth, GetStageName(), GetWeight() / outer});
            events.push_back({true, stages.back(), GetProgress()});
            open.push_back(stages.back());
            weights.push_back(GetWeight());
        }
        totals.push_back(GetProgress());
        ++reports;
    }
    std::vector<SStage> stages;
    std::vector<SEvent> events;
    std::vector<float> weights;
    // The total at every report.
    std::vector<float> totals;
    uint32_t reports = 0;

private:
    std::vector<SStage> open;
};

inline std::ostream& operator<<(std::ostream& out, const CStageRecorder::SStage& stage)
{
    return out << stage.depth << " " << stage.name << " " << stage.weight;
}

inline std::ostream& operator<<(std::ostream& out, const CStageRecorder::SEvent& event)
{
    return out << (event.begun ? "begin " : "end ") << event.stage;
}

// An item that notes the passes it is asked into and its draws.
class CRecordingItem : public Game::CWorldViewItem {
public:
    void AddToScene(const CDspViewCamera& /*camera*/, CScnList& /*list*/, uint32_t passId,
                    const Visual::SViewContext& /*view*/) override
    {
        passes.push_back(passId);
    }
    void Render(CDspView& /*view*/, CDspContext& /*context*/) override { ++draws; }
    std::vector<uint32_t> passes;
    int draws = 0;
};

class SystemTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
        physics = PskTestMakeMain();
        ASSERT_TRUE(physics->IsStarted());
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        ground = physics->CreateMaterial("ground");
        ground->id = 1;
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-gamesystem-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The data root ends with a backslash, as the game gives it.
        root = folder + "\\";
        FileErrors().clear();
        ExitCodes().clear();
        CFsFileSystem::GetInstance()->SetErrorCallback(this, &RecordFileError);
        previousHook = BaseSetExitHook(&RecordExit);
    }
    void TearDown() override
    {
        system.reset();
        Game::CSystem::SetWaitClock(nullptr);
        BaseSetExitHook(previousHook);
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
        DisplayTest::TearDown();
        Visual::CLightMaps::SetProcessorCountSource(nullptr);
        ground->Release();
        physics.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        std::string path = relative;
        for (char& c : path)
            if (c == '\\')
                c = '/';
        TestWriteDiskFile(folder + "/" + path, bytes);
    }

    // The game system on the real visual system and the recording rules.
    void Start()
    {
        system = std::make_unique<CTestSystem>(root);
        logic = new CRecordingLogic(root, system->log);
        system->SetSystems(new Visual::CSystem(root, false), logic);
    }

    // What the visual system reads of "main" (no decal templates, an empty
    // template file, the yard's water list), then the game's four files.
    void WriteDefinitions(const std::string& name = "main")
    {
        WriteFile("configs\\" + name + ".deg", Tools::DynamicDecalTemplateBytes({}, false));
        WriteFile("configs\\water\\pool.txt", Bytes(ToolYardVisual::PoolTemplateText()));
        WriteFile("configs\\water\\" + name + ".txt", Bytes(ToolYardVisual::WaterListText()));
        WriteFile(name + ".vtp", Tools::WriteTemplateFile(Tools::STemplateFile{}));

        Tools::SEntityDescriptionFile descriptions;
        descriptions.names = {{7, 0, "crate", std::nullopt}};
        Tools::SEntityDescriptionRecord crate;
        crate.id = 7;
        crate.name = "crate";
        descriptions.descriptions = {crate};
        WriteFile(name + ".dsc", Tools::WriteEntityDescriptionFile(descriptions));
        WriteFile("configs\\water\\" + name + "_effects.txt", Bytes(Tools::DemoWaterEffectsText()));
        WriteFile("configs\\" + name + "_dynamicdecals.txt", Bytes(Tools::DemoDecalDefinitionsText()));
        WriteFile("configs\\" + name + "_moveeffects.txt", Bytes(Tools::DemoMoveEffectsText()));
    }

    // The definitions of "main" with the yard's entity descriptions, and the
    // yard's level stream of the version under "levels\\".
    void WriteYard(uint8_t version = 2, const std::string& levelName = "yard.lvl")
    {
        WriteDefinitions();
        WriteFile("main.dsc", Tools::WriteEntityDescriptionFile(ToolYardGame::Descriptions()));
        WriteFile("levels\\" + levelName, ToolYardGame::LevelBytes(version));
        // The world view's sky: an empty model.
        WriteFile("environment\\environment_sky_01.crf", tool::MeshDescriptorBytes(tool::SMeshDescriptor{}));
    }
    // The game system with the definitions of "main" read.
    void StartWithDefinitions()
    {
        Start();
        CBaseProgress progress;
        system->LoadDefinitions("main", progress, false);
        ASSERT_TRUE(FileErrors().empty());
    }
    void LoadYard(CBaseProgress& progress, bool night = false, const std::string& levelName = "yard.lvl")
    {
        system->LoadLevel(levelName, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, night, progress);
    }

    PskTestMainPtr physics;
    CPskMaterial* ground = nullptr;
    std::string folder;
    std::string root;
    BaseExitHook previousHook = nullptr;
    std::unique_ptr<CTestSystem> system;
    CRecordingLogic* logic = nullptr;
};

}  // namespace systemtest
