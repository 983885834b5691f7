// The pattern, texture, layer-mask and light-map blocks of the section.
#include "display/DspTexture.h"
#include "physics/PskMaterialNX.h"
#include "terrain/TerrainLayerMask.h"
#include "terrain/TerrainPattern.h"
#include "tests/terrain/TerrainTestSupport.h"

namespace {

using namespace terraintest;
using PatchGround::ETextureRole;
using PatchGround::STerrainLightMapEntry;

// The cast is unchecked, so it holds only for a material that really is a CPskMaterialNX. The
// number it returns is the one patterns store as materialIndex, which lets the tests below compare
// by value.
uint16_t Index(CPskMaterial* material)
{
    return static_cast<CPskMaterialNX*>(material)->GetEngineIndex();
}

TEST_F(TerrainTest, PatternsOutsideTheTableAreNullAndUnknownMaterialsAreGround)
{
    ASSERT_TRUE(Load(BasicSection()));
    const PatchGround::CPatternManager& patterns = *world->GetPatternManager();
    ASSERT_EQ(patterns.GetCount(), 3u);
    EXPECT_EQ(patterns.GetPattern(-1), nullptr);
    EXPECT_EQ(patterns.GetPattern(3), nullptr);
    // The low bits of 0x8001 are 1, so a lookup that dropped bit 15 would return the valid pattern
    // 1 instead of null.
    EXPECT_EQ(patterns.GetPattern(0x8001), nullptr) << "bit 15 set";
    // With equal indices the checks on patterns 1 and 2 could not tell a found material from the
    // fallback.
    ASSERT_NE(Index(rock), Index(ground));
    const PatchGround::SPattern* rocky = patterns.GetPattern(1);
    ASSERT_NE(rocky, nullptr);
    EXPECT_EQ(rocky->materialIndex, Index(rock));
    EXPECT_EQ(rocky->colourTexture, 2);
    EXPECT_FLOAT_EQ(rocky->angle, 0.5f);
    EXPECT_FLOAT_EQ(rocky->scaleV, 3.0f);
    // The name stays as written in the section although no such material exists; just the index
    // falls back to ground.
    EXPECT_EQ(patterns.GetPattern(2)->materialName, "moonstone");
    EXPECT_EQ(patterns.GetPattern(2)->materialIndex, Index(ground));
}

TEST_F(TerrainTest, TextureEntriesAndTheFallbackOfEachRole)
{
    ASSERT_TRUE(Load(BasicSection()));
    const PatchGround::CTextureManager& textures = *world->GetTextureManager();
    const auto& entries = textures.GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "terrain_grass");
    EXPECT_NE(entries[0].texture, nullptr);
    // An unused entry keeps its place in the table with a null texture, so later indices do not
    // shift: terrain_rock is still 2.
    EXPECT_EQ(entries[1].name, "<unused>");
    EXPECT_EQ(entries[1].texture, nullptr);
    EXPECT_EQ(entries[2].name, "terrain_rock");

    const CDspStdTexture* colour = textures.GetFallback(ETextureRole::Colour);
    const CDspStdTexture* normal = textures.GetFallback(ETextureRole::Normal);
    const CDspStdTexture* mask = textures.GetFallback(ETextureRole::Mask);
    ASSERT_NE(colour, nullptr);
    EXPECT_NE(colour, normal);
    EXPECT_NE(normal, mask);

    // Pattern 2: colour 0 (an entry), normal -1 (negative), mask 5 (past the table).
    const PatchGround::SPattern* pattern = world->GetPatternManager()->GetPattern(2);
    EXPECT_EQ(textures.GetPatternTexture(pattern, ETextureRole::Colour), entries[0].texture);
    EXPECT_EQ(textures.GetPatternTexture(pattern, ETextureRole::Normal), normal);
    EXPECT_EQ(textures.GetPatternTexture(pattern, ETextureRole::Mask), mask);
    // An absent entry and no pattern at all.
    EXPECT_EQ(textures.GetTexture(1, ETextureRole::Colour), colour);
    EXPECT_EQ(textures.GetPatternTexture(nullptr, ETextureRole::Normal), normal);
}

