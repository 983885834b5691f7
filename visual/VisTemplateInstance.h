// Template instances: one placement of a visual template, turning its named
// states into scene nodes at a transform. The base ties the instance to the
// template's use count; a resource instance builds one mesh node per model
// of every state, shows one state at a time, positions the nodes, hands
// them to the scene list (a static node with a volume built once as that
// volume) and keeps three material sets per node: the mesh's own, one of
// material modifiers and a single override material.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseSmallObject.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"

class CBaseStreamIn;
class CDspMaterial;
class CDspMeshMaterials;
class CDspShadowVolumeMesh;
class CMtlMaterialModifier;
class CScnAnimatedMeshNode;
class CScnList;
class CScnMeshNode;
class CScnNode;
class CScnResource;
class CScnStaticMeshNode;
struct SAniBlendNode;
struct SDspLight;
struct SMtlModifierParameters;

namespace Visual {

class CResourceTemplate;
class CTemplate;
struct SViewContext;

class CTemplateInstance : public CBaseSmallObject<> {
public:
    // Raises the template's use count; the first use tells its manager.
    explicit CTemplateInstance(CTemplate& usedTemplate);
    CTemplateInstance(const CTemplateInstance&) = delete;
    CTemplateInstance& operator=(const CTemplateInstance&) = delete;
    // Lowers the use count; the last use tells the manager.
    ~CTemplateInstance() override;

    virtual void SetPartVisible(const std::string& state, bool visible) = 0;
    virtual void ShowOnlyPart(const std::string& state) = 0;
    virtual void Update(float dt);
    virtual void ActivatePart(const std::string& state);
    virtual void SetPosition(const CMatMatrix43& transform);
    virtual void AddToSceneList(CScnList& list, bool reflection, const SViewContext& view);
    virtual void AddToSceneList(CScnList& list, bool reflection);
    virtual void Hook(uint32_t value);
    // Asks the caches for what AddToSceneList reads beyond the instance
    // itself (a resource's nodes), without waiting for any of it.
    virtual void PrefetchForSceneList() const {}

    CTemplate& GetTemplate() const { return *template_; }

private:
    CTemplate* template_;
};

// The union of an instance's node boxes; the unit box while there are none.
class CInstanceBounds {
public:
    void Add(const CMatBox& box)
    {
        if (any_) {
            bounds_.ExtendByBox(box);
        } else {
            bounds_ = box;
            any_ = true;
        }
    }
    const CMatBox& Get() const { return bounds_; }
    bool Any() const { return any_; }

private:
    CMatBox bounds_{CMatVector3(-1.0f, -1.0f, -1.0f), CMatVector3(1.0f, 1.0f, 1.0f)};
    bool any_ = false;
};

// A volume built once for a static node against one light.
struct SResourceShadowVolume {
    float unused = 0.0f;
    std::unique_ptr<CDspShadowVolumeMesh> mesh;
    uint8_t unused2 = 0;
    uint8_t value = 0;
};

class CResource : public CTemplateInstance {
public:
    // Bits of the material flags; the override wins.
    static constexpr uint32_t kModifiedMaterials = 0x1;
    static constexpr uint32_t kOverrideMaterial = 0x2;

    struct SNodeRecord {
        CScnMeshNode* node = nullptr;  // owned
        CMatMatrix43 local;
    };
    // Sets are made on first need.
    struct SMaterialRecord {
        CScnResource* resource = nullptr;
        std::unique_ptr<CDspMeshMaterials> modified;
        std::unique_ptr<CDspMeshMaterials> normal;
        std::unique_ptr<CDspMeshMaterials> override;
    };

    CResource(CResourceTemplate& resourceTemplate, uint32_t selector);
    ~CResource() override;

