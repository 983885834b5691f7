// A zlib-compressed block inflated into memory: the generated shaders and
// the terrain's layer masks are stored this way. A block that does not
// inflate to exactly its declared size holds nothing and says so; its users
// then fail their load.
#pragma once

#include <cstdint>
#include <memory>

class CBaseStreamIn;

class CDspInflatedData {
public:
    // Deflate cannot shrink data by more than this; a larger declared size
    // is damage, never a real block.
    static constexpr uint64_t kMaxRatio = 1032;
    // No block of the game comes near this.
    static constexpr uint32_t kMaxBytes = 256u << 20;

    // The uncompressed size, the compressed size (both 32-bit, in the
    // stream's byte order) and the compressed bytes.
    explicit CDspInflatedData(CBaseStreamIn& stream);
    CDspInflatedData(const void* compressed, uint32_t compressedSize, uint32_t uncompressedSize);
    ~CDspInflatedData();
    CDspInflatedData(const CDspInflatedData&) = delete;
    CDspInflatedData& operator=(const CDspInflatedData&) = delete;

    // Null and 0 for a failed block.
    const uint8_t* GetData() const { return data_.get(); }
    uint32_t GetSize() const { return size_; }
    bool IsValid() const { return data_ != nullptr; }

private:
    void Inflate(const uint8_t* compressed, uint32_t compressedSize, uint32_t uncompressedSize);

    std::unique_ptr<uint8_t[]> data_;
    uint32_t size_ = 0;
};
