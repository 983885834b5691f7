#include "physics/PskTriangleMeshNX.h"

#include <cstring>

CPskTriangleMeshNX::CPskTriangleMeshNX(NxPhysicsSDK* physicsSdk, NxTriangleMesh* mesh, bool owns)
    : sdk(physicsSdk), engineMesh(mesh), ownsMesh(owns)
{
}

CPskTriangleMeshNX::~CPskTriangleMeshNX()
{
    if (ownsMesh && engineMesh != nullptr && sdk != nullptr)
        sdk->releaseTriangleMesh(*engineMesh);
}

uint32_t CPskTriangleMeshNX::GetTriangleCount() const
{
    return engineMesh != nullptr ? engineMesh->getCount(0, NX_ARRAY_TRIANGLES) : 0;
}

uint32_t CPskTriangleMeshNX::GetVertexCount() const
{
    return engineMesh != nullptr ? engineMesh->getCount(0, NX_ARRAY_VERTICES) : 0;
}

uint32_t CPskTriangleMeshNX::GetPageCount() const
{
    return engineMesh != nullptr ? engineMesh->getPageCount() : 0;
}

CMatBox CPskTriangleMeshNX::GetPageBounds(uint32_t page) const
{
    if (page >= GetPageCount())
        return CMatBox(CMatVector3(-1.0f, -1.0f, -1.0f), CMatVector3(1.0f, 1.0f, 1.0f));
    const NxBounds3 bounds = engineMesh->getPageLocalBounds(page);
    return CMatBox(CMatVector3(bounds.min.x, bounds.min.y, bounds.min.z),
                   CMatVector3(bounds.max.x, bounds.max.y, bounds.max.z));
}

void CPskTriangleMeshNX::GetIndices(std::vector<uint32_t>& indices) const
{
    if (engineMesh == nullptr)
        return;
    const NxU32 count = engineMesh->getCount(0, NX_ARRAY_TRIANGLES);
    const NxInternalFormat format = engineMesh->getFormat(0, NX_ARRAY_TRIANGLES);
    const auto* base = static_cast<const uint8_t*>(engineMesh->getBase(0, NX_ARRAY_TRIANGLES));
    const NxU32 stride = engineMesh->getStride(0, NX_ARRAY_TRIANGLES);
    if (base == nullptr)
        return;
    uint32_t width = 0;
    if (format == NX_FORMAT_BYTE)
        width = 1;
    else if (format == NX_FORMAT_SHORT)
        width = 2;
    else if (format == NX_FORMAT_INT)
        width = 4;
    else
        return;

    const size_t needed = indices.size() + size_t(count) * 3;
    if (needed > indices.capacity() * 2)
        indices.reserve(needed);
    for (NxU32 triangle = 0; triangle < count; ++triangle) {
        const uint8_t* entry = base + size_t(triangle) * stride;
        for (uint32_t k = 0; k < 3; ++k) {
            // Copied, not dereferenced: the engine's arrays need not be aligned.
            const uint8_t* at = entry + k * width;
            if (width == 1) {
                indices.push_back(*at);
            } else if (width == 2) {
                uint16_t value;
                std::memcpy(&value, at, sizeof(value));
                indices.push_back(value);
            } else {
                uint32_t value;
                std::memcpy(&value, at, sizeof(value));
                indices.push_back(value);
            }
        }
    }
}

void CPskTriangleMeshNX::GetVertices(std::vector<CMatVector3>& vertices) const
{
    if (engineMesh == nullptr)
        return;
    const NxU32 count = engineMesh->getCount(0, NX_ARRAY_VERTICES);
    const auto* base = static_cast<const uint8_t*>(engineMesh->getBase(0, NX_ARRAY_VERTICES));
    const NxU32 stride = engineMesh->getStride(0, NX_ARRAY_VERTICES);
    if (base == nullptr || engineMesh->getFormat(0, NX_ARRAY_VERTICES) != NX_FORMAT_FLOAT)
        return;
    vertices.reserve(vertices.size() + count);
    for (NxU32 i = 0; i < count; ++i) {
        float xyz[3];
        std::memcpy(xyz, base + size_t(i) * stride, sizeof(xyz));
        vertices.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
}
