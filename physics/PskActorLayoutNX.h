// The actor layout over the engine's actor and body descriptions. Its shape
// builder owns the shape descriptions and the height fields it made; actors
// are created in whatever scene the physics main object holds at the time.
#pragma once

#include "physics/PskActorLayout.h"
#include "platform/physx/NxPhysics.h"

#include <list>
#include <memory>
#include <vector>

// Hole material of the height fields: the one 7-bit index no sample is given.
// Samples whose material's engine index does not fit below it get material 0.
constexpr NxMaterialIndex PSK_HEIGHT_FIELD_HOLE_MATERIAL = 127;

// Shape descriptions of one layout.
class CPskLayoutNX {
public:
    CPskLayoutNX(NxPhysicsSDK* sdk, NxCollisionGroup group);
    ~CPskLayoutNX();
    CPskLayoutNX(const CPskLayoutNX&) = delete;
    CPskLayoutNX& operator=(const CPskLayoutNX&) = delete;

    NxPhysicsSDK* sdk;
    // Boxes, spheres, capsules and height fields, in insertion order.
    std::vector<std::unique_ptr<NxShapeDesc>> shapes;
    std::list<std::unique_ptr<NxTriangleMeshShapeDesc>> meshShapes;
    std::vector<NxHeightField*> heightFields;
    NxCollisionGroup group;
};

class CPskActorLayoutNX : public CPskActorLayout {
public:
    CPskActorLayoutNX(NxPhysicsSDK* sdk, const std::string& name, bool isStatic, bool kinematic,
                      NxCollisionGroup group);

    void AddBox(CPskMaterial* material, const CMatVector3& extents, const CMatMatrix43& localPose) override;
    void AddSphere(CPskMaterial* material, float radius, const CMatMatrix43& localPose) override;
    void AddCapsule(CPskMaterial* material, float radius, float height, const CMatMatrix43& localPose) override;
    void AddTriangleMesh(CPskTriangleMesh* mesh) override;
    void RemoveTriangleMesh(CPskTriangleMesh* mesh) override;
    bool AddHeightField(const std::vector<CPskMaterial*>& materials, uint32_t columns, uint32_t rows,
                        const void* samples, uint32_t sampleBytes, const CMatVector3& scale,
                        float thickness) override;
    void SetMass(float mass) override;
    void SetCenterOfMass(const CMatVector3& position) override;
    void SetDensity(float density) override;
    void SetAngularDamping(float damping) override;
    void SetLinearDamping(float damping) override;
    void FreezeRotation(int32_t axis) override;
    void SetKinematic(bool kinematic) override;
    void EnumerateShapes(CPskShapeVisitor& visitor) const override;
    void Release() override { delete this; }
    bool IsValid() const override;

    // The engine actor at the transform in the scene, every shape in the
    // layout's group; null when the scene refuses the description.
    NxActor* CreateEngineActor(NxScene& scene, const CMatMatrix43& transform);
    bool IsKinematic() const { return body != nullptr && (body->flags & NX_BF_KINEMATIC) != 0; }
    NxCollisionGroup GetGroup() const { return builder.group; }
    const NxActorDesc& GetActorDescription() const { return actorDescription; }

private:
    ~CPskActorLayoutNX() override = default;

    void AddShape(std::unique_ptr<NxShapeDesc> shape, CPskMaterial* material, const CMatMatrix43& localPose);
    void RebuildShapeList();

    CPskLayoutNX builder;
    NxActorDesc actorDescription;
    std::unique_ptr<NxBodyDesc> body;  // null for a static layout
};
