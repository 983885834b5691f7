// The nine points of a character's body that sight, line-of-fire and cover
// rays aim at. Once the presentation binds the character's ragdoll the
// points follow its head, torso and thighs; until then, and headless, they
// lie at the stance table's heights above the body transform.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>

class CPskRagdoll;

namespace Logic::Kv {

struct SBodySamplePoints {
    static constexpr int32_t POINT_COUNT = 9;
    // The torso point the position follows when there is no crowd entity.
    static constexpr int32_t POINT_BODY = 4;

    explicit SBodySamplePoints(const CMatMatrix43& transform);

    // Looks the parts up by lower-cased name ("head", "torso", "upleg_lf",
    // "upleg_rt"), then updates. A point whose part the ragdoll lacks stays
    // on the stance table. The ragdoll must outlive the binding; null
    // unbinds.
    void BindRagdoll(CPskRagdoll* boundRagdoll);
    // Once per player tick and from the combat's pre-update.
    void Update();

    // Where the body stands: with a ragdoll its point 4; without one the
    // body transform's place, so that a position taken from here and fed
    // back as the transform stays put.
    CMatVector3 GetBodyPosition() const;

    CPskRagdoll* ragdoll = nullptr;
    int32_t kind = 2;
    CMatMatrix43 transform;
    CMatVector3 points[POINT_COUNT];
    // -1 where the ragdoll lacks the part.
    int32_t partIndices[POINT_COUNT] = {};
    // The stance whose table heights stand in for missing parts.
    int32_t stance = 2;

private:
    void UpdateFromStance(int32_t point);
};

}  // namespace Logic::Kv
