// The game system and the rules on the demo set's five archives, mounted as
// the program mounts them, with the program's relative data folder: the
// files of different kinds fit together the way the game joins them (the
// descriptions on their models, the weapons on the character set's model,
// the level with its grid and map setting).
#include "tests/game/SystemTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "filesystem/FsDecipher.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsPak.h"
#include "game/EntityDescriptions.h"
#include "game/EquipmentBase.h"
#include "game/ItemDescriptionSets.h"
#include "game/KvSystem.h"
#include "game/Level.h"
#include "game/PlayerDisplay.h"
#include "game/PlayerResources.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Grid.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "visual/VisTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace Yard = ToolYardGame;
using systemtest::ExitCodes;
using systemtest::FileErrors;

// The archives as the program names them when it mounts them.
const char* const kArchiveFiles[] = {"data_win32.pak", "voices_win32.pak", "music_win32.pak",
                                     "configs_win32.pak.crypt", "interface_win32.pak.crypt"};

// The set's archives, built once for the program.
const std::vector<std::pair<std::string, std::vector<uint8_t>>>& DemoArchives()
{
    static const std::vector<std::pair<std::string, std::vector<uint8_t>>> archives = [] {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> made;
        const Tools::Demo::CDemoSet set = Tools::Demo::BuildDemoSet();
        std::array<Tools::Demo::SDemoArchive, Tools::Demo::kDemoArchiveCount> built;
        std::string why;
        if (set.Failed() || !Tools::Demo::BuildDemoArchives(set, Tools::Demo::kDemoContainerKey, built, why))
            return made;
        // Under the tool's names, so that a name the program does not mount
        // fails here.
        for (const Tools::Demo::SDemoArchive& archive : built)
            made.emplace_back(Tools::Demo::DemoArchiveFileName(archive.archive), archive.bytes);
        return made;
    }();
    return archives;
}

class DemoDataGameTest : public systemtest::SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        ASSERT_EQ(DemoArchives().size(), 5u) << "the demo set could not be built";
        for (const auto& [name, bytes] : DemoArchives())
            TestWriteDiskFile(folder + "/" + name, bytes);
        ASSERT_TRUE(std::filesystem::create_directories(folder + "/saves"));
        before = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        Mount();
        // The program's data folder.
        root = "bin_win32\\";
        system = std::make_unique<systemtest::CTestSystem>(root);
        rules = new Logic::Kv::CSystem(root, folder + "/saves/", true, nullptr);
        system->SetSystems(new Visual::CSystem(root, false), rules);
    }
    void TearDown() override
    {
        system.reset();
        for (std::unique_ptr<CFsPak>& pak : paks)
            CFsFileSystem::GetInstance()->UnmountPak(pak.get());
        paks.clear();
        std::filesystem::current_path(before);
        SystemTest::TearDown();
    }

    // As the program's start-up: the three archives from disk, the two
    // containers deciphered into memory, in slot order.
    void Mount()
    {
        for (size_t index = 0; index < 5; ++index) {
            const std::string path = folder + "/" + kArchiveFiles[index];
            std::unique_ptr<CFsPak> pak;
            if (index < 3) {
                pak = std::make_unique<CFsPak>(path);
            } else {
                std::vector<uint8_t> sealed;
                ASSERT_TRUE(FsReadDiskFile(path, sealed));
                CBaseMemoryStreamIn input(sealed.data(), uint32_t(sealed.size()), false, false);
                CBaseMemoryStreamOut plain(uint32_t(sealed.size()));
                ASSERT_TRUE(FsDecipherContainer(reinterpret_cast<const uint8_t*>(Tools::Demo::kDemoContainerKey),
                                                input, plain));
                pak = std::make_unique<CFsPak>(plain.GetBuffer(), plain.Tell());
            }
            ASSERT_TRUE(pak->IsOpen()) << path;
            ASSERT_TRUE(CFsFileSystem::GetInstance()->MountPak(pak.get()));
            paks.push_back(std::move(pak));
        }
    }

    const Visual::CTemplateManager& Templates() const { return *system->GetVisualSystem()->GetTemplateManager(); }

    Logic::Kv::CSystem* rules = nullptr;
    std::vector<std::unique_ptr<CFsPak>> paks;
    std::filesystem::path before;
};

