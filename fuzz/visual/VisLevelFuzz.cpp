// The visual part of a level stream (the seven sections) over a memory
// stream, read by a level of its own on the headless display with two
// light-map workers, which are stopped again when the level is deleted at
// the end of each input. The first byte chooses the byte order (bit 0) and
// the variant (bits 1 and 2); the rest is the stream after the version byte.
// The level is then updated as a level that loads (stamps 0, 1 and 2),
// asked for the render items of the main and the reflection list, its
// terrain updated, and its bounds must hold every patch.
// fuzz max_len: 65536
// fuzz slow: each input that reaches the light scene starts two light-map workers and stops them; the terrain makes its patches' heightfield actors
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspView.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/visual/FuzzYardLevelServices.h"
#include "scene/ScnList.h"
#include "scene/ScnRenderEnvironment.h"
#include "terrain/TerrainMain.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainWorld.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/game/ToolTutorialYard.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/VisViewContext.h"
#include "visual/world/VisLevel.h"

#include <cstdint>
#include <memory>

// libpgf 7.21 keeps blocks that CPGFImage::Open and SetHeader take with
// new[] past the image's destruction; they are not the wrapper's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:CPGFImage::Open\nleak:CPGFImage::SetHeader\n";
}

namespace {

struct SServices : SFuzzYardLevelServices {
    CDspView* view = nullptr;
};

SServices& Services()
{
    static SServices services = [] {
        SServices made;
        static_cast<SFuzzYardLevelServices&>(made) = FuzzMakeYardLevelServices("dunmarch-level-fuzz-");
        made.view = DspEngine().display ? DspEngine().display->CreateView(0, 1) : nullptr;
        if (made.view) {
            CMatMatrix43 camera;
            MatMatrix43LookAt(CMatVector3(100.0f, 0.0f, 100.0f), camera, CMatVector3(100.0f, 260.0f, -60.0f),
                              CMatVector3(0.0f, 1.0f, 0.0f));
            made.view->SetNearFar(0.5f, 5000.0f);
            made.view->SetPerspective(camera, 1.2f);
            made.view->UpdateFrustum();
        }
        return made;
    }();
    return services;
}

// The yard's visual part without the version byte.
std::vector<uint8_t> VisualPart(const Tools::SLevelVisualRecord& level, bool swap = false)
{
    return Tools::LevelVisualBytes(level, swap);
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const Tools::SLevelVisualRecord yard = ToolYardVisual::Level();
    seeds.Add("yard_day", 0, VisualPart(yard));
    seeds.Add("yard_night_swapped", 3, VisualPart(yard, true));
    // The campaign level's visual part, by night.
    seeds.Add("demo01_night", 2, VisualPart(Tools::Demo::Campaign::LevelVisual()));
    // The tutorial level's visual part, with its building and roof groups.
    seeds.Add("tutorial_day", 0, VisualPart(ToolTutorialYard::Visual()));

    // Each section cut short in its middle, the stream ending there.
    const std::vector<std::vector<uint8_t>> sections = Tools::LevelVisualSections(yard);
    std::vector<uint8_t> before;
    for (size_t i = 0; i < sections.size(); ++i) {
        std::vector<uint8_t> cut = before;
        cut.insert(cut.end(), sections[i].begin(), sections[i].begin() + sections[i].size() / 2);
        seeds.Add("cut_section" + std::to_string(i), 2, cut);
        before.insert(before.end(), sections[i].begin(), sections[i].end());
    }

    // Sections whose counts the records do not follow.
    Tools::SLevelVisualRecord damaged = yard;
    damaged.heightfield.sampleCount = 7;
    seeds.Add("heightfield_count", 0, VisualPart(damaged));
    damaged = yard;
    damaged.lightScene.blocks[1].sizeError = -5;
    seeds.Add("light_block_short", 2, VisualPart(damaged));
    damaged = yard;
    damaged.waterScene.count = 3;
    seeds.Add("water_count", 0, VisualPart(damaged));
    damaged = yard;
    damaged.ambientSounds.claimedInstances = 1000;
    seeds.Add("ambient_count", 0, VisualPart(damaged));
    damaged = yard;
    Tools::DamageTerrainPatch(damaged.terrain.patches[0], Tools::ETerrainPatchDamage::UnknownNeighbour);
    Tools::DamageTerrainPatch(damaged.terrain.patches[3], Tools::ETerrainPatchDamage::CellSlotAbove3);
    seeds.Add("terrain_patches", 0, VisualPart(damaged));
    damaged = yard;
    damaged.volumeFog.instances[0].templateName = "nowhere";
    seeds.Add("fog_unknown_template", 2, VisualPart(damaged));
    damaged = yard;
    damaged.groups.count = 9;
    damaged.groups.version = 1;
    seeds.Add("groups_count", 0, VisualPart(damaged));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SServices& services = Services();
    if (size < 1 || size > FUZZ_MAX_LEN || !services.view)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    const int32_t variant = (data[0] >> 1) & 3;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    CBaseProgress progress;
    {
        Visual::CLevel level(*services.waterTemplates, *services.grids, *services.terrain, *services.fogMaterials);
        level.Load(in, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, variant, progress);
        FuzzCheck(in.Tell() <= size - 1);
        FuzzCheck(progress.GetStageCount() == 0);

        CScnRenderEnvironment environment;
        const std::vector<const CMatFrustum*> frustums = {&services.view->frustum, &services.view->frustum};
        for (uint32_t stamp = 0; stamp < 3; ++stamp)
            level.Update(0.02f, 0.02f, frustums, stamp, CMatVector3(100.0f, 50.0f, 100.0f), 100000.0f, environment,
                         stamp == 2);
        level.UpdateTerrain(services.view->frustum);
        for (const bool reflection : {true, false}) {
            CScnList list(64, nullptr, nullptr, 0);
            list.Begin(*services.view, 1.0f, 0.02f);
            Visual::SViewContext view(list.Environment(), reflection);
            level.CollectRenderItems(list, view);
        }
        if (const PatchGround::CWorld* world = services.terrain->GetWorld()) {
            const CMatBox bounds = level.GetBounds();
            for (const PatchGround::CPatch* patch : world->GetPatches()) {
                const CMatBox& box = patch->GetBox();
                FuzzCheck(!(box.minimum.x < bounds.minimum.x) && !(box.maximum.x > bounds.maximum.x));
                FuzzCheck(!(box.minimum.z < bounds.minimum.z) && !(box.maximum.z > bounds.maximum.z));
            }
        }
        environment.ClearTextures();
    }
    // The level took its terrain world with it.
    FuzzCheck(services.terrain->GetWorld() == nullptr);
    return 0;
}
