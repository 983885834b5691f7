// The world move and water effects are tested in: the instance fixture's
// templates (effect 11 plays its "default" part, effect 10 has none) and
// headless physics, a ground plane at y = 0 of the material "mud" (id 7)
// with a stone slab (id 9) at x 150..170, and flat water at y = 5 of type 1
// over x 0..100 and of type 2 over x 200..300 (z 0..100 both).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMaterial.h"
#include "scene/DspMeshGrid.h"
#include "tests/support/DiskFiles.h"
#include "tests/visual/VisInstanceSupport.h"
#include "tools/visual/ToolWater.h"
#include "visual/VisWaterTemplates.h"
#include "visual/WaterScene.h"

namespace gametest {

constexpr uint32_t kMudId = 7;
constexpr uint32_t kStoneId = 9;

inline CMatMatrix43 At(float x, float y, float z)
{
    return CMatMatrix43(CMatMatrix33::Identity, CMatVector3(x, y, z));
}

inline CMatMatrix43 TurnedAt(float yaw, float x, float y, float z)
{
    CMatMatrix33 turn;
    MatMatrix33RotationAboutCoordinateAxis(turn, 1, yaw);
    return CMatMatrix43(turn, CMatVector3(x, y, z));
}

// Flat water at y = 5 read from the tools' writers in a folder of its
// own, removed with it: the listed templates (all of one flat wave set) and
// the instances.
struct SFlatWater {
    SFlatWater() = default;
    SFlatWater(const SFlatWater&) = delete;
    SFlatWater& operator=(const SFlatWater&) = delete;
    ~SFlatWater() { Reset(); }

    void Make(const std::vector<Tools::SWaterListEntry>& list,
              const std::vector<Tools::SWaterInstanceRecord>& instances)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-water-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        grids = std::make_unique<CDspMeshGrids>(65536, 8);
        templates = std::make_unique<Visual::CWaterTemplates>(folder, 50.0f);
        Tools::SWaterTemplateText flat;
        flat.waves = {{1, 10, 0, 1}, {-1, 10, 0, 1}, {0, 10, 0, 1}, {0, 10, 0, 1}};
        TestWriteDiskFile(folder + "flat.txt", Bytes(Tools::WaterTemplateText(flat)));
        TestWriteDiskFile(folder + "list.txt", Bytes(Tools::WaterListText(list)));
        templates->ReadWaterList("list.txt", nullptr);
        Tools::SWaterSceneRecord record;
        record.instances = instances;
        bytes = Tools::WaterSceneBytes(record);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        scene = std::make_unique<Visual::CWaterScene>(*templates, *grids, stream);
        ASSERT_TRUE(scene->IsValid());
    }
    void Reset()
    {
        scene.reset();
        templates.reset();
        grids.reset();
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            folder.clear();
        }
    }
    Visual::CWaterScene* Scene() const { return scene.get(); }

    static std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

    std::string folder;
    std::unique_ptr<CDspMeshGrids> grids;
    std::unique_ptr<Visual::CWaterTemplates> templates;
    std::vector<uint8_t> bytes;
    std::unique_ptr<Visual::CWaterScene> scene;
};

// 100 by 100 at x, over z 0..100.
inline Tools::SWaterInstanceRecord FlatWaterInstance(uint32_t id, uint16_t type, float x)
{
    Tools::SWaterInstanceRecord r;
    r.instanceId = id;
    r.waterId = type;
    r.cellsX = 10;
    r.cellsZ = 10;
    r.cellSize = 10.0f;
    r.node.translation[0] = x;
    r.node.translation[1] = 5.0f;
    r.node.translation[2] = 100.0f;
    return r;
}

class EffectWorldTest : public vistest::InstanceTest {
protected:
    void SetUp() override
    {
        vistest::InstanceTest::SetUp();
        if (HasFatalFailure())
            return;
        mud = physics->CreateMaterial("mud");
        stone = physics->CreateMaterial("stone");
        ASSERT_NE(mud, nullptr);
        ASSERT_NE(stone, nullptr);
        mud->id = kMudId;
        stone->id = kStoneId;
        physics->CreatePlane(0.0f, 1.0f, 0.0f, 0.0f, mud);
        AddSlab(stone);
        MakeWater();
    }
    void TearDown() override
    {
        if (slab)
            slab->Release();
        if (slabLayout)
            slabLayout->Release();
        for (CPskMaterial* material : {mud, stone}) {
            if (material)
                material->Release();
        }
        water.Reset();
        vistest::InstanceTest::TearDown();
    }

    // A slab 0.5 high over x 150..170, z 25..75.
    void AddSlab(CPskMaterial* material)
    {
        slabLayout = physics->CreateActorLayout("slab", true, false, PSK_GROUP_CODE_DEFAULT);
        ASSERT_NE(slabLayout, nullptr);
        slabLayout->AddBox(material, CMatVector3(10.0f, 0.25f, 25.0f), CMatMatrix43());
        slab = physics->CreateActor(slabLayout, At(160.0f, 0.25f, 50.0f));
        ASSERT_NE(slab, nullptr);
    }

    void MakeWater()
    {
        water.Make({{1, "Flat", "flat.txt"}, {2, "Pond", "flat.txt"}},
                   {FlatWaterInstance(1, 1, 0.0f), FlatWaterInstance(2, 2, 200.0f)});
    }

    // The used slots' instances.
    static size_t UsedSlots(const std::vector<Game::SLiveEffect>& slots)
    {
        size_t used = 0;
        for (const Game::SLiveEffect& slot : slots)
            used += slot.used ? 1 : 0;
        return used;
    }

    CPskMaterial* mud = nullptr;
    CPskMaterial* stone = nullptr;
    CPskActorLayout* slabLayout = nullptr;
    CPskActor* slab = nullptr;
    SFlatWater water;
};

}  // namespace gametest
