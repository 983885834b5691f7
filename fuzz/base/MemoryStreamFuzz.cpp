// Drives the memory input stream's typed and checked readers over arbitrary
// bytes: the first bytes choose the readers, the rest is the stream. A read
// the stream cannot satisfy must leave its target as it was: scalars, strings
// and the checked reads that the format readers use.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

template <typename T>
void CheckedScalar(CBaseMemoryStreamIn& stream, T sentinel)
{
    const uint64_t available = stream.Available();
    const uint32_t tell = stream.Tell();
    T value = sentinel;
    stream.ReadScalar(value);
    if (available < sizeof(T))
        FuzzCheck(std::memcmp(&value, &sentinel, sizeof(T)) == 0 && stream.Tell() == tell);
    else
        FuzzCheck(stream.Tell() == tell + sizeof(T));
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (uint8_t swap = 0; swap < 2; ++swap) {
        CBaseMemoryStreamOut out;
        out.SetSwapBytes(swap != 0);
        out.WriteUInt8(0).WriteUInt8(swap);  // the script byte and the byte order
        out.WriteUInt8(0).WriteUInt16(0x1234);
        out.WriteUInt8(1).WriteUInt32(0xDEADBEEF);
        out.WriteUInt8(2).WriteFloat(1.5f);
        out.WriteUInt8(3).WriteUInt64(0x0102030405060708ull);
        out.WriteUInt8(4).WriteString("text");
        out.WriteUInt8(5);
        BaseStreamWriteWideString(u"wide", out);
        out.WriteUInt8(6).WriteUInt32Pair(7u, 8u);
        const uint16_t quad[4] = {1, 2, 3, 4};
        out.WriteUInt8(7).WriteUInt16Quad(quad);
        const float matrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        out.WriteUInt8(8);
        BaseWriteMatrix33(out, matrix);
        out.WriteUInt8(9).WriteUInt32Pair(2u, 12u);
        out.WriteUInt8(12).WriteUInt32(3);
        out.WriteUInt8(13).WriteUInt32(2).WriteUInt32(5).WriteUInt32(6);
        out.WriteUInt8(14).WriteString("checked");
        out.WriteUInt8(10).WriteUInt32(3);
        out.WriteUInt8(11).WriteUInt8(4);
        seeds.Add(swap != 0 ? "typed-swapped" : "typed", std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > FUZZ_MAX_LEN)
        return 0;
    const uint8_t script = data[0];
    const bool swap = (data[1] & 1) != 0;
    CBaseMemoryStreamIn stream(data + 2, uint32_t(size - 2), (script & 0x80) != 0, swap);

    std::unique_ptr<CBaseStreamInSeekable> sub;
    for (uint32_t step = 0; step < 64 && !stream.IsEnd(); ++step) {
        uint8_t op = 0;
        stream.ReadUInt8(op);
        switch ((op ^ (script & 0x7F)) % 15) {
        case 0: CheckedScalar<uint16_t>(stream, 0xA5A5); break;
        case 1: CheckedScalar<uint32_t>(stream, 0xA5A5A5A5u); break;
        case 2: CheckedScalar<float>(stream, -3.25f); break;
        case 3: CheckedScalar<uint64_t>(stream, 0xA5A5A5A5A5A5A5A5ull); break;
        case 4: {
            const uint64_t available = stream.Available();
            std::string s = "kept";
            stream.ReadString(s);
            if (available < 4)
                FuzzCheck(s == "kept");
            FuzzCheck(s == "kept" || s.size() <= available);
            break;
        }
        case 5: {
            const uint64_t available = stream.Available();
            std::u16string s = u"kept";
            stream.ReadWString(s);
            if (available < 4)
                FuzzCheck(s == u"kept");
            FuzzCheck(s == u"kept" || s.size() * 2 <= available);
            break;
        }
        case 6: { uint32_t a = 0, b = 0; stream.ReadUInt32Pair(a, b); break; }
        case 7: { uint16_t q[4] = {}; stream.ReadUInt16Quad(q); break; }
        case 8: { float m[3][3] = {}; BaseReadMatrix33(stream, m); break; }
        case 9: {
            uint32_t offset = 0, length = 0;
            stream.ReadUInt32Pair(offset, length);
            sub.reset(stream.CreateSubStream(offset, length));
            FuzzCheck(sub->Available() <= stream.GetSize());
            std::string s;
            sub->ReadString(s);
            uint32_t v = 0;
            sub->ReadUInt32(v);
            break;
        }
        case 10: { uint32_t n = 0; stream.ReadUInt32(n); stream.Skip(n & 0xFF); break; }
        case 11: { uint8_t p = 0; stream.ReadUInt8(p); stream.Seek(stream.Tell() > p ? stream.Tell() - p : 0); break; }
        case 12: {
            const uint32_t tell = stream.Tell();
            uint32_t value = 0xA5A5A5A5u;
            if (!BaseReadChecked(stream, value))
                FuzzCheck(value == 0xA5A5A5A5u && stream.Tell() == tell);
            break;
        }
        case 13: {
            uint32_t count = 0xA5A5A5A5u;
            if (BaseReadCheckedCount(stream, count, 4))
                FuzzCheck(uint64_t(count) * 4 <= stream.Available());
            else
                FuzzCheck(count == 0xA5A5A5A5u);
            break;
        }
        default: {
            std::string s = "kept";
            if (!BaseReadCheckedString(stream, s))
                FuzzCheck(s == "kept");
            break;
        }
        }
    }
    return 0;
}
