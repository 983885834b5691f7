// The formatter over formats taken from data, as text tables and labels give
// them: the first byte picks the arguments, the rest is the format, read as
// UTF-8 and as UTF-16. A format without '%' comes back unchanged; nothing a
// format asks for reads an argument that was not passed.
// fuzz max_len: 4096
#include "base/BaseFormat.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<CBaseFormatArg> Arguments(uint8_t choice)
{
    static const std::string narrow = "narrow";
    static const std::u16string wide = u"wide \u20AC";
    switch (choice % 6) {
    case 0: return {};
    case 1: return {CBaseFormatArg(int32_t(-42))};
    case 2: return {CBaseFormatArg(narrow), CBaseFormatArg(uint32_t(7))};
    case 3: return {CBaseFormatArg(3.25), CBaseFormatArg(wide), CBaseFormatArg('x')};
    case 4: return {CBaseFormatArg(int64_t(-0x7FFFFFFFFFFFFFFF) - 1), CBaseFormatArg(1e308), CBaseFormatArg(u'\u00E9')};
    default: return {CBaseFormatArg(static_cast<const char*>(nullptr)), CBaseFormatArg(uint64_t(~0ull))};
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("integer", std::string(1, char(1)) + "Damage: %d (%+05i) %%");
    seeds.Add("string-count", std::string(1, char(2)) + "%-10s has %u items, %x %X %o");
    seeds.Add("float-wide-char", std::string(1, char(3)) + "%.2f %ls %c %e %G %*.*f");
    seeds.Add("wide-limits", std::string(1, char(4)) + "%lld %I64d %.1024f %1024s %hc %n %p");
    seeds.Add("missing", std::string(1, char(5)) + "%s %llu %d %s%");
    seeds.Add("plain", std::string(1, char(0)) + "no conversions at all");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const std::vector<CBaseFormatArg> args = Arguments(data[0]);
    const std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string narrow = BaseFormatArgs(format, args);
    if (format.find('%') == std::string::npos)
        FuzzCheck(narrow == format);

    std::u16string wideFormat((size - 1) / 2, u'\0');
    for (size_t i = 0; i < wideFormat.size(); ++i)
        wideFormat[i] = char16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    const std::u16string wide = BaseFormatArgs(wideFormat, args);
    if (wideFormat.find(u'%') == std::u16string::npos)
        FuzzCheck(wide == wideFormat);
    return 0;
}
