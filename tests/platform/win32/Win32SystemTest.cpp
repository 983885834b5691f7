// The user-interface language from the locale settings, the local time and
// the processor identification.
#include "platform/win32/Win32System.h"

#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(Win32System, UserInterfaceLanguageFromTheLocale)
{
    // A null stands for a variable that is not set, which is a different case from one set to an
    // empty value.
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        LANGID expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", 0x0407},
        {nullptr, "it_IT", "de_DE", 0x0410},       // LC_MESSAGES before LANG
        {"ru_RU.KOI8-R", "it_IT", "de_DE", 0x0419}, // LC_ALL before both
        {"", "", "ES", 0x040A},                     // empty values are skipped; case does not matter
        {nullptr, nullptr, "sr@latin", 0x0409},     // unknown: English
        {nullptr, nullptr, "ko_KR", 0x0412},
        {nullptr, nullptr, "nl_NL.UTF-8", 0x0413},
        {nullptr, nullptr, "C", 0x0409},
        {nullptr, nullptr, "POSIX", 0x0409},
        {nullptr, nullptr, "english", 0x0409},
        {nullptr, nullptr, nullptr, 0x0409},
    };
    for (const Case& c : cases) {
        CLocaleScope scope(c.all, c.messages, c.lang);
        EXPECT_EQ(c.expected, GetUserDefaultUILanguage()) << (c.lang ? c.lang : "-");
    }
    // A LANGID keeps the primary language in its low ten bits and the sublanguage above them:
    // 0x0407 splits into 7 and 1.
    EXPECT_EQ(LANG_GERMAN, PRIMARYLANGID(0x0407));
    EXPECT_EQ(SUBLANG_DEFAULT, SUBLANGID(0x0407));
}

TEST(Win32System, LocalTimeIsInRange)
{
    SYSTEMTIME time;
    // Fills every field with 65535, so a field with an upper bound below fails if GetLocalTime
    // leaves it unwritten.
    std::memset(&time, 0xFF, sizeof(time));
    GetLocalTime(&time);
    EXPECT_GE(time.wYear, 2000);
    EXPECT_GE(time.wMonth, 1);
    EXPECT_LE(time.wMonth, 12);
    EXPECT_GE(time.wDay, 1);
    EXPECT_LE(time.wDay, 31);
    // Days of the week count from 0 for Sunday, so unlike month and day there is no lower bound to
    // check.
    EXPECT_LE(time.wDayOfWeek, 6);
    EXPECT_LE(time.wHour, 23);
    EXPECT_LE(time.wMinute, 59);
    EXPECT_LE(time.wSecond, 59);
    EXPECT_LE(time.wMilliseconds, 999);
}

#if defined(__x86_64__)
TEST(Win32System, CpuidReportsTheVendorAndStandardFeatures)
{
    int info[4] = {};
    __cpuid(info, 0);
    EXPECT_GE(info[0], 1) << "highest standard function";
    // Function 0 returns the vendor text in the registers EBX, EDX, ECX, while info is laid out as
    // EAX, EBX, ECX, EDX. Hence the copy order 1, 3, 2; the thirteenth byte stays zero and ends
    // the string.
    char vendor[13] = {};
    std::memcpy(vendor, &info[1], 4);
    std::memcpy(vendor + 4, &info[3], 4);
    std::memcpy(vendor + 8, &info[2], 4);
    EXPECT_EQ(12u, std::strlen(vendor));

    // Function 1 may be asked because info[0] gave at least 1 as the highest function. It
    // overwrites info, so the vendor had to be copied first.
    __cpuid(info, 1);
    EXPECT_TRUE(info[3] & (1 << 26)) << "SSE2 on every x86-64 processor";
}
#endif

}  // namespace
