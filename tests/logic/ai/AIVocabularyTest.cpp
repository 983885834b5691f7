// The AI's vocabularies and its template file: blocks in file order with
// their defaults, damaged blocks and unknown lines skipped, and a missing
// file that costs nothing but a log line.
#include "logic/ai/AIVocabulary.h"
#include "tools/ToolAITemplateFiles.h"

#include "tests/support/RecordedDataRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

class AITemplateFileTest : public CRecordedDataRootTest {};

void ExpectTemplate(const SAITemplate& record, const char* name, int32_t attack, int32_t berserk, int32_t grenade,
                    int32_t callHelp, float cover)
{
    EXPECT_EQ(record.name, name);
    EXPECT_EQ(record.attack, attack) << name;
    EXPECT_EQ(record.berserk, berserk) << name;
    EXPECT_EQ(record.grenade, grenade) << name;
    EXPECT_EQ(record.callHelp, callHelp) << name;
    EXPECT_FLOAT_EQ(record.coverOverTime, cover) << name;
}

}  // namespace

TEST(AIVocabularyTest, NameTablesHoldEveryCodeInOrder)
{
    EXPECT_STREQ(kAIRoleNames[1], "BuldingDefender");
    EXPECT_STREQ(kAIRoleNames[7], "Child");
    EXPECT_STREQ(kAIBehaviourNames[10], "Run To/From");
    EXPECT_STREQ(kAIBehaviourNames[25], "EvadeOtherPlayer");
    EXPECT_STREQ(kAIAlertStateNames[10], "FollowingSharedCommand");
    EXPECT_STREQ(kAIAlertStateNames[11], "EnemyContact");
}

TEST_F(AITemplateFileTest, BlocksComeInFileOrderAndDamagedOnesAreSkipped)
{
    ASSERT_TRUE(ToolWriteAITemplateFile(root, ToolAITemplateFileText()));
    const std::vector<SAITemplate> templates = LoadAITemplates(root);
    ASSERT_EQ(templates.size(), 2u);
    ExpectTemplate(templates[0], "Soldier", 70, 10, 10, 10, 2.5f);
    ExpectTemplate(templates[1], "Soldier", 50, 10, 10, 10, 1.0f);
    EXPECT_TRUE(fileErrors.empty());
    EXPECT_TRUE(exits.empty());
}

TEST_F(AITemplateFileTest, EmptyFileGivesNoTemplates)
{
    ASSERT_TRUE(ToolWriteAITemplateFile(root, ""));
    EXPECT_TRUE(LoadAITemplates(root).empty());
    EXPECT_TRUE(exits.empty());
}

// Nothing decides by the templates: a missing file is no reason to end the
// program.
TEST_F(AITemplateFileTest, MissingFileGivesNoTemplatesAndALogLine)
{
    EXPECT_TRUE(LoadAITemplates(root).empty());
    EXPECT_TRUE(exits.empty());
    ASSERT_EQ(logMessages.size(), 1u);
    EXPECT_NE(logMessages[0].find("templatesAIdescription.txt"), std::string::npos);
}

TEST(AITemplateTextTest, KeysAndForms)
{
    struct SCase {
        const char* text;
        size_t count;
        int32_t attack;     // of the last record
        int32_t callHelp;
        float cover;
    };
    const SCase cases[] = {
        // Every key, in any case, with signs; "Path" loses its line only.
        {"Template('A'){ ATTACK -5 berserk 1 Grenade 2 callhelp +3\nPath p q Attack 9\nCoverOverTime 0.25 }", 1, -5,
         3, 0.25f},
        // Comments wherever blanks may stand.
        {"/* c */ Template /* c */ ( 'A' ) // c\n { Attack 7 // Attack 8\n }", 1, 7, 10, 1.0f},
        // Nested braces belong to the body.
        {"Template('A') { { Attack 4 } }\nTemplate('B') { CallHelp 6 }", 2, 50, 6, 1.0f},
        // Unquoted name, missing brace: not taken; the next line is read.
        {"Template(A) { Attack 1 }\nTemplate('B') { Attack 2 }", 1, 2, 10, 1.0f},
        {"Template('A') Attack 1\nTemplate('B') { Attack 3 }", 1, 3, 10, 1.0f},
        // A body that never closes is no block.
        {"Template('A') { Attack 1", 0, 0, 0, 0.0f},
        // Stray characters lose their line, not the file.
        {"}}}\n@@ Template('A') {}\nTemplate('B') { Attack 11 }", 1, 11, 10, 1.0f},
        {"no templates here\n", 0, 0, 0, 0.0f},
    };
    for (const SCase& c : cases) {
        const std::vector<SAITemplate> templates = ReadAITemplatesText(c.text);
        ASSERT_EQ(templates.size(), c.count) << c.text;
        if (c.count == 0)
            continue;
        EXPECT_EQ(templates.back().attack, c.attack) << c.text;
        EXPECT_EQ(templates.back().callHelp, c.callHelp) << c.text;
        EXPECT_FLOAT_EQ(templates.back().coverOverTime, c.cover) << c.text;
    }
}

TEST(AITemplateTextTest, WrittenBlocksReadBack)
{
    const std::string text = ToolAITemplateText({{"Guard", {"Attack 80", "Grenade 0", "CoverOverTime 3.5"}},
                                                 {"Coward", {"Berserk 0", "CallHelp 90"}}});
    const std::vector<SAITemplate> templates = ReadAITemplatesText(text);
    ASSERT_EQ(templates.size(), 2u);
    ExpectTemplate(templates[0], "Guard", 80, 10, 0, 10, 3.5f);
    ExpectTemplate(templates[1], "Coward", 50, 0, 10, 90, 1.0f);
}
