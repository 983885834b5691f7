/*
 * Collects processor features through CPUID and the Windows interface language in the constructor,
 * then serves them from memory. GetInstance holds the shared object, so a language set on it later
 * affects its other users, such as number formatting. The position of a row in the languages table
 * is the language index used throughout, which makes the row order part of the contract.
 */
#include "base/BaseSystemInfo.h"

#include "platform/win32/Win32System.h"

#include <cstring>

namespace {

struct SLanguage {
    const char* upper;
    const char* lower;
    uint16_t primary;
};

// Korean shares the neutral identifier with the second Chinese row, which
// comes first, so detection never yields Korean.
const SLanguage languages[BASE_LANGUAGE_COUNT] = {
    {"ENG", "eng", LANG_ENGLISH},  {"JAP", "jap", LANG_JAPANESE},   {"GER", "ger", LANG_GERMAN},
    {"FRA", "fra", LANG_FRENCH},   {"SPA", "spa", LANG_SPANISH},    {"POR", "por", LANG_PORTUGUESE},
    {"ITA", "ita", LANG_ITALIAN},  {"POL", "pol", LANG_POLISH},     {"RUS", "rus", LANG_RUSSIAN},
    {"CHN", "chn", LANG_CHINESE},  {"CHN", "chn", LANG_NEUTRAL},    {"KOR", "kor", LANG_NEUTRAL},
    {"CZE", "cze", LANG_CZECH},
};

bool Bit(uint32_t word, int bit)
{
    // The word is unsigned and bit must lie in 0 to 31.
    return ((word >> bit) & 1u) != 0;
}

}  // namespace

const char* BaseGetLanguageCode(int32_t languageIndex, bool upperCase)
{
    if (languageIndex < 0 || languageIndex >= BASE_LANGUAGE_COUNT)
        languageIndex = 0;
    return upperCase ? languages[languageIndex].upper : languages[languageIndex].lower;
}

int32_t CBaseSystemInfo::LanguageIndexFromIdentifier(uint16_t languageIdentifier)
{
    // The low byte drops the regional part: 0x0407 and 0x0807 both leave 0x07, the German row,
    // index 2.
    const uint16_t primary = languageIdentifier & 0xFF;
    for (int32_t i = 0; i < BASE_LANGUAGE_COUNT; ++i) {
        if (languages[i].primary == primary)
            return i;
    }
    return 0;
}

CBaseSystemInfo::CBaseSystemInfo()
{
    // The intrinsic fills the array in the order EAX, EBX, ECX, EDX. For leaf 0, EAX is the
    // highest standard leaf.
    int info[4] = {};
    __cpuid(info, 0);
    const uint32_t highestStandard = uint32_t(info[0]);
    // The vendor text is EBX, EDX, ECX in that order.
    std::memcpy(vendor + 0, &info[1], 4);
    std::memcpy(vendor + 4, &info[3], 4);
    std::memcpy(vendor + 8, &info[2], 4);
    vendor[12] = '\0';

    uint32_t standard = 0;
    uint32_t standard2 = 0;
    // Leaf 1 is asked only if the processor reports it; otherwise both words stay zero and their
    // features read as absent.
    if (highestStandard >= 1) {
        __cpuid(info, 1);
        standard = uint32_t(info[3]);
        standard2 = uint32_t(info[2]);
    }
    uint32_t extended = 0;
    __cpuid(info, int(0x80000000u));
    // Compared unsigned: a processor without extended leaves may answer with a small number, which
    // as a signed int would exceed 0x80000000 and pass.
    if (uint32_t(info[0]) > 0x80000000u) {
        __cpuid(info, int(0x80000001u));
        extended = uint32_t(info[3]);
    }

    if (Bit(standard, 0))
        features |= BASE_CPU_FPU;
    if (Bit(standard, 4))
        features |= BASE_CPU_TSC;
    if (Bit(standard, 23))
        features |= BASE_CPU_MMX;
    if (Bit(standard, 15))
        features |= BASE_CPU_CMOV;
    if (Bit(extended, 31))
        features |= BASE_CPU_3DNOW;
    if (Bit(standard, 25))
        features |= BASE_CPU_SSE;
    // SSE includes the integer additions that AMD also offered separately as MMX extensions, so
    // either bit is enough.
    if (Bit(standard, 25) || Bit(extended, 22))
        features |= BASE_CPU_SSE_OR_MMXEXT;
    if (Bit(extended, 30))
        features |= BASE_CPU_3DNOWEXT;
    if (Bit(standard, 19))
        features2 |= BASE_CPU2_STANDARD_BIT19;
    if (Bit(standard, 26))
        features2 |= BASE_CPU2_SSE2;
    if (Bit(standard2, 0))
        features2 |= BASE_CPU2_SSE3;
    // Every operating system this runs on saves the SSE state, so there is no
    // probe for a system that would fault on SSE instructions.

    languageIndex = LanguageIndexFromIdentifier(GetUserDefaultUILanguage());
}

CBaseSystemInfo& CBaseSystemInfo::GetInstance()
{
    // Built on the first call; C++ guarantees that simultaneous first calls construct it only
    // once.
    static CBaseSystemInfo instance;
    return instance;
}
