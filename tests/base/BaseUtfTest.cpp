// UTF-8 and UTF-16 conversion, and the replacement of ill-formed input.
#include "base/BaseUtf.h"

#include <gtest/gtest.h>

namespace {

TEST(BaseUtf, RoundTripsEveryEncodingLength)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"Price", u"Price"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9D\x84\x9E", u"\U0001D11E"},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\uFFFF\U0010FFFF"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.utf16, BaseUtf8ToUtf16(c.utf8));
        EXPECT_EQ(c.utf8, BaseUtf16ToUtf8(c.utf16));
    }
}

TEST(BaseUtf, IllFormedUtf8BecomesReplacementCharacters)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
        const char* rule;
    };
    const Case cases[] = {
        {"\x80", u"\uFFFD", "a stray continuation byte"},
        {"\xC0\xAF", u"\uFFFD\uFFFD", "an overlong form"},
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", "an overlong three-byte form"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "an encoded surrogate"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "past U+10FFFF"},
        {"\xF5\xFF", u"\uFFFD\uFFFD", "bytes that never occur"},
        {"\xE2\x82", u"\uFFFD", "a sequence cut short at the end"},
        {"\xE2\x82" "A", u"\uFFFDA", "a sequence cut short by ASCII"},
        {"\xF0\x9D\x84", u"\uFFFD", "a four-byte sequence cut short"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.utf16, BaseUtf8ToUtf16(c.utf8)) << c.rule;
}

TEST(BaseUtf, UnpairedSurrogatesBecomeReplacementCharacters)
{
    EXPECT_EQ("\xEF\xBF\xBD", BaseUtf16ToUtf8(std::u16string(1, char16_t(0xD800))));
    EXPECT_EQ("\xEF\xBF\xBD" "a", BaseUtf16ToUtf8(std::u16string{char16_t(0xDC00), u'a'}));
    EXPECT_EQ("a\xEF\xBF\xBD", BaseUtf16ToUtf8(std::u16string{u'a', char16_t(0xDBFF)}));
}

}  // namespace
