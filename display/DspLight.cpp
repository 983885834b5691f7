#include "display/DspLight.h"

#include <cmath>

namespace {

CMatVector3 NormalisedOrZero(const CMatVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0f))
        return CMatVector3(0.0f, 0.0f, 0.0f);
    return CMatVector3(v.x / length, v.y / length, v.z / length);
}

}  // namespace

SDspDirectionalLight::SDspDirectionalLight(const CMatVector3& direction) : direction(NormalisedOrZero(direction)) {}

void SDspDirectionalLight::SetDirectionColor(const CMatVector3& newDirection, const CMatColor& newColor)
{
    direction = NormalisedOrZero(newDirection);
    color = newColor;
}

void SDspLight::Set(const CMatColor& newColor, int32_t newType, const CMatVector3& newPosition, float newRange,
                    float newFalloff, uint32_t newFlags)
{
    color = newColor;
    type = newType;
    position = newPosition;
    range = newRange;
    falloff = newFalloff;
    flags = newFlags;
}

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

void SDspSpotLight::Set(const CMatColor& newColor, const CMatVector3& newPosition, const CMatVector3& newDirection,
                        float newRange, float newFalloff, float newConeAngle, float newEdgeWidth, float newConeFactor)
{
    SDspLight::Set(newColor, TypeSpot, newPosition, newRange, newFalloff, 0);
    direction = NormalisedOrZero(newDirection);
    coneAngle = newConeAngle;
    edgeWidth = newEdgeWidth;
    coneFactor = newConeFactor;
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

SDspLight SDspSpotLight::ToPointLight() const
{
    SDspLight light;
    DspMakePointLight(light, color, position, range, falloff, flags);
    return light;
}

void DspMakePointLight(SDspLight& out, const CMatColor& color, const CMatVector3& position, float range,
                       float falloff, uint32_t flags)
{
    out.Set(color, SDspLight::TypePoint, position, range, falloff, flags);
}
