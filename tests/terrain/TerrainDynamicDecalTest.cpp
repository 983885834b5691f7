// Dynamic decals: the template library read from ".deg" files, the decal
// list's ids, opacity rule, removal and the patches they invalidate.
#include "terrain/TerrainDynamicDecal.h"
#include "tests/terrain/TerrainTestSupport.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"

#include "display/DspTexture.h"
#include "math/MatFrustum.h"

#include <cmath>

namespace {

using namespace terraintest;
using PatchGround::CDynamicDecal;
using PatchGround::CDynamicDecalList;
using PatchGround::CDynamicDecalTemplates;
using PatchGround::SDynamicDecalPlacement;
using Tools::SDynamicDecalTemplateRecord;

// Checks dynamic decals on both sides: the template library as it is read from bytes, and the list
// that places decals on a world. Record and ReadInto make library files in memory in either byte
// order, and the fixture reads two templates before each test. Tests of ids and flags use a list
// without a world. The others call LoadGrid, change the list and count the instances left. An
// opacity change reaches the patches only at RefreshChanged, while Remove acts at once, and Show
// creates the dropped instances again.
SDynamicDecalTemplateRecord Record(const std::string& name, const std::string& colour, const std::string& normal,
                                   uint32_t pass = 0)
{
    SDynamicDecalTemplateRecord r;
    r.pass = pass;
    r.name = name;
    r.colourTexture = colour;
    r.normalTexture = normal;
    r.sprite[0] = 32;
    r.sprite[1] = 7;
    r.sprite[2] = 64;
    r.sprite[3] = 32;
    r.worldWidth = 6.0f;
    r.worldDepth = 2.0f;
    return r;
}

// `swap` must match the byte order the bytes were written in, as nothing here detects it. The
// return value is the library's own verdict on the file.
bool ReadInto(CDynamicDecalTemplates& library, const std::vector<uint8_t>& bytes, bool swap)
{
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, swap);
    return library.Read(in);
}

class DynamicDecalTest : public TerrainTest {
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        ASSERT_TRUE(ReadInto(library,
                             Tools::DynamicDecalTemplateBytes({Record("scorch", "scorch_c", "scorch_n"),
                                                               Record("step", "step_c", "step_n")},
                                                              false),
                             false));
    }
    void TearDown() override
    {
        // The world holds the address of `library`, a member of this class that is destroyed
        // before the base class's members. Resetting the world here ends it while the library
        // still exists.
        world.reset();
        TerrainTest::TearDown();
    }
    // A 2 x 2 grid of 4 x 3-cell patches, every one in view with an instance.
    void LoadGrid()
    {
        Tools::STerrainSection section = BasicSection();
        Tools::STerrainGrid grid;
        grid.columns = 2;
        grid.rows = 2;
        grid.cellsX = 4;
        grid.cellsZ = 3;
        grid.heightAt = UnevenHeight;
        section.patches = Tools::TerrainPatchGrid(grid);
        bytes = Tools::TerrainSectionBytes(section, false);
        // The world is built here rather than through the base helper because it has to be given
        // this fixture's library; its dynamic decals take their templates from it.
        world = std::make_unique<PatchGround::CWorld>(kCellSize, kHeightScale, ground, atlas.get(), &library);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(world->Load(in, progress, "c", "n", "m", 0));
        Show();
    }
    void Show()
    {
        // Collecting with everything in view gives an instance to each patch that lacks one. The
        // two lists are not needed afterwards.
        std::vector<PatchGround::CPatchInstance*> visible, stale;
        world->CollectVisible(Everything(), visible, stale);
    }
    size_t Instances() const
    {
        size_t n = 0;
        for (const auto* instance : world->GetInstances())
            n += instance != nullptr;
        return n;
    }
    // Centred on the first patch, well inside it.
    SDynamicDecalPlacement InFirstPatch() const
    {
        const CMatBox& box = Patch(0)->GetBox();
        SDynamicDecalPlacement p;
        p.x = (box.minimum.x + box.maximum.x) * 0.5f;
        p.z = (box.minimum.z + box.maximum.z) * 0.5f;
        return p;
    }

    CDynamicDecalTemplates library;
};

TEST_F(DynamicDecalTest, IdsAreReusedMostRecentlyFreedFirstAndABadIndexAddsNothing)
{
    CDynamicDecalList list(nullptr, &library);
    const SDynamicDecalPlacement p;
    // Ids start at 1 and are the slot number plus one, which leaves 0 free to mean that nothing
    // was added. The library has two templates, so index GetCount() is the first bad one, and
    // refusing it uses up no slot.
    EXPECT_EQ(list.Add(0, p), 1u);
    EXPECT_EQ(list.Add(1, p), 2u);
    list.Remove(1);
    EXPECT_EQ(list.Add(1, p), 1u);
    EXPECT_EQ(list.Add(library.GetCount(), p), 0u);
    EXPECT_EQ(list.GetSlotCount(), 2u);
    // Two freed ids: the later one comes back first.
    list.Remove(1);
    list.Remove(2);
    // Freed ids are taken from the end like a stack: after removing 1 and then 2 they return as 2,
    // 1, and only then is a new slot, 3, opened. Clear forgets the freed ids too, so counting
    // starts again at 1.
    EXPECT_EQ(list.Add(0, p), 2u);
    EXPECT_EQ(list.Add(0, p), 1u);
    EXPECT_EQ(list.Add(0, p), 3u);
    list.Clear();
    EXPECT_EQ(list.GetSlotCount(), 0u);
    EXPECT_EQ(list.Add(0, p), 1u);
}

