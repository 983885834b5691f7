// The body tracker of a tactical player: the nine tracked body points of the
// character's pose, with its stance and body transform, so that visibility
// tests see the current pose. The presentation attaches the character's
// animated ragdoll and writes the points; without one (and headless) the
// points come from the stance table at the body transform.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CPlayerBodyTracker {
public:
    static constexpr int32_t POINT_COUNT = 9;
    // The torso point the position follows when there is no crowd entity.
    static constexpr int32_t POINT_BODY = 4;

    explicit CPlayerBodyTracker(const CMatMatrix43& transform) : transform(transform) { Update(); }

    // Once per player tick and from the combat's pre-update: without a
    // ragdoll the points are the stance table's heights above the body
    // transform (a stance outside the table keeps the points).
    void Update();

    // Where the body stands: with a ragdoll its point 4; without one the
    // body transform's place, so that a position taken from the tracker and
    // fed back as its transform stays put.
    CMatVector3 GetBodyPosition() const;

    int32_t stance = 2;
    CMatMatrix43 transform;
    CMatVector3 points[POINT_COUNT];
    // Set by the presentation while it writes the points from a ragdoll.
    bool ragdollAttached = false;
};

}  // namespace Logic::Kv