TEST_F(DemoDataGameTest, MainDefinitionsReadWithEveryTemplateTheyName)
{
    CBaseProgress progress;
    EXPECT_TRUE(system->LoadDefinitions("main", progress, false));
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

TEST_F(DemoDataGameTest, ItemFilesReadWithTheRifleOnTheCharacterSetsModel)
{
    CBaseProgress progress;
    system->LoadDefinitions("main", progress, false);
    Game::Kv::SItemDescriptionSets sets =
        Game::Kv::LoadItemDescriptions(root, rules->GetCharacterDatabase(), &Templates());
    EXPECT_TRUE(FileErrors().empty());
    ASSERT_NE(sets.weapons, nullptr);
    const Game::Kv::CWeaponDescription* rifle = sets.weapons->FindWeapon(1);
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(rifle->modelTemplate, Templates().FindResourceTemplate(Tools::kRifleTemplateId));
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

TEST_F(DemoDataGameTest, CharacterSetLoadsAsTheCharacterResources)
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

// A character whose template names no body part the character set has
// would stand in the yard with nothing to draw.
TEST_F(DemoDataGameTest, EveryCharacterWearsABodyTheCharacterSetDraws)
{
    CBaseProgress progress;
    Game::Kv::CPlayerResources resources(root, progress);
    const auto& templates = rules->GetCharacterDatabase().GetTemplates();
    ASSERT_FALSE(templates.empty());
    for (const auto& [name, look] : templates) {
        for (const int32_t slot : {Game::Kv::kSlotHead, Game::Kv::kSlotTorso, Game::Kv::kSlotLegs,
                                   Game::Kv::kSlotFeet}) {
            const int32_t item = Game::Kv::DefaultPartItem(*look, slot);
            ASSERT_NE(item, -1) << name << " slot " << slot;
            const Game::Kv::SBodyPartVisual* part =
                Game::Kv::FindBodyPartVisual(slot, item, resources, Game::Kv::BodyKindOf(*look));
            ASSERT_NE(part, nullptr) << name << " slot " << slot << " item " << item;
            EXPECT_NE(part->mesh, nullptr) << name << " slot " << slot;
        }
    }
}

TEST_F(DemoDataGameTest, TutorialLevelEntersWithItsGridAndMapSetting)
{
    CBaseProgress progress;
    system->LoadDefinitions("main", progress, false);
    rules->NewGame(true);
    system->LoadLevel("tutorial.lvl", CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
    ASSERT_NE(system->GetLevel(), nullptr);
    EXPECT_TRUE(system->GetLevel()->IsComplete());
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());
    for (uint32_t key : Yard::kKeys)
        EXPECT_NE(system->GetLevel()->FindEntity(key), nullptr) << key;

    // The rules take the level's file name: its map setting and grid are
    // found by the name without the extension.
    ASSERT_TRUE(rules->CreateLevelInstance("tutorial.lvl"));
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

// The game's own system on the set, made as the client makes it, in place
// of the fixture's small one.
class DemoDataKvGameTest : public DemoDataGameTest {
protected:
    void SetUp() override
    {
        DemoDataGameTest::SetUp();
        if (HasFatalFailure())
            return;
        system.reset();
        rules = nullptr;
        game = std::make_unique<Game::Kv::CSystem>(root, folder + "/saves/", nullptr, nullptr);
        game->CreateWorld(0);
        ASSERT_NE(game->GetKvLogicSystem(), nullptr);
    }
    void TearDown() override
    {
        game.reset();
        DemoDataGameTest::TearDown();
    }

    std::unique_ptr<Game::Kv::CSystem> game;
};

TEST_F(DemoDataKvGameTest, TheTutorialsEntryEndsEveryStageItBeginsAndFillsTheBarOnceAtItsEnd)
{
    CBaseProgress startUp;
    ASSERT_TRUE(game->LoadDefinitions("main", startUp, true));
    // As the client's tutorial entry: a new tutorial game at noon.
    game->StartNewGame(1);
    game->GetKvLogicSystem()->GetWorld()->SetGameTime(43200);
    systemtest::CStageRecorder progress;
    game->LoadLevel("tutorial.lvl", CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
    ASSERT_NE(game->GetLevel(), nullptr);
    game->StartLevel(progress);
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());

    // Every stage begun, the readers' and the asset loads' own among them,
    // has ended, each inside the one it began in.
    using Event = systemtest::CStageRecorder::SEvent;
    std::vector<std::string> open;
    for (const Event& event : progress.events) {
        SCOPED_TRACE(event.stage.name);
        ASSERT_EQ(event.stage.depth, open.size() + (event.begun ? 1u : 0u));
        if (event.begun) {
            open.push_back(event.stage.name);
        } else {
            ASSERT_EQ(open.back(), event.stage.name);
            open.pop_back();
        }
    }
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(progress.GetStageCount(), 0u);
    // The top stages one after the other.
    std::vector<std::string> top;
    for (const Event& event : progress.events) {
        if (event.stage.depth == 1 && !event.begun)
            top.push_back(event.stage.name);
    }
    const std::vector<std::string> expected = {"Level",      "Assets",     "Frustums",         "Environment",
                                               "Decoding Lightmaps", "Init Level", "First Work",
                                               "Init logic level",   "Finish game system"};
    EXPECT_EQ(top, expected);

    // The bar never goes back and is full only at the last report, the end
    // of the last stage.
    ASSERT_GE(progress.totals.size(), 2u);
    for (size_t i = 1; i < progress.totals.size(); ++i)
        ASSERT_GE(progress.totals[i], progress.totals[i - 1]) << "report " << i;
    const float kFull = 1.0f - 1e-5f;
    const auto first = std::find_if(progress.totals.begin(), progress.totals.end(), [&](float t) { return t >= kFull; });
    EXPECT_EQ(first - progress.totals.begin(), ptrdiff_t(progress.totals.size()) - 1);
    EXPECT_NEAR(progress.totals.back(), 1.0f, 1e-5f);
}

}  // namespace
