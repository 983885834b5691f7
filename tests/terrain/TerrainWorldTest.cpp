// The world: the section's blocks in order, bounds, the id map, the
// visibility pass with its instances, box invalidation and actor owners.
#include "terrain/TerrainDecal.h"
#include "terrain/TerrainLayerMask.h"
#include "terrain/TerrainPattern.h"
#include "tests/terrain/TerrainTestSupport.h"

#include "math/MatFrustum.h"
#include "physics/PskActor.h"

#include <cstring>

namespace {

using namespace terraintest;
using PatchGround::CPatch;
using PatchGround::CPatchInstance;

// A parallel view straight down on the x-z rectangle, heights -1000..1000.
CMatFrustum TopDown(float x0, float z0, float x1, float z1)
{
    // The rectangle must have x1 > x0 and z1 > z0, as both extents are divisors. For x from -10 to
    // 100, sx is 2 / 110 and the offset is -45 * sx, which puts -10 at clip -1 and 100 at clip 1.
    const float sx = 2.0f / (x1 - x0), sz = 2.0f / (z1 - z0), sy = 1.0f / 2000.0f;
    // Row vectors again: world z feeds clip y and the height feeds depth, where height / 2000 +
    // 0.5 turns -1000 into 0 and 1000 into 1.
    const CMatMatrix44 m(sx, 0, 0, 0,  //
                         0, 0, sy, 0,  //
                         0, sz, 0, 0,  //
                         -(x0 + x1) * 0.5f * sx, -(z0 + z1) * 0.5f * sz, 0.5f, 1);
    return CMatFrustum(m);
}

Tools::STerrainGrid Grid(uint32_t columns, uint32_t rows)
{
    Tools::STerrainGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    // Unequal cell counts make a mix-up of the two axes show. With 5-unit cells a patch covers 20
    // in x and 15 in z.
    grid.cellsX = 4;
    grid.cellsZ = 3;
    grid.heightAt = UnevenHeight;
    // Each patch of the small grids used here gets a base of its own: in a 2 x 2 grid they are
    // 200, 237, 291 and 328.
    grid.baseOf = [](uint32_t column, uint32_t row) { return uint16_t(200 + 37 * column + 91 * row); };
    return grid;
}

TEST_F(TerrainTest, ZeroPatchesKeepTheDefaultBoundsAndEndPastTheDecalBlock)
{
    Tools::STerrainSection section = BasicSection();
    // The decal names template 4 by its first number, so the block that ends the section is not
    // empty.
    section.decals.templates = {{4, 0, 9, 4.0f, 2.0f}};
    section.decals.decals = {{4, 1, 77}};
    bytes = Tools::TerrainSectionBytes(section, false);
    const size_t sectionSize = bytes.size();
    // Four bytes beyond the section tell a reader that stops at the section's end from one that
    // runs to the end of the stream; only the first leaves the position at sectionSize.
    bytes.insert(bytes.end(), {0xAB, 0xCD, 0xEF, 0x01});
    ASSERT_TRUE(LoadBytes());
    EXPECT_EQ(sectionSize, position);
    const CMatBox& bounds = world->GetBounds();
    // With no patch box to take in, the bounds keep the unit cube around the origin.
    const float expected[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    const float actual[6] = {bounds.minimum.x, bounds.minimum.y, bounds.minimum.z,
                             bounds.maximum.x, bounds.maximum.y, bounds.maximum.z};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(actual[i], expected[i]) << i;
    EXPECT_TRUE(world->GetPatches().empty());
    ASSERT_NE(world->GetDecalManager(), nullptr);
    EXPECT_EQ(world->GetDecalManager()->GetDecals().size(), 1u);
}

TEST_F(TerrainTest, BoundsAreTheUnionOfThePatchBoxes)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(2, 2));
    // The extremes sit in different patches and neither is in patch 0, so bounds taken from the
    // first or the last patch alone would fail. The value 99 lies above the generated ground,
    // which shows that the section's own boxes count, not the heights.
    section.patches[3].boundsMax[1] = 99.0f;
    section.patches[1].boundsMin[1] = -42.0f;
    ASSERT_TRUE(Load(section));
    const CMatBox& bounds = world->GetBounds();
    EXPECT_FLOAT_EQ(bounds.minimum.x, 0.0f);
    // Two patches of four 5-unit cells reach x = 40, and two of three cells reach z = 30.
    EXPECT_FLOAT_EQ(bounds.maximum.x, 2 * 4 * kCellSize);
    EXPECT_FLOAT_EQ(bounds.maximum.z, 2 * 3 * kCellSize);
    EXPECT_FLOAT_EQ(bounds.minimum.y, -42.0f);
    EXPECT_FLOAT_EQ(bounds.maximum.y, 99.0f);
}

