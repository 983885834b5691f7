// Keyword tables: the words a configuration reader knows, each with the code
// its reader switches on. Names are matched without regard to ASCII case.
#pragma once

#include <cstdint>
#include <string>

// One row. A table is an array of rows ended by a row whose code is -1; that
// row's name ("end" or empty) is never compared. Codes are small integers or
// four-character codes, the first letter in the most significant byte
// ("axis" is 0x61786973).
struct SBaseKeyword {
    char name[128];
    int32_t code;
};

// The four-character code of a table row, the first letter in the most
// significant byte.
constexpr int32_t BaseKeywordCode(const char (&letters)[5])
{
    return int32_t(uint32_t(uint8_t(letters[0])) << 24 | uint32_t(uint8_t(letters[1])) << 16 |
                   uint32_t(uint8_t(letters[2])) << 8 | uint32_t(uint8_t(letters[3])));
}
static_assert(BaseKeywordCode("axis") == 0x61786973);

// The code of the first row whose name equals word, ignoring the case of
// ASCII letters; -1 when none does. A row with an empty name matches the
// empty word.
int32_t BaseLookupKeyword(const SBaseKeyword* table, const std::string& word);
