#include "base/BaseTimer.h"

#include "platform/win32/Win32Time.h"

namespace {

const CBaseTimerClock performanceCounter;
const CBaseTimerClock* activeClock = &performanceCounter;

}  // namespace

uint64_t CBaseTimerClock::ReadCounter() const
{
    LARGE_INTEGER count;
    if (!QueryPerformanceCounter(&count))
        return 0;
    return uint64_t(count.QuadPart);
}

uint64_t CBaseTimerClock::ReadFrequency() const
{
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 0;
    return uint64_t(frequency.QuadPart);
}

void CBaseTimer::SetClock(const CBaseTimerClock* newClock)
{
    activeClock = newClock != nullptr ? newClock : &performanceCounter;
}

CBaseTimer::CBaseTimer()
{
    const uint64_t frequency = activeClock->ReadFrequency();
    // Without a frequency every time reads as 0 rather than infinite.
    secondsPerTick = frequency != 0 ? 1.0 / double(frequency) : 0.0;
}

double CBaseTimer::GetTime() const
{
    return double(activeClock->ReadCounter()) * secondsPerTick;
}

void CBaseTimer::Update()
{
    const uint64_t counter = activeClock->ReadCounter();
    if (firstUpdate) {
        lastCounter = counter;
        firstUpdate = false;
    }
    double delta = double(counter - lastCounter) * secondsPerTick;
    lastCounter = counter;
    if (delta > maxDelta)
        delta = maxDelta;

    double sum = 0.0;
    for (int32_t i = 0; i + 1 < kHistoryLength; ++i) {
        recentDeltas[i] = recentDeltas[i + 1];
        sum += recentDeltas[i];
    }
    recentDeltas[kHistoryLength - 1] = delta;
    sum += delta;

    frameTime = sum * 0.2;
    frameTimeF = float(frameTime);
    totalTime += frameTimeF;
}
