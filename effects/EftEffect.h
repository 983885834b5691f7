// One running effect: the library's effect, one scene node per element
// (made while the library announces the elements), advanced every frame by
// its owner and handed to the scene list element by element.
#pragma once

#include "fendrix/include/FdxEffect.h"
#include "fendrix/include/FdxResponders.h"
#include "math/MatMatrix.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDspContext;
class CEftEffectElementNode;
class CEftEffectTemplate;
class CScnList;

// Effect flags.
inline constexpr uint32_t kEftEffectReportDeath = 0x1;
inline constexpr uint32_t kEftEffectIdle = 0x4;  // first update pending, or not playing

class CEftEffect final : public FdxEffectResponder {
public:
    // Called with (user value, the effect, 0) when a playing effect stops.
    using Listener = void (*)(void* user, CEftEffect* effect, uint32_t reason);

    CEftEffect(CEftEffectTemplate& effectTemplate, const CMatMatrix43& transform);
    CEftEffect(const CEftEffect&) = delete;
    CEftEffect& operator=(const CEftEffect&) = delete;
    ~CEftEffect() override;

    void OnLightElement(FdxEffectLightElement* element, int32_t cookie) override;
    void OnSoundElement(FdxEffectSoundElement* element, int32_t cookie) override;
    void OnLightningElement(FdxEffectLightningElement* element, int32_t cookie) override;
    void OnTrailElement(FdxEffectTrailElement* element, int32_t cookie) override;
    void OnOrbiterElement(FdxEffectOrbiterElement* element, int32_t cookie) override;
    void OnEmitterClusterElement(FdxEffectEmitterClusterElement* element, int32_t cookie) override;
    void OnEmitterElement(FdxEffectEmitterElement* element, int32_t cookie) override;

    // The first update after construction or a stop advances by 0.
    void Update(float dt);
    // The active elements' nodes, while the effect plays.
    void AddToList(CScnList& list);
    void SetNodeFlags(uint32_t bits, bool on);
    // The context's lights as the effect's external parameters.
    void SetExternalLights(const CDspContext& context);

    void AddListener(Listener listener, void* user) { listeners_.push_back({listener, user}); }
    void SetFlags(uint32_t bits, bool on) { flags_ = on ? flags_ | bits : flags_ & ~bits; }
    uint32_t Flags() const { return flags_; }

    CEftEffectTemplate& Template() const { return effectTemplate_; }
    // Null when the template could not make one.
    FdxEffect* GetFdxEffect() const { return fdxEffect_; }
    const std::vector<std::unique_ptr<CEftEffectElementNode>>& Nodes() const { return nodes_; }

private:
    struct SListener {
        Listener callback;
        void* user;
    };
    void CreateRenderNode(class FdxEffectRenderElement* element, int32_t cookie);

    // What every update reads first, together at the front.
    uint32_t flags_ = kEftEffectIdle;
    FdxEffect* fdxEffect_ = nullptr;
    // The library effect's own record of its place and play state.
    const SFdxEffectState* fdxState_ = nullptr;
    std::vector<std::unique_ptr<CEftEffectElementNode>> nodes_;

public:
    CMatMatrix43 transform;

private:
    std::vector<SListener> listeners_;
    CEftEffectTemplate& effectTemplate_;
};
