/*
 * Locking either buffer points the one shared write pointer at its memory and restarts the shared
 * count, which Next and Reserve advance until Unlock.
 */
#include "ui/UIVertexStream.h"

#include <cstring>

#include "display/DspBuffer.h"

bool CUIVertexStream::Lock(uint32_t index)
{
    // Cleared first, so after a failed lock Next and Reserve answer null.
    write_ = nullptr;
    count_ = 0;
    CDspVertices* buffer = Buffer(index);
    if (!buffer) {
        return false;
    }
    write_ = static_cast<uint8_t*>(buffer->LockWithFlags(true));
    return write_ != nullptr;
}

void CUIVertexStream::Unlock(uint32_t index)
{
    if (CDspVertices* buffer = Buffer(index)) {
        buffer->Unlock();
    }
    write_ = nullptr;
}

void CUIVertexStream::Reset()
{
    Unlock(0);
    Unlock(1);
    count_ = 0;
}

void CUIVertexStream::Bind(uint32_t index, uint32_t firstVertex) const
{
    CDspBuffer* buffers = DspBufferManager();
    if (buffers && HasBuffer(index)) {
        // The offset is in bytes: vertex 10 at stride 20 starts at 200.
        buffers->SetStreamSource(Buffer(index)->BufferId(), 0, firstVertex * stride_, stride_);
    }
}

void UIPutFloat(uint8_t* at, float value)
{
    uint32_t bits;
    // Copies the bit pattern without breaking aliasing rules; 1.0f gives 0x3F800000.
    std::memcpy(&bits, &value, 4);
    UIPutUInt32(at, bits);
}