TEST_F(TerrainTest, LayerMasksGiveTheirEntryOrTheFallbackOverTheWholeTexture)
{
    Tools::STerrainSection section = BasicSection();
    // The basic section already holds one image and one entry, so this image becomes texture 1 and
    // the two entries below become 1 and 2.
    section.maskImages.push_back(Tools::TerrainMaskImage(8, 2, 9));
    section.maskEntries.push_back({1, {2.0f, 4.0f, 0.5f, 0.25f}, 0, 0});
    // Texture 7 does not exist among the two, so the rectangle of threes must be dropped along
    // with it: case 2 expects the whole texture, 1, 1, 0, 0.
    section.maskEntries.push_back({7, {3.0f, 3.0f, 3.0f, 3.0f}, 0, 0});
    ASSERT_TRUE(Load(section));
    const PatchGround::CLayerMaskManager& masks = *world->GetLayerMaskManager();
    ASSERT_EQ(masks.GetTextures().size(), 2u);
    EXPECT_EQ(masks.GetTextures()[1]->GetWidth(), 8u);
    EXPECT_EQ(masks.GetTextures()[1]->GetHeight(), 2u);
    EXPECT_EQ(masks.GetEntries()[0].value1, 11);
    EXPECT_EQ(masks.GetEntries()[0].value2, 12);

    CDspStdTexture* fallback = world->GetTextureManager()->GetFallback(ETextureRole::Mask);
    struct SCase {
        uint32_t entry;
        CDspStdTexture* texture;
        float rect[4];
    };
    const SCase cases[] = {
        {0, masks.GetTextures()[0], {0.5f, 0.25f, 0.125f, 0.75f}},
        {1, masks.GetTextures()[1], {2.0f, 4.0f, 0.5f, 0.25f}},
        {2, fallback, {1.0f, 1.0f, 0.0f, 0.0f}},  // texture index past the table
        {3, fallback, {1.0f, 1.0f, 0.0f, 0.0f}},  // entry past the table
    };
    for (const SCase& c : cases) {
        PatchGround::SMaskRect rect;
        // No case expects -9, so a GetMask that returned the fallback without filling in the
        // rectangle would fail the next checks.
        rect.scaleU = -9.0f;
        EXPECT_EQ(masks.GetMask(c.entry, fallback, rect), c.texture) << c.entry;
        EXPECT_EQ(rect.scaleU, c.rect[0]) << c.entry;
        EXPECT_EQ(rect.scaleV, c.rect[1]) << c.entry;
        EXPECT_EQ(rect.offsetU, c.rect[2]) << c.entry;
        EXPECT_EQ(rect.offsetV, c.rect[3]) << c.entry;
    }
}

// Fills both rectangles with values of their own, so a mixed-up field shows. Base 5 gives
// rectangle A 5, 6, 7, 8 and rectangle B -5, -5.5, -6, -6.5.
Tools::STerrainLightMapEntry Present(uint32_t idA, uint32_t idB, float base)
{
    Tools::STerrainLightMapEntry entry;
    entry.idA = idA;
    entry.idB = idB;
    for (int i = 0; i < 4; ++i) {
        entry.rectA[i] = base + float(i);
        entry.rectB[i] = -base - float(i) * 0.5f;
    }
    return entry;
}

