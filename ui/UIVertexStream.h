// One vertex stream of the interface display: two dynamic buffers of one
// format used on alternate frames, the current one locked once a frame with
// discard and filled front to back.
#pragma once

#include <cstdint>
#include <memory>

#include "display/DspVertices.h"

// Dynamic, write-only, default pool: whole-buffer locks discard.
inline constexpr uint32_t kUIStreamUsage = 0x0B;

class CUIVertexStream {
public:
    // Two buffers of capacity vertices; a capacity of 0 makes none.
    template <class Vertices>
    void Create(uint32_t capacity)
    {
        capacity_ = capacity;
        stride_ = DspVertexFormatSize(Vertices::kFormat);
        for (auto& buffer : buffers_) {
            buffer = std::make_unique<Vertices>(capacity, kUIStreamUsage);
        }
        Vertices& first = static_cast<Vertices&>(*buffers_[0]);
        const uint32_t format = Vertices::kFormat;
        first.GetVertexDeclaration(&format, &format, 1, declaration_);
    }

    // A stream whose buffer of this frame could not be made takes nothing.
    bool HasBuffer(uint32_t index) const { return buffers_[index & 1] && buffers_[index & 1]->BufferId() >= 0; }
    bool IsLocked(uint32_t index) const { return buffers_[index & 1] && buffers_[index & 1]->IsLocked(); }
    // Locks the buffer with discard and starts the count again; false (and
    // no write pointer) when the lock fails.
    bool Lock(uint32_t index);
    // Room for one more vertex, counted; null when the stream is full or
    // not locked.
    uint8_t* Next();
    // Room for up to wanted vertices in a row, counted; granted says how
    // many (fewer when the stream fills). Null when full or not locked.
    uint8_t* Reserve(uint32_t wanted, uint32_t& granted);
    // Unlocks one buffer and forgets the write pointer; the count stays.
    void Unlock(uint32_t index);
    // Unlocks both buffers; nothing written.
    void Reset();
    // Binds the buffer to stream 0 at the vertex.
    void Bind(uint32_t index, uint32_t firstVertex) const;

    CDspVertices* Buffer(uint32_t index) const { return buffers_[index & 1].get(); }
    uint32_t Declaration() const { return declaration_; }
    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t Stride() const { return stride_; }
    bool IsWriting() const { return write_ != nullptr; }

private:
    uint32_t declaration_ = 0;
    std::unique_ptr<CDspVertices> buffers_[2];
    uint8_t* write_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    uint32_t stride_ = 0;
};

// Little-endian stores into a locked vertex; inline, as every glyph's four
// vertices go through them.
inline void UIPutInt16(uint8_t* at, int16_t value)
{
    const uint16_t v = uint16_t(value);
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

inline void UIPutUInt32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = uint8_t(value >> (8 * i));
    }
}

void UIPutFloat(uint8_t* at, float value);

inline uint8_t* CUIVertexStream::Next()
{
    if (!write_ || count_ >= capacity_) {
        return nullptr;
    }
    return write_ + size_t(count_++) * stride_;
}

inline uint8_t* CUIVertexStream::Reserve(uint32_t wanted, uint32_t& granted)
{
    granted = 0;
    if (!write_ || count_ >= capacity_) {
        return nullptr;
    }
    granted = wanted < capacity_ - count_ ? wanted : capacity_ - count_;
    uint8_t* at = write_ + size_t(count_) * stride_;
    count_ += granted;
    return at;
}
