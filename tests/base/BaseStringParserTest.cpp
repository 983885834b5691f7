// Tokenizer basics: owned and borrowed texts, the character classes, moving
// and peeking, and the conversion of numbers. The token readers' cases are
// in the script reader's table (UtlScriptParserTest.cpp).
#include "base/BaseStringParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Ownership is checked twice, by address and by effect. The borrowing parser works on the caller's
// own string object, so that string has to stay alive and in place for as long as the parser is
// used.
TEST(BaseStringParser, CopiesTheTextUnlessBorrowed)
{
    std::string text = "alpha";
    CBaseStringParser owned(text, false);
    CBaseStringParser borrowed(text, true);
    EXPECT_NE(&text, &owned.GetText());
    EXPECT_EQ(&text, &borrowed.GetText());

    // The change comes after both parsers exist and before either has read. The copy still yields
    // the word it was built with, while the borrowing parser picks up the new one.
    text = "beta";
    std::string word;
    ASSERT_TRUE(owned.ReadIdentifier(word));
    EXPECT_EQ("alpha", word);
    ASSERT_TRUE(borrowed.ReadIdentifier(word));
    EXPECT_EQ("beta", word);
}

// A one-character text is parsed for each byte value, so the parser's queries about its current
// character can be held against plain range checks on the number.
TEST(BaseStringParser, ClassifiesEveryByte)
{
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        const bool digit = b >= '0' && b <= '9';
        // Tested as signed bytes, so 0x80..0xFF lie below ' '.
        const bool blank = b <= 0x20 || b >= 0x80;
        // Built from a count and a character so that byte 0 makes a text of length one. Taken as a
        // C string it would be empty, and at the end of a text IsWhitespace is false instead of
        // true.
        const std::string text(1, c);
        CBaseStringParser parser(text, false);
        EXPECT_EQ(letter, parser.IsLetter()) << b;
        EXPECT_EQ(digit, parser.IsDigit()) << b;
        EXPECT_EQ(blank, parser.IsWhitespace()) << b;
        EXPECT_EQ(letter || digit || b == '_', CBaseStringParser::IsIdentifierChar(c)) << b;
        EXPECT_EQ(digit || b == '-' || b == '+' || b == '.' || b == 'e' || b == 'E', CBaseStringParser::IsFloatChar(c))
            << b;
    }
}

TEST(BaseStringParser, AdvancesCountingLinesAndStopsAtTheEnd)
{
    const std::string text = "a\n\nb";
    CBaseStringParser parser(text, false);
    EXPECT_EQ(1, parser.GetLine());
    EXPECT_TRUE(parser.Advance());  // onto the first '\n'
    EXPECT_EQ(1, parser.GetLine());
    EXPECT_TRUE(parser.Advance());
    EXPECT_EQ(2, parser.GetLine());
    EXPECT_TRUE(parser.Advance());  // onto 'b'
    EXPECT_EQ(3, parser.GetLine());
    EXPECT_FALSE(parser.Advance()) << "moving off the last character reaches the end";
    EXPECT_TRUE(parser.AtEnd());
    EXPECT_FALSE(parser.Advance()) << "at the end nothing moves";
    EXPECT_EQ(text.size(), parser.GetPosition());
    // GetChar gives '\0' at the end, yet IsChar('\0') is false there. The end therefore cannot be
    // mistaken for a real zero byte in the text, and AtEnd is the way to ask for it.
    EXPECT_EQ('\0', parser.GetChar());
    EXPECT_FALSE(parser.IsChar('\0'));
    EXPECT_FALSE(parser.IsWhitespace());
}

