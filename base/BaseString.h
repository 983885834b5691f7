// Small string functions used everywhere: case and path separators, byte
// widening, placeholder expansion in texts, line counting and numbers with
// the language's thousands separator.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

// In place. 'A'..'Z' become 'a'..'z'; every other byte stays as it is, so the
// result does not depend on the process's locale.
void BaseStringToLower(std::string& text);

// In place: every '/' becomes '\'.
void BaseNormalizePathSeparators(std::string& path);

// One UTF-16 unit per byte, the byte's value (so 0x80..0xFF read as Latin-1).
// For ASCII numbers, signs and names; text in UTF-8 goes through BaseUtf.h.
std::u16string BaseStringToWString(const std::string& text);

// Whether two texts hold the same units. Compared as bytes: the standard
// comparison of UTF-16 texts goes unit by unit, too slow for the texts the
// interface checks every frame.
inline bool BaseSameText(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// Expands "{n}" placeholders of a text with the arguments of key n; "{{" and
// "}}" stand for one brace. A key that is absent expands to nothing, and an
// unclosed placeholder ends the text. The output is replaced. A "{" that is
// the text's last character is copied, unless `readOpenEnd` asks for the
// effect library's rule: then it, like any placeholder the end leaves open,
// is read (a lone "{" as key 0).
void BaseExpandTextArguments(const std::u16string& text, const std::map<int32_t, std::u16string>& arguments,
                             std::u16string& out, bool readOpenEnd = false);

// 0 for an empty text, else 1 plus each '\n' that is not the last character.
int32_t BaseCountLines(const std::u16string& text);

// The thousands separator of a language index: ',' for English, Japanese and
// Korean, ' ' for French, Spanish, Polish and Czech, '.' for all others.
char BaseGetThousandsSeparator(int32_t languageIndex);

// Appends the decimal form of value with the separator of the current
// interface language (CBaseSystemInfo) before each group of three digits.
void BaseFormatNumber(int32_t value, std::string& out);
// The same with the separator of the given language index.
void BaseFormatNumber(int32_t value, std::string& out, int32_t languageIndex);
// The same with the given separator.
void BaseFormatNumberWithSeparator(int32_t value, std::string& out, char separator);
