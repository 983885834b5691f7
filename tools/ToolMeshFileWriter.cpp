/*
 * Turns plain record structs into the bytes of mesh chunks and of the container that holds them.
 * The Write functions append to a caller's stream in file order, and the Bytes functions fill a
 * memory stream of their own and return a copy. A mesh file chunk nests mesh and material records;
 * shadow geometry is first turned into a mesh record, an edge list and face data, which the chunk
 * writer then emits as stored. Finished chunk bytes go into a tree, which the container writer
 * flattens into data followed by a directory.
 */
#include "tools/ToolMeshFileWriter.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "base/BaseChecksum.h"
#include "base/BaseMemoryStream.h"

namespace tool {

namespace {

std::vector<uint8_t> Bytes(const CBaseMemoryStreamOut& out)
{
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// Fields stored raw stay little-endian whatever the stream's swapping.
void WriteRaw(CBaseStreamOut& out, uint32_t value, uint32_t bytes)
{
    // Shifts make the order independent of the host; with bytes at 2, 0x1234 goes out as 34 12 and
    // the upper half is dropped. bytes may be at most 4.
    uint8_t raw[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    out.Write(raw, bytes);
}

void WriteRawFloat(CBaseStreamOut& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    WriteRaw(out, bits, 4);
}

uint32_t NameCrc(const std::string& name)
{
    CBaseChecksum32 crc;
    crc.Write(name.data(), uint32_t(name.size()));
    return crc.GetValue();
}

}  // namespace

// Stores the float as its bits, since the scalar list holds integer pairs; 0.5f is kept as
// 0x3F000000.
SMaterialRecord& SMaterialRecord::AddScalar(uint32_t id, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    scalars.emplace_back(id, bits);
    return *this;
}

void WriteMaterialRecord(CBaseStreamOut& out, const SMaterialRecord& r)
{
    out.WriteUInt16(r.code);
    out.WriteUInt32(r.version);
    out.WriteUInt32(uint32_t(r.textures.size()));
    for (const auto& t : r.textures) {
        out.WriteUInt32(t.id);
        out.WriteString(t.fileName);
        out.WriteUInt32(t.mipSkip);
    }
    out.WriteUInt32(uint32_t(r.colors.size()));
    for (const auto& c : r.colors) {
        out.WriteUInt32(c.id).WriteFloat(c.r).WriteFloat(c.g).WriteFloat(c.b);
    }
    out.WriteUInt32(uint32_t(r.scalars.size()));
    for (const auto& s : r.scalars) {
        out.WriteUInt32(s.first).WriteUInt32(s.second);
    }
    out.WriteUInt32(uint32_t(r.enumValues.size()));
    for (uint32_t v : r.enumValues) {
        out.WriteUInt32(v);
    }
    // A version 0 record ends with the enum values; flags written there would shift all that
    // follows in the chunk by four bytes.
    if (r.version >= 1) {
        out.WriteUInt32(r.flags);
    }
}

std::vector<uint8_t> MaterialRecordBytes(const SMaterialRecord& record)
{
    CBaseMemoryStreamOut out;
    WriteMaterialRecord(out, record);
    return Bytes(out);
}

void WriteMeshRecord(CBaseStreamOut& out, const SMeshRecord& r)
{
    out.WriteUInt32(r.vertexCount);
    // Counts whole triangles: 7 indices give 2, and the loop below stops after the sixth, which
    // keeps count and data in step.
    out.WriteUInt32(uint32_t(r.indices.size() / 3));
    // The width follows the vertex count, not the largest index: 65535 vertices give 2 bytes an
    // index, 65536 give 4.
    const bool wide = r.vertexCount >= 65536;
    for (size_t i = 0; i < r.indices.size() / 3 * 3; ++i) {
        WriteRaw(out, r.indices[i], wide ? 4 : 2);
    }
    // An override from 0 up replaces the count, yet the streams below are still written in full.
    // Only the low byte is stored.
    out.WriteUInt8(uint8_t(r.streamCountOverride >= 0 ? r.streamCountOverride : int32_t(r.streams.size())));
    for (const SMeshStream& s : r.streams) {
        out.WriteUInt32(s.format);
        out.WriteUInt32(s.stride);
        // No length precedes the data, so it must be vertexCount times stride bytes for a reader
        // to find the next field.
        out.Write(s.data.data(), uint32_t(s.data.size()));
        if (s.format == 0) {
            out.WriteUInt32(uint32_t(s.elements.size()));
            for (const auto& e : s.elements) {
                for (uint32_t v : e) {
                    WriteRaw(out, v, 4);
                }
            }
        }
    }
    for (float f : r.bounds) {
        out.WriteFloat(f);
    }
}

SMeshRecord SimpleMesh(uint32_t vertices, uint32_t triangles)
{
    SMeshRecord r;
    r.vertexCount = vertices;
    SMeshStream s;
    s.format = 0x1;
    s.stride = 12;
    CBaseMemoryStreamOut data;
    for (uint32_t i = 0; i < vertices; ++i) {
        data.WriteFloat(float(i)).WriteFloat(float(i % 7)).WriteFloat(0.5f * float(i % 3));
    }
    s.data = Bytes(data);
    r.streams.push_back(std::move(s));
    // The vertex test protects the modulus below, which would divide by zero with 2 vertices;
    // fewer than 3 give no triangles. Start vertices wrap around: 5 vertices and 4 triangles begin
    // at 0, 1, 2 and 0.
    for (uint32_t t = 0; t < triangles && vertices >= 3; ++t) {
        const uint32_t base = t % (vertices - 2);
        r.indices.insert(r.indices.end(), {base, base + 1, base + 2});
    }
    return r;
}

SShadowGeometry BoxGeometry(const std::array<float, 3>& lo, const std::array<float, 3>& hi)
{
    SShadowGeometry g;
    // Bits 0, 1 and 2 of the corner number pick the high x, y and z, so corner 5 is high x, low y,
    // high z. The table of sides relies on this numbering.
    for (uint32_t i = 0; i < 8; ++i) {
        g.positions.push_back({(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
    }
    // Each side as a quad (a, b, c, d), clockwise seen from outside.
    const uint32_t sides[6][4] = {
        {0, 2, 3, 1},  // z min
        {4, 5, 7, 6},  // z max
        {0, 4, 6, 2},  // x min
        {1, 3, 7, 5},  // x max
        {0, 1, 5, 4},  // y min
        {2, 6, 7, 3},  // y max
    };
    for (const auto& q : sides) {
        g.indices.insert(g.indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    return g;
}

// Records the directed edges, pairs each with its reverse, then computes the face data. The shadow
// mesh, version and bounds of the file are left alone and must be set by the caller. Indices must
// be below the number of positions.
void ShadowData(SMeshFile& file, const SShadowGeometry& g)
{
    const uint32_t faces = uint32_t(g.indices.size() / 3);
    // Per directed edge the face that runs it.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> runs;
    for (uint32_t f = 0; f < faces; ++f) {
        for (uint32_t k = 0; k < 3; ++k) {
            // The modulus closes the triangle, so face 0 2 3 runs 0 to 2, 2 to 3 and 3 to 0. If
            // two faces run an edge in the same direction, the later one is kept.
            runs[{g.indices[f * 3 + k], g.indices[f * 3 + (k + 1) % 3]}] = f;
        }
    }
    file.connectivity.clear();
    for (uint32_t f = 0; f < faces; ++f) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = g.indices[f * 3 + k], b = g.indices[f * 3 + (k + 1) % 3];
            const auto other = runs.find({b, a});
            // Once per edge: from the face that runs it a to b, as (b, a).
            if (other == runs.end() || a < b) {
                continue;
            }
            // In a box from BoxGeometry, face 0 runs 0 to 2 and face 5 runs 2 to 0, so the edge is
            // taken at face 5 and stored as (0, 2, 5, 0).
            file.connectivity.push_back({uint16_t(b), uint16_t(a), f, other->second});
        }
    }
    file.faceCount = faces;
    const uint32_t groups = (faces + 3) / 4;
    file.faceNormals.assign(size_t(groups) * 12, 0.0f);
    file.faceCentres.assign(size_t(groups) * 12, 0.0f);
    for (uint32_t f = 0; f < faces; ++f) {
        const auto& p0 = g.positions[g.indices[f * 3]];
        const auto& p1 = g.positions[g.indices[f * 3 + 1]];
        const auto& p2 = g.positions[g.indices[f * 3 + 2]];
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        // A group holds four x values, then four y, then four z. Face 5 has base 13, so its
        // components land at 13, 17 and 21. Places without a face keep the zeros assigned above.
        const size_t base = size_t(f / 4) * 12 + f % 4;
        for (int c = 0; c < 3; ++c) {
            file.faceNormals[base + 4 * c] = n[c];
            file.faceCentres[base + 4 * c] = (p0[c] + p1[c] + p2[c]) * 0.33333334f;
        }
    }
}

SMeshRecord ShadowMeshRecord(const SShadowGeometry& g)
{
    SMeshRecord r;
    r.vertexCount = uint32_t(g.positions.size());
    r.indices = g.indices;
    SMeshStream s;
    s.format = 0x1;
    s.stride = 12;
    CBaseMemoryStreamOut data;
    std::array<float, 3> lo = {0, 0, 0}, hi = {0, 0, 0};
    for (size_t i = 0; i < g.positions.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const float v = g.positions[i][c];
            data.WriteFloat(v);
            lo[c] = i == 0 ? v : std::min(lo[c], v);
            hi[c] = i == 0 ? v : std::max(hi[c], v);
        }
    }
    s.data = Bytes(data);
    r.streams.push_back(std::move(s));
    for (int c = 0; c < 3; ++c) {
        r.bounds[c] = lo[c];
        r.bounds[3 + c] = hi[c];
    }
    return r;
}

SMeshFile ShadowMeshFile(const SShadowGeometry& geometry)
{
    SMeshFile file;
    // The chunk writer emits edges from version 5 and face data from version 6, so a lower number
    // would drop what ShadowData computes.
    file.version = 6;
    file.hasShadow = true;
    file.shadow = ShadowMeshRecord(geometry);
    std::copy(std::begin(file.shadow.bounds), std::end(file.shadow.bounds), file.bounds);
    ShadowData(file, geometry);
    return file;
}

SSlotRecord SSlotRecord::Named(uint8_t first, uint8_t count, const std::string& text)
{
    SSlotRecord slot;
    slot.firstGroup = first;
    slot.groupCount = count;
    // The name starts zeroed, so shorter text is padded with zeros, while text of 96 bytes or more
    // fills the field with no zero after it.
    std::memcpy(slot.name.data(), text.data(), std::min<size_t>(text.size(), 96));
    return slot;
}

std::vector<uint8_t> MeshFileChunkBytes(const SMeshFile& file, bool swapped)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swapped);
    WriteMeshFileChunk(out, file);
    return Bytes(out);
}

void WriteMeshFileChunk(CBaseStreamOut& out, const SMeshFile& f)
{
    if (f.legacy) {
        out.WriteUInt32(uint32_t(f.subMeshes.size()));
    } else {
        // One word carries the version in the low 15 bits, the shadow flag above it and a bit that
        // is always set in this form. Version 6 with a shadow gives 0x18006.
        out.WriteUInt32(0x10000u | (f.hasShadow ? 0x8000u : 0u) | (f.version & 0x7FFF));
        out.WriteUInt32(uint32_t(f.subMeshes.size()));
    }
    for (float b : f.bounds) {
        out.WriteFloat(b);
    }
    // The legacy form has no version field, so its sub-mesh count stands in for one: 4 sub-meshes
    // also write groups and slots, 3 write slots but no groups, 2 write neither.
    const uint32_t version = f.legacy ? uint32_t(f.subMeshes.size()) & 0x7FFF : f.version;
    for (const SMeshFile::SubMesh& s : f.subMeshes) {
        WriteMeshRecord(out, s.mesh);
        WriteMaterialRecord(out, s.material);
        if (version >= 4) {
            out.WriteUInt32(s.group);
        }
    }
    // The legacy first word has no shadow flag, so hasShadow is ignored there. Otherwise the
    // version decides how much follows the shadow's mesh record.
    if (!f.legacy && f.hasShadow) {
        WriteMeshRecord(out, f.shadow);
        if (version >= 5) {
            out.WriteUInt32(0);
            out.WriteUInt32(uint32_t(f.connectivity.size()));
            for (const auto& c : f.connectivity) {
                out.WriteUInt16(c.a).WriteUInt16(c.b).WriteUInt32(c.c).WriteUInt32(c.d);
            }
        }
        if (version >= 6) {
            out.WriteUInt32(f.faceCount);
            for (float v : f.faceNormals) {
                WriteRawFloat(out, v);
            }
            for (float v : f.faceCentres) {
                WriteRawFloat(out, v);
            }
        }
    }
    if (version >= 3) {
        for (const SSlotRecord& slot : f.slots) {
            out.WriteUInt8(slot.firstGroup).WriteUInt8(slot.groupCount);
            out.Write(slot.name.data(), 96);
        }
        if (f.endSlots && f.slots.size() < 50) {
            out.WriteUInt8(0xFF).WriteUInt8(0xFF);
        }
    }
}

std::vector<uint8_t> MeshFileChunkBytes(const SMeshFile& file)
{
    CBaseMemoryStreamOut out;
    WriteMeshFileChunk(out, file);
    return Bytes(out);
}

std::vector<uint8_t> JointMapBytes(const std::vector<std::vector<uint16_t>>& lists)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(uint32_t(lists.size()));
    for (const auto& list : lists) {
        out.WriteUInt32(uint32_t(list.size()));
        for (uint16_t j : list) {
            out.WriteUInt16(j);
        }
    }
    return Bytes(out);
}

std::vector<uint8_t> SkinInfoBytes(const std::vector<SSkinRecord>& records, uint32_t version)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(version);
    out.WriteUInt32(uint32_t(records.size()));
    for (const SSkinRecord& r : records) {
        for (float w : r.weights) {
            WriteRawFloat(out, w);
        }
        for (uint32_t b : r.bones) {
            WriteRaw(out, b, 4);
        }
    }
    return Bytes(out);
}

std::vector<uint8_t> GeoMeshBytes(const std::vector<uint16_t>& indices, const std::vector<std::array<float, 4>>& vertices,
                                  uint32_t version)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(version);
    out.WriteUInt32(uint32_t(indices.size()));
    for (uint16_t i : indices) {
        out.WriteUInt16(i);
    }
    out.WriteUInt32(uint32_t(vertices.size()));
    for (const auto& v : vertices) {
        for (float f : v) {
            out.WriteFloat(f);
        }
    }
    return Bytes(out);
}

