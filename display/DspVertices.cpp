#include "display/DspVertices.h"

#include <algorithm>
#include <cstring>

#include "base/BaseStream.h"
#include "display/DspBuffer.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"

namespace {

int32_t CreateBuffer(uint64_t bytes, uint32_t flags, uint32_t stride)
{
    int32_t id = -1;
    CDspBuffer* buffers = DspBufferManager();
    if (buffers && bytes > 0 && bytes <= 0xFFFFFFFFu) {
        buffers->CreateVertexBuffer(uint32_t(bytes), flags, stride, id);
    }
    return id;
}

uint32_t LittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void PutLittleEndian32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = uint8_t(value >> (8 * i));
    }
}

}  // namespace

CDspVertices::CDspVertices(uint32_t count, uint32_t stride, uint32_t flags)
    : count_(count), flags_(flags), stride_(stride)
{
    if (count > 0) {
        id_ = CreateBuffer(uint64_t(count) * stride, flags, stride);
    }
}

CDspVertices::CDspVertices(const CDspVertices& source)
    : count_(source.count_), flags_(source.flags_), stride_(source.stride_)
{
    CDspBuffer* buffers = DspBufferManager();
    if (count_ == 0 || source.id_ < 0 || !buffers) {
        return;
    }
    id_ = CreateBuffer(uint64_t(count_) * stride_, flags_, stride_);
    if (id_ < 0) {
        return;
    }
    void* from = nullptr;
    if (!buffers->LockVertexBufferReadOnly(source.id_, from)) {
        return;
    }
    if (void* to = Lock()) {
        std::memcpy(to, static_cast<const uint8_t*>(from) + source.offset_, size_t(count_) * stride_);
        Unlock();
    }
    buffers->UnlockVertexBuffer(source.id_);
}

CDspVertices::CDspVertices(CBaseStreamIn& stream, uint32_t count) : count_(count)
{
    if (stream.Available() < 4) {
        stream.RefuseRead(4);
        count_ = 0;
        loadFailed_ = true;
        return;
    }
    stream.ReadUInt32(stride_);
    const uint64_t bytes = uint64_t(count) * stride_;
    if (bytes > stream.Available() || bytes > kDspMaxStreamVertexBytes || (count > 0 && stride_ == 0)) {
        stream.RefuseRead(uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu)));
        count_ = 0;
        loadFailed_ = true;
        return;
    }
    if (count == 0) {
        return;
    }
    id_ = CreateBuffer(bytes, 0, stride_);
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

CDspVertices::~CDspVertices()
{
    CDspBuffer* buffers = DspBufferManager();
    if (id_ >= 0 && buffers) {
        if (IsLocked()) {
            buffers->UnlockVertexBuffer(id_);
        }
        buffers->ReleaseVertexBuffer(id_);
    }
    id_ = -1;
}

void* CDspVertices::LockWithFlags(bool discard) { return LockRange(0, 0, discard); }

void* CDspVertices::LockRange(uint32_t offset, uint32_t bytes, bool discard)
{
    CDspBuffer* buffers = DspBufferManager();
    if (IsLocked() || id_ < 0 || !buffers) {
        return nullptr;
    }
    void* data = nullptr;
    if (!buffers->LockVertexBuffer(id_, data, offset, bytes, discard)) {
        return nullptr;
    }
    state_ |= 1;
    return data;
}

void CDspVertices::Unlock()
{
    CDspBuffer* buffers = DspBufferManager();
    if (IsLocked() && buffers) {
        buffers->UnlockVertexBuffer(id_);
    }
    state_ &= ~1u;
}

bool CDspVertices::Resize(uint32_t count)
{
    const int32_t created = count > 0 ? CreateBuffer(uint64_t(count) * stride_, flags_, stride_) : -1;
    if (count > 0 && created < 0) {
        return false;
    }
    Unlock();
    if (id_ >= 0 && DspBufferManager()) {
        DspBufferManager()->ReleaseVertexBuffer(id_);
    }
    id_ = created;
    count_ = count;
    return true;
}

void CDspVertices::WriteBase(CBaseStreamOut& stream, uint32_t format)
{
    stream.WriteUInt32(format);
    stream.WriteUInt32(stride_);
    const uint64_t bytes = uint64_t(count_) * stride_;
    CDspBuffer* buffers = DspBufferManager();
    void* data = nullptr;
    if (bytes == 0 || id_ < 0 || IsLocked() || !buffers || !buffers->LockVertexBufferReadOnly(id_, data)) {
        // Keep the header's promise of count x stride bytes.
        const std::vector<uint8_t> zeros(static_cast<size_t>(bytes));
        if (bytes) {
            stream.Write(zeros.data(), uint32_t(bytes));
        }
        return;
    }
    stream.Write(static_cast<const uint8_t*>(data) + offset_, uint32_t(bytes));
    buffers->UnlockVertexBuffer(id_);
}

