// Static collision triangle meshes, read from the project's collision-mesh
// format, and their read-back of sub-mesh 0.
//
// Collision-mesh format (".cpx"), version 1. Every value little-endian:
//   uint32  magic          'D','M','C','X' (0x58434D44)
//   uint32  version        1
//   uint32  flags          NX_MF_16_BIT_INDICES: indices are uint16 (else
//                          uint32); NX_MF_TRIANGLE_MATERIALS: a material
//                          index per triangle follows the triangles
//   uint32  vertex count   at least 3
//   uint32  triangle count at least 1
//   vertex count x 3 float32          x, y, z
//   triangle count x 3 indices        each below the vertex count
//   [triangle count x uint16]         material index per triangle
// Nothing may follow. Every count is checked against the bytes the stream
// still holds before anything is allocated; a non-finite coordinate, an
// index out of range, an unknown flag or a short stream fails the read.
// The meshes have one sub-mesh and one page covering the whole mesh.
#pragma once

#include "platform/physx/NxFoundation.h"

const NxU32 NX_COLLISION_MESH_MAGIC = 0x58434D44;
const NxU32 NX_COLLISION_MESH_VERSION = 1;

enum NxMeshFlags {
    NX_MF_16_BIT_INDICES = 1 << 1,
    NX_MF_TRIANGLE_MATERIALS = 1 << 8
};

enum NxInternalArray {
    NX_ARRAY_TRIANGLES = 0,
    NX_ARRAY_VERTICES = 1
};

enum NxInternalFormat {
    NX_FORMAT_NODATA = 0,
    NX_FORMAT_FLOAT = 1,
    NX_FORMAT_BYTE = 2,
    NX_FORMAT_SHORT = 3,
    NX_FORMAT_INT = 4
};

class NxTriangleMesh {
public:
    virtual NxU32 getSubmeshCount() const = 0;
    // Triangles or vertices of a sub-mesh; 0 for any other sub-mesh.
    virtual NxU32 getCount(NxU32 submeshIndex, NxInternalArray arrayType) const = 0;
    virtual NxInternalFormat getFormat(NxU32 submeshIndex, NxInternalArray arrayType) const = 0;
    virtual const void* getBase(NxU32 submeshIndex, NxInternalArray arrayType) const = 0;
    // Bytes from one triangle (three indices) or vertex to the next.
    virtual NxU32 getStride(NxU32 submeshIndex, NxInternalArray arrayType) const = 0;
    // Material of a triangle; 0 when the mesh has none.
    virtual NxMaterialIndex getTriangleMaterial(NxU32 triangleIndex) const = 0;

    virtual NxU32 getPageCount() const = 0;
    // An empty box for a page past the count.
    virtual NxBounds3 getPageLocalBounds(NxU32 pageIndex) const = 0;

    // Shapes that use the mesh; it must not be released while any does.
    virtual NxU32 getReferenceCount() const = 0;

protected:
    virtual ~NxTriangleMesh() = default;
};
