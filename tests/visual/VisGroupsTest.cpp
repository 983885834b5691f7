// Groups of level objects: the section of each version, resolution against
// a static entity scene and a terrain world of real patches (once, skipping
// unknown ids, one entity reference per member), the lookups by prefix and
// by names, hiding (entities' flag, patches disabled and baked again when
// seen) and moving the physics actors to another collision group.
#include "tests/support/ReportingStream.h"
#include "tests/terrain/TerrainTestSupport.h"
#include "tests/visual/VisInstanceSupport.h"

#include "physics/PskActor.h"
#include "scene/DspMeshGrid.h"
#include "terrain/TerrainMain.h"
#include "terrain/TerrainRender.h"
#include "tools/visual/ToolGroups.h"
#include "visual/VisEntity.h"
#include "visual/VisGroups.h"
#include "visual/VisStaticEntityScene.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace vistest;
using Visual::CGroups;
using Visual::CStaticEntity;
using Visual::SGroup;

namespace {

// Stands for the template slots a crate leaves empty in Crate below.
constexpr uint32_t kNone = Visual::kNoTemplateId;
constexpr uint16_t kBuildingGroup = 8;
// A ray mask has one bit per collision group. With group 8 this is ~0x100 = 0xFFFFFEFF, so a ray
// given this mask passes through actors of group 8 and is still stopped by those of other groups.
constexpr uint32_t kAllButBuildings = ~(1u << kBuildingGroup);

// The entity ids come back as lists[0] of the record read and the patch ids as lists[1]. The value
// and the three spare lists keep their defaults unless a test sets them.
Tools::SGroupWriteRecord Group(const std::string& name, std::vector<uint32_t> entities, std::vector<uint32_t> patches)
{
    Tools::SGroupWriteRecord record;
    record.name = name;
    record.entityIds = std::move(entities);
    record.patchIds = std::move(patches);
    return record;
}

// Keeps the order of the groups, so a comparison with the result checks the order of a lookup as
// well as its content.
std::vector<std::string> Names(const std::vector<SGroup*>& groups)
{
    std::vector<std::string> names;
    for (const SGroup* group : groups)
        names.push_back(group->name);
    return names;
}

// Reads the section from memory and reports through the optional pointers what the reader left
// over and how many failures the stream recorded. The bytes and the stream end with this call
// while the groups live on, so the tests rely on the constructor having taken everything it needs.
std::unique_ptr<CGroups> Read(const Tools::SGroupsSection& section, uint32_t* left = nullptr,
                              size_t* failures = nullptr)
{
    std::vector<uint8_t> bytes = Tools::GroupsBytes(section);
    // One byte that does not belong to the section. A reader that stops exactly at the end leaves
    // 1 available; 0 would mean it read too far, more than 1 that it stopped early.
    bytes.push_back(0x5A);
    CReportingStream stream(bytes);
    auto groups = std::make_unique<CGroups>(stream);
    if (left)
        *left = uint32_t(stream.Available());
    if (failures)
        *failures = stream.failures.size();
    return groups;
}

// The section alone: no scene needed.

TEST(GroupsSectionTest, EachVersionReadsItsListsAndStopsAfterTheSection)
{
    struct Case {
        uint32_t version;
        bool list3, list4;
    };
    // Version 1 carries lists 0 to 2, version 2 adds list 3 and version 3 adds list 4. Version 7
    // stands for later numbers, which are read like 3.
    const Case cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {7, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Tools::SGroupsSection section;
        section.version = c.version;
        for (uint32_t g = 0; g < 2; ++g) {
            // Ids differ by list and by group, and the lists have different lengths, so a swapped
            // list or record shows. For g = 1 the lists are {11, 21}, {31}, {41}, {51, 52} and
            // {61, 62, 63}.
            Tools::SGroupWriteRecord record = Group("group" + std::to_string(g), {10 + g, 20 + g}, {30 + g});
            record.value = 0xC0DE0000u + g;
            // The spare lists follow the entity and patch lists: spare[0] is read back as
            // lists[2], spare[1] as lists[3] and spare[2] as lists[4]. They are filled for old
            // versions too, where the last ones must come back empty.
            record.spare[0] = {40 + g};
            record.spare[1] = {50 + g, 51 + g};
            record.spare[2] = {60 + g, 61 + g, 62 + g};
            section.groups.push_back(record);
        }
        uint32_t left = 0;
        size_t failures = 0;
        const auto groups = Read(section, &left, &failures);
        EXPECT_TRUE(groups->IsValid());
        EXPECT_EQ(failures, 0u);
        // Just the extra byte of Read remains, so the reader and the writer agree on which lists
        // this version holds.
        EXPECT_EQ(left, 1u);
        EXPECT_EQ(groups->GetVersion(), c.version);
        ASSERT_EQ(groups->GetRecords().size(), 2u);
        for (uint32_t g = 0; g < 2; ++g) {
            const Visual::SGroupRecord& record = *groups->GetRecords()[g];
            EXPECT_EQ(record.name, "group" + std::to_string(g));
            EXPECT_EQ(record.value, 0xC0DE0000u + g);
            EXPECT_EQ(record.lists[0], (std::vector<uint32_t>{10 + g, 20 + g}));
            EXPECT_EQ(record.lists[1], (std::vector<uint32_t>{30 + g}));
            EXPECT_EQ(record.lists[2], (std::vector<uint32_t>{40 + g}));
            EXPECT_EQ(record.lists[3], c.list3 ? (std::vector<uint32_t>{50 + g, 51 + g}) : std::vector<uint32_t>{});
            EXPECT_EQ(record.lists[4], c.list4 ? (std::vector<uint32_t>{60 + g, 61 + g, 62 + g})
                                               : std::vector<uint32_t>{});
        }
        // Reading gives records of plain ids. Groups with pointers appear with the first Update or
        // Resolve, which need a scene.
        EXPECT_FALSE(groups->IsResolved());
        EXPECT_TRUE(groups->GetGroups().empty());
    }
}

TEST(GroupsSectionTest, ACountOfZeroGivesNoRecordsAndNoGroups)
{
    Tools::SGroupsSection section;
    uint32_t left = 0;
    const auto groups = Read(section, &left);
    EXPECT_TRUE(groups->IsValid());
    EXPECT_EQ(left, 1u);
    EXPECT_TRUE(groups->GetRecords().empty());
    Visual::CStaticEntityScene scene;
    // The update has nothing to look up, but it must still mark the groups as resolved.
    groups->Update(scene, nullptr, nullptr, nullptr);
    EXPECT_TRUE(groups->IsResolved());
    EXPECT_TRUE(groups->GetGroups().empty());
}

TEST(GroupsSectionTest, DamagedSectionsFailThroughTheShortReadPathKeepingWholeRecords)
{
    Tools::SGroupsSection section;
    section.groups = {Group("first", {1}, {2}), Group("second", {3}, {4})};
    struct Case {
        const char* rule;
        // When empty, the writer puts the true number of groups into the section.
        std::optional<uint32_t> count;
        uint32_t listCount;  // written in place of the second record's list 0 count
        // Records read whole before the failure, which stay in the list although the section is
        // invalid.
        size_t kept;
    };
    // With a count of 3 the two real records are read and the third meets the end of the stream.
    // 0x7FFFFFFF is refused before a record is read, so none is kept. 0x40000000 ids of 4 bytes
    // make 0x100000000 bytes, which is 0 in 32 bits, so a size computed in 32 bits would not
    // notice the overrun.
    const Case cases[] = {
        {"a count beyond the records", 3u, 1, 2},
        {"a count no stream could hold", 0x7FFFFFFFu, 1, 0},
        {"an id list beyond the stream", std::nullopt, 0x40000000u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Tools::SGroupsSection damaged = section;
        damaged.count = c.count;
        // No extra byte is added here: the stream must end with the section for a third record to
        // find nothing.
        std::vector<uint8_t> bytes = Tools::GroupsBytes(damaged);
        // The count is 1 in the undamaged section already, so those cases need no patching.
        if (c.listCount != 1) {
            // version, count, first record (value, name, two lists of one id,
            // three empty), then the second's value and name.
            const size_t at = 8 + (4 + 4 + 5 + 2 * 8 + 3 * 4) + (4 + 4 + 6);
            // The offset is 8 + 41 + 14 = 63. It depends on the names "first" and "second", on the
            // single ids above and on five lists per record, so a change to any of these must be
            // carried over to the sum.
            std::memcpy(bytes.data() + at, &c.listCount, 4);
        }
        CReportingStream stream(bytes);
        CGroups groups(stream);
        EXPECT_FALSE(groups.IsValid());
        EXPECT_FALSE(stream.failures.empty());
        EXPECT_EQ(groups.GetRecords().size(), c.kept);
    }
}

TEST(GroupsSectionTest, ASectionCutShortAnywhereFails)
{
    Tools::SGroupsSection section;
    section.groups = {Group("a", {1, 2}, {3}), Group("bb", {}, {4, 5})};
    const std::vector<uint8_t> whole = Tools::GroupsBytes(section);
    // Runs over each proper prefix, from no bytes at all to one byte missing. The whole section is
    // left out since it would read correctly.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        CReportingStream stream(bytes);
        CGroups groups(stream);
        EXPECT_FALSE(groups.IsValid());
        EXPECT_FALSE(stream.failures.empty());
        // The second record can never be complete, because the cut takes at least its last byte.
        // One record or none may have been kept, depending on the cut.
        EXPECT_LT(groups.GetRecords().size(), 2u);
    }
}

// Entities and patches.

// The holder's own reference, released at the end of the scope.
struct SEntityRelease {
    // Releases instead of deleting, because the scene and the groups may still hold the entity
    // when this pointer goes.
    void operator()(CStaticEntity* entity) const { entity->Release(); }
};
using EntityPtr = std::unique_ptr<CStaticEntity, SEntityRelease>;

// Three patches of 4 x 3 cells side by side (ids 1, 2, 3) on uneven ground
// in a terrain main object; crates away from the terrain, each with a body
// but id 14, in a static entity scene: 11, 12 and 14 at x = -100, -110 and
// -120, 13 at -130.
class GroupsTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        // Made before the terrain main object, which is given a plain pointer to it, and reset
        // after it in TearDown.
        grids = std::make_unique<CDspMeshGrids>(4096, 8);
        main = std::make_unique<PatchGround::CMain>(grids.get(), "terrain_test_color", "terrain_test_normal",
                                                    "terrain_test_mask", uint8_t(terraintest::kGroundId),
                                                    terraintest::kCellSize, terraintest::kHeightScale,
                                                    PatchGround::STextureBudget{2, 25});
        Tools::STerrainSection section = terraintest::BasicSection();
        Tools::STerrainGrid grid;
        grid.columns = 3;
        grid.cellsX = 4;
        grid.cellsZ = 3;
        grid.originX = 12.5f;
        grid.originZ = 40.0f;
        grid.heightAt = terraintest::UnevenHeight;
        section.patches = Tools::TerrainPatchGrid(grid);
        terrainBytes = Tools::TerrainSectionBytes(section, false);
        CBaseMemoryStreamIn in(terrainBytes.data(), uint32_t(terrainBytes.size()), false, false);
        // A fatal failure in SetUp makes the test framework skip the test body but still run
        // TearDown, so the resets there must cope with members that were never filled.
        ASSERT_TRUE(main->Load(in, progress, 0));
        ASSERT_EQ(World().GetPatches().size(), 3u);

