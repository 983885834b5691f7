// The point light element: the colour and range of its template's curves at
// the element's phase, for the host to light its scene with.
#pragma once

#include "fendrix/core/FdxEffectElement.h"
#include "fendrix/core/FdxPointLightTemplate.h"
#include "fendrix/include/FdxLightElement.h"

class CFdxPointLightElement : public CFdxEffectElement, public FdxEffectLightElement {
public:
    // Colour (0, 0, 0) and range 0 until the first active update.
    CFdxPointLightElement(CFdxEffect* effect, CFdxPointLightTemplate* lightTemplate);

    // FdxEffectLightElement
    const CMatColor& GetColor() const override { return light.color; }
    float GetRange() const override { return light.range; }
    const SFdxLightState& GetLightState() const override { return light; }

    // Bounds of the template's maximum range around the element.
    void UpdateLocalBounds() override;
    bool UpdateElement(float totalTime, float phase, float fade) override;

private:
    CFdxPointLightTemplate* lightTemplate;
    SFdxLightState light;
};
