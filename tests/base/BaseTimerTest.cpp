// The frame timer over a counter that the test moves by hand.
#include "base/BaseTimer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class CManualClock : public CBaseTimerClock {
public:
    uint64_t ReadCounter() const override { return counter; }
    uint64_t ReadFrequency() const override { return frequency; }

    uint64_t counter = 5000000000u;
    uint64_t frequency = 1000000000u;  // nanoseconds, as the counter is here
};

class BaseTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CBaseTimer::SetClock(&clock);
        timer = NewTimer();
    }
    void TearDown() override
    {
        CBaseTimer::GetInstance()->DestroyInstance();
        CBaseTimer::SetClock(nullptr);
    }

    // A fresh timer that reads the frequency of the clock as it is now.
    static CBaseTimer* NewTimer()
    {
        CBaseTimer::GetInstance()->DestroyInstance();
        return CBaseTimer::GetInstance();
    }

    void Step(double seconds) { clock.counter += uint64_t(seconds * 1e9 + 0.5); }

    CManualClock clock;
    CBaseTimer* timer = nullptr;
};

TEST_F(BaseTimerTest, TheFirstUpdateCountsNoTime)
{
    Step(7.0);  // however long before the first frame
    timer->Update();
    EXPECT_EQ(0.0f, timer->GetFrameTime());
    EXPECT_EQ(0.0f, timer->GetTotalTime());
}

TEST_F(BaseTimerTest, FrameTimeIsTheMeanOfTheLastFiveDeltas)
{
    timer->Update();
    // The zeros of construction count until five frames have passed.
    const float expected[] = {0.002f, 0.004f, 0.006f, 0.008f, 0.010f, 0.010f, 0.010f};
    float total = 0.0f;
    for (float frameTime : expected) {
        Step(0.010);
        timer->Update();
        EXPECT_FLOAT_EQ(frameTime, timer->GetFrameTime());
        total += frameTime;
    }
    EXPECT_NEAR(total, timer->GetTotalTime(), 1e-6f);
}

TEST_F(BaseTimerTest, ALongGapCountsAsOneSecond)
{
    timer->Update();
    Step(3.0);
    timer->Update();
    EXPECT_FLOAT_EQ(0.2f, timer->GetFrameTime()) << "1 second of the 3 enters the history";
    Step(0.010);
    timer->Update();
    EXPECT_FLOAT_EQ(0.202f, timer->GetFrameTime());
    for (int i = 0; i < 3; ++i) {
        Step(0.010);
        timer->Update();
    }
    EXPECT_FLOAT_EQ(0.208f, timer->GetFrameTime());
    Step(0.010);
    timer->Update();
    EXPECT_FLOAT_EQ(0.010f, timer->GetFrameTime()) << "the clamped second has left the history";
}

TEST_F(BaseTimerTest, ExactlyOneSecondIsKept)
{
    timer->Update();
    Step(1.0);
    timer->Update();
    EXPECT_FLOAT_EQ(0.2f, timer->GetFrameTime());
}

TEST_F(BaseTimerTest, GetTimeIsTheCounterInSecondsAndLeavesTheTimerAlone)
{
    clock.frequency = 1000;
    timer = NewTimer();
    clock.counter = 2500;
    EXPECT_DOUBLE_EQ(2.5, timer->GetTime());
    timer->Update();
    clock.counter = 2520;
    EXPECT_DOUBLE_EQ(2.52, timer->GetTime());
    timer->Update();
    EXPECT_FLOAT_EQ(0.004f, timer->GetFrameTime()) << "GetTime did not move the last counter";
}

TEST_F(BaseTimerTest, AClockWithoutFrequencyReadsZero)
{
    clock.frequency = 0;
    timer = NewTimer();
    EXPECT_EQ(0.0, timer->GetTime());
    timer->Update();
    Step(1.0);
    timer->Update();
    EXPECT_EQ(0.0f, timer->GetFrameTime());
}

TEST(BaseTimer, ThePerformanceCounterRuns)
{
    CBaseTimer::SetClock(nullptr);
    CBaseTimer* timer = CBaseTimer::GetInstance();
    const double first = timer->GetTime();
    const double second = timer->GetTime();
    EXPECT_LT(0.0, first);
    EXPECT_LE(first, second);
    timer->DestroyInstance();
}

}  // namespace