        // Entity 13 comes last on purpose: the test of a group keeping its entity alive drops it
        // with pop_back. Entity 14 gets no body.
        for (uint32_t id : {11u, 12u, 14u, 13u})
            entities.push_back(Crate(id, id != 14));
        Load();
        for (const EntityPtr& entity : entities)
            scene.Add(entity.get());
        // The entities must be activated before the tests start, and the checks below also make
        // sure that 11 has an actor to move and that 14 has no physics object.
        scene.Update(0.1f, 1, {}, true);
        for (const EntityPtr& entity : entities)
            ASSERT_TRUE(entity->HasStateFlags(Visual::kEntityActivated));
        ASSERT_NE(Entity(11)->GetPhysic(), nullptr);
        ASSERT_NE(Entity(11)->GetPhysic()->GetActor(), nullptr);
        ASSERT_EQ(Entity(14)->GetPhysic(), nullptr);
    }
    void TearDown() override
    {
        // The order matters: the scene goes before its entities and the terrain before its grids,
        // and the base class comes last. Left to the destructors, these members would outlive the
        // base class's TearDown.
        scenePtr.reset();
        entities.clear();
        main.reset();
        grids.reset();
        InstanceTest::TearDown();
    }

    EntityPtr Crate(uint32_t id, bool body)
    {
        // The body template is the one slot that varies, so the crates with and without a body are
        // otherwise alike.
        const Visual::CEntityTemplateSet set(*templates, kCrate, kNone, kNone, body ? kBody : kNone, kNone);
        // Spaces the crates 10 apart so that a vertical ray meets one at a time: id 11 stands at x
        // = -100, 12 at -110, 13 at -120 and 14 at -130. Ids must be 11 or more, since the
        // unsigned subtraction would wrap below that.
        const float x = -100.0f - 10.0f * float(id - 11);
        return EntityPtr(new CStaticEntity(set, CMatMatrix43(CMatMatrix33(), CMatVector3(x, 0.0f, 5.0f)), id, 0,
                                           false));
    }
    // Searches the fixture's own list and not the scene, so an entity removed from the scene is
    // still found here. Gives null once the fixture has dropped it.
    CStaticEntity* Entity(uint32_t id) const
    {
        for (const EntityPtr& entity : entities)
            if (entity->GetOwnerId() == id)
                return entity.get();
        return nullptr;
    }
    PatchGround::CWorld& World() const { return *main->GetWorld(); }
    PatchGround::CPatch* Patch(uint32_t id) const { return World().FindPatchById(id); }

    // Room01: entities 11, 12, 14 and an unknown 99, patches 1, 3 and an
    // unknown 77; ROOM_b: entity 13, patch 2;
    // bedroom: entity 12 (in two groups); Ro: nothing.
    std::unique_ptr<CGroups> Rooms()
    {
        Tools::SGroupsSection section;
        // Patch 3 is listed before 1 so that list order differs from id order. The names serve the
        // lookups: "bedroom" contains "room" but does not start with it, and "Ro" is itself a
        // prefix of the first two when case is ignored.
        section.groups = {Group("Room01", {11, 99, 12, 14}, {3, 77, 1}), Group("ROOM_b", {13}, {2}),
                          Group("bedroom", {12}, {}), Group("Ro", {}, {})};
        auto groups = Read(section);
        EXPECT_TRUE(groups->IsValid());
        return groups;
    }
    // The groups must have been resolved before. The reference points into them and is not to be
    // used after they are rebuilt or destroyed.
    SGroup& Named(CGroups& groups, const std::string& name)
    {
        std::vector<SGroup*> found;
        groups.FindByNames({name}, found);
        EXPECT_EQ(found.size(), 1u);
        // Throws if nothing was found, which ends the test instead of following a missing pointer.
        return *found.at(0);
    }

    // One frame of the terrain: visibility, bake, draw list.
    void TerrainFrame()
    {
        display_->BeginFrame();
        // The bake list and the draw list that the tests look at are those left by the latest
        // call.
        main->Update(terraintest::Everything(), PatchGround::CMain::kAllLayers);
        display_->EndFrame();
    }
    std::vector<uint32_t> Ids(const std::vector<PatchGround::CPatchInstance*>& instances) const
    {
        std::vector<uint32_t> ids;
        for (const PatchGround::CPatchInstance* instance : instances)
            ids.push_back(instance->GetPatch()->GetId());
        // Sorted because the tests care which patches are listed, not in what order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // What a ray straight down through the point hits with the group mask.
    CPskActor* Down(float x, float z, uint32_t mask) const
    {
        // Starts at height 2000 and reaches 5000 down, to -3000, so the height of the ground or of
        // a crate need not be known.
        const CPskRaycastHit hit = physics->RaycastClosest(CMatVector3(x, 2000.0f, z), CMatVector3(0, -1, 0), mask,
                                                           5000.0f, false);
        return hit.hit ? hit.entity : nullptr;
    }
    CPskActor* DownOnPatch(uint32_t id, uint32_t mask) const
    {
        // Only x and z of the centre are used; the ray finds the uneven surface by itself.
        const CMatVector3 centre = Patch(id)->GetBox().GetCenter();
        return Down(centre.x, centre.z, mask);
    }
    CPskActor* DownOnEntity(uint32_t id, uint32_t mask) const
    {
        // The last row of the transform is the position.
        const CMatVector3& at = Entity(id)->GetTransform().row3;
        return Down(at.x, at.z, mask);
    }

    std::unique_ptr<CDspMeshGrids> grids;
    std::unique_ptr<PatchGround::CMain> main;
    Tools::TerrainBytes terrainBytes;
    // Made and gone while the physics service lives.
    std::unique_ptr<Visual::CStaticEntityScene> scenePtr = std::make_unique<Visual::CStaticEntityScene>();
    // Bound to the object made just above, so it must stay declared after scenePtr and must not be
    // used once TearDown has reset that pointer.
    Visual::CStaticEntityScene& scene = *scenePtr;
    std::vector<EntityPtr> entities;
};

