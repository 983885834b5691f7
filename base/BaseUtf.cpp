#include "base/BaseUtf.h"

#include "platform/win32/Win32Unicode.h"

void BaseAppendUtf8(std::string& out, char32_t c)
{
    Win32AppendUtf8(out, c);
}

void BaseAppendUtf16(std::u16string& out, char32_t c)
{
    Win32AppendUtf16(out, c);
}

std::u16string BaseUtf8ToUtf16(std::string_view text)
{
    return Win32Utf8ToUtf16(text);
}

std::string BaseUtf16ToUtf8(std::u16string_view text)
{
    return Win32Utf16ToUtf8(text);
}
