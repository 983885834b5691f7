/*
 * Fills one light's shadow record; the casters are added after construction.
 */
#include "scene/ScnShadowLight.h"

SScnShadowLight::SScnShadowLight(uint8_t flag, int32_t lightIndex, const SDspSpotLight& source, float value)
    : flag(flag), lightIndex(lightIndex), value(value)
{
    light.Assign(source);
}
