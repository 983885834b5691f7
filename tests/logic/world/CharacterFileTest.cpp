/*
 * Checks how character, quest and perception texts become tables, both from strings and from files
 * in a temporary data root. A reader keeps what it can use, logs what it cannot and reports the
 * trouble through its return value. The database constructed on a root reads its files at once, so
 * the fixtures must be on disk before it. Prices come later, once the item table is filled. Log
 * messages, file errors and exits are collected by the fixture, which lets the tests examine
 * failures that would otherwise end the program.
 */
#include "ItemTestTable.h"

#include "game/ItemDescriptionSets.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/PerceptionNoise.h"
#include "tools/ToolCharacterFiles.h"

#include "tests/support/RecordedDataRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

// A temporary data root; log messages, file errors and exits are recorded
// while it lives.
class CharacterFileTest : public CRecordedDataRootTest {};

}  // namespace

TEST_F(CharacterFileTest, TheFixtureGivesItsTemplatesWithTheirDefaults)
{
    CCharacterDatabase database;
    // False only says that something in the text was wrong. The usable templates are registered
    // all the same.
    EXPECT_FALSE(database.ReadCharacterText(ToolCharacterFileText(), "characters.txt"));
    // Broken keeps everything but its relation entry of index 2; Stray
    // (faction 9) is left out whole; Unquoted is no block.
    EXPECT_EQ(database.GetTemplateCount(), 5u);
    for (const char* absent : {"Stray", "Unquoted"})
        EXPECT_EQ(database.FindTemplate(absent), nullptr) << absent;
    // Stray and Broken are each reported, in the order of the text, whereas Unquoted is passed
    // over without a message. The assertion protects the indexing that follows.
    ASSERT_EQ(logMessages.size(), 2u);
    EXPECT_NE(logMessages[0].find("Broken"), std::string::npos);
    EXPECT_NE(logMessages[0].find("Likes"), std::string::npos);
    EXPECT_NE(logMessages[1].find("Stray"), std::string::npos);
    const SCharacterTemplate* broken = database.FindTemplate("Broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->faction, 2);
    EXPECT_EQ(broken->values[2], 44);
    // Only the entry of index 2 is lost. The valid one at index 1 stays, so one bad relation does
    // not cost the character its others.
    const std::string brokenRelations[6] = {"", "Gunner", "", "", "", ""};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(broken->relations[i], brokenRelations[i]) << i;

    const SCharacterTemplate* gunner = database.FindTemplate("Gunner");
    ASSERT_NE(gunner, nullptr);
    EXPECT_EQ(gunner->faction, 0);
    const int32_t values[] = {70, 65, 60, 50, 40, 60, 55, 75, 55, 55, 55};
    for (int32_t i = 0; i <= 10; ++i)
        EXPECT_EQ(gunner->values[i], values[i]) << i;
    EXPECT_EQ(gunner->values[SCharacterTemplate::VALUE_HIRING_FEE], 1000);
    EXPECT_EQ(gunner->values[SCharacterTemplate::VALUE_LEVEL], 1);
    EXPECT_EQ(gunner->values[SCharacterTemplate::VALUE_XP_FOR_KILLING], 100);
    EXPECT_EQ(gunner->values[SCharacterTemplate::VALUE_RECRUIT_ACHIEVEMENT], 2);
    EXPECT_EQ(gunner->values[SCharacterTemplate::VALUE_UNLOCK_TRADER], 1);
    EXPECT_EQ(gunner->values[SCharacterTemplate::VALUE_TRADER_MONEY], 400);
    EXPECT_EQ(gunner->values[17], 12);  // Portrait
    EXPECT_EQ(gunner->values[16], 7);   // VoiceType
    EXPECT_EQ(gunner->values[19], -1);  // TextIndex, absent
    // The id 999 has no item behind it but is kept, as reading does not check items. Pricing deals
    // with it later.
    EXPECT_EQ(gunner->items, std::vector<int16_t>({1, 999}));
    EXPECT_EQ(gunner->tradeItems, std::vector<int16_t>({20}));
    EXPECT_EQ(gunner->attachments, std::vector<int32_t>({4, 9}));
    EXPECT_EQ(gunner->npcType, 2);
    EXPECT_EQ(gunner->gender, 1);
    EXPECT_EQ(gunner->skinColor, 3);
    // The fourth trait is ignored; trait names ignore case.
    EXPECT_EQ(gunner->traits, std::vector<int32_t>({TRAIT_RUNNER, TRAIT_LONER, TRAIT_NUDIST}));
    // The six places are fixed, and one without a name holds an empty string, so the position
    // tells what kind of relation it is.
    const std::string relations[6] = {"Hound", "", "", "Civilian", "Medic", ""};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(gunner->relations[i], relations[i]) << i;

    const SCharacterTemplate* medic = database.FindTemplate("Medic");
    ASSERT_NE(medic, nullptr);
    EXPECT_EQ(medic->faction, 1);
    EXPECT_EQ(medic->values[SCharacterTemplate::VALUE_LEVEL], 4);
    EXPECT_EQ(medic->values[SCharacterTemplate::VALUE_XP_FOR_KILLING], 250);
    // A trait can be stored as TRAIT_UNKNOWN instead of being dropped, so the list is not empty
    // here.
    EXPECT_EQ(medic->traits, std::vector<int32_t>({TRAIT_UNKNOWN}));

    const SCharacterTemplate* civilian = database.FindTemplate("Civilian");
    ASSERT_NE(civilian, nullptr);
    const SCharacterTemplate defaults;
    for (int32_t i = 0; i < SCharacterTemplate::VALUE_COUNT; ++i) {
        // The recruit achievement is the one value expected as -1 here regardless of the
        // template's default; the others must equal a template made in code.
        const int32_t expected = i == SCharacterTemplate::VALUE_RECRUIT_ACHIEVEMENT ? -1 : defaults.values[i];
        EXPECT_EQ(civilian->values[i], expected) << i;
    }
    EXPECT_EQ(civilian->faction, 5);
    EXPECT_EQ(database.FindTemplate("Hound")->gender, 2);
}

// A header that does not have the expected form costs only its own block, and reading goes on with
// the next one. The keyword ignores case, spaces are free and either kind of quote will do.
TEST_F(CharacterFileTest, HeadersOfAnotherFormAreSkipped)
{
    struct SCase {
        const char* text;
        std::vector<std::string> names;
    };
    // In turn the broken headers lack the opening bracket, the comma and the opening brace, and B
    // is still found each time. Bad relation entries inside a block leave the character itself in
    // place, and two blocks of one name count as one.
    const SCase cases[] = {
        {"", {}},
        {"Character(\"A\", 1) { Strength 5 }", {"A"}},
        {"character ( 'A' , 2 ) {\n}\nCharacter(\"B\", 3) {}", {"A", "B"}},
        {"Character \"A\", 1) {}\nCharacter(\"B\", 1) {}", {"B"}},
        {"Character(\"A\" 1) {}\nCharacter(\"B\", 1) {}", {"B"}},
        {"Character(\"A\", 1) Strength 5\nCharacter(\"B\", 1) {}", {"B"}},
        {"Character(\"A\", 1) { Strength 5", {}},          // the block never closes
        {"/* Character(\"A\", 1) {} */ Character(\"B\", 1) {}", {"B"}},
        {"Character(\"A\", 1) { Likes 1 \"B\" Hates -1 \"C\" }\nCharacter(\"D\", 0) {}", {"A", "D"}},
        {"Character(\"A\", 1) { Likes 2 \"Nobody\" }", {"A"}},
        {"Character(\"A\", 1) { Level 7 }\nCharacter(\"A\", 2) { Level 9 }", {"A"}},
    };
    for (const SCase& c : cases) {
        CCharacterDatabase database;
        database.ReadCharacterText(c.text, "text");
        // The count is compared as well as the names, so a template that should have been skipped
        // cannot slip in unnoticed.
        EXPECT_EQ(database.GetTemplateCount(), c.names.size()) << c.text;
        for (const std::string& name : c.names)
            EXPECT_NE(database.FindTemplate(name), nullptr) << c.text << " / " << name;
    }
    // The second block of the same name wins, so the level is 9 and not 7.
    CCharacterDatabase twice;
    twice.ReadCharacterText("Character(\"A\", 1) { Level 7 }\nCharacter(\"A\", 2) { Level 9 }", "text");
    EXPECT_EQ(twice.FindTemplate("A")->values[SCharacterTemplate::VALUE_LEVEL], 9);
}

TEST_F(CharacterFileTest, TemplatesArePricedByTheirStartingItems)
{
    CCharacterDatabase database;
    database.ReadCharacterText(ToolCharacterFileText(), "characters.txt");
    // The table is filled only after the text was read, which works because reading stores bare
    // item ids and PriceTemplates resolves them.
    FillItemTable(database.GetItemTable());
    database.PriceTemplates();
    // The rifle at 1505 and an unknown id.
    const SCharacterTemplate* gunner = database.FindTemplate("Gunner");
    EXPECT_EQ(gunner->values[SCharacterTemplate::VALUE_EQUIPMENT_VALUE], 1505);
    // The fee of 1000 plus the rifle; item 999 adds nothing.
    EXPECT_EQ(gunner->values[SCharacterTemplate::VALUE_HIRING_COST], 2505);
}

// Runs the order used with real files: the constructor reads quests and characters, then loading
// the item descriptions fills the item table and brings the prices, with no call of PriceTemplates
// here.
TEST_F(CharacterFileTest, TheDatabaseReadsItsFileBeforeTheItemFilesPriceIt)
{
    ASSERT_TRUE(ToolWriteCharacterFixture(root));
    ASSERT_TRUE(ToolWriteItemDescriptionFixture(root));
    CCharacterDatabase database(root);
    ASSERT_EQ(database.GetTemplateCount(), 5u);
    // The main quests of the fixture, 40 once.
    EXPECT_EQ(database.GetQuestDefinitions().size(), 4u);
    Game::Kv::LoadItemDescriptions(root, database);
    EXPECT_TRUE(fileErrors.empty());
    EXPECT_EQ(database.FindTemplate("Gunner")->values[SCharacterTemplate::VALUE_HIRING_COST], 1000 + 1505);
    // A full medikit (200) and a vest (310).
    EXPECT_EQ(database.FindTemplate("Medic")->values[SCharacterTemplate::VALUE_EQUIPMENT_VALUE], 510);
}

// The root is empty, so both files fail. As the exit is only recorded, the constructor carries on
// after the first failure, and two errors and two exits with code 1 are collected.
TEST_F(CharacterFileTest, AMissingFileGoesToTheFileSystemsErrorPath)
{
    CCharacterDatabase database(root);
    EXPECT_EQ(database.GetTemplateCount(), 0u);
    EXPECT_TRUE(database.GetQuestDefinitions().empty());
    // The quests are read first.
    ASSERT_EQ(fileErrors.size(), 2u);
    EXPECT_NE(fileErrors[0].find("main_quests.txt"), std::string::npos);
    EXPECT_NE(fileErrors[1].find("characters.txt"), std::string::npos);
    EXPECT_EQ(exits, std::vector<int32_t>({1, 1}));
}

TEST_F(CharacterFileTest, NoiseLinesFillTheTableInOrder)
{
    SNoiseTable table;
    // The numbers in the text are percentages and are stored as fractions.
    EXPECT_TRUE(ReadPerceptionNoiseText(ToolPerceptionFileText(), "perception.txt", table));
    EXPECT_FLOAT_EQ(table.noise[0], 0.2f);
    EXPECT_FLOAT_EQ(table.noise[1], 0.55f);
    // Entries without a line keep their 0.
    for (int32_t i = 2; i < SNoiseTable::ENTRY_COUNT; ++i)
        EXPECT_EQ(table.noise[i], 0.0f) << i;

    // A last line closed by the end of the text still counts.
    SNoiseTable last;
    EXPECT_TRUE(ReadPerceptionNoiseText("Noise(5)\nNoise(150)", "perception.txt", last));
    // 150 becomes 1.5, so values above 100 are not cut off at 1.
    EXPECT_FLOAT_EQ(last.noise[1], 1.5f);

    // The character fixture also writes the perception file, so the same text is read here by way
    // of the disk.
    ASSERT_TRUE(ToolWriteCharacterFixture(root));
    SNoiseTable fromDisk;
    EXPECT_TRUE(ReadPerceptionNoise(root, fromDisk));
    EXPECT_FLOAT_EQ(fromDisk.noise[1], 0.55f);
}

// The text has more lines than the table has entries. The first ones must stay in place, so entry
// i holds (i + 1) / 100, and the surplus makes the call return false with a single message.
TEST_F(CharacterFileTest, NoiseLinesBeyondTheTableAreNotStored)
{
    std::string text;
    for (int32_t i = 1; i <= 25; ++i)
        text += "Noise(" + std::to_string(i) + ")\n";
    SNoiseTable table;
    EXPECT_FALSE(ReadPerceptionNoiseText(text, "perception.txt", table));
    for (int32_t i = 0; i < SNoiseTable::ENTRY_COUNT; ++i)
        EXPECT_FLOAT_EQ(table.noise[i], float(i + 1) * 0.01f) << i;
    EXPECT_EQ(logMessages.size(), 1u);
}