TEST_F(DynamicDecalTest, FlagsTemplateBoxAndSecondKeyOfANewDecal)
{
    CDynamicDecalList list(nullptr, &library);
    SDynamicDecalPlacement p;
    p.x = 10.0f;
    p.z = -4.0f;
    p.scaleX = 2.0f;
    p.scaleZ = 0.5f;
    p.secondKey = 77;
    p.bottomY = 1.0f;
    p.topY = 3.0f;
    const uint32_t plain = list.Add(1, p);
    p.creationFlag = true;
    const uint32_t created = list.Add(0, p);
    EXPECT_EQ(list.Find(plain)->flags, 0x02);  // the box is sized, the change waits
    // The creation flag adds the bit 0x04 to the 0x02 that a plain new decal carries.
    EXPECT_EQ(list.Find(created)->flags, 0x06);
    const CDynamicDecal& d = *list.Find(plain);
    EXPECT_EQ(d.GetTemplate(), library.GetTemplate(1));
    EXPECT_EQ(d.secondKey, 77u);
    EXPECT_EQ(d.id, plain);
    // 6 x 2 world units scaled by (2, 0.5): 12 x 1 around (10, -4).
    EXPECT_NEAR(d.GetWorldBox().minimum.x, 4.0f, 1e-5f);
    EXPECT_NEAR(d.GetWorldBox().maximum.x, 16.0f, 1e-5f);
    EXPECT_NEAR(d.GetWorldBox().minimum.z, -4.5f, 1e-5f);
    EXPECT_NEAR(d.GetWorldBox().maximum.z, -3.5f, 1e-5f);
    EXPECT_FLOAT_EQ(d.GetWorldBox().minimum.y, 1.0f);
    EXPECT_FLOAT_EQ(d.GetWorldBox().maximum.y, 3.0f);
}

TEST_F(DynamicDecalTest, RemoveOfFreeOrOutOfRangeIdsAndUnchangedOpacityInvalidateNothing)
{
    LoadGrid();
    CDynamicDecalList& list = *world->GetDynamicDecals();
    SDynamicDecalPlacement p = InFirstPatch();
    p.opacity = 0.5f;
    const uint32_t id = list.Add(0, p);
    list.RefreshChanged();  // the new decal's patches go
    Show();
    ASSERT_EQ(Instances(), 4u);

    // Neither 0 nor an id past the last slot names a decal, so these calls have to pass without
    // touching a patch.
    list.Remove(0);
    list.Remove(list.GetSlotCount() + 1);
    list.SetOpacity(0, 0.1f);
    list.SetOpacity(id, 0.5f);
    // Floats just above 0.5 are 2^-24 apart, so this value really differs from the stored one, by
    // two steps, and still counts as unchanged. The call further down moves by 2^-22, four steps,
    // and is taken.
    list.SetOpacity(id, 0.5f + 1.1920929e-7f);  // within 2^-23
    list.RefreshChanged();
    EXPECT_EQ(Instances(), 4u);
    EXPECT_FLOAT_EQ(list.Find(id)->opacity, 0.5f);

    // 2^-22 is a change: the patch under the decal goes, and only it.
    list.SetOpacity(id, 0.5f + 2.3841858e-7f);
    EXPECT_EQ(Instances(), 4u);  // not before the frame's refresh
    list.RefreshChanged();
    EXPECT_EQ(Instances(), 3u);
    EXPECT_EQ(world->GetInstances()[0], nullptr);
    list.RefreshChanged();
    Show();
    EXPECT_EQ(Instances(), 4u);

    list.Remove(id);
    // Removal drops the patch's instance at once, with no RefreshChanged in between, unlike the
    // opacity change above.
    EXPECT_EQ(world->GetInstances()[0], nullptr);
    EXPECT_EQ(Instances(), 3u);
    list.Remove(id);  // free now: nothing
}

