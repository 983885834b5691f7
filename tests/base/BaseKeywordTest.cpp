// Keyword tables: lookup without regard to ASCII case, first match wins, the
// end row is never compared.
#include "base/BaseKeyword.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(BaseKeyword, LooksUpWordsIgnoringAsciiCase)
{
    const SBaseKeyword table[] = {
        {"axis", 0x61786973},  // four-character code, first letter highest
        {"Anchor", 2},
        {"anchor", 3},
        {"\xC4rger", 4},
        {"end", -1},
        {"after", 5},
    };
    struct Case {
        const char* word;
        int32_t code;
        const char* rule;
    };
    const Case cases[] = {
        {"axis", 0x61786973, "exact"},
        {"AxIs", 0x61786973, "letter case ignored"},
        {"anchor", 2, "the first matching row wins"},
        {"ax", -1, "a prefix does not match"},
        {"axis ", -1, "trailing characters do not match"},
        {"\xC4rger", 4, "bytes above 0x7F compare as they are"},
        {"\xE4rger", -1, "bytes above 0x7F are not folded"},
        {"end", -1, "the end row is never compared"},
        {"END", -1, "nor in any case"},
        {"after", -1, "rows after the end row are not reached"},
        {"", -1, "empty word"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, BaseLookupKeyword(table, c.word)) << c.rule;
}

TEST(BaseKeyword, EmptyNameRowMatchesTheEmptyWord)
{
    // Readers put such a row in a table so that the end of the text (an
    // empty keyword) ends a block.
    const SBaseKeyword table[] = {{"End", 0x656E6420}, {"", 0x656E6420}, {"", -1}};
    EXPECT_EQ(0x656E6420, BaseLookupKeyword(table, ""));
    EXPECT_EQ(0x656E6420, BaseLookupKeyword(table, "end"));
    EXPECT_EQ(-1, BaseLookupKeyword(table, "x"));

    const SBaseKeyword endOnly[] = {{"", -1}};
    EXPECT_EQ(-1, BaseLookupKeyword(endOnly, "")) << "an empty end row is not compared either";
}

TEST(BaseKeyword, NameFillingTheWholeRowIsComparedWhole)
{
    SBaseKeyword table[2] = {};
    std::memset(table[0].name, 'k', sizeof(table[0].name));  // no terminator
    table[0].code = 9;
    table[1].code = -1;
    EXPECT_EQ(9, BaseLookupKeyword(table, std::string(128, 'K')));
    EXPECT_EQ(-1, BaseLookupKeyword(table, std::string(129, 'k')));
    EXPECT_EQ(-1, BaseLookupKeyword(table, std::string(127, 'k')));
}

}  // namespace