TEST_F(TerrainTest, TwoPatchesWithOneIdAreBothKeptAndTheIdMapNamesTheLater)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(2, 1));
    section.patches[0].id = 55;
    section.patches[1].id = 55;
    ASSERT_TRUE(Load(section));
    ASSERT_EQ(world->GetPatches().size(), 2u);
    // Loading makes one instance slot per patch, whether or not the ids differ.
    EXPECT_EQ(world->GetInstances().size(), 2u);
    // The second patch overwrites the first under key 55, so the first can only be reached through
    // the patch list.
    EXPECT_EQ(world->FindPatchById(55), Patch(1));
    EXPECT_EQ(world->GetPatchesById().size(), 1u);
    EXPECT_EQ(world->FindPatchById(56), nullptr);
    // Fresh actors are owned by their own table index, so both stay there.
    EXPECT_EQ(world->GetPatchesByOwner().size(), 2u);
}

TEST_F(TerrainTest, ProgressRunsThroughTheSixStages)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(3, 1));
    ASSERT_TRUE(Load(section));
    // The stage weights add up to more than 1, and the total is expected uncapped. The tolerance
    // absorbs the rounding of the float sums.
    EXPECT_NEAR(progress.GetProgress(), 1.1f, 1e-4f);  // 0.02 + 0.3 + 0.1 + 0.3 + 0.28 + 0.1
    // Every stage that was opened has been closed again.
    EXPECT_EQ(progress.GetStageCount(), 0u);
}

