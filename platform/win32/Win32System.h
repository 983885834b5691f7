// Processor identification, the user-interface language and the local clock.
// The language comes from the POSIX locale settings; the processor query is
// the compiler's CPUID intrinsic in the shape the Windows compiler offers.
#pragma once

#include "platform/win32/Win32Types.h"

using LANGID = WORD;

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_CHINESE = 0x04;
constexpr WORD LANG_CZECH = 0x05;
constexpr WORD LANG_GERMAN = 0x07;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD LANG_SPANISH = 0x0A;
constexpr WORD LANG_FRENCH = 0x0C;
constexpr WORD LANG_ITALIAN = 0x10;
constexpr WORD LANG_JAPANESE = 0x11;
constexpr WORD LANG_KOREAN = 0x12;
constexpr WORD LANG_POLISH = 0x15;
constexpr WORD LANG_PORTUGUESE = 0x16;
constexpr WORD LANG_RUSSIAN = 0x19;

constexpr WORD SUBLANG_DEFAULT = 0x01;

constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return LANGID((sub << 10) | primary); }
constexpr WORD PRIMARYLANGID(LANGID language) { return WORD(language & 0x3FF); }
constexpr WORD SUBLANGID(LANGID language) { return WORD(language >> 10); }

// The language of the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty ("de_DE.UTF-8" gives German), with the default sub-language.
// The C and POSIX locales, an unset locale and a language this layer does not
// know give English.
LANGID WINAPI GetUserDefaultUILanguage();

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1 = January
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

void WINAPI GetLocalTime(LPSYSTEMTIME time);

// cpuInfo receives EAX, EBX, ECX and EDX of CPUID with the given function
// (sub-function 0). On a processor without CPUID all four are 0.
void __cpuid(int cpuInfo[4], int function);
