// Placeholder expansion and line counting over texts from text tables: the
// first byte says how many arguments there are, the rest is the text as
// little-endian UTF-16 units. The expansion never writes more than the text
// and its arguments allow, and the line count follows its rule.
// fuzz max_len: 65536
#include "base/BaseString.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const auto units = [](const std::u16string& text) {
        std::string bytes;
        for (char16_t unit : text) {
            bytes += char(unit & 0xFF);
            bytes += char(unit >> 8);
        }
        return bytes;
    };
    seeds.Add("placeholders", std::string(1, char(3)) + units(u"{0} pays {1} for {2}.\nDone{3}"));
    seeds.Add("braces", std::string(1, char(2)) + units(u"{{literal}} {1} {10} {-1} {"));
    seeds.Add("lines", std::string(1, char(0)) + units(u"one\ntwo\n\nthree\n"));
}

// Placeholders as little-endian UTF-16 units.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Placeholders and line ends, as UTF-16 units.");
    for (const char* text : {"{", "}", "{{", "}}", "{0}", "{1}", "{5}", "{9}", "{10}", "{-1}", "\n"}) {
        std::string units;
        for (const char* c = text; *c != 0; ++c) {
            units += *c;
            units += '\0';
        }
        dictionary.Add(units);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    std::map<int32_t, std::u16string> arguments;
    const int32_t count = data[0] % 8;
    for (int32_t key = 0; key < count; ++key)
        arguments[key == 5 ? -1 : key] = std::u16string(size_t(key) * 3, char16_t(u'a' + key));
    std::u16string text((size - 1) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8));

    // Each placeholder takes at least "{n}", or "{n" at the end, and no
    // argument is longer than 21 units; the effect library's rule reads the
    // open end too.
    for (const bool readOpenEnd : {false, true}) {
        std::u16string out = u"replaced";
        BaseExpandTextArguments(text, arguments, out, readOpenEnd);
        FuzzCheck(out.size() <= text.size() + (text.size() / 3 + 1) * 21);
    }

    int32_t lines = text.empty() ? 0 : 1;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        lines += text[i] == u'\n' ? 1 : 0;
    FuzzCheck(BaseCountLines(text) == lines);
    return 0;
}
