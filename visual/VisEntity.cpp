/*
 * Builds scene entities from templates and moves, draws and measures them. An entity owns a list
 * of template instances and a queue of actions; each update runs the front action, recomputes the
 * transform from the fixed placement and the action's pose, then updates the instances. A static
 * entity creates its instances at once but activates them only when all their templates are
 * loaded. Its named pointers refer to members of the same owning list, so both must change
 * together. Its boxes are derived from the instances and have to be recomputed after those move or
 * change.
 */
#include "visual/VisEntity.h"

#include <algorithm>

#include "base/BaseStream.h"
#include "scene/ScnNode.h"
#include "visual/VisInstances.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisTemplates.h"

namespace Visual {

namespace {

CMatBox BoxAround(const CMatVector3& centre)
{
    return CMatBox(CMatVector3(centre.x - 1.0f, centre.y - 1.0f, centre.z - 1.0f),
                   CMatVector3(centre.x + 1.0f, centre.y + 1.0f, centre.z + 1.0f));
}

// The lookup has already run when this is called; for the id that means no template its result is
// dropped, so the set holds null and the matching Create method makes no instance.
template <class T>
T* Found(T* found, uint32_t id)
{
    return id == kNoTemplateId ? nullptr : found;
}

}  // namespace

// Entity template sets.

CEntityTemplateSet::CEntityTemplateSet(const CTemplateManager& manager, uint32_t resourceId, uint32_t animationId,
                                       uint32_t effectId, uint32_t physicId, uint32_t shadowId)
    : resource_(Found(manager.FindResourceTemplate(resourceId), resourceId)),
      animation_(Found(manager.FindAnimationTemplate(animationId), animationId)),
      effect_(Found(manager.FindEffectTemplate(effectId), effectId)),
      physic_(Found(manager.FindPhysicTemplate(physicId), physicId)),
      shadow_(Found(manager.FindResourceTemplate(shadowId), shadowId))
{
}

// The caller owns the new instance. Null means the set names no such template, and the other
// Create methods follow the same rule.
CResource* CEntityTemplateSet::CreateResource(uint32_t selector) const
{
    return resource_ != nullptr ? new CResource(*resource_, selector) : nullptr;
}

CResource* CEntityTemplateSet::CreateShadowResource(uint32_t selector) const
{
    return shadow_ != nullptr ? new CResource(*shadow_, selector) : nullptr;
}

CAnimation* CEntityTemplateSet::CreateAnimation() const
{
    return animation_ != nullptr ? new CAnimation(*animation_) : nullptr;
}

CEffect* CEntityTemplateSet::CreateEffect(uint32_t selector) const
{
    return effect_ != nullptr ? new CEffect(*effect_, selector) : nullptr;
}

CPhysic* CEntityTemplateSet::CreatePhysic() const
{
    return physic_ != nullptr ? new CPhysic(*physic_) : nullptr;
}

// Entities.

CEntity::CEntity(bool animated, const CMatMatrix43& transform, uint32_t ownerId, uint32_t selector)
    : CBaseReferenceable(1),
      CBaseSmallObject<>(),
      stateFlags_(animated ? kEntityUpdated : 0),
      selector_(selector),
      transform_(transform),
      placement_(transform),
      ownerId_(ownerId)
{
}

CEntity::~CEntity()
{
    // This list is the owner; the named pointers of a static entity refer to the same objects and
    // must not be deleted as well.
    for (CTemplateInstance* instance : instances_)
        delete instance;
    // Actions that never finished are still queued and go with the entity.
    for (CEntityAction* action : actions_)
        delete action;
}

bool CEntity::Update(float dt)
{
    // Tested before the front action runs: the flag clears in the update
    // after the last action finished.
    if (actions_.empty()) {
        SetStateFlags(kEntityActionsQueued, false);
    } else {
        CEntityAction* action = actions_.front();
        // Only the front action runs, and one that returns false is deleted at once. Its last pose
        // is still applied below, and the action behind it starts in the next update.
        if (!action->Update(dt, pose_)) {
            delete action;
            actions_.pop_front();
        }
        CMatMatrix33 rotation;
        MatMatrix33FromEulerAngles(rotation, pose_.rotation);
        // Computed from the placement each time and not from the previous transform, so the pose
        // is an offset from the placement and does not add up from one update to the next.
        transform_.Multiply(placement_, CMatMatrix43(rotation, pose_.translation));
        SetStateFlags(kEntityMoved, true);
        for (CTemplateInstance* instance : instances_)
            instance->SetPosition(placement_);
        // An indexed entity's box no longer matches its leaves: the next
        // rebuild takes the new box, and a removal searches the whole tree.
        UpdateWorldBounds();
        if (HasStateFlags(kEntityIndexed))
            SetStateFlags(kEntityBoxChanged, true);
    }
    // Runs with or without actions, and after them, so the instances update from where this step
    // has put them.
    for (CTemplateInstance* instance : instances_)
        instance->Update(dt);
    // False tells the caller the entity is finished; the update above has still been carried out
    // in full.
    return !HasStateFlags(kEntityFinished);
}

void CEntity::AddToSceneList(CScnList& list, bool reflection, const SViewContext& view)
{
    // The not-drawn flag holds for both passes, while a reflection pass also needs the entity's
    // own display option.
    if (HasStateFlags(kEntityNotDrawn) || (reflection && (displayOptions_ & kEntityInReflection) == 0))
        return;
    for (CTemplateInstance* instance : instances_)
        instance->AddToSceneList(list, reflection, view);
}

void CEntity::AddToSceneList(CScnList& list, bool reflection)
{
    if (HasStateFlags(kEntityNotDrawn) || (reflection && (displayOptions_ & kEntityInReflection) == 0))
        return;
    for (CTemplateInstance* instance : instances_)
        instance->AddToSceneList(list, reflection);
}

void CEntity::QueueAction(CEntityAction* action)
{
    // Takes ownership: the action must come from new, since Update or the destructor deletes it.
    actions_.push_back(action);
    SetStateFlags(kEntityActionsQueued, true);
}

void CEntity::ShowOnlyPart(const std::string& state)
{
    for (CTemplateInstance* instance : instances_)
        instance->ShowOnlyPart(state);
}

// Static entities.

CStaticEntity::CStaticEntity(const CEntityTemplateSet& templates, const CMatMatrix43& transform, uint32_t ownerId,
                             uint32_t selector, bool noPhysics)
    : CEntity(false, transform, ownerId, selector),
      templates_(templates),
      localBox_(BoxAround(transform.row3)),
      worldBox_(CMatVector3(-0.5f, -0.5f, -0.5f), CMatVector3(0.5f, 0.5f, 0.5f))
{
    resource_ = templates_.CreateResource(selector);
    animation_ = templates_.CreateAnimation();
    effect_ = templates_.CreateEffect(selector);
    shadowResource_ = templates_.CreateShadowResource(selector);
    // The order here is the order in which the instances are later updated, placed and drawn.
    // Templates that are not set left null pointers, which must stay out of the list because its
    // users do not test for null.
    for (CTemplateInstance* instance : std::initializer_list<CTemplateInstance*>{resource_, animation_, effect_,
                                                                                 shadowResource_}) {
        if (instance != nullptr)
            instances_.push_back(instance);
    }
    if (!noPhysics)
        SetPhysicsEnabled(true);
    // Replaces the value the base constructor set: an entity with just a resource or shadow has
    // nothing that changes by itself and is left unmarked.
    SetStateFlags(kEntityUpdated, animation_ != nullptr || effect_ != nullptr);
    UpdateBounds();
}

bool CStaticEntity::Update(float dt)
{
    const bool alive = CEntity::Update(dt);
    // The pose is taken after the base update, so it is the one of this step. An entity out of
    // view skips the work on its nodes, though its animation instance has still been updated.
    if (animation_ != nullptr && resource_ != nullptr && HasStateFlags(kEntityVisible))
        resource_->ApplyPose(animation_->GetPlayback().GetRoot());
    return alive;
}

bool CStaticEntity::TryActivate()
{
    if (HasStateFlags(kEntityActivated))
        return true;
    // All templates are checked before any instance is touched, so a false return leaves nothing
    // half activated and the call can simply be repeated later.
    for (const CTemplateInstance* instance : instances_) {
        if (!instance->GetTemplate().IsLoaded())
            return false;
    }
    for (CTemplateInstance* instance : instances_) {
        instance->ActivatePart("default");
        instance->SetPosition(GetTransform());
    }
    SetStateFlags(kEntityActivated, true);
    // The flag keeps this from running again through here. The bounds taken in the constructor
    // predate the activation, and the reset ends by taking them anew.
    ResetState();
    return true;
}

void CStaticEntity::ResetState()
{
    ApplyDisplayOptions();
    if (animation_ != nullptr) {
        // A template with an "idle" state plays that one, any other falls back to "default".
        // Looping is set only if the state really started.
        const bool idle = animation_->GetTemplate().FindState("idle") != kNoTemplateState;
        if (animation_->PlayState(idle ? "idle" : "default", false, 0.0f, true))
            animation_->GetPlayback().SetLooping(true);
    }
    if (effect_ != nullptr)
        effect_->RestartEffects(true);
    UpdateBounds();
}

void CStaticEntity::ApplyDisplayOptions()
{
    const uint8_t options = GetDisplayOptions();
    if (shadowResource_ != nullptr) {
        // The shadow resource serves only as a caster and is kept out of normal drawing, whatever
        // the options say.
        shadowResource_->SetNodeFlags(kScnNodeDrawn, false);
        shadowResource_->SetNodeFlags(kScnNodeShadowCaster2, true);
        shadowResource_->SetNodeFlags(kScnNodeHidden, (options & kEntityShadowHidden) != 0);
    }
    const bool fogged = (options & kEntityFogged) != 0;
    // This option is stored inverted: with options 0 the blended pass is on, while fog and shadow
    // hiding are off.
    const bool blended = (options & kEntityNotBlended) == 0;
    if (resource_ != nullptr) {
        resource_->SetNodeFlags(kScnNodeFogged, fogged);
        resource_->SetNodeFlags(kScnNodeBlendedPass, blended);
    }
    if (effect_ != nullptr) {
        effect_->SetNodeFlags(kScnNodeFogged, fogged);
        effect_->SetNodeFlags(kScnNodeBlendedPass, blended);
    }
}

void CStaticEntity::UpdateBounds()
{
    // One pass over the instances: each counts towards the local box (one
    // without nodes with the unit box), only those with nodes towards where
    // the entity stands.
    CInstanceBounds local, placed;
    // A resource with nodes beside an effect without any gives a local box covering both, but a
    // world box from the resource alone. Animation and physics instances count towards neither.
    auto add = [&](const CMatBox& bounds, bool hasNodes) {
        local.Add(bounds);
        if (hasNodes)
            placed.Add(bounds);
    };
    if (resource_ != nullptr)
        add(resource_->GetBounds(), !resource_->GetAllNodes().empty());
    if (shadowResource_ != nullptr)
        add(shadowResource_->GetBounds(), !shadowResource_->GetAllNodes().empty());
    if (effect_ != nullptr)
        add(effect_->GetBounds(), !effect_->GetNodesByState().empty());
    // With no resource, shadow or effect the local box keeps the value from the constructor.
    if (local.Any())
        localBox_ = local.Get();
    // The node boxes are already where the nodes stand: placing them at the
    // transform again would count the placement twice. Without any, the
    // placement +-1.
    worldBox_ = placed.Any() ? placed.Get() : BoxAround(GetPlacement().row3);
}

void CStaticEntity::UpdateWorldBounds()
{
    UpdateBounds();
}

void CStaticEntity::SetPhysicsEnabled(bool enable)
{
    // Repeated calls change nothing: an existing instance is kept, and without a physics template
    // the pointer stays null.
    if (enable && physic_ == nullptr) {
        physic_ = templates_.CreatePhysic();
        if (physic_ != nullptr) {
            physic_->SetOwnerId(GetOwnerId());
            instances_.push_back(physic_);
        }
    } else if (!enable && physic_ != nullptr) {
        // Taken off the list before the delete, or the next update and the destructor would use a
        // dead pointer. The search finds it because a non-null physic_ was put on the list when it
        // was created.
        instances_.erase(std::find(instances_.begin(), instances_.end(), physic_));
        delete physic_;
        physic_ = nullptr;
    }
}

void CStaticEntity::EnablePhysicsAt(bool enable)
{
    SetPhysicsEnabled(enable);
    // An instance created after activation has missed the placing done in TryActivate, so it is
    // moved to the current transform here.
    if (physic_ != nullptr)
        physic_->SetPosition(GetTransform());
}

void CStaticEntity::BuildShadowVolumes(bool enable, uint8_t value, const SDspLight& light, float extrusion,
                                       float bias)
{
    if (shadowResource_ != nullptr)
        shadowResource_->BuildShadowVolumes(enable, value, light, extrusion, bias);
}

bool CStaticEntity::ReadMaterialParameters(CBaseStreamIn& stream)
{
    // Without a resource nothing is consumed, not even the presence byte.
    if (resource_ == nullptr)
        return true;
    uint8_t present = 0;
    if (!BaseReadChecked(stream, present))
        return false;
    // A presence byte of 0 is a valid record with no parameters; any other value means they follow
    // and the resource reads them.
    return present == 0 || resource_->ReadMaterialParameters(stream);
}

}  // namespace Visual
