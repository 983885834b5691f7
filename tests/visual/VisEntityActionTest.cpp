// Entity actions over time, the wrapped pose combination, the zero-delta
// test and the angle approach.
#include "visual/VisEntityAction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Visual::CEntityAction;
using Visual::CEntityActionRotMove;
using Visual::SAngleApproach;
using Visual::SEntityPose;

constexpr float kPi = 3.14159265f;

SEntityPose Pose(float rx, float ry, float rz, float tx, float ty, float tz, float scalar)
{
    SEntityPose p;
    p.rotation.Set(rx, ry, rz);
    p.translation.Set(tx, ty, tz);
    p.scalar = scalar;
    return p;
}

// Compares without a tolerance, so a pose that is off by one rounding step fails.
void ExpectSame(const SEntityPose& a, const SEntityPose& b, const char* what)
{
    EXPECT_EQ(a.rotation.x, b.rotation.x) << what;
    EXPECT_EQ(a.rotation.y, b.rotation.y) << what;
    EXPECT_EQ(a.rotation.z, b.rotation.z) << what;
    EXPECT_EQ(a.translation.x, b.translation.x) << what;
    EXPECT_EQ(a.translation.y, b.translation.y) << what;
    EXPECT_EQ(a.translation.z, b.translation.z) << what;
    EXPECT_EQ(a.scalar, b.scalar) << what;
}

TEST(EntityActionRotMove, QuarterTurnOverOneSecondInQuarterSteps)
{
    const SEntityPose start = Pose(0.3f, 6.0f, 0.0f, 1.0f, 2.0f, 3.0f, 0.5f);
    const SEntityPose delta = Pose(0.0f, kPi / 2, 0.0f, 4.0f, 0.0f, -2.0f, 1.0f);
    std::unique_ptr<CEntityAction> action(new CEntityActionRotMove(delta, 1.0f));
    SEntityPose pose = start;
    // The four steps add up to the whole second, yet each returns true: reaching the duration is
    // not reported until the update after it.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(action->Update(0.25f, pose)) << "update " << i;
        EXPECT_GE(pose.rotation.y, 0.0f);
        EXPECT_LT(pose.rotation.y, 6.2831855f);
    }
    // 6.0 + pi/2 wraps past one turn.
    EXPECT_NEAR(pose.rotation.y, 6.0f + kPi / 2 - 6.2831855f, 1e-4f);
    EXPECT_NEAR(pose.translation.x, 5.0f, 1e-5f);
    EXPECT_FALSE(action->Update(0.25f, pose));
    // Four added quarter steps may carry rounding, so this exact match needs the last update to
    // set the combination of start and delta instead of adding once more.
    ExpectSame(pose, Visual::EntityPoseCombine(start, delta), "finished exactly at the target");
}

TEST(EntityActionRotMove, ZeroDurationFinishesAtTheFirstUpdate)
{
    const SEntityPose start = Pose(1.0f, 2.0f, 3.0f, -1.0f, 0.0f, 7.0f, 0.0f);
    const SEntityPose delta = Pose(0.5f, 0.0f, -0.25f, 0.0f, 3.0f, 0.0f, 2.0f);
    CEntityActionRotMove action(delta, 0.0f);
    // A duration of 0 must give a zero rate, not the delta divided by 0.
    ExpectSame(action.GetRate(), SEntityPose(), "rate 0");
    SEntityPose pose = start;
    EXPECT_FALSE(action.Update(0.001f, pose));
    ExpectSame(pose, Visual::EntityPoseCombine(start, delta), "pose (+) delta");
}

TEST(EntityPose, AnglesWrapIntoOneTurn)
{
    struct SCase {
        float a, d, expected;
    };
    // 6.0 + 0.5 = 6.5 is past one turn and loses 6.2831855; 0.5 - 1.0 = -0.5 gains it.
    const SCase cases[] = {{6.0f, 0.5f, 0.2168145f}, {0.5f, -1.0f, 5.7831855f}, {1.0f, 0.0f, 1.0f}};
    for (const SCase& c : cases)
        EXPECT_NEAR(Visual::EntityAngleAdd(c.a, c.d), c.expected, 1e-5f) << c.a << " + " << c.d;
}

TEST(EntityAction, IsZeroDelta)
{
    EXPECT_TRUE(Visual::IsZeroDelta(Pose(1e-7f, 0, 0, 0, 0, 0, 0), 0.0f));
    EXPECT_TRUE(Visual::IsZeroDelta(Pose(0, -1e-7f, 1e-7f, 1e-7f, 0, 0, 1e-7f), 1e-7f));
    // The translation is judged by its length: one component of 1e-7 passes above, but three give
    // sqrt(3) * 1e-7, about 1.73e-7, and fail.
    EXPECT_FALSE(Visual::IsZeroDelta(Pose(0, 0, 0, 1e-7f, 1e-7f, 1e-7f, 0), 0.0f)) << "length above the limit";
    EXPECT_FALSE(Visual::IsZeroDelta(Pose(0, 0, 0, 0, 0, 0, 0), 0.5f)) << "a duration";
    EXPECT_FALSE(Visual::IsZeroDelta(Pose(0, 0, 0, 0, 0, 0, -1e-3f), 0.0f)) << "the scalar";
}

TEST(AngleApproach, StepsSnapToTheTargetWhenPassingIt)
{
    SAngleApproach a;
    a.Set(0.1f);
    a.target = 0.0f;
    // The return is 0 although current has reached the target, so 0 does not tell a caller that
    // the angle is still on its way.
    EXPECT_EQ(a.Step(0.3f), 0) << "-0.2 is below the target";
    EXPECT_EQ(a.current, 0.0f);

    // Across the wrap: -3.0 lies just above 3.0 going up.
    SAngleApproach b;
    b.Set(3.0f);
    b.target = -3.0f;
    EXPECT_EQ(b.Step(0.2f), 0);
    EXPECT_NEAR(b.current, 3.2f, 1e-6f);
    // One turn up, -3.0 is 3.2832. The first step stopped short at 3.2, left above pi; this one
    // would reach 3.4, passes the target and takes its value as written, -3.0.
    EXPECT_EQ(b.Step(0.2f), 1);
    EXPECT_EQ(b.current, -3.0f);

    SAngleApproach c;
    c.Set(1.0f);
    // No target is given, so Set must have made it equal to the current angle.
    EXPECT_EQ(c.Step(0.5f), 1);
    EXPECT_EQ(c.current, 1.0f);
}

}  // namespace
