// Profiled sections timed by a counter that the test moves by hand.
#include "base/BaseProfiler.h"
#include "base/BaseTimer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Times named profiler sections with a hand-moved clock, so that the expected durations are exact
// and no test has to wait. The clock counts 1000 per second and starts at 100000, which the timer
// reports as 100.0 seconds. The fixture installs it and then destroys the timer and profiler
// singletons, so each test begins without old sections. A test then alternates Begin,
// StepMilliseconds and End and checks the seconds that End returns.
class CManualClock : public CBaseTimerClock {
public:
    uint64_t ReadCounter() const override { return counter; }
    uint64_t ReadFrequency() const override { return 1000; }

    uint64_t counter = 100000;  // milliseconds
};

class BaseProfilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CBaseTimer::SetClock(&clock);
        CBaseTimer::GetInstance()->DestroyInstance();
        CBaseProfiler::GetInstance()->DestroyInstance();
        // Fetched only after the old instance is destroyed; a pointer taken earlier would dangle.
        profiler = CBaseProfiler::GetInstance();
    }
    // The clock is a member of the fixture and dies with it, so the timer has to let go of it
    // here.
    void TearDown() override
    {
        CBaseProfiler::GetInstance()->DestroyInstance();
        CBaseTimer::GetInstance()->DestroyInstance();
        CBaseTimer::SetClock(nullptr);
    }

    void StepMilliseconds(uint64_t milliseconds) { clock.counter += milliseconds; }

    CManualClock clock;
    CBaseProfiler* profiler = nullptr;
};

TEST_F(BaseProfilerTest, EndAddsTheTimeSinceBegin)
{
    profiler->Begin("frame");
    const SBaseProfileSection* section = profiler->FindSection("frame");
    ASSERT_NE(nullptr, section);
    EXPECT_DOUBLE_EQ(100.0, section->startTime);
    EXPECT_EQ(1, section->active);
    StepMilliseconds(250);
    EXPECT_FLOAT_EQ(0.25f, float(profiler->End("frame")));
}

TEST_F(BaseProfilerTest, EndOfAnUnknownNameIsZeroAndCreatesNothing)
{
    EXPECT_EQ(0.0, profiler->End("never begun"));
    EXPECT_EQ(nullptr, profiler->FindSection("never begun"));
}

TEST_F(BaseProfilerTest, EachEndCountsFromTheSameBegin)
{
    profiler->Begin("load");
    StepMilliseconds(100);
    // Compared as float because subtracting times near 100 s leaves small rounding errors in the
    // double.
    EXPECT_FLOAT_EQ(0.1f, float(profiler->End("load")));
    StepMilliseconds(100);
    EXPECT_FLOAT_EQ(0.3f, float(profiler->End("load"))) << "0.1 s, then 0.2 s from the same start";
}

TEST_F(BaseProfilerTest, BeginRestartsTheSum)
{
    profiler->Begin("load");
    StepMilliseconds(500);
    profiler->End("load");
    // Drops the 0.5 s already summed; without that the last End would give 0.625.
    profiler->Begin("load");
    StepMilliseconds(125);
    EXPECT_FLOAT_EQ(0.125f, float(profiler->End("load")));
}

TEST_F(BaseProfilerTest, SectionsAreKeptApartByName)
{
    profiler->Begin("outer");
    StepMilliseconds(100);
    profiler->Begin("inner");
    StepMilliseconds(50);
    EXPECT_FLOAT_EQ(0.05f, float(profiler->End("inner")));
    EXPECT_FLOAT_EQ(0.15f, float(profiler->End("outer")));
}

TEST_F(BaseProfilerTest, PausedTimeDoesNotCount)
{
    profiler->Begin("update");
    StepMilliseconds(100);
    profiler->SetPaused(true);
    EXPECT_EQ(0.0, profiler->End("update")) << "while paused the start moves forward instead";
    StepMilliseconds(400);
    EXPECT_EQ(0.0, profiler->End("update"));
    profiler->Begin("other");
    EXPECT_EQ(nullptr, profiler->FindSection("other")) << "Begin does nothing while paused";

    profiler->SetPaused(false);
    StepMilliseconds(50);
    // The section began at 100.0, and the End calls while paused moved its start to 100.1 and then
    // to 100.5. Only the 50 ms after the pause remain; with the old start the result would be
    // 0.55.
    EXPECT_FLOAT_EQ(0.05f, float(profiler->End("update")));
}

}  // namespace
