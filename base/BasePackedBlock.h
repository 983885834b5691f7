// Packed blocks: a zlib stream stored with its unpacked and packed sizes,
//   [u32 unpacked size][u32 packed size][zlib stream],
// the sizes under the stream's byte-order rule. The block holds the
// unpacked bytes. A record that does not unpack to exactly its recorded
// size (cut short, damaged, or a packed size past the stream's end) gives
// an empty block: no data and size 0, never bytes left unset.
#pragma once

#include <cstdint>
#include <memory>

class CBaseStreamIn;

class CBasePackedBlock {
public:
    // Reads one record from the stream's position. A whole record leaves
    // the stream just behind it; a packed size the stream cannot hold is
    // refused as a short read and nothing of it is read.
    explicit CBasePackedBlock(CBaseStreamIn& stream);
    // A bare zlib stream of packedSize bytes that unpacks to unpackedSize.
    CBasePackedBlock(const void* packed, uint32_t packedSize, uint32_t unpackedSize);
    ~CBasePackedBlock();
    CBasePackedBlock(const CBasePackedBlock&) = delete;
    CBasePackedBlock& operator=(const CBasePackedBlock&) = delete;

    const uint8_t* GetData() const { return data.get(); }
    uint32_t GetSize() const { return size; }
    bool IsEmpty() const { return data == nullptr; }
    // Hands the unpacked bytes over, leaving the block empty.
    std::unique_ptr<uint8_t[]> TakeData()
    {
        size = 0;
        return std::move(data);
    }

    // zlib's largest ratio is about 1032:1; a recorded size beyond what the
    // packed bytes can hold is damage, not something to allocate for.
    static bool IsPlausible(uint32_t packedSize, uint32_t unpackedSize);

private:
    void Unpack(const uint8_t* packed, uint32_t packedSize, uint32_t unpackedSize);

    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
};
