// A simulation scene: actors, materials, joints, the collision-group table,
// fixed-step simulation and the scene queries (ray casts and overlaps).
#pragma once

#include "platform/physx/NxActor.h"
#include "platform/physx/NxMaterial.h"

class NxJoint;
class NxJointDesc;
class NxPhysicsSDK;

enum NxTimeStepMethod {
    NX_TIMESTEP_FIXED = 0,
    NX_TIMESTEP_VARIABLE = 1
};

enum NxSimulationStatus {
    NX_RIGID_BODY_FINISHED = 1 << 0
};

class NxSceneDesc {
public:
    NxVec3 gravity;
    NxReal maxTimestep = 1.0f / 60.0f;
    NxU32 maxIter = 8;
    NxTimeStepMethod timeStepMethod = NX_TIMESTEP_FIXED;

    void setToDefault() { *this = NxSceneDesc(); }
    bool isValid() const;
};

// Which fields of a ray hit hold values (hint flags ask for them, the
// valid-field flags of a hit say what was filled).
enum NxRaycastBit {
    NX_RAYCAST_SHAPE = 1 << 0,
    NX_RAYCAST_IMPACT = 1 << 1,
    NX_RAYCAST_NORMAL = 1 << 2,
    NX_RAYCAST_FACE_INDEX = 1 << 3,
    NX_RAYCAST_DISTANCE = 1 << 4,
    NX_RAYCAST_MATERIAL = 1 << 7
};

struct NxRaycastHit {
    NxShape* shape = nullptr;
    NxVec3 worldImpact;
    // Faces the ray's origin: a mesh triangle hit from behind gives the
    // flipped triangle normal.
    NxVec3 worldNormal;
    // Triangle index for meshes and height fields, 0 for other shapes.
    NxU32 faceID = 0;
    NxU32 internalFaceID = 0;
    NxReal distance = 0;
    NxMaterialIndex materialIndex = 0;
    NxU32 flags = 0;
};

class NxUserRaycastReport {
public:
    virtual ~NxUserRaycastReport() = default;
    // Return false to stop the cast.
    virtual bool onHit(const NxRaycastHit& hit) = 0;
};

class NxScene {
public:
    virtual NxPhysicsSDK& getPhysicsSDK() = 0;

    virtual void setGravity(const NxVec3& gravity) = 0;
    virtual void getGravity(NxVec3& gravity) const = 0;
    // Fixed: simulate() accumulates time and runs steps of maxTimestep, at
    // most maxIter per call; time beyond that is dropped. Variable: one
    // step of the elapsed time.
    virtual void setTiming(NxReal maxTimestep = 1.0f / 60.0f, NxU32 maxIter = 8,
                           NxTimeStepMethod method = NX_TIMESTEP_FIXED) = 0;
    virtual void simulate(NxReal elapsedTime) = 0;
    virtual bool flushStream() = 0;
    // True when a simulate() had run since the last fetch.
    virtual bool fetchResults(NxSimulationStatus status, bool block = false, NxU32* errorState = nullptr) = 0;

    // Null when the description is not valid.
    virtual NxActor* createActor(const NxActorDesc& desc) = 0;
    virtual void releaseActor(NxActor& actor) = 0;
    virtual NxU32 getNbActors() const = 0;

    // Material 0 is the default material; it always exists.
    virtual NxMaterial* createMaterial(const NxMaterialDesc& desc) = 0;
    // The default material is not released.
    virtual void releaseMaterial(NxMaterial& material) = 0;
    virtual NxMaterial* getMaterialFromIndex(NxMaterialIndex index) = 0;
    virtual NxU32 getNbMaterials() const = 0;

    virtual NxJoint* createJoint(const NxJointDesc& desc) = 0;
    virtual void releaseJoint(NxJoint& joint) = 0;

    // Groups 0 to 31; every pair collides until cleared.
    virtual void setGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2, bool enable) = 0;
    virtual bool getGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2) const = 0;

    // Ray casts look at shapes of the given kind whose group bit is set in
    // groups and that do not have NX_SF_DISABLE_RAYCASTING, up to maxDist
    // along the (unit) direction. Every hit along the ray is reported, one
    // per triangle for meshes and height fields; returns the number.
    virtual NxU32 raycastAllShapes(const NxRay& worldRay, NxUserRaycastReport& report, NxShapesType shapeType,
                                   NxU32 groups = 0xFFFFFFFF, NxReal maxDist = NX_MAX_F32,
                                   NxU32 hintFlags = 0xFFFFFFFF) const = 0;
    // The nearest hit, or null with hit.flags 0.
    virtual NxShape* raycastClosestShape(const NxRay& worldRay, NxShapesType shapeType, NxRaycastHit& hit,
                                         NxU32 groups = 0xFFFFFFFF, NxReal maxDist = NX_MAX_F32,
                                         NxU32 hintFlags = 0xFFFFFFFF) const = 0;
    // Whether any shape of the kind and groups overlaps the volume. Shapes of
    // actors with collision disabled are not counted.
    virtual bool checkOverlapSphere(const NxSphere& worldSphere, NxShapesType shapeType = NX_ALL_SHAPES,
                                    NxU32 activeGroups = 0xFFFFFFFF) const = 0;
    virtual bool checkOverlapCapsule(const NxCapsule& worldCapsule, NxShapesType shapeType = NX_ALL_SHAPES,
                                     NxU32 activeGroups = 0xFFFFFFFF) const = 0;

    void* userData = nullptr;

protected:
    virtual ~NxScene() = default;
};
