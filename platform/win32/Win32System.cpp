/*
 * Answers three system queries from POSIX and compiler facilities: the user's interface language,
 * the local time and the processor's CPUID registers. The language comes from the locale
 * environment variables by way of a table of two-letter codes, with English for whatever cannot be
 * matched. The queries are independent, keep no state between calls and can be made in any order.
 */
#include "platform/win32/Win32System.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
// Left undefined on other processors, where #if reads it as 0 and __cpuid returns zeros.
#define DUNMARCH_HAVE_CPUID 1
#endif

namespace {

// Codes are stored in lower case with their terminator, ready for strcmp.
struct SLanguageName {
    char code[3];  // ISO 639-1
    WORD primary;  // Windows primary language identifier
};

// The languages the system can tell apart, and their close neighbours, so
// that a Dutch or Korean user is not taken for English by accident.
const SLanguageName languageNames[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", LANG_CHINESE}, {"cs", LANG_CZECH},
    {"da", 0x06}, {"de", LANG_GERMAN}, {"el", 0x08}, {"en", LANG_ENGLISH}, {"es", LANG_SPANISH},
    {"fi", 0x0B}, {"fr", LANG_FRENCH}, {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F},
    {"it", LANG_ITALIAN}, {"ja", LANG_JAPANESE}, {"ko", LANG_KOREAN}, {"nl", 0x13}, {"nb", 0x14},
    {"nn", 0x14}, {"no", 0x14}, {"pl", LANG_POLISH}, {"pt", LANG_PORTUGUESE}, {"ro", 0x18},
    {"ru", LANG_RUSSIAN}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D},
    {"th", 0x1E}, {"tr", 0x1F}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23},
    {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"vi", 0x2A},
};

// The first variable that is set and not empty wins, following the POSIX order of precedence.
const char* MessagesLocale()
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return nullptr;
}

}  // namespace

LANGID WINAPI GetUserDefaultUILanguage()
{
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
    const char* locale = MessagesLocale();
    if (locale == nullptr)
        return english;

    // The language is what stands before the territory, code set or modifier.
    char code[4] = {};
    size_t length = 0;
    while (locale[length] != '\0' && locale[length] != '_' && locale[length] != '.' && locale[length] != '@') {
        // A fourth letter ends the search early, which also keeps the last byte of code as its
        // terminator. POSIX stops here, while fil_PH leaves the loop with length 3 and fails the
        // check below.
        if (length == 3)
            return english;
        char c = locale[length];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        code[length++] = c;
    }
    if (length != 2)
        return english;
    for (const SLanguageName& name : languageNames) {
        // The territory plays no part: pt_BR.UTF-8 and pt_PT both reduce to pt and give the same
        // identifier.
        if (std::strcmp(name.code, code) == 0)
            return MAKELANGID(name.primary, SUBLANG_DEFAULT);
    }
    return english;
}

void WINAPI GetLocalTime(LPSYSTEMTIME time)
{
    if (time == nullptr)
        return;
    timespec now;
    // One clock reading supplies both seconds and milliseconds, so the two cannot disagree.
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    tm local;
    if (localtime_r(&seconds, &local) == nullptr) {
        // A time that cannot be converted gives an all-zero structure, recognisable by month 0.
        std::memset(time, 0, sizeof(*time));
        return;
    }
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    time->wYear = WORD(local.tm_year + 1900);
    time->wMonth = WORD(local.tm_mon + 1);
    time->wDayOfWeek = WORD(local.tm_wday);
    time->wDay = WORD(local.tm_mday);
    time->wHour = WORD(local.tm_hour);
    time->wMinute = WORD(local.tm_min);
    // A leap second shows as second 59, as Windows never reports 60.
    time->wSecond = WORD(local.tm_sec > 59 ? 59 : local.tm_sec);
    // Division truncates: 999999999 ns gives 999, never 1000.
    time->wMilliseconds = WORD(now.tv_nsec / 1000000);
}

#if DUNMARCH_HAVE_CPUID
namespace {

// Asks for subleaf 0 and stores the registers in the order EAX, EBX, ECX, EDX.
void QueryCpuid(int cpuInfo[4], unsigned function)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(function, 0, a, b, c, d);
    cpuInfo[0] = int(a);
    cpuInfo[1] = int(b);
    cpuInfo[2] = int(c);
    cpuInfo[3] = int(d);
}

}  // namespace

// <cpuid.h> has a macro of the same name in another shape.
#undef __cpuid
#endif

void __cpuid(int cpuInfo[4], int function)
{
#if DUNMARCH_HAVE_CPUID
    QueryCpuid(cpuInfo, unsigned(function));
#else
    (void)function;
    cpuInfo[0] = cpuInfo[1] = cpuInfo[2] = cpuInfo[3] = 0;
#endif
}
