// The orbit camera's state: distance bound and blending toward another state.
#include "animation/CamTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks an orbit camera held as a target point, yaw, pitch and distance, with minDistance and
// pitchLimit stored beside them. The first group covers the state itself: its defaults, the
// distance bound and blending toward another camera, mostly from cameras built by MakeCamera. The
// second group goes between that state and space: LookAt turns an eye point into angles and a
// distance, GetEyePosition turns them back, and the matrices are compared with known axes. The
// tests share no camera, so they can run in any order.
CCamTarget MakeCamera(float yaw, float pitch, float distance)
{
    CCamTarget camera;
    camera.fieldOfView = 1.0f;
    camera.target.Set(1.0f, 2.0f, 3.0f);
    camera.yaw = yaw;
    camera.pitch = pitch;
    // Written straight to the field and not through SetDistance, so a case may start below the
    // minimum of 2; two blend tests pass 1.0 and 0.5 here.
    camera.distance = distance;
    camera.minDistance = 2.0f;
    camera.pitchLimit = 1.2f;
    return camera;
}

TEST(CamTarget, Defaults)
{
    const CCamTarget camera;
    // 1.2 quarter turns, about 1.885 radians. The pitch limit below is 0.95 of a quarter turn,
    // about 1.492, so it stops just short of straight up.
    EXPECT_FLOAT_EQ(1.2f * MatHalfPi, camera.fieldOfView);
    EXPECT_EQ(0.0f, camera.target.x);
    EXPECT_EQ(0.0f, camera.yaw);
    EXPECT_EQ(0.0f, camera.pitch);
    EXPECT_EQ(1.0f, camera.distance);
    EXPECT_EQ(0.001f, camera.minDistance);
    EXPECT_FLOAT_EQ(0.95f * MatHalfPi, camera.pitchLimit);
}

TEST(CamTarget, SetDistanceKeepsTheMinimum)
{
    struct Case {
        float given, stored;
    };
    // At or above the minimum of 2 the distance is stored as given, the boundary itself included.
    // 1.5 is raised to 2, and so is a negative distance, which is not mirrored to its absolute
    // value.
    const Case cases[] = {{5.0f, 5.0f}, {2.0f, 2.0f}, {1.5f, 2.0f}, {-1.0f, 2.0f}};
    for (const Case& c : cases) {
        CCamTarget camera = MakeCamera(0, 0, 10);
        camera.SetDistance(c.given);
        EXPECT_EQ(c.stored, camera.distance) << c.given;
    }
}

TEST(CamTarget, InterpolateEnds)
{
    // Every field differs from what MakeCamera sets below, so a field left out of the blend shows
    // up at t = 1.
    const CCamTarget other = [] {
        CCamTarget c;
        c.fieldOfView = 0.5f;
        c.target.Set(5.0f, -2.0f, 7.0f);
        c.yaw = 0.5f;
        c.pitch = -0.25f;
        c.distance = 30.0f;
        c.minDistance = 4.0f;
        c.pitchLimit = 0.8f;
        return c;
    }();

    // 1.5 pi is more than half a turn; one full turn less gives the -0.5 pi expected after the
    // call. The yaw therefore needs a tolerance, while the other fields must come back exactly.
    CCamTarget start = MakeCamera(1.5f * MatPi, 0.3f, 10.0f);
    start.Interpolate(other, 0.0f);
    EXPECT_NEAR(-0.5f * MatPi, start.yaw, 1e-6f) << "only the yaw changes at t = 0: it is wrapped";
    EXPECT_EQ(0.3f, start.pitch);
    EXPECT_EQ(10.0f, start.distance);
    EXPECT_EQ(2.0f, start.minDistance);
    EXPECT_EQ(1.2f, start.pitchLimit);
    EXPECT_EQ(1.0f, start.fieldOfView);
    EXPECT_EQ(1.0f, start.target.x);
    EXPECT_EQ(3.0f, start.target.z);

    CCamTarget end = MakeCamera(1.5f * MatPi, 0.3f, 10.0f);
    end.Interpolate(other, 1.0f);
    // From the wrapped -0.5 pi the way to 0.5 is about 2.07 radians, less than half a turn, so the
    // blend goes there directly and ends on 0.5 without an extra turn.
    EXPECT_NEAR(0.5f, end.yaw, 1e-6f);
    EXPECT_EQ(-0.25f, end.pitch);
    EXPECT_EQ(30.0f, end.distance);
    EXPECT_EQ(4.0f, end.minDistance);
    EXPECT_EQ(0.8f, end.pitchLimit);
    EXPECT_EQ(0.5f, end.fieldOfView);
    EXPECT_EQ(5.0f, end.target.x);
    EXPECT_EQ(-2.0f, end.target.y);
    EXPECT_EQ(7.0f, end.target.z);
}

