/*
 * Feeds a point light from its template: an update evaluates the curves at the element's phase,
 * and the bounds are a cube reaching the template's maximum range each way.
 */
#include "fendrix/core/FdxPointLightElement.h"

CFdxPointLightElement::CFdxPointLightElement(CFdxEffect* effect, CFdxPointLightTemplate* lightTemplate)
    : CFdxEffectElement(effect, lightTemplate), lightTemplate(lightTemplate)
{
    UpdateLocalBounds();
}

void CFdxPointLightElement::UpdateLocalBounds()
{
    const float m = lightTemplate->GetLook().maximumRange;
    LocalBox().Set(-m, -m, -m, m, m, m);
}

bool CFdxPointLightElement::UpdateElement(float, float phase, float)
{
    lightTemplate->Evaluate(phase, light.color, light.range);
    return true;
}
