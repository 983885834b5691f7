// A body-point snapshot of a character for line-of-sight and line-of-fire
// tests: its place, stance and facing and the points of its body. A free
// pose takes every point from the stance table instead of a live body.
#pragma once

#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

struct SPlayerState {
    static constexpr int32_t POINT_COUNT = 13;
    static constexpr int32_t STANCE_COUNT = 4;
    // Body point kinds the rules name.
    enum : int32_t {
        POINT_EYE = 9,
        POINT_HEAD_TOP = 12,
        POINT_THROW_RELEASE = 14,  // 10 near, 11 far
    };

    // The empty snapshot: no owner, stance 4, a free pose.
    SPlayerState() = default;
    // A free pose; the facing is normalised (zero stays zero).
    SPlayerState(int32_t ownerId, const CMatVector3& position, const CMatVector3& facing, int32_t stance);

    // Kinds 9-12, and every kind of a free pose, come from the table: the
    // position raised by the table's height, moved along the facing by its
    // forward offset when asked. Other kinds are the stored point (plus the
    // offset when asked). A kind or stance outside the table gives the
    // position itself.
    CMatVector3 GetBodyPoint(int32_t kind, bool withForwardOffset) const;

    int32_t ownerId = -1;
    CMatVector3 position;
    int32_t stance = 4;
    CMatVector3 facing;
    CMatVector3 aimTarget;
    float heading = 0.0f;
    bool freePose = true;
    int32_t reserved = 0;
    CMatVector3 points[POINT_COUNT];
};

}  // namespace Logic::Kv
