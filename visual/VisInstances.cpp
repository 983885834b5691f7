/*
 * Puts the effects, physics actor and animation clips of a template to work for one placed object.
 * Effects and animations go from a state name through the template's state index to the assets
 * collected for it: an effect keeps a list of scene nodes per state, an animation plays one clip.
 * The physics instance makes its actor on the first placement and moves it afterwards. Effect
 * parts must be activated before they can be placed, shown or started, since those calls reach
 * only nodes that already exist.
 */
#include "visual/VisInstances.h"

#include "animation/AniAnimation.h"
#include "base/BaseRandom.h"
#include "effects/EftEffect.h"
#include "effects/EftEffectNodes.h"
#include "physics/PskActor.h"
#include "scene/ScnList.h"
#include "visual/VisTemplates.h"
#include "visual/VisViewContext.h"

namespace Visual {

namespace {

FdxEffect* EffectOf(const CScnEffectNode& node)
{
    // A node may lack an effect, so callers must test the result for null.
    return node.GetEffect() ? node.GetEffect()->GetFdxEffect() : nullptr;
}

bool IsHidden(const CScnNode& node)
{
    return (node.flags & kScnNodeHidden) != 0;
}

}  // namespace

CEffect::CEffect(CEffectTemplate& effectTemplate, uint32_t selector)
    : CTemplateInstance(effectTemplate), selector_(selector), effectTemplate_(&effectTemplate)
{
}

CEffect::~CEffect()
{
    // The nodes are owned here and deleted with the instance, so no scene list may still use them
    // afterwards.
    for (auto& [index, nodes] : nodesByState_) {
        for (CScnEffectNode* node : nodes) {
            delete node;
        }
    }
}

void CEffect::SetStateVisible(uint16_t stateIndex, bool visible)
{
    // A lookup with find adds no entry for a state that was never activated, and leaves the map
    // unchanged while ShowOnlyPart walks it.
    const auto it = nodesByState_.find(stateIndex);
    if (it == nodesByState_.end()) {
        return;
    }
    for (CScnEffectNode* node : it->second) {
        node->flags = visible ? node->flags & ~kScnNodeHidden : node->flags | kScnNodeHidden;
    }
}

void CEffect::SetPartVisible(const std::string& state, bool visible)
{
    const uint16_t index = effectTemplate_->FindState(state);
    if (index != kNoTemplateState) {
        SetStateVisible(index, visible);
    }
}

void CEffect::ShowOnlyPart(const std::string& state)
{
    // An unknown name gives kNoTemplateState, which is never a key of the map, so every part is
    // then hidden.
    const uint16_t shown = effectTemplate_->FindState(state);
    for (auto& [index, nodes] : nodesByState_) {
        SetStateVisible(index, index == shown);
    }
}

void CEffect::Update(float dt)
{
    for (auto& [index, nodes] : nodesByState_) {
        for (CScnEffectNode* node : nodes) {
            const FdxEffect* effect = EffectOf(*node);
            // Hidden effects are not advanced: they stand still until shown again.
            if (!IsHidden(*node) && effect && effect->IsPlaying(true)) {
                node->Update(dt, 0.5f);
            }
        }
    }
}

void CEffect::ActivatePart(const std::string& state)
{
    AddEffectByName(state);
}

void CEffect::AddEffectByName(const std::string& state)
{
    const uint16_t index = effectTemplate_->FindState(state);
    if (index == kNoTemplateState) {
        return;
    }
    // The entry is made here if it is missing. A state that already has nodes is left alone, so
    // activating it twice does not double its effects; one that yielded no nodes is tried again on
    // the next call.
    std::vector<CScnEffectNode*>& nodes = nodesByState_[index];
    if (!nodes.empty()) {
        return;
    }
    std::vector<CEftEffectTemplate*> effects;
    effectTemplate_->CollectAssets(index, effects, selector_);
    for (CEftEffectTemplate* effect : effects) {
        if (effect) {
            // The node starts with a default transform, so SetPosition has to follow, also when
            // the instance was placed before.
            nodes.push_back(new CScnEffectNode(*effect, CMatMatrix43()));
        }
    }
}

void CEffect::SetPosition(const CMatMatrix43& transform)
{
    for (auto& [index, nodes] : nodesByState_) {
        for (CScnEffectNode* node : nodes) {
            node->SetTransform(transform, true);
        }
    }
}

template <class Add>
void CEffect::AddNodes(bool reflection, Add add)
{
    // Effects never appear in reflections.
    if (reflection) {
        return;
    }
    for (auto& [index, nodes] : nodesByState_) {
        for (CScnEffectNode* node : nodes) {
            if (!IsHidden(*node)) {
                add(*node);
            }
        }
    }
}

void CEffect::AddToSceneList(CScnList& list, bool reflection, const SViewContext& view)
{
    CDspContext* context = const_cast<CDspContext*>(&view.contexts[0]);
    AddNodes(reflection, [&](CScnNode& node) { list.AddNode(node, context); });
}

void CEffect::AddToSceneList(CScnList& list, bool reflection)
{
    AddNodes(reflection, [&](CScnNode& node) { list.AddNode(node, nullptr); });
}

bool CEffect::IsPlaying() const
{
    // Hidden nodes count here although Update skips them, so an effect hidden while playing still
    // reports true.
    for (const auto& [index, nodes] : nodesByState_) {
        for (const CScnEffectNode* node : nodes) {
            const FdxEffect* effect = EffectOf(*node);
            if (effect && effect->IsPlaying(true)) {
                return true;
            }
        }
    }
    return false;
}

void CEffect::RestartEffects(bool loop)
{
    for (auto& [index, nodes] : nodesByState_) {
        for (CScnEffectNode* node : nodes) {
            FdxEffect* effect = EffectOf(*node);
            // Hidden parts are not started; showing them later does not start them either.
            // StopEffects, by contrast, stops hidden ones as well.
            if (!IsHidden(*node) && effect) {
                effect->Start(loop);
            }
        }
    }
}

void CEffect::StopEffects()
{
    for (auto& [index, nodes] : nodesByState_) {
        for (CScnEffectNode* node : nodes) {
            if (FdxEffect* effect = EffectOf(*node)) {
                effect->Stop(0.0f);
            }
        }
    }
}

void CEffect::SetNodeFlags(uint32_t bits, bool set)
{
    for (auto& [index, nodes] : nodesByState_) {
        for (CScnEffectNode* node : nodes) {
            node->SetNodeFlags(bits, set);
        }
    }
}

CMatBox CEffect::GetBounds() const
{
    // Hidden nodes are included, so showing or hiding a part does not change the box.
    CInstanceBounds bounds;
    for (const auto& [index, nodes] : nodesByState_) {
        for (const CScnEffectNode* node : nodes) {
            bounds.Add(node->worldBounds);
        }
    }
    return bounds.Get();
}

CPhysic::CPhysic(CPhysicTemplate& physicTemplate) : CTemplateInstance(physicTemplate), physicTemplate_(&physicTemplate)
{
}

CPhysic::~CPhysic()
{
    if (actor_) {
        actor_->Release();
    }
}

// The first call makes the actor at the transform, later ones move it. If no actor could be made,
// each further call tries again.
void CPhysic::SetPosition(const CMatMatrix43& transform)
{
    if (actor_) {
        actor_->SetPosition(transform.row3);
        actor_->SetOrientation(transform.GetRotation());
        return;
    }
    actor_ = physicTemplate_->CreateActor(transform);
    if (actor_) {
        // Hands on an id that was set before the actor existed; SetOwnerId covers the other order.
        actor_->ownerId = ownerId_;
    }
}

void CPhysic::SetOwnerId(uint32_t id)
{
    ownerId_ = id;
    if (actor_) {
        actor_->ownerId = id;
    }
}

CAnimation::CAnimation(CAnimationTemplate& animationTemplate)
    : CTemplateInstance(animationTemplate), animationTemplate_(&animationTemplate)
{
}

void CAnimation::Update(float dt)
{
    playback_.Update(dt);
}

const CAniAnimation* CAnimation::SelectClip(const std::string& state)
{
    const uint16_t index = animationTemplate_->FindState(state);
    if (index == kNoTemplateState) {
        return nullptr;
    }
    std::vector<CAniAnimation*> clips;
    // A new random selector on each call lets the same state give different clips from one call to
    // the next. An unknown state returns above without drawing a number.
    if (animationTemplate_->CollectAssets(index, clips, uint32_t(BaseRand())) == 0 || clips.empty()) {
        return nullptr;
    }
    return clips.front();
}

bool CAnimation::PlayState(const std::string& state, bool crossFade, float fadeTime, bool randomPhase)
{
    // Without a clip the current playback goes on untouched.
    const CAniAnimation* clip = SelectClip(state);
    if (!clip) {
        return false;
    }
    playback_.Play(clip, crossFade, fadeTime);
    if (randomPhase) {
        const int32_t r = BaseRand();
        // Advances the new clip to a whole hundredth of its length: r = 250 leaves 50, so a clip
        // of 4 seconds starts 2 seconds in. Instances started together need not move in step.
        playback_.Update(clip->GetDuration() * float(r % 100) * 0.01f);
    }
    return true;
}

}  // namespace Visual
