// UTF-8 and UTF-16 conversion of the system's wide text, as the platform
// offers it (the layer's own windows and message boxes need it, and the base
// library's conversions are these).
// Malformed input never fails a conversion: an invalid UTF-8 sequence (a
// stray continuation byte, an overlong form, an encoded surrogate, a value
// above U+10FFFF, a sequence cut short) gives one U+FFFD per maximal
// ill-formed part, as Unicode recommends; an unpaired surrogate gives U+FFFD.
#pragma once

#include <string>
#include <string_view>

// Appends one code point; surrogates and values above U+10FFFF give U+FFFD.
void Win32AppendUtf8(std::string& out, char32_t codePoint);
void Win32AppendUtf16(std::u16string& out, char32_t codePoint);

std::u16string Win32Utf8ToUtf16(std::string_view text);
std::string Win32Utf16ToUtf8(std::u16string_view text);
