// Collision meshes (".cpx") from outside: the reader must refuse what is
// not a valid mesh without reading outside the bytes or allocating beyond
// them, and what it accepts must survive a ray cast.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "fuzz/physics/FuzzCollisionMeshes.h"
#include "platform/physx/NxPhysics.h"

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (const auto& [name, bytes] : FuzzCollisionMeshes())
        seeds.Add(name, bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, NxPhysicsSDKDesc(), nullptr);
    static NxScene* scene = sdk->createScene(NxSceneDesc());
    if (size > 0xFFFFFFFF) {
        return 0;
    }
    NxMemoryReadBuffer stream(data, uint32_t(size));
    NxTriangleMesh* mesh = sdk->createTriangleMesh(stream);
    if (mesh == nullptr) {
        return 0;
    }
    NxTriangleMeshShapeDesc shape;
    shape.meshData = mesh;
    NxActorDesc desc;
    desc.shapes.pushBack(&shape);
    NxActor* actor = scene->createActor(desc);
    if (actor != nullptr) {
        const NxBounds3 bounds = mesh->getPageLocalBounds(0);
        const NxVec3 centre = (bounds.min + bounds.max) * 0.5f;
        NxRaycastHit hit;
        scene->raycastClosestShape(NxRay(centre + NxVec3(0, 1000, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit);
        scene->releaseActor(*actor);
    }
    sdk->releaseTriangleMesh(*mesh);
    return 0;
}
