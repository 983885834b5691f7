// The level's reading of the yard's stream (its sections in order, in
// stages, by variant), its updates while it loads, the items it offers each
// scene list, its bounds and its deletion.
#include "tests/visual/world/VisLevelTestSupport.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "display/DspContext.h"
#include "display/DspView.h"
#include "math/MatFrustum.h"
#include "scene/ScnList.h"
#include "scene/ScnWaterMeshNode.h"
#include "sound/SndAmbientScene.h"
#include "terrain/TerrainDecal.h"
#include "terrain/TerrainPatch.h"
#include "visual/LightScene.h"
#include "visual/VisGroups.h"
#include "visual/VisHeightfield.h"
#include "visual/WaterScene.h"

namespace {

using namespace leveltest;
namespace Yard = ToolYardVisual;

// A set makes the comparison independent of the order in which the scene keeps its lights.
std::set<std::string> LightNames(const Visual::CLightScene& scene)
{
    std::set<std::string> names;
    for (const auto& [name, instance] : scene.Instances())
        names.insert(name);
    return names;
}

// A world without a decal manager counts as one without decals, and gives the empty set.
std::set<uint32_t> DecalIds(const PatchGround::CWorld& world)
{
    std::set<uint32_t> ids;
    if (world.GetDecalManager()) {
        for (const PatchGround::CDecal* decal : world.GetDecalManager()->GetDecals())
            ids.insert(decal->id);
    }
    return ids;
}

// Adds a view and a scene list to the level fixture. A test that calls BeginList more than once
// has to drop the list and release the view in between, as the loops below do.
class LevelReadTest : public LevelTest {
protected:
    // A view above the yard looking down on it, and a list begun with it.
    void BeginList()
    {
        // The view is reference counted and belongs to the fixture, which releases it. The
        // assertion leaves only this helper, not the test that called it.
        view = display_->CreateView(CDspView::Fog, 1);
        ASSERT_NE(view, nullptr);
        CMatMatrix43 camera;
        // The camera stands 260 up and 60 outside the yard's edge and looks at its middle, so the
        // whole of the ground lies ahead of it.
        MatMatrix43LookAt(CMatVector3(100.0f, 0.0f, 100.0f), camera, CMatVector3(100.0f, 260.0f, -60.0f),
                          CMatVector3(0.0f, 1.0f, 0.0f));
        view->SetNearFar(0.5f, 5000.0f);
        view->SetPerspective(camera, 1.2f);
        list = std::make_unique<CScnList>(200, nullptr, nullptr, 0);
        list->Begin(*view, 1.0f, 0.02f);
    }
    void TearDown() override
    {
        // The list was begun with the view, so it goes before the view is released, and both go
        // before the display.
        list.reset();
        if (view)
            view->Release();
        LevelTest::TearDown();
    }
    // The nodes the list holds, by kind.
    size_t WaterItems() const
    {
        // Each cast that succeeds adds 1. The nodes are told apart by their class, as the list
        // holds them all by one base type.
        size_t count = 0;
        for (uint32_t i = 0; i < list->ItemCount(); ++i)
            count += dynamic_cast<CScnWaterMeshNode*>(list->Item(i).node) != nullptr;
        return count;
    }
    // Counts the volume instances among the list's items. The list's own fog volumes are a
    // separate collection, which the tests check through FogVolumes.
    size_t FogItems() const
    {
        size_t count = 0;
        for (uint32_t i = 0; i < list->ItemCount(); ++i)
            count += dynamic_cast<Visual::VolumeFX::CInstance*>(list->Item(i).node) != nullptr;
        return count;
    }