TEST_F(TerrainTest, LightMapVersionsFillMissingFieldsFromTheFirst)
{
    struct SCase {
        uint8_t version;
        int32_t idB;
        float rectB0;
    };
    // Versions 1 and 2 have no id B; version 1 no rectangle B either.
    const SCase cases[] = {{1, 21, 5.0f}, {2, 21, -5.0f}, {3, 34, -5.0f}, {4, 34, -5.0f}};
    for (const SCase& c : cases) {
        Tools::STerrainSection section = BasicSection();
        section.lightMaps.version = c.version;
        Tools::STerrainLightMapEntry absent;
        // The absent entry comes first in the set, so reading it with the wrong length would also
        // spoil entry 1 behind it.
        absent.present = false;
        section.lightMaps.sets = {{absent, Present(21, 34, 5.0f)}};
        section.patches = Tools::TerrainPatchGrid(Tools::STerrainGrid());
        ASSERT_TRUE(Load(section)) << int(c.version);
        const PatchGround::CLightMapManager& lightMaps = *world->GetLightMapManager();
        EXPECT_TRUE(lightMaps.HasLightMaps());
        EXPECT_EQ(lightMaps.GetEntry(0, 0).idA, -1);
        EXPECT_EQ(lightMaps.GetEntry(0, 0).idB, -1);
        const STerrainLightMapEntry entry = lightMaps.GetEntry(0, 1);
        EXPECT_EQ(entry.idA, 21) << int(c.version);
        EXPECT_EQ(entry.idB, c.idB) << int(c.version);
        // offsetU is the third value of the rectangle, 5 + 2 = 7, while scaleU below is the first.
        EXPECT_EQ(entry.rectA.offsetU, 7.0f) << int(c.version);
        EXPECT_EQ(entry.rectB.scaleU, c.rectB0) << int(c.version);
        EXPECT_EQ(world->GetPatches().size(), 1u) << "the blocks after it read in step";
    }
}

TEST_F(TerrainTest, LightMapSetsAfterTheFirstAreConsumedNotKept)
{
    Tools::STerrainSection section = BasicSection();
    section.lightMaps.version = 4;
    // Set 0 has one entry and set 1 has two: a count of 2 would mean the last set won, and 3 that
    // the sets were joined.
    section.lightMaps.sets = {{Present(1, 2, 1.0f)}, {Present(8, 9, 2.0f), Present(10, 11, 3.0f)}};
    section.patches = Tools::TerrainPatchGrid(Tools::STerrainGrid());
    // The patch record comes after both sets, so finding this id again shows that the second set's
    // bytes were read past in full.
    section.patches[0].id = 4321;
    ASSERT_TRUE(Load(section));
    const PatchGround::CLightMapManager& lightMaps = *world->GetLightMapManager();
    EXPECT_EQ(lightMaps.GetEntryCount(), 1u);
    EXPECT_EQ(lightMaps.GetEntry(0, 0).idB, 2);
    // Entry 1 is past set 0 but exists in set 1 with id 10, so -1 shows that the later set does
    // not leak into set 0.
    EXPECT_EQ(lightMaps.GetEntry(0, 1).idA, -1);
    EXPECT_EQ(lightMaps.GetEntry(1, 0).idA, -1) << "only set 0 is kept";
    ASSERT_EQ(world->GetPatches().size(), 1u);
    EXPECT_EQ(Patch(0)->GetId(), 4321u);
}

TEST_F(TerrainTest, LightMapsAllAbsentLeaveTheFlagClear)
{
    Tools::STerrainSection section = BasicSection();
    Tools::STerrainLightMapEntry absent;
    absent.present = false;
    section.lightMaps.sets = {{absent, absent, absent}};
    ASSERT_TRUE(Load(section));
    const PatchGround::CLightMapManager& lightMaps = *world->GetLightMapManager();
    // The flag follows the presence of entries, not their count: three are kept, none is present.
    EXPECT_FALSE(lightMaps.HasLightMaps());
    EXPECT_EQ(lightMaps.GetEntryCount(), 3u);
    const STerrainLightMapEntry past = lightMaps.GetEntry(0, 3);
    EXPECT_EQ(past.idA, -1);
    EXPECT_EQ(past.idB, -1);
}

}  // namespace
