/*
 * Collects vertices, triangles and materials in flat arrays, then lays them out as one collision
 * mesh: a five-word header, the vertex floats, the indices and the optional materials. The setters
 * may be called before or after the geometry is added, since the options take effect in Build,
 * which leaves the writer unchanged and can be repeated.
 */
#include "tools/ToolCollisionMeshWriter.h"

#include "base/BaseMemoryStream.h"

namespace {

const uint32_t kShortIndices = 1u << 1;
const uint32_t kTriangleMaterials = 1u << 8;

}  // namespace

uint32_t CToolCollisionMeshWriter::AddVertex(float x, float y, float z)
{
    vertices.push_back(x);
    vertices.push_back(y);
    vertices.push_back(z);
    // Three floats make a vertex: after the second one the array holds 6, and 6 / 3 - 1 gives
    // index 1.
    return uint32_t(vertices.size() / 3 - 1);
}

void CToolCollisionMeshWriter::AddTriangle(uint32_t a, uint32_t b, uint32_t c, uint16_t material)
{
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
    materials.push_back(material);
}

void CToolCollisionMeshWriter::OverrideHeader(uint32_t newMagic, uint32_t newVersion)
{
    magic = newMagic;
    version = newVersion;
}

std::vector<uint8_t> CToolCollisionMeshWriter::Build() const
{
    const uint32_t triangleCount = uint32_t(indices.size() / 3);
    uint32_t flags = 0;
    flags |= useShortIndices ? kShortIndices : 0;
    flags |= writeMaterials ? kTriangleMaterials : 0;
    // An upper bound: 20 bytes of header, then four bytes per index and two per material even when
    // the options write less. Tell() below gives the length really written.
    CBaseMemoryStreamOut out(uint32_t(20 + vertices.size() * 4 + indices.size() * 4 + materials.size() * 2));
    out.WriteUInt32(magic).WriteUInt32(version).WriteUInt32(flags);
    out.WriteUInt32(uint32_t(vertices.size() / 3)).WriteUInt32(triangleCount);
    for (float value : vertices) {
        out.WriteFloat(value);
    }
    for (uint32_t index : indices) {
        if (useShortIndices) {
            // Keeps the low 16 bits, so short indices need vertex numbers up to 65535.
            out.WriteUInt16(uint16_t(index));
        } else {
            out.WriteUInt32(index);
        }
    }
    // Materials are collected for each triangle in any case; this option must agree with the flag
    // bit set above, which announces the array.
    if (writeMaterials) {
        for (uint16_t material : materials) {
            out.WriteUInt16(material);
        }
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}