TEST_F(TerrainTest, VisibilityPassMakesRefreshesAndAgesInstances)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(2, 1));
    // The disabled patch lies inside the view below, so only its flags can keep it out of the
    // visible list.
    section.patches[1].flags = 0;  // disabled: never drawn
    ASSERT_TRUE(Load(section));
    const CMatFrustum all = TopDown(-10, -10, 100, 100);
    const CMatFrustum none = TopDown(500, 500, 600, 600);

    std::vector<CPatchInstance*> visible, stale;
    world->CollectVisible(all, visible, stale);
    ASSERT_EQ(visible.size(), 1u);
    CPatchInstance* instance = visible[0];
    EXPECT_EQ(world->GetInstances()[0], instance);
    // Slots follow the patch order, and the slot of a patch that was never drawn stays null.
    EXPECT_EQ(world->GetInstances()[1], nullptr);
    EXPECT_EQ(instance->visibility, 1);
    // A new instance holds no atlas region yet, which -1 marks.
    EXPECT_EQ(instance->region, -1);
    EXPECT_TRUE(stale.empty());

    // Spoil the vertices, then ask for new heights and a new bake.
    const CPatch* patch = Patch(0);
    auto* vertices = static_cast<uint8_t*>(instance->GetHeightVertices()->Lock());
    ASSERT_NE(vertices, nullptr);
    // A vertex is 4 bytes, two 16-bit numbers. The fill makes both 0x5A5A, so a vertex the refresh
    // misses fails the zero check below.
    std::memset(vertices, 0x5A, instance->GetHeightVertices()->Count() * 4);
    instance->GetHeightVertices()->Unlock();
    Patch(0)->SetFlag(CPatch::kHeightsChanged | CPatch::kLooksChanged, true);
    visible.clear();
    world->CollectVisible(all, visible, stale);
    ASSERT_EQ(visible.size(), 1u);
    // The existing instance is refreshed in place, not replaced by a new one.
    EXPECT_EQ(visible[0], instance);
    EXPECT_EQ(instance->rebake, 1);
    // The pass takes the requests off the patch once it has handed them to the instance, so the
    // next pass does not repeat the work.
    EXPECT_FALSE(patch->HasFlag(CPatch::kHeightsChanged | CPatch::kLooksChanged));
    vertices = static_cast<uint8_t*>(instance->GetHeightVertices()->Lock());
    ASSERT_NE(vertices, nullptr);
    for (size_t i = 0; i < patch->GetHeights().size(); ++i) {
        int16_t drawn = 0, zero = 1;
        std::memcpy(&drawn, vertices + 4 * i, 2);
        std::memcpy(&zero, vertices + 4 * i + 2, 2);
        // The first number is the patch's height plus its base; the second is always zero.
        EXPECT_EQ(drawn, int16_t(patch->GetHeights()[i] + patch->GetHeightBase())) << i;
        EXPECT_EQ(zero, 0) << i;
    }
    instance->GetHeightVertices()->Unlock();

    // Out of view: stale only while it holds a region; the count stops at
    // -10000.
    visible.clear();
    world->CollectVisible(none, visible, stale);
    EXPECT_TRUE(visible.empty());
    EXPECT_TRUE(stale.empty());
    EXPECT_EQ(instance->visibility, 0);
    // Any region will do here; holding one is what makes the instance count as stale.
    instance->region = atlas->Allocate(100, 80);
    ASSERT_GE(instance->region, 0);
    // The lists are appended to, never cleared, by the pass, so stale gains one entry per call.
    // The visibility starts at 0 and would reach -10005 without its lower limit.
    for (int i = 0; i < 10005; ++i)
        world->CollectVisible(none, visible, stale);
    EXPECT_EQ(stale.size(), 10005u);
    EXPECT_EQ(stale[0], instance);
    EXPECT_EQ(instance->visibility, CPatchInstance::kLowestVisibility);
    EXPECT_EQ(world->GetInstances()[0], instance) << "instances stay while out of view";
}

TEST_F(TerrainTest, InvalidateBoxDeletesTheTouchedInstancesAndFreesTheirRegions)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(2, 2));
    ASSERT_TRUE(Load(section));
    std::vector<CPatchInstance*> visible, stale;
    world->CollectVisible(TopDown(-10, -10, 100, 100), visible, stale);
    ASSERT_EQ(visible.size(), 4u);
    for (CPatchInstance* instance : visible)
        instance->region = atlas->Allocate(4 * 38, 3 * 38);
    const uint32_t freeBefore = atlas->GetPage(0)->GetFreeBlocks();
    ASSERT_EQ(freeBefore, 676u - 4 * 12);

    // Patches 0 and 1 are the row at z 0..15; the box touches only that row.
    const CMatBox box(CMatVector3(1.0f, -1000.0f, 2.0f), CMatVector3(39.0f, 1000.0f, 14.0f));
    world->InvalidateBox(box);
    // The first two pointers in visible now point to deleted instances and must not be followed;
    // only entries 2 and 3 may still be used.
    EXPECT_EQ(world->GetInstances()[0], nullptr);
    EXPECT_EQ(world->GetInstances()[1], nullptr);
    EXPECT_EQ(world->GetInstances()[2], visible[2]);
    EXPECT_EQ(world->GetInstances()[3], visible[3]);
    // The low 16 bits number the region within its page, and the fourth allocation keeps its
    // number 3.
    EXPECT_EQ(visible[3]->region & 0xFFFF, 3);
    // Two regions of 12 blocks come back, which makes 652 free.
    EXPECT_EQ(atlas->GetPage(0)->GetFreeBlocks(), freeBefore + 2 * 12);

    std::vector<CPatch*> found;
    // Invalidation removes instances only; the patches themselves are still found by the same box.
    world->CollectPatchesInBox(box, found);
    EXPECT_EQ(found, (std::vector<CPatch*>{Patch(0), Patch(1)}));
}

