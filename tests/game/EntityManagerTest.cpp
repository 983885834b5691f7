/*
 * Checks how the entity manager and the static scene share the visuals of placed entities: which
 * list an entity goes to, who holds references, and what release, removal and ending leave behind.
 * The fixture writes three descriptions to bytes, reads them back into a description set, and
 * builds a scene and a manager on it. A test then places four entities, does one thing to them and
 * compares lists, scene contents, state flags and reference counts. Tests that need the updated
 * list mark a description before placing, so that the entities are created with the mark in force.
 */
#include "game/EntityDescriptions.h"
#include "game/EntityManager.h"
#include "tests/game/PresentationTestSupport.h"
#include "tools/game/ToolEntityDescriptions.h"
#include "visual/VisStaticEntityScene.h"

using namespace gametest;

namespace {

// Descriptions 1 (a crate with sparks), 2 (a barrel) and 3 (no template).
Tools::SEntityDescriptionFile File()
{
    Tools::SEntityDescriptionFile file;
    // 0xFFFFFFFF in a column means no template there: the barrel has no effect, and description 3
    // has neither.
    const struct {
        uint32_t id;
        uint32_t resource;
        uint32_t effect;
    } rows[] = {{1, kCrate, kSparks}, {2, kBarrel, 0xFFFFFFFFu}, {3, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& row : rows) {
        Tools::SEntityDescriptionRecord record;
        record.id = row.id;
        record.name = "entity " + std::to_string(row.id);
        // The resource goes to slot 0 and the effect to slot 2; slot 1 keeps the record's default.
        record.templateIds[0] = row.resource;
        record.templateIds[2] = row.effect;
        file.descriptions.push_back(record);
    }
    return file;
}

CMatMatrix43 At(float x, float z)
{
    CMatMatrix43 transform;
    transform.row3 = CMatVector3(x, 0.0f, z);
    return transform;
}

class EntityManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each object is built on the ones before it: the set takes the template manager, and the
        // manager takes the set and the scene.
        templates = MakeTemplateManager();
        descriptions = std::make_unique<Game::CEntityDescriptionSet>(*templates);
        const std::vector<uint8_t> bytes = Tools::WriteEntityDescriptionFile(File());
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        // A fatal failure here leaves scene and manager null, and the test framework then skips
        // the test's body.
        ASSERT_TRUE(descriptions->Read(stream));
        scene = std::make_unique<Visual::CStaticEntityScene>();
        manager = std::make_unique<Game::CEntityManager>(*descriptions, *scene);
    }
    void TearDown() override
    {
        // Torn down in reverse, so that the manager goes while the set and the scene it was given
        // still exist. For a test that has already reset the manager, this first line does
        // nothing.
        manager.reset();
        scene.reset();
        descriptions.reset();
        templates.reset();
    }

    // Level keys 100 + i for descriptions 1, 2, 3, 1.
    std::vector<Game::CStaticEntity*> PlaceFromFile()
    {
        std::vector<Game::CStaticEntity*> placed;
        const uint32_t ids[] = {1, 2, 3, 1};
        // Each value follows from i, so a mix-up shows: i = 2 gives description 3 at x 20, z 5,
        // with key 102 and selector 14. The pointers handed back are borrowed; the manager's lists
        // own the entities.
        for (uint32_t i = 0; i < 4; ++i)
            placed.push_back(manager->CreateStaticEntity(ids[i], At(float(i) * 10.0f, 5.0f), 100 + i, 7 * i, 1));
        return placed;
    }

    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Game::CEntityDescriptionSet> descriptions;
    std::unique_ptr<Visual::CStaticEntityScene> scene;
    std::unique_ptr<Game::CEntityManager> manager;
};

