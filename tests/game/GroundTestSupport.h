// The ground tests' terrain: two 4 x 4-cell patches of cell 5 side by side
// over uneven heights, their cells of four layer slots whose patterns name
// "ground", "rock", an unknown material (so "ground" again) and "sand" in an
// uneven layout; two level decals; and the dynamic-decal templates "a", "b",
// "c" the definitions name their frames by.
#pragma once

#include "game/GroundDecalDefinitions.h"
#include "tests/terrain/TerrainTestSupport.h"
#include "terrain/TerrainDynamicDecal.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"

#include <memory>

namespace groundtest {

using namespace terraintest;

// Layer slot of world cell (x cell, z cell) of patch 0, rows listed from the
// far edge (z cell 3) down: 0 ground, 1 rock, 2 unknown (ground), 3 sand.
constexpr uint8_t kPatch0Slots[4][4] = {{3, 1, 0, 0}, {3, 2, 1, 0}, {0, 0, 3, 3}, {1, 1, 0, 2}};

constexpr uint32_t kLevelDecalA = 501;  // value 0.25
constexpr uint32_t kLevelDecalB = 502;  // value 1.5, above the blend's range

class GroundTest : public TerrainTest {
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        sand = physics->CreateMaterial("sand");
        sand->id = 9;
        std::vector<Tools::SDynamicDecalTemplateRecord> records;
        for (const char* name : {"a", "b", "c"}) {
            Tools::SDynamicDecalTemplateRecord r;
            r.name = name;
            r.colourTexture = std::string(name) + "_c";
            r.normalTexture = std::string(name) + "_n";
            r.worldWidth = 2.0f;
            r.worldDepth = 3.0f;
            records.push_back(r);
        }
        const std::vector<uint8_t> deg = Tools::DynamicDecalTemplateBytes(records, false);
        CBaseMemoryStreamIn in(deg.data(), uint32_t(deg.size()), false, false);
        ASSERT_TRUE(library.Read(in));

        Tools::STerrainSection section = BasicSection();
        section.patterns.push_back({0, 0, 0, 0.0f, 1.0f, 1.0f, "sand"});
        Tools::STerrainGrid grid;
        grid.columns = 2;
        grid.rows = 1;
        grid.cellsX = 4;
        grid.cellsZ = 4;
        grid.heightAt = UnevenHeight;
        // The second patch is sand but for its first column of rock.
        grid.slotOf = [](uint32_t column, uint32_t, uint32_t cx, uint32_t cy) -> uint8_t {
            if (column == 0)
                return kPatch0Slots[cy][cx];
            return cx == 0 ? 1 : 3;
        };
        section.patches = Tools::TerrainPatchGrid(grid);
        section.decals.textures = {{1, "level_decal_c", "level_decal_n"}};
        section.decals.templates = {{3, 0, 1}};
        Tools::STerrainDecal a;
        a.templateId = 3;
        a.id = kLevelDecalA;
        a.positionX = 10.0f;
        a.positionZ = 10.0f;
        a.rampCentre = 0.25f;
        Tools::STerrainDecal b = a;
        b.id = kLevelDecalB;
        b.positionX = 30.0f;
        b.rampCentre = 1.5f;
        section.decals.decals = {a, b};
        bytes = Tools::TerrainSectionBytes(section, false);
        world = std::make_unique<PatchGround::CWorld>(kCellSize, kHeightScale, ground, atlas.get(), &library);
        CBaseMemoryStreamIn terrain(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(world->Load(terrain, progress, "c", "n", "m", 0));
        ASSERT_EQ(world->GetPatches().size(), 2u);
    }
    void TearDown() override
    {
        world.reset();
        if (sand != nullptr)
            sand->Release();
        TerrainTest::TearDown();
    }

    // Definitions read from the writer's text over this terrain's templates.
    std::unique_ptr<Game::Ground::DynamicDecal::CDefinitions> Definitions(const Tools::SDecalDefinitionRows& rows,
                                                                         const Tools::SDecalTextOptions& options = {})
    {
        auto definitions = std::make_unique<Game::Ground::DynamicDecal::CDefinitions>(&library);
        definitions->ReadText(Tools::DecalDefinitionsText(rows, options));
        return definitions;
    }

    PatchGround::CDynamicDecalList& DynamicDecals() const { return *world->GetDynamicDecals(); }
    // Live dynamic-decal instances on the terrain.
    size_t LiveInstances() const
    {
        size_t n = 0;
        for (uint32_t id = 1; id <= DynamicDecals().GetSlotCount(); ++id)
            n += DynamicDecals().Find(id) != nullptr;
        return n;
    }

    PatchGround::CDynamicDecalTemplates library;
    CPskMaterial* sand = nullptr;
};

// An item of one "Decal" line of template "a", full opacity and no fades.
inline Tools::SDecalItemRow PlainItem(const std::string& name)
{
    Tools::SDecalItemRow item;
    item.name = name;
    item.opacity = 1.0f;
    item.fadeIn = 0.0f;
    item.fadeOut = 0.0f;
    item.animations = {{false, "a", {}, {}, 0.0f, {}}};
    return item;
}

}  // namespace groundtest
