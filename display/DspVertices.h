// Vertex lists: each owns one buffer of the buffer manager and fixes one
// vertex format (a mask over the vertex element table); the vertex stack
// lends room in one shared dynamic buffer to short-lived lists.
#pragma once

#include <cstdint>
#include <vector>

#include "display/DspTypes.h"

class CBaseStreamIn;
class CBaseStreamOut;

// Vertex bytes a list read from a stream may hold; more is damaged data.
inline constexpr uint64_t kDspMaxStreamVertexBytes = 64ull << 20;

class CDspVertices {
public:
    // Count 0 creates no buffer (id -1).
    CDspVertices(uint32_t count, uint32_t stride, uint32_t flags);
    // A copy with a buffer of its own; the source must not be locked.
    CDspVertices(const CDspVertices& source);
    // A 32-bit stride, then count x stride bytes as stored. A stride or count
    // the stream cannot hold leaves the list without a buffer and failed.
    CDspVertices(CBaseStreamIn& stream, uint32_t count);
    CDspVertices& operator=(const CDspVertices&) = delete;
    virtual ~CDspVertices();

    virtual uint32_t GetFormat() const = 0;
    virtual void Write(CBaseStreamOut& stream);
    virtual bool GetVertexDeclaration(const uint32_t* elementMasks, const uint32_t* streamFormats,
                                      uint32_t streamCount, uint32_t& id);

    // Null when already locked or the lock fails.
    void* Lock() { return LockWithFlags(false); }
    void* LockWithFlags(bool discard);
    void* LockRange(uint32_t offset, uint32_t bytes, bool discard);
    void Unlock();
    // A new buffer of the new count; the contents are lost.
    bool Resize(uint32_t count);

    uint32_t Count() const { return count_; }
    int32_t BufferId() const { return id_; }
    uint32_t Flags() const { return flags_; }
    uint32_t Stride() const { return stride_; }
    uint32_t Offset() const { return offset_; }
    bool IsLocked() const { return state_ & 1; }
    // A stream list that could not be read whole.
    bool LoadFailed() const { return loadFailed_; }

protected:
    void WriteBase(CBaseStreamOut& stream, uint32_t format);

    uint32_t count_ = 0;
    int32_t id_ = -1;
    uint32_t flags_ = 0;
    uint32_t stride_ = 0;
    uint32_t offset_ = 0;
    uint32_t state_ = 0;
    bool loadFailed_ = false;
};

// A vertex list of one fixed format; the stride follows from the mask.
template <uint32_t Mask>
class TDspFormatVertices : public CDspVertices {
public:
    static constexpr uint32_t kFormat = Mask;

    explicit TDspFormatVertices(uint32_t count, uint32_t flags = 0)
        : CDspVertices(count, DspVertexFormatSize(Mask), flags)
    {
    }
    TDspFormatVertices(CBaseStreamIn& stream, uint32_t count) : CDspVertices(stream, count) {}
    TDspFormatVertices(const TDspFormatVertices& source) : CDspVertices(source) {}
    uint32_t GetFormat() const override { return Mask; }
};

#define DSP_FORMAT_VERTICES(Name, Mask)                   \
    class Name final : public TDspFormatVertices<Mask> { \
    public:                                               \
        using TDspFormatVertices<Mask>::TDspFormatVertices; \
    }

DSP_FORMAT_VERTICES(CDspSimpleVertices, 0x1);
DSP_FORMAT_VERTICES(CDspStdVertices, 0x20801);
DSP_FORMAT_VERTICES(CDspUVVertices, 0x20001);
DSP_FORMAT_VERTICES(CDsp2ndUVVertices, 0x40000);
DSP_FORMAT_VERTICES(CDsp3rdUVVertices, 0x80000);
DSP_FORMAT_VERTICES(CDspTangentVertices, 0x3000);
DSP_FORMAT_VERTICES(CDspSkinnedVertices, 0xC);
DSP_FORMAT_VERTICES(CDspRigidSkinnedVertices, 0x8);
DSP_FORMAT_VERTICES(CDspStdColoredVertices, 0x28001);
DSP_FORMAT_VERTICES(CDspCompressed32ByteVertices, 0xC018021);
DSP_FORMAT_VERTICES(CDspCompressed16ByteVertices, 0x4000001);
DSP_FORMAT_VERTICES(CDspScreenVertices, 0xC002);
DSP_FORMAT_VERTICES(CDspColorVertices, 0x8000);
DSP_FORMAT_VERTICES(CDspSingleScalarVertices, 0x200000);

#undef DSP_FORMAT_VERTICES

class CDspDynamicVertices final : public CDspVertices {
public:
    CDspDynamicVertices(uint32_t count, uint32_t stride, uint32_t flags, uint32_t format)
        : CDspVertices(count, stride, flags), format_(format)
    {
    }
    uint32_t GetFormat() const override { return format_; }
    // The first bytes locked with discard; null when already locked.
    void* LockDiscard(uint32_t bytes);

private:
    uint32_t format_;
};

// Room in one shared dynamic buffer, locked once per frame by its owner.
class CDspVertexStack {
public:
    explicit CDspVertexStack(uint32_t capacity);

    // Start of a frame: the whole buffer locked with discard, nothing used.
    bool Lock();
    // Before drawing.
    void Unlock();

    uint32_t Capacity() const { return capacity_; }
    uint32_t Used() const { return used_; }
    bool IsLocked() const { return locked_; }
    CDspDynamicVertices& Buffer() { return buffer_; }

private:
    friend class CDspVertexStackVertices;

    uint32_t capacity_;
    CDspDynamicVertices buffer_;
    bool locked_ = false;
    uint32_t used_ = 0;
    uint8_t* write_ = nullptr;
};

class CDspVertexStackVertices final : public CDspVertices {
public:
    CDspVertexStackVertices(CDspVertexStack& stack, uint32_t stride, uint32_t format = 0);
    ~CDspVertexStackVertices() override;

    uint32_t GetFormat() const override { return format_; }
    void SetFormat(uint32_t format) { format_ = format; }
    // Room for count vertices in the locked stack; fails, changing nothing,
    // when the stack cannot hold the whole request.
    bool Allocate(uint32_t count, void*& write);

private:
    CDspVertexStack& stack_;
    uint32_t format_;
};

// The records a caller fills before constructing custom vertices in code.
inline constexpr uint32_t kDspCustomStagingSize = 10;
SDspCustomVertexElement* DspCustomElementStaging();

class CDspCustomVertices final : public CDspVertices {
public:
    // Copies elementCount records from the staging array.
    CDspCustomVertices(uint32_t flags, uint32_t stride, uint32_t elementCount, uint32_t vertexCount);
    // The base list, then a 32-bit element count and the records.
    CDspCustomVertices(CBaseStreamIn& stream, uint32_t count);
    CDspCustomVertices(const CDspCustomVertices& source);

    uint32_t GetFormat() const override { return 0; }
    void Write(CBaseStreamOut& stream) override;
    // Ignores its arguments: the declaration of its own records.
    bool GetVertexDeclaration(const uint32_t* elementMasks, const uint32_t* streamFormats, uint32_t streamCount,
                              uint32_t& id) override;

    const std::vector<SDspCustomVertexElement>& Elements() const { return elements_; }

private:
    std::vector<SDspCustomVertexElement> elements_;
};
