// Input and output streams over memory.
// An input stream may own its block; sub-streams share it, and the block
// lives exactly as long as the last stream that shares it.
#pragma once

#include "base/BaseStream.h"

#include <cstdint>

class CBaseMemoryStreamIn : public CBaseStreamInSeekable {
public:
    // With copy set, the stream copies the bytes and owns the copy; otherwise
    // it reads the caller's block in place, which must outlive the stream.
    CBaseMemoryStreamIn(const void* data, uint32_t size, bool copy, bool swapBytes);
    ~CBaseMemoryStreamIn() override;
    CBaseMemoryStreamIn(const CBaseMemoryStreamIn&) = delete;
    CBaseMemoryStreamIn& operator=(const CBaseMemoryStreamIn&) = delete;

    // A read past the window copies nothing and keeps the position.
    void Read(void* buffer, uint32_t count) override;
    bool IsEnd() const override { return Tell() >= size; }
    uint64_t Available() const override;

    // The window starts at this stream's base offset + offset, whatever its
    // position; it never reaches past the end of the block.
    CBaseStreamInSeekable* CreateSubStream(uint32_t offset, uint32_t size) override;
    void Skip(uint32_t count) override { position += count; }
    void Seek(uint32_t offset) override { position = baseOffset + offset; }
    uint32_t Tell() const override { return position - baseOffset; }

    uint32_t GetSize() const { return size; }
    uint32_t GetInitialSize() const { return initialSize; }
    // The bytes of the window.
    const uint8_t* GetData() const { return block + baseOffset; }

private:
    CBaseMemoryStreamIn(CBaseMemoryStreamIn& parent, uint32_t offset, uint32_t size);

    CBaseMemoryStreamIn* nextSharer = nullptr;
    CBaseMemoryStreamIn* previousSharer = nullptr;
    uint32_t baseOffset = 0;   // where byte 0 of this stream lies in the block
    uint32_t position = 0;     // absolute offset in the block
    uint32_t size = 0;         // length of the window from baseOffset
    uint32_t initialSize = 0;
    uint32_t blockSize = 0;    // length of the whole block
    const uint8_t* block = nullptr;
    bool ownsBlock = false;
};

class CBaseMemoryStreamOut : public CBaseStreamOutSeekable {
public:
    explicit CBaseMemoryStreamOut(uint32_t initialCapacity = 0);
    ~CBaseMemoryStreamOut() override;
    CBaseMemoryStreamOut(const CBaseMemoryStreamOut&) = delete;
    CBaseMemoryStreamOut& operator=(const CBaseMemoryStreamOut&) = delete;

    // Grows to max(2 x capacity, position + count) when needed. A write that
    // would take the stream past 4 GiB is refused whole.
    void Write(const void* buffer, uint32_t count) override;
    void WriteValue(const void* value, uint32_t size) override;
    // Room for count bytes at the position, grown as Write grows, which the
    // position then passes; the caller fills them in place. Null, with
    // nothing changed, when Write would refuse them.
    uint8_t* WriteSpace(uint32_t count);
    // Packs the first Tell() bytes at the zlib level (0 to 9, -1 for zlib's
    // default) and writes them to target as a packed-block record, with the
    // two sizes when writeSizes is set, else as the bare zlib stream. False,
    // with nothing written, when packing fails: the output room is twice the
    // input, which inputs shorter than 11 bytes may not fit.
    bool WritePacked(CBaseStreamOut& target, bool writeSizes, int level) const;
    void Skip(uint32_t count) override { position += count; }
    void Seek(uint32_t offset) override { position = offset; }
    uint32_t Tell() const override { return position; }

    void SetSwapBytes(bool swap) { swapBytes = swap; }
    bool IsSwapping() const { return swapBytes; }
    uint32_t GetCapacity() const { return capacity; }
    // The content is the first Tell() bytes.
    const uint8_t* GetBuffer() const { return buffer; }

private:
    uint32_t position = 0;
    uint32_t capacity = 0;
    uint8_t* buffer = nullptr;
    bool swapBytes = false;
};
