// Entities: placed objects of the visual world made of template instances
// that share one transform (a resource, a shadow resource, an animation, an
// effect and a physics actor), with a queue of actions that move them over
// time. The entity template set resolves the five templates an entity
// description names and makes their instances.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/BaseReferenceable.h"
#include "base/BaseSmallObject.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"
#include "visual/VisEntityAction.h"
#include "visual/VisTemplateInstance.h"

class CBaseStreamIn;
class CScnList;
struct SDspLight;

namespace Visual {

class CAnimation;
class CAnimationTemplate;
class CEffect;
class CEffectTemplate;
class CPhysic;
class CPhysicTemplate;
class CResource;
class CResourceTemplate;
class CTemplateInstance;
class CTemplateManager;
struct SViewContext;

// Identifier of no template in an entity description.
constexpr uint32_t kNoTemplateId = 0xFFFFFFFFu;

// State flags of an entity.
constexpr uint16_t kEntityActivated = 0x1;
constexpr uint16_t kEntityNotDrawn = 0x2;
constexpr uint16_t kEntityUpdated = 0x4;
constexpr uint16_t kEntityFinished = 0x8;
constexpr uint16_t kEntityIndexed = 0x10;
constexpr uint16_t kEntityVisible = 0x20;
constexpr uint16_t kEntityActionsQueued = 0x40;
constexpr uint16_t kEntityMoved = 0x80;
constexpr uint16_t kEntityBoxChanged = 0x100;

// Display options of an entity.
constexpr uint8_t kEntityInReflection = 0x1;
constexpr uint8_t kEntityWithViewContext = 0x4;
constexpr uint8_t kEntityShadowHidden = 0x8;
constexpr uint8_t kEntityFogged = 0x10;
constexpr uint8_t kEntityNotBlended = 0x20;

// The five templates of an entity description; each null when its
// identifier is none or unknown. Makes their instances.
class CEntityTemplateSet {
public:
    CEntityTemplateSet() = default;
    // In the order of the description: resource, animation, effect, physic
    // and shadow (a resource template too).
    CEntityTemplateSet(const CTemplateManager& manager, uint32_t resourceId, uint32_t animationId, uint32_t effectId,
                       uint32_t physicId, uint32_t shadowId);

    CResource* CreateResource(uint32_t selector) const;
    CResource* CreateShadowResource(uint32_t selector) const;
    CAnimation* CreateAnimation() const;
    CEffect* CreateEffect(uint32_t selector) const;
    CPhysic* CreatePhysic() const;

    CResourceTemplate* GetResourceTemplate() const { return resource_; }
    CAnimationTemplate* GetAnimationTemplate() const { return animation_; }
    CEffectTemplate* GetEffectTemplate() const { return effect_; }
    CPhysicTemplate* GetPhysicTemplate() const { return physic_; }
    CResourceTemplate* GetShadowTemplate() const { return shadow_; }

private:
    CResourceTemplate* resource_ = nullptr;
    CAnimationTemplate* animation_ = nullptr;
    CEffectTemplate* effect_ = nullptr;
    CPhysicTemplate* physic_ = nullptr;
    CResourceTemplate* shadow_ = nullptr;
};

class CEntity : public CBaseReferenceable, public CBaseSmallObject<> {
public:
    // One reference, held by the maker.
    CEntity(bool animated, const CMatMatrix43& transform, uint32_t ownerId, uint32_t selector);
    CEntity(const CEntity&) = delete;
    CEntity& operator=(const CEntity&) = delete;
    // The instances, then the queued actions, front first.
    ~CEntity() override;

    // Runs the front action (placing the instances again), then updates
    // every instance; false once the entity is finished.
    virtual bool Update(float dt);
    virtual void AddToSceneList(CScnList& list, bool reflection, const SViewContext& view);
    virtual void AddToSceneList(CScnList& list, bool reflection);
    virtual void ResetState() = 0;
    // The boxes follow the placed instances.
    virtual void UpdateWorldBounds() {}

    // Takes the action over.
    void QueueAction(CEntityAction* action);
    void ShowOnlyPart(const std::string& state);