void CDspVertices::Write(CBaseStreamOut& stream) { WriteBase(stream, GetFormat()); }

bool CDspVertices::GetVertexDeclaration(const uint32_t* elementMasks, const uint32_t* streamFormats,
                                        uint32_t streamCount, uint32_t& id)
{
    CDspMain* display = DspEngine().display;
    return display && display->GetVertexDeclaration(elementMasks, streamFormats, std::min(streamCount, 4u), id);
}

void* CDspDynamicVertices::LockDiscard(uint32_t bytes) { return LockRange(0, bytes, true); }

CDspVertexStack::CDspVertexStack(uint32_t capacity) : capacity_(capacity), buffer_(capacity, 1, 0x1B, 0) {}

bool CDspVertexStack::Lock()
{
    if (locked_) {
        return true;
    }
    void* data = buffer_.LockWithFlags(true);
    if (!data) {
        return false;
    }
    locked_ = true;
    used_ = 0;
    write_ = static_cast<uint8_t*>(data);
    return true;
}

void CDspVertexStack::Unlock()
{
    buffer_.Unlock();
    locked_ = false;
    write_ = nullptr;
}

CDspVertexStackVertices::CDspVertexStackVertices(CDspVertexStack& stack, uint32_t stride, uint32_t format)
    : CDspVertices(0, stride, 0), stack_(stack), format_(format)
{
}

CDspVertexStackVertices::~CDspVertexStackVertices()
{
    // The buffer is the stack's; the base destructor must not release it.
    id_ = -1;
    count_ = 0;
    state_ = 0;
}

bool CDspVertexStackVertices::Allocate(uint32_t count, void*& write)
{
    const uint64_t bytes = uint64_t(count) * stride_;
    if (!stack_.locked_ || uint64_t(stack_.used_) + bytes >= stack_.capacity_) {
        return false;
    }
    id_ = stack_.buffer_.BufferId();
    offset_ = stack_.used_;
    count_ = count;
    write = stack_.write_;
    stack_.used_ += uint32_t(bytes);
    stack_.write_ += bytes;
    return true;
}

SDspCustomVertexElement* DspCustomElementStaging()
{
    static SDspCustomVertexElement staging[kDspCustomStagingSize];
    return staging;
}

CDspCustomVertices::CDspCustomVertices(uint32_t flags, uint32_t stride, uint32_t elementCount, uint32_t vertexCount)
    : CDspVertices(vertexCount, stride, flags)
{
    const SDspCustomVertexElement* staging = DspCustomElementStaging();
    elements_.assign(staging, staging + std::min(elementCount, kDspCustomStagingSize));
}

CDspCustomVertices::CDspCustomVertices(CBaseStreamIn& stream, uint32_t count) : CDspVertices(stream, count)
{
    if (loadFailed_) {
        return;
    }
    uint32_t elementCount = 0;
    if (stream.Available() < 4) {
        stream.RefuseRead(4);
        loadFailed_ = true;
        return;
    }
    stream.ReadUInt32(elementCount);
    const uint64_t bytes = uint64_t(elementCount) * 24;
    if (elementCount > kDspMaxCustomElements || bytes > stream.Available()) {
        stream.RefuseRead(uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu)));
        loadFailed_ = true;
        return;
    }
    elements_.resize(elementCount);
    for (SDspCustomVertexElement& e : elements_) {
        uint8_t raw[24];
        stream.Read(raw, 24);
        e = {LittleEndian32(raw), LittleEndian32(raw + 4), LittleEndian32(raw + 8), LittleEndian32(raw + 12),
             LittleEndian32(raw + 16), LittleEndian32(raw + 20)};
    }
}

CDspCustomVertices::CDspCustomVertices(const CDspCustomVertices& source)
    : CDspVertices(source), elements_(source.elements_)
{
}

void CDspCustomVertices::Write(CBaseStreamOut& stream)
{
    WriteBase(stream, 0);
    stream.WriteUInt32(uint32_t(elements_.size()));
    for (const SDspCustomVertexElement& e : elements_) {
        uint8_t raw[24];
        const uint32_t fields[6] = {e.stream, e.offset, e.size, e.type, e.usage, e.usageIndex};
        for (int i = 0; i < 6; ++i) {
            PutLittleEndian32(raw + 4 * i, fields[i]);
        }
        stream.Write(raw, 24);
    }
}

bool CDspCustomVertices::GetVertexDeclaration(const uint32_t*, const uint32_t*, uint32_t, uint32_t& id)
{
    CDspMain* display = DspEngine().display;
    return display && display->GetCustomVertexDeclaration(elements_.data(), uint32_t(elements_.size()), id);
}
