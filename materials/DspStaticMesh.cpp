/*
 * Builds a drawable mesh from a file record or from existing buffers, and copies geometry and skin
 * data back out for use on the CPU. Read takes the counts, the indices, the vertex streams and the
 * bounds in that order, and checks each part before going on, because one misread length would
 * shift everything after it. Buffers are stored in the members as soon as they exist, while the
 * public counts are set only at the end, so a failed read can call Clear and leave an empty mesh.
 * The extract methods lock the buffers and must unlock them on every path.
 */
#include "materials/DspStaticMesh.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "base/BaseStream.h"
#include "display/DspIndices.h"
#include "display/DspTypes.h"
#include "display/DspVertices.h"

namespace {

// Every format in kDspMeshFileFormats needs a case here: Read tests IsFileFormat first and then
// uses the returned list without a null test.
CDspVertices* ReadVertices(uint32_t format, CBaseStreamIn& stream, uint32_t count)
{
    switch (format) {
    case 0: return new CDspCustomVertices(stream, count);
    case 0x1: return new CDspSimpleVertices(stream, count);
    case 0x8: return new CDspRigidSkinnedVertices(stream, count);
    case 0xC: return new CDspSkinnedVertices(stream, count);
    case 0x3000: return new CDspTangentVertices(stream, count);
    case 0x20001: return new CDspUVVertices(stream, count);
    case 0x20801: return new CDspStdVertices(stream, count);
    case 0x28001: return new CDspStdColoredVertices(stream, count);
    case 0x40000: return new CDsp2ndUVVertices(stream, count);
    case 0x80000: return new CDsp3rdUVVertices(stream, count);
    case 0x4000001: return new CDspCompressed16ByteVertices(stream, count);
    case 0xC018021: return new CDspCompressed32ByteVertices(stream, count);
    default: return nullptr;
    }
}

// The largest of n little-endian indices (0 for none).
template <typename T>
uint32_t LargestIndex(const uint8_t* raw, uint64_t n)
{
    T top = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight lanes, so that the comparisons do not wait on each other.
        T lanes[8] = {};
        uint64_t i = 0;
        for (; i + 8 <= n; i += 8) {
            T values[8];
            // Copied rather than cast, so that raw needs no particular alignment for T.
            std::memcpy(values, raw + i * sizeof(T), sizeof(values));
            for (int k = 0; k < 8; ++k) {
                lanes[k] = values[k] > lanes[k] ? values[k] : lanes[k];
            }
        }
        // The remainder goes through lane 0: of 19 indices, two rounds take 16 and this loop the
        // last 3.
        for (; i < n; ++i) {
            T value;
            std::memcpy(&value, raw + i * sizeof(T), sizeof(T));
            lanes[0] = value > lanes[0] ? value : lanes[0];
        }
        for (T lane : lanes) {
            top = lane > top ? lane : top;
        }
    } else {
        for (uint64_t i = 0; i < n; ++i) {
            T value = 0;
            for (size_t b = 0; b < sizeof(T); ++b) {
                // Assembles the value byte by byte, lowest first, since a big-endian machine
                // cannot load it directly.
                value = T(value | T(raw[i * sizeof(T) + b]) << (8 * b));
            }
            top = value > top ? value : top;
        }
    }
    return n ? uint32_t(top) : 0;
}

}  // namespace

bool CDspStaticMesh::IsFileFormat(uint32_t format)
{
    for (uint32_t known : kDspMeshFileFormats) {
        if (known == format) {
            return true;
        }
    }
    return false;
}

CDspStaticMesh::CDspStaticMesh(int32_t indexCount, const CMatBox& bounds, CDspIndices* indices, CDspVertices* stream,
                               int32_t vertexCount, bool ownsBuffers)
    : ownsBuffers_(ownsBuffers)
{
    indices_ = indices;
    streams_[0] = stream;
    streamCount = 1;
    // A negative count means the buffer's own count, or 0 without a buffer. An index count of 36
    // gives 12 triangles.
    const uint32_t triangleIndices = indexCount >= 0 ? uint32_t(indexCount) : (indices ? indices->Count() : 0);
    primitiveCount = triangleIndices / 3;
    this->vertexCount = vertexCount >= 0 ? uint32_t(vertexCount) : (stream ? stream->Count() : 0);
    boundsMin = bounds.minimum;
    boundsMax = bounds.maximum;
}

