// The camera cuts: the shot's slow motion and its blend of the rendered
// camera from behind the shooter to the line of fire, the events that ask
// for an automatic pause, and the pauses held back in a level's first
// seconds and kept apart.
#include "game/CameraCuts.h"

#include "game/StrategyCamera.h"
#include "logic/tactical/PlayerEvent.h"
#include "math/MatScalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Game::Kv::CCameraCutController;
using Game::Kv::CStrategyCamera;
using Logic::Kv::CPlayerEvent;

// Returns by value what GetEyePosition writes through its parameter, so an eye position can stand
// inside an expression.
CMatVector3 EyeOf(const CCamTarget& camera)
{
    CMatVector3 eye;
    camera.GetEyePosition(eye);
    return eye;
}

// Compares the three components one by one, so a failure names the axis. A tolerance of 0.0f asks
// for equal values.
void ExpectNear(const CMatVector3& actual, const CMatVector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(CameraCutsTest, StartsWithTheShotCameraOnNoShotAndRunOutCooldowns)
{
    const CCameraCutController cuts;
    // A new controller has the shot camera switched on, and both cooldowns stand below zero, which
    // holds nothing back.
    EXPECT_EQ(cuts.flags, CCameraCutController::kFlagShotCamera);
    EXPECT_FALSE(cuts.IsShotActive());
    EXPECT_EQ(cuts.GetTimeScale(), 1.0f);
    EXPECT_EQ(cuts.shotCooldown, -1.0f);
    EXPECT_EQ(cuts.pauseCooldown, -1.0f);
    for (const uint8_t flag : cuts.pauseFlags)
        EXPECT_EQ(flag, 0);
}

TEST(CameraCutsTest, AShotSlowsTheGameFromStillToNormalAndEndsAfterFourSeconds)
{
    // Up a slope and off the axes.
    const CMatVector3 shooter(10.0f, 2.0f, -5.0f);
    const CMatVector3 target(70.0f, 8.0f, 35.0f);
    CStrategyCamera camera(nullptr);
    CCameraCutController cuts;
    cuts.StartShot(shooter, target);
    EXPECT_TRUE(cuts.IsShotActive());
    EXPECT_EQ(cuts.shot.duration, 4.0f);

    // From behind the shooter, 40 back along the line of fire and 50 up,
    // toward a point 20 ahead of him.
    const float length = std::sqrt(60.0f * 60.0f + 40.0f * 40.0f);
    // The line of fire flattened to the ground and scaled to length 1: (60, 40) / 72.11 gives
    // about (0.832, 0.555). The climb of 6 from shooter to target is left out, so the offsets
    // along it stay level.
    const CMatVector3 ahead(60.0f / length, 0.0f, 40.0f / length);
    ExpectNear(EyeOf(cuts.shot.start),
               CMatVector3(shooter.x - 40.0f * ahead.x, shooter.y + 50.0f, shooter.z - 40.0f * ahead.z), 1e-3f);
    ExpectNear(cuts.shot.start.target,
               CMatVector3(shooter.x + 20.0f * ahead.x, shooter.y + 26.5f, shooter.z + 20.0f * ahead.z), 1e-4f);
    EXPECT_FLOAT_EQ(cuts.shot.start.fieldOfView, 60.0f * MatPi / 180.0f);
    // Along the line of fire: looking at the target from the shooter's side,
    // 80 away and raised.
    ExpectNear(cuts.shot.end.target, target, 0.0f);
    EXPECT_FLOAT_EQ(cuts.shot.end.distance, 80.0f);
    // 0.3 of a quarter turn is a pitch of 27 degrees.
    EXPECT_FLOAT_EQ(cuts.shot.end.pitch, 0.3f * MatHalfPi);
    EXPECT_FLOAT_EQ(cuts.shot.end.fieldOfView, 70.0f * MatPi / 180.0f);
    const CMatVector3 endEye = EyeOf(cuts.shot.end);
    // The product measures how far the eye lies beyond the target along the line of fire. A
    // negative value puts it on the shooter's side.
    EXPECT_LT((endEye.x - target.x) * ahead.x + (endEye.z - target.z) * ahead.z, 0.0f);

    // A copy, because Update overwrites the rendered camera and the blend below is measured from
    // where it stood before the shot.
    const CCamTarget before = camera.rendered;
    struct Step {
        float dt;
        float timeScale;
    };
    // Real time 0, 0.2, 2.0, 3.6 and 4.01 s.
    const Step steps[] = {{0.0f, 0.0f}, {0.2f, 3.7886e-5f}, {1.8f, 0.25f}, {1.6f, 0.95173f}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.dt);
        // Update returns true when the game should pause, which must not happen during a shot.
        EXPECT_FALSE(cuts.Update(camera, step.dt));
        EXPECT_TRUE(cuts.IsShotActive());
        // The tolerance is a thousandth of the expected value, since the scales run from almost
        // nothing to almost 1. The added 1e-9 leaves some room where zero is expected.
        EXPECT_NEAR(cuts.GetTimeScale(), step.timeScale, step.timeScale * 1e-3f + 1e-9f);
        // The field of view must reach the scene camera too, and unchanged.
        EXPECT_EQ(camera.GetCamera().fieldOfView, camera.rendered.fieldOfView);
        if (step.dt == 0.0f) {
            // The view has not begun to blend.
            ExpectNear(camera.rendered.target, before.target, 1e-5f);
            EXPECT_FLOAT_EQ(camera.rendered.distance, before.distance);
        } else if (step.dt == 0.2f) {
            // Still on the start of the path, most of the way into the view.
            const float c = 1.0f - std::pow(0.5f, 3.0f);
            EXPECT_NEAR(camera.rendered.distance,
                        before.distance + (cuts.shot.start.distance - before.distance) * c, 1e-2f);
            EXPECT_NEAR(camera.rendered.fieldOfView,
                        before.fieldOfView + (cuts.shot.start.fieldOfView - before.fieldOfView) * c, 1e-5f);
        } else if (step.dt == 1.8f) {
            // Whole view, part way down the path.
            const float b = std::sin(0.45f * 1.5384616f * MatHalfPi);
            EXPECT_NEAR(camera.rendered.fieldOfView,
                        cuts.shot.start.fieldOfView + (cuts.shot.end.fieldOfView - cuts.shot.start.fieldOfView) * b,
                        1e-5f);
            ExpectNear(camera.rendered.target,
                       CMatVector3(cuts.shot.start.target.x + (target.x - cuts.shot.start.target.x) * b,
                                   cuts.shot.start.target.y + (target.y - cuts.shot.start.target.y) * b,
                                   cuts.shot.start.target.z + (target.z - cuts.shot.start.target.z) * b),
                       1e-3f);
        }
    }
    const float shotCooldown = cuts.shotCooldown;
    EXPECT_EQ(shotCooldown, -1.0f) << "the cooldown rests while the shot runs";
    // Brings the shot to 4.01 s, just past its duration.
    EXPECT_FALSE(cuts.Update(camera, 0.41f));
    EXPECT_FALSE(cuts.IsShotActive());
    EXPECT_EQ(cuts.GetTimeScale(), 1.0f);
    // The frame that ends the shot already counts in full against the cooldown: -1 - 0.41.
    EXPECT_FLOAT_EQ(cuts.shotCooldown, -1.41f);
}

