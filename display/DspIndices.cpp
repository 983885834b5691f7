#include "display/DspIndices.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/BaseStream.h"
#include "display/DspBuffer.h"

namespace {

int32_t CreateBuffer(uint32_t count, uint32_t width, uint32_t flags)
{
    int32_t id = -1;
    if (CDspBuffer* buffers = DspBufferManager(); buffers && count > 0) {
        buffers->CreateIndexBuffer(count, width, flags, id);
    }
    return id;
}

}  // namespace

CDspIndices::CDspIndices(uint32_t count, uint32_t width, uint32_t flags)
    : count_(count), flags_(flags), width_(width == 1 ? 1 : 0)
{
    id_ = CreateBuffer(count, width_, flags);
}

CDspIndices::CDspIndices(const CDspIndices& source)
    : count_(source.count_), flags_(source.flags_), width_(source.width_)
{
    CDspBuffer* buffers = DspBufferManager();
    id_ = CreateBuffer(count_, width_, flags_);
    if (id_ < 0 || source.id_ < 0 || !buffers) {
        return;
    }
    void* from = nullptr;
    if (!buffers->LockWholeIndexBuffer(source.id_, from)) {
        return;
    }
    if (void* to = Lock()) {
        std::memcpy(to, from, size_t(count_) * IndexBytes());
        Unlock();
    }
    buffers->UnlockIndexBuffer(source.id_);
}

CDspIndices::CDspIndices(CBaseStreamIn& stream, uint32_t count, uint32_t width)
    : count_(count), width_(width == 1 ? 1 : 0)
{
    const uint64_t bytes = uint64_t(count) * IndexBytes();
    if (bytes > stream.Available() || bytes > kDspMaxStreamIndexBytes) {
        stream.RefuseRead(uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu)));
        count_ = 0;
        loadFailed_ = true;
        return;
    }
    if (count == 0) {
        return;
    }
    id_ = CreateBuffer(count, width_, 0);
    void* data = id_ >= 0 ? Lock() : nullptr;
    if (!data) {
        loadFailed_ = true;
        std::vector<uint8_t> skip(static_cast<size_t>(bytes));
        stream.Read(skip.data(), uint32_t(bytes));
        return;
    }
    stream.Read(data, uint32_t(bytes));
    Unlock();
}

CDspIndices::~CDspIndices()
{
    CDspBuffer* buffers = DspBufferManager();
    if (id_ >= 0 && buffers) {
        if (IsLocked()) {
            buffers->UnlockIndexBuffer(id_);
        }
        buffers->ReleaseIndexBuffer(id_);
    }
    id_ = -1;
}

void* CDspIndices::Lock()
{
    CDspBuffer* buffers = DspBufferManager();
    void* data = nullptr;
    if (IsLocked() || id_ < 0 || !buffers || !buffers->LockIndexBuffer(id_, data, 0, 0, false)) {
        return nullptr;
    }
    state_ |= 1;
    return data;
}

void CDspIndices::Unlock()
{
    if (IsLocked() && DspBufferManager()) {
        DspBufferManager()->UnlockIndexBuffer(id_);
    }
    state_ &= ~1u;
}

bool CDspIndices::Resize(uint32_t count)
{
    const int32_t created = CreateBuffer(count, width_, flags_);
    if (count > 0 && created < 0) {
        return false;
    }
    Unlock();
    if (id_ >= 0 && DspBufferManager()) {
        DspBufferManager()->ReleaseIndexBuffer(id_);
    }
    id_ = created;
    count_ = count;
    return true;
}
