// A position with one value: a heading in radians for placements and posts,
// a radius, a distance or a path distance elsewhere.
#pragma once

#include "math/MatVector.h"

namespace Logic::Kv {

class CPlace {
public:
    CPlace(const CMatVector3& position, float value) : position(position), value(value) {}

    CMatVector3 position;
    float value;
};

}  // namespace Logic::Kv
