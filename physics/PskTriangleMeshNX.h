// The triangle mesh over one engine mesh. A wrapper made only to read a mesh
// that a shape holds does not own it and leaves it alone when deleted.
#pragma once

#include "physics/PskTriangleMesh.h"
#include "platform/physx/NxPhysics.h"

class CPskTriangleMeshNX : public CPskTriangleMesh {
public:
    CPskTriangleMeshNX(NxPhysicsSDK* sdk, NxTriangleMesh* engineMesh, bool ownsMesh);
    ~CPskTriangleMeshNX() override;

    void Release() override { delete this; }
    uint32_t GetTriangleCount() const override;
    uint32_t GetVertexCount() const override;
    uint32_t GetPageCount() const override;
    CMatBox GetPageBounds(uint32_t page) const override;
    void GetIndices(std::vector<uint32_t>& indices) const override;
    void GetVertices(std::vector<CMatVector3>& vertices) const override;

    NxTriangleMesh* GetEngineMesh() const { return engineMesh; }

private:
    NxPhysicsSDK* sdk;
    NxTriangleMesh* engineMesh;
    bool ownsMesh;
};
