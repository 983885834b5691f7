#include "ItemTestTable.h"
#include "WorldMapTestSupport.h"

#include "base/BaseExit.h"
#include "base/BaseLog.h"
#include "filesystem/FsFileSystem.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/WorldMap.h"
#include "navigation/NavMesh.h"
#include "navigation/NavPath.h"
#include "tools/ToolWorldMapFiles.h"
#include "tools/navigation/ToolWorldNavMesh.h"

#include "../../support/DiskFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

std::vector<std::string> fileErrors;
std::vector<int32_t> exits;
std::vector<std::string> logMessages;

void RecordError(void*, int32_t code, bool, const std::string& path)
{
    fileErrors.push_back(std::to_string(code) + ":" + path);
}

void RecordExit(int32_t code)
{
    exits.push_back(code);
}

void RecordLog(const std::string& message)
{
    logMessages.push_back(message);
}

CWorldMap FromTexts(const std::string& sectors, const std::string& locations = "")
{
    return CWorldMap("configs\\", SWorldMapTexts{sectors, locations}, nullptr, nullptr);
}

void ExpectRect(const CMatRect& rect, float left, float top, float right, float bottom, const std::string& what)
{
    EXPECT_EQ(rect.left, left) << what;
    EXPECT_EQ(rect.top, top) << what;
    EXPECT_EQ(rect.right, right) << what;
    EXPECT_EQ(rect.bottom, bottom) << what;
}

// A temporary data root with the map's files; file errors, exits and log
// messages are recorded while it lives.
class WorldMapFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-map-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern + "/";
        fileErrors.clear();
        exits.clear();
        logMessages.clear();
        previousExit = BaseSetExitHook(&RecordExit);
        previousLog = BaseSetLogSink(&RecordLog);
        CFsFileSystem::GetInstance()->SetErrorCallback(this, &RecordError);
    }
    void TearDown() override
    {
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
        BaseSetLogSink(previousLog);
        BaseSetExitHook(previousExit);
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    void WriteFixture()
    {
        ASSERT_TRUE(ToolWriteWorldMapFixture(root));
        ASSERT_TRUE(ToolWriteWorldNavMesh(root));
    }

    std::string root;
    BaseExitHook previousExit = nullptr;
    BaseLogSink previousLog = nullptr;
};

}  // namespace

TEST(WorldMapTest, TheSectorFixtureGivesItsSectorsAndSettings)
{
    const CWorldMap map = FromTexts(ToolSectorFileText());
    std::vector<int32_t> ids;
    for (const auto& [id, sector] : map.GetSectors())
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 5, 7, 12}));  // 8 lies behind "//"

    const SWorldSector& hills = *map.FindSector(7);
    EXPECT_EQ(hills.kind, SWorldSector::KIND_COUNTRY);
    EXPECT_EQ(hills.name, "Hills");
    ExpectRect(hills.area, 10, 20, 40, 60, "Hills");
    const CWorldMapSetting& hillsSetting = *map.FindSectorSetting(7);
    EXPECT_FALSE(hillsSetting.IsInitialised());
    EXPECT_EQ(hillsSetting.GetDoors().at(3).lockValue, 7);
    EXPECT_EQ(hillsSetting.GetDoors().at(4).lockValue, -1);
    EXPECT_EQ(hillsSetting.GetContainers().at(1).stacks,
              (std::vector<CItemStack>{{101, 3, 0, 0}, {102, 1, 0, 0}}));

    // Entered twice: the second header wins, both blocks fill one setting.
    const SWorldSector& harbour = *map.FindSector(3);
    EXPECT_EQ(harbour.name, "Harbour");
    EXPECT_EQ(harbour.kind, SWorldSector::KIND_OTHER);
    ExpectRect(harbour.area, 100, 100, 150, 150, "Harbour");
    const CWorldMapSetting& harbourSetting = *map.FindSectorSetting(3);
    EXPECT_EQ(harbourSetting.GetContainers().size(), 1u);
    EXPECT_TRUE(harbourSetting.GetDoors().at(9).startOpen);

    // No block: no setting and an empty area.
    EXPECT_EQ(map.FindSectorSetting(12), nullptr);
    ExpectRect(map.FindSector(12)->area, 0, 0, 0, 0, "Plain");
    EXPECT_EQ(map.FindSector(12)->kind, SWorldSector::KIND_CITY);

    EXPECT_EQ(map.FindSector(5)->name, "Ridge");
    EXPECT_EQ(map.FindSector(5)->kind, SWorldSector::KIND_COUNTRY);
    ExpectRect(map.FindSector(5)->area, 200, 0, 300, 100, "Ridge");
    EXPECT_EQ(map.FindSector(8), nullptr);
}

