#include "display/DspLight.h"

SDspLight& SDspLight::Assign(const SDspLight& other)
{
    color = other.color;
    type = other.type;
    range = other.range;
    falloff = other.falloff;
    position = other.position;
    flags = other.flags;
    return *this;
}

SDspSpotLight& SDspSpotLight::Assign(const SDspSpotLight& other)
{
    SDspLight::Assign(other);
    direction = other.direction;
    coneAngle = other.coneAngle;
    edgeWidth = other.edgeWidth;
    coneFactor = other.coneFactor;
    return *this;
}