    // Null while no view is held; TearDown relies on that to know whether there is one to release.
    CDspView* view = nullptr;
    std::unique_ptr<CScnList> list;
};

// Loads the yard in both byte orders with three bytes of another part behind it, and compares
// where each stage began with where the section was written. A section read short or too far would
// move the start of the next one.
TEST_F(LevelReadTest, TheYardsStreamIsReadSectionBySectionInWeightedStagesUpToTheGamePart)
{
    const std::vector<uint8_t> gamePart = {0x5A, 0x01, 0x02};
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "swapped" : "in order");
        // The new level is constructed before the assignment deletes the old one. The old one's
        // destructor unloads the shared terrain, so the load has to come after this statement, not
        // before.
        level = std::make_unique<Visual::CLevel>(*yard->waterTemplates, *yard->grids, *yard->terrain,
                                                 *yard->fogMaterials);
        const uint32_t end = LoadYard(0, swap, gamePart);
        // One start for each section and one more for the end, so the last entry is where the
        // game's part begins.
        ASSERT_EQ(starts.size(), Tools::kLevelSectionCount + 1);
        EXPECT_EQ(end, starts.back()) << "the first byte of the game level's part";
        uint8_t next = 0;
        stream->Read(&next, 1);
        // The first byte of the appended part is still there to be read: the level stopped at its
        // own end.
        EXPECT_EQ(next, 0x5A);

        // In the order of the stream, since the loop below pairs each entry with the section start
        // of the same index.
        const std::vector<std::pair<std::string, float>> expected = {
            {"Heightfield", 0.1f}, {"Light Scene", 0.3f}, {"Water Scene", 0.1f}, {"Ambient sounds", 0.1f},
            {"Terrain", 0.5f},     {"VolumeFX", 0.05f},   {"Groups", 0.01f}};
        // The loop indexes both lists by this size, so a difference has to stop the test here.
        ASSERT_EQ(progress->stages.size(), expected.size());
        float total = 0.0f;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(progress->stages[i].label, expected[i].first);
            EXPECT_FLOAT_EQ(progress->stages[i].weight, expected[i].second) << expected[i].first;
            EXPECT_EQ(progress->stages[i].position, starts[i]) << expected[i].first << " starts where it was written";
            total += progress->stages[i].weight;
        }
        // The weights are shares relative to each other and add up to 1.16, not to 1. The
        // tolerance is for the rounding of the float sum.
        EXPECT_NEAR(total, 1.16f, 1e-5f);

        // Every section read whole.
        ASSERT_NE(level->GetHeightfield(), nullptr);
        EXPECT_TRUE(level->GetHeightfield()->IsValid());
        EXPECT_EQ(level->GetHeightfield()->GetWidth(), Yard::kHeightfieldWidth);
        EXPECT_EQ(level->GetHeightfield()->GetRows(), Yard::kHeightfieldRows);
        ASSERT_NE(level->GetLightScene(), nullptr);
        EXPECT_FALSE(level->GetLightScene()->Failed());
        ASSERT_NE(level->GetWaterScene(), nullptr);
        EXPECT_TRUE(level->GetWaterScene()->IsValid());
        ASSERT_NE(level->GetAmbientScene(), nullptr);
        EXPECT_TRUE(level->GetAmbientScene()->IsGood());
        ASSERT_NE(yard->terrain->GetWorld(), nullptr);
        EXPECT_EQ(yard->terrain->GetWorld()->GetPatches().size(), Yard::kPatchCount);
        ASSERT_NE(level->GetVolumeFogScene(), nullptr);
        // Both fog volumes are loaded, the day's and the night's. The variant decides later which
        // one is offered to a list.
        EXPECT_EQ(level->GetVolumeFogScene()->Instances().size(), 2u);
        ASSERT_NE(level->GetGroups(), nullptr);
        EXPECT_TRUE(level->GetGroups()->IsValid());
        EXPECT_EQ(level->GetGroups()->GetRecords().size(), 3u);
    }
}

