// The frame timer: measures the time between frames with the performance
// counter and smooths it over the last five frames. Everything that advances
// with time reads GetFrameTime as its step.
#pragma once

#include "base/BaseSingletonHolder.h"

#include <cstdint>

// Where the timer reads the counter. The default is the performance counter;
// tests install a counter of their own so that frame times come out exact.
class CBaseTimerClock {
public:
    virtual ~CBaseTimerClock() = default;
    virtual uint64_t ReadCounter() const;
    // Counts per second.
    virtual uint64_t ReadFrequency() const;
};

class CBaseTimer : public CBaseSingletonHolder<CBaseTimer> {
public:
    static constexpr int32_t kHistoryLength = 5;

    // The clock read from now on (the frequency when a timer is made); null
    // restores the performance counter. The clock must outlive its use.
    static void SetClock(const CBaseTimerClock* clock);

    // The counter in seconds, for measurements; does not change the timer.
    double GetTime() const;

    // Once per frame, from the main loop.
    void Update();

    // The smoothed frame time in seconds, the step everything advances by.
    float GetFrameTime() const { return frameTimeF; }
    // The sum of all frame times since the timer was made.
    float GetTotalTime() const { return totalTime; }

private:
    friend class CBaseSingletonHolder<CBaseTimer>;

    CBaseTimer();
    ~CBaseTimer() override = default;

    bool firstUpdate = true;
    uint64_t lastCounter = 0;
    double secondsPerTick = 0.0;
    double frameTime = 0.0;
    // Oldest first; the zeros of construction count in the mean, so the frame
    // time ramps up over the first frames.
    double recentDeltas[kHistoryLength] = {};
    float totalTime = 0.0f;
    float frameTimeF = 0.0f;
    // A frame after a stall (loading, a breakpoint, dragging the window)
    // counts at most this long.
    double maxDelta = 1.0;
};
