// The Direct3D 9 buffer manager. It keeps enough of each buffer to recreate
// the default- and system-pool ones after the device was lost and reset.
#pragma once

#include <vector>

#include "display/DspBuffer.h"
#include "platform/d3d9/d3d9.h"

class CDspBufferDX9 final : public CDspBuffer {
public:
    enum Flags : uint32_t { Dynamic = 0x01, WriteOnly = 0x02, SystemMemory = 0x04, DefaultPool = 0x08,
                            NoOverwrite = 0x10 };

    struct VertexRecord {
        IDirect3DVertexBuffer9* buffer = nullptr;
        uint32_t vertexCount = 0;
        uint32_t stride = 0;
        DWORD lockFlags = 0;
        uint32_t flags = 0;
        bool locked = false;
        bool inUse = false;
    };
    struct IndexRecord {
        IDirect3DIndexBuffer9* buffer = nullptr;
        uint32_t width = 0;
        DWORD lockFlags = 0;
        D3DFORMAT format = D3DFMT_INDEX16;
        uint32_t flags = 0;
        uint32_t triangleCount = 0;
        uint32_t bytes = 0;
        bool locked = false;
        bool inUse = false;
    };

    // Publishes a manager for the device unless one exists.
    static CDspBufferDX9* CreateInstance(IDirect3DDevice9* device);

    explicit CDspBufferDX9(IDirect3DDevice9* device);
    ~CDspBufferDX9() override;

    bool CreateVertexBuffer(uint32_t bytes, uint32_t flags, uint32_t stride, int32_t& id) override;
    bool LockVertexBufferReadOnly(int32_t id, void*& data) override;
    bool LockVertexBuffer(int32_t id, void*& data, uint32_t offset, uint32_t bytes, bool discard) override;
    // Binding is on every draw: inline, and reached without the virtual
    // call through the engine's manager.
    bool SetStreamSource(int32_t id, uint32_t stream, uint32_t offset, uint32_t stride) override
    {
        VertexRecord* r = VertexAt(id);
        if (!r || !device_) {
            return false;
        }
        return SUCCEEDED(device_->SetStreamSource(stream, r->buffer, offset, stride ? stride : r->stride));
    }
    void UnbindStream(uint32_t stream) override;
    void UnlockVertexBuffer(int32_t id) override;
    void ReleaseVertexBuffer(int32_t id) override;
    bool CreateIndexBuffer(uint32_t count, uint32_t width, uint32_t flags, int32_t& id) override;
    bool LockWholeIndexBuffer(int32_t id, void*& data) override;
    bool LockIndexBuffer(int32_t id, void*& data, uint32_t offset, uint32_t bytes, bool discard) override;
    bool SetIndices(int32_t id) override
    {
        IndexRecord* r = IndexAt(id);
        return r && device_ && SUCCEEDED(device_->SetIndices(r->buffer));
    }
    void UnbindIndices() override;
    void UnlockIndexBuffer(int32_t id) override;
    void ReleaseIndexBuffer(int32_t id) override;

    void ReleaseDeviceBuffers();
    void RestoreDeviceBuffers(IDirect3DDevice9* device);

    const VertexRecord* Vertex(int32_t id) const;
    const IndexRecord* Index(int32_t id) const;

private:
    VertexRecord* VertexAt(int32_t id)
    {
        return id >= 0 && size_t(id) < vertices_.size() && vertices_[size_t(id)].inUse ? &vertices_[size_t(id)]
                                                                                       : nullptr;
    }
    IndexRecord* IndexAt(int32_t id)
    {
        return id >= 0 && size_t(id) < indices_.size() && indices_[size_t(id)].inUse ? &indices_[size_t(id)]
                                                                                     : nullptr;
    }

    IDirect3DDevice9* device_;
    std::vector<VertexRecord> vertices_;
    std::vector<IndexRecord> indices_;
};
