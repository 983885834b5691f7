#include "base/BaseFormat.h"

#include "base/BaseUtf.h"

#include <cstdio>

namespace {

struct SField {
    bool left = false;
    bool plus = false;
    bool blank = false;
    bool alternate = false;
    bool zero = false;
    int32_t width = 0;
    int32_t precision = -1;  // none
    bool valid = true;
};

bool IsInteger(const CBaseFormatArg& arg)
{
    return arg.GetKind() == CBaseFormatArg::KIND_SIGNED || arg.GetKind() == CBaseFormatArg::KIND_UNSIGNED ||
           arg.GetKind() == CBaseFormatArg::KIND_CHAR;
}

// The integer as a conversion of the given signedness reads it: 32-bit
// arguments keep their 32-bit meaning (-1 under %x is ffffffff).
int64_t AsSigned(const CBaseFormatArg& arg)
{
    if (arg.GetKind() == CBaseFormatArg::KIND_SIGNED)
        return arg.GetSigned();
    if (arg.IsWide())
        return int64_t(arg.GetUnsigned());
    return int64_t(int32_t(uint32_t(arg.GetUnsigned())));
}

uint64_t AsUnsigned(const CBaseFormatArg& arg)
{
    if (arg.GetKind() != CBaseFormatArg::KIND_SIGNED)
        return arg.GetUnsigned();
    if (arg.IsWide())
        return uint64_t(arg.GetSigned());
    return uint64_t(uint32_t(int32_t(arg.GetSigned())));
}

template <typename... Values>
std::string PrintNumber(const char* format, Values... values)
{
    // Our own format, built from checked parts; never one from data.
    char small[64];
    const int needed = std::snprintf(small, sizeof(small), format, values...);
    if (needed < 0)
        return std::string();
    if (size_t(needed) < sizeof(small))
        return std::string(small, size_t(needed));
    std::string big(size_t(needed) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, values...);
    big.resize(size_t(needed));
    return big;
}

std::string NumberFormat(const SField& field, const char* length, char conversion)
{
    std::string format = "%";
    if (field.left)
        format += '-';
    if (field.plus)
        format += '+';
    if (field.blank)
        format += ' ';
    // '#' means nothing to (and is undefined for) the decimal conversions.
    if (field.alternate && conversion != 'd' && conversion != 'u')
        format += '#';
    if (field.zero)
        format += '0';
    format += "*.*";
    format += length;
    format += conversion;
    return format;
}

template <typename Char>
void AppendAscii(std::basic_string<Char>& out, const std::string& text)
{
    for (char c : text)
        out.push_back(Char(uint8_t(c)));
}

template <typename Char>
void Pad(std::basic_string<Char>& out, size_t count)
{
    out.append(count, Char(' '));
}

// A string argument in the output's encoding.
template <typename Char>
std::basic_string<Char> ArgumentText(const CBaseFormatArg& arg)
{
    if (arg.GetText() == nullptr) {
        std::basic_string<Char> null;
        AppendAscii(null, "(null)");
        return null;
    }
    if (arg.GetKind() == CBaseFormatArg::KIND_STRING) {
        std::string_view text(static_cast<const char*>(arg.GetText()), arg.GetLength());
        if constexpr (std::is_same_v<Char, char>)
            return std::string(text);
        else
            return BaseUtf8ToUtf16(text);
    }
    std::u16string_view text(static_cast<const char16_t*>(arg.GetText()), arg.GetLength());
    if constexpr (std::is_same_v<Char, char>)
        return BaseUtf16ToUtf8(text);
    else
        return std::u16string(text);
}

// Cuts to at most count units without splitting a character.
template <typename Char>
void Truncate(std::basic_string<Char>& text, size_t count)
{
    if (text.size() <= count)
        return;
    size_t cut = count;
    if constexpr (std::is_same_v<Char, char>) {
        while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
            --cut;
    } else {
        if (cut > 0 && text[cut] >= 0xDC00 && text[cut] <= 0xDFFF && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
            --cut;
    }
    text.resize(cut);
}

template <typename Char>
void AppendPadded(std::basic_string<Char>& out, const std::basic_string<Char>& text, const SField& field)
{
    const size_t width = size_t(field.width);
    const size_t padding = text.size() < width ? width - text.size() : 0;
    if (!field.left)
        Pad(out, padding);
    out += text;
    if (field.left)
        Pad(out, padding);
}

// Renders one conversion; false when the argument does not fit it.
template <typename Char>
bool Convert(std::basic_string<Char>& out, const SField& field, char conversion, const CBaseFormatArg& arg)
{
    switch (conversion) {
    case 'd':
    case 'i':
        if (!IsInteger(arg))
            return false;
        AppendAscii(out, PrintNumber(NumberFormat(field, "ll", 'd').c_str(), int(field.width), int(field.precision),
                                     static_cast<long long>(AsSigned(arg))));
        return true;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        if (!IsInteger(arg))
            return false;
        AppendAscii(out, PrintNumber(NumberFormat(field, "ll", conversion).c_str(), int(field.width),
                                     int(field.precision), static_cast<unsigned long long>(AsUnsigned(arg))));
        return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        if (arg.GetKind() != CBaseFormatArg::KIND_FLOAT)
            return false;
        AppendAscii(out, PrintNumber(NumberFormat(field, "", conversion).c_str(), int(field.width), int(field.precision),
                                     arg.GetFloat()));
        return true;
    case 'c':
    case 'C': {
        if (!IsInteger(arg))
            return false;
        const uint64_t code = AsUnsigned(arg);
        std::basic_string<Char> text;
        if constexpr (std::is_same_v<Char, char>) {
            std::string encoded;
            BaseAppendUtf8(encoded, code > 0x10FFFF ? char32_t(0xFFFD) : char32_t(code));
            text = encoded;
        } else {
            BaseAppendUtf16(text, code > 0x10FFFF ? char32_t(0xFFFD) : char32_t(code));
        }
        AppendPadded(out, text, field);
        return true;
    }
    case 's':
    case 'S': {
        if (arg.GetKind() != CBaseFormatArg::KIND_STRING && arg.GetKind() != CBaseFormatArg::KIND_WSTRING)
            return false;
        std::basic_string<Char> text = ArgumentText<Char>(arg);
        if (field.precision >= 0)
            Truncate(text, size_t(field.precision));
        AppendPadded(out, text, field);
        return true;
    }
    default:
        return false;
    }
}

bool IsConversion(char c)
{
    switch (c) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
    case 'c': case 'C': case 's': case 'S':
        return true;
    default:
        return false;
    }
}

template <typename Char>
std::basic_string<Char> Format(std::basic_string_view<Char> format, std::span<const CBaseFormatArg> args)
{
    std::basic_string<Char> out;
    out.reserve(format.size());
    size_t next = 0;  // the next argument
    const size_t size = format.size();
    size_t i = 0;

    auto takeArgument = [&](const CBaseFormatArg*& arg) {
        arg = next < args.size() ? &args[next] : nullptr;
        if (arg != nullptr)
            ++next;
        return arg != nullptr;
    };
    // A width or precision: digits, or * taken from the arguments.
    auto readNumber = [&](SField& field, int32_t& value) {
        if (i < size && format[i] == Char('*')) {
            ++i;
            const CBaseFormatArg* arg = nullptr;
            if (!takeArgument(arg) || !IsInteger(*arg)) {
                field.valid = false;
                return;
            }
            const int64_t taken = AsSigned(*arg);
            if (taken > BASE_FORMAT_MAX_WIDTH || taken < -BASE_FORMAT_MAX_WIDTH)
                field.valid = false;
            else
                value = int32_t(taken);
            return;
        }
        int64_t digits = 0;
        while (i < size && format[i] >= Char('0') && format[i] <= Char('9')) {
            if (digits <= BASE_FORMAT_MAX_WIDTH)
                digits = digits * 10 + (format[i] - Char('0'));
            ++i;
        }
        if (digits > BASE_FORMAT_MAX_WIDTH)
            field.valid = false;
        else
            value = int32_t(digits);
    };

    while (i < size) {
        const Char c = format[i];
        if (c != Char('%')) {
            out.push_back(c);
            ++i;
            continue;
        }
        const size_t start = i++;
        if (i < size && format[i] == Char('%')) {
            out.push_back(Char('%'));
            ++i;
            continue;
        }

        SField field;
        for (; i < size; ++i) {
            const Char f = format[i];
            if (f == Char('-'))
                field.left = true;
            else if (f == Char('+'))
                field.plus = true;
            else if (f == Char(' '))
                field.blank = true;
            else if (f == Char('#'))
                field.alternate = true;
            else if (f == Char('0'))
                field.zero = true;
            else
                break;
        }
        readNumber(field, field.width);
        if (field.width < 0) {
            // A negative * width means left-aligned, as printf has it.
            field.left = true;
            field.width = -field.width;
        }
        if (i < size && format[i] == Char('.')) {
            ++i;
            field.precision = 0;
            readNumber(field, field.precision);
            if (field.precision < 0)
                field.precision = -1;
        }
        while (i < size) {
            const Char m = format[i];
            if (m == Char('h') || m == Char('l') || m == Char('L') || m == Char('j') || m == Char('z') ||
                m == Char('t') || m == Char('w')) {
                ++i;
            } else if (m == Char('I')) {
                ++i;
                if (i + 1 < size && ((format[i] == Char('6') && format[i + 1] == Char('4')) ||
                                     (format[i] == Char('3') && format[i + 1] == Char('2'))))
                    i += 2;
            } else {
                break;
            }
        }

        bool rendered = false;
        if (i < size) {
            const Char conversion = format[i++];
            const char narrow = conversion < 0x80 ? char(conversion) : '\0';
            if (IsConversion(narrow)) {
                const CBaseFormatArg* arg = nullptr;
                // The argument is used up even when the conversion fails, so
                // that the following conversions keep their arguments.
                if (takeArgument(arg) && field.valid)
                    rendered = Convert(out, field, narrow, *arg);
            }
        }
        if (!rendered)
            out.append(format.substr(start, i - start));
    }
    return out;
}

}  // namespace

std::string BaseFormatArgs(std::string_view format, std::span<const CBaseFormatArg> args)
{
    return Format<char>(format, args);
}

std::u16string BaseFormatArgs(std::u16string_view format, std::span<const CBaseFormatArg> args)
{
    return Format<char16_t>(format, args);
}
