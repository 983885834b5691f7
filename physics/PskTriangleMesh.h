// Collision triangle meshes: static level geometry read from ".cpx" bytes,
// and the read-back of their triangles and vertices.
#pragma once

#include "math/MatVector.h"
#include "math/MatVolume.h"

#include <cstdint>
#include <vector>

class CPskTriangleMesh {
public:
    CPskTriangleMesh(const CPskTriangleMesh&) = delete;
    CPskTriangleMesh& operator=(const CPskTriangleMesh&) = delete;

    // Deletes the object (and the engine mesh it owns).
    virtual void Release() = 0;
    virtual uint32_t GetTriangleCount() const = 0;
    virtual uint32_t GetVertexCount() const = 0;
    virtual uint32_t GetPageCount() const = 0;
    // Local bounds of a page; (-1, -1, -1) to (1, 1, 1) past the page count.
    virtual CMatBox GetPageBounds(uint32_t page) const = 0;
    // Appends three indices per triangle.
    virtual void GetIndices(std::vector<uint32_t>& indices) const = 0;
    virtual void GetVertices(std::vector<CMatVector3>& vertices) const = 0;
    virtual ~CPskTriangleMesh() = default;

protected:
    CPskTriangleMesh() = default;
};