TEST(CameraCutsTest, KnownEventsGiveTheLastPauseIndexAndQueueOnlyWhatThePlayerSwitchedOn)
{
    const CMatVector3 a(3.0f, 1.0f, -7.0f);
    const CMatVector3 b(-12.0f, 0.5f, 40.0f);
    const CMatVector3 c(55.0f, 2.0f, 9.0f);
    struct Case {
        const char* events;
        std::vector<CPlayerEvent> list;
        std::vector<int32_t> flagsOn;
        // The pause index of the last event that has one, whether or not its flag is on; 22 when
        // there is none.
        int32_t result;
        std::vector<std::pair<int32_t, CMatVector3>> queued;
        std::vector<CMatVector3> heard;
    };
    // In the first case 8 maps to index 1 and 13 to index 0, while 99 maps to nothing. The result
    // is therefore 0, from the 13, but the queue holds index 1 alone because no other flag is on.
    // In the case with 9, that event stores its position as heard and leaves the result at 6,
    // although it comes last.
    const Case cases[] = {
        {"8, 13, 99 with flag 1", {{8, a, 0.0f}, {13, b, 0.0f}, {99, c, 0.0f}}, {1}, 0, {{1, a}}, {}},
        {"8, 13, 99 with all flags clear", {{8, a, 0.0f}, {13, b, 0.0f}, {99, c, 0.0f}}, {}, 0, {}, {}},
        {"none known", {{99, a, 0.0f}, {2, b, 0.0f}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 22, {}, {}},
        {"21 then 6", {{21, a, 0.0f}, {6, b, 0.0f}}, {10}, 8, {{10, a}}, {}},
        {"6 then 21", {{6, a, 0.0f}, {21, b, 0.0f}}, {8, 10}, 10, {{8, a}, {10, b}}, {}},
        {"16 and 17 share an index", {{16, a, 0.0f}, {17, c, 0.0f}}, {3}, 3, {{3, a}, {3, c}}, {}},
        {"heard enemies kept, not paused for", {{9, a, 0.0f}, {1, b, 0.0f}, {9, c, 0.0f}}, {6, 9}, 6, {{6, b}},
         {a, c}},
        {"4 killed", {{4, c, 0.0f}}, {7}, 7, {{7, c}}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.events);
        // Each case needs a new controller, since the queue carries over from one collect call to
        // the next.
        CCameraCutController cuts;
        for (const int32_t index : test.flagsOn)
            cuts.pauseFlags[index] = 1;
        EXPECT_EQ(cuts.CollectPlayerEvents(test.list), test.result);
        // The sizes must agree before the loop indexes both lists, so a mismatch ends the test
        // here.
        ASSERT_EQ(cuts.pauseQueue.size(), test.queued.size());
        for (size_t i = 0; i < test.queued.size(); ++i) {
            EXPECT_EQ(cuts.pauseQueue[i].index, test.queued[i].first);
            ExpectNear(cuts.pauseQueue[i].position, test.queued[i].second, 0.0f);
        }
        ASSERT_EQ(cuts.heardPositions.size(), test.heard.size());
        for (size_t i = 0; i < test.heard.size(); ++i)
            ExpectNear(cuts.heardPositions[i], test.heard[i], 0.0f);
    }
}

TEST(CameraCutsTest, PausesWaitForTheQuietStartThenReleaseEverythingTogetherAndKeepTwoSecondsApart)
{
    const CMatVector3 first(30.0f, 4.0f, -22.0f);
    const CMatVector3 second(-8.0f, 1.5f, 61.0f);
    const CMatVector3 third(17.0f, 0.0f, 5.0f);
    CStrategyCamera camera(nullptr);
    CCameraCutController cuts;
    // Event 8 maps to index 1, so this flag lets the three sightings into the queue.
    cuts.pauseFlags[1] = 1;
    const std::vector<CPlayerEvent> seen1{{8, first, 0.0f}};
    const std::vector<CPlayerEvent> seen2{{8, second, 0.0f}};
    const std::vector<CPlayerEvent> seen3{{8, third, 0.0f}};

    const float dt = 0.3f;
    std::vector<float> pauses;
    bool queuedThird = false;
    for (int32_t frame = 1; frame * dt <= 20.0f + 1e-3f; ++frame) {
        const float now = float(frame) * dt;
        // The time is matched with a tolerance because multiples of 0.3 are not exact. Frame 10
        // collects the first sighting and frame 27 the second, both well inside the first 12
        // seconds.
        if (std::fabs(now - 3.0f) < 1e-3f)
            cuts.CollectPlayerEvents(seen1);
        if (std::fabs(now - 8.1f) < 1e-3f)
            cuts.CollectPlayerEvents(seen2);
        if (!cuts.Update(camera, dt))
            continue;
        pauses.push_back(cuts.levelTime);
        if (pauses.size() == 1) {
            // One pause takes both waiting requests, in the order they came, and empties the
            // queue.
            ASSERT_EQ(cuts.batch.size(), 2u);
            ExpectNear(cuts.batch[0].position, first, 0.0f);
            ExpectNear(cuts.batch[1].position, second, 0.0f);
            EXPECT_TRUE(cuts.pauseQueue.empty());
            // The camera glides to the oldest request.
            ExpectNear(camera.focusPoint, first, 0.0f);
            // The focus is set in this frame, but the logical camera has not moved toward it yet,
            // so the view does not jump.
            EXPECT_EQ(camera.logical.target.x, 0.0f);
            // Another one right away waits for the cooldown.
            cuts.CollectPlayerEvents(seen3);
            queuedThird = true;
        }
    }
    ASSERT_TRUE(queuedThird);
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_GT(pauses[0], 12.0f);
    EXPECT_LE(pauses[0], 12.0f + dt + 1e-3f) << "the first frame past 12 s";
    // Two seconds are not a whole number of 0.3 s frames: the pause falls on the first frame past
    // them, at most one dt late.
    EXPECT_GE(pauses[1] - pauses[0], 2.0f);
    EXPECT_LE(pauses[1] - pauses[0], 2.0f + dt + 1e-3f);
    // The new batch replaces the old one; the two earlier requests are gone.
    ASSERT_EQ(cuts.batch.size(), 1u);
    ExpectNear(camera.focusPoint, third, 0.0f);
}

TEST(CameraCutsTest, NoPauseWhileAShotRunsAndALevelStartResetsTheClocksAndTheHeard)
{
    CStrategyCamera camera(nullptr);
    CCameraCutController cuts;
    cuts.pauseFlags[0] = 1;
    // Well past the quiet start, so the shot is the one thing left that can hold the pause back.
    cuts.levelTime = 30.0f;
    const std::vector<CPlayerEvent> events{{13, CMatVector3(1.0f, 2.0f, 3.0f), 0.0f},
                                           {9, CMatVector3(4.0f, 5.0f, 6.0f), 0.0f}};
    cuts.CollectPlayerEvents(events);
    cuts.StartShot(CMatVector3(0.0f, 0.0f, 0.0f), CMatVector3(10.0f, 0.0f, 0.0f));
    EXPECT_FALSE(cuts.Update(camera, 1.0f));
    // The request is kept while the shot runs, not dropped.
    EXPECT_EQ(cuts.pauseQueue.size(), 1u);
    cuts.EndShot();
    // With the shot ended early the waiting pause comes on the next update. It also starts the
    // pause cooldown, which gives the reset below something to clear.
    EXPECT_TRUE(cuts.Update(camera, 0.1f));

    // A value that would still be holding shots back, so the check for -1 shows a real reset.
    cuts.shotCooldown = 6.0f;
    cuts.PrepareForLevel();
    EXPECT_EQ(cuts.levelTime, 0.0f);
    EXPECT_EQ(cuts.shotCooldown, -1.0f);
    EXPECT_EQ(cuts.pauseCooldown, -1.0f);
    EXPECT_TRUE(cuts.heardPositions.empty());
    // Preparing a level leaves the shot camera switched on.
    EXPECT_EQ(cuts.flags, CCameraCutController::kFlagShotCamera);
}

}  // namespace
