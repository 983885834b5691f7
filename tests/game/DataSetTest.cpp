// The demo data set written to a folder: its own check, and every file the
// game reads at start-up and on entering the tutorial read by its reader.
#include "tests/game/SystemTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "filesystem/FsFileInput.h"
#include "game/EntityDescriptions.h"
#include "game/EquipmentBase.h"
#include "game/ItemDescriptionSets.h"
#include "game/Level.h"
#include "game/PlayerResources.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Grid.h"
#include "logic/world/CharacterDatabase.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "tools/game/ToolDataSet.h"
#include "visual/VisTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace Yard = ToolYardGame;
using systemtest::ExitCodes;
using systemtest::FileErrors;

std::string MakeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-dataset-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    return pattern;
}

// A file of the set by its path; null when the set has none.
const Tools::SToolDataFile* FindFile(const std::vector<Tools::SToolDataFile>& files, const std::string& path)
{
    for (const Tools::SToolDataFile& file : files)
        if (file.path == path)
            return &file;
    return nullptr;
}

TEST(DataSetFiles, NoPathTwice)
{
    // A second file under a path would silently replace the first on disk;
    // the game's file names are matched without regard to case.
    std::set<std::string> seen;
    for (const Tools::SToolDataFile& file : Tools::DataSetFiles()) {
        std::string key = file.path;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        EXPECT_TRUE(seen.insert(key).second) << file.path;
    }
}