    void SetPartVisible(const std::string& state, bool visible) override;
    void ShowOnlyPart(const std::string& state) override;
    // Builds every state once, then shows the named one.
    void ActivatePart(const std::string& state) override;
    // Each node at the given transform times its record's local transform.
    void SetPosition(const CMatMatrix43& transform) override;
    void AddToSceneList(CScnList& list, bool reflection, const SViewContext& view) override;
    void AddToSceneList(CScnList& list, bool reflection) override;
    void PrefetchForSceneList() const override;

    virtual CScnStaticMeshNode* CreateStaticMeshNode(CScnResource& resource);
    virtual CScnAnimatedMeshNode* CreateAnimatedMeshNode(CScnResource& resource);

    void SetNodeFlags(uint32_t bits, bool set);
    void SetAlternateMaterials(bool on);
    void SetOverrideMaterial(CDspMaterial* material);
    // Replaces the modifiers; null only removes them.
    void ApplyMaterialModifier(const SMtlModifierParameters* parameters);
    CMatBox GetBounds() const;
    uint32_t GetStateNodeCount(const std::string& state) const;
    void ApplyPose(const SAniBlendNode* blendTree);
    // Deletes every volume; when enabled, builds one for each node whose
    // model has shadow data, closed, against the light brought into the
    // node's space, and moved to world space.
    void BuildShadowVolumes(bool enable, uint8_t value, const SDspLight& light, float extrusion, float bias);
    // The per-binding records of the "default" nodes, copied to "damaged".
    // False when the block ends early: what was read so far is kept.
    bool ReadMaterialParameters(CBaseStreamIn& stream);

    uint32_t GetSelector() const { return selector_; }
    uint32_t GetMaterialFlags() const { return materialFlags_; }
    const std::map<uint16_t, std::vector<SNodeRecord>>& GetNodesByState() const { return nodesByState_; }
    const std::vector<CScnAnimatedMeshNode*>& GetAnimatedNodes() const { return animatedNodes_; }
    const std::vector<CScnStaticMeshNode*>& GetStaticNodes() const { return staticNodes_; }
    const std::vector<SMaterialRecord>& GetAnimatedMaterials() const { return animatedMaterials_; }
    const std::vector<SMaterialRecord>& GetStaticMaterials() const { return staticMaterials_; }
    const std::vector<CScnMeshNode*>& GetAllNodes() const { return allNodes_; }
    const std::vector<std::unique_ptr<SResourceShadowVolume>>& GetShadowVolumes() const { return shadowVolumes_; }
    const std::vector<CMtlMaterialModifier*>& GetModifiers() const { return modifiers_; }
    // True when a scene list takes nothing from the instance but what the
    // boxes of its nodes let through: no shadow volume, no node taken
    // unculled or as a shadow caster, no skinned node (its pose moves it).
    // Kept up as nodes are built, flagged and given volumes.
    bool OffersOnlyCulledNodes() const { return onlyCulledNodes_; }

private:
    void BuildState(uint16_t stateIndex);
    void SetStateVisible(uint16_t stateIndex, bool visible);
    void CreateSets(SMaterialRecord& record);
    void ReapplyMaterials();
    void DeleteModifiers();
    template <class Add>
    void AddNodes(CScnList& list, Add add);
    void NoteOfferedNodes();

    // First, beside the instance's start: the submission reads these two
    // and little else of the instance.
    std::vector<CScnMeshNode*> allNodes_;
    std::vector<std::unique_ptr<SResourceShadowVolume>> shadowVolumes_;
    uint32_t selector_;
    bool onlyCulledNodes_ = true;
    CResourceTemplate* resourceTemplate_;
    uint32_t materialFlags_ = 0;
    std::vector<CMtlMaterialModifier*> modifiers_;
    std::map<uint16_t, std::vector<SNodeRecord>> nodesByState_;
    std::vector<CScnAnimatedMeshNode*> animatedNodes_;
    std::vector<CScnStaticMeshNode*> staticNodes_;
    std::vector<SMaterialRecord> animatedMaterials_;
    std::vector<SMaterialRecord> staticMaterials_;
};

}  // namespace Visual
