// Index lists: each owns one index buffer of 16-bit (CDspStdIndices) or
// 32-bit (CDspBigIndices) indices.
#pragma once

#include <cstdint>

class CBaseStreamIn;

// Index bytes a list read from a stream may hold; more is damaged data.
inline constexpr uint64_t kDspMaxStreamIndexBytes = 64ull << 20;

class CDspIndices {
public:
    // Width 1: 32-bit indices; anything else 16-bit.
    CDspIndices(uint32_t count, uint32_t width, uint32_t flags);
    // Count x 2 or x 4 bytes as stored; a count the stream cannot hold leaves
    // the list without a buffer and failed.
    CDspIndices(CBaseStreamIn& stream, uint32_t count, uint32_t width);
    CDspIndices& operator=(const CDspIndices&) = delete;
    virtual ~CDspIndices();

    // The whole buffer; null when already locked or the lock fails.
    void* Lock();
    void Unlock();
    bool Resize(uint32_t count);

    uint32_t Count() const { return count_; }
    int32_t BufferId() const { return id_; }
    uint32_t Flags() const { return flags_; }
    uint32_t Width() const { return width_; }
    uint32_t IndexBytes() const { return width_ == 1 ? 4 : 2; }
    bool IsLocked() const { return state_ & 1; }
    bool LoadFailed() const { return loadFailed_; }

protected:
    CDspIndices(const CDspIndices& source);

    uint32_t count_ = 0;
    int32_t id_ = -1;
    uint32_t flags_ = 0;
    uint32_t width_ = 0;
    uint32_t state_ = 0;
    bool loadFailed_ = false;
};

class CDspStdIndices final : public CDspIndices {
public:
    explicit CDspStdIndices(uint32_t count, uint32_t flags = 0) : CDspIndices(count, 0, flags) {}
    CDspStdIndices(CBaseStreamIn& stream, uint32_t count) : CDspIndices(stream, count, 0) {}
    // The source must not be locked.
    CDspStdIndices(const CDspStdIndices& source) : CDspIndices(source) {}
};

class CDspBigIndices final : public CDspIndices {
public:
    explicit CDspBigIndices(uint32_t count) : CDspIndices(count, 1, 0) {}
    CDspBigIndices(CBaseStreamIn& stream, uint32_t count) : CDspIndices(stream, count, 1) {}
    CDspBigIndices(const CDspBigIndices& source) : CDspIndices(source) {}
};
