// The physics main object over the PhysX-shaped platform layer: the SDK, the
// one scene, the controller manager, the material map and the actor tables.
#pragma once

#include "physics/PskMain.h"
#include "platform/physx/NxController.h"
#include "platform/physx/NxPhysics.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseText;
class CPskActorNX;
class CPskJointNX;
class CPskMaterialNX;

// Memory of the character-controller library, straight from the C run time.
class CPskAllocatorNX : public NxUserAllocator {
public:
    void* malloc(size_t size) override;
    void* realloc(void* memory, size_t size) override;
    void free(void* memory) override;
};

class CPskMainNX : public CPskMain {
public:
    static constexpr float kStep = 1.0f / 60.0f;
    // Passed to the SDK loader; it identifies the application, nothing more.
    static constexpr const char* kApplicationId = "5b0c3d7e-9a41-4f2e-b8d3-61c2a7e4f019";

    // sdkVersion is the loader's version check; only tests pass another one.
    explicit CPskMainNX(const CMatVector3& gravity, uint32_t sdkVersion = NX_PHYSICS_SDK_VERSION);
    ~CPskMainNX() override;

    void Release() override { delete this; }
    void Update(float dt) override;
    void SetBounceThreshold(float value) override;
    void ResetScene() override;
    CPskMaterial* CreateMaterial(const std::string& name) override;
    CPskMaterial* FindMaterialByIndex(uint16_t engineIndex) override;
    CPskMaterial* FindMaterial(const std::string& name) override;
    CPskActorLayout* CreateActorLayout(const std::string& name, bool isStatic, bool kinematic,
                                       int32_t groupCode) override;
    CPskActor* CreateActor(CPskActorLayout* layout, const CMatMatrix43& transform) override;
    CPskTriangleMesh* CreateTriangleMesh(const void* data, uint32_t size) override;
    void CreatePlane(float nx, float ny, float nz, float d, CPskMaterial* material) override;
    CPskSphericalJoint* CreateSphericalJoint() override;
    CPskRevoluteJoint* CreateRevoluteJoint() override;
    CPskPrismaticJoint* CreatePrismaticJoint() override;
    CPskPointOnLineJoint* CreatePointOnLineJoint() override;
    CPskCharacterController* CreateCharacterController(const SPskCapsuleParameters& parameters,
                                                       const CMatVector3& position, int32_t heightIndex) override;
    CPskRaycastHit RaycastAll(const CMatVector3& origin, const CMatVector3& direction, uint32_t groupMask,
                              float length, bool staticOnly, uint32_t materialValue, uint32_t materialMask,
                              bool expected, CPskRayFilter* filter) override;
    CPskRaycastHit RaycastClosest(const CMatVector3& origin, const CMatVector3& direction, uint32_t groupMask,
                                  float length, bool staticOnly) override;
    CPskRaycastBriefHit RaycastAllBrief(const CMatVector3& origin, const CMatVector3& direction, uint32_t groupMask,
                                        float length, bool staticOnly, uint32_t materialValue,
                                        uint32_t materialMask, bool expected) override;
    CPskRaycastBriefHit RaycastClosestBrief(const CMatVector3& origin, const CMatVector3& direction,
                                            uint32_t groupMask, float length, bool staticOnly) override;
    bool OverlapSphere(const CMatVector3& centre, float radius, int32_t shapeKinds) override;
    void SetGroupCollision(uint16_t groupA, uint16_t groupB, bool enable) override;
    bool GetGroupCollision(uint16_t groupA, uint16_t groupB) override;
    void ConnectDebugger(const std::string& host) override;

    float GetTotalTime() const { return totalTime; }
    float GetStepAccumulator() const { return stepAccumulator; }
    NxPhysicsSDK* GetSdk() const { return sdk; }
    NxScene* GetScene() const { return scene; }
    NxControllerManager* GetControllerManager() const { return controllerManager; }
    const std::vector<CPskActor*>& GetActorTable() const { return actors; }
    const std::vector<CPskActor*>& GetDynamicActors() const { return dynamicActors; }

    // Called by the actors and materials as they go.
    void OnActorReleased(CPskActorNX& actor);
    void OnMaterialReleased(CPskMaterialNX& material);
    void OnJointCreated(CPskJointNX& joint);
    void OnJointReleased(CPskJointNX& joint);
    // The engine releases the joints on an actor with it: their wrappers
    // must forget them first.
    void OnEngineActorReleasing(const NxActor* engineActor);
    // Every character controller re-reads the static geometry.
    void NotifySceneChanged();

private:
    // Scene with the gravity and the fixed 1/60 s timing; null on failure.
    NxScene* CreateScene();

    std::unique_ptr<CBaseText> startupText;
    float totalTime = 0.0f;
    float stepAccumulator = 0.0f;
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = nullptr;
    CMatVector3 gravity;
    NxControllerManager* controllerManager = nullptr;
    std::unique_ptr<CPskAllocatorNX> allocator;
    std::vector<CPskActor*> actors;
    std::vector<CPskActor*> dynamicActors;
    std::map<std::string, CPskMaterialNX*> materials;
    std::vector<CPskJointNX*> joints;
};
