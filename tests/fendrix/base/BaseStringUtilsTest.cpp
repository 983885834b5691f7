// The effect library's string functions: keyword names, comparisons, case,
// identifier and integer tests, safe strings, prefixes, placeholders and
// separated numbers.
#include "fendrix/base/BaseStringUtils.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/BaseSystemInfo.h"

namespace {

// Fixes the exact results of the string helpers, edge cases included: which calls replace their
// output and which append to it, how bytes above 127 are treated, and what empty or cut-off input
// gives. The tests don't build on each other. The last one changes the language index of the
// shared system info and has to put it back.
TEST(BaseStringUtils, KeywordNames)
{
    const SBaseKeyword table[] = {{"alpha", 3}, {"beta", 5}, {"again", 3}, {"end", -1}};
    std::string name = "kept";
    EXPECT_TRUE(BaseLookupKeywordName(3, table, name));
    EXPECT_EQ("alpha", name);
    EXPECT_TRUE(BaseLookupKeywordName(5, table, name));
    EXPECT_EQ("beta", name);
    name = "kept";
    EXPECT_FALSE(BaseLookupKeywordName(-1, table, name));
    EXPECT_FALSE(BaseLookupKeywordName(4, table, name));
    EXPECT_EQ("kept", name);
}

TEST(BaseStringUtils, Comparisons)
{
    // The last argument asks for a case-sensitive comparison. With it the results here are -1, 0
    // or 1; without it the result can be a plain character difference, such as 'c' - 'a' = 2
    // below.
    EXPECT_LT(BaseCompareCStrings("Abc", "abd", false), 0);
    EXPECT_EQ(-1, BaseCompareCStrings("Abc", "abd", true));
    EXPECT_EQ(0, BaseCompareCStrings("ABC", "abc", false));
    EXPECT_EQ(-1, BaseCompareCStrings("ABC", "abc", true));
    EXPECT_EQ('c' - 'a', BaseCompareStrings("abC", "aba", false));
    EXPECT_LT(BaseCompareStrings("ab", "abc", false), 0);
    EXPECT_EQ(1, BaseCompareStrings("abc", "ab", true));
    // As an unsigned byte 0xE4 is 228 and sorts after 'a', which is 97. As a signed char it would
    // be -28 and sort before it.
    EXPECT_EQ(1, BaseCompareStrings("\xE4", "a", true));  // unsigned
    EXPECT_EQ(0, BaseCompareWStrings(u"Wide", u"wIDE", false));
    // The full 16 bits count: 0x0061 is less than 0x0100, though the low byte of the second is 0.
    EXPECT_EQ(-1, BaseCompareWStrings(u"a", u"\u0100", true));
}

TEST(BaseStringUtils, CaseAndWidening)
{
    std::u16string wide = {0xC4, 0x41, 0xC9};
    BaseWStringToLower(wide);
    // Of the two letters above ASCII, 0xC4 is lowered to 0xE4 and 0xC9 is left as it is.
    EXPECT_EQ((std::u16string{0xE4, 0x61, 0xC9}), wide);
    BaseWStringToUpper(wide);
    EXPECT_EQ((std::u16string{0xC4, 0x41, 0xC9}), wide);

    char text[] = "MiXed 1";
    char* end = BaseCStringToLower(text);
    EXPECT_STREQ("mixed 1", text);
    // The returned pointer stands on the terminating zero.
    EXPECT_EQ(text + std::strlen(text), end);
    BaseCStringToUpper(text);
    EXPECT_STREQ("MIXED 1", text);
    std::string upper = "ab\xE4z";
    BaseStringToUpper(upper);
    EXPECT_EQ("AB\xE4Z", upper);
    char16_t c = u'q';
    EXPECT_EQ(u'Q', BaseCharToUpper(c));
    EXPECT_EQ(u'q', BaseCharToLower(c));

    std::string narrow = "old";
    BaseWStringToString(u"A\u0142", narrow);
    // Narrowing keeps the low byte only, so U+0142 turns into 0x42, the letter B.
    EXPECT_EQ("A\x42", narrow);
    BaseWCStringToString(u"xy", narrow);
    EXPECT_EQ("xy", narrow);
    std::u16string widened = u"old";
    BaseCStringToWString("a\xE4", widened);
    // Widening goes through a signed char: 0xE4 is -28 and becomes 0xFFE4, not 0x00E4.
    EXPECT_EQ((std::u16string{u'a', char16_t(0xFFE4)}), widened);
}

TEST(BaseStringUtils, IdentifiersIntegersAndSpaces)
{
    struct Case {
        const char* text;
        bool identifier;
        bool integer;
    };
    // Leading white space and a sign are accepted for an integer, and digits aren't required, so
    // "" and "+" count as integers. White space after the digits is refused.
    const Case cases[] = {
        {"", false, true},     {"1a", false, false}, {"_a1", true, false}, {" -12", false, true},
        {"+", false, true},    {"12 ", false, false},        {"1.5", false, false}, {"a\xE4", false, false},
        {"\t\n42", false, true}, {"-", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.identifier, BaseIsIdentifier(c.text)) << c.text;
        EXPECT_EQ(c.integer, BaseIsInteger(c.text)) << c.text;
    }
    EXPECT_TRUE(BaseIsIdentifierW(u"_a1"));
    EXPECT_FALSE(BaseIsIdentifierW(u"1a"));
    EXPECT_FALSE(BaseIsIdentifierW(u""));

    std::string spaced = " a\tb\xE4 c\n";
    BaseRemoveSpaces(spaced);
    // The byte 0xE4 is removed together with the white space.
    EXPECT_EQ("abc", spaced);
}

TEST(BaseStringUtils, SafeStringsAndPrefixes)
{
    struct Case {
        const char* in;
        bool allBackslashes;
        const char* out;
    };
    // A backslash that already begins an escape is kept unless the flag turns every backslash into
    // a slash. In a\': the quote is then no longer escaped and gets a new backslash, giving a/\'_
    // in the second case.
    const Case cases[] = {
        {"a\\':", false, "a\\'_"},
        {"a\\':", true, "a/\\'_"},
        {"x\\n\\q\\", false, "x\\n/q/"},
        {"say \"hi\"", false, "say \\\"hi\\\""},
        {"a,b;c<d>e=f", false, "a_b_c_d_e_f"},
        {"(x)|[y]+z-_.@/ 9?", false, "(x)|[y]+z-_.@/ 9?"},
        {"^`\xE4", false, "__\xE4"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        BaseMakeSafeString(text, c.allBackslashes);
        EXPECT_EQ(c.out, text) << c.in;
    }

    std::string out;
    // The prefix is matched without regard to case, and the rest keeps its own spelling.
    BaseRemoveCommonPrefix("Data\\Fx\\a.fx", "data\\", out);
    EXPECT_EQ("Fx\\a.fx", out);
    BaseRemoveCommonPrefix("Data\\Fx\\a.fx", "data\\fx\\a.fx", out);
    EXPECT_EQ("", out);
    BaseRemoveCommonPrefix("abc", "xyz", out);
    EXPECT_EQ("abc", out);
}

TEST(BaseStringUtils, ABraceThatEndsTheTemplateReadsPlaceholderZero)
{
    const std::map<int32_t, std::u16string> arguments = {{0, u"Z"}, {1, u"x"}};
    struct Case {
        const char16_t* text;
        const char16_t* out;
    };
    // A doubled brace stands for one brace. In x{{{ the first two give {, and the third, being
    // last, reads argument 0 and gives Z.
    const Case cases[] = {
        {u"x{", u"xZ"},
        {u"{", u"Z"},
        {u"x{{", u"x{"},
        {u"x{{{", u"x{Z"},
        {u"x}{", u"x}Z"},
        {u"{1}{", u"xZ"},
    };
    for (const Case& c : cases) {
        std::u16string out = u"old";
        BaseExpandTextPlaceholders(c.text, arguments, out);
        EXPECT_EQ(std::u16string(c.out), out) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    // Without an argument 0 the brace at the end gives nothing.
    std::u16string out;
    BaseExpandTextPlaceholders(u"x{", {{1, u"x"}}, out);
    EXPECT_EQ(u"x", out);
}

TEST(BaseStringUtils, PlaceholdersAndNumbers)
{
    const std::map<int32_t, std::u16string> arguments = {{1, u"x"}};
    std::u16string out = u"old";
    BaseExpandTextPlaceholders(u"a{1}b{{c}}", arguments, out);
    EXPECT_EQ(u"axb{c}", out);
    BaseExpandTextPlaceholders(u"a{7}b", arguments, out);
    EXPECT_EQ(u"ab", out);
    // The text ends inside the number, so 12 is looked up; there is no such argument and nothing
    // is added.
    BaseExpandTextPlaceholders(u"a{12", arguments, out);
    EXPECT_EQ(u"a", out);

    struct Case {
        int32_t value;
        char separator;
        const char* out;
    };
    // The sign must not count as a digit, or -100 would get a separator. The smallest int32 is
    // included because its positive counterpart doesn't fit the type.
    const Case cases[] = {
        {1000, '.', "pre1.000"},   {999, '.', "pre999"},        {1234567, ',', "pre1,234,567"},
        {-1234, ',', "pre-1,234"}, {-100, ' ', "pre-100"},      {0, ',', "pre0"},
        {-2147483647 - 1, '.', "pre-2.147.483.648"},
    };
    for (const Case& c : cases) {
        // The narrow function appends to what the string holds, whereas the wide one at the end of
        // this test replaces it.
        std::string text = "pre";
        BaseFormatNumberSeparated(c.value, text, c.separator);
        EXPECT_EQ(c.out, text) << c.value;
    }

    // Separator 0: the interface language's, by the library's own rule.
    CBaseSystemInfo& info = CBaseSystemInfo::GetInstance();
    // The index belongs to a shared instance, so it is saved here and restored after the loop;
    // otherwise later tests would run under the last language of the list.
    const int32_t saved = info.GetLanguageIndex();
    const struct {
        int32_t language;
        const char* out;
    } languages[] = {{0, "1,000"}, {1, "1,000"}, {11, "1,000"}, {2, "1.000"}, {3, "1.000"},
                     {4, "1.000"}, {6, "1.000"}, {5, "1 000"},  {7, "1 000"}, {12, "1 000"}};
    for (const auto& l : languages) {
        info.SetLanguageIndex(l.language);
        std::string text;
        BaseFormatNumberSeparated(1000, text, 0);
        EXPECT_EQ(l.out, text) << l.language;
    }
    info.SetLanguageIndex(saved);

    std::u16string wide = u"old";
    BaseFormatNumberW(-1234567, wide, '.');
    EXPECT_EQ(u"-1.234.567", wide);
}

}  // namespace
