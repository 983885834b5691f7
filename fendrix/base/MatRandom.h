// The effect library's random numbers: a raw generator with one state per
// thread (the classic linear congruential sequence, 0..32767, state 1 until
// seeded) and CMatRandom, which turns raw draws into words, ranges and
// fractions. All CMatRandom objects on a thread share that thread's state.
#pragma once

#include <cstdint>

void MatRandSeed(uint32_t seed);
int32_t MatRand();

class CMatRandom {
public:
    CMatRandom() = default;

    // Reseeds the raw generator with first; second is kept and never drawn from.
    CMatRandom& Seed(uint32_t first, uint32_t second);

    // Four draws, each modulo 255, the first in the top byte: no byte is
    // ever 0xFF, so the largest value is 0xFEFEFEFE.
    uint32_t GetUInt32();
    int32_t GetInt32() { return int32_t(GetUInt32()); }
    // a + floor(u (b - a) / 2^32): [a, b) for b > a, a for b = a.
    int32_t GetIntRange(int32_t a, int32_t b);
    uint32_t GetUIntRange(uint32_t a, uint32_t b);
    // GetInt32 x 2^-32: [-0.5, 0.5).
    float GetSignedFraction();
    // GetUInt32 x 2^-32: [0, 0.99607843].
    float GetFraction();
    void Skip(uint32_t count);

    // The steps from one word to a result, apart for the edge cases.
    static int32_t IntRangeFromWord(int32_t a, int32_t b, uint32_t word);
    static uint32_t UIntRangeFromWord(uint32_t a, uint32_t b, uint32_t word);
    static float SignedFractionFromWord(uint32_t word);
    static float FractionFromWord(uint32_t word);

    uint32_t GetSeed() const { return seed; }
    uint32_t GetSecondSeed() const { return secondSeed; }

private:
    uint32_t seed = 0;
    uint32_t secondSeed = 0;
};
