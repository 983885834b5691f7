// Read-only stream over a block of memory, bounded by its size. A read past
// the end yields zeros and marks the stream failed; nothing is read outside
// the block.
#pragma once

#include "platform/physx/NxFoundation.h"

class NxMemoryReadBuffer : public NxStream {
public:
    NxMemoryReadBuffer(const void* data, NxU32 size);

    NxU8 readByte() const override;
    NxU16 readWord() const override;
    NxU32 readDword() const override;
    NxF32 readFloat() const override;
    NxF64 readDouble() const override;
    void readBuffer(void* buffer, NxU32 size) const override;
    NxU32 getRemaining() const override { return size - position; }

    // Writing is not supported: the store operations do nothing.
    NxStream& storeByte(NxU8) override { return *this; }
    NxStream& storeWord(NxU16) override { return *this; }
    NxStream& storeDword(NxU32) override { return *this; }
    NxStream& storeFloat(NxF32) override { return *this; }
    NxStream& storeDouble(NxF64) override { return *this; }
    NxStream& storeBuffer(const void*, NxU32) override { return *this; }

    bool hasFailed() const { return failed; }
    NxU32 tell() const { return position; }

private:
    // Little-endian value of 'count' bytes; zeros past the end.
    uint64_t readLittleEndian(NxU32 count) const;

    const NxU8* data;
    NxU32 size;
    mutable NxU32 position = 0;
    mutable bool failed = false;
};
