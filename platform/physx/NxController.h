// The character-controller library: a manager of capsule controllers that
// move by sweeping their capsule through the scene and sliding along what
// they touch, climbing steps up to their step offset.
//
// A controller is not an actor and ray casts do not see it, but its capsule
// stands in the simulation as a kinematic body that bodies land on and
// bounce off, and overlap tests count it as a dynamic shape of group 0.
// Controllers block one another. A shape hit answered with a push hands a
// simulated body the part of the sideways move it blocked.
#pragma once

#include "platform/physx/NxScene.h"

class NxController;

enum NxControllerType {
    NX_CONTROLLER_CAPSULE = 1
};

// Up axis of a controller.
enum NxHeightFieldAxis {
    NX_X = 0,
    NX_Y = 1,
    NX_Z = 2
};

enum NxCapsuleClimbingMode {
    CLIMB_EASY = 0,
    // Steps are climbed only up to the step offset.
    CLIMB_CONSTRAINED = 1
};

enum NxControllerFlag {
    NXCC_COLLISION_SIDES = 1 << 0,
    NXCC_COLLISION_UP = 1 << 1,
    NXCC_COLLISION_DOWN = 1 << 2
};

enum NxControllerAction {
    NX_ACTION_NONE = 0,
    NX_ACTION_PUSH = 1
};

struct NxControllerShapeHit {
    NxController* controller = nullptr;
    NxShape* shape = nullptr;
    NxExtendedVec3 worldPos;
    NxVec3 worldNormal;
    NxU32 id = 0;
    NxVec3 dir;
    NxReal length = 0;
};

struct NxControllersHit {
    NxController* controller = nullptr;
    NxController* other = nullptr;
};

class NxUserControllerHitReport {
public:
    virtual ~NxUserControllerHitReport() = default;
    virtual NxControllerAction onShapeHit(const NxControllerShapeHit& hit) = 0;
    virtual NxControllerAction onControllersHit(const NxControllersHit& hit) = 0;
};

class NxCapsuleControllerDesc {
public:
    NxControllerType getType() const { return NX_CONTROLLER_CAPSULE; }
    // Positive radius and height, slope limit in [0, 1], non-negative skin
    // width and step offset, an up axis of x, y or z.
    bool isValid() const;

    // Centre of the capsule.
    NxExtendedVec3 position;
    NxHeightFieldAxis upDirection = NX_Y;
    // Cosine of the steepest slope the controller walks up.
    NxReal slopeLimit = 0.707f;
    NxReal skinWidth = 0.1f;
    NxReal stepOffset = 0.5f;
    NxReal radius = 0;
    // Distance between the centres of the end spheres.
    NxReal height = 0;
    NxCapsuleClimbingMode climbingMode = CLIMB_EASY;
    NxUserControllerHitReport* callback = nullptr;
    void* userData = nullptr;
};

class NxController {
public:
    // Moves by disp against the shapes whose group bit is in activeGroups;
    // collisionFlags gets the NXCC_COLLISION_* bits of the move. Moves
    // shorter than minDist are not made. sharpness is accepted; positions
    // are not smoothed.
    virtual void move(const NxVec3& disp, NxU32 activeGroups, NxF32 minDist, NxU32& collisionFlags,
                      NxF32 sharpness = 1.0f) = 0;
    virtual bool setPosition(const NxExtendedVec3& position) = 0;
    virtual const NxExtendedVec3& getPosition() const = 0;
    virtual const NxExtendedVec3& getFilteredPosition() const = 0;
    virtual void setStepOffset(NxF32 offset) = 0;
    virtual NxF32 getStepOffset() const = 0;
    // Off: moves pass through everything.
    virtual void setCollision(bool enabled) = 0;
    // Static geometry changed; nothing is cached here, so nothing to do.
    virtual void reportSceneChanged() = 0;
    virtual NxControllerType getType() const = 0;
    virtual void* getUserData() const = 0;

protected:
    virtual ~NxController() = default;
};

class NxCapsuleController : public NxController {
public:
    virtual NxF32 getRadius() const = 0;
    virtual bool setRadius(NxF32 radius) = 0;
    virtual NxF32 getHeight() const = 0;
    // Keeps the centre in place.
    virtual bool setHeight(NxF32 height) = 0;
};

class NxControllerManager {
public:
    virtual ~NxControllerManager() = default;

    // Null for an invalid description.
    virtual NxController* createController(NxScene* scene, const NxCapsuleControllerDesc& desc) = 0;
    virtual void releaseController(NxController& controller) = 0;
    virtual void purgeControllers() = 0;
    virtual NxU32 getNbControllers() const = 0;
    virtual NxController* getController(NxU32 index) = 0;
    // Brings the filtered positions up to date.
    virtual void updateControllers() = 0;
};

// The allocator (or, when null, the heap) provides the controllers' memory.
NxControllerManager* NxCreateControllerManager(NxUserAllocator* allocator);
void NxReleaseControllerManager(NxControllerManager* manager);
