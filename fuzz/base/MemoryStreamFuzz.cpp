// Drives the memory input stream's typed readers over arbitrary bytes: the
// first bytes choose the readers, the rest is the stream.
#include "base/BaseMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0xFFFFFFFFu)
        return 0;
    const uint8_t script = data[0];
    const bool swap = (data[1] & 1) != 0;
    CBaseMemoryStreamIn stream(data + 2, uint32_t(size - 2), (script & 0x80) != 0, swap);

    std::unique_ptr<CBaseStreamInSeekable> sub;
    for (uint32_t step = 0; step < 64 && !stream.IsEnd(); ++step) {
        uint8_t op = 0;
        stream.ReadUInt8(op);
        switch ((op ^ script) % 12) {
        case 0: { uint16_t v = 0; stream.ReadUInt16(v); break; }
        case 1: { uint32_t v = 0; stream.ReadUInt32(v); break; }
        case 2: { float v = 0; stream.ReadUInt32(v); break; }
        case 3: { uint64_t v = 0; stream.ReadUInt64(v); break; }
        case 4: { std::string s; stream.ReadString(s); break; }
        case 5: { std::u16string s; stream.ReadWString(s); break; }
        case 6: { uint32_t a = 0, b = 0; stream.ReadUInt32Pair(a, b); break; }
        case 7: { uint16_t q[4] = {}; stream.ReadUInt16Quad(q); break; }
        case 8: { float m[3][3] = {}; BaseReadMatrix33(stream, m); break; }
        case 9: {
            uint32_t offset = 0, length = 0;
            stream.ReadUInt32Pair(offset, length);
            sub.reset(stream.CreateSubStream(offset, length));
            std::string s;
            sub->ReadString(s);
            uint32_t v = 0;
            sub->ReadUInt32(v);
            break;
        }
        case 10: { uint32_t n = 0; stream.ReadUInt32(n); stream.Skip(n & 0xFF); break; }
        case 11: { uint8_t p = 0; stream.ReadUInt8(p); stream.Seek(stream.Tell() > p ? stream.Tell() - p : 0); break; }
        }
    }
    return 0;
}
