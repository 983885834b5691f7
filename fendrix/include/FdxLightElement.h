// Point lights as the host sees them: the colour and range of the light at
// the element's position (FdxEffectElement::GetPosition), refreshed by every
// active update. The colour is not faded with the effect.
#pragma once

#include "fendrix/include/FdxEffectElement.h"

class FdxEffectLightElementTemplate {
public:
    virtual ~FdxEffectLightElementTemplate() = default;
};

// The light's values as the element keeps them, rewritten in place by every
// active update (see SFdxElementState).
struct SFdxLightState {
    // GetColor.
    CMatColor color{0.0f, 0.0f, 0.0f};
    // GetRange.
    float range = 0.0f;
};

class FdxEffectLightElement : public virtual FdxEffectElement {
public:
    virtual const CMatColor& GetColor() const = 0;
    virtual float GetRange() const = 0;
    virtual const SFdxLightState& GetLightState() const = 0;
};
