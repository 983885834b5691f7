#include "base/BaseRandom.h"

#include "base/BaseStream.h"
#include "platform/win32/Win32Time.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr uint32_t middle = 397;
constexpr uint32_t matrix = 0x9908B0DFu;
constexpr uint32_t upperMask = 0x80000000u;
constexpr uint32_t lowerMask = 0x7FFFFFFFu;

inline uint32_t Mix(uint32_t upper, uint32_t lower, uint32_t far)
{
    const uint32_t y = (upper & upperMask) | (lower & lowerMask);
    return far ^ (y >> 1) ^ ((0u - (y & 1u)) & matrix);
}

thread_local uint32_t randState = 1;

std::atomic<bool> clockSeedFixed{false};
std::atomic<uint32_t> fixedClockSeed{0};

}  // namespace

void CBaseRandom::Seed(uint32_t seed)
{
    state[0] = seed;
    for (uint32_t i = 1; i < stateSize; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    index = stateSize;
}

void CBaseRandom::Twist()
{
    uint32_t i = 0;
    for (; i < stateSize - middle; ++i)
        state[i] = Mix(state[i], state[i + 1], state[i + middle]);
    for (; i < stateSize - 1; ++i)
        state[i] = Mix(state[i], state[i + 1], state[i + middle - stateSize]);
    state[stateSize - 1] = Mix(state[stateSize - 1], state[0], state[middle - 1]);
    index = 0;
}

uint32_t CBaseRandom::NextUInt32()
{
    if (index >= stateSize)
        Twist();
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void CBaseRandom::SaveState(CBaseStreamOut& stream) const
{
    stream.WriteArray(state, stateSize);
    stream.WriteUInt32(index);
}

bool CBaseRandom::LoadState(CBaseStreamIn& stream)
{
    if (!BaseReadCheckedSpace(stream, stateBytes))
        return false;
    uint32_t words[stateSize];
    uint32_t storedIndex = 0;
    stream.ReadArray(words, stateSize);
    stream.ReadUInt32(storedIndex);
    // An index past 624 is no state this generator can reach.
    if (storedIndex > stateSize)
        return false;
    std::copy(words, words + stateSize, state);
    index = storedIndex;
    return true;
}

int32_t BaseRand()
{
    randState = randState * 214013u + 2531011u;
    return int32_t((randState >> 16) & 0x7FFFu);
}

void BaseSRand(uint32_t seed)
{
    randState = seed;
}

uint32_t BaseRandomUInt32()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | uint32_t(BaseRand() % 255);
    return value;
}

float BaseRandomFloat()
{
    return float(double(BaseRandomUInt32()) * (1.0 / 4294967296.0));
}

uint32_t BaseGetClockSeed()
{
    if (clockSeedFixed.load(std::memory_order_acquire))
        return fixedClockSeed.load(std::memory_order_relaxed);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Both halves, so that seeds taken close together still differ.
    const uint64_t count = uint64_t(now.QuadPart);
    return uint32_t(count) ^ uint32_t(count >> 32);
}

void BaseFixClockSeed(uint32_t seed)
{
    fixedClockSeed.store(seed, std::memory_order_relaxed);
    clockSeedFixed.store(true, std::memory_order_release);
}

void BaseUnfixClockSeed()
{
    clockSeedFixed.store(false, std::memory_order_release);
}
