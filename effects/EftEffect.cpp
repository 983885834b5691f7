/*
 * Runs one effect of the effects library inside the scene. The constructor passes the object to
 * the library as responder, and the element callbacks fill nodes_ with one scene node per light,
 * sound or drawable element. Each frame Update advances the library effect first and then the
 * nodes, which read the library's state in place; AddToList afterwards offers the active nodes to
 * the scene list. Without a library effect, Update, AddToList and SetExternalLights do nothing.
 */
#include "effects/EftEffect.h"

#include "display/DspContext.h"
#include "effects/EftEffectNodes.h"
#include "effects/EftEffectTemplate.h"
#include "effects/EftManager.h"
#include "fendrix/include/FdxLightElement.h"
#include "fendrix/include/FdxRenderElement.h"
#include "fendrix/include/FdxSoundElement.h"
#include "scene/ScnList.h"

#include <algorithm>

CEftEffect::CEftEffect(CEftEffectTemplate& effectTemplate, const CMatMatrix43& transform)
    : transform(transform), effectTemplate_(effectTemplate)
{
    if (FdxEffectTemplate* library = effectTemplate.GetFdxTemplate()) {
        // The On...Element callbacks can run inside this call, while fdxEffect_ is still null, so
        // they may rely only on nodes_ and effectTemplate_.
        fdxEffect_ = library->CreateEffect(this);
    }
    if (fdxEffect_) {
        fdxState_ = &fdxEffect_->GetState();
        fdxEffect_->SetPosition(transform.row3);
        fdxEffect_->SetRotation(transform.GetRotation());
    }
}

CEftEffect::~CEftEffect()
{
    // Nodes hold references into the library's elements, and a sound node detaches itself from its
    // element when destroyed, so they must go before Release.
    nodes_.clear();
    if (fdxEffect_) {
        fdxEffect_->Release();
    }
}

void CEftEffect::OnLightElement(FdxEffectLightElement* element, int32_t)
{
    if (element) {
        nodes_.push_back(std::make_unique<CEftEffectElementPointLightNode>(*element));
    }
}

void CEftEffect::OnSoundElement(FdxEffectSoundElement* element, int32_t)
{
    if (element) {
        nodes_.push_back(std::make_unique<CEftEffectElementSoundNode>(*element, effectTemplate_.Manager().GetScale()));
    }
}

void CEftEffect::CreateRenderNode(FdxEffectRenderElement* element, int32_t cookie)
{
    // The cookie selects the material; an element without one gets no node and is never drawn.
    CEftEffectElementRenderTemplate* material = effectTemplate_.GetRenderTemplate(cookie);
    if (element && material) {
        nodes_.push_back(std::make_unique<CEftEffectElementRenderNode>(*element, *material));
    }
}

void CEftEffect::OnLightningElement(FdxEffectLightningElement* element, int32_t cookie)
{
    CreateRenderNode(element, cookie);
}

void CEftEffect::OnTrailElement(FdxEffectTrailElement* element, int32_t cookie)
{
    CreateRenderNode(element, cookie);
}

void CEftEffect::OnOrbiterElement(FdxEffectOrbiterElement* element, int32_t cookie)
{
    CreateRenderNode(element, cookie);
}

void CEftEffect::OnEmitterClusterElement(FdxEffectEmitterClusterElement* element, int32_t cookie)
{
    CreateRenderNode(element, cookie);
}

void CEftEffect::OnEmitterElement(FdxEffectEmitterElement* element, int32_t cookie)
{
    CreateRenderNode(element, cookie);
}

void CEftEffect::Update(float dt)
{
    if (!fdxEffect_) {
        return;
    }
    // With updates of 0.016 after construction, the first passes 0 and the second 0.016; while the
    // effect is not playing the flag is set again below, so each update passes 0.
    if (flags_ & kEftEffectIdle) {
        dt = 0.0f;
        flags_ &= ~kEftEffectIdle;
    }
    // The library's records are read in place rather than asked for.
    const SFdxEffectState& state = *fdxState_;
    // Taken before the library's update, which changes the record behind state; listeners thus
    // hear only the change from playing to stopped.
    const bool wasPlaying = (state.flags & FdxEffectPlaying) != 0;
    fdxEffect_->Update(dt);
    transform = CMatMatrix43(state.rotation, state.position);
    if (!(state.flags & FdxEffectPlaying)) {
        flags_ |= kEftEffectIdle;
        if (wasPlaying && (flags_ & kEftEffectReportDeath)) {
            // A callback must not add listeners or destroy the effect, as this loop is still
            // walking listeners_.
            for (const SListener& listener : listeners_) {
                listener.callback(listener.user, this, 0);
            }
        }
        return;
    }
    for (const std::unique_ptr<CEftEffectElementNode>& node : nodes_) {
        if (node->State().active) {
            node->Update(dt, 0.0f);
        }
    }
}

void CEftEffect::AddToList(CScnList& list)
{
    if (!fdxEffect_ || !(fdxState_->flags & FdxEffectPlaying)) {
        return;
    }
    for (const std::unique_ptr<CEftEffectElementNode>& node : nodes_) {
        // Instance data is pushed only for nodes the list accepted, so rejected ones take no
        // vertex stack space.
        if (node->State().active && list.AddNode(*node, nullptr)) {
            node->PushInstanceData();
        }
    }
}

void CEftEffect::SetNodeFlags(uint32_t bits, bool on)
{
    for (const std::unique_ptr<CEftEffectElementNode>& node : nodes_) {
        node->flags = on ? node->flags | bits : node->flags & ~bits;
    }
}

void CEftEffect::SetExternalLights(const CDspContext& context)
{
    if (!fdxEffect_) {
        return;
    }
    const CMatVector4& ambient = context.ambient[1];
    fdxEffect_->SetExternalVector(CMatVector3(ambient.x, ambient.y, ambient.z));
    const CMatVector4& sun = context.sunColor;
    fdxEffect_->SetExternalPair(CMatVector3(sun.x, sun.y, sun.z), context.GetDirectionalLightDirection());
    const uint32_t points = fdxEffect_->GetExternalPointCount();
    const uint32_t lights = std::min<uint32_t>(context.lightCount, CDspContext::kMaxLights);
    // Every point is written on each call, so no light of an earlier call lingers: with 3 points
    // and 1 light, points 1 and 2 get default vectors and range 0.01.
    for (uint32_t i = 0; i < points; ++i) {
        if (i < lights) {
            const CMatVector4& position = context.lightsA[i][0];
            const CMatVector4& colour = context.lightsA[i][1];
            fdxEffect_->SetExternalPoint(i, CMatVector3(colour.x, colour.y, colour.z),
                                         CMatVector3(position.x, position.y, position.z), context.lightRange[i]);
        } else {
            fdxEffect_->SetExternalPoint(i, CMatVector3(), CMatVector3(), 0.01f);
        }
    }
}
