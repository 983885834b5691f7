// The readable source of built-in texts: language blocks in their order, each
// giving every id once, and the line that breaks a rule named in the error.
#include "tools/ToolTextTableWriter.h"
#include "tools/ui/ToolKeyNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One source covers the loose parts of the format: a comment line, a CRLF ending, a blank line and
// ids out of order.
TEST(UIKeyNameSourceTest, BlocksInOrderWithEveryIdOnce)
{
    const std::vector<std::string> languages = {"eng", "ger"};
    std::vector<SToolLanguageBlock> blocks;
    std::string error;
    ASSERT_TRUE(ToolParseTextBlocks("# names\r\n[eng]\n1\tOne\n0\tZero\n\n[ger]\n0\tNull\n1\tEins \xc3\xbc\n", languages,
                                    2, blocks, error))
        << error;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].code, "eng");
    ASSERT_EQ(blocks[0].entries.size(), 2u);
    // Entries stay in the order written, so id 1 precedes id 0 here.
    EXPECT_EQ(blocks[0].entries[0].first, 1u);
    EXPECT_EQ(blocks[0].entries[0].second, u"One");
    EXPECT_EQ(blocks[1].code, "ger");
    // The two UTF-8 bytes C3 BC become the single unit U+00FC.
    EXPECT_EQ(blocks[1].entries[1].second, u"Eins \u00fc");
}

TEST(UIKeyNameSourceTest, ABrokenSourceNamesItsLine)
{
    const std::vector<std::string> languages = {"eng", "ger"};
    struct SCase {
        const char* source;
        const char* error;
    } cases[] = {
        {"0\tZero\n", "line 1: text before the first language"},
        {"[ger]\n", "line 1: language ger out of order"},
        {"[eng]\n[ger]\n[fra]\n", "line 3: language fra out of order"},
        {"[eng\n", "line 1: a language line reads [code]"},
        {"[eng]\n0 Zero\n", "line 2: a text line reads id, tab, text"},
        {"[eng]\n\tZero\n", "line 2: a text line reads id, tab, text"},
        {"[eng]\nx\tZero\n", "line 2: the id is not a number"},
        {"[eng]\n2\tTwo\n", "line 2: id 2 beyond 1"},
        {"[eng]\n0\tZero\n0\tNull\n", "line 3: id 0 given twice"},
        {"[eng]\n0\tZero\n1\tOne\n", "line 3: expected 2 languages, found 1"},
        {"[eng]\n0\tZero\n[ger]\n0\tNull\n1\tEins\n", "line 5: eng lacks texts"},
    };
    for (const SCase& c : cases) {
        std::vector<SToolLanguageBlock> blocks;
        std::string error;
        EXPECT_FALSE(ToolParseTextBlocks(c.source, languages, 2, blocks, error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
        // A failed parse hands back no blocks, not even those read before the bad line.
        EXPECT_TRUE(blocks.empty()) << c.source;
    }
}

TEST(UIKeyNameSourceTest, KeyNamesNeedAllSevenLanguages)
{
    std::vector<SToolLanguageBlock> blocks;
    std::string error;
    // The block also lacks its texts, but the language count is what gets reported.
    EXPECT_FALSE(ToolParseKeyNames("[eng]\n", blocks, error));
    EXPECT_EQ(error, "line 1: expected 7 languages, found 1");
}
