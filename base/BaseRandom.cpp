#include "base/BaseRandom.h"

#include "base/BaseCRand.h"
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

thread_local CBaseCRand randState(1);

enum EClockSeedSource : uint32_t { kSeedFromClock, kSeedFixed, kSeedSequence };
std::atomic<uint32_t> clockSeedSource{kSeedFromClock};
std::atomic<uint32_t> fixedClockSeed{0};
std::atomic<uint32_t> clockSeedCalls{0};

// Neighbouring steps give unrelated seeds (the 32-bit finaliser of MurmurHash3).
uint32_t MixSeed(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

}  // namespace

void CBaseRandom::Seed(uint32_t seed)
{
    state[0] = seed;
    seeded = 1;
    index = stateSize;
    twistPending = false;
}

void CBaseRandom::SeedTogether(CBaseRandom& a, uint32_t seedA, CBaseRandom& b, uint32_t seedB, uint32_t draws)
{
    a.Seed(seedA);
    b.Seed(seedB);
    // Output k of the first round reads the seed word 397 after it.
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(draws) + middle, stateSize));
    uint32_t wordA = seedA;
    uint32_t wordB = seedB;
    uint32_t i = 1;
    for (; i < end; ++i) {
        wordA = 1812433253u * (wordA ^ (wordA >> 30)) + i;
        wordB = 1812433253u * (wordB ^ (wordB >> 30)) + i;
        a.state[i] = wordA;
        b.state[i] = wordB;
    }
    a.seeded = std::max(i, 1u);
    b.seeded = a.seeded;
}

void CBaseRandom::FillSeed(uint32_t* words, uint32_t& filled, uint32_t upTo)
{
    // The chain stays in a register: every word waits for the one before.
    const uint32_t end = std::min(upTo + 1, stateSize);
    uint32_t i = filled;
    uint32_t word = words[i - 1];
    for (; i < end; ++i) {
        word = 1812433253u * (word ^ (word >> 30)) + i;
        words[i] = word;
    }
    filled = std::max(filled, end);
}

// Word i of a round in the order of the whole twist: the words before it
// are new, the ones after it still old; the last word takes the new first.
void CBaseRandom::TwistWord(uint32_t* words, uint32_t i)
{
    const uint32_t next = i + 1 < stateSize ? i + 1 : 0;
    const uint32_t far = i + middle < stateSize ? i + middle : i + middle - stateSize;
    words[i] = Mix(words[i], words[next], words[far]);
}

void CBaseRandom::CompleteState(uint32_t* words) const
{
    std::copy(state, state + stateSize, words);
    uint32_t filled = seeded;
    FillSeed(words, filled, stateSize - 1);
    if (twistPending) {
        for (uint32_t i = index; i < stateSize; ++i)
            TwistWord(words, i);
    }
}

uint32_t CBaseRandom::NextUInt32()
{
    if (index >= stateSize) {
        index = 0;
        twistPending = true;
    }
    if (twistPending) {
        // The first round reads the seed table up to 397 words ahead.
        if (seeded < stateSize)
            FillSeed(state, seeded, index + middle);
        TwistWord(state, index);
        if (index == stateSize - 1)
            twistPending = false;
    }
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

bool CBaseRandom::IsFreshlySeeded(uint32_t& seed) const
{
    if (index != stateSize || twistPending)
        return false;
    uint32_t words[stateSize];
    CompleteState(words);
    // The seed table of its first word, as Seed would lay it out.
    uint32_t table[stateSize];
    table[0] = words[0];
    uint32_t filled = 1;
    FillSeed(table, filled, stateSize - 1);
    if (!std::equal(words, words + stateSize, table))
        return false;
    seed = words[0];
    return true;
}

void CBaseRandom::SaveState(CBaseStreamOut& stream) const
{
    uint32_t words[stateSize];
    CompleteState(words);
    stream.WriteArray(words, stateSize);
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
    seeded = stateSize;
    twistPending = false;
    return true;
}

int32_t BaseRand()
{
    return randState.Next();
}

void BaseSRand(uint32_t seed)
{
    randState.state = seed;
}

uint32_t BaseRandomUInt32()
{
    return randState.NextUInt32();
}

float BaseRandomFloat()
{
    return randState.NextFloat();
}

uint32_t BaseGetClockSeed()
{
    switch (clockSeedSource.load(std::memory_order_acquire)) {
    case kSeedFixed:
        return fixedClockSeed.load(std::memory_order_relaxed);
    case kSeedSequence:
        return MixSeed(fixedClockSeed.load(std::memory_order_relaxed) +
                       0x9E3779B9u * clockSeedCalls.fetch_add(1, std::memory_order_relaxed));
    default:
        break;
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Both halves, so that seeds taken close together still differ.
    const uint64_t count = uint64_t(now.QuadPart);
    return uint32_t(count) ^ uint32_t(count >> 32);
}

void BaseFixClockSeed(uint32_t seed)
{
    fixedClockSeed.store(seed, std::memory_order_relaxed);
    clockSeedSource.store(kSeedFixed, std::memory_order_release);
}

void BaseSequenceClockSeed(uint32_t seed)
{
    fixedClockSeed.store(seed, std::memory_order_relaxed);
    clockSeedCalls.store(0, std::memory_order_relaxed);
    clockSeedSource.store(kSeedSequence, std::memory_order_release);
}

void BaseUnfixClockSeed()
{
    clockSeedSource.store(kSeedFromClock, std::memory_order_release);
}
