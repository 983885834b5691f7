#include "display/dx9/DspBufferDX9.h"

#include "display/DspEngine.h"
#include "display/dx9/DspCodesDX9.h"
#include "display/dx9/DspFatalError.h"

CDspBuffer* DspBufferManager() { return DspEngine().bufferManager; }

namespace {

DWORD DefaultLockFlags(uint32_t flags)
{
    if (!(flags & CDspBufferDX9::DefaultPool)) {
        return 0;
    }
    return (flags & CDspBufferDX9::NoOverwrite) ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD;
}

bool KeptOnDevice(uint32_t flags) { return flags & (CDspBufferDX9::SystemMemory | CDspBufferDX9::DefaultPool); }

template <class Record>
int32_t Place(std::vector<Record>& table, const Record& record)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i].inUse) {
            table[i] = record;
            return int32_t(i);
        }
    }
    table.push_back(record);
    return int32_t(table.size() - 1);
}

}  // namespace

CDspBufferDX9* CDspBufferDX9::CreateInstance(IDirect3DDevice9* device)
{
    if (!DspEngine().bufferManager) {
        DspEngine().bufferManager = new CDspBufferDX9(device);
    }
    return DspEngine().bufferManager;
}

CDspBufferDX9::CDspBufferDX9(IDirect3DDevice9* device) : device_(device)
{
    vertices_.reserve(3000);
    indices_.reserve(2000);
}

CDspBufferDX9::~CDspBufferDX9()
{
    for (VertexRecord& r : vertices_) {
        if (r.inUse && r.buffer) {
            r.buffer->Release();
        }
    }
    for (IndexRecord& r : indices_) {
        if (r.inUse && r.buffer) {
            r.buffer->Release();
        }
    }
    if (DspEngine().bufferManager == this) {
        DspEngine().bufferManager = nullptr;
    }
}

const CDspBufferDX9::VertexRecord* CDspBufferDX9::Vertex(int32_t id) const
{
    return const_cast<CDspBufferDX9*>(this)->VertexAt(id);
}

const CDspBufferDX9::IndexRecord* CDspBufferDX9::Index(int32_t id) const
{
    return const_cast<CDspBufferDX9*>(this)->IndexAt(id);
}

