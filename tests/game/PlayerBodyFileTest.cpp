/*
 * Feeds text to ReadPlayerBodyFile and compares the entries that come back, each flattened to one
 * string so that a failed comparison prints readable text. The text comes from the tool's writer,
 * from handwritten snippets and from the character set's own body file, so the writer and the
 * reader are also checked against each other. Two further tests need no file text: one checks the
 * key that an entry derives from its id and gender, the other which resource names are accepted.
 */
#include "game/PlayerBodyFile.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/game/ToolPlayerBodyFile.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace Game::Kv;

// One entry as text: "R id name" or "slot id m|f resource names...".
std::string Describe(const SPlayerBodyEntry& e)
{
    std::string text;
    // A resource entry prints its first name only; its gender and resourceId do not enter the
    // text.
    if (e.slot == kBodyEntryResource) {
        text = "R " + std::to_string(e.id) + " " + e.names[0];
    } else {
        text = std::to_string(e.slot) + " " + std::to_string(e.id) + (e.female ? " f " : " m ") +
               std::to_string(e.resourceId);
        // Slot 1, the head, prints four names and the other slots three. An empty name still
        // prints as [], so a head with an empty fourth name ends in "[c] []".
        for (int i = 0; i < (e.slot == 1 ? 4 : 3); ++i)
            text += " [" + e.names[i] + "]";
    }
    return text;
}

std::vector<std::string> Read(const std::string& text)
{
    std::vector<std::string> out;
    for (const SPlayerBodyEntry& e : ReadPlayerBodyFile(text))
        out.push_back(Describe(e));
    return out;
}

TEST(PlayerBodyFileTest, EntriesAsWritten)
{
    Tools::CToolPlayerBodyFile file;
    file.Resource(7, "m_torso_01.crf")
        .Part("Torso", 40, 'm', 7, {"a_c", "a_n", "a_x"})
        .Part("Torso", 40, 'f', 8, {"b_c", "b_n", "b_x"})
        .Part("Head", 3, 'm', 9, {"h_c", "h_n", "h_x", "h_beard"})
        .Part("Attachment", 41, 'm', 7, {"", "", ""});
    // The leading numbers are slots: Torso is 3, Head 1 and Attachment 7. Entries must come back
    // in the order written, not sorted by slot or id, and three empty names must not drop the
    // attachment.
    const std::vector<std::string> expected = {
        "R 7 m_torso_01.crf",
        "3 40 m 7 [a_c] [a_n] [a_x]",
        "3 40 f 8 [b_c] [b_n] [b_x]",
        "1 3 m 9 [h_c] [h_n] [h_x] [h_beard]",
        "7 41 m 7 [] [] []",
    };
    EXPECT_EQ(Read(file.Text()), expected);
}

TEST(PlayerBodyFileTest, SyntaxCases)
{
    // An empty expected list means that the text yields no entry at all. Most malformed cases put
    // a good entry before or after the bad one, which shows where reading resumes or stops.
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"keywords in any case", "torso 1 m 2 \"a\" \"b\" \"c\"\nTORSO 3 m 2 \"a\" \"b\" \"c\"\nrEsOuRcE 4 \"x\"",
         {"3 1 m 2 [a] [b] [c]", "3 3 m 2 [a] [b] [c]", "R 4 x"}},
        {"every slot keyword",
         "Cap 1 m 0 \"\" \"\" \"\"\nGlasses 2 m 0 \"\" \"\" \"\"\nVest 3 m 0 \"\" \"\" \"\"\n"
         "Legs 4 m 0 \"\" \"\" \"\"\nFeet 5 m 0 \"\" \"\" \"\"",
         {"0 1 m 0 [] [] []", "2 2 m 0 [] [] []", "4 3 m 0 [] [] []", "5 4 m 0 [] [] []", "6 5 m 0 [] [] []"}},
        {"line and block comments between entries",
         "// a line Torso 9 m 9 \"no\" \"no\" \"no\"\n/* a block\n Torso 8 m 8 \"no\" */ Resource 1 \"a\"\n"
         "/**/Resource 2 \"b\" // after\n",
         {"R 1 a", "R 2 b"}},
        {"an unknown keyword skips its line", "Hat 1 m 2 \"a\" \"b\" \"c\" Resource 5 \"x\"\nResource 6 \"y\"",
         {"R 6 y"}},
        {"a line starting with no word is skipped", "# Resource 1 \"a\"\n  \"Resource\" 2 \"b\"\nResource 3 \"c\"",
         {"R 3 c"}},
        {"the gender letter is one character, spaced or not",
         "Torso 1f 2 \"a\" \"b\" \"c\"\nTorso 3   f2 \"a\" \"b\" \"c\"\nTorso 4 x 2 \"a\" \"b\" \"c\"\n"
         "Torso 5 F 2 \"a\" \"b\" \"c\"",
         {"3 1 f 2 [a] [b] [c]", "3 3 f 2 [a] [b] [c]", "3 4 m 2 [a] [b] [c]", "3 5 m 2 [a] [b] [c]"}},
        {"the gender letter may stand on the next line", "Torso 1\nf 2 \"a\" \"b\" \"c\"", {"3 1 f 2 [a] [b] [c]"}},
        {"a head reads a fourth name, other parts do not",
         "Head 1 m 2 \"a\" \"b\" \"c\" \"d\"\nTorso 1 m 2 \"a\" \"b\" \"c\" \"d\"\nResource 3 \"e\"",
         {"1 1 m 2 [a] [b] [c] [d]", "3 1 m 2 [a] [b] [c]", "R 3 e"}},
        {"a head with an empty fourth name", "Head 1 f 2 \"a\" \"b\" \"c\" \"\"", {"1 1 f 2 [a] [b] [c] []"}},
        {"either quote closes a name", "Resource 1 'a\"\nResource 2 \"b c\"", {"R 1 a", "R 2 b c"}},
        {"negative and signed numbers", "Torso -5 m +7 \"a\" \"b\" \"c\"", {"3 -5 m 7 [a] [b] [c]"}},
        {"an entry without its quotes is dropped, reading goes on",
         "Torso 1 m 2 a b c\nResource 3 \"x\"", {"R 3 x"}},
        {"an entry cut short by the end", "Resource 1 \"a\"\nTorso 1 m 2 \"a\" \"b\"", {"R 1 a"}},
        {"cut after the id", "Torso 1", {}},
        {"cut after the gender letter", "Torso 1 f", {}},
        {"an unterminated block comment ends the file", "Resource 1 \"a\" /* Resource 2 \"b\"", {"R 1 a"}},
        {"a name running to the end is taken", "Resource 1 \"abc", {"R 1 abc"}},
        {"empty text", "", {}},
        {"only whitespace and comments", "  \n// x\n/* y */  \n", {}},
    };
    for (const Case& c : cases) {
        // All cases share one assertion, so the trace is what tells which case failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.text), c.expected);
    }
}

