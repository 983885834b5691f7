// Packed-block records from outside: the first byte marks the stream for
// byte swapping and chooses between a record with its sizes and a bare zlib
// stream (whose two sizes then come first as plain fields); the rest is the
// record. A block holds either nothing or exactly its recorded size, and a
// record read from a stream never moves it past its end.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "base/BasePackedBlock.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> Packed(const std::vector<uint8_t>& content, bool sizes, bool swap, int level)
{
    CBaseMemoryStreamOut source;
    source.Write(content.data(), uint32_t(content.size()));
    CBaseMemoryStreamOut target;
    target.SetSwapBytes(swap);
    if (!source.WritePacked(target, sizes, level))
        return {};
    return std::vector<uint8_t>(target.GetBuffer(), target.GetBuffer() + target.Tell());
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    std::vector<uint8_t> text(300);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t("dp4 oPos.x, v0, c4\n"[i % 19] + (i / 19) % 5);
    text.back() = 0;
    for (bool swap : {false, true}) {
        const char* suffix = swap ? "_swapped" : "";
        for (int level : {0, 9}) {
            const std::string name = std::string("level") + char('0' + level) + suffix;
            seeds.Add("record_" + name, uint8_t(swap), Packed(text, true, swap, level));
            // A bare stream behind its two sizes, written in the same order.
            CBaseMemoryStreamOut bare;
            bare.SetSwapBytes(swap);
            const std::vector<uint8_t> stream = Packed(text, false, swap, level);
            bare.WriteUInt32(uint32_t(text.size())).WriteUInt32(uint32_t(stream.size()));
            bare.Write(stream.data(), uint32_t(stream.size()));
            seeds.Add("bare_" + name, uint8_t(2 | uint8_t(swap)),
                      std::vector<uint8_t>(bare.GetBuffer(), bare.GetBuffer() + bare.Tell()));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    const bool bare = (data[0] & 2) != 0;
    // A copy of exactly the record, so reads past it are caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, swap);
    if (!bare) {
        CBaseMemoryStreamIn header(bytes.data(), uint32_t(bytes.size()), false, swap);
        uint32_t unpackedSize = 0;
        uint32_t packedSize = 0;
        const bool sized = BaseReadChecked(header, unpackedSize) && BaseReadChecked(header, packedSize);
        CBasePackedBlock block(stream);
        FuzzCheck(stream.Tell() <= bytes.size());
        FuzzCheck(block.IsEmpty() == (block.GetSize() == 0));
        if (!block.IsEmpty())
            FuzzCheck(sized && block.GetSize() == unpackedSize && stream.Tell() == 8 + uint64_t(packedSize));
        return 0;
    }
    uint32_t unpackedSize = 0;
    uint32_t packedSize = 0;
    if (!BaseReadChecked(stream, unpackedSize) || !BaseReadChecked(stream, packedSize))
        return 0;
    // The bare reader trusts its caller for the packed size: hand it no more
    // than there is.
    const uint32_t available = uint32_t(bytes.size()) - stream.Tell();
    if (packedSize > available)
        packedSize = available;
    const std::vector<uint8_t> packed(bytes.begin() + stream.Tell(), bytes.begin() + stream.Tell() + packedSize);
    CBasePackedBlock block(packed.data(), uint32_t(packed.size()), unpackedSize);
    FuzzCheck(block.IsEmpty() == (block.GetSize() == 0));
    if (!block.IsEmpty()) {
        FuzzCheck(block.GetSize() == unpackedSize);
        FuzzCheck(CBasePackedBlock::IsPlausible(uint32_t(packed.size()), unpackedSize));
    }
    return 0;
}
