// The strategy camera's frame driven through the input service as the game
// polls it: the wheel and Ctrl zoom with the pitch following, the middle
// button before Alt before Ctrl with the cursor's shapes and capture, the X
// reset, keyboard panning inside the focus bounds, the followed name and the
// lift of the rendered camera over the terrain between eye and focus.
#include "game/StrategyCamera.h"

#include "math/MatScalar.h"
#include "tests/game/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Game::Kv::CStrategyCamera;
using cameratest::CRecordingCursor;
using cameratest::SInputScope;

// Frame length in seconds used where a test does not need another one. A wheel frame is expected
// to add ten times this, 0.4, to zoomTime, while a dragged zoom adds it once.
constexpr float kFrame = 0.04f;

// Each TEST_F gets a new fixture, but the loops inside one test share it, so a test that loops
// over the fixture's camera carries zoom, distance and yaw from one step to the next. Tests that
// need a clean start for each case build a local camera instead.
class StrategyCameraControlsTest : public ::testing::Test {
protected:
    // One poll of the input service, then the camera's frame.
    void Frame(float dt = kFrame, bool pointer = true, bool keys = true,
               const Visual::CHeightfield* field = nullptr)
    {
        // The poll has to come first: the camera reads the service's state, so keys, buttons and
        // motion set by a test count only once Update has taken them in.
        scope.input->Update();
        camera.Update(*scope.input, dt, pointer, keys, field);
    }
    // Changes only the raw key state. The camera sees it at the next Frame, which is what lets the
    // X test tell a press from a release across two frames.
    void Hold(int32_t key, bool down) { scope.input->keyDown[key] = down; }

    SInputScope scope;
    // Declared before the camera, which is built with its address. Members are built in order and
    // destroyed in reverse, so the cursor outlives the camera.
    CRecordingCursor cursor;
    CStrategyCamera camera{&cursor};
};

CMatVector3 EyeOf(const CCamTarget& camera)
{
    CMatVector3 eye;
    camera.GetEyePosition(eye);
    return eye;
}

// The wheel sets the wanted zoom at once, while the logical distance closes 15 percent of the
// remaining gap per frame. The limits are 165 fully in and 390 fully out.
TEST_F(StrategyCameraControlsTest, WheelNotchesZoomFiftyEachWithinTheLimitsAndTheDistanceFollowsByFifteenPercent)
{
    struct Step {
        int32_t notches;
        bool pointer;
        float zoom;
    };
    // In by 2, pointer taken by the interface, in by 5 past the near limit,
    // out by 9 past the far one.
    const Step steps[] = {{2, true, 290.0f}, {3, false, 290.0f}, {5, true, 165.0f}, {-9, true, 390.0f}};
    // The steps build on each other from 390: 390 - 100 = 290, then unchanged, then 290 - 250 = 40
    // held at 165, then 165 + 450 = 615 held at 390.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.notches);
        // Taken before the frame because the expected distance starts from the previous one. The
        // first step gives 390 + (290 - 390) * 0.15 = 375, the second, with the wheel ignored,
        // still moves on to 362.25.
        const float distance = camera.logical.distance;
        const float zoomTime = camera.zoomTime;
        scope.input->wheel = step.notches;
        Frame(kFrame, step.pointer);
        EXPECT_FLOAT_EQ(camera.zoom, step.zoom);
        EXPECT_FLOAT_EQ(camera.logical.distance, distance + (step.zoom - distance) * 0.15f);
        EXPECT_FLOAT_EQ(camera.zoomTime, zoomTime + (step.pointer ? kFrame * 10.0f : 0.0f));
    }
}

TEST_F(StrategyCameraControlsTest, ThePitchFollowsTheZoomFromFullyOutToFullyIn)
{
    Frame();
    EXPECT_FLOAT_EQ(camera.logical.pitch, 0.97f);
    // Five notches ask for 140, held at 165. After one frame the distance is 390 - 225 * 0.15 =
    // 356.25, so t below is 0.85 and the pitch is 0.97 - 0.15 * 0.27 = 0.9295.
    scope.input->wheel = 5;
    Frame();
    scope.input->wheel = 0;
    // Part of the way in, the pitch is where the distance is.
    const float t = (camera.logical.distance - 165.0f) / 225.0f;
    EXPECT_NEAR(camera.logical.pitch, 0.97f - (1.0f - t) * 0.27f, 1e-6f);
    // The gap shrinks by the factor 0.85 each frame and never closes exactly in theory, hence many
    // frames and a tolerance on the end values.
    for (int32_t i = 0; i < 200; ++i)
        Frame();
    EXPECT_NEAR(camera.logical.distance, 165.0f, 1e-3f);
    EXPECT_NEAR(camera.logical.pitch, 0.70f, 1e-5f);
}

