#include "base/BasePackedBlock.h"

#include <zlib.h>

#include <memory>
#include <new>

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"

bool CBasePackedBlock::IsPlausible(uint32_t packedSize, uint32_t unpackedSize)
{
    // The two-byte header and four-byte trailer come on top of the deflate
    // data, which needs at least one byte for the smallest block.
    if (packedSize < 7 || unpackedSize == 0)
        return false;
    return uint64_t(unpackedSize) <= uint64_t(packedSize) * 1032u + 1024u;
}

CBasePackedBlock::CBasePackedBlock(CBaseStreamIn& stream)
{
    uint32_t unpackedSize = 0;
    uint32_t packedSize = 0;
    if (!BaseReadChecked(stream, unpackedSize) || !BaseReadChecked(stream, packedSize))
        return;
    if (!BaseReadCheckedSpace(stream, packedSize))
        return;
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[packedSize == 0 ? 1 : packedSize]);
    if (!packed)
        return;
    stream.Read(packed.get(), packedSize);
    Unpack(packed.get(), packedSize, unpackedSize);
}

CBasePackedBlock::CBasePackedBlock(const void* packed, uint32_t packedSize, uint32_t unpackedSize)
{
    if (packed)
        Unpack(static_cast<const uint8_t*>(packed), packedSize, unpackedSize);
}

CBasePackedBlock::~CBasePackedBlock() = default;

void CBasePackedBlock::Unpack(const uint8_t* packed, uint32_t packedSize, uint32_t unpackedSize)
{
    if (!IsPlausible(packedSize, unpackedSize))
        return;
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[unpackedSize]);
    if (!out)
        return;
    uLongf length = unpackedSize;
    const int result = uncompress(out.get(), &length, packed, packedSize);
    // A stream that ends early, runs long or fails its checksum is damage.
    if (result != Z_OK || length != unpackedSize)
        return;
    data = std::move(out);
    size = unpackedSize;
}

bool CBaseMemoryStreamOut::WritePacked(CBaseStreamOut& target, bool writeSizes, int level) const
{
    const uint32_t n = position;
    // Twice the input is the room the records were always packed into:
    // inputs of a few bytes do not fit and fail.
    const uint64_t room = uint64_t(n) * 2u;
    if (n == 0 || room > 0xFFFFFFFFu)
        return false;
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[room]);
    if (!out)
        return false;
    uLongf length = uLongf(room);
    if (compress2(out.get(), &length, buffer, n, level) != Z_OK)
        return false;
    if (writeSizes) {
        target.WriteUInt32(n);
        target.WriteUInt32(uint32_t(length));
    }
    target.Write(out.get(), uint32_t(length));
    return true;
}
