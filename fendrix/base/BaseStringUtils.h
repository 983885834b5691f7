// String functions the effect library carries beside the base library's:
// keyword names, comparisons, ASCII case (and three umlaut pairs in wide
// strings), byte widening and narrowing, identifier and integer tests,
// clean-up, placeholder expansion and separated numbers. Wide strings are
// UTF-16 units. Nothing depends on the process's locale.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/BaseKeyword.h"

// The name of the first row with the code; false, name unchanged, when none
// before the end row has it.
bool BaseLookupKeywordName(int32_t code, const SBaseKeyword* table, std::string& name);

// Without case: the difference of the first differing pair of characters with
// A-Z folded to a-z (the end counting as 0). With case: -1, 0 or 1, on
// unsigned values.
int32_t BaseCompareStrings(const std::string& a, const std::string& b, bool caseSensitive);
int32_t BaseCompareCStrings(const char* a, const char* b, bool caseSensitive);
int32_t BaseCompareWStrings(const std::u16string& a, const std::u16string& b, bool caseSensitive);

char16_t BaseCharToLower(char16_t& c);
char16_t BaseCharToUpper(char16_t& c);
// In place; the result points at the terminating NUL.
char* BaseCStringToLower(char* text);
char* BaseCStringToUpper(char* text);
void BaseStringToUpper(std::string& text);
// A-Z and the umlauts 0xC4, 0xD6, 0xDC to their small forms, and back.
void BaseWStringToLower(std::u16string& text);
void BaseWStringToUpper(std::u16string& text);
// The low byte of every unit.
void BaseWStringToString(const std::u16string& in, std::string& out);
void BaseWCStringToString(const char16_t* in, std::string& out);
// Every byte widened as a signed value: 0x80..0xFF become 0xFF80..0xFFFF.
void BaseCStringToWString(const char* in, std::u16string& out);

bool BaseIsIdentifier(const std::string& text);
bool BaseIsIdentifierW(const std::u16string& text);
// Leading blanks and control bytes, then an optional sign or a digit, then
// digits; the empty string and a lone sign pass.
bool BaseIsInteger(const std::string& text);
// Keeps the bytes above 32 as signed values: blanks, controls and 0x80..0xFF go.
void BaseRemoveSpaces(std::string& text);
// Escapes quotes, turns backslashes into '/' (keeping escape pairs unless
// allBackslashes) and other punctuation outside " /_-|+)(.@[]" into '_'.
void BaseMakeSafeString(std::string& text, bool allBackslashes);
// What follows in text after its longest start shared with prefix, ignoring case.
void BaseRemoveCommonPrefix(const std::string& text, const std::string& prefix, std::string& out);

// "{n}" placeholders from the map; "{{" and "}}" are braces (the base
// library's expansion).
void BaseExpandTextPlaceholders(const std::u16string& text, const std::map<int32_t, std::u16string>& arguments,
                                std::u16string& out);
// Appends value with separator between groups of three digits; separator 0
// takes the interface language's: "," for codes 0, 1, 11, "." for 2, 3, 4, 6,
// " " for the others.
void BaseFormatNumberSeparated(int32_t value, std::string& out, char separator);
// The same, formatted alone and widened into out.
void BaseFormatNumberW(int32_t value, std::u16string& out, char separator);
