// Language detection through the locale settings, the language table, and
// the processor feature bits.
#include "base/BaseSystemInfo.h"

#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The high byte, which tells regional variants apart, is ignored: 0x0409 and 0x0809 share the low
// byte 0x09 and both give 0. A low byte without an entry also gives 0, while a low byte of zero
// has its own index, 10.
TEST(BaseSystemInfo, LanguageIndexFromTheIdentifiersLowByte)
{
    struct Case {
        uint16_t identifier;
        int32_t index;
        const char* language;
    };
    const Case cases[] = {
        {0x0409, 0, "English (US)"}, {0x0809, 0, "English (UK)"}, {0x0411, 1, "Japanese"},
        {0x0407, 2, "German"},       {0x040C, 3, "French"},       {0x0C0A, 4, "Spanish"},
        {0x0416, 5, "Portuguese"},   {0x0410, 6, "Italian"},      {0x0415, 7, "Polish"},
        {0x0419, 8, "Russian"},      {0x0804, 9, "Chinese"},      {0x0000, 10, "neutral"},
        {0x0412, 0, "Korean is never detected"},                  {0x0405, 12, "Czech"},
        {0x0413, 0, "Dutch is not in the table"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, CBaseSystemInfo::LanguageIndexFromIdentifier(c.identifier)) << c.language;
}

TEST(BaseSystemInfo, LanguageComesFromTheLocaleSettings)
{
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        int32_t index;
    };
    // The columns stand in order of precedence, and the first setting that is neither missing nor
    // empty decides. Unknown names, Korean and the plain C locales end at index 0.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", 2},
        {"fr_FR", nullptr, "de_DE", 3},         // LC_ALL comes first
        {"", "ja_JP.eucJP", "de_DE", 1},        // an empty setting is skipped
        {nullptr, nullptr, "cs_CZ.UTF-8", 12},
        {nullptr, nullptr, "pt_BR", 5},
        {nullptr, nullptr, "zh_CN.GB2312", 9},
        {nullptr, nullptr, "ko_KR.UTF-8", 0},
        {nullptr, nullptr, "C", 0},
        {nullptr, nullptr, "C.UTF-8", 0},
        {nullptr, nullptr, "POSIX", 0},
        {nullptr, nullptr, "tlh_XX", 0},        // unknown
        {nullptr, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        CLocaleScope scope(c.all, c.messages, c.lang);
        // A new object is made inside the scope for each row, so the language is detected from
        // that row's settings and not from an earlier result.
        CBaseSystemInfo info;
        // Null settings are replaced by "-" in the message, since a null char pointer must not be
        // streamed.
        EXPECT_EQ(c.index, info.GetLanguageIndex())
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(BaseSystemInfo, LanguageCodes)
{
    // The position in this array is the language index. Indices 9 and 10 share the code "chn", so
    // a code does not lead back to a single index.
    const char* lower[] = {"eng", "jap", "ger", "fra", "spa", "por", "ita", "pol", "rus", "chn", "chn", "kor", "cze"};
    for (int32_t i = 0; i < BASE_LANGUAGE_COUNT; ++i) {
        EXPECT_STREQ(lower[i], BaseGetLanguageCode(i, false));
        std::string upper = lower[i];
        for (char& c : upper)
            c = char(c - 'a' + 'A');
        EXPECT_STREQ(upper.c_str(), BaseGetLanguageCode(i, true));
    }
    // Indices on either side of the table fall back to the entry at 0 in the requested case; 13 is
    // the first one past "cze".
    EXPECT_STREQ("eng", BaseGetLanguageCode(-1, false));
    EXPECT_STREQ("ENG", BaseGetLanguageCode(13, true));
}

#if defined(__x86_64__)
TEST(BaseSystemInfo, ProcessorFeaturesOfAnyX86_64)
{
    CBaseSystemInfo info;
    // Every x86-64 processor has these.
    const uint8_t required = BASE_CPU_FPU | BASE_CPU_TSC | BASE_CPU_MMX | BASE_CPU_CMOV | BASE_CPU_SSE |
                             BASE_CPU_SSE_OR_MMXEXT;
    // Masked before comparing, because a processor may report further features and only the
    // required bits have to be set.
    EXPECT_EQ(required, info.GetFeatures() & required);
    EXPECT_TRUE(info.GetFeatures2() & BASE_CPU2_SSE2);
    // The processor reports its vendor as 12 characters without a terminator, so a length of
    // exactly 12 also shows that a zero was added after them.
    EXPECT_EQ(12u, std::strlen(info.GetVendor()));
}
#endif

}  // namespace