TEST(WorldMapTest, SectorEntryForms)
{
    struct SCase {
        const char* text;
        std::vector<int32_t> ids;
    };
    const SCase cases[] = {
        {"", {}},
        {"Sector(1, City, \"A\")", {1}},
        {"Sector(1, City, \"A\"", {}},
        {"// Sector(1, City, \"A\")\nSector(2, City, \"B\")", {2}},
        {"/ Sector(1, City, \"A\")", {}},  // one slash skips the line as well
        {"Mountain(1, City, \"A\")\nSector(2, City, \"B\")", {2}},
        // Without its parenthesis the word is passed over, the line read on.
        {"Sector Sector(4, City, \"D\")", {4}},
        {"Sector(1, City, \"A\") { Area 0 0 1 1", {1}},
        {"{ Sector(1, City, \"A\") }\nSector(2, City, \"B\") {}", {2}},
    };
    for (const SCase& c : cases) {
        const CWorldMap map = FromTexts(c.text);
        std::vector<int32_t> ids;
        for (const auto& [id, sector] : map.GetSectors())
            ids.push_back(id);
        EXPECT_EQ(ids, c.ids) << c.text;
    }
}

TEST(WorldMapTest, SectorsAreFoundByPositionAndByName)
{
    const CWorldMap map = FromTexts("Sector(4, City, \"Delta\") { Area 0 0 100 100 }\n"
                                    "Sector(2, Country, \"Bravo\") { Area 50 50 100 100 }\n"
                                    "Sector(9, City, \"bravo\") { Area 500 0 10 10 }");
    struct SCase {
        float x, y;
        int32_t id;  // 0: none
    };
    const SCase cases[] = {
        {60, 60, 2},    // both hold it: the lower id
        {10, 10, 4},
        {100, 10, 0},   // the right edge is outside
        {10, 100, 0},   // and the bottom edge
        {149.9f, 149.9f, 2},
        {505, 5, 9},
    };
    for (const SCase& c : cases) {
        const SWorldSector* found = map.FindSectorAtPosition(CMatVector2(c.x, c.y));
        EXPECT_EQ(found == nullptr ? 0 : found->id, c.id) << c.x << ", " << c.y;
    }
    EXPECT_EQ(map.FindSectorByName("BRAVO")->id, 2);
    EXPECT_EQ(map.FindSectorByName("delta")->id, 4);
    EXPECT_EQ(map.FindSectorByName("Delt"), nullptr);
}

TEST(WorldMapTest, ClockTimeDropsTheDays)
{
    struct SCase {
        uint32_t seconds;
        const char* text;
    };
    const SCase cases[] = {
        {0, "00:00"}, {86400 + 3600 + 60 + 1, "01:01"}, {54000, "15:00"}, {86399, "23:59"}, {4294967295u, "06:28"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CWorldMap::FormatClockTime(c.seconds), c.text) << c.seconds;
}

TEST(WorldMapTest, OnlyInitialisedSettingsAreSaved)
{
    CWorldMap map = FromTexts(ToolSectorFileText(), ToolLocationFileText());
    std::vector<uint8_t> bytes = WorldChunk(map);
    const std::vector<uint8_t> fresh = WorldChunk(map.GetLocations());
    // The locations' chunk, then a count of 0.
    ASSERT_EQ(bytes.size(), 6u + fresh.size() + 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 0, 0}));

    CItemDefinitionTable table;
    FillItemTable(table);
    map.FindSectorSetting(3)->InitialiseContents(table);
    map.FindSectorSetting(5)->InitialiseContents(table);
    map.FindSectorSetting(3)->GetDoor(9).known = true;
    map.GetLocations().FindLocation(2)->ChangeOwner(0, 100, map.GetLocations());

    for (const bool swap : {false, true}) {
        bytes = WorldChunk(map, swap);
        CWorldMap loaded = FromTexts(ToolSectorFileText(), ToolLocationFileText());
        ASSERT_TRUE(ReadWorldChunk(bytes, loaded, swap));
        EXPECT_TRUE(loaded.FindSectorSetting(3)->IsInitialised());
        EXPECT_TRUE(loaded.FindSectorSetting(5)->IsInitialised());
        EXPECT_FALSE(loaded.FindSectorSetting(7)->IsInitialised());
        EXPECT_TRUE(loaded.FindSectorSetting(3)->GetDoors().at(9).known);
        EXPECT_EQ(loaded.FindSectorSetting(3)->GetContainers().at(2).stacks,
                  map.FindSectorSetting(3)->GetContainers().at(2).stacks);
        EXPECT_EQ(loaded.GetLocations().FindLocation(2)->GetOwner(), 0);
        EXPECT_EQ(loaded.GetLocations().FindLocation(2)->GetControl(), 40);
        EXPECT_EQ(WorldChunk(loaded, swap), bytes);
    }
    ExpectEveryCutRefused(WorldChunk(map), [] {
        return std::make_unique<CWorldMap>("configs\\", SWorldMapTexts{ToolSectorFileText(), ToolLocationFileText()},
                                           nullptr, nullptr);
    });
}

