// Conversion of the system's wide text (UTF-16) to and from UTF-8.
// Malformed input never fails a conversion: each ill-formed part becomes
// U+FFFD, so text from files and the locale always converts.
#pragma once

#include <string>
#include <string_view>

// An invalid sequence (a stray continuation byte, an overlong form, an encoded
// surrogate, a value above U+10FFFF, a sequence cut short) gives one U+FFFD
// per maximal ill-formed part, as Unicode recommends.
std::u16string BaseUtf8ToUtf16(std::string_view text);
// An unpaired surrogate gives U+FFFD.
std::string BaseUtf16ToUtf8(std::u16string_view text);

// Appends one code point; surrogates and values above U+10FFFF give U+FFFD.
void BaseAppendUtf8(std::string& out, char32_t codePoint);
void BaseAppendUtf16(std::u16string& out, char32_t codePoint);