// When several are held, one manipulation wins and the others add nothing: neither movement nor
// time nor a cursor shape. Each case checks the winner's effect and that the other two stay at
// their start values.
TEST_F(StrategyCameraControlsTest, MiddleButtonGoesBeforeAltAndAltBeforeCtrlEachWithItsCursorAndTheCapture)
{
    struct Case {
        const char* held;
        bool middle, alt, ctrl;
        bool pans, turns, zooms;
        // Number of the cursor shape expected: 30 while panning, 29 while turning, 28 while
        // zooming.
        int32_t kind;
    };
    const Case cases[] = {
        {"middle, Alt and Ctrl", true, true, true, true, false, false, 30},
        {"Alt and Ctrl", false, true, true, false, true, false, 29},
        {"Ctrl", false, false, true, false, false, true, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        SInputScope local;
        CRecordingCursor shapes;
        // A camera and cursor of its own for each case, so that the recorded shapes and locks and
        // the running times start empty.
        CStrategyCamera view(&shapes);
        // A still frame first brings the pitch to the zoom's.
        local.input->Update();
        view.Update(*local.input, kFrame, true, true, nullptr);
        const CMatVector3 focus = view.focusPoint;
        const float yaw = view.logical.yaw;
        local.input->buttonDown[CStrategyCamera::kMiddleButton] = c.middle;
        local.input->keyDown[CStrategyCamera::kKeyAltLeft] = c.alt;
        local.input->keyDown[CStrategyCamera::kKeyControlRight] = c.ctrl;
        // The same motion serves all three cases: x drives the turn, y the zoom, and the pan uses
        // both. Negative y is up the screen.
        local.input->motionX = 12;
        local.input->motionY = -7;
        for (int32_t frame = 0; frame < 2; ++frame) {
            local.input->Update();
            view.Update(*local.input, kFrame, true, true, nullptr);
        }
        CMatMatrix43 matrix;
        view.logical.GetCameraMatrix(matrix);
        const CMatVector3 moved(view.focusPoint.x - focus.x, view.focusPoint.y - focus.y, view.focusPoint.z - focus.z);
        // Sideways the pan is 24 * 0.75 = 18 units. Up the screen it is 14 * 0.75 = 10.5,
        // shortened by the sine of the pitch, 0.97, to about 8.66 along the ground.
        if (c.pans) {
            // 12 to the right and 7 up the screen, twice, on the ground.
            EXPECT_NEAR(moved.Dot(matrix.row0), 2.0f * 12.0f * 0.75f, 1e-3f);
            // The view direction flattened onto the ground and brought back to length one, so the
            // dot product measures ground distance ahead and not the slanted part of it.
            const CMatVector3 ahead = CMatVector3(matrix.row2.x, 0.0f, matrix.row2.z).GetNormalized();
            EXPECT_NEAR(moved.Dot(ahead), 2.0f * 7.0f * 0.75f * std::sin(view.logical.pitch), 0.05f);
            EXPECT_FLOAT_EQ(view.panTime, 2.0f * kFrame);
        } else {
            EXPECT_EQ(moved.x, 0.0f);
            EXPECT_EQ(moved.z, 0.0f);
            EXPECT_EQ(view.panTime, 0.0f);
        }
        EXPECT_EQ(moved.y, 0.0f);
        // 24 of sideways motion at 0.002 radians each turn the camera by 0.048.
        EXPECT_NEAR(view.logical.yaw, c.turns ? yaw + 2.0f * 12.0f * 0.002f : yaw, 1e-6f);
        EXPECT_FLOAT_EQ(view.turnTime, c.turns ? 2.0f * kFrame : 0.0f);
        // Moving up zooms in by 2 per unit of motion: 390 - 14 * 2 = 362.
        EXPECT_FLOAT_EQ(view.zoom, c.zooms ? 390.0f - 2.0f * 7.0f * 2.0f : 390.0f);
        EXPECT_FLOAT_EQ(view.zoomTime, c.zooms ? 2.0f * kFrame : 0.0f);
        EXPECT_EQ(shapes.kind, c.kind);
        // Two entries, since the shape is set again in each of the two frames, unlike the capture,
        // which is asked for once.
        EXPECT_EQ(shapes.shapes, std::vector<int32_t>(2, c.kind));
        // Captured once, not asked again while it holds.
        EXPECT_EQ(shapes.locks, std::vector<bool>{true});
        EXPECT_TRUE(shapes.IsCaptured());

        // Let go: the capture ends once.
        local.input->buttonDown[CStrategyCamera::kMiddleButton] = false;
        local.input->keyDown[CStrategyCamera::kKeyAltLeft] = false;
        local.input->keyDown[CStrategyCamera::kKeyControlRight] = false;
        for (int32_t frame = 0; frame < 2; ++frame) {
            local.input->Update();
            view.Update(*local.input, kFrame, true, true, nullptr);
        }
        // The inner parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the comma would split the macro's arguments. Two frames without a button yield one
        // single release.
        EXPECT_EQ(shapes.locks, (std::vector<bool>{true, false}));
        EXPECT_EQ(view.manipulating, 0);
    }
}

TEST_F(StrategyCameraControlsTest, PointerTakenByTheInterfaceMovesNothingUnlessADragRuns)
{
    scope.input->keyDown[CStrategyCamera::kKeyAltRight] = true;
    scope.input->motionX = 40;
    const float yaw = camera.logical.yaw;
    // Alt is held and the mouse moves, but the pointer belongs to the interface, so no turn may
    // begin and no capture be asked for.
    Frame(kFrame, false);
    EXPECT_FLOAT_EQ(camera.logical.yaw, yaw);
    EXPECT_TRUE(cursor.locks.empty());
    // A turn begun over the level goes on when the pointer reaches a window;
    // the capture is left to the frames the pointer is the game's.
    Frame();
    Frame(kFrame, false);
    // Only the last two frames turn: 2 * 40 * 0.002 = 0.16 radians. The frame before them must not
    // be made up for later.
    EXPECT_NEAR(camera.logical.yaw, yaw + 2.0f * 40.0f * 0.002f, 1e-6f);
    EXPECT_EQ(cursor.locks, std::vector<bool>{true});
}

// Within one frame the key pan has to use the heading from before the mouse turn. The turn is made
// as large as one radian so that the wrong heading would show clearly.
TEST_F(StrategyCameraControlsTest, AKeyPanDuringATurnGoesAlongTheScreenAsItStoodBeforeTheTurn)
{
    // Settles the pitch at 0.97, on which the expected pan length depends.
    Frame();
    const float yaw = camera.logical.yaw;
    const CMatVector3 focus = camera.focusPoint;
    Hold(CStrategyCamera::kKeyW, true);
    Hold(CStrategyCamera::kKeyAltLeft, true);
    scope.input->motionX = 500;
    Frame(0.02f);
    EXPECT_NEAR(camera.logical.yaw, yaw + 1.0f, 1e-5f);
    // Away from the eye as it stood: toward -(cos yaw, sin yaw).
    const float dx = camera.focusPoint.x - focus.x;
    const float dz = camera.focusPoint.z - focus.z;
    // The part of the move across the old heading. Had the pan used the new heading, about 5.77 *
    // sin(1) = 4.86 would appear here instead of 0.
    EXPECT_NEAR(dx * std::sin(yaw) - dz * std::cos(yaw), 0.0f, 1e-4f);
    EXPECT_NEAR(-(dx * std::cos(yaw) + dz * std::sin(yaw)), 7.0f * std::sin(0.97f), 1e-3f);
}

TEST_F(StrategyCameraControlsTest, ReleasingXResetsOnlyWhenKeysAreAllowed)
{
    // The order matters: the pass without keys must leave resetCount at 0, because the second pass
    // expects exactly 1 on the same camera.
    for (const bool keys : {false, true}) {
        SCOPED_TRACE(keys);
        camera.zoom = 210.0f;
        // Set equal to the zoom so that the 15 percent glide has nothing to close and the distance
        // changes only through a reset.
        camera.logical.distance = 210.0f;
        camera.logical.yaw = 2.5f;
        Hold(CStrategyCamera::kKeyX, true);
        Frame(kFrame, true, keys);
        EXPECT_FLOAT_EQ(camera.resetCount, 0.0f) << "pressing is not releasing";
        Hold(CStrategyCamera::kKeyX, false);
        Frame(kFrame, true, keys);
        EXPECT_FLOAT_EQ(camera.resetCount, keys ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(camera.zoom, keys ? 390.0f : 210.0f);
        // The reset sets the distance as well as the zoom. With the zoom alone reset, the glide
        // would have brought it only to 210 + 180 * 0.15 = 237.
        EXPECT_FLOAT_EQ(camera.logical.distance, keys ? 390.0f : 210.0f);
        EXPECT_FLOAT_EQ(camera.logical.yaw, keys ? 0.05f : 2.5f);
    }
}

TEST_F(StrategyCameraControlsTest, FollowingACharacterEndsWithAPanNotWithATurn)
{
    const CMatVector3 mara(64.0f, 3.0f, -18.0f);
    camera.FocusOnCharacter(mara, "Mara");
    EXPECT_EQ(camera.followedName, "Mara");
    // The focus point jumps to the character at once, without its height being checked here, while
    // the logical target stays behind and catches up in later frames.
    EXPECT_EQ(camera.focusPoint.x, mara.x);
    EXPECT_EQ(camera.focusPoint.z, mara.z);
    EXPECT_EQ(camera.logical.target.x, 0.0f) << "the camera glides there";

    Hold(CStrategyCamera::kKeyAltLeft, true);
    scope.input->motionX = 5;
    Frame();
    Hold(CStrategyCamera::kKeyAltLeft, false);
    EXPECT_EQ(camera.followedName, "Mara");

    Hold(CStrategyCamera::kKeyD, true);
    Frame(0.25f);
    Frame(0.25f);
    // Panning by key drops the followed name, since the focus no longer belongs to the character.
    // The turn before it left the name alone and added nothing to panTime.
    EXPECT_TRUE(camera.followedName.empty());
    EXPECT_FLOAT_EQ(camera.panTime, 0.5f);
}

TEST_F(StrategyCameraControlsTest, KeyPansMoveTheFocusOnTheGroundAndStopAtTheFocusBounds)
{
    // The camera looks toward -x from its start heading, so the screen's
    // right is +z.
    struct Case {
        const char* name;
        int32_t arrow, letter;
        bool alongX;
        float bound;
    };
    const Case cases[] = {
        {"up", CStrategyCamera::kKeyUp, CStrategyCamera::kKeyW, true, -30.0f},
        {"down", CStrategyCamera::kKeyDown, CStrategyCamera::kKeyS, true, 45.0f},
        {"right", CStrategyCamera::kKeyRight, CStrategyCamera::kKeyD, false, 70.0f},
        {"left", CStrategyCamera::kKeyLeft, CStrategyCamera::kKeyA, false, 10.0f},
    };
    for (const Case& c : cases) {
        for (const int32_t key : {c.arrow, c.letter}) {
            SCOPED_TRACE(std::string(c.name) + (key == c.arrow ? " arrow" : " letter"));
            SInputScope local;
            CStrategyCamera view(nullptr);
            // The order is least x, least z, greatest x, greatest z, as the range checks at the
            // end of the loop show.
            view.focusBounds[0] = -30.0f;
            view.focusBounds[1] = 10.0f;
            view.focusBounds[2] = 45.0f;
            view.focusBounds[3] = 70.0f;
            view.SetFocusPoint(CMatVector3(20.0f, 7.5f, 40.0f), false);
            local.input->keyDown[key] = true;
            local.input->Update();
            view.Update(*local.input, 0.02f, true, true, nullptr);
            // One frame: 7 units on the screen, moving the ground point the
            // right way.
            const float first = c.alongX ? view.focusPoint.x - 20.0f : view.focusPoint.z - 40.0f;
            // The difference from start to bound carries the wanted sign, so a positive product
            // means the right direction. For up, the bound gives -30 - 20 = -50 and the step must
            // be negative too.
            EXPECT_GT(first * (c.bound - (c.alongX ? 20.0f : 40.0f)), 0.0f);
            EXPECT_LE(std::fabs(first), 7.0f + 1e-4f);
            for (int32_t frame = 0; frame < 60; ++frame) {
                local.input->Update();
                view.Update(*local.input, 0.05f, true, true, nullptr);
            }
            // Compared exactly, because a focus held at the limit takes the bound's own value. The
            // start heading is slightly off the axis, so the other coordinate may drift and is
            // only checked to stay within its range.
            EXPECT_EQ(c.alongX ? view.focusPoint.x : view.focusPoint.z, c.bound);
            EXPECT_GE(view.focusPoint.x, -30.0f);
            EXPECT_LE(view.focusPoint.x, 45.0f);
            EXPECT_GE(view.focusPoint.z, 10.0f);
            EXPECT_LE(view.focusPoint.z, 70.0f);
            EXPECT_EQ(view.focusPoint.y, 7.5f);
            // panTime goes on counting while the key is held, even when the focus already stands
            // at the bound: 0.02 + 3.0 = 3.02.
            EXPECT_NEAR(view.panTime, 0.02f + 60 * 0.05f, 1e-4f);
        }
    }
    // Not allowed, the keys pan nothing.
    Hold(CStrategyCamera::kKeyW, true);
    const CMatVector3 focus = camera.focusPoint;
    Frame(kFrame, true, false);
    EXPECT_EQ(camera.focusPoint.x, focus.x);
    EXPECT_EQ(camera.focusPoint.z, focus.z);
}

// A flat-topped hill 60 high across x from 40 to 80, sloping to the ground
// over 20 units on either side: between the start eye (x about 126 zoomed
// in) and the focus at the origin.
float Hill(float x, float height)
{
    // The smaller of the two slopes decides and the clamp makes the flat top and the flat ground.
    // At x = 30 and height 60 the slopes give 0.5 and 3.5, so the hill is 30 high.
    return height * MatClamp(std::min((x - 20.0f) / 20.0f, (100.0f - x) / 20.0f), 0.0f, 1.0f);
}

// The logical camera stays free of the terrain and only the rendered one is raised, straight up.
// Over uneven ground the target may rise less than the eye, but by more than the clearance of 20.
TEST_F(StrategyCameraControlsTest, TheRenderedCameraRidesOverTheTerrainBetweenEyeAndFocus)
{
    // Marks the expectation that a case does not use. NaN compares unequal even to itself, so the
    // branch below has to ask std::isnan.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* terrain;
        std::function<float(float, float)> height;
        bool zoomedIn;
        float focusHeight;
        float eyeRise;               // NaN: checked as an absolute height below
        float targetRiseLow, targetRiseHigh;
        float eyeHeight;             // NaN unless the floor holds it
    };
    // The 60-high hill gives a lift of 57, plus 20 of clearance, 77. At 320 the lift would be 317;
    // the 197 above 120 are raised to the power 0.6, about 23.8, so the eye rises by about 163.8
    // in all.
    const Case cases[] = {
        {"flat ground at 0", [](float, float) { return 0.0f; }, false, 25.0f, 20.0f, 20.0f, 20.0f, nan},
        {"flat ground at 0, zoomed in", [](float, float) { return 0.0f; }, true, 25.0f, 20.0f, 20.0f, 20.0f, nan},
        {"a 60-high hill, zoomed in", [](float x, float) { return Hill(x, 60.0f); }, true, 25.0f, 77.0f, 20.0f,
         77.0f, nan},
        {"a 60-high hill, zoomed out: below the far lift threshold", [](float x, float) { return Hill(x, 60.0f); },
         false, 25.0f, 20.0f, 20.0f, 20.0f, nan},
        {"a 320-high hill, zoomed in: the lift flattens above 120",
         [](float x, float) { return Hill(x, 320.0f); }, true, 25.0f,
         120.0f + float(std::pow(197.0, 0.6)) + 20.0f, 20.0f, 120.0f + float(std::pow(197.0, 0.6)) + 20.0f, nan},
        {"ground and focus deep down: the eye kept at 5 before its clearance",
         [](float, float) { return -400.0f; }, true, -300.0f, nan, 0.0f, 0.0f, 25.0f},
        {"highest sample 0 at the eye over lower ground", [](float x, float) { return x > 110.0f ? 0.0f : -40.0f; },
         true, 25.0f, 20.0f, 20.0f, 20.0f, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terrain);
        const auto field = cameratest::MakeHeightfield(81, 81, -200.0f, -200.0f, 400.0f, 400.0f, c.height);
        ASSERT_TRUE(field->IsValid());
        CStrategyCamera view(nullptr);
        view.SetFocusPoint(CMatVector3(0.0f, c.focusHeight, 0.0f), false);
        // Zoom and distance are set together so that the single frame below already runs fully
        // zoomed in instead of starting to glide from 390.
        if (c.zoomedIn) {
            view.zoom = 165.0f;
            view.logical.distance = 165.0f;
        }
        scope.input->Update();
        view.Update(*scope.input, kFrame, true, true, field.get());

        const CMatVector3 eye = EyeOf(view.logical);
        const CMatVector3 raisedEye = EyeOf(view.rendered);
        EXPECT_NEAR(raisedEye.x, eye.x, 1e-3f);
        EXPECT_NEAR(raisedEye.z, eye.z, 1e-3f);
        EXPECT_NEAR(view.rendered.target.x, view.logical.target.x, 1e-4f);
        EXPECT_NEAR(view.rendered.target.z, view.logical.target.z, 1e-4f);
        const float targetRise = view.rendered.target.y - view.logical.target.y;
        if (std::isnan(c.eyeHeight)) {
            EXPECT_NEAR(raisedEye.y - eye.y, c.eyeRise, 2e-3f);
            // Equal limits stand for one exact value. Otherwise the rise must lie strictly between
            // them.
            if (c.targetRiseLow == c.targetRiseHigh) {
                EXPECT_NEAR(targetRise, c.targetRiseLow, 1e-4f);
            } else {
                EXPECT_GT(targetRise, c.targetRiseLow);
                EXPECT_LT(targetRise, c.targetRiseHigh);
            }
        } else {
            // Even ground: the target rises with the eye.
            EXPECT_NEAR(raisedEye.y, c.eyeHeight, 2e-3f);
            EXPECT_NEAR(targetRise, raisedEye.y - eye.y, 2e-3f);
        }
        // The frame draws from the rendered camera.
        CMatMatrix43 matrix;
        view.GetCamera().WriteView(matrix);
        EXPECT_NEAR(matrix.row3.y, raisedEye.y, 1e-3f);
    }
}

TEST(StrategyCameraTerrainTest, TheWalkStopsAtOnceWhenTheStepDoesNotDescendAndReachesTheTargetsHeightOtherwise)
{
    const auto field = cameratest::MakeHeightfield(41, 41, -100.0f, -100.0f, 200.0f, 200.0f,
                                                   [](float x, float z) { return 0.25f * x - 0.1f * z; });
    struct Case {
        const char* walk;
        CMatVector3 eye, target;
        int32_t count;
    };
    // In the descending case each step goes 5 across and 4 down, so ten steps use up the drop of
    // 40. With the sample at the eye that makes 11. Where a step would not descend, only the eye's
    // sample remains.
    const Case cases[] = {
        // 50 across and 40 down: steps of 5 reach the target's height at
        // the tenth.
        {"descending", CMatVector3(50.0f, 45.0f, 0.0f), CMatVector3(0.0f, 5.0f, 0.0f), 11},
        {"level", CMatVector3(50.0f, 5.0f, 0.0f), CMatVector3(0.0f, 5.0f, 0.0f), 1},
        {"rising", CMatVector3(50.0f, 5.0f, 0.0f), CMatVector3(0.0f, 45.0f, 0.0f), 1},
        {"straight down", CMatVector3(10.0f, 90.0f, -20.0f), CMatVector3(10.0f, 5.0f, -20.0f), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        const CStrategyCamera::STerrainSamples samples = CStrategyCamera::SampleTerrain(field.get(), c.eye, c.target);
        EXPECT_EQ(samples.count, c.count);
        // The highest sample must be the one at the eye, so the eye's own position has to be part
        // of the walk: 0.25 * 50 = 12.5 in the first three cases and 2.5 + 2 = 4.5 straight down.
        EXPECT_FLOAT_EQ(samples.highest, field->GetHeight(c.eye.x, c.eye.z)) << "the ground falls toward the target";
    }
    const CStrategyCamera::STerrainSamples descending =
        CStrategyCamera::SampleTerrain(field.get(), CMatVector3(50.0f, 45.0f, 0.0f), CMatVector3(0.0f, 5.0f, 0.0f));
    // Heights 12.5, 11.25, ..., 0: their sum.
    EXPECT_NEAR(descending.sum, 12.5f * 11.0f / 2.0f, 1e-4f);
}

}  // namespace