TEST_F(GroupsTest, ResolutionFindsTheKnownIdsInListOrderAndHoldsAReferencePerMember)
{
    auto groups = Rooms();
    // Compared as a difference, since the fixture and possibly the scene hold references of their
    // own.
    const int32_t before12 = Entity(12)->GetReferenceCount();
    groups->Update(scene, nullptr, &World(), nullptr);
    ASSERT_TRUE(groups->IsResolved());
    ASSERT_EQ(groups->GetGroups().size(), 4u);
    const SGroup& room = *groups->GetGroups()[0];
    EXPECT_EQ(room.name, "Room01");
    EXPECT_EQ(room.entities, (std::vector<CStaticEntity*>{Entity(11), Entity(12), Entity(14)}));
    // Unknown 77 between the two is skipped without leaving a gap or a null.
    EXPECT_EQ(room.patches, (std::vector<PatchGround::CPatch*>{Patch(3), Patch(1)}));
    EXPECT_EQ(groups->GetGroups()[3]->name, "Ro");
    EXPECT_TRUE(groups->GetGroups()[3]->entities.empty());
    // Entity 12 is in Room01 and bedroom.
    EXPECT_EQ(Entity(12)->GetReferenceCount(), before12 + 2);

    EXPECT_EQ(room.FindEntity(12), Entity(12));
    // Entity 13 is in the scene but belongs to ROOM_b: the search covers the members of this
    // group, not the scene. Patch 2 below is the same case for the terrain.
    EXPECT_EQ(room.FindEntity(13), nullptr);
    EXPECT_EQ(room.FindEntity(99), nullptr);
    EXPECT_EQ(room.FindTerrainObject(1), Patch(1));
    EXPECT_EQ(room.FindTerrainObject(2), nullptr);
    EXPECT_EQ(room.FindTerrainObject(77), nullptr);

    // Destroying the groups must give back both references, the one of Room01 and the one of
    // bedroom.
    groups.reset();
    EXPECT_EQ(Entity(12)->GetReferenceCount(), before12);
}

