#include "ItemTestTable.h"
#include "WorldMapTestSupport.h"

#include "base/UtlScriptParser.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldMapSetting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

CWorldMapSetting Parse(const std::string& text)
{
    CWorldMapSetting setting;
    CUtlScriptParser parser(text);
    CWorldMapSetting::ReadScript(parser, setting);
    return setting;
}

std::vector<CItemStack> Listed(std::vector<std::pair<int16_t, int16_t>> entries)
{
    std::vector<CItemStack> stacks;
    for (const auto& [id, count] : entries)
        stacks.emplace_back(id, count, int16_t(0), int16_t(0));
    return stacks;
}

}  // namespace

TEST(WorldMapSettingTest, AFreshSettingHasTheUnitAreaAndNothingElse)
{
    const CWorldMapSetting setting;
    EXPECT_FALSE(setting.IsInitialised());
    EXPECT_EQ(setting.GetArea().left, 0.0f);
    EXPECT_EQ(setting.GetArea().top, 0.0f);
    EXPECT_EQ(setting.GetArea().right, 1.0f);
    EXPECT_EQ(setting.GetArea().bottom, 1.0f);
    EXPECT_TRUE(setting.GetDoors().empty());
    EXPECT_TRUE(setting.GetContainers().empty());
}

TEST(WorldMapSettingTest, AreaIsPositionAndSize)
{
    struct SCase {
        const char* text;
        float left, top, right, bottom;
    };
    const SCase cases[] = {
        {"Area 10 20 30 40", 10, 20, 40, 60},
        {"area -5 2.5 1e1 0.5", -5, 2.5f, 5, 3},
        {"Area 1 1 1 1\nArea 7 8 2 2", 7, 8, 9, 10},  // the last one wins
        {"// Area 1 1 1 1", 0, 0, 1, 1},
        {"/ Area 1 1 1 1\nBogus Area 3 4 5 6", 3, 4, 8, 10},  // one slash skips the line too
    };
    for (const SCase& c : cases) {
        const CWorldMapSetting setting = Parse(c.text);
        EXPECT_EQ(setting.GetArea().left, c.left) << c.text;
        EXPECT_EQ(setting.GetArea().top, c.top) << c.text;
        EXPECT_EQ(setting.GetArea().right, c.right) << c.text;
        EXPECT_EQ(setting.GetArea().bottom, c.bottom) << c.text;
    }
}

TEST(WorldMapSettingTest, DoorsTakeOpenLockAndExtraWithTheLockOnlyForClosedDoors)
{
    struct SCase {
        const char* text;
        int32_t number;
        bool startOpen;
        int32_t lock;
        int32_t extra;
    };
    const SCase cases[] = {
        {"Door 1 { 1 7 3 }", 1, true, -1, 3},   // open: the lock stays
        {"Door 1 { 0 7 3 }", 1, false, 7, 3},
        {"Door 2 { 0 }", 2, false, -1, -1},     // missing numbers leave the defaults
        {"Door 3", 3, false, -1, -1},           // no block: created with the defaults
        {"Door 4\n{\n 0\n 9\n}", 4, false, 9, -1},
        {"Door 5 { 0 4 } Door 5 { 1 }", 5, true, 4, -1},  // a second entry changes the same door
        {"Door -6 { 2 1 1 }", -6, true, -1, 1},
        {"Door 7 { 0 4 3 } Door 7 { 0 x 5 }", 7, false, 4, 3},  // a word is no number: the rest is missing
        {"Door 8 { 1 } Door 8 { - x }", 8, true, -1, -1},
    };
    for (const SCase& c : cases) {
        const CWorldMapSetting setting = Parse(c.text);
        ASSERT_EQ(setting.GetDoors().count(c.number), 1u) << c.text;
        const SWorldDoorState& door = setting.GetDoors().at(c.number);
        EXPECT_EQ(door.startOpen, c.startOpen) << c.text;
        EXPECT_EQ(door.lockValue, c.lock) << c.text;
        EXPECT_EQ(door.extraValue, c.extra) << c.text;
        EXPECT_FALSE(door.known) << c.text;
    }
}

TEST(WorldMapSettingTest, AnEntryWithoutANumberTakesThePreviousOne)
{
    const CWorldMapSetting setting = Parse("Container 4 { 10 }\nDoor { 0 8 }\nContainer { 11 }");
    ASSERT_EQ(setting.GetDoors().size(), 1u);
    EXPECT_EQ(setting.GetDoors().at(4).lockValue, 8);
    ASSERT_EQ(setting.GetContainers().size(), 1u);
    EXPECT_EQ(setting.GetContainers().at(4).stacks, Listed({{10, 1}, {11, 1}}));

    // A sign without digits is no number either.
    const CWorldMapSetting signed_ = Parse("Container 4 { 10 }\nDoor - { 0 9 }");
    ASSERT_EQ(signed_.GetDoors().size(), 1u);
    EXPECT_EQ(signed_.GetDoors().count(4), 1u);
}