TEST(DataSetFiles, EveryAssetTheTemplatesNameIsInTheSet)
{
    const std::vector<Tools::SToolDataFile> files = Tools::DataSetFiles();
    // Models and textures are named from the root; clips from the
    // animation folder.
    const char* const folders[2] = {"", "animations/"};
    const Tools::SToolDataFile* templates = FindFile(files, "main.vtp");
    ASSERT_NE(templates, nullptr);
    Visual::CTemplateManager manager(false);
    CBaseMemoryStreamIn stream(templates->bytes.data(), uint32_t(templates->bytes.size()), false, false);
    CBaseProgress quiet;
    ASSERT_TRUE(manager.ReadTemplateFile(stream, quiet));
    uint32_t checked = 0;
    for (const Visual::CTemplate* entry : manager.GetTemplates()) {
        const uint32_t kind = entry->GetKind();
        ASSERT_LT(kind, 2u) << "only models and clips";
        for (const auto& [index, state] : entry->GetStates()) {
            for (const std::string& asset : state.names) {
                std::string path = folders[kind] + asset;
                std::replace(path.begin(), path.end(), '\\', '/');
                EXPECT_NE(FindFile(files, path), nullptr) << entry->GetName() << " names " << asset;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

TEST(DataSetFiles, WrittenFolderPassesItsCheck)
{
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    const std::string root = folder + "/";
    ASSERT_TRUE(Tools::WriteDataSet(root));
    EXPECT_TRUE(Tools::CheckDataSet(root).empty());
    // The game gives its root with a backslash.
    EXPECT_TRUE(Tools::CheckDataSet(folder + "\\").empty());

    // A missing level and a changed description file are both named, and
    // nothing else.
    std::filesystem::remove(root + "levels/tutorial.lvl");
    std::vector<uint8_t> changed = FindFile(Tools::DataSetFiles(), "main.dsc")->bytes;
    changed.back() ^= 0x40;
    TestWriteDiskFile(root + "main.dsc", changed);
    // A file cut short is as wrong as one missing.
    std::vector<uint8_t> shortened = FindFile(Tools::DataSetFiles(), "configs/weapons.txt")->bytes;
    shortened.pop_back();
    TestWriteDiskFile(root + "configs/weapons.txt", shortened);
    const std::vector<std::string> expected = {"levels\\tutorial.lvl", "main.dsc", "configs\\weapons.txt"};
    std::vector<std::string> bad = Tools::CheckDataSet(root);
    std::sort(bad.begin(), bad.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(bad, sorted);

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The game system and the rules on the written set, as the game starts.
class DataSetTest : public systemtest::SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        ASSERT_TRUE(Tools::WriteDataSet(folder + "/"));
        ASSERT_TRUE(std::filesystem::create_directories(folder + "/saves"));
        system = std::make_unique<systemtest::CTestSystem>(root);
        rules = new Logic::Kv::CSystem(root, root + "saves\\", true, nullptr);
        system->SetSystems(new Visual::CSystem(root, false), rules);
    }
    const Visual::CTemplateManager& Templates() const { return *system->GetVisualSystem()->GetTemplateManager(); }

    Logic::Kv::CSystem* rules = nullptr;
};

TEST_F(DataSetTest, MainDefinitionsReadWithEveryTemplateTheyName)
{
    CBaseProgress progress;
    system->LoadDefinitions("main", progress, false);
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());

    // The yard's models, the weapons' models and every clip template the
    // animation library asks for.
    for (uint32_t id : {Yard::kWallsTemplate, Yard::kRoofTemplate, Yard::kCrateTemplate, Yard::kDoorLeafTemplate,
                        Tools::kRifleTemplateId, Tools::kLauncherTemplateId, Tools::kAttachmentTemplateId,
                        Tools::kPlainRifleTemplateId})
        EXPECT_NE(Templates().FindResourceTemplate(id), nullptr) << id;
    for (uint32_t id : Tools::DemoAnimationTemplateIds())
        EXPECT_NE(Templates().FindAnimationTemplate(id), nullptr) << id;

    // main.dsc: each description the level places, on its model.
    const Game::CEntityDescriptionSet* descriptions = system->GetEntityDescriptions();
    ASSERT_NE(descriptions, nullptr);
    const struct {
        uint32_t description;
        uint32_t model;
    } placed[] = {{Yard::kWallsDescription, Yard::kWallsTemplate},
                  {Yard::kRoofDescription, Yard::kRoofTemplate},
                  {Yard::kCrateDescription, Yard::kCrateTemplate},
                  {Yard::kDoorLeafDescription, Yard::kDoorLeafTemplate}};
    for (const auto& row : placed) {
        SCOPED_TRACE(row.description);
        const Game::CEntityDescription* description = descriptions->FindForCreation(row.description);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->GetTemplateIds().resource, row.model);
    }
}

TEST_F(DataSetTest, ItemFilesReadWithTheRifleOnTheCharacterSetsModel)
{
    CBaseProgress progress;
    system->LoadDefinitions("main", progress, false);
    Game::Kv::SItemDescriptionSets sets =
        Game::Kv::LoadItemDescriptions(root, rules->GetCharacterDatabase(), &Templates());
    EXPECT_TRUE(FileErrors().empty());
    ASSERT_NE(sets.weapons, nullptr);
    const Game::Kv::CWeaponDescription* rifle = sets.weapons->FindWeapon(1);
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(rifle->modelTemplate, Templates().FindResourceTemplate(Tools::kDataSetRifleResource));
    EXPECT_NE(sets.weapons->FindAttachment(3), nullptr);
    EXPECT_GT(sets.clothings->GetSize(), 0u);
    EXPECT_GT(sets.items->GetSize(), 0u);
    EXPECT_GT(sets.ammunition->GetSize(), 0u);
    EXPECT_GT(sets.consumables->GetSize(), 0u);
    EXPECT_GT(sets.collectibles->GetSize(), 0u);
    // The character database the rules read at construction: the new
    // game's mercenaries.
    EXPECT_NE(rules->GetCharacterDatabase().FindTemplate("Viktor"), nullptr);
}

TEST_F(DataSetTest, CharacterSetLoadsAsTheCharacterResources)
{
    CBaseProgress progress;
    Game::Kv::CPlayerResources resources(root, progress);
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());
    for (int32_t body = 0; body < 3; ++body) {
        EXPECT_NE(resources.GetReferenceMesh(body), nullptr) << body;
        EXPECT_NE(resources.GetAliveRagdoll(body), nullptr) << body;
    }
    EXPECT_NE(resources.GetDeathRagdoll(), nullptr);
    EXPECT_FALSE(resources.GetResourceMap().empty());
}

TEST_F(DataSetTest, TutorialLevelEntersWithItsGridAndMapSetting)
{
    CBaseProgress progress;
    system->LoadDefinitions("main", progress, false);
    rules->NewGame(true);
    system->LoadLevel(Tools::kDataSetLevelFile, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
    ASSERT_NE(system->GetLevel(), nullptr);
    EXPECT_TRUE(system->GetLevel()->IsComplete());
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());
    for (uint32_t key : Yard::kKeys)
        EXPECT_NE(system->GetLevel()->FindEntity(key), nullptr) << key;

    // The rules take the level's file name: its map setting and grid are
    // found by the name without the extension.
    ASSERT_TRUE(rules->CreateLevelInstance(Tools::kDataSetLevelFile));
    ASSERT_TRUE(rules->StartLevel());
    // The grid's cover points in the house's corners.
    EXPECT_TRUE(rules->GetLevelInstance()->GetGrid().IsLoaded());
    EXPECT_FALSE(rules->GetLevelInstance()->GetGrid().GetPolygons().empty());
    // The map setting closes door 1 with lock 7.
    std::vector<Logic::Kv::CCombatItemDoor*> doors;
    rules->GetLevelInstance()->GetCombat().CollectDoors(doors);
    ASSERT_EQ(doors.size(), 1u);
    EXPECT_TRUE(doors[0]->IsLocked());
    for (const auto& error : FileErrors())
        ADD_FAILURE() << error.code << " " << error.path;
}

}  // namespace
