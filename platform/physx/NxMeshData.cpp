#include <algorithm>
#include <cstring>
#include <new>

#include "platform/physx/NxBulletImpl.h"

namespace NxBullet {

TriangleMeshImpl* TriangleMeshImpl::Read(const NxStream& stream)
{
    if (stream.getRemaining() < 20) {
        return nullptr;
    }
    const NxU32 magic = stream.readDword();
    const NxU32 version = stream.readDword();
    const NxU32 flags = stream.readDword();
    const NxU32 vertexCount = stream.readDword();
    const NxU32 triangleCount = stream.readDword();
    if (magic != NX_COLLISION_MESH_MAGIC || version != NX_COLLISION_MESH_VERSION) {
        return nullptr;
    }
    if ((flags & ~NxU32(NX_MF_16_BIT_INDICES | NX_MF_TRIANGLE_MATERIALS)) != 0) {
        return nullptr;
    }
    const bool shortIndices = (flags & NX_MF_16_BIT_INDICES) != 0;
    const bool triangleMaterials = (flags & NX_MF_TRIANGLE_MATERIALS) != 0;
    if (vertexCount < 3 || triangleCount < 1 || (shortIndices && vertexCount > 65536)) {
        return nullptr;
    }
    // The whole body must be there before anything is allocated.
    const uint64_t needed = uint64_t(vertexCount) * 12 + uint64_t(triangleCount) * (shortIndices ? 6 : 12) +
                            (triangleMaterials ? uint64_t(triangleCount) * 2 : 0);
    if (needed != stream.getRemaining()) {
        return nullptr;
    }
    // Bullet indexes triangles with 32-bit signed counts.
    if (vertexCount > 0x7FFFFFFF / 3 || triangleCount > 0x7FFFFFFF / 3) {
        return nullptr;
    }

    std::unique_ptr<TriangleMeshImpl> mesh(new (std::nothrow) TriangleMeshImpl());
    if (mesh == nullptr) {
        return nullptr;
    }
    mesh->vertexCount = vertexCount;
    mesh->triangleCount = triangleCount;
    mesh->vertices.resize(size_t(vertexCount) * 3);
    for (float& value : mesh->vertices) {
        value = stream.readFloat();
        if (!(std::fabs(value) <= kMaxExtent)) {
            return nullptr;
        }
    }
    if (shortIndices) {
        mesh->indices16.resize(size_t(triangleCount) * 3);
        for (NxU16& index : mesh->indices16) {
            index = stream.readWord();
            if (index >= vertexCount) {
                return nullptr;
            }
        }
    } else {
        mesh->indices32.resize(size_t(triangleCount) * 3);
        for (NxU32& index : mesh->indices32) {
            index = stream.readDword();
            if (index >= vertexCount) {
                return nullptr;
            }
        }
    }
    if (triangleMaterials) {
        mesh->materials.resize(triangleCount);
        for (NxMaterialIndex& value : mesh->materials) {
            value = stream.readWord();
        }
    }

    btVector3 lower(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    btVector3 upper = -lower;
    for (NxU32 i = 0; i < vertexCount; ++i) {
        const btVector3 p(mesh->vertices[3 * i], mesh->vertices[3 * i + 1], mesh->vertices[3 * i + 2]);
        lower.setMin(p);
        upper.setMax(p);
    }
    mesh->boundsMin = lower;
    mesh->boundsMax = upper;

    btIndexedMesh part;
    part.m_numTriangles = int(triangleCount);
    part.m_numVertices = int(vertexCount);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->vertices.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_vertexType = PHY_FLOAT;
    if (shortIndices) {
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices16.data());
        part.m_triangleIndexStride = 3 * sizeof(NxU16);
        part.m_indexType = PHY_SHORT;
    } else {
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices32.data());
        part.m_triangleIndexStride = 3 * sizeof(NxU32);
        part.m_indexType = PHY_INTEGER;
    }
    mesh->arrays = std::make_unique<btTriangleIndexVertexArray>();
    mesh->arrays->addIndexedMesh(part, part.m_indexType);
    mesh->shape = std::make_unique<btBvhTriangleMeshShape>(mesh->arrays.get(), true, lower, upper, true);
    return mesh.release();
}

TriangleMeshImpl::~TriangleMeshImpl() = default;