TEST_F(EntityManagerTest, EntitiesFromTheFileGoToTheOtherListMarkedAndIntoTheScene)
{
    const std::vector<Game::CStaticEntity*> placed = PlaceFromFile();
    // Fatal on failure, since the loop below indexes four entries.
    ASSERT_EQ(manager->GetOthers().size(), 4u);
    EXPECT_TRUE(manager->GetUpdated().empty());
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(placed[i], nullptr);
        EXPECT_EQ(manager->GetOthers()[i].get(), placed[i]);
        Visual::CStaticEntity* visual = placed[i]->GetVisual();
        ASSERT_NE(visual, nullptr);
        EXPECT_TRUE(visual->HasStateFlags(Visual::kEntityIndexed));
        EXPECT_FALSE(visual->HasStateFlags(Visual::kEntityFinished));
        EXPECT_EQ(visual->GetOwnerId(), 100 + i);
        EXPECT_EQ(visual->GetSelector(), 7 * i);
        EXPECT_FLOAT_EQ(visual->GetTransform().row3.x, float(i) * 10.0f);
        // Held by the entity and by the scene.
        EXPECT_EQ(visual->GetReferenceCount(), 2);
        EXPECT_EQ(scene->GetPending().count(visual), 1u);
    }
    EXPECT_EQ(placed[0]->GetVisual()->GetTemplateSet().GetResourceTemplate(), templates->FindResourceTemplate(kCrate));
    EXPECT_EQ(placed[1]->GetVisual()->GetTemplateSet().GetResourceTemplate(), templates->FindResourceTemplate(kBarrel));
    // Addresses are compared: the fourth entity, made from id 1 again, has to refer to the set's
    // own description and not to a copy.
    EXPECT_EQ(&placed[3]->GetDescription(), descriptions->FindForCreation(1));
}

TEST_F(EntityManagerTest, FindByKeySearchesOnlyTheListsAskedFor)
{
    PlaceFromFile();
    // Key 102 belongs to i = 2, the third entity placed. No description is marked as updated, so
    // searching the updated list alone cannot find it.
    Game::CEntity* expected = manager->GetOthers()[2].get();
    const struct {
        bool updated;
        bool others;
        uint32_t key;
        Game::CEntity* found;
    } cases[] = {
        {true, false, 102, nullptr},
        {false, false, 102, nullptr},
        {true, true, 102, expected},
        {false, true, 102, expected},
        {true, true, 999, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.updated << c.others << " key " << c.key);
        EXPECT_EQ(manager->FindByKey(c.key, c.updated, c.others), c.found);
    }
}

TEST_F(EntityManagerTest, AReleasedEntityIsNoLongerFoundByKey)
{
    const std::vector<Game::CStaticEntity*> placed = PlaceFromFile();
    Visual::CStaticEntity* visual = placed[1]->GetVisual();
    // This extra reference lets the visual be examined after the entity has let go of it: the
    // count goes from 2 to 3 here and back to 2 with the release.
    visual->AddReference();
    placed[1]->ReleaseVisual();
    EXPECT_EQ(placed[1]->GetVisual(), nullptr);
    EXPECT_EQ(manager->FindByKey(101, true, true), nullptr);
    EXPECT_TRUE(visual->HasStateFlags(Visual::kEntityFinished));
    // The scene's and this test's.
    EXPECT_EQ(visual->GetReferenceCount(), 2);
    // A second release changes nothing.
    placed[1]->ReleaseVisual();
    // A second release that dropped a reference again would leave 1 here.
    EXPECT_EQ(visual->GetReferenceCount(), 2);
    visual->Release();
}

TEST_F(EntityManagerTest, RemoveTakesTheEntityOutOfItsListAndItsVisualOutOfTheScene)
{
    const std::vector<Game::CStaticEntity*> placed = PlaceFromFile();
    Visual::CStaticEntity* visual = placed[1]->GetVisual();
    visual->AddReference();
    ASSERT_EQ(visual->GetReferenceCount(), 3);

    // The list owned placed[1], so from here on the checks use only the visual, kept by the test's
    // own reference, and the other entities.
    manager->Remove(placed[1]);
    ASSERT_EQ(manager->GetOthers().size(), 3u);
    // The remaining entities close up in their old order; the last one is not moved into the gap.
    EXPECT_EQ(manager->GetOthers()[0].get(), placed[0]);
    EXPECT_EQ(manager->GetOthers()[1].get(), placed[2]);
    EXPECT_EQ(manager->GetOthers()[2].get(), placed[3]);
    EXPECT_EQ(scene->GetPending().count(visual), 0u);
    EXPECT_EQ(scene->FindById(101), nullptr);
    EXPECT_TRUE(visual->HasStateFlags(Visual::kEntityFinished));
    // The scene's and the entity's references are gone.
    EXPECT_EQ(visual->GetReferenceCount(), 1);
    EXPECT_EQ(manager->FindByKey(101, true, true), nullptr);
    EXPECT_EQ(scene->GetPending().size(), 3u);
    visual->Release();
}