TEST_F(GroupsTest, TheGroupsResolveOnTheFirstUpdateOnly)
{
    auto groups = Rooms();
    groups->Update(scene, nullptr, &World(), nullptr);
    // Kept to compare addresses: the second Update must leave the same group object in place.
    const SGroup* first = groups->GetGroups()[0].get();
    // Entity 11 leaves the scene: a second resolution would drop it.
    scene.Remove(Entity(11));
    groups->Update(scene, nullptr, &World(), nullptr);
    EXPECT_EQ(groups->GetGroups()[0].get(), first);
    EXPECT_EQ(first->entities.front(), Entity(11));
    // An explicit resolution rebuilds.
    groups->Resolve(scene, nullptr, &World(), nullptr);
    // Fetched anew, because the rebuild may have destroyed the group that first points to. Entity
    // 11 is no longer in the scene and drops out; 12 and 14 keep their order.
    EXPECT_EQ(groups->GetGroups()[0]->entities, (std::vector<CStaticEntity*>{Entity(12), Entity(14)}));
}

TEST_F(GroupsTest, AGroupKeepsItsEntityAliveAfterTheSceneAndTheMakerLetGo)
{
    auto groups = Rooms();
    groups->Update(scene, nullptr, &World(), nullptr);
    // Taken as a plain pointer beforehand, since Entity(13) finds nothing after the fixture drops
    // it.
    CStaticEntity* held = Entity(13);
    scene.Remove(held);
    entities.pop_back();  // entity 13, the maker's reference
    SGroup& roomB = Named(*groups, "ROOM_b");
    ASSERT_EQ(roomB.entities.size(), 1u);
    EXPECT_EQ(roomB.entities[0], held);
    // The one reference left is the group's, and it makes the plain pointer valid for the rest of
    // the test.
    EXPECT_EQ(held->GetReferenceCount(), 1);
    roomB.SetHidden(true);
    EXPECT_TRUE(held->HasStateFlags(Visual::kEntityNotDrawn));
}

