// The mesh nodes: a shared resource put into the scene, one draw per
// sub-mesh of its mesh file, with per-node material sets and material
// bindings and ray tests against the resource's collision geometry. The
// animated kind carries its own pose and skins that geometry for its tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/AniPose.h"
#include "display/DspContext.h"
#include "scene/ScnList.h"
#include "scene/ScnNode.h"

class CDspMaterial;
class CDspMaterialDynamicData;
class CDspMesh;
class CScnResource;

// A sub-mesh with a one-bone stream is skinned rigidly.
bool ScnHasRigidStream(const CDspMesh& mesh);

// What a skinned draw's first parameter points to: the sub-mesh's joint
// list, its count, the pose's skinning palette and the vertex kind.
using SScnSkinningRecord = SDspSkin;
// Two texture transforms (u scale, v scale, u offset, v offset) and two
// texture ids; a binding whose first id is -1 is not handed to the material.
using SScnMaterialBinding = SDspLightMapBinding;

struct SScnMaterialBindings {
    explicit SScnMaterialBindings(uint8_t subMeshCount) : count(subMeshCount) {}

    // Creates every binding with its defaults on first use; an index at or
    // beyond the sub-mesh count is ignored.
    void SetBinding(uint32_t index, const SScnMaterialBinding& binding);
    // The binding a draw is given: null without bindings or when its first
    // texture id is -1.
    // Read for every draw, so inline.
    const SScnMaterialBinding* DrawBinding(uint32_t index) const
    {
        if (!bindings || index >= count || bindings[index].textureIds[0] == -1) {
            return nullptr;
        }
        return &bindings[index];
    }
    bool Created() const { return bindings != nullptr; }

    uint8_t count;
    std::unique_ptr<SScnMaterialBinding[]> bindings;
};

// What both kinds share: the resource, the material set, the bindings and
// how they are drawn. Distance and draws are final, so the list's path for
// mesh nodes (CScnList::AddMeshNode) reaches them without a call.
class CScnMeshNode : public CScnNode {
public:
    CScnMeshNode(CScnResource& resource, const CMatMatrix43& transform);

    bool GetViewDistance(const CMatVector3& viewPosition, float scale, float& distance) final
    {
        return CScnNode::GetViewDistance(viewPosition, scale, distance);
    }
    // One draw per sub-mesh.
    void AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item) final
    {
        (void)lightContext;
        list.AddMeshDraws(*this, item);
    }
    void* GetMaterialBindings() override { return &bindings_; }
    const void* GetMaterialBindings() const override { return &bindings_; }
    void* GetResource() override { return resource_; }
    // The mesh file's box.
    void UpdateLocalBounds() override;
    // Every sub-mesh of the resource's mesh file, at the node's transform.
    void AddShadowCaster(CDspShadowMap& target) override;

    CScnResource& Resource() const { return *resource_; }
    SScnMaterialBindings& Bindings() { return bindings_; }
    const SScnMaterialBindings& Bindings() const { return bindings_; }
    // One material per sub-mesh in place of the mesh file's own, or null;
    // not owned. Returns the previous set.
    CDspMaterial* const* SetMaterialSet(CDspMaterial* const* materials);
    CDspMaterial* const* MaterialSet() const { return materialSet_; }
    uint32_t SubMeshCount() const;
    // What every draw of the node is given: the static kind's draw data and
    // the animated kind's skins (one per sub-mesh); either may be null.
    const CDspMaterialDynamicData* DrawData() const { return drawData_; }
    const SScnSkinningRecord* Skins() const { return skins_; }

protected:
    // Sets flag 0x1, the bounds and the shadow extent.
    void FinishConstruction();
    // The ray brought into node space against the collision mesh with the
    // given positions (four floats a vertex), or its own when null.
    void IntersectCollisionMesh(SScnRayHit& result, const SScnRay& ray, const float* positions);
    // The ray in node space; a uniform scale is assumed.
    SScnRay LocalRay(const SScnRay& ray) const;

    CScnResource* resource_;
    CDspMaterial* const* materialSet_ = nullptr;
    SScnMaterialBindings bindings_;
    // Nothing in the system sets it.
    const CDspMaterialDynamicData* drawData_ = nullptr;
    const SScnSkinningRecord* skins_ = nullptr;
};

class CScnAnimatedMeshNode final : public CScnMeshNode {
public:
    // The pose is bound to the resource's skeleton, evaluated and skinned.
    CScnAnimatedMeshNode(CScnResource& resource, const CMatMatrix43& transform);
    ~CScnAnimatedMeshNode() override;

    // Skins the collision mesh with the pose into a scratch array shared by
    // every animated node, then tests the ray against it.
    void IntersectRay(SScnRayHit& result, const SScnRay& ray) override;
    void* GetPose() override { return &pose_; }

    // A new node of the same resource at this node's transform; flags,
    // bindings and material set are not copied.
    CScnAnimatedMeshNode* Clone() const;

    CAniPose& Pose() { return pose_; }
    const std::vector<SScnSkinningRecord>& SkinningRecords() const { return skinning_; }

    // The shared scratch's capacity, in vertices.
    static uint32_t ScratchCapacity();

private:
    CAniPose pose_;
    std::vector<SScnSkinningRecord> skinning_;
};

class CScnStaticMeshNode final : public CScnMeshNode {
public:
    CScnStaticMeshNode(CScnResource& resource, const CMatMatrix43& transform);

    void IntersectRay(SScnRayHit& result, const SScnRay& ray) override;
    const void* GetDrawData() override { return drawData_; }

    // A new node of the same resource with this node's transform and flags;
    // bindings and material set are not copied.
    CScnStaticMeshNode* Clone() const;
};