void CDspStaticMesh::ExtractGeometry(SDspGeoMesh& out) const
{
    out.indices.clear();
    out.vertices.clear();
    // The output holds 16-bit indices and the lock below is read as such, so a buffer of Width() 1
    // yields no geometry at all.
    if (!indices_ || indices_->Width() == 1) {
        return;
    }
    // Takes the smaller count, so that a primitive count beyond the buffer cannot read past its
    // end.
    const uint32_t count = std::min(primitiveCount * 3, indices_->Count());
    if (auto* data = static_cast<const uint16_t*>(indices_->Lock())) {
        out.indices.assign(data, data + count);
        indices_->Unlock();
    }
    for (uint32_t s = 0; s < streamCount && s < kMaxStreams; ++s) {
        CDspVertices* stream = streams_[s];
        if (!stream || (stream->GetFormat() != 0x1 && stream->GetFormat() != 0x20801)) {
            continue;
        }
        const uint32_t stride = stream->Stride();
        const uint32_t n = std::min(vertexCount, stream->Count());
        auto* data = static_cast<const uint8_t*>(stream->Lock());
        // Three floats are copied from the start of each vertex, so a shorter stride is skipped; a
        // lock already taken must still be released.
        if (!data || stride < 12) {
            if (data) {
                stream->Unlock();
            }
            continue;
        }
        for (uint32_t i = 0; i < n; ++i) {
            // The fourth component stays 1; only x, y and z come from the vertex.
            std::array<float, 4> v{0, 0, 0, 1};
            std::memcpy(v.data(), data + size_t(i) * stride, 12);
            out.vertices.push_back(v);
        }
        stream->Unlock();
    }
}

void CDspStaticMesh::ExtractSkinInfo(SDspSkinInfo& out) const
{
    out.records.clear();
    // A colour's bytes lie blue, green, red, alpha; the program's x is red.
    static constexpr uint32_t kComponentByte[4] = {2, 1, 0, 3};
    for (uint32_t s = 0; s < streamCount && s < kMaxStreams; ++s) {
        CDspVertices* stream = streams_[s];
        const uint32_t format = stream ? stream->GetFormat() : 0;
        // Only these two formats carry bone indices. The first such stream that can be locked
        // supplies all the records, and the loop ends there.
        if (format != 0xC && format != 0x8) {
            continue;
        }
        const uint32_t stride = stream->Stride();
        const uint32_t n = std::min(vertexCount, stream->Count());
        auto* data = static_cast<const uint8_t*>(stream->Lock());
        if (!data) {
            continue;
        }
        // Weights come before indices in a soft-skinned vertex.
        const uint32_t indexOffset = format == 0xC ? 4 : 0;
        // Guards the furthest byte read below: a soft-skinned vertex needs 8 bytes, a rigid one 4.
        // With less, the records stay empty.
        if (stride >= indexOffset + 4) {
            out.records.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* vertex = data + size_t(i) * stride;
                SDspSkinInfo::Record& record = out.records[i];
                for (uint32_t k = 0; k < 4; ++k) {
                    if (format == 0xC) {
                        record.bones[k] = vertex[indexOffset + kComponentByte[k]];
                        // Weight bytes 0, 51, 204, 0 give weights[0] = 204 / 255 = 0.8 from byte 2
                        // and weights[1] = 51 / 255 = 0.2 from byte 1. The matching bones come
                        // from bytes 6 and 5.
                        record.weights[k] = float(vertex[kComponentByte[k]]) / 255.0f;
                    } else {
                        // A rigid vertex follows a single bone, so the first entry gets the full
                        // weight and the others are zero.
                        record.bones[k] = k == 0 ? vertex[kComponentByte[0]] : 0;
                        record.weights[k] = k == 0 ? 1.0f : 0.0f;
                    }
                }
            }
        }
        stream->Unlock();
        return;
    }
}

CDspStaticMesh::~CDspStaticMesh()
{
    Clear();
}

void CDspStaticMesh::Clear()
{
    if (ownsBuffers_) {
        // Walks the whole array instead of streamCount entries, because a Read that fails midway
        // has stored lists while streamCount is still 0.
        for (CDspVertices*& list : streams_) {
            delete list;
        }
        delete indices_;
    }
    // Buffers the mesh does not own are only forgotten here; freeing them is left to their owner.
    for (CDspVertices*& list : streams_) {
        list = nullptr;
    }
    indices_ = nullptr;
    vertexCount = streamCount = primitiveCount = 0;
}