TEST_F(EntityManagerTest, RemoveOfAnEntityNotInItsListLeavesEverythingAlone)
{
    PlaceFromFile();
    // Built without the manager, from the same description as the listed barrel. Removal has to go
    // by the entity itself, or the barrel would be lost in its place.
    Game::CStaticEntity stranger(*descriptions->FindForCreation(2), At(0, 0), 200, 0, 1);
    manager->Remove(&stranger);
    manager->Remove(nullptr);
    EXPECT_EQ(manager->GetOthers().size(), 4u);
    EXPECT_NE(stranger.GetVisual(), nullptr);
}

TEST_F(EntityManagerTest, UpdatedEntitiesThatEndAreReleasedButStayInTheSceneUntilItDropsThem)
{
    // Only the second entity uses description 2, which gives one updated entity and three others.
    descriptions->FindForCreation(2)->SetUpdatedEveryFrame(true);
    const std::vector<Game::CStaticEntity*> placed = PlaceFromFile();
    ASSERT_EQ(manager->GetUpdated().size(), 1u);
    EXPECT_EQ(manager->GetUpdated()[0].get(), placed[1]);
    EXPECT_EQ(manager->GetOthers().size(), 3u);
    Visual::CStaticEntity* visual = placed[1]->GetVisual();
    EXPECT_FALSE(visual->HasStateFlags(Visual::kEntityIndexed));
    EXPECT_EQ(scene->GetPending().count(visual), 1u);
    // Found in the updated list alone.
    EXPECT_EQ(manager->FindByKey(101, true, false), placed[1]);

    // With no end flag set, an update has to keep the entity and leave its visual unfinished.
    manager->Update(0.1f);
    ASSERT_EQ(manager->GetUpdated().size(), 1u);
    EXPECT_FALSE(visual->HasStateFlags(Visual::kEntityFinished));

    placed[1]->SetFlags(Game::CEntity::kEnded);
    manager->Update(0.1f);
    EXPECT_TRUE(manager->GetUpdated().empty());
    EXPECT_EQ(manager->GetOthers().size(), 3u);
    // The scene keeps its reference; the finished flag takes it out there.
    EXPECT_EQ(scene->GetPending().count(visual), 1u);
    EXPECT_TRUE(visual->HasStateFlags(Visual::kEntityFinished));
    // No reference was taken by this test, so the scene's is the one that keeps the visual
    // readable here.
    EXPECT_EQ(visual->GetReferenceCount(), 1);
}

TEST_F(EntityManagerTest, RemoveOfAnUpdatedEntityTakesItFromTheUpdatedList)
{
    descriptions->FindForCreation(3)->SetUpdatedEveryFrame(true);
    const std::vector<Game::CStaticEntity*> placed = PlaceFromFile();
    manager->Remove(placed[2]);
    EXPECT_TRUE(manager->GetUpdated().empty());
    EXPECT_EQ(manager->GetOthers().size(), 3u);
    // Unlike an entity that ends during an update, a removed one has its visual taken out of the
    // scene at once.
    EXPECT_EQ(scene->FindById(102), nullptr);
}

TEST_F(EntityManagerTest, TheManagerGoingReleasesEveryVisual)
{
    // Two of the four entities use description 1, so both lists hold two when the manager goes.
    descriptions->FindForCreation(1)->SetUpdatedEveryFrame(true);
    const std::vector<Game::CStaticEntity*> placed = PlaceFromFile();
    // Collected beforehand, because the entities are gone once the manager is; the scene's
    // references keep these pointers valid.
    std::vector<Visual::CStaticEntity*> visuals;
    for (Game::CStaticEntity* entity : placed)
        visuals.push_back(entity->GetVisual());
    manager.reset();
    for (Visual::CStaticEntity* visual : visuals) {
        EXPECT_TRUE(visual->HasStateFlags(Visual::kEntityFinished));
        EXPECT_EQ(visual->GetReferenceCount(), 1);  // the scene's
    }
}

}  // namespace