    const std::vector<CTemplateInstance*>& GetInstances() const { return instances_; }
    size_t GetQueuedActionCount() const { return actions_.size(); }
    uint32_t GetSelector() const { return selector_; }
    const CMatMatrix43& GetTransform() const { return transform_; }
    // The transform with the pose applied: where the instances stand.
    const CMatMatrix43& GetPlacement() const { return placement_; }
    // The entity's id: the static entity scene and the groups know it by it.
    uint32_t GetOwnerId() const { return ownerId_; }
    uint16_t GetStateFlags() const { return stateFlags_; }
    void SetStateFlags(uint16_t bits, bool set)
    {
        stateFlags_ = set ? uint16_t(stateFlags_ | bits) : uint16_t(stateFlags_ & ~bits);
    }
    bool HasStateFlags(uint16_t bits) const { return (stateFlags_ & bits) == bits; }
    uint8_t GetDisplayOptions() const { return displayOptions_; }
    void SetDisplayOptions(uint8_t options) { displayOptions_ = options; }
    const SEntityPose& GetPose() const { return pose_; }

protected:
    std::vector<CTemplateInstance*> instances_;

private:
    // Beside the instances: the scene's per-frame submission reads only
    // these of the entity.
    uint16_t stateFlags_;
    uint8_t displayOptions_ = 0;
    std::deque<CEntityAction*> actions_;
    uint32_t selector_;
    CMatMatrix43 transform_;
    CMatMatrix43 placement_;
    uint32_t ownerId_;
    SEntityPose pose_;
};

// The entity a level places: its instances from a template set, activated
// once their templates are loaded, with the boxes the static entity scene
// indexes and culls by.
class CStaticEntity : public CEntity {
public:
    CStaticEntity(const CEntityTemplateSet& templates, const CMatMatrix43& transform, uint32_t ownerId,
                  uint32_t selector, bool noPhysics);

    // The animation drives the resource's pose only while visible.
    bool Update(float dt) override;
    // True once every instance's template is loaded and the instances are
    // built on "default" and placed.
    bool TryActivate();
    // Display options, the idle animation and looping effects, the boxes.
    void ResetState() override;
    void UpdateWorldBounds() override;
    void UpdateBounds();
    void ApplyDisplayOptions();
    void SetPhysicsEnabled(bool enable);
    void EnablePhysicsAt(bool enable);
    void BuildShadowVolumes(bool enable, uint8_t value, const SDspLight& light, float extrusion, float bias);
    // One byte, then, when it is not 0, the resource's block. Nothing is
    // read without a resource instance. False when the block ends early.
    bool ReadMaterialParameters(CBaseStreamIn& stream);

    // True when a scene list takes nothing from the entity while its world
    // box is out of view: its only instance that offers nodes is a resource
    // whose nodes the list culls by their boxes alone, and the world box
    // holds those boxes (it is taken from them whenever they move).
    bool CulledByWorldBox() const
    {
        // Animations and physics offer no nodes; effects and shadows do.
        return effect_ == nullptr && shadowResource_ == nullptr &&
               (resource_ == nullptr || resource_->OffersOnlyCulledNodes());
    }

    const CEntityTemplateSet& GetTemplateSet() const { return templates_; }
    const CMatBox& GetLocalBox() const { return localBox_; }
    const CMatBox& GetWorldBox() const { return worldBox_; }
    CResource* GetResource() const { return resource_; }
    CResource* GetShadowResource() const { return shadowResource_; }
    CAnimation* GetAnimation() const { return animation_; }
    CEffect* GetEffect() const { return effect_; }
    CPhysic* GetPhysic() const { return physic_; }

private:
    // A copy: five template pointers.
    CEntityTemplateSet templates_;
    CMatBox localBox_;
    CMatBox worldBox_;
    CResource* resource_ = nullptr;
    CResource* shadowResource_ = nullptr;
    CAnimation* animation_ = nullptr;
    CEffect* effect_ = nullptr;
    CPhysic* physic_ = nullptr;
};

}  // namespace Visual