TEST(CamTarget, InterpolateHalfway)
{
    // The plain difference from 3 to -3 is -6; adding a full turn makes it about 0.283. Half of
    // that on top of 3 gives about 3.1416. Rounding may leave the result on either side of the
    // wrap, hence the absolute value in the check.
    CCamTarget camera = MakeCamera(3.0f, 0.2f, 10.0f);
    CCamTarget other = MakeCamera(-3.0f, 0.6f, 1.0f);
    other.target.Set(3.0f, 2.0f, -1.0f);
    other.fieldOfView = 2.0f;
    other.minDistance = 3.0f;
    other.pitchLimit = 0.2f;
    camera.Interpolate(other, 0.5f);
    // The shorter way from 3 to -3 passes through +-pi, not through 0.
    EXPECT_NEAR(MatPi, std::fabs(camera.yaw), 1e-5f);
    EXPECT_FLOAT_EQ(0.4f, camera.pitch);
    EXPECT_FLOAT_EQ(5.5f, camera.distance);
    EXPECT_FLOAT_EQ(2.5f, camera.minDistance);
    // The bounds are blended like the rest of the state: the limit is halfway between 1.2 and 0.2,
    // as the minimum distance is halfway between 2 and 3.
    EXPECT_FLOAT_EQ(0.7f, camera.pitchLimit);
    EXPECT_FLOAT_EQ(1.5f, camera.fieldOfView);
    EXPECT_FLOAT_EQ(2.0f, camera.target.x);
    EXPECT_FLOAT_EQ(2.0f, camera.target.y);
    EXPECT_FLOAT_EQ(1.0f, camera.target.z);
}

TEST(CamTarget, InterpolateAppliesNeitherBound)
{
    CCamTarget camera = MakeCamera(0.0f, 0.0f, 10.0f);
    CCamTarget other = MakeCamera(0.0f, 3.0f, 0.5f);
    // Both cameras hold a minimum of 2 and a limit of 1.2, so the blend leaves those alone. The
    // distance becomes 10 - 9.5 x 0.9 = 1.45 and the pitch 3 x 0.9 = 2.7, both out of bounds and
    // both kept.
    camera.Interpolate(other, 0.9f);
    EXPECT_LT(camera.distance, camera.minDistance);
    EXPECT_GT(camera.pitch, camera.pitchLimit);
}

TEST(CamTarget, InterpolateBlendsInDoublePrecision)
{
    // own + (other - own) x t, computed in double and rounded once.
    CCamTarget camera;
    camera.pitch = 1.0f;
    CCamTarget other;
    // Three float steps above 1. At t = 0.3 the exact blend is about 1 + 0.9 epsilon, which rounds
    // to the float one step above 1.
    other.pitch = 1.0f + 3.0f * std::numeric_limits<float>::epsilon();
    const float t = 0.3f;
    camera.Interpolate(other, t);
    // t is widened from its float value; writing 0.3 as a double here would be a slightly
    // different number from the one Interpolate receives.
    const double exact = 1.0 + (double(other.pitch) - 1.0) * double(t);
    EXPECT_EQ(float(exact), camera.pitch);
}

}  // namespace

