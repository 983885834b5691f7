// The strategy camera's start view, its reset, the focus point with and
// without glide, and the view the frame takes from it.
#include "game/StrategyCamera.h"

#include "game/Cursor.h"
#include "math/MatScalar.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

using Game::Kv::CStrategyCamera;

// Answers each call by doing nothing. The start test needs only its address, to see that the
// camera keeps the pointer it was given.
class CNullCursor : public Game::Kv::CCursor {
public:
    void SetCursor(int32_t) override {}
    void SetLocked(bool) override {}
    void SetHidden(bool) override {}
};

// Where the eye of a camera with this target, heading, pitch and distance
// lies: the heading is measured from +x toward +z, the pitch upward.
CMatVector3 Eye(const CMatVector3& target, float yaw, float pitch, float distance)
{
    // The pitch splits the distance into a height and a length over the ground, and the heading
    // then splits that length into x and z. At the start pitch a distance of 390 gives about 266.5
    // up and 284.7 along the ground. The sums stay in double until the final conversion.
    const double horizontal = double(distance) * std::cos(double(pitch));
    return CMatVector3(float(target.x + horizontal * std::cos(double(yaw))),
                       float(target.y + double(distance) * std::sin(double(pitch))),
                       float(target.z + horizontal * std::sin(double(yaw))));
}

