// The sound element: each time it runs in its window it picks one sound of
// its template's list, in turn or at random, spreads its volume and pitch,
// and asks the host's sound responder to play it. It plays nothing itself.
#pragma once

#include "fendrix/core/FdxEffectElement.h"
#include "fendrix/core/FdxSoundTemplate.h"
#include "fendrix/include/FdxSoundElement.h"

#include <cstdint>

class CFdxSoundElement : public CFdxEffectElement, public FdxEffectSoundElement {
public:
    CFdxSoundElement(CFdxEffect* effect, CFdxSoundTemplate* soundTemplate);

    // FdxEffectSoundElement
    FdxEffectSoundElementTemplate* GetTemplate() override { return soundTemplate; }
    void SetResponder(FdxEffectSoundElementResponder* newResponder) override { responder = newResponder; }

    // Bounds of the template's max distance around the element.
    void UpdateLocalBounds() override;
    // Re-arms the element: its next active update plays.
    void Start() override;
    void Stop() override;
    bool UpdateElement(float totalTime, float phase, float fade) override;
    void OnTransformChanged() override;

    FdxEffectSoundElementResponder* GetResponder() const { return responder; }

private:
    FdxEffectSoundElementResponder* responder = nullptr;
    CFdxSoundTemplate* soundTemplate;
    uint32_t turnCounter = 0;
    float lastPhase = 0.0f;
    bool played = false;
};
