// The level's test ground: a headless device, the services a level of the
// yard borrows and static entities that record how they are listed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "scene/ScnRenderEnvironment.h"
#include "terrain/TerrainMain.h"
#include "terrain/TerrainWorld.h"
#include "tests/display/DspTestSupport.h"
#include "tests/visual/world/YardServices.h"
#include "tests/support/DiskFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"
#include "visual/VisEntity.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/VisViewContext.h"
#include "visual/VolumeFX.h"
#include "visual/world/VisLevel.h"

namespace leveltest {

// A stage as the load opened it: its label, its share of the enclosing
// stage and where the stream stood.
struct SStageOpened {
    std::string label;
    float weight;
    uint32_t position;
};

// Records the stages opened directly inside the enclosing one.
class CStageRecorder : public CBaseProgress {
public:
    explicit CStageRecorder(const CBaseStreamInSeekable* stream = nullptr) : stream(stream) {}
    void OnProgress() override
    {
        if (GetStageCount() == 2 && GetStageCount() > depth)
            stages.push_back({GetStageName(), GetWeight(), stream ? stream->Tell() : 0});
        depth = GetStageCount();
    }
    const CBaseStreamInSeekable* stream;
    uint32_t depth = 0;
    std::vector<SStageOpened> stages;
};

// An entity without templates that notes each listing.
class CRecordingEntity : public Visual::CStaticEntity {
public:
    CRecordingEntity(uint32_t id, const CMatVector3& at, int* deleted = nullptr)
        : CStaticEntity(Visual::CEntityTemplateSet(), CMatMatrix43(CMatMatrix33(), at), id, 0, true), deleted(deleted)
    {
    }
    ~CRecordingEntity() override
    {
        if (deleted)
            ++*deleted;
    }
    void AddToSceneList(CScnList&, bool reflection, const Visual::SViewContext&) override
    {
        listed.push_back(reflection);
    }
    void AddToSceneList(CScnList&, bool reflection) override { listed.push_back(reflection); }

    std::vector<bool> listed;
    int* deleted;
};

struct SEntityRelease {
    void operator()(Visual::CStaticEntity* entity) const { entity->Release(); }
};
using EntityPtr = std::unique_ptr<CRecordingEntity, SEntityRelease>;

class LevelTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-level-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        yard = std::make_unique<SYardServices>(folder, PatchGround::STextureBudget{2, 25});
        level = std::make_unique<Visual::CLevel>(*yard->waterTemplates, *yard->grids, *yard->terrain,
                                                 *yard->fogMaterials);
    }
    void TearDown() override
    {
        level.reset();
        environment.ClearTextures();
        yard.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        DisplayTest::TearDown();
    }

    // The yard's level stream, read the way the game does: the version byte,
    // the visual part inside a stage of its own. Returns where the stream
    // stands afterwards.
    uint32_t LoadYard(int32_t variant, bool swap = false, const std::vector<uint8_t>& gamePart = {},
                      const Tools::SLevelVisualRecord& record = ToolYardVisual::Level())
    {
        bytes = Tools::LevelStreamBytes(ToolYardVisual::kLevelVersion, record, gamePart, swap, &starts);
        stream = std::make_unique<CBaseMemoryStreamIn>(bytes.data(), uint32_t(bytes.size()), false, swap);
        uint8_t version = 0;
        stream->Read(&version, 1);
        progress = std::make_unique<CStageRecorder>(stream.get());
        progress->BeginStage(1.0f, "Visual Level");
        level->Load(*stream, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, variant, *progress);
        progress->EndStage();
        return stream->Tell();
    }

    // The loading updates: stamps 0, 1 and 2 (the index rebuilt in the
    // last), then 3 every 10 ms until the light maps are in or the time is
    // up; true when they came in.
    bool RunLoadingUpdates(const std::vector<const CMatFrustum*>& frustums = {})
    {
        const CMatVector3 viewPoint(100.0f, 50.0f, 100.0f);
        for (uint32_t stamp = 0; stamp < 3; ++stamp)
            level->Update(0.0f, 0.0f, frustums, stamp, viewPoint, 100000.0f, environment, stamp == 2);
        Visual::CLightMaps& maps = level->GetLightScene()->LightMaps(uint32_t(level->GetVariant()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!maps.AreRequestedLoaded() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            level->Update(0.0f, 0.0f, frustums, 3, viewPoint, 100000.0f, environment, false);
        }
        return maps.AreRequestedLoaded();
    }

    EntityPtr AddEntity(uint32_t id, const CMatVector3& at, int* deleted = nullptr)
    {
        EntityPtr entity(new CRecordingEntity(id, at, deleted));
        level->GetStaticEntityScene().Add(entity.get());
        return entity;
    }

    std::string folder;
    std::unique_ptr<SYardServices> yard;
    std::unique_ptr<Visual::CLevel> level;
    CScnRenderEnvironment environment;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> starts;
    std::unique_ptr<CBaseMemoryStreamIn> stream;
    std::unique_ptr<CStageRecorder> progress;
};

}  // namespace leveltest