// Loads the same level by day and by night and checks each variant twice: in the objects the
// sections hold after loading, and in what the main list is given.
TEST_F(LevelReadTest, TheVariantPicksTheDayOrNightObjectsOfEverySectionThatHasThem)
{
    struct SCase {
        // 0 is the day, 1 the night. The sets below name what must be found, and nothing beyond it
        // may be there.
        int32_t variant;
        std::set<std::string> lights;
        std::vector<int32_t> lightMaps;
        std::set<uint32_t> decals;
        uint32_t fogVolume;
    };
    const SCase cases[] = {
        {0, {Yard::kDayLight}, {Yard::kDayLightMap}, {Yard::kDayDecalId}, Yard::kDayFogId},
        {1, {Yard::kPorchLight, Yard::kYardLight}, {Yard::kNightLightMaps[0], Yard::kNightLightMaps[1]},
         {Yard::kNightDecalId}, Yard::kNightFogId},
    };
    // One level loaded by day, then again by night: the second load
    // replaces every section object.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.variant);
        LoadYard(c.variant);
        const Visual::CLightScene& lights = *level->GetLightScene();
        EXPECT_EQ(lights.CurrentSet(), c.variant);
        EXPECT_EQ(LightNames(lights), c.lights);
        // Only the chosen set's maps were read, and all of them asked for.
        const Visual::CLightMaps& maps = lights.LightMaps(uint32_t(c.variant));
        ASSERT_EQ(maps.Entries().size(), c.lightMaps.size());
        for (int32_t id : c.lightMaps) {
            // Checked first because at() throws for an id that isn't there.
            ASSERT_EQ(maps.Entries().count(id), 1u) << id;
            EXPECT_TRUE(maps.Entries().at(id).requested) << id;
        }
        // 1 - variant is the other set: 1 by day, 0 by night. Its maps must not have been read at
        // all.
        EXPECT_EQ(lights.LightMaps(uint32_t(1 - c.variant)).Entries().size(), 0u);
        EXPECT_EQ(DecalIds(*yard->terrain->GetWorld()), c.decals);

        // What the main list gets: the variant's lights and fog volume, and
        // the pool and the ambient sound whatever the time of day.
        BeginList();
        // One frustum, for the main view. The update takes one per view slot, and the collection
        // afterwards draws on what the update found.
        const std::vector<const CMatFrustum*> frustums = {&view->frustum};
        level->Update(0.0f, 0.0f, frustums, 1, CMatVector3(100.0f, 50.0f, 100.0f), 100000.0f, environment, true);
        // False marks the main view; true would be the reflection's.
        Visual::SViewContext viewContext(list->Environment(), false);
        level->CollectRenderItems(*list, viewContext);
        EXPECT_EQ(list->Lights().size(), c.lights.size());
        // Both volumes are in the scene, but only one may be listed; the loop then makes sure it
        // is the right one.
        ASSERT_EQ(FogItems(), 1u);
        for (uint32_t i = 0; i < list->ItemCount(); ++i) {
            if (auto* fog = dynamic_cast<Visual::VolumeFX::CInstance*>(list->Item(i).node)) {
                EXPECT_EQ(fog->id, c.fogVolume);
            }
        }
        EXPECT_EQ(WaterItems(), 1u);
        EXPECT_EQ(level->GetWaterScene()->Instances().count(Yard::kPoolId), 1u);
        ASSERT_EQ(level->GetAmbientScene()->GetInstances().size(), 1u);
        EXPECT_EQ((*level->GetAmbientScene()->GetInstances().begin())->GetName(), "yard_ambience");
        // The list goes before its view, and the null keeps TearDown from releasing the view a
        // second time.
        list.reset();
        view->Release();
        view = nullptr;
    }
}