TEST_F(GroupsTest, WithoutATerrainWorldNoPatchIsFound)
{
    auto groups = Rooms();
    groups->Update(scene, nullptr, nullptr, nullptr);
    EXPECT_TRUE(groups->GetGroups()[0]->patches.empty());
    // Entities resolve without a terrain: of the four listed ids, 99 alone is unknown.
    EXPECT_EQ(groups->GetGroups()[0]->entities.size(), 3u);
}

TEST_F(GroupsTest, FindByPrefixIsCaseBlindOverThePrefixAndFindByNamesExactAndOnce)
{
    auto groups = Rooms();
    groups->Update(scene, nullptr, &World(), nullptr);
    struct PrefixCase {
        std::string prefix;
        std::vector<std::string> found;
    };
    // "room" must not find "bedroom", where it stands in the middle. The empty prefix matches
    // every group, and "room01x" is one character longer than "Room01", so a comparison limited to
    // the length of the name would wrongly accept it.
    const PrefixCase prefixes[] = {
        {"room", {"Room01", "ROOM_b"}},
        {"ROOM0", {"Room01"}},
        {"ro", {"Room01", "ROOM_b", "Ro"}},
        {"", {"Room01", "ROOM_b", "bedroom", "Ro"}},
        {"room01x", {}},
    };
    for (const PrefixCase& c : prefixes) {
        SCOPED_TRACE(c.prefix);
        std::vector<SGroup*> found;
        groups->FindByPrefix(c.prefix, found);
        EXPECT_EQ(Names(found), c.found);
    }
    struct NamesCase {
        const char* rule;
        std::vector<std::string> names;
        std::vector<std::string> found;
    };
    // The result follows the order of the groups, not that of the names asked for, and a name
    // given twice yields its group once.
    const NamesCase names[] = {
        {"a name twice", {"ROOM_b", "ROOM_b"}, {"ROOM_b"}},
        {"in group order", {"bedroom", "Room01"}, {"Room01", "bedroom"}},
        {"case counts", {"room01", "ROOM_B"}, {}},
        {"no prefix match", {"Room"}, {}},
    };
    for (const NamesCase& c : names) {
        SCOPED_TRACE(c.rule);
        std::vector<SGroup*> found;
        groups->FindByNames(c.names, found);
        EXPECT_EQ(Names(found), c.found);
    }
    // The lists are appended to.
    std::vector<SGroup*> found;
    // The second lookup must keep "Ro" from the first, so a caller who wants a fresh result has to
    // clear the list.
    groups->FindByNames({"Ro"}, found);
    groups->FindByPrefix("bed", found);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"Ro", "bedroom"}));
}

