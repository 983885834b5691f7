// The physics main object: the game's one entry point to rigid-body physics.
// It owns the scene and the named materials, steps the scene at 1/60 s, casts
// the rays of the game rules, and makes materials, layouts, actors and meshes.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <string>
#include <vector>

class CPskActor;
class CPskActorLayout;
class CPskCharacterController;
class CPskPointOnLineJoint;
class CPskPrismaticJoint;
class CPskRevoluteJoint;
class CPskSphericalJoint;
struct SPskCapsuleParameters;
class CPskMaterial;
class CPskTriangleMesh;

// Collision groups the system puts bodies in (16-bit engine groups; an actor
// and all its shapes carry the same one).
constexpr uint16_t PSK_GROUP_SCENERY = 0;    // static default, visual templates, planes
constexpr uint16_t PSK_GROUP_DYNAMIC = 1;    // dynamic default, grenades
constexpr uint16_t PSK_GROUP_RAGDOLL = 2;
constexpr uint16_t PSK_GROUP_CHARACTER = 4;  // characters and vehicles; owner id = logic id
constexpr uint16_t PSK_GROUP_SMOKE = 5;
constexpr uint16_t PSK_GROUP_TERRAIN = 9;
// Group code of CreateActorLayout meaning "the default": 0 static, 1 dynamic.
constexpr int32_t PSK_GROUP_CODE_DEFAULT = 10;

// Shape kinds of OverlapSphere.
constexpr int32_t PSK_SHAPES_STATIC = 1;
constexpr int32_t PSK_SHAPES_DYNAMIC = 2;
constexpr int32_t PSK_SHAPES_ALL = 3;

// Result of the full ray casts.
class CPskRaycastHit {
public:
    explicit CPskRaycastHit(bool isHit = false) : hit(isHit) {}

    CMatVector3 position;                 // world impact point; zero when the engine gave none
    CMatVector3 normal{0.0f, 1.0f, 0.0f}; // (0, 1, 0) when the engine gave none
    float distance = 0.0f;                // from the ray origin
    uint32_t materialId = 0;              // CPskMaterial::id of the surface, 0 when none
    uint16_t group = 0;                   // collision group of the hit shape
    CPskActor* entity = nullptr;          // null for planes and misses
    bool hit;
};

// Result of the brief ray casts (the sight cones).
class CPskRaycastBriefHit {
public:
    explicit CPskRaycastBriefHit(bool isHit = false) : hit(isHit) {}

    float distance = 0.0f;
    CMatVector3 normal;
    uint16_t group = 0;
    bool hit;
};

// Decides, per candidate hit of RaycastAll, whether it counts. Hits on
// shapes without an actor wrapper (planes) are asked with owner id 0.
class CPskRayFilter {
public:
    virtual ~CPskRayFilter() = default;
    virtual bool IsHitAccepted(uint16_t group, uint32_t ownerId) = 0;
    // Asked next for a hit on a shape with an actor wrapper, for filters
    // that pass particular objects whatever their group and owner.
    virtual bool IsActorAccepted(const CPskActor&) { return true; }
};

class CPskMain {
public:
    CPskMain(const CPskMain&) = delete;
    CPskMain& operator=(const CPskMain&) = delete;

    // Deletes the object.
    virtual void Release() = 0;
    // Moves every character controller by its velocity x dt, then advances
    // the simulation by dt seconds in fixed steps of 1/60 s; dt = 0 (paused)
    // still runs one empty simulate round and a zero move.
    virtual void Update(float dt) = 0;
    virtual void SetBounceThreshold(float value) = 0;
    // Rebuilds the scene for the next level, keeping the materials. Actors
    // left over are cut from their bodies first (their wrappers stay valid
    // and do nothing) so that nothing refers to the released scene.
    virtual void ResetScene() = 0;

    // The material of that name (letter case ignored) with one more
    // reference, or a new one with reference count 1. Null when not started.
    virtual CPskMaterial* CreateMaterial(const std::string& name) = 0;
    // First material in name order with that engine index; no reference taken.
    virtual CPskMaterial* FindMaterialByIndex(uint16_t engineIndex) = 0;
    virtual CPskMaterial* FindMaterial(const std::string& name) = 0;

