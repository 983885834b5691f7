// The "Terrain" section over a memory stream, read into a world on the
// headless display with a physics main object. The first byte chooses the
// byte order (bit 0) and the level variant (bits 1 to 5); the rest is the
// section. A world that loads answers height lookups anywhere around every
// patch, a visibility pass over everything and box queries of its decals;
// one that does not is left empty.
// fuzz max_len: 16384
// fuzz slow: every run that reads its patches makes their heightfield actors and loads the layer masks on the headless device
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "fuzz/FuzzSupport.h"
#include "math/MatFrustum.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "terrain/TerrainBakeAtlas.h"
#include "terrain/TerrainDecal.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainWorld.h"
#include "tools/terrain/ToolTerrainSection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct SGround {
    CPskMain* physics = nullptr;
    CPskMaterial* ground = nullptr;
    PatchGround::CBakeAtlas* atlas = nullptr;
};

SGround& Ground()
{
    static SGround ground = [] {
        SGround made;
        auto* display = new CDspMainDX9(nullptr, nullptr, false);
        DspEngine().display = display;
        SDspDeviceSettings settings;
        settings.fullScreen = false;
        display->CreateDevice(settings);
        made.physics = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
        CPskMain::SetInstance(made.physics);
        made.ground = made.physics->CreateMaterial("ground");
        made.physics->CreateMaterial("rock");
        made.atlas = new PatchGround::CBakeAtlas(1);
        return made;
    }();
    return ground;
}

Tools::STerrainSection Section()
{
    Tools::STerrainSection section;
    section.patterns = {{0, 0, 0, 0.0f, 1.0f, 1.0f, "ground"}, {1, -1, 3, 0.5f, 2.0f, 3.0f, "rock"}};
    section.textures = {{true, "grass"}, {false, ""}};
    section.maskImages = {Tools::TerrainMaskImage(4, 4, 3)};
    section.maskEntries = {{0, {0.5f, 0.25f, 0.125f, 0.75f}, 1, 2}};
    section.lightMaps.version = 4;
    Tools::STerrainLightMapEntry entry;
    entry.idA = 3;
    entry.idB = 4;
    section.lightMaps.sets = {{entry}, {entry}};
    Tools::STerrainGrid grid;
    grid.columns = 2;
    grid.rows = 2;
    grid.cellsX = 3;
    grid.cellsZ = 2;
    grid.heightAt = [](float x, float z) { return 0.3f * x - 0.2f * z + std::sin(x); };
    grid.baseOf = [](uint32_t column, uint32_t row) { return uint16_t(100 * column + 37 * row); };
    grid.slotOf = [](uint32_t, uint32_t, uint32_t cx, uint32_t cy) { return uint8_t((cx + cy) % 4); };
    section.patches = Tools::TerrainPatchGrid(grid);
    section.decals.textures = {{9, "track", "track_n"}};
    section.decals.templates = {{4, 0, 9, 4.0f, 2.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1}};
    section.decals.decals = {{4, 1, 1}, {4, 2, 2, 0.5f, 1.0f, 2.0f, 5.0f, 6.0f}, {7, 3, 3}};
    return section;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const Tools::STerrainSection section = Section();
    seeds.Add("section", 0, Tools::TerrainSectionBytes(section, false));
    seeds.Add("section_swapped_variant1", 3, Tools::TerrainSectionBytes(section, true));
    Tools::STerrainSection old = section;
    old.lightMaps.version = 1;
    old.patches.resize(1);
    seeds.Add("light_maps_v1", 0, Tools::TerrainSectionBytes(old, false));
    Tools::STerrainSection empty;
    seeds.Add("empty", 0, Tools::TerrainSectionBytes(empty, false));
    Tools::STerrainSection broken = section;
    Tools::DamageTerrainPatch(broken.patches[0], Tools::ETerrainPatchDamage::ShortBorderTable);
    Tools::DamageTerrainPatch(broken.patches[1], Tools::ETerrainPatchDamage::UnknownNeighbour);
    seeds.Add("broken_links", 0, Tools::TerrainSectionBytes(broken, false));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SGround& ground = Ground();
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    const uint32_t variant = (data[0] >> 1) & 31;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    CBaseProgress progress;
    PatchGround::CWorld world(5.0f, 819.175f, ground.ground, ground.atlas);
    if (!world.Load(in, progress, "colour", "normal", "mask", variant)) {
        FuzzCheck(world.GetPatches().empty() && world.GetDecalManager() == nullptr);
        return 0;
    }
    FuzzCheck(world.GetPatches().size() == world.GetInstances().size());
    for (const PatchGround::CPatch* patch : world.GetPatches()) {
        const int32_t w = patch->GetWidth();
        const int32_t h = patch->GetHeightCells();
        FuzzCheck(patch->GetHeights().size() == size_t(w + 1) * size_t(h + 1));
        for (int32_t y = -3; y <= h + 3; ++y)
            for (int32_t x = -3; x <= w + 3; ++x)
                (void)patch->GetHeight(x, y, world);
        (void)patch->GetHeight(-100000, 0, world);
        (void)patch->GetHeight(0, 100000, world);
    }
    std::vector<PatchGround::CPatchInstance*> visible, stale;
    // A parallel view over everything within 10000 units.
    const CMatMatrix44 wide(1e-4f, 0, 0, 0, 0, 0, 1e-5f, 0, 0, 1e-4f, 0, 0, 0, 0, 0.5f, 1);
    world.CollectVisible(CMatFrustum(wide), visible, stale);
    const CMatBox everything(CMatVector3(-1e30f, -1e30f, -1e30f), CMatVector3(1e30f, 1e30f, 1e30f));
    std::vector<PatchGround::CDecal*> decals;
    world.GetDecalManager()->QueryBox(everything, decals);
    // Once each, whatever the boxes hold.
    FuzzCheck(decals.size() <= world.GetDecalManager()->GetDecals().size());
    FuzzCheck(std::adjacent_find(decals.begin(), decals.end()) == decals.end());
    world.InvalidateBox(everything);
    return 0;
}
