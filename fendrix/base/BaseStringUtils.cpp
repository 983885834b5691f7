/*
 * Works on strings by plain byte and unit arithmetic, with no locale and no tables of its own. The
 * three string comparisons hand pointer and length pairs to one template, Compare, and the
 * identifier and integer tests share the letter and digit checks. Functions with an out parameter
 * replace its content, except the separated number format, which appends. Placeholder expansion
 * and digit grouping are passed on to the base library after their options are settled here.
 */
#include "fendrix/base/BaseStringUtils.h"

#include <cstring>

#include "base/BaseString.h"
#include "base/BaseSystemInfo.h"

namespace {

// Folds A-Z and leaves other values alone. The cast to unsigned comes first so that a char of 0x80
// or above becomes 128..255 and not a huge sign-extended number.
template <typename C>
uint32_t Fold(C c)
{
    const uint32_t u = uint32_t(std::make_unsigned_t<C>(c));
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

// a and b as (pointer, length); past the end reads as 0.
template <typename C>
int32_t Compare(const C* a, size_t na, const C* b, size_t nb, bool caseSensitive)
{
    // The loop runs to the longer length inclusive, so the last round sees both ends as 0 and
    // leaves by the break. A trailing NUL inside a string equals the end: "a" and "a" followed by
    // a NUL compare as 0.
    const size_t n = na > nb ? na : nb;
    for (size_t i = 0; i <= n; ++i) {
        const uint32_t x = i < na ? uint32_t(std::make_unsigned_t<C>(a[i])) : 0;
        const uint32_t y = i < nb ? uint32_t(std::make_unsigned_t<C>(b[i])) : 0;
        if (caseSensitive) {
            if (x != y)
                return x < y ? -1 : 1;
        } else {
            // Comparing "ab" with "ABC" gets past two equal pairs, then takes 0 - 99 and returns
            // -99. Callers may rely on the sign, not on a result of -1 or 1.
            const uint32_t fx = i < na ? Fold(a[i]) : 0;
            const uint32_t fy = i < nb ? Fold(b[i]) : 0;
            if (fx != fy)
                return int32_t(fx) - int32_t(fy);
        }
        if (i >= na && i >= nb)
            break;
    }
    return 0;
}

bool IsLetter(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool BaseLookupKeywordName(int32_t code, const SBaseKeyword* table, std::string& name)
{
    // The table must end with a row of code -1, since nothing else stops the loop. Looking up -1
    // itself therefore fails.
    for (const SBaseKeyword* row = table; row->code != -1; ++row) {
        if (row->code == code) {
            // The length is capped at the size of the name field, so a name that fills the field
            // needs no terminator.
            name.assign(row->name, strnlen(row->name, sizeof row->name));
            return true;
        }
    }
    return false;
}

int32_t BaseCompareStrings(const std::string& a, const std::string& b, bool caseSensitive)
{
    return Compare(a.data(), a.size(), b.data(), b.size(), caseSensitive);
}

// Both pointers must be valid, because strlen runs on them before anything is compared.
int32_t BaseCompareCStrings(const char* a, const char* b, bool caseSensitive)
{
    return Compare(a, std::strlen(a), b, std::strlen(b), caseSensitive);
}

int32_t BaseCompareWStrings(const std::u16string& a, const std::u16string& b, bool caseSensitive)
{
    return Compare(a.data(), a.size(), b.data(), b.size(), caseSensitive);
}

// Changes the caller's character in place and also returns it, so a temporary cannot be passed.
char16_t BaseCharToLower(char16_t& c)
{
    if (c >= u'A' && c <= u'Z')
        c = char16_t(c + (u'a' - u'A'));
    return c;
}

char16_t BaseCharToUpper(char16_t& c)
{
    if (c >= u'a' && c <= u'z')
        c = char16_t(c - (u'a' - u'A'));
    return c;
}

// The parameter itself walks along the text, which is why the end comes back; a caller that needs
// the start must keep its own pointer.
char* BaseCStringToLower(char* text)
{
    for (; *text; ++text) {
        if (*text >= 'A' && *text <= 'Z')
            *text = char(*text + ('a' - 'A'));
    }
    return text;
}

char* BaseCStringToUpper(char* text)
{
    for (; *text; ++text) {
        if (*text >= 'a' && *text <= 'z')
            *text = char(*text - ('a' - 'A'));
    }
    return text;
}

void BaseStringToUpper(std::string& text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - ('a' - 'A'));
    }
}

void BaseWStringToLower(std::u16string& text)
{
    for (char16_t& c : text) {
        // The small form lies 0x20 above the capital, so 0xC4 becomes 0xE4. Other accented
        // letters, such as 0xC9, go to the ASCII path and stay as they are.
        if (c == 0xC4 || c == 0xD6 || c == 0xDC)
            c = char16_t(c + 0x20);
        else
            BaseCharToLower(c);
    }
}

void BaseWStringToUpper(std::u16string& text)
{
    for (char16_t& c : text) {
        if (c == 0xE4 || c == 0xF6 || c == 0xFC)
            c = char16_t(c - 0x20);
        else
            BaseCharToUpper(c);
    }
}

void BaseWStringToString(const std::u16string& in, std::string& out)
{
    out.clear();
    // Units above 0xFF lose their high byte: 0x20AC becomes 0xAC.
    for (char16_t c : in)
        out.push_back(char(c & 0xFF));
}

void BaseWCStringToString(const char16_t* in, std::string& out)
{
    out.clear();
    // A null input gives an empty string, just as an empty one does.
    for (; in && *in; ++in)
        out.push_back(char(*in & 0xFF));
}

void BaseCStringToWString(const char* in, std::u16string& out)
{
    out.clear();
    // The byte 0xE4 becomes 0xFFE4. Narrowing with the low-byte mask gives 0xE4 back, so a round
    // trip through both functions keeps the bytes.
    for (; in && *in; ++in)
        out.push_back(char16_t(int16_t(static_cast<signed char>(*in))));
}

bool BaseIsIdentifier(const std::string& text)
{
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t c = uint8_t(text[i]);
        // Digits count from the second character on: "a1" passes and "1a" fails.
        if (!(IsLetter(c) || c == '_' || (i > 0 && IsDigit(c))))
            return false;
    }
    return true;
}

