/*
 * Parses the chunks of a mesh file from a stream into memory and refuses damaged data. The
 * constructor runs Read once; whatever Read had built when it failed is freed by Clear, so each
 * allocation must be stored in a member before anything after it can fail. Fields follow one
 * another without offsets, so the order of the reads is the format, and the version decides which
 * optional parts are present. The free functions read the companion chunks in the same manner,
 * checking each count against the stream before sizing a vector by it.
 */
#include "materials/DspMeshFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/BaseStream.h"
#include "materials/DspMaterial.h"
#include "materials/DspStaticMesh.h"

CDspMeshFile::CDspMeshFile(CBaseStreamIn& stream)
{
    valid_ = Read(stream);
    if (!valid_) {
        Clear();
    }
}

CDspMeshFile::~CDspMeshFile()
{
    Clear();
}

void CDspMeshFile::Clear()
{
    for (SSubMesh& s : subMeshes) {
        delete s.mesh;
        // Read sets current to the same pointer as material, so only material is deleted; deleting
        // both would free it twice.
        delete s.material;
    }
    subMeshes.clear();
    delete shadowMesh;
    shadowMesh = nullptr;
    delete connectivity;
    connectivity = nullptr;
    delete faces;
    faces = nullptr;
    slots.clear();
}

bool CDspMeshFile::Read(CBaseStreamIn& stream)
{
    uint32_t first = 0;
    if (!BaseReadChecked(stream, first)) {
        return false;
    }
    uint32_t count = first;
    bool shadow = false;
    // The legacy form's version is the low bits of its count word.
    version = first & 0x7FFF;
    // A nonzero upper half marks the newer form, where this word carries only flags and version,
    // and the count follows. For example 0x00018006 gives version 6 with a shadow mesh, because
    // bit 0x8000 is set. Otherwise the word itself is the count and there is no shadow mesh.
    if (first & 0xFFFF0000u) {
        shadow = (first & 0x8000u) != 0;
        if (!BaseReadChecked(stream, count)) {
            return false;
        }
    }
    float box[6];
    if (!BaseReadCheckedSpace(stream, 24)) {
        return false;
    }
    for (float& f : box) {
        stream.ReadUInt32(f);
    }
    bounds = CMatBox(CMatVector3(box[0], box[1], box[2]), CMatVector3(box[3], box[4], box[5]));
    CMatSphere::FromBox(bounds, sphere);

    // A sub-mesh takes at least its two counts, a stream count, the bounds
    // and a material record's type code, version and four counts.
    constexpr uint64_t kLeastSubMesh = 4 + 4 + 1 + 24 + 2 + 4 + 16;
    // The sizes above add up to 55 bytes, so a count of 1000 needs at least 55000 bytes left.
    // Testing this first keeps a damaged count from driving a huge reserve; the product is 64-bit
    // so that it cannot wrap.
    if (!BaseReadCheckedSpace(stream, uint64_t(count) * kLeastSubMesh)) {
        return false;
    }
    subMeshes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        SSubMesh sub;
        sub.mesh = new CDspStaticMesh();
        // Stored before it is read, so that Clear frees the mesh if Read fails halfway.
        subMeshes.push_back(sub);
        if (!sub.mesh->Read(stream)) {
            return false;
        }
        bool damaged = false;
        subMeshes.back().material = DspReadMaterial(stream, &damaged);
        subMeshes.back().current = subMeshes.back().material;
        // A null material alone is no failure: the sub-mesh stays in the list without one. Only
        // the damaged flag ends the read.
        if (damaged) {
            return false;
        }
        // Before version 4 the stream has no group number, and each sub-mesh is its own group.
        subMeshes.back().group = i;
        if (version >= 4 && !BaseReadChecked(stream, subMeshes.back().group)) {
            return false;
        }
    }
    if (shadow) {
        shadowMesh = new CDspStaticMesh();
        if (!shadowMesh->Read(stream)) {
            return false;
        }
        if (version >= 5) {
            uint32_t ignored = 0;
            uint32_t records = 0;
            // Each edge record takes 12 bytes: two 16-bit vertices and two 32-bit faces. The word
            // before the count is read only to step over it.
            if (!BaseReadChecked(stream, ignored) || !BaseReadCheckedCount(stream, records, 12)) {
                return false;
            }
            connectivity = new std::vector<SDspShadowEdge>(records);
            for (SDspShadowEdge& e : *connectivity) {
                stream.ReadUInt16(e.firstVertex).ReadUInt16(e.secondVertex).ReadUInt32(e.firstFace).ReadUInt32(
                    e.secondFace);
            }
        }
        if (version >= 6) {
            faces = new SDspShadowFaces;
            if (!faces->Read(stream)) {
                return false;
            }
        }
    }
    if (version >= 3) {
        // The list ends at a pair of 0xFF bytes or after kMaxSlots entries; a full list is not
        // followed by a read of the end mark.
        for (uint32_t i = 0; i < kMaxSlots; ++i) {
            uint8_t head[2];
            if (!BaseReadChecked(stream, head[0]) || !BaseReadChecked(stream, head[1])) {
                return false;
            }
            if (head[0] == 0xFF && head[1] == 0xFF) {
                break;
            }
            uint8_t name[96];
            if (!BaseReadCheckedSpace(stream, 96)) {
                return false;
            }
            stream.Read(name, 96);
            SDspMaterialSlot slot;
            slot.firstGroup = head[0];
            slot.groupCount = head[1];
            // The name field is a fixed 96 bytes and may fill them without a terminator, hence the
            // bounded length.
            slot.name.assign(reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), 96));
            slots.push_back(std::move(slot));
        }
    }
    return true;
}

