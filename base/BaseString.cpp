/*
 * Changes text in place, or builds it into a returned or caller-supplied string. The number
 * functions form a chain: the shortest overload asks CBaseSystemInfo for the language, the next
 * turns that index into a separator, and the last writes the digits. They append to the output,
 * whereas placeholder expansion replaces it.
 */
#include "base/BaseString.h"

#include "base/BaseSystemInfo.h"

void BaseStringToLower(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
}

void BaseNormalizePathSeparators(std::string& path)
{
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
}

std::u16string BaseStringToWString(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    // Without the step through uint8_t, a signed char would be sign-extended: byte 0xE9 must give
    // 0x00E9, not 0xFFE9.
    for (char c : text)
        out.push_back(char16_t(uint8_t(c)));
    return out;
}

void BaseExpandTextArguments(const std::u16string& text, const std::map<int32_t, std::u16string>& arguments,
                             std::u16string& out, bool readOpenEnd)
{
    // Cleared before the text is read, so out must be neither the text itself nor one of the
    // argument values.
    out.clear();
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const char16_t c = text[i];
        // Doubled braces are tested before placeholders, so "{{0}}" gives "{0}" and looks up no
        // argument.
        if (c == u'{' && i + 1 < size && text[i + 1] == u'{') {
            out.push_back(u'{');
            i += 2;
        } else if (c == u'}' && i + 1 < size && text[i + 1] == u'}') {
            out.push_back(u'}');
            i += 2;
        } else if (c == u'{' && (i + 1 < size || readOpenEnd)) {
            // Every character up to the '}' is folded in, digit or not; the
            // number wraps at 32 bits as the texts were written against.
            uint32_t key = 0;
            size_t j = i + 1;
            while (j < size && text[j] != u'}') {
                // "{12}" goes 1, then 1 * 10 + 2 = 12. A '-' counts as -3, so "{-1}" looks up key
                // -29, and "{}" looks up key 0.
                key = key * 10u + uint32_t(int32_t(text[j]) - int32_t(u'0'));
                ++j;
            }
            if (j == size && !readOpenEnd)
                return;
            auto found = arguments.find(int32_t(key));
            if (found != arguments.end())
                out += found->second;
            // When the end left the placeholder open, j equals size and i becomes size + 1, which
            // still ends the loop.
            i = j + 1;
        } else {
            out.push_back(c);
            ++i;
        }
    }
}

int32_t BaseCountLines(const std::u16string& text)
{
    if (text.empty())
        return 0;
    int32_t lines = 1;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'\n')
            ++lines;
    }
    return lines;
}

char BaseGetThousandsSeparator(int32_t languageIndex)
{
    // The cases are row numbers of the languages table in BaseSystemInfo.cpp; reordering that
    // table means changing them too.
    switch (languageIndex) {
    case 0:   // eng
    case 1:   // jap
    case 11:  // kor
        return ',';
    case 3:   // fra
    case 4:   // spa
    case 7:   // pol
    case 12:  // cze
        return ' ';
    default:
        return '.';
    }
}

void BaseFormatNumber(int32_t value, std::string& out)
{
    BaseFormatNumber(value, out, CBaseSystemInfo::GetInstance().GetLanguageIndex());
}

void BaseFormatNumber(int32_t value, std::string& out, int32_t languageIndex)
{
    BaseFormatNumberWithSeparator(value, out, BaseGetThousandsSeparator(languageIndex));
}

void BaseFormatNumberWithSeparator(int32_t value, std::string& out, char separator)
{
    // Digits from the right; the magnitude is taken unsigned so that the most
    // negative value has one too.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    char digits[16];
    int count = 0;
    // The body runs before the test so that 0 still yields one digit.
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    if (value < 0)
        out.push_back('-');
    // The index i is also the number of digits still to come: for -1234 the separator follows the
    // 1, where i is 3, giving "-1,234" with a comma.
    for (int i = count - 1; i >= 0; --i) {
        out.push_back(digits[i]);
        if (i != 0 && i % 3 == 0)
            out.push_back(separator);
    }
}