TEST(PlayerBodyFileTest, FemaleKeyIsMinusIdMinusTwo)
{
    // A male's key is the id itself. A female's is -id - 2, so 40 gives -42 and 0 gives -2, while
    // -1 maps to itself and -2 to 0. For INT_MAX the result is one below INT_MIN and wraps round
    // to INT_MAX.
    struct Case {
        int32_t id;
        bool female;
        int32_t key;
    } cases[] = {
        {40, false, 40}, {40, true, -42}, {0, true, -2}, {-1, true, -1}, {-2, true, 0}, {INT_MAX, true, INT_MAX},
        // Wraps in 32 bits as the stored keys do.
        {INT_MIN, true, INT_MAX - 1},
    };
    for (const Case& c : cases) {
        SPlayerBodyEntry entry;
        entry.id = c.id;
        entry.female = c.female;
        EXPECT_EQ(entry.Key(), c.key) << c.id << (c.female ? " f" : " m");
    }
}

TEST(PlayerBodyFileTest, ResourceNamesThatStayInTheDataFolder)
{
    // Two dots are refused only as a whole path component, with either slash as separator:
    // "..m_torso.crf" and "a..b\c.crf" pass. The names are not resolved first, so
    // "sub\..\m_torso_01.crf" is refused although it would end up inside the folder. Empty names,
    // a leading slash and a drive letter are refused as well.
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"m_torso_01.crf", true},
        {"sub\\m_torso_01.crf", true},
        {"sub/m_torso_01.crf", true},
        {"..m_torso.crf", true},
        {"a..b\\c.crf", true},
        {"./m_torso_01.crf", true},
        {"", false},
        {"..", false},
        {"..\\secret.crf", false},
        {"../secret.crf", false},
        {"sub\\..\\..\\secret.crf", false},
        {"sub/..", false},
        {"sub\\..\\m_torso_01.crf", false},
        {"\\secret.crf", false},
        {"/etc/passwd", false},
        {"C:\\secret.crf", false},
        {"c:secret.crf", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeResourceName(c.name), c.safe) << c.name;
}

TEST(PlayerBodyFileTest, TheSetsBodyFileNamesEveryOutfitInBothGenders)
{
    const std::vector<SPlayerBodyEntry> entries = ReadPlayerBodyFile(Tools::CharacterBodyFileText());
    size_t resources = 0, male = 0, female = 0;
    for (const SPlayerBodyEntry& e : entries) {
        if (e.slot == kBodyEntryResource) {
            ++resources;
            EXPECT_TRUE(IsSafeResourceName(e.names[0])) << e.names[0];
        } else {
            // The conditional yields the counter itself, so a single increment serves both
            // genders.
            ++(e.female ? female : male);
        }
    }
    // Every part has its model; the two portrait models are found by id.
    EXPECT_EQ(resources, male + female + 2);
    // Equal totals back up the pairing of male and female entries, and the lower bound keeps an
    // empty or truncated file from passing with zero on both sides.
    EXPECT_EQ(male, female);
    EXPECT_GE(male, 11u);
}

}  // namespace
