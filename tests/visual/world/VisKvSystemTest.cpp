// The game's visual system: the buildings of a loaded yard (a floor under
// their patches and their actors moved to the building collision group,
// other groups left alone) and its one-byte savegame part.
#include "visual/world/VisKvSystem.h"

#include "base/BaseExit.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "filesystem/FsFileSystem.h"
#include "physics/PskActor.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "terrain/TerrainMain.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainWorld.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/PskTestWorld.h"
#include "tests/support/ReportingStream.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolLevelStream.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/VisGroups.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/world/VisLevel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace Yard = ToolYardVisual;

// Copies the characters without a terminating zero, as the text files on disk have none.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Makes a group that holds terrain patches only; the record's other members keep their defaults.
Tools::SGroupWriteRecord Group(const std::string& name, std::vector<uint32_t> patches)
{
    Tools::SGroupWriteRecord record;
    record.name = name;
    record.patchIds = std::move(patches);
    return record;
}

// Runs the visual system on a physics world, a test display and a temporary folder that holds the
// level's files. The tests load a small yard with groups of their own and look at what happens to
// its patches.
class KvSystemTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // A process-wide setting: a fixed count keeps the tests from depending on the machine, and
        // TearDown has to put it back.
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
        physics = PskTestMakeMain();
        ASSERT_TRUE(physics->IsStarted());
        // Made the current physics world before the system exists, so that actors created while a
        // level loads have a world to go to.
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        // mkdtemp writes over the six X in place, which is why the pattern is a writable string
        // and the folder is taken from it only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-viskv-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        MakeDevice();
        system = std::make_unique<Visual::Kv::CSystem>(folder + "\\", false);
    }
    void TearDown() override
    {
        // The system goes first, while the display and the physics world that its level and
        // terrain use still exist. The physics world follows once the display is down.
        system.reset();
        DisplayTest::TearDown();
        physics.reset();
        Visual::CLightMaps::SetProcessorCountSource(nullptr);
        std::error_code ignored;
        // The form with an error code does not throw, so a folder that can't be removed doesn't
        // fail the test.
        std::filesystem::remove_all(folder, ignored);
    }

    // The yard with the given groups in place of its own, loaded and its
    // groups resolved as the first level update resolves them.
    Visual::CLevel* LoadYard(const std::vector<Tools::SGroupWriteRecord>& groups, bool resolve = true)
    {
        // The files have to be on disk before LoadLevelFiles looks them up by the level's name.
        // The decal and template files are written empty, since these tests need nothing from
        // them.
        TestWriteDiskFile(folder + "/configs/yard.deg", Tools::DynamicDecalTemplateBytes({}, false));
        TestWriteDiskFile(folder + "/configs/water/pool.txt", Bytes(Yard::PoolTemplateText()));
        TestWriteDiskFile(folder + "/configs/water/yard.txt", Bytes(Yard::WaterListText()));
        TestWriteDiskFile(folder + "/yard.vtp", Tools::WriteTemplateFile(Tools::STemplateFile{}));
        system->LoadLevelFiles("yard", progress);
        Visual::CLevel* level = system->CreateLevel(progress);
        Tools::SLevelVisualRecord record = Yard::Level();
        // Only the groups are replaced; the terrain, water and lights stay the yard's, so the
        // patch ids a test names must be ids of the yard.
        record.groups.groups = groups;
        const std::vector<uint8_t> bytes = Tools::LevelStreamBytes(Yard::kLevelVersion, record, {});
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        // The stream opens with its version byte. The caller takes it off, and the level reads on
        // from the byte after it.
        uint8_t version = 0;
        stream.Read(&version, 1);
        level->Load(stream, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, 0, progress);
        // Skipped when a test wants the state between loading and the first update, in which the
        // groups exist but hold no objects yet.
        if (resolve)
            level->GetGroups()->Resolve(level->GetStaticEntityScene(), level->GetWaterScene(),
                                        system->GetTerrain()->GetWorld(), level->GetLightScene());
        return level;
    }
    // Looks the patch up afresh at each call and gives null for an unknown id. It needs a loaded
    // terrain world.
    PatchGround::CPatch* Patch(uint32_t id) const { return system->GetTerrain()->GetWorld()->FindPatchById(id); }

    PskTestMainPtr physics;
    std::string folder;
    CBaseProgress progress;
    std::unique_ptr<Visual::Kv::CSystem> system;
};