std::vector<uint8_t> ContainerBytes(const std::vector<SChunk>& rootChildren, uint32_t version)
{
    struct Entry {
        const SChunk* chunk;
        uint32_t crc, offset = 0, size = 0, parent = 0, firstChild = 0, childCount = 0, flags = 0;
    };
    SChunk root;
    root.children = rootChildren;
    std::vector<Entry> entries{{&root, NameCrc("")}};
    // Breadth first, so that the children of each entry are consecutive.
    for (size_t i = 0; i < entries.size(); ++i) {
        std::vector<const SChunk*> children;
        for (const SChunk& c : entries[i].chunk->children) {
            children.push_back(&c);
        }
        // Siblings with equal names keep the order in which they were given.
        std::stable_sort(children.begin(), children.end(),
                         [](const SChunk* a, const SChunk* b) { return NameCrc(a->name) < NameCrc(b->name); });
        // The children are appended next, so the current size is the index of the first. A root
        // with children A and B, sorted so, and one child under A gives entries 0, 1, 2 and 3.
        // Entries are reached by index because push_back may move them.
        entries[i].firstChild = uint32_t(entries.size());
        entries[i].childCount = uint32_t(children.size());
        for (const SChunk* c : children) {
            Entry e{c, NameCrc(c->name)};
            e.parent = uint32_t(i);
            e.flags = c->flags;
            entries.push_back(e);
        }
    }
    CBaseMemoryStreamOut out;
    out.WriteUInt32(0x636E6B66);
    out.WriteUInt32(version);
    out.WriteUInt32(0);  // directory offset, below
    out.WriteUInt32(0);
    out.WriteUInt32(uint32_t(entries.size()));
    for (Entry& e : entries) {
        e.offset = out.Tell();
        e.size = uint32_t(e.chunk->data.size());
        out.Write(e.chunk->data.data(), e.size);
    }
    const uint32_t directory = out.Tell();
    for (const Entry& e : entries) {
        out.WriteUInt32(e.crc).WriteUInt32(0).WriteUInt32(e.offset).WriteUInt32(e.size);
        out.WriteUInt32(e.parent).WriteUInt32(e.firstChild).WriteUInt32(e.childCount).WriteUInt32(e.flags);
    }
    const uint32_t end = out.Tell();
    out.Seek(8);
    out.WriteUInt32(directory);
    // Bytes copies only up to the stream position; without this step it would return just the 12
    // bytes ending at the patched word.
    out.Seek(end);
    return Bytes(out);
}

}  // namespace tool