bool BaseIsIdentifierW(const std::u16string& text)
{
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t c = text[i];
        if (!(IsLetter(c) || c == '_' || (i > 0 && IsDigit(c))))
            return false;
    }
    return true;
}

bool BaseIsInteger(const std::string& text)
{
    size_t i = 0;
    // Read as signed, the bytes 0x80..0xFF are negative and are skipped here together with the
    // blanks.
    while (i < text.size() && static_cast<signed char>(text[i]) <= 32)
        ++i;
    // At most one sign is taken, so " -12" passes while "+-1" fails. Blanks are skipped at the
    // front alone, so "12 " fails too.
    if (i < text.size() && (text[i] == '+' || text[i] == '-' || IsDigit(uint8_t(text[i]))))
        ++i;
    for (; i < text.size(); ++i) {
        if (!IsDigit(uint8_t(text[i])))
            return false;
    }
    return true;
}

void BaseRemoveSpaces(std::string& text)
{
    std::string kept;
    for (char c : text) {
        if (static_cast<signed char>(c) > 32)
            kept.push_back(c);
    }
    text.swap(kept);
}

void BaseMakeSafeString(std::string& text, bool allBackslashes)
{
    std::string safe;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (c == '\\') {
            // strchr also finds the terminator of its set, so a NUL after the backslash has to be
            // ruled out separately.
            if (!allBackslashes && i + 1 < text.size() && std::strchr("'\"rn%", text[i + 1]) && text[i + 1] != 0) {
                safe.push_back('\\');
                // Stepping over the second character keeps the pair whole; otherwise the quote of
                // an existing \' would be escaped again on the next round.
                safe.push_back(text[++i]);
            } else {
                // Without allBackslashes, "C:\dir" becomes "C_/dir", but "C:\new" becomes
                // "C_\new", because \n counts as an escape pair.
                safe.push_back('/');
            }
        } else if (c == '\'' || c == '"') {
            safe.push_back('\\');
            // The test covers bytes below '?' and 0x5B..0x60, apart from digits. Bytes outside
            // these ranges, letters among them, are copied by the last branch.
            safe.push_back(char(c));
        } else if ((c < '?' || (c >= 0x5B && c <= 0x60)) && !IsDigit(c)) {
            safe.push_back(c != 0 && std::strchr(" /_-|+)(.@[]", char(c)) ? char(c) : '_');
        } else {
            safe.push_back(char(c));
        }
    }
    text.swap(safe);
}

void BaseRemoveCommonPrefix(const std::string& text, const std::string& prefix, std::string& out)
{
    size_t i = 0;
    while (i < text.size() && i < prefix.size() && Fold(text[i]) == Fold(prefix[i]))
        ++i;
    // Text "Data/abc" with prefix "data/xyz" gives "abc": a partial match is cut too, and with
    // nothing in common the whole text is returned.
    out = text.substr(i);
}

void BaseExpandTextPlaceholders(const std::u16string& text, const std::map<int32_t, std::u16string>& arguments,
                                std::u16string& out)
{
    // Unlike the base library, a placeholder left open by the end of the
    // template is still read: a lone "{" at the end reads 0.
    BaseExpandTextArguments(text, arguments, out, true);
}

void BaseFormatNumberSeparated(int32_t value, std::string& out, char separator)
{
    // A separator of 0 cannot be printed, so it serves as the request for the language's own.
    if (separator == 0) {
        switch (CBaseSystemInfo::GetInstance().GetLanguageIndex()) {
        case 0:
        case 1:
        case 11:
            separator = ',';
            break;
        case 2:
        case 3:
        case 4:
        case 6:
            separator = '.';
            break;
        default:
            separator = ' ';
            break;
        }
    }
    BaseFormatNumberWithSeparator(value, out, separator);
}

void BaseFormatNumberW(int32_t value, std::u16string& out, char separator)
{
    // The number is built in a fresh string because the formatter appends; out then holds this
    // number and nothing from before.
    std::string narrow;
    BaseFormatNumberSeparated(value, narrow, separator);
    out = BaseStringToWString(narrow);
}