bool DspReadJointMap(CBaseStreamIn& stream, SDspJointMap& out)
{
    out.lists.clear();
    uint32_t lists = 0;
    // Each list begins with its own 4-byte count, so 4 bytes is the least an entry can take, even
    // an empty one.
    if (!BaseReadCheckedCount(stream, lists, 4)) {
        return false;
    }
    out.lists.reserve(lists);
    for (uint32_t i = 0; i < lists; ++i) {
        uint32_t joints = 0;
        if (!BaseReadCheckedCount(stream, joints, 2)) {
            // Drops the lists already read, so that a failure never leaves a partial map.
            out.lists.clear();
            return false;
        }
        std::vector<uint16_t> list(joints);
        for (uint16_t& j : list) {
            stream.ReadUInt16(j);
        }
        out.lists.push_back(std::move(list));
    }
    return true;
}

namespace {

// A block of scalars read whole, then each swapped when the stream says so:
// what reading them one by one gives. The count is checked beforehand.
template <typename T>
void ReadScalars(CBaseStreamIn& stream, T* values, uint32_t count)
{
    static_assert(std::is_arithmetic_v<T>);
    // Besides saving a read, this keeps the null pointer that DspReadGeoMesh passes for an empty
    // vertex list away from the stream.
    if (count == 0) {
        return;
    }
    stream.Read(values, count * uint32_t(sizeof(T)));
    if (stream.IsSwapping()) {
        for (uint32_t i = 0; i < count; ++i) {
            BaseSwapBytes(&values[i], sizeof(T));
        }
    }
}

}  // namespace

bool DspReadSkinInfo(CBaseStreamIn& stream, SDspSkinInfo& out)
{
    out.records.clear();
    uint32_t version = 0;
    if (!BaseReadChecked(stream, version)) {
        return false;
    }
    if (version != 1) {
        return true;
    }
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, 32)) {
        return false;
    }
    out.records.resize(count);
    // Raw records: four f32 weights and four u32 bones, little-endian; read
    // as one block, then decoded field by field.
    std::vector<uint8_t> raw(size_t(count) * 32);
    if (count != 0) {
        stream.Read(raw.data(), count * 32);
    }
    // Builds the value from its bytes, so the result depends neither on the machine's byte order
    // nor on the stream's swapping.
    auto le32 = [](const uint8_t* b) {
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    };
    for (uint32_t i = 0; i < count; ++i) {
        SDspSkinInfo::Record& r = out.records[i];
        const uint8_t* record = raw.data() + size_t(i) * 32;
        for (int k = 0; k < 4; ++k) {
            // Weights fill bytes 0 to 15 and bones 16 to 31: for k = 2 the weight is at byte 8 and
            // the bone at byte 24.
            r.weights[k] = std::bit_cast<float>(le32(record + 4 * k));
            r.bones[k] = le32(record + 16 + 4 * k);
        }
    }
    return true;
}

bool DspReadGeoMesh(CBaseStreamIn& stream, SDspGeoMesh& out)
{
    out.indices.clear();
    out.vertices.clear();
    uint32_t version = 0;
    if (!BaseReadChecked(stream, version)) {
        return false;
    }
    if (version != 1) {
        return true;
    }
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, 2)) {
        return false;
    }
    out.indices.resize(count);
    ReadScalars(stream, out.indices.data(), count);
    if (!BaseReadCheckedCount(stream, count, 16)) {
        out.indices.clear();
        return false;
    }
    out.vertices.resize(count);
    ReadScalars(stream, out.vertices.empty() ? nullptr : out.vertices.front().data(), count * 4);
    // The ray tests index the vertices with these.
    uint16_t largest = 0;
    for (uint16_t i : out.indices) {
        largest = i > largest ? i : largest;
    }
    // With 4 vertices the largest index allowed is 3. An empty index list passes whatever the
    // vertex count, since largest is then 0 without standing for an index.
    if (!out.indices.empty() && largest >= out.vertices.size()) {
        out.indices.clear();
        out.vertices.clear();
        return false;
    }
    return true;
}