NxU32 TriangleMeshImpl::getCount(NxU32 submeshIndex, NxInternalArray arrayType) const
{
    if (submeshIndex != 0) {
        return 0;
    }
    return arrayType == NX_ARRAY_TRIANGLES ? triangleCount : arrayType == NX_ARRAY_VERTICES ? vertexCount : 0;
}

NxInternalFormat TriangleMeshImpl::getFormat(NxU32 submeshIndex, NxInternalArray arrayType) const
{
    if (submeshIndex != 0) {
        return NX_FORMAT_NODATA;
    }
    if (arrayType == NX_ARRAY_TRIANGLES) {
        return indices16.empty() ? NX_FORMAT_INT : NX_FORMAT_SHORT;
    }
    return arrayType == NX_ARRAY_VERTICES ? NX_FORMAT_FLOAT : NX_FORMAT_NODATA;
}

const void* TriangleMeshImpl::getBase(NxU32 submeshIndex, NxInternalArray arrayType) const
{
    if (submeshIndex != 0) {
        return nullptr;
    }
    if (arrayType == NX_ARRAY_TRIANGLES) {
        return indices16.empty() ? static_cast<const void*>(indices32.data())
                                 : static_cast<const void*>(indices16.data());
    }
    return arrayType == NX_ARRAY_VERTICES ? vertices.data() : nullptr;
}

NxU32 TriangleMeshImpl::getStride(NxU32 submeshIndex, NxInternalArray arrayType) const
{
    if (submeshIndex != 0) {
        return 0;
    }
    if (arrayType == NX_ARRAY_TRIANGLES) {
        return indices16.empty() ? 3 * sizeof(NxU32) : 3 * sizeof(NxU16);
    }
    return arrayType == NX_ARRAY_VERTICES ? 3 * sizeof(float) : 0;
}

NxMaterialIndex TriangleMeshImpl::getTriangleMaterial(NxU32 triangleIndex) const
{
    return triangleIndex < materials.size() ? materials[triangleIndex] : 0;
}

NxBounds3 TriangleMeshImpl::getPageLocalBounds(NxU32 pageIndex) const
{
    NxBounds3 bounds;
    if (pageIndex == 0) {
        bounds.set(ToNx(boundsMin), ToNx(boundsMax));
    }
    return bounds;
}

HeightFieldImpl::HeightFieldImpl(const NxHeightFieldDesc& desc)
    : rows(desc.nbRows), columns(desc.nbColumns), thickness(desc.thickness)
{
    samples.resize(size_t(rows) * columns);
    const auto* bytes = static_cast<const NxU8*>(desc.samples);
    minHeight = 32767;
    maxHeight = -32768;
    for (size_t i = 0; i < samples.size(); ++i) {
        std::memcpy(&samples[i], bytes + i * desc.sampleStride, sizeof(NxHeightFieldSample));
        minHeight = std::min(minHeight, samples[i].height);
        maxHeight = std::max(maxHeight, samples[i].height);
    }
}

NxReal HeightFieldImpl::getHeight(NxReal x, NxReal z) const
{
    if (!(x >= 0 && z >= 0 && x <= float(rows - 1) && z <= float(columns - 1))) {
        return 0;
    }
    const NxU32 i = std::min(rows - 2, NxU32(x));
    const NxU32 j = std::min(columns - 2, NxU32(z));
    const float fx = x - float(i), fz = z - float(j);
    const float h00 = getSample(i, j).height, h10 = getSample(i + 1, j).height;
    const float h01 = getSample(i, j + 1).height, h11 = getSample(i + 1, j + 1).height;
    if (getSample(i, j).tessFlag != 0) {
        // Diagonal (i, j) - (i + 1, j + 1).
        if (fx >= fz) {
            return h00 + (h10 - h00) * fx + (h11 - h10) * fz;
        }
        return h00 + (h11 - h01) * fx + (h01 - h00) * fz;
    }
    // Diagonal (i + 1, j) - (i, j + 1).
    if (fx + fz <= 1) {
        return h00 + (h10 - h00) * fx + (h01 - h00) * fz;
    }
    return h11 + (h01 - h11) * (1 - fx) + (h10 - h11) * (1 - fz);
}

NxU32 HeightFieldImpl::saveCells(void* destBuffer, NxU32 destBufferSize) const
{
    const uint64_t size = uint64_t(samples.size()) * sizeof(NxHeightFieldSample);
    if (destBuffer == nullptr || size > destBufferSize) {
        return 0;
    }
    std::memcpy(destBuffer, samples.data(), size);
    return NxU32(size);
}

}  // namespace NxBullet