TEST_F(GroupsTest, HidingSetsTheEntitiesFlagAndDisablesThePatchesWhichAreBakedAgainWhenShown)
{
    auto groups = Rooms();
    groups->Update(scene, nullptr, &World(), nullptr);
    SGroup& room = Named(*groups, "Room01");
    // The first frame bakes all three patches and the second has nothing left to bake. What is
    // baked after showing the group again is therefore due to the hiding.
    TerrainFrame();
    ASSERT_EQ(Ids(main->GetBakeList()), (std::vector<uint32_t>{1, 2, 3}));
    TerrainFrame();
    ASSERT_TRUE(main->GetBakeList().empty());

    room.SetHidden(true);
    // Entity 14 is included: hiding must work for an entity without a physics object.
    for (uint32_t id : {11u, 12u, 14u})
        EXPECT_TRUE(Entity(id)->HasStateFlags(Visual::kEntityNotDrawn)) << id;
    EXPECT_FALSE(Entity(13)->HasStateFlags(Visual::kEntityNotDrawn));
    EXPECT_FALSE(Patch(1)->HasFlag(PatchGround::CPatch::kEnabled));
    EXPECT_TRUE(Patch(2)->HasFlag(PatchGround::CPatch::kEnabled));
    EXPECT_FALSE(Patch(3)->HasFlag(PatchGround::CPatch::kEnabled));
    // Other state flags stay.
    EXPECT_TRUE(Entity(11)->HasStateFlags(Visual::kEntityActivated));
    TerrainFrame();
    EXPECT_EQ(Ids(main->GetRender()->GetDrawList()), (std::vector<uint32_t>{2}));
    // Instances are indexed from 0 while the patch ids start at 1, so patch 3 is instance 2. A
    // negative region means that the patch holds none.
    for (uint32_t id : {1u, 3u})
        EXPECT_LT(World().GetInstances()[id - 1]->region, 0) << "region of a hidden patch freed";

    room.SetHidden(false);
    for (uint32_t id : {11u, 12u, 14u})
        EXPECT_FALSE(Entity(id)->HasStateFlags(Visual::kEntityNotDrawn)) << id;
    EXPECT_TRUE(Patch(1)->HasFlag(PatchGround::CPatch::kEnabled));
    EXPECT_TRUE(Patch(3)->HasFlag(PatchGround::CPatch::kEnabled));
    TerrainFrame();
    // Patch 2 was never hidden and keeps its region, so just the two patches that lost theirs are
    // baked again, while all three are drawn.
    EXPECT_EQ(Ids(main->GetBakeList()), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(Ids(main->GetRender()->GetDrawList()), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(GroupsTest, SetCollisionGroupMovesTheEntitiesAndPatchesActorsSoARayThatMasksTheGroupPasses)
{
    auto groups = Rooms();
    groups->Update(scene, nullptr, &World(), nullptr);
    SGroup& room = Named(*groups, "Room01");
    CPskActor* crate = Entity(11)->GetPhysic()->GetActor();
    const uint16_t crateGroup = crate->GetGroup();
    // If the crates started in the building group, the move would change nothing and the checks
    // after it would prove nothing.
    ASSERT_NE(crateGroup, kBuildingGroup);
    // The same rays hit before the move, which shows that a later miss comes from the group and
    // not from the aim.
    ASSERT_EQ(DownOnEntity(11, kAllButBuildings), crate);
    ASSERT_EQ(DownOnPatch(1, kAllButBuildings), Patch(1)->GetActor());

    // Room01 also holds entity 14, which has no physics object, so the call must pass over such
    // members. The loop below leaves 14 out because there is no actor to ask.
    room.SetCollisionGroup(kBuildingGroup);
    for (uint32_t id : {11u, 12u})
        EXPECT_EQ(Entity(id)->GetPhysic()->GetActor()->GetGroup(), kBuildingGroup) << id;
    // Entity 13 and patch 2 belong to ROOM_b and must stay in the groups they had.
    EXPECT_EQ(Entity(13)->GetPhysic()->GetActor()->GetGroup(), crateGroup);
    EXPECT_EQ(Patch(1)->GetActor()->GetGroup(), kBuildingGroup);
    EXPECT_EQ(Patch(3)->GetActor()->GetGroup(), kBuildingGroup);
    EXPECT_EQ(Patch(2)->GetActor()->GetGroup(), PSK_GROUP_TERRAIN);

    // Rays that leave the group out pass the group's objects, not others.
    EXPECT_EQ(DownOnEntity(11, kAllButBuildings), nullptr);
    // Entity 12 is also a member of bedroom, but moving one of its groups is enough, as the actor
    // is shared.
    EXPECT_EQ(DownOnEntity(12, kAllButBuildings), nullptr);
    EXPECT_EQ(DownOnEntity(13, kAllButBuildings), Entity(13)->GetPhysic()->GetActor());
    EXPECT_EQ(DownOnPatch(1, kAllButBuildings), nullptr);
    EXPECT_EQ(DownOnPatch(3, kAllButBuildings), nullptr);
    EXPECT_EQ(DownOnPatch(2, kAllButBuildings), Patch(2)->GetActor());
    // Rays of the group alone still find them.
    EXPECT_EQ(DownOnEntity(11, 1u << kBuildingGroup), crate);
    // The actors are still there and can be hit; they have changed group and were not switched
    // off.
    EXPECT_EQ(DownOnPatch(3, 1u << kBuildingGroup), Patch(3)->GetActor());
}

}  // namespace
