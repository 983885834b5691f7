// The campaign's first level and the strategic world around it: the level
// opens through the game's readers as the new campaign's squad finds it,
// its placement puts it inside its sector, and the check refuses a set that
// breaks the rules tying the level to the world.
#include "DemoDataTestSupport.h"

#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/demodata/DemoDataCheck.h"
#include "tools/demodata/DemoDataContent.h"

#include "filesystem/FsFileSystem.h"
#include "game/PlayerBodyFile.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace Campaign = Tools::Demo::Campaign;
using Tools::Demo::CDemoSet;
using Tools::Demo::SDemoFile;

const char* const kLevelPath = "levels\\demo01.lvl";

class DemoDataCampaignTest : public DemoDataTest::CLoosePartTest<&Tools::Demo::AddStartupFiles> {
protected:
    static const SDemoFile& Find(const std::string& path)
    {
        const SDemoFile* file = DemoDataTest::FindFile(*set, path);
        EXPECT_NE(file, nullptr) << path;
        return *file;
    }
    static bool Open(const std::string& path, std::string& why)
    {
        return Find(path).reader->open("bin_win32\\" + path, why);
    }
    // The world map of the set's world files, read by the game's reader.
    static std::unique_ptr<Logic::Kv::CWorldMap> WorldMap()
    {
        Logic::Kv::SWorldMapTexts texts;
        texts.sectors = Text(Find("configs\\main_sectors.txt").bytes);
        texts.locations = Text(Find("configs\\main_locations.txt").bytes);
        return std::make_unique<Logic::Kv::CWorldMap>("bin_win32\\configs\\", texts, nullptr, nullptr);
    }
    static std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    // Opens the level with one file of the set replaced by these bytes, and
    // puts the file back afterwards.
    static bool OpenWith(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why)
    {
        loose->Write(path, bytes);
        const bool opened = Open(kLevelPath, why);
        loose->Write(path, Find(path).bytes);
        return opened;
    }
};

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The text with its one occurrence of `from` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The level with its logic section or its game section changed.
std::vector<uint8_t> LevelWithLogic(const std::function<void(SToolLogicSection&)>& change)
{
    SToolLogicSection logic = Campaign::LogicSection();
    change(logic);
    Tools::SGameSection game = Campaign::GameSection();
    game.logicPart = ToolMakeLogicSection(logic);
    return Tools::GameLevelBytes(game, Campaign::LevelVisual());
}

std::vector<uint8_t> LevelWithGame(const std::function<void(Tools::SGameSection&)>& change)
{
    Tools::SGameSection game = Campaign::GameSection();
    change(game);
    return Tools::GameLevelBytes(game, Campaign::LevelVisual());
}

SToolLogicObject& ObjectOf(SToolLogicSection& logic, uint32_t id)
{
    for (SToolLogicObject& object : logic.objects)
        if (object.id == id)
            return object;
    ADD_FAILURE() << "no object " << id;
    return logic.objects.front();
}

TEST_F(DemoDataCampaignTest, TheLevelItsGridAndItsWorldOpenAsTheGameOpensThem)
{
    ASSERT_FALSE(set->Failed()) << set->Error();
    for (const char* path : {kLevelPath, "levels\\demo01.ngrid", "configs\\main_sectors.txt",
                             "configs\\main_locations.txt", "configs\\main_worldnavmesh.nav", "main.vtp", "main.dsc"}) {
        std::string why;
        EXPECT_TRUE(Open(path, why)) << path << ": " << why;
    }
}

