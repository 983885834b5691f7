// Reading back what the interface display wrote into its vertex streams.
#pragma once

#include "display/DspBuffer.h"
#include "ui/UIVertexStream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace uitest {

// One vertex as QuadVertices decodes it from 12 little-endian bytes: x and y at offset 0, colour
// at 4, u and v at 8.
struct SQuadVertex {
    int16_t x, y;
    uint32_t colour;
    int16_t u, v;
};

inline int16_t Get16(const uint8_t* p)
{
    // The step through uint16_t keeps the sign: bytes FE FF give 0xFFFE, read as -2.
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

inline uint32_t Get32(const uint8_t* p)
{
    // Each byte is widened before its shift, since a promoted int could overflow at << 24.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline float GetFloat(const uint8_t* p)
{
    const uint32_t bits = Get32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The bytes of one of a stream's buffers, which must not be locked.
inline std::vector<uint8_t> Bytes(const CUIVertexStream& stream, uint32_t index)
{
    std::vector<uint8_t> bytes;
    const CDspVertices* buffer = stream.Buffer(index);
    void* data = nullptr;
    // A missing buffer or a failed lock gives an empty vector; only a lock that succeeded is
    // undone.
    if (buffer && DspBufferManager()->LockVertexBufferReadOnly(buffer->BufferId(), data)) {
        bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + buffer->Count() * buffer->Stride());
        DspBufferManager()->UnlockVertexBuffer(buffer->BufferId());
    }
    return bytes;
}

inline std::vector<SQuadVertex> QuadVertices(const CUIVertexStream& stream, uint32_t index)
{
    const std::vector<uint8_t> bytes = Bytes(stream, index);
    std::vector<SQuadVertex> out;
    // Stops at the shorter of the vertex count and the whole 12-byte records: 30 bytes give at
    // most two vertices.
    for (uint32_t k = 0; k < stream.Count() && 12 * (k + 1) <= bytes.size(); ++k) {
        const uint8_t* p = bytes.data() + 12 * k;
        out.push_back({Get16(p), Get16(p + 2), Get32(p + 4), Get16(p + 8), Get16(p + 10)});
    }
    return out;
}

}  // namespace uitest
