// A scene as the game sets it up (gravity -92, fixed 1/60 s steps, one per
// simulate call) and builders of the actors the tests use.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physx/NxPhysics.h"

class PhysxTestWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One simulate / flush / fetch round of 1/60 s.
    void Tick();

    NxActor* CreateStaticBox(const NxVec3& centre, const NxVec3& halfExtents, NxMaterialIndex material = 0,
                             NxCollisionGroup group = 0);
    NxActor* CreateDynamicSphere(const NxVec3& centre, NxReal radius, NxReal mass, NxMaterialIndex material = 0,
                                 NxCollisionGroup group = 1);
    NxActor* CreateDynamicBox(const NxVec3& centre, const NxVec3& halfExtents, NxReal mass,
                              NxCollisionGroup group = 1);
    // A flat square of two triangles at height y, from -half to half.
    NxTriangleMesh* CreateFloorMesh(NxReal y, NxReal half);
    NxActor* CreateMeshActor(NxTriangleMesh* mesh, const NxVec3& position = NxVec3(), NxCollisionGroup group = 0);
    NxMaterial* CreateMaterial(NxReal restitution, NxReal friction);

    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = nullptr;
};

// Loads a collision mesh from bytes through the SDK.
NxTriangleMesh* PhysxLoadMesh(NxPhysicsSDK& sdk, const std::vector<uint8_t>& bytes);
