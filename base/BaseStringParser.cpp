#include "base/BaseStringParser.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Decimal order of magnitude of a number that does not fit a double: only
// its sign matters (too large, or too small), so the exponent is clamped.
int64_t DecimalOrder(const char* p, const char* end)
{
    int64_t order = 0;
    bool significant = false;
    while (p != end && CBaseStringParser::IsDigitChar(*p)) {
        if (*p != '0')
            significant = true;
        if (significant)
            ++order;
        ++p;
    }
    if (significant) {
        order -= 1;
    } else {
        order = -1;
        if (p != end && *p == '.') {
            ++p;
            while (p != end && *p == '0') {
                --order;
                ++p;
            }
        }
    }
    while (p != end && *p != 'e' && *p != 'E')
        ++p;
    if (p == end)
        return order;
    ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    int64_t exponent = 0;
    while (p != end && CBaseStringParser::IsDigitChar(*p)) {
        if (exponent < 1000000000)
            exponent = exponent * 10 + (*p - '0');
        ++p;
    }
    return negative ? order - exponent : order + exponent;
}

// The C library's strtod on the gathered characters, in the C locale: an
// optional sign, digits with an optional point, an optional exponent; the
// rest is ignored. Overflow gives infinity, underflow zero.
double ConvertDecimal(const std::string& digits)
{
    const char* p = digits.data();
    const char* end = p + digits.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars would take a second sign.
    if (p == end || !(CBaseStringParser::IsDigitChar(*p) || *p == '.'))
        return 0.0;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    if (result.ec == std::errc::result_out_of_range)
        value = DecimalOrder(p, result.ptr) > 0 ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

}  // namespace

CBaseStringParser::CBaseStringParser(const std::string& text, bool borrow) : text(&text), borrowed(borrow)
{
    if (!borrowed) {
        ownedText = text;
        this->text = &ownedText;
    }
}

bool CBaseStringParser::Advance()
{
    if (AtEnd())
        return false;
    if ((*text)[current] == '\n')
        ++line;
    ++current;
    return !AtEnd();
}

bool CBaseStringParser::PeekNext(char& out) const
{
    if (current + 1 >= text->size())
        return false;
    out = (*text)[current + 1];
    return true;
}

bool CBaseStringParser::PeekNonBlank(char& out) const
{
    for (size_t i = current; i < text->size(); ++i) {
        if (!IsWhitespaceChar((*text)[i])) {
            out = (*text)[i];
            return true;
        }
    }
    return false;
}

bool CBaseStringParser::SkipWhitespace(bool stopAtLineEnd)
{
    if (AtEnd())
        return false;
    for (;;) {
        const char c = (*text)[current];
        if (stopAtLineEnd && (c == '\n' || c == '\r'))
            return true;
        if (!IsWhitespaceChar(c))
            return true;
        if (!Advance())
            return false;
    }
}

bool CBaseStringParser::SkipLine()
{
    while (!AtEnd()) {
        if ((*text)[current] == '\n')
            return Advance();
        Advance();
    }
    return false;
}

bool CBaseStringParser::ReadIdentifier(std::string& out)
{
    if (!SkipWhitespace())
        return false;
    out.clear();
    while (!AtEnd() && IsIdentifierChar((*text)[current])) {
        out += (*text)[current];
        Advance();
    }
    return true;
}

bool CBaseStringParser::ReadQuotedString(std::string& out)
{
    if (!SkipWhitespace() || (!IsChar('"') && !IsChar('\'')))
        return false;
    if (!Advance())
        return false;
    out.clear();
    while (!AtEnd() && !IsChar('"') && !IsChar('\'')) {
        out += (*text)[current];
        Advance();
    }
    Advance();
    return true;
}

bool CBaseStringParser::ReadUInt(uint32_t& out)
{
    if (!SkipWhitespace())
        return false;
    bool negative = false;
    if (IsChar('+') || IsChar('-')) {
        negative = IsChar('-');
        if (!Advance() || !SkipWhitespace())
            return false;
    }
    // Unsigned, so that the documented wrap-around is defined.
    uint32_t value = 0;
    while (!AtEnd() && IsDigitChar((*text)[current])) {
        value = value * 10u + uint32_t((*text)[current] - '0');
        Advance();
    }
    out = negative ? 0u - value : value;
    return true;
}

bool CBaseStringParser::ReadInt(int32_t& out)
{
    uint32_t value = 0;
    if (!ReadUInt(value))
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool CBaseStringParser::ReadFloat(float& out)
{
    scratch.clear();
    if (!SkipWhitespace())
        return false;
    while (!AtEnd() && IsFloatChar((*text)[current])) {
        scratch += (*text)[current];
        Advance();
    }
    // A number beyond the float range would read as infinity: no value.
    // Below the largest float plus half its step it rounds to that float.
    constexpr double kFloatOverflow = 0x1.ffffffp+127;
    const double value = ConvertDecimal(scratch);
    if (!(std::fabs(value) < kFloatOverflow))
        return false;
    out = static_cast<float>(value);
    return true;
}
