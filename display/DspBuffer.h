// The buffer manager: every vertex and index buffer is created, locked, bound
// and released through it and known elsewhere only by its id.
#pragma once

#include <cstdint>

class CDspBuffer {
public:
    virtual bool CreateVertexBuffer(uint32_t bytes, uint32_t flags, uint32_t stride, int32_t& id) = 0;
    virtual bool LockVertexBufferReadOnly(int32_t id, void*& data) = 0;
    virtual bool LockVertexBuffer(int32_t id, void*& data, uint32_t offset, uint32_t bytes, bool discard) = 0;
    virtual bool SetStreamSource(int32_t id, uint32_t stream, uint32_t offset, uint32_t stride) = 0;
    virtual void UnbindStream(uint32_t stream) = 0;
    virtual void UnlockVertexBuffer(int32_t id) = 0;
    virtual void ReleaseVertexBuffer(int32_t id) = 0;
    virtual bool CreateIndexBuffer(uint32_t count, uint32_t width, uint32_t flags, int32_t& id) = 0;
    virtual bool LockWholeIndexBuffer(int32_t id, void*& data) = 0;
    virtual bool LockIndexBuffer(int32_t id, void*& data, uint32_t offset, uint32_t bytes, bool discard) = 0;
    virtual bool SetIndices(int32_t id) = 0;
    virtual void UnbindIndices() = 0;
    virtual void UnlockIndexBuffer(int32_t id) = 0;
    virtual void ReleaseIndexBuffer(int32_t id) = 0;
    virtual ~CDspBuffer() = default;
};

// The manager the device creation made; null before.
CDspBuffer* DspBufferManager();
