// Light descriptions of the display layer: the ambient and directional
// lights, a local (point or spot) light and the spot light with its cone.
// Plain records, copied by value.
#pragma once

#include "math/MatColor.h"
#include "math/MatVector.h"

struct SDspAmbientLight {
    SDspAmbientLight() = default;
    explicit SDspAmbientLight(const CMatColor& color) : color(color) {}

    CMatColor color;
    int32_t type = 0;
};

struct SDspDirectionalLight {
    SDspDirectionalLight() = default;
    // Normalised; a zero vector stays zero.
    explicit SDspDirectionalLight(const CMatVector3& direction);
    void SetDirectionColor(const CMatVector3& direction, const CMatColor& color);

    CMatColor color;
    int32_t type = 1;
    CMatVector3 direction;
};

struct SDspLight {
    enum : int32_t {
        TypePoint = 2,
        TypeSpot = 3,
    };

    // Magenta, range 0, falloff 1, at the origin, no flags.
    explicit SDspLight(int32_t type = TypePoint) : type(type) {}

    void Set(const CMatColor& color, int32_t type, const CMatVector3& position, float range, float falloff,
             uint32_t flags);
    SDspLight& Assign(const SDspLight& other);

    CMatColor color;
    int32_t type;
    float range = 0.0f;
    float falloff = 1.0f;
    CMatVector3 position;
    uint32_t flags = 0;  // carried along, not read by the display layer
};

struct SDspSpotLight : SDspLight {
    SDspSpotLight() : SDspLight(TypeSpot) {}

    // The direction is normalised; flags become 0.
    void Set(const CMatColor& color, const CMatVector3& position, const CMatVector3& direction, float range,
             float falloff, float coneAngle, float edgeWidth, float coneFactor);
    // Copies the base description, the direction and the three cone values.
    SDspSpotLight& Assign(const SDspSpotLight& other);
    // The point light at the spot's place, for cones that open all round.
    SDspLight ToPointLight() const;

    CMatVector3 direction{0.0f, -1.0f, 0.0f};
    float coneAngle = MatHalfPi;  // full opening angle, radians
    float edgeWidth = 0.0f;       // radians added to the half angle to reach the end of the soft edge
    float coneFactor = 1.0f;      // handed to the shader unchanged
};

void DspMakePointLight(SDspLight& out, const CMatColor& color, const CMatVector3& position, float range,
                       float falloff, uint32_t flags);
