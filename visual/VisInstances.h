// The other template instances: effect nodes per state, one physics actor
// of a physic template's layout, and a playback that picks its clips from
// an animation template's states.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "animation/AniPlayback.h"
#include "math/MatMatrix.h"
#include "math/MatVolume.h"
#include "visual/VisTemplateInstance.h"

class CAniAnimation;
class CPskActor;
class CScnEffectNode;

namespace Visual {

class CAnimationTemplate;
class CEffectTemplate;
class CPhysicTemplate;

class CEffect : public CTemplateInstance {
public:
    CEffect(CEffectTemplate& effectTemplate, uint32_t selector);
    ~CEffect() override;

    void SetPartVisible(const std::string& state, bool visible) override;
    void ShowOnlyPart(const std::string& state) override;
    // Visible nodes whose effect still plays (fading out counted).
    void Update(float dt) override;
    void ActivatePart(const std::string& state) override;
    void SetPosition(const CMatMatrix43& transform) override;
    // Effects stay out of the water reflection.
    void AddToSceneList(CScnList& list, bool reflection, const SViewContext& view) override;
    void AddToSceneList(CScnList& list, bool reflection) override;

    // Builds the state's nodes once; an unknown or built state stays as it is.
    void AddEffectByName(const std::string& state);
    bool IsPlaying() const;
    // The visible nodes' effects start again.
    void RestartEffects(bool loop);
    // Every effect stops at once.
    void StopEffects();
    void SetNodeFlags(uint32_t bits, bool set);
    CMatBox GetBounds() const;

    const std::map<uint16_t, std::vector<CScnEffectNode*>>& GetNodesByState() const { return nodesByState_; }

private:
    void SetStateVisible(uint16_t stateIndex, bool visible);
    template <class Add>
    void AddNodes(bool reflection, Add add);

    uint32_t selector_;
    CEffectTemplate* effectTemplate_;
    std::map<uint16_t, std::vector<CScnEffectNode*>> nodesByState_;
};

class CPhysic : public CTemplateInstance {
public:
    explicit CPhysic(CPhysicTemplate& physicTemplate);
    ~CPhysic() override;

    void SetPartVisible(const std::string&, bool) override {}
    void ShowOnlyPart(const std::string&) override {}
    // The first call makes the actor (tried again while the layout is not
    // valid); later calls move it, position first.
    void SetPosition(const CMatMatrix43& transform) override;

    void SetOwnerId(uint32_t id);
    uint32_t GetOwnerId() const { return ownerId_; }
    CPskActor* GetActor() const { return actor_; }

private:
    CPhysicTemplate* physicTemplate_;
    CPskActor* actor_ = nullptr;
    uint32_t ownerId_ = 0;
};

class CAnimation : public CTemplateInstance {
public:
    explicit CAnimation(CAnimationTemplate& animationTemplate);

    void SetPartVisible(const std::string&, bool) override {}
    void ShowOnlyPart(const std::string&) override {}
    void Update(float dt) override;

    // A clip of the state, picked with the thread's C-runtime generator as
    // the selector; null for an unknown state or one without a clip.
    const CAniAnimation* SelectClip(const std::string& state);
    // With a random phase the clip starts at 0 % to 99 % of its duration,
    // in steps of 1 %, by the generator's next number.
    bool PlayState(const std::string& state, bool crossFade, float fadeTime, bool randomPhase);

    CAniPlayback& GetPlayback() { return playback_; }

private:
    CAnimationTemplate* animationTemplate_;
    CAniPlayback playback_;
};

}  // namespace Visual
