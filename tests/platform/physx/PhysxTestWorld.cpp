/*
 * Sets up the physics scene that the tests run in and builds its actors from descriptors. SetUp
 * creates the SDK and then the scene, and the builders need both, so they can be called from a
 * test body but not from a constructor. The actor builders fill a shape descriptor, link it into
 * an actor descriptor and hand that to the scene. An actor is dynamic if a body descriptor is
 * attached and static otherwise. Meshes take a longer way: they are written to bytes first and
 * then loaded through the SDK.
 */
#include "tests/platform/physx/PhysxTestWorld.h"

#include "tools/ToolCollisionMeshWriter.h"

// The checks are fatal: if one fails, the test body is skipped and TearDown still runs.
void PhysxTestWorld::SetUp()
{
    NxPhysicsSDKDesc desc;
    NxSDKCreateError error = NXCE_BUNDLE_ERROR;
    sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, desc, &error);
    ASSERT_NE(sdk, nullptr);
    ASSERT_EQ(error, NXCE_NO_ERROR);
    sdk->setParameter(NX_SKIN_WIDTH, 0.1f);
    sdk->setParameter(NX_DEFAULT_SLEEP_ENERGY, 0.2f);
    sdk->setParameter(NX_BOUNCE_THRESHOLD, -3);
    NxSceneDesc sceneDesc;
    sceneDesc.gravity = NxVec3(0, -92, 0);
    scene = sdk->createScene(sceneDesc);
    ASSERT_NE(scene, nullptr);
    // The 1 limits a simulate call to a single step, however much time it is given.
    scene->setTiming(1.0f / 60.0f, 1, NX_TIMESTEP_FIXED);
}

void PhysxTestWorld::TearDown()
{
    // Null if creation failed in SetUp, since TearDown runs in that case too.
    if (sdk != nullptr) {
        sdk->release();
    }
}

// The time passed equals the fixed step. The order matters: fetchResults collects what simulate
// started, and its true argument makes it wait for the result.
void PhysxTestWorld::Tick()
{
    scene->simulate(1.0f / 60.0f);
    scene->flushStream();
    scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
}

NxActor* PhysxTestWorld::CreateStaticBox(const NxVec3& centre, const NxVec3& halfExtents, NxMaterialIndex material,
                                         NxCollisionGroup group)
{
    NxBoxShapeDesc box;
    // Measured from the centre, so a value of (2, 5, 2) makes a box of 4 x 10 x 4.
    box.dimensions = halfExtents;
    box.materialIndex = material;
    box.group = group;
    NxActorDesc actor;
    // The list stores the address of the local descriptor, which therefore has to stay in scope
    // until createActor returns. The other builders rely on the same rule.
    actor.shapes.pushBack(&box);
    actor.globalPose.t = centre;
    return scene->createActor(actor);
}

NxActor* PhysxTestWorld::CreateDynamicSphere(const NxVec3& centre, NxReal radius, NxReal mass,
                                             NxMaterialIndex material, NxCollisionGroup group)
{
    NxSphereShapeDesc sphere;
    sphere.radius = radius;
    sphere.materialIndex = material;
    sphere.group = group;
    NxBodyDesc body;
    body.mass = mass;
    NxActorDesc actor;
    actor.shapes.pushBack(&sphere);
    // Attaching the body is what makes the actor dynamic. It too is linked by address.
    actor.body = &body;
    actor.globalPose.t = centre;
    return scene->createActor(actor);
}

// Takes no material, so the shape keeps the descriptor's default.
NxActor* PhysxTestWorld::CreateDynamicBox(const NxVec3& centre, const NxVec3& halfExtents, NxReal mass,
                                          NxCollisionGroup group)
{
    NxBoxShapeDesc box;
    box.dimensions = halfExtents;
    box.group = group;
    NxBodyDesc body;
    body.mass = mass;
    NxActorDesc actor;
    actor.shapes.pushBack(&box);
    actor.body = &body;
    actor.globalPose.t = centre;
    return scene->createActor(actor);
}

NxTriangleMesh* PhysxTestWorld::CreateFloorMesh(NxReal y, NxReal half)
{
    CToolCollisionMeshWriter writer;
    const uint32_t a = writer.AddVertex(-half, y, -half);
    const uint32_t b = writer.AddVertex(half, y, -half);
    const uint32_t c = writer.AddVertex(half, y, half);
    const uint32_t d = writer.AddVertex(-half, y, half);
    // The corners are ordered so that both triangles face up: (c - a) x (b - a) points along +y.
    // Swapping two of them would turn that triangle over.
    writer.AddTriangle(a, c, b);
    writer.AddTriangle(a, d, c);
    return PhysxLoadMesh(*sdk, writer.Build());
}

NxActor* PhysxTestWorld::CreateMeshActor(NxTriangleMesh* mesh, const NxVec3& position, NxCollisionGroup group)
{
    NxTriangleMeshShapeDesc shape;
    shape.meshData = mesh;
    shape.group = group;
    NxActorDesc actor;
    actor.shapes.pushBack(&shape);
    actor.globalPose.t = position;
    return scene->createActor(actor);
}

NxMaterial* PhysxTestWorld::CreateMaterial(NxReal restitution, NxReal friction)
{
    NxMaterialDesc desc;
    desc.restitution = restitution;
    // One value serves both kinds of friction, so sliding and resting contacts resist alike.
    desc.staticFriction = friction;
    desc.dynamicFriction = friction;
    return scene->createMaterial(desc);
}

NxTriangleMesh* PhysxLoadMesh(NxPhysicsSDK& sdk, const std::vector<uint8_t>& bytes)
{
    // The stream reads straight from the caller's bytes, so they must stay alive during the call.
    // A temporary such as writer.Build() does, up to the end of the full expression.
    NxMemoryReadBuffer stream(bytes.data(), uint32_t(bytes.size()));
    return sdk.createTriangleMesh(stream);
}
