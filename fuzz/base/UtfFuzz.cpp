// UTF-8 and UTF-16 conversion of text from files and the locale: the bytes
// as UTF-8, and as little-endian UTF-16 units. Whatever comes in, what comes
// out converts back and forth unchanged, and never grows beyond what the
// encodings allow.
// fuzz max_len: 65536
#include "base/BaseUtf.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("ascii", std::string("plain text\n"));
    seeds.Add("two-three-four-bytes", std::string("\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    seeds.Add("ill-formed", std::string("\x80\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE2\x82"));
    const std::u16string units = u"wide \u20AC \U0001F600";
    std::string bytes;
    for (char16_t unit : units) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    bytes += "\x00\xD8";  // a lone high surrogate
    seeds.Add("utf16", bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = BaseUtf8ToUtf16(text);
    FuzzCheck(wide.size() <= text.size());
    const std::string narrow = BaseUtf16ToUtf8(wide);
    FuzzCheck(narrow.size() <= wide.size() * 3);
    // Once through, the text is well-formed and round-trips exactly.
    FuzzCheck(BaseUtf8ToUtf16(narrow) == wide);

    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    const std::string fromUnits = BaseUtf16ToUtf8(units);
    FuzzCheck(fromUnits.size() <= units.size() * 3);
    const std::u16string back = BaseUtf8ToUtf16(fromUnits);
    FuzzCheck(back.size() <= units.size());
    FuzzCheck(BaseUtf16ToUtf8(back) == fromUnits);
    return 0;
}
