#include "base/BaseMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

CBaseMemoryStreamIn::CBaseMemoryStreamIn(const void* data, uint32_t size, bool copy, bool swapBytes)
    : CBaseStreamInSeekable(swapBytes), size(size), initialSize(size), blockSize(size)
{
    if (copy) {
        uint8_t* own = new uint8_t[size];
        if (size != 0)
            std::memcpy(own, data, size);
        block = own;
        ownsBlock = true;
    } else {
        block = static_cast<const uint8_t*>(data);
    }
}

CBaseMemoryStreamIn::CBaseMemoryStreamIn(CBaseMemoryStreamIn& parent, uint32_t offset, uint32_t size)
    : CBaseStreamInSeekable(parent.IsSwapping()), blockSize(parent.blockSize), block(parent.block)
{
    // Clamp the window to the block: offsets and sizes come from data.
    uint64_t base = std::min<uint64_t>(uint64_t(parent.baseOffset) + offset, blockSize);
    baseOffset = uint32_t(base);
    position = baseOffset;
    this->size = uint32_t(std::min<uint64_t>(size, blockSize - base));
    initialSize = this->size;

    if (parent.ownsBlock || parent.nextSharer != nullptr || parent.previousSharer != nullptr) {
        CBaseMemoryStreamIn* tail = &parent;
        while (tail->nextSharer != nullptr)
            tail = tail->nextSharer;
        tail->nextSharer = this;
        previousSharer = tail;
    }
}

CBaseMemoryStreamIn::~CBaseMemoryStreamIn()
{
    CBaseMemoryStreamIn* heir = nextSharer != nullptr ? nextSharer : previousSharer;
    if (previousSharer != nullptr)
        previousSharer->nextSharer = nextSharer;
    if (nextSharer != nullptr)
        nextSharer->previousSharer = previousSharer;

    if (ownsBlock) {
        if (heir != nullptr)
            heir->ownsBlock = true;
        else
            delete[] block;
    }
}

void CBaseMemoryStreamIn::Read(void* buffer, uint32_t count)
{
    if (uint64_t(Tell()) + count > size)
        return;
    if (count != 0)
        std::memcpy(buffer, block + position, count);
    position += count;
}

uint64_t CBaseMemoryStreamIn::Available() const
{
    uint32_t tell = Tell();
    return tell >= size ? 0 : size - tell;
}

CBaseStreamInSeekable* CBaseMemoryStreamIn::CreateSubStream(uint32_t offset, uint32_t size)
{
    return new CBaseMemoryStreamIn(*this, offset, size);
}

CBaseMemoryStreamOut::CBaseMemoryStreamOut(uint32_t initialCapacity) : capacity(initialCapacity)
{
    if (capacity != 0)
        buffer = new uint8_t[capacity]();
}

CBaseMemoryStreamOut::~CBaseMemoryStreamOut()
{
    delete[] buffer;
}

void CBaseMemoryStreamOut::Write(const void* data, uint32_t count)
{
    uint8_t* space = WriteSpace(count);
    if (space != nullptr && count != 0)
        std::memcpy(space, data, count);
}

uint8_t* CBaseMemoryStreamOut::WriteSpace(uint32_t count)
{
    uint64_t end = uint64_t(position) + count;
    if (end > std::numeric_limits<uint32_t>::max())
        return nullptr;
    if (end > capacity) {
        uint32_t grown = uint32_t(std::min<uint64_t>(std::max<uint64_t>(uint64_t(capacity) * 2, end),
                                                     std::numeric_limits<uint32_t>::max()));
        // Zeroed, so bytes skipped over are 0 rather than leftovers.
        uint8_t* larger = new uint8_t[grown]();
        // After a Skip past the end the old buffer is shorter than position.
        uint32_t kept = std::min(position, capacity);
        if (kept != 0)
            std::memcpy(larger, buffer, kept);
        delete[] buffer;
        buffer = larger;
        capacity = grown;
    }
    uint8_t* space = buffer + position;
    position = uint32_t(end);
    return space;
}

void CBaseMemoryStreamOut::WriteValue(const void* value, uint32_t size)
{
    WriteOrdered(value, size, swapBytes);
}