// Four groups of one patch each are checked before and after PrepareBuildings, first by the
// patches' own state and then by a ray through the physics world.
TEST_F(KvSystemTest, BuildingGroupsGetTheFloorAndTheBuildingCollisionGroupOthersStayAsTheyWere)
{
    // One patch a group; the prefix is matched in any case, over its whole
    // length.
    struct Case {
        const char* group;
        uint32_t patch;
        // Two names carry the prefix in different case. The third stops one letter short of it and
        // the last shares only its first letter, so a comparison that is too loose shows up.
        bool building;
    };
    const Case cases[] = {
        {"building_house", 1, true},
        {"BUILDING_Shed", 2, true},
        {"buildin", 3, false},
        {"bedroom", 4, false},
    };
    std::vector<Tools::SGroupWriteRecord> groups;
    for (const Case& c : cases)
        groups.push_back(Group(c.group, {c.patch}));
    LoadYard(groups);
    for (const Case& c : cases) {
        ASSERT_NE(Patch(c.patch), nullptr) << c.group;
        ASSERT_NE(Patch(c.patch)->GetActor(), nullptr) << c.group;
        // No patch may have the floor beforehand, or the checks after the call would prove
        // nothing.
        ASSERT_FALSE(Patch(c.patch)->HasFlag(PatchGround::CPatch::kFloorBox)) << c.group;
    }

    system->PrepareBuildings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const PatchGround::CPatch& patch = *Patch(c.patch);
        ASSERT_NE(patch.GetActor(), nullptr);
        if (c.building) {
            EXPECT_TRUE(patch.HasFlag(PatchGround::CPatch::kFloorBox));
            EXPECT_FLOAT_EQ(patch.GetFloorDepth(), 6.15f);
            // The floor rebuilds the actor: the group must be that of the
            // new one.
            EXPECT_EQ(patch.GetActor()->GetGroup(), 8);
        } else {
            EXPECT_FALSE(patch.HasFlag(PatchGround::CPatch::kFloorBox));
            EXPECT_FLOAT_EQ(patch.GetFloorDepth(), 0.5f);
            EXPECT_EQ(patch.GetActor()->GetGroup(), PSK_GROUP_TERRAIN);
        }
    }

    // A ray that leaves the building group out passes the house's patch and
    // still meets the bedroom's.
    const uint32_t allButBuildings = ~(1u << 8);
    // One patch of each kind is enough, the first and the last case.
    for (const Case& c : {cases[0], cases[3]}) {
        SCOPED_TRACE(c.group);
        // The ray starts at a height of 2000 over the patch's middle and runs 5000 straight down,
        // so it ends at -3000, well past the ground.
        const CMatVector3 centre = Patch(c.patch)->GetBox().GetCenter();
        const CPskRaycastHit hit = physics->RaycastClosest(CMatVector3(centre.x, 2000.0f, centre.z),
                                                           CMatVector3(0, -1, 0), allButBuildings, 5000.0f, false);
        // For the house the whole ray has to come back empty: its patch is left out by the mask,
        // and nothing else lies below. A hit here would mean the old actor was still in the world
        // under the terrain group.
        EXPECT_EQ(hit.hit ? hit.entity : nullptr, c.building ? nullptr : Patch(c.patch)->GetActor());
    }
}

TEST_F(KvSystemTest, NothingChangesWithoutALevelOrBeforeItsGroupsAreResolved)
{
    // No level has been created yet, so the call has to return without touching one.
    system->PrepareBuildings();
    EXPECT_EQ(system->GetLevel(), nullptr);

    // The group already exists by name, but it has no patches until it is resolved, so there is
    // nothing to give a floor to.
    LoadYard({Group("building_house", {1})}, false);
    system->PrepareBuildings();
    EXPECT_FALSE(Patch(1)->HasFlag(PatchGround::CPatch::kFloorBox));
    EXPECT_EQ(Patch(1)->GetActor()->GetGroup(), PSK_GROUP_TERRAIN);

    // Resolved, then prepared twice: the same as once.
    Visual::CLevel* level = system->GetLevel();
    // No water or light scene is passed, as the group names nothing but a patch, which is found
    // through the terrain world.
    level->GetGroups()->Resolve(level->GetStaticEntityScene(), nullptr, system->GetTerrain()->GetWorld(), nullptr);
    system->PrepareBuildings();
    // The second call meets a patch that already has its floor. Depth and collision group must
    // come out the same, not added up or reset.
    system->PrepareBuildings();
    EXPECT_TRUE(Patch(1)->HasFlag(PatchGround::CPatch::kFloorBox));
    EXPECT_FLOAT_EQ(Patch(1)->GetFloorDepth(), 6.15f);
    EXPECT_EQ(Patch(1)->GetActor()->GetGroup(), 8);
}

// Saves to memory, then loads from streams of different lengths to see that exactly one byte is
// taken, and that its value does not matter.
TEST_F(KvSystemTest, SaveWritesOneByteOfOneAndLoadSkipsOneByteWhateverItHolds)
{
    CBaseMemoryStreamOut out;
    system->Save(out);
    // Asserted, not just expected, because the next line reads the first byte.
    ASSERT_EQ(out.Tell(), 1u);
    EXPECT_EQ(out.GetBuffer()[0], 1);

    struct Case {
        std::vector<uint8_t> bytes;
        // Bytes that remain after the load: one less than the stream held, or 0 when it was empty.
        uint64_t left;
    };
    const Case cases[] = {
        {{1, 0xAB}, 1},
        {{0x7F, 0xAB, 0xCD}, 2},
        {{0}, 0},
        {{}, 0},  // cut short: what happens is the stream's rule
    };
    for (const Case& c : cases) {
        // The four cases have different lengths, so the size alone names the one that failed.
        SCOPED_TRACE(c.bytes.size());
        CReportingStream in(c.bytes);
        system->Load(in);
        EXPECT_EQ(in.Available(), c.left);
        if (c.left > 0) {
            uint8_t next = 0;
            in.Read(&next, 1);
            // Both longer cases have 0xAB in second place. Reading it proves that the stream
            // stands right behind the part.
            EXPECT_EQ(next, 0xAB) << "the byte after the part is the next reader's";
        }
    }
}

}  // namespace