// The two peeks start at different places: PeekNext looks at the character after the current one,
// PeekNonBlank begins with the current one. For "ab" they give 'b' and 'a'.
TEST(BaseStringParser, PeeksWithoutMoving)
{
    struct Case {
        const char* text;
        bool next;
        char nextChar;
        bool nonBlank;
        char nonBlankChar;
    };
    // The row with \xE9 finds no nonblank character because bytes from 0x80 up count as blank. In
    // the one-letter text PeekNext fails while PeekNonBlank still finds the letter under the
    // position.
    const Case cases[] = {
        {"ab", true, 'b', true, 'a'},
        {"a", false, 0, true, 'a'},
        {" \t\n x", true, '\t', true, 'x'},
        {"  \xE9 ", true, ' ', false, 0},
        {"", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        CBaseStringParser parser(text, false);
        char next = 0;
        char nonBlank = 0;
        EXPECT_EQ(c.next, parser.PeekNext(next)) << text;
        EXPECT_EQ(c.nextChar, next) << text;
        EXPECT_EQ(c.nonBlank, parser.PeekNonBlank(nonBlank)) << text;
        EXPECT_EQ(c.nonBlankChar, nonBlank) << text;
        EXPECT_EQ(0u, parser.GetPosition());
    }
}

// ReadFloat first gathers the whole run of float characters, then converts as much of its start as
// forms a number. The position ends after the run, not after the converted part: "1.5-2 x" gives
// 1.5 and leaves " x".
TEST(BaseStringParser, ConvertsNumbersAsTheCLibraryDoes)
{
    struct Case {
        const char* text;
        float value;
        const char* rest;
        const char* rule;
    };
    // Malformed runs such as "--1" or "e5" still succeed with 0 and are consumed. "abc" also
    // succeeds with 0 but moves nothing, so a loop that relies on the result alone would never get
    // past it.
    const Case cases[] = {
        {"2.5e3,", 2500.0f, ",", "exponent; stops on the comma"},
        {"1e", 1.0f, "", "an exponent without digits is ignored"},
        {"1e+", 1.0f, "", "an exponent sign without digits is ignored"},
        {"1.5-2 x", 1.5f, " x", "gathered whole, converted up to the second number"},
        {"abc", 0.0f, "abc", "nothing gathered reads as 0 and stays unread"},
        {"-.5", -0.5f, "", "sign and leading point"},
        {"+3", 3.0f, "", "plus sign"},
        {"5.", 5.0f, "", "trailing point"},
        {".", 0.0f, "", "a lone point"},
        {"e5", 0.0f, "", "an exponent alone"},
        {"--1", 0.0f, "", "two signs"},
        {"+-1", 0.0f, "", "two different signs"},
        {"0.1", 0.1f, "", "rounded to double, then to float"},
        {"3.4028235e38", std::numeric_limits<float>::max(), "", "largest float"},
        {"3.40282356e38", std::numeric_limits<float>::max(), "", "rounds down to the largest float"},
        {"-3.4028235e38", -std::numeric_limits<float>::max(), "", "lowest float"},
        {"1e-400", 0.0f, "", "underflows to zero"},
        {"0.000e999999999999999999", 0.0f, "", "zero with a huge exponent"},
        {"123456789012345678901234567890", float(1.2345678901234568e29), "", "more digits than a double holds"},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        CBaseStringParser parser(text, false);
        // Starts at a value no row expects, so the rows that expect 0 prove that the output was
        // written.
        float value = -7.0f;
        ASSERT_TRUE(parser.ReadFloat(value)) << c.rule;
        EXPECT_EQ(c.value, value) << c.rule;
        EXPECT_EQ(c.rest, text.substr(parser.GetPosition())) << c.rule;
    }
}

// A number no float holds would read as infinity: it is read past and
// gives false, the output keeping its value.
TEST(BaseStringParser, NumberBeyondTheFloatRangeIsNoValue)
{
    // The limit lies halfway between the largest float and the next power of two, at about
    // 3.40282357e38. So 3.40282356e38 in the previous test rounds down and is accepted, while
    // 3.4028236e38 here rounds up and is refused.
    const struct {
        const char* text;
        const char* rest;
        const char* rule;
    } cases[] = {
        {"1e39 4", " 4", "fits a double, overflows a float"},
        {"3.4028236e38", "", "rounds up past the largest float"},
        {"88888888888888888888888888888888888888888888888883)", ")", "fifty digits"},
        {"1e400", "", "overflows a double"},
        {"-1e400,", ",", "negative overflow"},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        CBaseStringParser parser(text, false);
        float value = -7.0f;
        EXPECT_FALSE(parser.ReadFloat(value)) << c.rule;
        EXPECT_EQ(-7.0f, value) << c.rule;
        // The position moves past the number although the read failed, so a caller can carry on
        // with what follows it.
        EXPECT_EQ(c.rest, text.substr(parser.GetPosition())) << c.rule;
    }
}

// With a decimal comma in force, a conversion that followed the locale would stop at the point and
// read 2.75 as 2.
TEST(BaseStringParser, ReadsFloatsWithAPointWhateverTheLocale)
{
    // Kept as a copy, since the string setlocale returns may be overwritten by the next call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // The same locale is installed under different names on different systems. A failed setlocale
    // changes nothing, so skipping here leaves no setting to restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "de_DE") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // The second number ends at the comma, which is not a float character, and gives 3. Reading it
    // also shows that ReadFloat skips the blank left in front of it.
    const std::string text = "2.75 3,5";
    CBaseStringParser parser(text, false);
    float first = 0.0f;
    float second = 0.0f;
    const bool read = parser.ReadFloat(first) && parser.ReadFloat(second);
    // Restored before the first assertion, because a failing ASSERT leaves the function at once
    // and the comma locale would stay set for later tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(2.75f, first);
    EXPECT_EQ(3.0f, second);
}

}  // namespace