TEST_F(DemoDataCampaignTest, TheLevelLiesOnItsSectorWithTheMapsFirstCoordinateFromZ)
{
    const std::unique_ptr<Logic::Kv::CWorldMap> map = WorldMap();
    const Logic::Kv::SWorldSector* sector = map->FindSectorByName(Campaign::kLevelFile);
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(sector->id, Campaign::kSectorId);
    EXPECT_EQ(sector->kind, Logic::Kv::SWorldSector::KIND_COUNTRY);
    const Logic::Kv::CLevelInfo info("bin_win32\\", Campaign::kLevelFile, nullptr);
    // The level's place as the level instance takes it.
    const Logic::Kv::SLevelMapPlacement placement = map->PlaceLevel(info, 0);
    EXPECT_EQ(placement.sectorIndex, Campaign::kSectorId);
    EXPECT_FLOAT_EQ(placement.mapRect.left, 1080.0f);
    EXPECT_FLOAT_EQ(placement.mapRect.top, 1760.0f);
    EXPECT_FLOAT_EQ(placement.mapRect.right, 1120.0f);
    EXPECT_FLOAT_EQ(placement.mapRect.bottom, 1800.0f);
    EXPECT_FLOAT_EQ(placement.anchor.x, 1100.0f);
    EXPECT_FLOAT_EQ(placement.anchor.y, 1780.0f);

    // Asymmetric on purpose: a placement that swapped the axes would give
    // (1115, 1785).
    const CMatVector2 point = Logic::Kv::LevelToWorldMapPosition(CMatVector3(150.0f, 0.0f, 50.0f), placement);
    EXPECT_FLOAT_EQ(point.x, 1105.0f);
    EXPECT_FLOAT_EQ(point.y, 1795.0f);

    // The outpost's centre is level (100, 100); the base holds the
    // deployment point, which lies in no sector.
    const Logic::Kv::CWorldObjectLocation* outpost = map->GetLocations().FindLocation(Campaign::kOutpostLocationId);
    ASSERT_NE(outpost, nullptr);
    EXPECT_EQ(outpost->GetName(), "Outpost");
    const CMatVector3 centre = Logic::Kv::WorldMapToLevelPosition(outpost->GetPosition(), placement);
    EXPECT_FLOAT_EQ(centre.x, 100.0f);
    EXPECT_FLOAT_EQ(centre.z, 100.0f);
    const CMatVector2 deployment(Campaign::kDeployment[0], Campaign::kDeployment[1]);
    const Logic::Kv::CWorldObjectLocation* base = map->GetLocations().FindLocationAtPosition(deployment);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetName(), "Base");
    EXPECT_EQ(base->GetId(), Campaign::kBaseLocationId);
    EXPECT_EQ(map->FindSectorAtPosition(deployment), nullptr);
    const std::vector<Logic::Kv::CWorldObjectLocation*> inSector = map->GetLocations().GetLocationsInSector(sector->id);
    ASSERT_EQ(inSector.size(), 1u);
    EXPECT_EQ(inSector.front(), outpost);
}

TEST_F(DemoDataCampaignTest, ALevelCutAtOrInsideAnySectionIsRefused)
{
    const std::vector<uint8_t>& whole = Find(kLevelPath).bytes;
    std::vector<uint32_t> starts = Campaign::SectionStarts();
    ASSERT_EQ(starts.size(), size_t(Tools::kLevelSectionCount) + 1);
    // The logic section is the game part's tail.
    const uint32_t logicStart = uint32_t(whole.size() - ToolMakeLogicSection(Campaign::LogicSection()).size());
    starts.push_back(logicStart);
    starts.push_back(uint32_t(whole.size()));
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        for (uint32_t cut : {starts[i], (starts[i] + starts[i + 1]) / 2}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
            ASSERT_LT(cut, whole.size());
            std::string why;
            EXPECT_FALSE(OpenWith(kLevelPath, std::vector<uint8_t>(whole.begin(), whole.begin() + cut), why));
            EXPECT_FALSE(why.empty());
        }
    }
    std::string why;
    EXPECT_TRUE(Open(kLevelPath, why)) << why;
}

