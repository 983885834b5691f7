#include "platform/physx/NxMemoryStream.h"

#include <cstring>

NxMemoryReadBuffer::NxMemoryReadBuffer(const void* data_, NxU32 size_)
    : data(static_cast<const NxU8*>(data_)), size(data_ != nullptr ? size_ : 0)
{
}

uint64_t NxMemoryReadBuffer::readLittleEndian(NxU32 count) const
{
    if (getRemaining() < count) {
        failed = true;
        position = size;
        return 0;
    }
    uint64_t value = 0;
    for (NxU32 i = 0; i < count; ++i) {
        value |= static_cast<uint64_t>(data[position + i]) << (8 * i);
    }
    position += count;
    return value;
}

NxU8 NxMemoryReadBuffer::readByte() const { return static_cast<NxU8>(readLittleEndian(1)); }
NxU16 NxMemoryReadBuffer::readWord() const { return static_cast<NxU16>(readLittleEndian(2)); }
NxU32 NxMemoryReadBuffer::readDword() const { return static_cast<NxU32>(readLittleEndian(4)); }

NxF32 NxMemoryReadBuffer::readFloat() const
{
    const NxU32 bits = readDword();
    NxF32 value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

NxF64 NxMemoryReadBuffer::readDouble() const
{
    const uint64_t bits = readLittleEndian(8);
    NxF64 value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void NxMemoryReadBuffer::readBuffer(void* buffer, NxU32 count) const
{
    if (getRemaining() < count) {
        failed = true;
        std::memset(buffer, 0, count);
        position = size;
        return;
    }
    if (count != 0) {
        std::memcpy(buffer, data + position, count);
    }
    position += count;
}
