// Reads arbitrary bytes as a text table: the first byte picks the language
// asked for, the rest is the stream. Every id is then looked up.
#include "base/BaseMemoryStream.h"
#include "base/BaseText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0xFFFFFFFFu)
        return 0;
    static const char* const codes[] = {"eng", "GER", "fra", "", "x"};
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, (data[0] & 0x80) != 0);
    CBaseText text(stream, codes[(data[0] & 0x7F) % 5]);

    size_t units = 0;
    for (uint32_t id = 0; id < text.GetCount(); ++id)
        units += text.GetText(id).size();
    // Every text read comes from the stream, two bytes a unit.
    if (units * 2 > size)
        std::abort();
    if (text.GetText(text.GetCount()) != text.GetFallbackText())
        std::abort();
    return 0;
}
