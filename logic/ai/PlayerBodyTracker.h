// The body tracker of a tactical player: the nine tracked body points of the
// character's pose, with its stance and body transform, so that visibility
// tests see the current pose. The presentation attaches the character's
// animated ragdoll; until then (and headless) the points stay as they are.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CPlayerBodyTracker {
public:
    static constexpr int32_t POINT_COUNT = 9;

    explicit CPlayerBodyTracker(const CMatMatrix43& transform) : transform(transform) {}

    // Once per player tick and from the combat's pre-update.
    void Update();

    int32_t stance = 2;
    CMatMatrix43 transform;
    CMatVector3 points[POINT_COUNT];
};

}  // namespace Logic::Kv
