// Light descriptions of the display layer: a local (point or spot) light and
// the spot light with its cone. Plain records, copied by value.
#pragma once

#include "math/MatColor.h"
#include "math/MatVector.h"

struct SDspLight {
    enum : int32_t {
        TypePoint = 2,
        TypeSpot = 3,
    };

    // Magenta, range 0, falloff 1, at the origin, no flags.
    explicit SDspLight(int32_t type = TypePoint) : type(type) {}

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

    // Copies the base description, the direction and the three cone values.
    SDspSpotLight& Assign(const SDspSpotLight& other);

    CMatVector3 direction{0.0f, -1.0f, 0.0f};
    float coneAngle = MatHalfPi;  // full opening angle, radians
    float edgeWidth = 0.0f;       // radians added to the half angle to reach the end of the soft edge
    float coneFactor = 1.0f;      // handed to the shader unchanged
};