TEST_F(TerrainTest, DropInstancesEmptiesEverySlotAndTheAtlas)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(2, 1));
    ASSERT_TRUE(Load(section));
    std::vector<CPatchInstance*> visible, stale;
    world->CollectVisible(TopDown(-10, -10, 100, 100), visible, stale);
    // Only one of the two instances gets a region, so dropping has to cope with one that holds
    // none.
    visible[0]->region = atlas->Allocate(500, 500);
    world->DropInstances();
    // The slots stay, one per patch and all null, ready for the next visibility pass to fill.
    EXPECT_EQ(world->GetInstances(), (std::vector<CPatchInstance*>{nullptr, nullptr}));
    EXPECT_EQ(atlas->GetPage(0)->GetFreeBlocks(), 676u);
}

TEST_F(TerrainTest, SetActorOwnersGivesEveryActorThePatchIdAndKind)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(2, 1));
    section.patches[0].id = 901;
    section.patches[1].id = 4;
    ASSERT_TRUE(Load(section));
    for (const CPatch* patch : world->GetPatches()) {
        // Before owners are set, an actor carries its own table index and the kind 255.
        EXPECT_EQ(patch->GetActor()->ownerId, patch->GetActor()->index);
        EXPECT_EQ(patch->GetActor()->GetOwnerKind(), 255);
    }
    // The ids come from the patches, while the kind is one value shared by all actors.
    world->SetActorOwners(3);
    EXPECT_EQ(Patch(0)->GetActor()->ownerId, 901u);
    EXPECT_EQ(Patch(1)->GetActor()->ownerId, 4u);
    EXPECT_EQ(Patch(1)->GetActor()->GetOwnerKind(), 3);
    EXPECT_TRUE(Patch(1)->GetActor()->IsStatic()) << "the kind byte leaves the other flags";
}

// Every damaged patch fails the whole section, and the world is left empty.
TEST_F(TerrainTest, DamagedPatchesFailTheSection)
{
    using Tools::ETerrainPatchDamage;
    // Load rebuilds the world for each kind of damage, so no case sees what an earlier one left
    // behind.
    const ETerrainPatchDamage damages[] = {ETerrainPatchDamage::ZeroWidth, ETerrainPatchDamage::ZeroHeight,
                                           ETerrainPatchDamage::TooManyVertices,
                                           ETerrainPatchDamage::CellSlotCountShort,
                                           ETerrainPatchDamage::CellSlotAbove3};
    for (ETerrainPatchDamage damage : damages) {
        Tools::STerrainSection section = BasicSection();
        section.patches = Tools::TerrainPatchGrid(Grid(3, 1));
        // The damage goes into the middle patch, so a sound patch comes before it and the world
        // has to drop what it has already read.
        Tools::DamageTerrainPatch(section.patches[1], damage);
        EXPECT_FALSE(Load(section)) << int(damage);
        EXPECT_TRUE(world->GetPatches().empty()) << int(damage);
        EXPECT_EQ(world->GetPatternManager(), nullptr) << int(damage);
        EXPECT_TRUE(world->GetPatchesById().empty()) << int(damage);
    }
}

TEST_F(TerrainTest, SectionCutShortAnywhereFails)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(2, 1));
    section.decals.templates = {{4, 0, 9, 4.0f, 2.0f}};
    section.decals.decals = {{4, 1, 77}};
    const Tools::TerrainBytes whole = Tools::TerrainSectionBytes(section, false);
    // Steps of 7 make the cuts fall on all four offsets within a 4-byte word. Cut 0 is an empty
    // stream, and even the longest cut lacks at least one byte.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        bytes.assign(whole.begin(), whole.begin() + cut);
        EXPECT_FALSE(LoadBytes()) << cut;
    }
    // The whole section must still load, which shows that the failures above came from the cuts
    // and not from the section.
    bytes = whole;
    EXPECT_TRUE(LoadBytes());
}

}  // namespace