// The tolerance holds for each component by itself, not for the distance between the two points; 0
// asks for equal values.
void ExpectNear(const CMatVector3& actual, const CMatVector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(StrategyCameraTest, StartsOverTheOriginAtFullZoomOutWithTheStartHeadingAndNoBounds)
{
    CNullCursor cursor;
    CStrategyCamera camera(&cursor);
    EXPECT_EQ(camera.cursor, &cursor);

    const CMatVector3 focus(0.0f, 25.0f, 0.0f);
    ExpectNear(camera.focusPoint, focus, 0.0f);
    ExpectNear(camera.logical.target, focus, 0.0f);
    // Looking from (0, 390, -390) at the focus point fixes the pitch; the
    // heading and distance are then set.
    const float pitch = std::asin(365.0f / std::sqrt(365.0f * 365.0f + 390.0f * 390.0f));
    // The point looked from is 390 - 25 = 365 above the focus and 390 away over the ground, which
    // gives a pitch of about 0.7523 rad.
    EXPECT_NEAR(camera.logical.pitch, pitch, 1e-5f);
    EXPECT_NEAR(camera.rendered.pitch, pitch, 1e-5f);
    EXPECT_FLOAT_EQ(camera.rendered.yaw, 0.05f);
    EXPECT_FLOAT_EQ(camera.logical.yaw, 0.05f);
    // That point lies about 534 units from the focus, yet the distance is 390, so it must not be
    // taken from the point.
    EXPECT_FLOAT_EQ(camera.logical.distance, 390.0f);
    EXPECT_FLOAT_EQ(camera.zoom, 390.0f);
    EXPECT_FLOAT_EQ(camera.logical.fieldOfView, 54.0f * float(M_PI) / 180.0f);
    EXPECT_FLOAT_EQ(camera.minZoom, 165.0f);
    EXPECT_FLOAT_EQ(camera.maxZoom, 390.0f);
    EXPECT_FLOAT_EQ(camera.farPitch, 0.97f);
    EXPECT_FLOAT_EQ(camera.pitchRange, 0.27f);
    EXPECT_EQ(camera.manipulating, 0);
    EXPECT_EQ(camera.panTime + camera.turnTime + camera.zoomTime + camera.resetCount, 0.0f);
    // The lower limits are -FLT_MAX because FLT_MIN is the smallest positive normal float, not the
    // lowest one.
    EXPECT_EQ(camera.focusBounds[0], -FLT_MAX);
    EXPECT_EQ(camera.focusBounds[1], -FLT_MAX);
    EXPECT_EQ(camera.focusBounds[2], FLT_MAX);
    EXPECT_EQ(camera.focusBounds[3], FLT_MAX);
    EXPECT_TRUE(camera.followedName.empty());

    // The frame draws from the eye on that sphere, looking at the focus.
    Game::CCamera& view = camera.GetCamera();
    EXPECT_FLOAT_EQ(view.fieldOfView, 54.0f * float(M_PI) / 180.0f);
    CMatMatrix43 matrix;
    view.WriteView(matrix);
    const CMatVector3 eye = Eye(focus, 0.05f, pitch, 390.0f);
    // Row 3 of the view matrix holds the eye's place, row 2 its unit direction of sight.
    ExpectNear(matrix.row3, eye, 1e-3f);
    const CMatVector3 forward(focus.x - eye.x, focus.y - eye.y, focus.z - eye.z);
    // The eye lies 390 from the focus, so dividing by 390 is enough to make the direction a unit
    // vector.
    ExpectNear(matrix.row2, CMatVector3(forward.x / 390.0f, forward.y / 390.0f, forward.z / 390.0f), 1e-5f);
}

TEST(StrategyCameraTest, ResetViewZoomsFullyOutAtTheStartHeadingAndKeepsTargetAndPitch)
{
    struct Case {
        const char* rule;
        float yaw, distance, zoom, minDistance;
        float expectedDistance;
    };
    // The expected distance is the full zoom-out of 390 unless the minimum is larger: a minimum of
    // 500 gives 500, while 0.001 leaves 390.
    const Case cases[] = {
        {"turned and zoomed in", 3.0f, 200.0f, 170.0f, 0.001f, 390.0f},
        {"turned backwards", -2.5f, 390.0f, 390.0f, 0.001f, 390.0f},
        {"a minimum distance beyond full zoom-out", 1.0f, 600.0f, 165.0f, 500.0f, 500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        CStrategyCamera camera(nullptr);
        const CMatVector3 target(140.0f, 3.5f, -60.0f);
        // Target and pitch are moved off their start values, so a reset that touched them as well
        // would show.
        camera.logical.target = target;
        camera.logical.pitch = 0.41f;
        camera.logical.yaw = c.yaw;
        camera.logical.distance = c.distance;
        camera.logical.minDistance = c.minDistance;
        camera.zoom = c.zoom;

        camera.ResetView();
        EXPECT_FLOAT_EQ(camera.zoom, 390.0f);
        EXPECT_FLOAT_EQ(camera.logical.distance, c.expectedDistance);
        EXPECT_FLOAT_EQ(camera.logical.yaw, 0.05f);
        EXPECT_FLOAT_EQ(camera.logical.pitch, 0.41f);
        ExpectNear(camera.logical.target, target, 0.0f);

        CMatMatrix43 matrix;
        camera.logical.GetCameraMatrix(matrix);
        ExpectNear(matrix.row3, Eye(target, 0.05f, 0.41f, c.expectedDistance), 1e-2f);
    }
}

TEST(StrategyCameraTest, FocusPointJumpsWithoutGlideAndIsOnlyAimedAtWithIt)
{
    const CMatVector3 start(0.0f, 25.0f, 0.0f);
    const CMatVector3 member(57.5f, 1.25f, 132.0f);
    struct Case {
        bool glide;
        CMatVector3 target;
    };
    // The focus point takes the new value in both rows; only the logical target tells a jump from
    // a glide.
    const Case cases[] = {{false, member}, {true, start}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glide);
        CStrategyCamera camera(nullptr);
        // A new camera follows no one, so without a name set first the check that it is cleared
        // would prove nothing.
        camera.followedName = "Vasquez";
        CMatMatrix43 before;
        camera.logical.GetCameraMatrix(before);

        camera.SetFocusPoint(member, c.glide);
        ExpectNear(camera.focusPoint, member, 0.0f);
        ExpectNear(camera.logical.target, c.target, 0.0f);
        EXPECT_TRUE(camera.followedName.empty()) << "the camera no longer follows anyone";

        // The camera moves with its target: the eye keeps its place relative
        // to it.
        CMatMatrix43 after;
        camera.logical.GetCameraMatrix(after);
        // Without glide the eye moves by the whole step, (57.5, -23.75, 132). With glide the
        // expected target is still the start, so the eye must not have moved yet.
        ExpectNear(after.row3,
                   CMatVector3(before.row3.x + c.target.x - start.x, before.row3.y + c.target.y - start.y,
                               before.row3.z + c.target.z - start.z),
                   1e-3f);
    }
}

}  // namespace
