// How a character passes a door: the way through, the point to pass and two
// values the door items fill in.
#pragma once

#include "math/MatVector.h"

namespace Logic::Kv {

struct SDoorPass {
    // Zero direction and point, both values 0.
    SDoorPass() = default;
    SDoorPass(const CMatVector3& direction, const CMatVector3& point, float firstValue, float secondValue)
        : direction(direction.x, direction.y, direction.z),
          point(point),
          firstValue(firstValue),
          secondValue(secondValue)
    {
    }

    CMatVector3 direction;
    CMatVector3 point;
    float firstValue = 0.0f;
    float secondValue = 0.0f;
};

}  // namespace Logic::Kv