namespace {

// Compares the components one by one with an absolute tolerance, so all wrong axes are reported
// together. Failures are reported at the lines in here and not at the caller, which is why the
// label in what has to name the check.
void ExpectVector(const CMatVector3& expected, const CMatVector3& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

TEST(CamTarget, DefaultCameraLooksAtTheOriginFromPlusX)
{
    const CCamTarget camera;
    CMatVector3 eye;
    camera.GetEyePosition(eye);
    ExpectVector(CMatVector3(1, 0, 0), eye, 1e-6f, "eye");
    CMatMatrix43 m;
    camera.GetCameraMatrix(m);
    // Row 2 points from the eye at (1, 0, 0) to the target at the origin, row 1 is up and row 3
    // holds the eye position.
    ExpectVector(CMatVector3(-1, 0, 0), m.row2, 1e-6f, "forward");
    ExpectVector(CMatVector3(0, 1, 0), m.row1, 1e-6f, "up");
    ExpectVector(CMatVector3(1, 0, 0), m.row3, 1e-6f, "position");
    // The view matrix takes the eye to the origin and the target ahead.
    CMatMatrix44 view;
    camera.GetViewMatrix(view);
    EXPECT_EQ(1.0f, view.m[3][3]);
    EXPECT_EQ(0.0f, view.m[0][3]);
    // Multiplies the point as a row vector, so the translation comes from row 3 of the matrix. The
    // fourth component is not worked out, which fits a last column of 0, 0, 0, 1.
    const auto apply = [&](const CMatVector3& p) {
        return CMatVector3(p.x * view.m[0][0] + p.y * view.m[1][0] + p.z * view.m[2][0] + view.m[3][0],
                           p.x * view.m[0][1] + p.y * view.m[1][1] + p.z * view.m[2][1] + view.m[3][1],
                           p.x * view.m[0][2] + p.y * view.m[1][2] + p.z * view.m[2][2] + view.m[3][2]);
    };
    ExpectVector(CMatVector3(0, 0, 0), apply(eye), 1e-6f, "eye in view space");
    // The target lies at the camera distance of 1 along positive z, so view space looks toward +z.
    ExpectVector(CMatVector3(0, 0, 1), apply(CMatVector3(0, 0, 0)), 1e-6f, "target in view space");
}

TEST(CamTarget, LookAtCases)
{
    struct Case {
        CMatVector3 target, eye;
        float yaw, pitch, distance;
        const char* rule;
    };
    // The angles come from eye minus target: yaw from x and z, pitch from the height. For (-3, -4,
    // 0) the length is 5, the pitch is asin(-4 / 5) = -0.927295 and the yaw is atan2(0, -3) = pi.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 2}, MatHalfPi, 0.0f, 2.0f, "along +z"},
        {{1, 2, 3}, {1, 7, 3}, 0.0f, MatHalfPi, 5.0f, "straight above: pitch pi/2, yaw atan2(0, 0)"},
        {{1, 2, 3}, {1, 2, 3}, 0.0f, 0.0f, 0.001f, "on the target: the minimum distance"},
        {{0, 0, 0}, {-3, -4, 0}, MatPi, -0.927295f, 5.0f, "behind and below"},
    };
    for (const Case& c : cases) {
        CCamTarget camera;
        // LookAt takes the target first and the eye second; the constructor used in the next tests
        // takes the eye first. Both are plain vectors, so swapped arguments still compile.
        camera.LookAt(c.target, c.eye);
        EXPECT_NEAR(c.yaw, camera.yaw, 1e-5f) << c.rule;
        EXPECT_NEAR(c.pitch, camera.pitch, 1e-5f) << c.rule;
        EXPECT_FLOAT_EQ(c.distance, camera.distance) << c.rule;
        EXPECT_EQ(c.target.x, camera.target.x) << c.rule;
    }
}

TEST(CamTarget, LookAtAndEyePositionRoundTrip)
{
    const CMatVector3 eyes[] = {{3, 1, -2}, {-0.5f, -2, 0.25f}, {0, 0.3f, 10}, {7, -7, 0.001f}};
    const CMatVector3 target(1.5f, -0.5f, 2.0f);
    for (const CMatVector3& offset : eyes) {
        const CMatVector3 eye(target.x + offset.x, target.y + offset.y, target.z + offset.z);
        const CCamTarget camera(eye, target);
        CMatVector3 back;
        camera.GetEyePosition(back);
        ExpectVector(eye, back, 1e-5f, "round trip");
    }
    // Nearer than the minimum distance: pushed out along the same direction.
    CCamTarget camera;
    // Set before LookAt, which applies the bound as it stores the distance. The eye half a unit
    // above the target is moved to 2 units above it.
    camera.minDistance = 2.0f;
    camera.LookAt(CMatVector3(0, 0, 0), CMatVector3(0, 0.5f, 0));
    CMatVector3 eye;
    camera.GetEyePosition(eye);
    ExpectVector(CMatVector3(0, 2, 0), eye, 1e-5f, "pushed out");
}

TEST(CamTarget, AssignParametersAndThroughTheBase)
{
    const CCamTarget other(CMatVector3(4, 5, 6), CMatVector3(1, 1, 1));
    CCamTarget camera;
    camera.AssignParameters(other);
    EXPECT_EQ(other.yaw, camera.yaw);
    EXPECT_EQ(other.pitch, camera.pitch);
    EXPECT_EQ(other.distance, camera.distance);
    EXPECT_EQ(other.target.z, camera.target.z);
    // The call goes through a CCamBase reference and must still give the orbit camera's matrix,
    // with the eye of the copied state in row 3.
    const CCamBase& base = camera;
    CMatMatrix43 m;
    base.GetCameraMatrix(m);
    ExpectVector(CMatVector3(4, 5, 6), m.row3, 1e-5f, "eye through the base");
}

}  // namespace
