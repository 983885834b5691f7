// The one formatter for formats that come from data (text tables, labels).
// Arguments are typed, so a format can never read what was not passed: a
// conversion whose argument is missing or of another kind, an unknown
// conversion (%n, %p, ...) and a width or precision beyond the limit are
// written out as the literal text of the conversion.
//
// Understood: %d %i %u %o %x %X %c %s %S %f %F %e %E %g %G and %%, with the
// flags - + blank # 0, a width and a precision (digits or *), and the length
// modifiers h hh l ll L j z t I I32 I64 w, which the typed arguments make
// redundant and are skipped. %s and %S take narrow and wide strings alike
// (narrow strings are UTF-8); %c takes a character or an integer code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// The largest width or precision a conversion may ask for.
constexpr int32_t BASE_FORMAT_MAX_WIDTH = 1024;

class CBaseFormatArg {
public:
    enum EKind : uint8_t { KIND_SIGNED, KIND_UNSIGNED, KIND_CHAR, KIND_FLOAT, KIND_STRING, KIND_WSTRING };

    template <typename T>
        requires std::is_integral_v<T>
    CBaseFormatArg(T value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            kind = KIND_SIGNED;
            number.s = value ? 1 : 0;
        } else if constexpr (std::is_same_v<T, char>) {
            kind = KIND_CHAR;
            number.u = uint8_t(value);
        } else if constexpr (std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t> || std::is_same_v<T, char8_t>) {
            kind = KIND_CHAR;
            number.u = uint32_t(value);
        } else if constexpr (std::is_signed_v<T>) {
            kind = KIND_SIGNED;
            wide = sizeof(T) > 4;
            number.s = int64_t(value);
        } else {
            kind = KIND_UNSIGNED;
            wide = sizeof(T) > 4;
            number.u = uint64_t(value);
        }
    }
    CBaseFormatArg(double value) : kind(KIND_FLOAT) { number.f = value; }
    CBaseFormatArg(float value) : kind(KIND_FLOAT) { number.f = value; }
    CBaseFormatArg(const char* value) : kind(KIND_STRING) { SetText(value, value ? std::char_traits<char>::length(value) : 0); }
    CBaseFormatArg(std::string_view value) : kind(KIND_STRING) { SetText(value.data(), value.size()); }
    CBaseFormatArg(const std::string& value) : kind(KIND_STRING) { SetText(value.data(), value.size()); }
    CBaseFormatArg(const char16_t* value) : kind(KIND_WSTRING)
    {
        SetText(value, value ? std::char_traits<char16_t>::length(value) : 0);
    }
    CBaseFormatArg(std::u16string_view value) : kind(KIND_WSTRING) { SetText(value.data(), value.size()); }
    CBaseFormatArg(const std::u16string& value) : kind(KIND_WSTRING) { SetText(value.data(), value.size()); }

    EKind GetKind() const { return kind; }
    bool IsWide() const { return wide; }
    int64_t GetSigned() const { return number.s; }
    uint64_t GetUnsigned() const { return number.u; }
    double GetFloat() const { return number.f; }
    // Null for a null string pointer.
    const void* GetText() const { return text; }
    size_t GetLength() const { return length; }

private:
    void SetText(const void* value, size_t size)
    {
        text = value;
        length = size;
    }

    union {
        int64_t s;
        uint64_t u;
        double f;
    } number = {0};
    const void* text = nullptr;
    size_t length = 0;
    EKind kind;
    bool wide = false;  // a 64-bit integer
};

std::string BaseFormatArgs(std::string_view format, std::span<const CBaseFormatArg> args);
std::u16string BaseFormatArgs(std::u16string_view format, std::span<const CBaseFormatArg> args);

template <typename... Args>
std::string BaseFormat(std::string_view format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return BaseFormatArgs(format, std::span<const CBaseFormatArg>());
    } else {
        const CBaseFormatArg list[] = {CBaseFormatArg(args)...};
        return BaseFormatArgs(format, std::span<const CBaseFormatArg>(list));
    }
}

template <typename... Args>
std::u16string BaseFormat(std::u16string_view format, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return BaseFormatArgs(format, std::span<const CBaseFormatArg>());
    } else {
        const CBaseFormatArg list[] = {CBaseFormatArg(args)...};
        return BaseFormatArgs(format, std::span<const CBaseFormatArg>(list));
    }
}
