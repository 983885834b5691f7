// String functions: case, separators, widening, placeholder expansion, line
// counting and numbers with the language's thousands separator.
#include "base/BaseString.h"

#include "base/BaseSystemInfo.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// '@' and '[' are the direct neighbours of 'A' and 'Z', so a range that is off by one would change
// them. The bytes above 0x7F have to pass through untouched.
TEST(BaseString, LowerCasesOnlyAsciiLetters)
{
    std::string text = "AbC/Zz09_\xC4\xE4@[";
    BaseStringToLower(text);
    EXPECT_EQ("abc/zz09_\xC4\xE4@[", text);
}

// Backslashes already present, letter case and the trailing separator are kept; the length does
// not change.
TEST(BaseString, NormalizesSlashesToBackslashesOnly)
{
    std::string path = "Levels/Map01\\Data/A.TXT/";
    BaseNormalizePathSeparators(path);
    EXPECT_EQ("Levels\\Map01\\Data\\A.TXT\\", path);
}

// The byte's value becomes the unit's value, so 0xE9 gives U+00E9. It has to be widened as
// unsigned: sign extension would turn it into 0xFFE9.
TEST(BaseString, WidensEachByteToOneUnit)
{
    EXPECT_EQ(u"Price: 1,000", BaseStringToWString("Price: 1,000"));
    EXPECT_EQ(std::u16string(u"caf\u00E9\u00FF"), BaseStringToWString("caf\xE9\xFF"));
    // Both sides are built with an explicit length, since a literal alone would end at the zero.
    // The conversion goes by the string's size and keeps the embedded zero.
    EXPECT_EQ(std::u16string(u"a\0b", 3), BaseStringToWString(std::string("a\0b", 3)));
}

TEST(BaseString, SameTextComparesEveryUnitAndTheLength)
{
    // Differences placed where a comparison of too few bytes, or of the
    // low bytes alone, would miss them.
    const std::u16string long1 = u"Viktor 100% (100/100) \u00E9" + std::u16string(40, u'x') + u"a";
    // Both long texts have 64 units and differ only in the last, so a comparison that took the
    // unit count for a byte count would stop halfway and call them equal. Similarly, U+0141 and
    // U+0241 share the low byte 0x41.
    const std::u16string long2 = u"Viktor 100% (100/100) \u00E9" + std::u16string(40, u'x') + u"b";
    struct SCase {
        std::u16string a, b;
        bool same;
    } cases[] = {
        {u"", u"", true},
        {u"", u"a", false},
        {u"ab", u"ab", true},
        {u"ab", u"abc", false},
        {u"ab", u"ac", false},
        {u"\u0141", u"\u0241", false},
        {std::u16string(1, char16_t(0xD83D)), std::u16string(1, char16_t(0xD83E)), false},
        {long1, long1, true},
        {long1, long2, false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(BaseSameText(c.a, c.b), c.same) << c.a.size() << " " << c.b.size();
        // Compared in both orders, so a shorter first text is tested as well as a longer one.
        EXPECT_EQ(BaseSameText(c.b, c.a), c.same);
    }
}

// A placeholder's key is folded together character by character and then looked up in the map.
// With nothing between the braces the key stays 0, which is why {} gives the same text as {0}.
TEST(BaseString, ExpandsPlaceholders)
{
    // Key 49 is there for the {a} row: 'a' is 97 and '0' is 48, and the folding does not check for
    // digits.
    const std::map<int32_t, std::u16string> arguments = {{0, u"Ivan"}, {1, u"250"}, {49, u"letter"}};
    struct Case {
        const char16_t* text;
        const char16_t* expected;
        const char* rule;
    };
    const Case cases[] = {
        {u"{0} pays {1}.", u"Ivan pays 250.", "keys are replaced"},
        {u"{{0}}", u"{0}", "double braces are literal"},
        {u"{2}", u"", "an absent key expands to nothing"},
        {u"{}", u"Ivan", "an empty placeholder is key 0"},
        {u"{a}", u"letter", "non-digits are folded in as they are ('a' - '0' = 49)"},
        {u"a}b", u"a}b", "a single closing brace is copied"},
        {u"end{", u"end{", "an opening brace that ends the text is copied"},
        {u"x{0", u"x", "an unclosed placeholder ends the expansion"},
        {u"{99999999999999999999}", u"", "a long key wraps and does not match"},
        {u"", u"", "empty"},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that the expansion replaces the output, even when the result
        // is empty, and does not append to it.
        std::u16string out = u"previous";
        BaseExpandTextArguments(c.text, arguments, out);
        EXPECT_EQ(c.expected, out) << c.rule;
    }
}

// A newline ends a line and does not open another, so "one\ntwo\n" has 2 lines, as without the
// last newline. Text after the last newline counts as one more line.
TEST(BaseString, CountsLines)
{
    struct Case {
        const char16_t* text;
        int32_t lines;
    };
    const Case cases[] = {{u"", 0}, {u"one", 1}, {u"one\ntwo", 2}, {u"one\ntwo\n", 2}, {u"\n", 1}, {u"\n\n", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, BaseCountLines(c.text)) << "'" << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << "'";
}

TEST(BaseString, FormatsNumbersWithTheLanguagesSeparator)
{
    struct Case {
        int32_t value;
        int32_t language;
        const char* expected;
    };
    // Digits are grouped in threes from the right and the sign is not counted, so -999 gets no
    // separator. INT_MIN is a case of its own because its positive counterpart does not fit in an
    // int32_t.
    const Case cases[] = {
        {0, 0, "0"},
        {999, 0, "999"},
        {1000, 0, "1,000"},
        {-12345, 3, "-12 345"},   // French
        {-12345, 2, "-12.345"},   // German
        {-999, 2, "-999"},
        {1234567, 1, "1,234,567"},  // Japanese
        {1234567, 11, "1,234,567"}, // Korean
        {100000, 4, "100 000"},     // Spanish
        {100000, 7, "100 000"},     // Polish
        {100000, 12, "100 000"},    // Czech
        {100000, 5, "100.000"},     // Portuguese
        {100000, 9, "100.000"},     // Chinese
        {100000, 10, "100.000"},
        {INT_MAX, 0, "2,147,483,647"},
        {INT_MIN, 8, "-2.147.483.648"},  // Russian
    };
    for (const Case& c : cases) {
        // Made anew for each row because BaseFormatNumber adds to what the string already holds.
        std::string out;
        BaseFormatNumber(c.value, out, c.language);
        EXPECT_EQ(c.expected, out) << c.value << " in language " << c.language;
    }
}

// Without a language argument the separator follows the index held by the shared CBaseSystemInfo
// at the time of the call, so a change takes effect on the next number.
TEST(BaseString, FormatNumberAppendsWithTheInterfaceLanguage)
{
    CBaseSystemInfo& info = CBaseSystemInfo::GetInstance();
    // The instance is shared with other tests, so its index is put back at the end. The checks in
    // between are EXPECTs, which do not leave the function before that happens.
    const int32_t saved = info.GetLanguageIndex();

    info.SetLanguageIndex(2);
    std::string out = "Preis: ";
    BaseFormatNumber(1500, out);
    EXPECT_EQ("Preis: 1.500", out);

    info.SetLanguageIndex(3);
    // Needed because of the appending: otherwise the French number would follow the German one.
    out.clear();
    BaseFormatNumber(1500, out);
    EXPECT_EQ("1 500", out);

    info.SetLanguageIndex(saved);
}

}  // namespace