bool CDspStaticMesh::Read(CBaseStreamIn& stream)
{
    Clear();
    uint32_t vertices = 0;
    uint32_t triangles = 0;
    if (!BaseReadChecked(stream, vertices) || !BaseReadChecked(stream, triangles)) {
        return false;
    }
    // The index width is not stored but follows from the vertex count: 65535 vertices use 2-byte
    // indices, 65536 use 4-byte ones.
    const bool wide = vertices >= 65536;
    const uint64_t indexCount = uint64_t(triangles) * 3;
    const uint32_t width = wide ? 4 : 2;
    // The product is 64-bit, so a damaged triangle count cannot wrap past the test. The upper
    // limit also bounds the size before it is narrowed to 32 bits for the read.
    if (!BaseReadCheckedSpace(stream, indexCount * width) || indexCount * width > kDspMaxStreamIndexBytes) {
        return false;
    }
    // Stored raw: little-endian whatever the stream's swapping. Read
    // straight into the index buffer when there is one.
    CDspIndices* indices = nullptr;
    if (indexCount > 0) {
        indices = wide ? static_cast<CDspIndices*>(new CDspBigIndices(uint32_t(indexCount)))
                       : static_cast<CDspIndices*>(new CDspStdIndices(uint32_t(indexCount)));
    }
    std::vector<uint8_t> scratch;
    void* locked = indices ? indices->Lock() : nullptr;
    uint8_t* raw = static_cast<uint8_t*>(locked);
    // Without a lockable buffer the bytes still have to be read, both to check the indices and to
    // leave the stream at the vertex data.
    if (!raw && indexCount > 0) {
        scratch.resize(size_t(indexCount * width));
        raw = scratch.data();
    }
    if (indexCount > 0) {
        stream.Read(raw, uint32_t(indexCount * width));
    }
    // The largest index must be below the vertex count: with 100 vertices, 99 passes and 100
    // fails. This runs before Unlock because raw may point into the locked buffer.
    const bool inRange = wide ? LargestIndex<uint32_t>(raw, indexCount) < vertices
                              : LargestIndex<uint16_t>(raw, indexCount) < vertices;
    if (locked) {
        indices->Unlock();
    }
    // Stored before the result is tested, so that Clear frees the buffer on failure.
    indices_ = indices;
    if (!inRange) {
        Clear();
        return false;
    }
    uint8_t streams = 0;
    if (!BaseReadChecked(stream, streams) || streams > kMaxStreams) {
        Clear();
        return false;
    }
    for (uint32_t s = 0; s < streams; ++s) {
        uint32_t format = 0;
        if (!BaseReadChecked(stream, format) || !IsFileFormat(format)) {
            Clear();
            return false;
        }
        // Remembered so that the bytes the list's constructor consumed can be compared with what
        // its format should take.
        const uint64_t before = stream.Available();
        CDspVertices* list = ReadVertices(format, stream, vertices);
        streams_[s] = list;
        // A list that could not make its buffer (no device) still read its
        // bytes; one whose counts the stream could not hold did not.
        uint64_t expected = 4 + uint64_t(vertices) * list->Stride();
        bool ok = list->Stride() > 0 || vertices == 0;
        if (format == 0) {
            const auto* custom = static_cast<const CDspCustomVertices*>(list);
            // The custom format also stores its element table: 4 bytes and 24 per element, so
            // three elements add 76.
            expected += 4 + uint64_t(custom->Elements().size()) * 24;
            ok = ok && !custom->Elements().empty();
        } else {
            // A stride below the format's own size would put some components outside the vertex.
            ok = ok && list->Stride() >= DspVertexFormatSize(format);
        }
        // A failed load is accepted only if the list still reports the full vertex count and
        // consumed the expected bytes, which is the case of a missing device buffer.
        if (!ok || before - stream.Available() != expected || (list->LoadFailed() && list->Count() != vertices)) {
            Clear();
            return false;
        }
    }
    float bounds[6] = {};
    if (!BaseReadCheckedSpace(stream, 24)) {
        Clear();
        return false;
    }
    for (float& f : bounds) {
        stream.ReadUInt32(f);
    }
    // Set only now that every part has been read, so that no count ever describes a mesh that was
    // refused.
    vertexCount = vertices;
    streamCount = streams;
    primitiveCount = triangles;
    boundsMin = CMatVector3(bounds[0], bounds[1], bounds[2]);
    boundsMax = CMatVector3(bounds[3], bounds[4], bounds[5]);
    return true;
}
