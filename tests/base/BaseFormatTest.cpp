// The formatter for formats from data: printf conversions with typed
// arguments, and hostile formats rendered as literal text.
#include "base/BaseFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Checks a printf-style formatter that takes typed arguments and gives narrow or wide text. Fixed
// tables cover the conversions that work and the formats that must come out as their own text. A
// random run then sends the same format and arguments through both widths and checks that the
// output stays bounded. The tables of odd formats and the random run use BaseFormatArgs, which
// takes the arguments as a vector, so their number and types can vary at run time.
TEST(BaseFormat, RendersTheConversionsTheTextsUse)
{
    struct Case {
        std::string expected;
        std::string actual;
    };
    const std::string name = "Ivan";
    // The integer argument brings its own width: -1 as an int prints eight hex digits, as an
    // int64_t sixteen. A precision sets the least number of digits before the width pads, so %5.3d
    // turns 42 into 042 and then adds two spaces. A negative width passed for * aligns to the
    // left. Wide text comes out as UTF-8, so U+20AC takes three bytes.
    const Case cases[] = {
        {"plain text", BaseFormat("plain text")},
        {"42 -7 42", BaseFormat("%d %i %u", 42, -7, 42u)},
        {"ff FF 17", BaseFormat("%x %X %o", 255, 255, 15)},
        {"ffffffff", BaseFormat("%x", -1)},
        {"ffffffffffffffff", BaseFormat("%llx", int64_t(-1))},
        {"4294967295", BaseFormat("%u", -1)},
        {"-1", BaseFormat("%d", 0xFFFFFFFFu)},
        {"12345678901", BaseFormat("%I64d", int64_t(12345678901))},
        {"[   42] [42   ] [00042] [+42] [ 42] [0x2a]", BaseFormat("[%5d] [%-5d] [%05d] [%+d] [% d] [%#x]", 42, 42, 42, 42, 42, 42)},
        {"[  042]", BaseFormat("[%5.3d]", 42)},
        {"3.14 3.141593 1.500000e+00 0.5", BaseFormat("%.2f %f %e %g", 3.14159, 3.1415926, 1.5, 0.5)},
        {"[  2.50]", BaseFormat("[%6.2f]", 2.5f)},
        {"A \xC3\xA9", BaseFormat("%c %c", 'A', char16_t(0xE9))},
        {"Ivan Ivan Iva [  Ivan] [Ivan  ]", BaseFormat("%s %ls %.3s [%6s] [%-6s]", name, u"Ivan", "Ivan", "Ivan", "Ivan")},
        {"\xE2\x82\xAC", BaseFormat("%s", u"\u20AC")},
        {"100%", BaseFormat("%d%%", 100)},
        {"[   7]", BaseFormat("[%*d]", 4, 7)},
        {"[7   ]", BaseFormat("[%*d]", -4, 7)},
        {"[Iv]", BaseFormat("[%.*s]", 2, "Ivan")},
        {"(null)", BaseFormat("%s", static_cast<const char*>(nullptr))},
        {"1 0", BaseFormat("%d %d", true, false)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual);
}

TEST(BaseFormat, WideFormatsTakeNarrowAndWideArguments)
{
    EXPECT_EQ(u"Preis: 1500 \u20AC f\u00FCr Ivan", BaseFormat(u"Preis: %d \u20AC f\u00FCr %s", 1500, "Ivan"));
    // Narrow and wide strings are both accepted whatever the length letter says. Narrow bytes are
    // read as UTF-8, so C3 A9 becomes the one character U+00E9.
    EXPECT_EQ(u"Ivan / Ivan / caf\u00E9", BaseFormat(u"%s / %S / %ls", u"Ivan", "Ivan", "caf\xC3\xA9"));
    EXPECT_EQ(u"[  \u00E9]", BaseFormat(u"[%3c]", char16_t(0xE9)));
    EXPECT_EQ(u"\U0001D11E", BaseFormat(u"%c", 0x1D11E));
    // The precision counts 16-bit units. U+1D11E needs two of them, so a precision of 2 keeps it
    // and drops the exclamation mark, while 1 leaves no room for it.
    EXPECT_EQ(u"\U0001D11E", BaseFormat(u"%.2s", u"\U0001D11E!"));
    EXPECT_EQ(u"", BaseFormat(u"%.1s", u"\U0001D11E"));  // a pair is not split
    EXPECT_EQ(u"2.50", BaseFormat(u"%.2f", 2.5));
}

// Formats that would crash or write out of bounds in printf come out as their
// own text; a conversion that cannot use its argument still uses it up.
TEST(BaseFormat, HostileFormatsComeOutAsLiteralText)
{
    struct Case {
        std::string format;
        std::vector<CBaseFormatArg> args;
        std::string expected;
    };
    // Argument types are not converted: %f refuses the integer 42 and %d refuses 2.5. A refused
    // argument is still used up, so the second %d of the pair gets the 7. An unknown conversion
    // such as %q uses up nothing, so the %d after it gets the 7. The width limit also holds for a
    // width passed through *.
    const Case cases[] = {
        {"%s", {}, "%s"},
        {"%s and %d", {"x"}, "x and %d"},
        {"%n", {5}, "%n"},
        {"%p", {5}, "%p"},
        {"%999999d", {5}, "%999999d"},
        {"%.999999f", {1.0}, "%.999999f"},
        {"%99999999999999999999d", {5}, "%99999999999999999999d"},
        {"%*d", {100000, 5}, "%*d"},
        {"%*d", {}, "%*d"},
        {"%", {}, "%"},
        {"100%", {}, "100%"},
        {"%5", {}, "%5"},
        {"%l", {}, "%l"},
        {"%d", {"text"}, "%d"},
        {"%s", {42}, "%s"},
        {"%f", {42}, "%f"},
        {"%d", {2.5}, "%d"},
        {"%c", {"x"}, "%c"},
        {"%d %d", {"x", 7}, "%d 7"},
        {"%q%d", {7}, "%q7"},
        {"%5%", {}, "%5%"},
        {"%1$s", {"x"}, "%1$s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, BaseFormatArgs(c.format, c.args)) << c.format;
}

// Random formats of conversion characters and random argument lists: no
// format may crash, read past its arguments or grow without bound.
TEST(BaseFormat, RandomFormatsNeverFail)
{
    // The percent sign appears four times so that conversions start more often than an even choice
    // would give.
    const char alphabet[] = "%%%%dsilcfxXuneEgGpS*.-+ #0123456789hlLIjzt6$";
    // Holds edge values on purpose: the largest int, which can also land on a * width, half of a
    // surrogate pair, a null string and a double with 309 digits before the point.
    const CBaseFormatArg pool[] = {0, -1, 2147483647, int64_t(-1), 0xFFFFFFFFu, 1e308, -0.0, 'c', char16_t(0xD800),
                                   "text", u"wide", static_cast<const char*>(nullptr), ""};
    // The fixed seed gives the same formats in every run, so a failure can be repeated.
    std::mt19937 generator(1);
    for (int round = 0; round < 20000; ++round) {
        std::string format;
        std::u16string wideFormat;
        const size_t length = generator() % 24;
        for (size_t i = 0; i < length; ++i) {
            // sizeof counts the terminating zero of the literal; the - 1 keeps it out of the
            // formats.
            const char c = alphabet[generator() % (sizeof(alphabet) - 1)];
            format.push_back(c);
            wideFormat.push_back(char16_t(c));
        }
        std::vector<CBaseFormatArg> args;
        // At most three arguments for up to 23 characters, so conversions often find none left.
        const size_t count = generator() % 4;
        for (size_t i = 0; i < count; ++i)
            args.push_back(pool[generator() % std::size(pool)]);

        const std::string narrow = BaseFormatArgs(format, args);
        const std::u16string wide = BaseFormatArgs(wideFormat, args);
        // Each conversion is bounded by the width limit and the longest
        // argument (1e308 at the largest precision).
        ASSERT_LT(narrow.size(), format.size() * (BASE_FORMAT_MAX_WIDTH + 400) + 1) << format;
        // The + 1 keeps the strict comparison true for an empty format, where both sizes are 0.
        ASSERT_LT(wide.size(), format.size() * (BASE_FORMAT_MAX_WIDTH + 400) + 1) << format;
    }
}

}  // namespace
