// Random numbers. CBaseRandom is the game's generator (MT19937): seeded, and
// replayed from savegames. BaseRand is the C runtime's rand, one state per
// thread, for cosmetic choices. BaseGetClockSeed is the one source of seeds
// taken from the clock, which tests can fix.
#pragma once

#include <cstdint>

class CBaseStreamIn;
class CBaseStreamOut;

class CBaseRandom {
public:
    // 5489 is the reference default seed of MT19937.
    explicit CBaseRandom(uint32_t seed = 5489) { Seed(seed); }

    void Seed(uint32_t seed);
    // Seeds two generators whose first draws come together: their seed
    // tables, whose words each wait for the one before, are filled side by
    // side as far as the first `draws` outputs of each need.
    static void SeedTogether(CBaseRandom& a, uint32_t seedA, CBaseRandom& b, uint32_t seedB, uint32_t draws);
    // The reference MT19937 sequence for the seed.
    uint32_t NextUInt32();
    // True, with the seed, while the generator stands where Seed left it:
    // nothing drawn since (or a state loaded that equals it).
    bool IsFreshlySeeded(uint32_t& seed) const;
    // NextUInt32 x 2^-32: in [0, 1) as a double; a caller that stores it as a
    // float may see 1.0 from the largest draws.
    double NextFloat() { return double(NextUInt32()) * (1.0 / 4294967296.0); }
    float NextFloatRange(float a, float b)
    {
        return float(double(a) + NextFloat() * (double(b) - double(a)));
    }

    // The whole state, so that a restored generator continues the sequence
    // exactly: the 624 words, then the index, each a u32.
    void SaveState(CBaseStreamOut& stream) const;
    // False, leaving the generator as it was, when the stream cannot deliver
    // the state or the index lies beyond 624.
    bool LoadState(CBaseStreamIn& stream);

    static constexpr uint32_t stateSize = 624;
    // The bytes SaveState writes.
    static constexpr uint32_t stateBytes = (stateSize + 1) * 4;

private:
    // A generator that draws only a few numbers need neither the whole seed
    // table nor the whole twist: words are filled from the seed as the twist
    // first needs them, and each word is twisted just before it is output,
    // which gives exactly the sequence of the twist done whole.
    static void FillSeed(uint32_t* words, uint32_t& filled, uint32_t upTo);
    static void TwistWord(uint32_t* words, uint32_t i);
    // The state as the whole twist and the whole seed table would leave it.
    void CompleteState(uint32_t* words) const;

    uint32_t state[stateSize];
    uint32_t index;
    // Words [0, seeded) hold their seed values or later ones.
    uint32_t seeded;
    // Words [index, stateSize) still wait for this round's twist.
    bool twistPending;
};

constexpr int32_t BASE_RAND_MAX = 32767;

// 0..32767 with the classic linear congruential sequence; each thread starts
// with seed 1 until it calls BaseSRand.
int32_t BaseRand();
void BaseSRand(uint32_t seed);

// Four BaseRand draws, each modulo 255 (so no byte is 255), the first in the
// most significant byte.
uint32_t BaseRandomUInt32();
// BaseRandomUInt32 x 2^-32.
float BaseRandomFloat();

// A seed from the processor clock, or the fixed value while one is set.
uint32_t BaseGetClockSeed();
// For tests: every later BaseGetClockSeed answers seed, on every thread.
void BaseFixClockSeed(uint32_t seed);
// For tests that run the whole game: every later BaseGetClockSeed answers
// the next value of a sequence that starts from seed, one step a call on
// any thread, so that a run draws the same seeds however long its frames
// take and however many frames it spends in front of a video.
void BaseSequenceClockSeed(uint32_t seed);
void BaseUnfixClockSeed();