bool CDspBufferDX9::CreateVertexBuffer(uint32_t bytes, uint32_t flags, uint32_t stride, int32_t& id)
{
    if (!device_ || stride == 0) {
        return false;
    }
    if (flags & DefaultPool) {
        flags |= WriteOnly;
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    const HRESULT result =
        device_->CreateVertexBuffer(bytes, DspUsageToD3D(flags), 0, DspPoolFromFlags(flags), &buffer, nullptr);
    const uint32_t count = bytes / stride;
    SDspFrameStatistics& statistics = DspStatistics();
    ++statistics.vertexBufferCount;
    statistics.vertexBufferBytes += count * stride;
    if (FAILED(result) || !buffer) {
        DspFatalError(result, "Failed to create vertex buffer");
        return false;
    }
    id = Place(vertices_, VertexRecord{buffer, count, stride, DefaultLockFlags(flags), flags, false, true});
    return true;
}

bool CDspBufferDX9::LockVertexBufferReadOnly(int32_t id, void*& data)
{
    data = nullptr;
    VertexRecord* r = VertexAt(id);
    if (!r || !r->buffer) {
        return false;
    }
    r->locked = SUCCEEDED(r->buffer->Lock(0, 0, &data, D3DLOCK_READONLY));
    if (!r->locked) {
        data = nullptr;
    }
    return r->locked;
}

bool CDspBufferDX9::LockVertexBuffer(int32_t id, void*& data, uint32_t offset, uint32_t bytes, bool discard)
{
    data = nullptr;
    VertexRecord* r = VertexAt(id);
    if (!r || !r->buffer) {
        return false;
    }
    r->locked = SUCCEEDED(r->buffer->Lock(offset, bytes, &data, discard ? D3DLOCK_DISCARD : r->lockFlags));
    if (!r->locked) {
        data = nullptr;
    }
    return r->locked;
}

void CDspBufferDX9::UnbindStream(uint32_t stream)
{
    if (device_) {
        device_->SetStreamSource(stream, nullptr, 0, 0);
    }
}

void CDspBufferDX9::UnlockVertexBuffer(int32_t id)
{
    VertexRecord* r = VertexAt(id);
    if (r && r->locked) {
        r->buffer->Unlock();
        r->locked = false;
    }
}

void CDspBufferDX9::ReleaseVertexBuffer(int32_t id)
{
    VertexRecord* r = VertexAt(id);
    if (!r) {
        return;
    }
    if (r->buffer) {
        r->buffer->Release();
    }
    SDspFrameStatistics& statistics = DspStatistics();
    --statistics.vertexBufferCount;
    statistics.vertexBufferBytes -= r->vertexCount * r->stride;
    *r = VertexRecord{};
}

bool CDspBufferDX9::CreateIndexBuffer(uint32_t count, uint32_t width, uint32_t flags, int32_t& id)
{
    if (!device_) {
        return false;
    }
    if (flags & DefaultPool) {
        flags |= WriteOnly;
    }
    const bool big = width == 1;
    const uint64_t bytes64 = uint64_t(count) * (big ? 4 : 2);
    if (bytes64 > 0xFFFFFFFFu) {
        return false;
    }
    const uint32_t bytes = uint32_t(bytes64);
    const D3DFORMAT format = big ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
    IDirect3DIndexBuffer9* buffer = nullptr;
    const HRESULT result =
        device_->CreateIndexBuffer(bytes, DspUsageToD3D(flags), format, DspPoolFromFlags(flags), &buffer, nullptr);
    SDspFrameStatistics& statistics = DspStatistics();
    ++statistics.indexBufferCount;
    statistics.indexBufferBytes += bytes;
    if (FAILED(result) || !buffer) {
        DspFatalError(result, "Failed to create index buffer");
        return false;
    }
    id = Place(indices_, IndexRecord{buffer, width, DefaultLockFlags(flags), format, flags, count / 3, bytes, false,
                                     true});
    return true;
}

bool CDspBufferDX9::LockWholeIndexBuffer(int32_t id, void*& data)
{
    IndexRecord* r = IndexAt(id);
    return r ? LockIndexBuffer(id, data, 0, 0, false) : (data = nullptr, false);
}

bool CDspBufferDX9::LockIndexBuffer(int32_t id, void*& data, uint32_t offset, uint32_t bytes, bool discard)
{
    data = nullptr;
    IndexRecord* r = IndexAt(id);
    if (!r || !r->buffer) {
        return false;
    }
    r->locked = SUCCEEDED(r->buffer->Lock(offset, bytes, &data, discard ? D3DLOCK_DISCARD : r->lockFlags));
    if (!r->locked) {
        data = nullptr;
    }
    return r->locked;
}

void CDspBufferDX9::UnbindIndices()
{
    if (device_) {
        device_->SetIndices(nullptr);
    }
}

void CDspBufferDX9::UnlockIndexBuffer(int32_t id)
{
    IndexRecord* r = IndexAt(id);
    if (r && r->locked) {
        r->buffer->Unlock();
        r->locked = false;
    }
}

void CDspBufferDX9::ReleaseIndexBuffer(int32_t id)
{
    IndexRecord* r = IndexAt(id);
    if (!r) {
        return;
    }
    if (r->buffer) {
        r->buffer->Release();
    }
    SDspFrameStatistics& statistics = DspStatistics();
    --statistics.indexBufferCount;
    statistics.indexBufferBytes -= r->bytes;
    *r = IndexRecord{};
}

void CDspBufferDX9::ReleaseDeviceBuffers()
{
    for (VertexRecord& r : vertices_) {
        if (r.inUse && KeptOnDevice(r.flags) && r.buffer) {
            r.locked = false;
            r.buffer->Release();
            r.buffer = nullptr;
        }
    }
    for (IndexRecord& r : indices_) {
        if (r.inUse && KeptOnDevice(r.flags) && r.buffer) {
            r.locked = false;
            r.buffer->Release();
            r.buffer = nullptr;
        }
    }
}

void CDspBufferDX9::RestoreDeviceBuffers(IDirect3DDevice9* device)
{
    device_ = device;
    for (VertexRecord& r : vertices_) {
        if (r.inUse && KeptOnDevice(r.flags) && !r.buffer) {
            if (FAILED(device_->CreateVertexBuffer(r.vertexCount * r.stride, DspUsageToD3D(r.flags), 0,
                                                   DspPoolFromFlags(r.flags), &r.buffer, nullptr))) {
                r.buffer = nullptr;
            }
        }
    }
    for (IndexRecord& r : indices_) {
        if (r.inUse && KeptOnDevice(r.flags) && !r.buffer) {
            if (FAILED(device_->CreateIndexBuffer(r.bytes, DspUsageToD3D(r.flags), r.format,
                                                  DspPoolFromFlags(r.flags), &r.buffer, nullptr))) {
                r.buffer = nullptr;
            }
        }
    }
}
