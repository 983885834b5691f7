// A body-point snapshot of a character for line-of-sight and line-of-fire
// tests: its place, stance and facing and the points of its body. A free
// pose takes every point from the stance table instead of a live body.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CPlayer;

struct SPlayerState {
    static constexpr int32_t POINT_COUNT = 13;
    static constexpr int32_t TRACKED_POINT_COUNT = 9;
    static constexpr int32_t STANCE_COUNT = 4;
    // Body point kinds the rules name.
    enum : int32_t {
        POINT_HEAD = 0,
        POINT_TORSO = 4,
        POINT_LEFT_THIGH = 7,
        POINT_RIGHT_THIGH = 8,
        POINT_EYE = 9,
        POINT_HEAD_TOP = 12,
        POINT_THROW_RELEASE = 14,  // 10 near, 11 far
    };
    // Body point sets of the visibility tests.
    enum : int32_t {
        SET_HEAD = 0,
        SET_TORSO = 1,
        SET_LEFT_LEG = 2,
        SET_RIGHT_LEG = 3,
        SET_WHOLE_BODY = 5,
    };

    // The empty snapshot: no owner, stance 4, a free pose.
    SPlayerState() = default;
    // A free pose; the facing is normalised (zero stays zero).
    SPlayerState(int32_t ownerId, const CMatVector3& position, const CMatVector3& facing, int32_t stance);
    // The live pose of a player: its ground position, stance, facing and
    // tracked body points.
    explicit SPlayerState(const CPlayer& player);

    const CMatVector3& GetPosition() const { return position; }
    // Both store the value and make the snapshot a free pose facing, in the
    // horizontal, from the position to the aim target.
    void SetPosition(const CMatVector3& value);
    void SetAimTarget(const CMatVector3& value);

    // Kinds 9-12, and every kind of a free pose, come from the table: the
    // position raised by the table's height, moved along the facing by its
    // forward offset when asked. Other kinds are the stored point (plus the
    // offset when asked). A kind outside the table gives the position, a
    // stance outside it the stored point without offset.
    CMatVector3 GetBodyPoint(int32_t kind, bool withForwardOffset) const;
    // The points of a set, without forward offset; an unknown set is empty.
    void CollectBodyPoints(int32_t set, std::vector<CMatVector3>& out) const;

    int32_t ownerId = -1;
    CMatVector3 position;
    int32_t stance = 4;
    CMatVector3 facing;
    CMatVector3 aimTarget;
    float heading = 0.0f;
    bool freePose = true;
    int32_t reserved = 0;
    CMatVector3 points[POINT_COUNT];

private:
    void DeriveFacing();
};

}  // namespace Logic::Kv