TEST_F(DynamicDecalTest, CollectOverlappingInSlotOrderAndTheWorldsClearEmptiesTheList)
{
    LoadGrid();
    CDynamicDecalList& list = *world->GetDynamicDecals();
    const SDynamicDecalPlacement inside = InFirstPatch();
    SDynamicDecalPlacement far = inside;
    far.x += 1000.0f;
    const uint32_t a = list.Add(0, inside);
    list.Add(0, far);
    const uint32_t c = list.Add(1, inside);
    list.Remove(a);
    // The freed id 1 is used again, so the decal added last sits in the first slot. The result
    // below lists it before `c`, which shows that slot order counts and not the order of adding.
    const uint32_t d = list.Add(1, inside);  // slot 0 again
    std::vector<CDynamicDecal*> found;
    list.CollectOverlapping(Patch(0)->GetBox(), found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->id, d);
    EXPECT_EQ(found[1]->id, c);
    // Appended after what the vector holds; a freed slot is passed over.
    list.Remove(d);
    list.CollectOverlapping(Patch(0)->GetBox(), found);
    ASSERT_EQ(found.size(), 3u);
    // The first entry still points at the decal just removed, so only the two entries after it are
    // read.
    EXPECT_EQ(found[1]->id, c);
    EXPECT_EQ(found[2]->id, c);
    world->Clear();
    // The list belongs to the world and stays in place through Clear. Only its slots and freed ids
    // are gone.
    EXPECT_EQ(list.GetSlotCount(), 0u);
    EXPECT_TRUE(list.GetFreeIds().empty());
}

TEST_F(DynamicDecalTest, TwoFilesReadInTurnAppendAndTheEarlierOfTwoNamesIsFound)
{
    CDynamicDecalTemplates lib;
    ASSERT_TRUE(ReadInto(lib,
                         Tools::DynamicDecalTemplateBytes({Record("a", "ca", "na"), Record("twin", "ct", "nt", 1),
                                                           Record("b", "ca", "nb")},
                                                          false),
                         false));
    // Same name as the second record of the first file but with other textures, pass 0 and a
    // normal flag, so a lookup that returned the later one would be noticed by index and by pass.
    SDynamicDecalTemplateRecord late = Record("twin", "cu", "nu");
    late.normalFlag = 1;
    ASSERT_TRUE(ReadInto(lib, Tools::DynamicDecalTemplateBytes({late, Record("c", "ct", "nt")}, true), true));
    ASSERT_EQ(lib.GetCount(), 5u);
    // Indices run on across files: 0 to 2 from the first and 3 and 4 from the second, with the
    // repeated name keeping an entry of its own.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(lib.GetTemplate(i)->index, i);
    const auto* twin = lib.FindByName("twin");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->index, 1u);
    EXPECT_EQ(twin->pass, 1u);
    EXPECT_EQ(lib.FindByName("twi"), nullptr);
    // The explicit length keeps the zero byte in the string. Names match by full length and
    // content, so neither a prefix nor a trailing zero finds the template.
    EXPECT_EQ(lib.FindByName(std::string("twin\0", 5)), nullptr);
    // Fields of the swapped file, and textures shared by name; the normal
    // texture is looked up even with the flag 0.
    const auto* u = lib.GetTemplate(3);
    EXPECT_EQ(u->normalFlag, 1);
    EXPECT_EQ(u->spriteX, 32u);
    EXPECT_EQ(u->spriteY, 7u);
    EXPECT_EQ(u->spriteWidth, 64u);
    EXPECT_EQ(u->spriteHeight, 32u);
    EXPECT_FLOAT_EQ(u->worldWidth, 6.0f);
    EXPECT_FLOAT_EQ(u->worldDepth, 2.0f);
    EXPECT_EQ(lib.GetTemplate(0)->colourTexture, lib.GetTemplate(2)->colourTexture);
    EXPECT_EQ(lib.GetTemplate(1)->normalTexture, lib.GetTemplate(4)->normalTexture);
    EXPECT_NE(lib.GetTemplate(0)->normalTexture, nullptr);
    EXPECT_EQ(lib.GetTexture("ca"), lib.GetTemplate(0)->colourTexture);
    EXPECT_EQ(lib.GetTextures().size(), 7u);  // ca na ct nt nb cu nu
}

TEST_F(DynamicDecalTest, AFileCutShortOrCountingTooManyAddsNothing)
{
    const auto whole = Tools::DynamicDecalTemplateBytes({Record("a", "ca", "na"), Record("b", "cb", "nb")}, false);
    // Tries every length short of the whole, including none at all. Many of the cuts leave the
    // first record complete, yet the count stays 0: a file is taken over entirely or not at all.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        CDynamicDecalTemplates lib;
        EXPECT_FALSE(ReadInto(lib, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), false)) << cut;
        EXPECT_EQ(lib.GetCount(), 0u);
    }
    const uint32_t huge = 0x7FFFFFFF;
    CDynamicDecalTemplates lib;
    // The pointer replaces the written count, here by one far beyond the single record that
    // follows. The read has to fail and add nothing.
    EXPECT_FALSE(ReadInto(lib, Tools::DynamicDecalTemplateBytes({Record("a", "ca", "na")}, false, &huge), false));
    EXPECT_EQ(lib.GetCount(), 0u);
    const uint32_t none = 0;
    // A count of zero is a valid file, unlike the empty byte string above, which lacks even the
    // count.
    EXPECT_TRUE(ReadInto(lib, Tools::DynamicDecalTemplateBytes({}, false, &none), false));
}

}  // namespace