// The day haze over the yard's floor and the night mist over the pool
// tint what lies in them: the fog volume the list gets leaves most of the
// ground's own colour, yet is there. Inside the box the fog's share is its
// reach over its fade length.
TEST_F(LevelReadTest, TheFogVolumesLetTheGroundThrough)
{
    struct SCase {
        int32_t variant;
        const char* what;
        // A point on the ground or the water, which has to lie in the fog for the share below to
        // mean anything.
        CMatVector3 point;
    };
    const SCase cases[] = {
        {0, "the yard's floor under the haze", CMatVector3(100.0f, 0.0f, 100.0f)},
        {0, "the ground by the house", CMatVector3(20.0f, 0.0f, 160.0f)},
        {1, "the pool under the mist", CMatVector3(150.0f, 0.5f, 60.0f)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoadYard(c.variant);
        BeginList();
        const std::vector<const CMatFrustum*> frustums = {&view->frustum};
        level->Update(0.0f, 0.0f, frustums, 1, CMatVector3(100.0f, 50.0f, 100.0f), 100000.0f, environment, true);
        Visual::SViewContext viewContext(list->Environment(), false);
        level->CollectRenderItems(*list, viewContext);
        // Exactly one, because the first is taken as the variant's fog on the next line.
        ASSERT_EQ(list->FogVolumes().size(), 1u);
        const SScnFogVolume& fog = list->FogVolumes()[0];
        const CMatBox box = CScnList::FogVolumeBox(fog);
        // Runs the same test over x, y and z through pointers to members. A point on the face of
        // the box still counts as inside, which matters for ground at height 0.
        for (const float CMatVector3::*axis : {&CMatVector3::x, &CMatVector3::y, &CMatVector3::z}) {
            ASSERT_LE(box.minimum.*axis, c.point.*axis) << "the point lies in the volume";
            ASSERT_GE(box.maximum.*axis, c.point.*axis) << "the point lies in the volume";
        }
        CDspContext context;
        context.AddVolumeFog(fog);
        // The product is the share before it is limited to 0 to 1. A reach of 3 over a fade length
        // of 10 would give 0.3 and pass, while a reach of 7 would give 0.7 and hide too much of
        // the ground.
        const float share = std::clamp(context.volumeFog[1].w * context.volumeFog[2].w, 0.0f, 1.0f);
        EXPECT_LE(share, 0.5f) << "most of the ground shows through";
        EXPECT_GE(share, 0.1f) << "the fog is seen";
        list.reset();
        view->Release();
        view = nullptr;
    }
}

// Fills the list twice from a single update, first as the reflection and then as the main view, so
// that the differences come from the view context alone.
TEST_F(LevelReadTest, TheReflectionListGetsTheLightsAndTheReflectedEntitiesButNoWaterOrFog)
{
    LoadYard(1);
    // Added after the load, and before the update that sorts the entities by view slot.
    EntityPtr house = AddEntity(Yard::kHouseWallsId, CMatVector3(50.0f, 10.0f, 50.0f));
    BeginList();
    // The same view for the main and the reflection slot.
    const std::vector<const CMatFrustum*> frustums = {&view->frustum, &view->frustum};
    level->Update(0.0f, 0.0f, frustums, 1, CMatVector3(100.0f, 50.0f, 100.0f), 100000.0f, environment, true);

    struct SCase {
        bool reflection;
        size_t water;
        size_t fog;
    };
    for (const SCase& c : {SCase{true, 0, 0}, SCase{false, 1, 1}}) {
        SCOPED_TRACE(c.reflection ? "reflection" : "main");
        // Beginning again empties the list, so the counts of the main pass don't include those of
        // the reflection.
        list->Begin(*view, 1.0f, 0.02f);
        // The entity notes each listing, so the notes of the pass before have to go.
        house->listed.clear();
        Visual::SViewContext viewContext(list->Environment(), c.reflection);
        level->CollectRenderItems(*list, viewContext);
        // The lights are the same for both, since reflected objects are lit as the others are.
        EXPECT_EQ(list->Lights().size(), 2u) << "the night's two lights";
        EXPECT_EQ(WaterItems(), c.water);
        EXPECT_EQ(FogItems(), c.fog);
        // For the reflection this means none at all, for the main list at most one.
        EXPECT_TRUE(list->FogVolumes().size() <= c.fog);
        // Listed once, from the slot of the list.
        EXPECT_EQ(house->listed, std::vector<bool>{c.reflection});
    }
}

// One update resolves the groups. The scene is then changed, and the remaining loading updates
// must leave the groups as they are while the light maps come in.
TEST_F(LevelReadTest, LoadingUpdatesBringTheLightMapsInAndResolveTheGroupsOnce)
{
    LoadYard(1);
    // Both entities have to be in the scene before the first update, because that is when the
    // groups look for their members.
    EntityPtr walls = AddEntity(Yard::kHouseWallsId, CMatVector3(50.0f, 10.0f, 50.0f));
    EntityPtr roof = AddEntity(Yard::kHouseRoofId, CMatVector3(50.0f, 30.0f, 50.0f));
    ASSERT_FALSE(level->GetGroups()->IsResolved());
    const CMatVector3 viewPoint(100.0f, 50.0f, 100.0f);
    // Without frustums: resolving the groups doesn't depend on anything being seen.
    level->Update(0.0f, 0.0f, {}, 0, viewPoint, 100000.0f, environment, false);
    ASSERT_TRUE(level->GetGroups()->IsResolved());
    std::vector<Visual::SGroup*> house;
    // The results follow the order of the names asked for, so house[0] is the walls' group and
    // house[1] the roof's.
    level->GetGroups()->FindByNames({Yard::kHouseGroup, Yard::kRoofGroup}, house);
    ASSERT_EQ(house.size(), 2u);
    EXPECT_EQ(house[0]->entities, std::vector<Visual::CStaticEntity*>{walls.get()});
    ASSERT_EQ(house[0]->patches.size(), 1u);
    EXPECT_EQ(house[0]->patches[0]->GetId(), Yard::kHousePatchId);
    EXPECT_EQ(house[1]->entities, std::vector<Visual::CStaticEntity*>{roof.get()});
    EXPECT_TRUE(house[1]->patches.empty());

    // The roof leaves the scene: a group resolved again would lose it.
    level->GetStaticEntityScene().Remove(roof.get());
    ASSERT_TRUE(RunLoadingUpdates());
    // The same object, not just an equal one: the groups were not built anew.
    EXPECT_EQ(house[0], level->GetGroups()->GetGroups()[0].get());
    EXPECT_EQ(house[1]->entities, std::vector<Visual::CStaticEntity*>{roof.get()});
    EXPECT_EQ(roof->GetReferenceCount(), 2) << "ours and the group's";

    // Each of the night set's maps went to the render environment.
    for (int32_t id : Yard::kNightLightMaps)
        EXPECT_NE(level->GetLightScene()->LightMaps(1).Entries().at(id).texture, nullptr) << id;
}

// The yard as it is, flat, and with ground that rises unevenly towards its
// far corner, so that no one patch spans the heights of all.
Tools::SLevelVisualRecord SlopedYard()
{
    // Starts from the normal yard and replaces only the terrain's patches, so the other sections
    // still fit the level.
    Tools::SLevelVisualRecord record = Yard::Level();
    Tools::STerrainGrid grid;
    // Two by two patches over the yard's 200 x 200, so each covers 100 x 100.
    grid.columns = 2;
    grid.rows = 2;
    grid.cellsX = Yard::kPatchCells;
    grid.cellsZ = Yard::kPatchCells;
    grid.cellSize = Yard::kCellSize;
    grid.heightScale = Yard::kHeightScale;
    // The ids start where the yard's own do, so what refers to a patch by id still finds it.
    grid.firstId = Yard::kFirstPatchId;
    grid.patterns[0] = 0;
    grid.patterns[1] = 1;
    grid.patterns[2] = 0;
    grid.patterns[3] = 1;
    // The height is 0 at the near corner, 10 + 4 = 14 in the middle and 20 + 8 + 6 = 34 at the far
    // corner. The first patch therefore stays below about 14 and the last one above it. The step
    // of 6 past x = 150 makes the rise uneven.
    grid.heightAt = [](float x, float z) { return 0.1f * x + 0.04f * z + (x > 150.0f ? 6.0f : 0.0f); };
    record.terrain.patches = Tools::TerrainPatchGrid(grid);
    return record;
}

// Works out the union here by hand and compares it with the level's answer, on flat and on sloping
// ground.
TEST_F(LevelReadTest, TheLevelsBoundsAreTheUnionOfThePatchBoxes)
{
    // No terrain has been loaded yet: the bounds are then an empty box at the origin.
    const CMatBox before = level->GetBounds();
    EXPECT_EQ(before.minimum.x, 0.0f);
    EXPECT_EQ(before.maximum.x, 0.0f);
    for (const bool sloped : {false, true}) {
        SCOPED_TRACE(sloped ? "sloped" : "flat");
        // A new level for each terrain. The old one is deleted once the new one exists, and takes
        // the previous terrain world with it, before the load below.
        level = std::make_unique<Visual::CLevel>(*yard->waterTemplates, *yard->grids, *yard->terrain,
                                                 *yard->fogMaterials);
        LoadYard(0, false, {}, sloped ? SlopedYard() : Yard::Level());
        const std::vector<PatchGround::CPatch*>& patches = yard->terrain->GetWorld()->GetPatches();
        ASSERT_EQ(patches.size(), Yard::kPatchCount);
        // Starts from a real patch. Starting from a zero box would pull the origin into the union
        // even when no patch reaches it.
        CMatBox expected = patches[0]->GetBox();
        for (const PatchGround::CPatch* patch : patches) {
            const CMatBox& box = patch->GetBox();
            expected.minimum.Set(std::min(expected.minimum.x, box.minimum.x),
                                 std::min(expected.minimum.y, box.minimum.y),
                                 std::min(expected.minimum.z, box.minimum.z));
            expected.maximum.Set(std::max(expected.maximum.x, box.maximum.x),
                                 std::max(expected.maximum.y, box.maximum.y),
                                 std::max(expected.maximum.z, box.maximum.z));
        }
        // Makes sure the sloped ground really does tell a union from the box of a single patch; on
        // the flat yard the heights could not show it.
        if (sloped) {
            // The first patch holds the lowest ground only, the last the highest only.
            ASSERT_LT(patches.front()->GetBox().maximum.y, expected.maximum.y - 1.0f);
            ASSERT_GT(patches.back()->GetBox().minimum.y, expected.minimum.y + 1.0f);
        }
        const CMatBox bounds = level->GetBounds();
        // Compared exactly, since a union only picks values from the patch boxes and calculates
        // none.
        EXPECT_EQ(bounds.minimum.x, expected.minimum.x);
        EXPECT_EQ(bounds.minimum.y, expected.minimum.y);
        EXPECT_EQ(bounds.minimum.z, expected.minimum.z);
        EXPECT_EQ(bounds.maximum.x, expected.maximum.x);
        EXPECT_EQ(bounds.maximum.y, expected.maximum.y);
        EXPECT_EQ(bounds.maximum.z, expected.maximum.z);
        // The yard's 200 x 200.
        EXPECT_NEAR(bounds.maximum.x - bounds.minimum.x, Yard::kSize, 1e-3f);
        EXPECT_NEAR(bounds.maximum.z - bounds.minimum.z, Yard::kSize, 1e-3f);
    }
}

// The level is deleted without ever having loaded, so its section objects are still null. What
// remains for the destructor is the entity scene, which the level has from the start, and the
// terrain it was given.
TEST_F(LevelReadTest, ALevelDeletedWithoutALoadReleasesItsEntitiesAndUnloadsTheTerrain)
{
    // A terrain world from an earlier level.
    const std::vector<uint8_t> section = Tools::TerrainSectionBytes(Yard::Level().terrain, false);
    CBaseMemoryStreamIn in(section.data(), uint32_t(section.size()), false, false);
    CBaseProgress plain;
    // Loaded straight into the terrain, past the level, so the world is not of this level's
    // making.
    ASSERT_TRUE(yard->terrain->Load(in, plain, 0));
    ASSERT_NE(yard->terrain->GetWorld(), nullptr);

    int deleted = 0;
    // The entity adds to the counter when it is destroyed. That is the only way to see it
    // afterwards, as the pointer must not be used once the level is gone.
    CRecordingEntity* entity = new CRecordingEntity(7, CMatVector3(1.0f, 2.0f, 3.0f), &deleted);
    level->GetStaticEntityScene().Add(entity);
    entity->Release();  // the scene holds the only reference
    // Light scene and groups come into being with a load; before that, callers get null.
    EXPECT_EQ(level->GetLightScene(), nullptr);
    EXPECT_EQ(level->GetGroups(), nullptr);
    level.reset();
    EXPECT_EQ(deleted, 1);
    // The terrain object itself outlives the level and can be asked; only its world has been
    // unloaded.
    EXPECT_EQ(yard->terrain->GetWorld(), nullptr);
}

// Uses the list's view just for its frustum. The camera sees the yard's ground, so the list of
// patches to bake can't be empty.
TEST_F(LevelReadTest, TheTerrainUpdateBakesWhatTheFrustumSeesOverEveryLayer)
{
    LoadYard(0);
    BeginList();
    level->UpdateTerrain(view->frustum);
    // The filter is left on the terrain after the update, so it can be read back here.
    EXPECT_EQ(yard->terrain->GetLayerFilter(), Visual::CLevel::kTerrainLayers);
    EXPECT_FALSE(yard->terrain->GetBakeList().empty());
}

}  // namespace