TEST(WorldMapSettingTest, ContainerEntriesAreIdsWithOptionalCounts)
{
    struct SCase {
        const char* text;
        std::vector<std::pair<int16_t, int16_t>> entries;
    };
    const SCase cases[] = {
        {"Container 1 { 101 3, 102 }", {{101, 3}, {102, 1}}},
        {"Container 1 {\n 101 3\n 102\n 103 2, 104 }", {{101, 3}, {102, 1}, {103, 2}, {104, 1}}},
        {"Container 1 { 101, 102 5 }", {{101, 1}, {102, 5}}},
        {"Container 1 { }", {}},
        // The list ends at the first entry that is no number...
        {"Container 1 { 101, x 5, 102 }", {{101, 1}}},
        // ...and loses the entry at hand when its line goes on wrongly.
        {"Container 1 { 101 3, 102 junk\n 103 }", {{101, 3}}},
        {"Container 1 { 101 3 4, 102 }", {}},
        {"Container 1 { 101 3 x }", {}},
    };
    for (const SCase& c : cases) {
        const CWorldMapSetting setting = Parse(c.text);
        ASSERT_EQ(setting.GetContainers().count(1), 1u) << c.text;
        EXPECT_EQ(setting.GetContainers().at(1).stacks, Listed(c.entries)) << c.text;
    }
}

TEST(WorldMapSettingTest, TextsWithoutEntriesEndAndChangeNothing)
{
    for (const char* text : {"", "{{{", "}", "Door", "Container 3 {", "Door 2 { 1 7", "( , ) \"x", "/", "/*"}) {
        const CWorldMapSetting setting = Parse(text);
        EXPECT_EQ(setting.GetArea().right, 1.0f) << text;
        EXPECT_LE(setting.GetDoors().size() + setting.GetContainers().size(), 1u) << text;
    }
}

TEST(WorldMapSettingTest, TheFirstVisitExpandsListedItemsIntoStacks)
{
    CItemDefinitionTable table;
    FillItemTable(table);
    CWorldMapSetting setting;
    // Ammunition and drinks stack by their stack size; weapons and tools one by one.
    setting.GetContainer(1).stacks = Listed({{kRifleAmmo, 120}, {kUnknown, 3}, {kRifle, 2}});
    setting.GetContainer(2).stacks = Listed({{kVest, 1}, {kGrenade, 2}, {kDrink, 25}, {kKnife, 0}, {kCoin, -3}});

    EXPECT_TRUE(setting.InitialiseContents(table));
    EXPECT_TRUE(setting.IsInitialised());
    const int16_t ammoStack = table.Find(kRifleAmmo)->stackSize;
    ASSERT_EQ(ammoStack, 50);
    EXPECT_EQ(setting.GetContainers().at(1).stacks,
              (std::vector<CItemStack>{{kRifleAmmo, 50, 0, 0}, {kRifleAmmo, 50, 0, 0}, {kRifleAmmo, 20, 0, 0},
                                       {kRifle, 1, 50, 0}, {kRifle, 1, 50, 0}}));
    EXPECT_EQ(setting.GetContainers().at(2).stacks,
              (std::vector<CItemStack>{{kVest, 1, 100, 0}, {kGrenade, 1, 0, 2}, {kGrenade, 1, 0, 2},
                                       {kDrink, 10, 0, 0}, {kDrink, 10, 0, 0}, {kDrink, 5, 0, 0}}));

    // Only once: the expanded stacks are not expanded again.
    EXPECT_FALSE(setting.InitialiseContents(table));
    EXPECT_EQ(setting.GetContainers().at(1).stacks.size(), 5u);
}

TEST(WorldMapSettingTest, TenItemsOfStackSizeFourAndStackSizesThatCannotCount)
{
    CItemDefinitionTable table;
    SItemConsumableData four = SItemConsumableData::Defaults(0);
    four.stackSize = 4;
    table.Register(5, CreateConsumableDefinition(5, four));
    // A weapon the data gave no stack size.
    auto weapon = CreateWeaponDefinition(6, 0, SItemWeaponData::Defaults(1));
    weapon->stackSize = 0;
    table.Register(6, std::move(weapon));

    CWorldMapSetting setting;
    setting.GetContainer(1).stacks = Listed({{5, 10}, {6, 3}});
    ASSERT_TRUE(setting.InitialiseContents(table));
    std::vector<int16_t> counts;
    for (const CItemStack& stack : setting.GetContainers().at(1).stacks)
        counts.push_back(stack.count);
    EXPECT_EQ(counts, (std::vector<int16_t>{4, 4, 2, 1, 1, 1}));
}

