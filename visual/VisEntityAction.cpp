/*
 * Moves a pose by a fixed delta over a time and turns single angles step by step, both wrapping at
 * a full turn. A move fixes its target on the first update, adds rate times dt while running and
 * ends by assigning the target, which drops the rounding gathered on the way. The angle approach
 * takes its direction from the reduced difference and so goes the shorter way round.
 */
#include "visual/VisEntityAction.h"

#include "math/MatScalar.h"

#include <cfloat>
#include <cmath>

namespace Visual {
namespace {

SEntityPose Scale(const SEntityPose& p, float s)
{
    SEntityPose out;
    p.rotation.Scale(s, out.rotation);
    p.translation.Scale(s, out.translation);
    out.scalar = p.scalar * s;
    return out;
}

// 2 on the target, 0 below it, 1 above it, by the difference reduced to [-pi, pi).
int32_t Side(float current, float target)
{
    // Current 0.1 and target 6.2 differ by -6.1, which reduces to about 0.18: the result is 1 and
    // the angle turns down through 0.
    const float d = current - target;
    const float turns = d / MatTwoPi;
    const float reduced = (turns - std::floor(turns + 0.5f)) * MatTwoPi;
    if (reduced == 0.0f)
        return 2;
    return reduced < 0.0f ? 0 : 1;
}

}  // namespace

float EntityAngleAdd(float a, float d)
{
    // floor also lifts negative sums: 0.5 - 1 gives -0.5 and ends as about 5.78.
    const float w = (a + d) / MatTwoPi;
    return (w - std::floor(w)) * MatTwoPi;
}

SEntityPose EntityPoseCombine(const SEntityPose& a, const SEntityPose& d)
{
    SEntityPose out;
    out.rotation.Set(EntityAngleAdd(a.rotation.x, d.rotation.x), EntityAngleAdd(a.rotation.y, d.rotation.y),
                     EntityAngleAdd(a.rotation.z, d.rotation.z));
    a.translation.Add(d.translation, out.translation);
    out.scalar = a.scalar + d.scalar;
    return out;
}

CEntityActionRotMove::CEntityActionRotMove(const SEntityPose& totalDelta, float time)
    : duration(time), delta(totalDelta), rate(time > 0.0f ? Scale(totalDelta, 1.0f / time) : SEntityPose())
{
}

bool CEntityActionRotMove::Update(float dt, SEntityPose& pose)
{
    if (!started) {
        target = EntityPoseCombine(pose, delta);
        started = true;
    }
    elapsed += dt;
    // Strictly greater: with duration 1 and dt 0.5 the second update still runs and the third
    // finishes.
    if (elapsed > duration) {
        pose = target;
        return false;
    }
    pose = EntityPoseCombine(pose, Scale(rate, dt));
    return true;
}

bool IsZeroDelta(const SEntityPose& delta, float duration)
{
    return std::fabs(delta.rotation.x) <= FLT_EPSILON && std::fabs(delta.rotation.y) <= FLT_EPSILON &&
           std::fabs(delta.rotation.z) <= FLT_EPSILON && delta.translation.Length() <= FLT_EPSILON &&
           std::fabs(delta.scalar) <= FLT_EPSILON && std::fabs(duration) <= FLT_EPSILON;
}

int32_t SAngleApproach::Step(float amount)
{
    const int32_t side = Side(current, target);
    if (side == 2)
        return 1;
    int32_t expected;
    if (side == 1) {
        current -= amount;
        expected = 0;
    } else {
        current += amount;
        expected = 1;
    }
    const int32_t after = Side(current, target);
    // Landing on the far side means the step crossed the target; this shows only while it lands
    // less than half a turn beyond.
    if (after == expected)
        current = target;
    return after;
}

}  // namespace Visual
