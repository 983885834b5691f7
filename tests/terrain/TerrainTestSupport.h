// The terrain's test ground: a headless display with a device, a physics
// main object of the case's own with the materials "ground" and "rock", and
// a world loaded from sections of the terrain section writer.
#pragma once

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "terrain/TerrainBakeAtlas.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainWorld.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/PskTestWorld.h"
#include "tools/terrain/ToolTerrainSection.h"

#include <memory>

namespace terraintest {

constexpr float kCellSize = 5.0f;
constexpr float kHeightScale = 819.175f;
constexpr float kUnit = kHeightScale / 32767.0f;
constexpr uint32_t kGroundId = 1;
constexpr uint32_t kRockId = 7;
constexpr uint16_t kTerrainGroupMask = 1u << 9;

// Neither flat nor symmetric: a slope across x and z with a bump.
inline float UnevenHeight(float x, float z)
{
    return 0.31f * x - 0.17f * z + 2.0f * std::sin(x * 0.21f) * std::cos(z * 0.13f) + 12.0f;
}

// Patterns 0 "ground", 1 "rock", 2 an unknown material; three texture
// entries, the middle one absent; one layer mask with one entry.
inline Tools::STerrainSection BasicSection()
{
    Tools::STerrainSection section;
    section.patterns = {{0, 0, 0, 0.0f, 1.0f, 1.0f, "ground"},
                        {2, 2, 2, 0.5f, 2.0f, 3.0f, "rock"},
                        {0, -1, 5, 0.0f, 1.0f, 1.0f, "moonstone"}};
    section.textures = {{true, "terrain_grass"}, {false, ""}, {true, "terrain_rock"}};
    section.maskImages = {Tools::TerrainMaskImage(4, 4, 3)};
    section.maskEntries = {{0, {0.5f, 0.25f, 0.125f, 0.75f}, 11, 12}};
    section.lightMaps.version = 4;
    section.lightMaps.sets = {{}};
    return section;
}

class TerrainTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        physics = PskTestMakeMain();
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        ground = physics->CreateMaterial("ground");
        ground->id = kGroundId;
        rock = physics->CreateMaterial("rock");
        rock->id = kRockId;
        atlas = std::make_unique<PatchGround::CBakeAtlas>(2);
    }
    void TearDown() override
    {
        world.reset();
        atlas.reset();
        if (physics) {
            rock->Release();
            ground->Release();
            physics.reset();
        }
        DisplayTest::TearDown();
    }

    // A fresh world from the section's bytes; after loading the stream's
    // position is in 'position'.
    bool Load(const Tools::STerrainSection& section, bool swap = false, uint32_t variant = 0)
    {
        bytes = Tools::TerrainSectionBytes(section, swap);
        return LoadBytes(swap, variant);
    }
    bool LoadBytes(bool swap = false, uint32_t variant = 0)
    {
        world = std::make_unique<PatchGround::CWorld>(kCellSize, kHeightScale, ground, atlas.get());
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, swap);
        const bool ok = world->Load(in, progress, "terrain_test_color", "terrain_test_normal",
                                    "terrain_test_mask", variant);
        position = in.Tell();
        return ok;
    }
    PatchGround::CPatch* Patch(size_t index) const { return world->GetPatches().at(index); }

    PskTestMainPtr physics;
    CPskMaterial* ground = nullptr;
    CPskMaterial* rock = nullptr;
    std::unique_ptr<PatchGround::CBakeAtlas> atlas;
    std::unique_ptr<PatchGround::CWorld> world;
    CBaseProgress progress;
    Tools::TerrainBytes bytes;
    uint32_t position = 0;
};

}  // namespace terraintest