TEST_F(DemoDataCampaignTest, ASetBreakingTheWorldsRulesIsRefusedWithWhatIsWrong)
{
    const std::string sectors = Text(Find("configs\\main_sectors.txt").bytes);
    const struct {
        const char* what;
        const char* path;
        std::vector<uint8_t> bytes;
        const char* expected;
    } cases[] = {
        {"a post moved outside the outpost", kLevelPath,
         LevelWithLogic([](SToolLogicSection& logic) {
             ObjectOf(logic, Campaign::kPostObjectIds[1]).position = CMatVector3(150.0f, 0.0f, 160.0f);
         }),
         "post \"post2\" lies at map (1116, 1795), outside \"Outpost\""},
        {"the route area moved off the outpost", kLevelPath,
         LevelWithLogic([](SToolLogicSection& logic) {
             ObjectOf(logic, Campaign::kAreaObjectId).position = CMatVector3(0.0f, 0.0f, 0.0f);
         }),
         "route area \"outpost_yard\" of post \"post1\" maps to (1104.5, 1785), in no location of sector 20"},
        {"the sector narrowed so that the level overhangs it", "configs\\main_sectors.txt",
         Bytes(Replaced(sectors, "Area 1080 1760 40 40", "Area 1080 1760 30 40")),
         "lies at map (1115, 1800), outside sector 20 \"demo01.lvl\""},
        {"the rock placed by day only", kLevelPath,
         LevelWithGame([](Tools::SGameSection& game) {
             for (Tools::SGameEntityRecord& entity : game.entities)
                 if (entity.key == Campaign::kRockKey)
                     entity.mask = 0x1;
         }),
         "1 placed object(s) without the night bit, while the new campaign arrives at 04:00, by night"},
        {"the sector renamed", "configs\\main_sectors.txt",
         Bytes(Replaced(sectors, "\"demo01.lvl\"", "\"demo02.lvl\"")),
         "no sector of configs\\main_sectors.txt is named demo01.lvl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_FALSE(OpenWith(c.path, c.bytes, why));
        EXPECT_NE(why.find(c.expected), std::string::npos) << why;
    }
    std::string why;
    EXPECT_TRUE(Open(kLevelPath, why)) << why;
}

TEST_F(DemoDataCampaignTest, TheCheckNamesTheLevelAndWhatIsWrong)
{
    // The whole set written as archives with one post moved outside the
    // outpost: the check stops at the level and says why.
    CDemoSet broken = DemoDataTest::Changed(
        Tools::Demo::BuildDemoSet(), kLevelPath, nullptr);
    const std::vector<uint8_t> moved = LevelWithLogic([](SToolLogicSection& logic) {
        ObjectOf(logic, Campaign::kPostObjectIds[0]).position = CMatVector3(30.0f, 0.0f, 30.0f);
    });
    ASSERT_TRUE(broken.Add(kLevelPath, moved, *Find(kLevelPath).reader));
    DemoDataTest::CTemporaryFolder folder;
    std::ostringstream log;
    std::string why;
    ASSERT_TRUE(Tools::Demo::WriteDemoArchives(broken, folder.Path(), Tools::Demo::kDemoContainerKey, log, why)) << why;
    const Tools::Demo::SDemoCheckResult result =
        Tools::Demo::CheckDemoSet(broken, folder.Path(), Tools::Demo::kDemoContainerKey, log);
    EXPECT_FALSE(result.passed);
    EXPECT_NE(result.failure.find("\\bin_win32\\levels\\demo01.lvl"), std::string::npos) << result.failure;
    EXPECT_NE(result.failure.find("post \"post1\" lies at map (1103, 1783), outside \"Outpost\""), std::string::npos)
        << result.failure;
}

TEST_F(DemoDataCampaignTest, TheArmyWearsClothingOfItsOwnThatTheSquadDoesNot)
{
    // The parts (cap to feet) each side wears, read as the game reads the
    // character file, and the body file's textures of each part.
    Logic::Kv::CCharacterDatabase characters;
    ASSERT_TRUE(characters.ReadCharacterText(Text(Find("configs\\characters.txt").bytes), "characters"));
    const std::vector<Game::Kv::SPlayerBodyEntry> body =
        Game::Kv::ReadPlayerBodyFile(Text(Find("configs\\playerbodies.txt").bytes));
    auto texturesOf = [&](int32_t item) {
        std::set<std::string> names;
        for (const Game::Kv::SPlayerBodyEntry& entry : body)
            if (entry.slot != Game::Kv::kBodyEntryResource && entry.id == item)
                for (int i = 0; i < 3; ++i)
                    names.insert(entry.names[i]);
        return names;
    };
    constexpr int kFirstPart = 22, kLastPart = 28;
    std::set<std::string> squadTextures, armyTextures;
    size_t soldiers = 0, mercenaries = 0;
    for (const auto& [name, character] : characters.GetTemplates()) {
        if (character->faction != 0 && character->faction != 2)
            continue;
        (character->faction == 2 ? soldiers : mercenaries) += 1;
        for (int value = kFirstPart; value <= kLastPart; ++value) {
            const int32_t item = character->values[value];
            if (item == -1)
                continue;
            const std::set<std::string> names = texturesOf(item);
            EXPECT_FALSE(names.empty()) << name << " wears item " << item << ", which the body file lacks";
            (character->faction == 2 ? armyTextures : squadTextures).insert(names.begin(), names.end());
        }
    }
    ASSERT_GT(soldiers, 0u);
    ASSERT_GT(mercenaries, 0u);
    // Each army texture the set holds; the torso's, the vest's and the
    // legs' colour maps are the army's alone (the head and the feet are
    // everyone's).
    size_t ownColourMaps = 0;
    for (const std::string& name : armyTextures) {
        EXPECT_NE(DemoDataTest::FindFile(*set, "textures\\characters\\" + name + ".dds"), nullptr) << name;
        ownColourMaps += name.size() > 2 && name.compare(name.size() - 2, 2, "_c") == 0 && squadTextures.count(name) == 0;
    }
    EXPECT_GE(ownColourMaps, 3u * 2u) << "the uniform's shirt, vest and trousers for both genders";
}

}  // namespace

namespace {

TEST(DemoDataCampaignSeedTest, TheLevelsPartsFitTheFuzzTargetsInputs)
{
    // The visual part and the game part (its logic part without the
    // navigation data) seed targets of 65536 and 16384 bytes, each with a
    // leading selector byte and the game part's version byte.
    EXPECT_LE(Tools::LevelVisualBytes(Campaign::LevelVisual()).size() + 1, 65536u);
    Tools::SGameSection game = Campaign::GameSection();
    SToolLogicSection logic = Campaign::LogicSection();
    logic.navigationData.clear();
    game.logicPart = ToolMakeLogicSection(logic);
    EXPECT_LE(Tools::GameSectionBytes(game).size() + 2, 16384u);
}

}  // namespace