TEST(WorldMapSettingTest, TheChunkRoundTripsAndMarksTheSettingInitialised)
{
    CWorldMapSetting setting = Parse("Area 5 6 7 8\nDoor 3 { 0 12 4 }\nDoor -1 { 1 }\nContainer 9 { 20 7, 1 }");
    setting.GetDoor(3).known = true;
    setting.GetExplosivesSpot(11) = 1;
    setting.GetExplosivesSpot(12);
    setting.GetContainer(9).state = 3;
    setting.GetContainer(9).known = true;
    setting.GetItemPiles().push_back({CMatVector3(1.5f, -2.0f, 3.25f), {{20, 4, 0, 0}, {1, 1, 44, 0}}, 2, true});
    setting.GetItemPiles().push_back({CMatVector3(), {}, 0, false});
    setting.GetMines().push_back({CMatVector3(7.0f, 0.5f, -9.0f), true, 4});

    for (const bool swap : {false, true}) {
        const std::vector<uint8_t> bytes = WorldChunk(setting, swap);
        CWorldMapSetting loaded = Parse("Door 77 {1}\nContainer 78 { 1 }");
        ASSERT_TRUE(ReadWorldChunk(bytes, loaded, swap));
        EXPECT_TRUE(loaded.IsInitialised());
        EXPECT_EQ(loaded.GetArea().left, 5.0f);
        EXPECT_EQ(loaded.GetArea().bottom, 14.0f);
        ASSERT_EQ(loaded.GetDoors().size(), 2u);  // door 77 and container 78 are gone
        EXPECT_TRUE(loaded.GetDoors().at(3).known);
        EXPECT_EQ(loaded.GetDoors().at(3).lockValue, 12);
        EXPECT_EQ(loaded.GetDoors().at(3).extraValue, 4);
        EXPECT_TRUE(loaded.GetDoors().at(-1).startOpen);
        EXPECT_EQ(loaded.GetExplosivesSpots(), (CWorldMapSetting::SpotMap{{11, 1}, {12, 0}}));
        ASSERT_EQ(loaded.GetContainers().size(), 1u);
        EXPECT_EQ(loaded.GetContainers().at(9).stacks, Listed({{20, 7}, {1, 1}}));
        EXPECT_EQ(loaded.GetContainers().at(9).state, 3);
        EXPECT_TRUE(loaded.GetContainers().at(9).known);
        ASSERT_EQ(loaded.GetItemPiles().size(), 2u);
        EXPECT_EQ(loaded.GetItemPiles()[0].position.z, 3.25f);
        EXPECT_EQ(loaded.GetItemPiles()[0].stacks, setting.GetItemPiles()[0].stacks);
        EXPECT_EQ(loaded.GetItemPiles()[0].state, 2);
        EXPECT_TRUE(loaded.GetItemPiles()[0].known);
        ASSERT_EQ(loaded.GetMines().size(), 1u);
        EXPECT_EQ(loaded.GetMines()[0].position.x, 7.0f);
        EXPECT_EQ(loaded.GetMines()[0].faction, 4);
        EXPECT_TRUE(loaded.GetMines()[0].known);
        // The same bytes again: nothing was lost or reordered.
        EXPECT_EQ(WorldChunk(loaded, swap), bytes);
    }
}

TEST(WorldMapSettingTest, TheStoredLayoutIsFieldByField)
{
    CWorldMapSetting setting = Parse("Area 0 0 1 1\nDoor 2 { 0 5 6 }\nContainer 3 { 20 7 }");
    const std::vector<uint8_t> bytes = WorldChunk(setting);
    // Header 6, area 16, doors 4 + 14, spots 4, containers 4 + 13 + 8, piles 4, mines 4.
    ASSERT_EQ(bytes.size(), 6u + 16u + 18u + 4u + 25u + 4u + 4u);
    const std::vector<uint8_t> door(bytes.begin() + 26, bytes.begin() + 40);
    EXPECT_EQ(door, (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}));
    // Stack order on disk: id, count, charges, condition.
    const std::vector<uint8_t> stack(bytes.begin() + 61, bytes.begin() + 69);
    EXPECT_EQ(stack, (std::vector<uint8_t>{20, 0, 7, 0, 0, 0, 0, 0}));
}

TEST(WorldMapSettingTest, CutOrOverCountedChunksAreRefused)
{
    CWorldMapSetting setting = Parse("Door 3 { 0 12 4 }\nContainer 9 { 20 7, 1 }");
    setting.GetExplosivesSpot(1) = 1;
    setting.GetItemPiles().push_back({CMatVector3(1, 2, 3), {{20, 4, 0, 0}}, 2, true});
    setting.GetMines().push_back({CMatVector3(), false, 2});
    const std::vector<uint8_t> bytes = WorldChunk(setting);
    ExpectEveryCutRefused(bytes, [] { return std::make_unique<CWorldMapSetting>(); });

    // A door count that the body cannot hold.
    std::vector<uint8_t> overCounted = bytes;
    overCounted[22] = 0xFF;
    overCounted[23] = 0xFF;
    CWorldMapSetting loaded;
    EXPECT_FALSE(ReadWorldChunk(overCounted, loaded));
}