    // groupCode PSK_GROUP_CODE_DEFAULT picks group 0 (static) or 1 (dynamic).
    virtual CPskActorLayout* CreateActorLayout(const std::string& name, bool isStatic, bool kinematic,
                                               int32_t groupCode) = 0;
    // Null when the engine refuses the layout's description.
    virtual CPskActor* CreateActor(CPskActorLayout* layout, const CMatMatrix43& transform) = 0;
    // A collision mesh (".cpx") from the bytes of a file; null when the bytes
    // are not a valid mesh. Nothing is read past size.
    virtual CPskTriangleMesh* CreateTriangleMesh(const void* data, uint32_t size) = 0;
    // A static plane normal . p = d in group 0, without an actor wrapper.
    virtual void CreatePlane(float nx, float ny, float nz, float d, CPskMaterial* material) = 0;
    // Joints with the engine's default description, enabled, without an
    // engine joint. Null when not started.
    virtual CPskSphericalJoint* CreateSphericalJoint() = 0;
    virtual CPskRevoluteJoint* CreateRevoluteJoint() = 0;
    virtual CPskPrismaticJoint* CreatePrismaticJoint() = 0;
    virtual CPskPointOnLineJoint* CreatePointOnLineJoint() = 0;
    // A capsule controller at position (the capsule centre) with the height
    // heights[heightIndex]; null when the index is not 0 to 2 or the engine
    // refuses the capsule.
    virtual CPskCharacterController* CreateCharacterController(const SPskCapsuleParameters& parameters,
                                                               const CMatVector3& position,
                                                               int32_t heightIndex) = 0;

    // The nearest hit within length (strictly closer) in the groups of the
    // mask whose material passes ((flags & materialMask) == materialValue)
    // == expected, and that the filter (when given) accepts. Shapes whose
    // material has no CPskMaterial (engine material 0) are never reported.
    virtual CPskRaycastHit RaycastAll(const CMatVector3& origin, const CMatVector3& direction, uint32_t groupMask,
                                      float length, bool staticOnly, uint32_t materialValue,
                                      uint32_t materialMask, bool expected, CPskRayFilter* filter) = 0;
    // The nearest hit of any shape in the groups of the mask.
    virtual CPskRaycastHit RaycastClosest(const CMatVector3& origin, const CMatVector3& direction,
                                          uint32_t groupMask, float length, bool staticOnly) = 0;
    virtual CPskRaycastBriefHit RaycastAllBrief(const CMatVector3& origin, const CMatVector3& direction,
                                                uint32_t groupMask, float length, bool staticOnly,
                                                uint32_t materialValue, uint32_t materialMask,
                                                bool expected) = 0;
    virtual CPskRaycastBriefHit RaycastClosestBrief(const CMatVector3& origin, const CMatVector3& direction,
                                                    uint32_t groupMask, float length, bool staticOnly) = 0;
    // shapeKinds: PSK_SHAPES_STATIC, PSK_SHAPES_DYNAMIC or PSK_SHAPES_ALL.
    virtual bool OverlapSphere(const CMatVector3& centre, float radius, int32_t shapeKinds) = 0;
    virtual void SetGroupCollision(uint16_t groupA, uint16_t groupB, bool enable) = 0;
    virtual bool GetGroupCollision(uint16_t groupA, uint16_t groupB) = 0;
    // The platform layer has no remote debugger: the connection is never
    // opened, whatever host is named.
    virtual void ConnectDebugger(const std::string& host) = 0;

    virtual ~CPskMain();

    bool IsStarted() const { return started; }
    // Shown in a message box by the application when the start failed.
    const std::u16string& GetErrorMessage() const { return errorMessage; }
    const std::u16string& GetErrorCaption() const { return errorCaption; }
    // Every actor ever made through CreateActor, and its split.
    uint32_t GetActorCount() const { return dynamicActorCount + staticActorCount; }
    uint32_t GetDynamicActorCount() const { return dynamicActorCount; }
    uint32_t GetStaticActorCount() const { return staticActorCount; }

    // The physics singleton: null until set.
    static CPskMain* GetInstance();
    // Sets the singleton only when it is null; true when it was set.
    static bool SetInstance(CPskMain* main);

protected:
    CPskMain() = default;

    bool started = false;
    std::u16string errorMessage;
    std::u16string errorCaption = u"Error";
    uint32_t dynamicActorCount = 0;
    uint32_t staticActorCount = 0;
};

// The back-end factory: the PhysX-shaped implementation. Never null but on
// exhausted memory; test IsStarted before use.
CPskMain* PskCreateMain(const CMatVector3& gravity);