TEST(WorldMapTest, ASavedSettingOfASectorWithoutOneIsRefused)
{
    logMessages.clear();
    const BaseLogSink previous = BaseSetLogSink(&RecordLog);
    CWorldMap map = FromTexts("Sector(1, City, \"A\") { Area 0 0 5 5 }");
    CItemDefinitionTable table;
    map.FindSectorSetting(1)->InitialiseContents(table);
    for (const char* other : {"Sector(1, City, \"A\")", "Sector(2, City, \"A\") { Area 0 0 5 5 }"}) {
        CWorldMap loaded = FromTexts(other);
        EXPECT_FALSE(ReadWorldChunk(WorldChunk(map), loaded)) << other;
    }
    BaseSetLogSink(previous);
    ASSERT_EQ(logMessages.size(), 2u);
    EXPECT_NE(logMessages[0].find("sector 1"), std::string::npos);
}

TEST_F(WorldMapFileTest, TheMapReadsItsThreeFilesAndTheWorldMesh)
{
    WriteFixture();
    uint32_t gameTime = 0;
    CRecordingReceiver receiver;
    CWorldEventLog log(gameTime, &receiver);
    CRecordingNetwork network;
    CWorldMap map(root + "configs\\", "main_", &log, &network);
    EXPECT_TRUE(fileErrors.empty());
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(map.GetSectors().size(), 4u);
    EXPECT_EQ(map.GetLocations().GetLocations().size(), 8u);

    // The locations post through the map's log and report to its network.
    map.GetLocations().FindLocation(4)->ChangeOwner(0, 10, map.GetLocations());
    EXPECT_EQ(network.achievements, (std::vector<int32_t>{7}));
    EXPECT_EQ(log.GetEvents().size(), 1u);

    // Map points (x, y) are mesh points (x, 0, y); the road is area 2.
    CNavMesh* mesh = map.GetNavMesh();
    ASSERT_NE(mesh, nullptr);
    CMatVector3 min;
    CMatVector3 max;
    mesh->GetBounds(min, max);
    EXPECT_NEAR(min.x, 0.0f, 8.0f);
    EXPECT_NEAR(max.z, 640.0f, 8.0f);
    EXPECT_EQ(mesh->GetAreaAt(CMatVector3(320.0f, 0.0f, 320.0f), 0), 2);
    EXPECT_EQ(mesh->GetAreaAt(CMatVector3(100.0f, 0.0f, 320.0f), 0), 1);
    EXPECT_TRUE(mesh->IsReachable(CMatVector3(50, 0, 50), CMatVector3(600, 0, 600), 0));
}

TEST_F(WorldMapFileTest, LevelsFindTheirSettingInTheirSectorOrTheirOwnFile)
{
    WriteFixture();
    CWorldMap map(root + "configs\\", "main_", nullptr, nullptr);

    // A sector's level, named in another case.
    const CLevelInfo hills(root, "HILLS", nullptr);
    EXPECT_EQ(&map.GetMapSettingForLevel(hills), map.FindSectorSetting(7));

    // Any other level: its "map_" file, read once and kept by name.
    const CLevelInfo outpost(root, "levels\\outpost.lvl", nullptr);
    CWorldMapSetting& setting = map.GetMapSettingForLevel(outpost);
    ExpectRect(setting.GetArea(), 1, 2, 4, 6, "outpost");
    EXPECT_EQ(setting.GetDoors().size(), 1u);
    EXPECT_EQ(setting.GetDoors().at(2).lockValue, 5);
    EXPECT_EQ(setting.GetContainers().at(6).stacks, (std::vector<CItemStack>{{1, 1, 0, 0}, {2, 2, 0, 0}}));
    setting.GetDoor(2).known = true;
    EXPECT_TRUE(map.LoadMapSetting("outpost").GetDoors().at(2).known);
    EXPECT_TRUE(fileErrors.empty());

    // Level settings are never saved.
    CItemDefinitionTable table;
    setting.InitialiseContents(table);
    const std::vector<uint8_t> bytes = WorldChunk(map);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 0, 0}));

    // A sector without a block is treated as a level of its own.
    const CLevelInfo plain(root, "Plain", nullptr);
    map.GetMapSettingForLevel(plain);
    ASSERT_EQ(fileErrors.size(), 1u);
    EXPECT_NE(fileErrors[0].find("map_Plain.txt"), std::string::npos) << fileErrors[0];
}

TEST_F(WorldMapFileTest, AMissingFileTakesTheFileSystemsErrorPath)
{
    CWorldMap map(root + "configs\\", "main_", nullptr, nullptr);
    ASSERT_EQ(fileErrors.size(), 3u);
    EXPECT_NE(fileErrors[0].find("main_sectors.txt"), std::string::npos);
    EXPECT_NE(fileErrors[1].find("main_locations.txt"), std::string::npos);
    EXPECT_NE(fileErrors[2].find("main_worldnavmesh.nav"), std::string::npos);
    EXPECT_EQ(exits, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_TRUE(map.GetSectors().empty());
    ASSERT_NE(map.GetNavMesh(), nullptr);
    EXPECT_FALSE(map.GetNavMesh()->IsReachable(CMatVector3(1, 0, 1), CMatVector3(2, 0, 2), 0));
}
