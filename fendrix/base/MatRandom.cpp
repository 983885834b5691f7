/*
 * Draws 15-bit numbers from one thread-local state and builds 32-bit words, ranges and fractions
 * from them. The Get functions draw a word and pass it to the matching FromWord function, which is
 * pure arithmetic. Reseeding through one object changes what the others on the thread draw next.
 */
#include "fendrix/base/MatRandom.h"

namespace {

thread_local uint32_t randState = 1;

constexpr float kTwoToMinus32 = 2.3283064e-10f;

}  // namespace

void MatRandSeed(uint32_t seed)
{
    randState = seed;
}

int32_t MatRand()
{
    randState = randState * 214013u + 2531011u;
    // Bits 16 to 30 of the state form the result. From state 1 the new state is 2745024, and the
    // draw is 41.
    return int32_t((randState >> 16) & 0x7FFFu);
}

CMatRandom& CMatRandom::Seed(uint32_t first, uint32_t second)
{
    seed = first;
    secondSeed = second;
    MatRandSeed(first);
    return *this;
}

uint32_t CMatRandom::GetUInt32()
{
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        value |= uint32_t(MatRand() % 255);
        value <<= 8;
    }
    return value | uint32_t(MatRand() % 255);
}

int32_t CMatRandom::IntRangeFromWord(int32_t a, int32_t b, uint32_t word)
{
    // The difference wraps as a 32-bit value and widens with its sign; the
    // product wraps modulo 2^64.
    const uint64_t difference = uint64_t(int64_t(int32_t(uint32_t(b) - uint32_t(a))));
    // With a = 10, b = 20 and word 0x80000000 the high half is 5, giving 15. With b = 0 it is -5,
    // giving 5.
    const uint64_t product = difference * uint64_t(word);
    return int32_t(uint32_t(a) + uint32_t(product >> 32));
}

uint32_t CMatRandom::UIntRangeFromWord(uint32_t a, uint32_t b, uint32_t word)
{
    const uint64_t product = uint64_t(word) * uint64_t(b - a);
    return a + uint32_t(product >> 32);
}

float CMatRandom::SignedFractionFromWord(uint32_t word)
{
    return float(int32_t(word)) * kTwoToMinus32;
}

float CMatRandom::FractionFromWord(uint32_t word)
{
    return float(word) * kTwoToMinus32;
}

int32_t CMatRandom::GetIntRange(int32_t a, int32_t b)
{
    return IntRangeFromWord(a, b, GetUInt32());
}

uint32_t CMatRandom::GetUIntRange(uint32_t a, uint32_t b)
{
    return UIntRangeFromWord(a, b, GetUInt32());
}

float CMatRandom::GetSignedFraction()
{
    return SignedFractionFromWord(GetUInt32());
}

float CMatRandom::GetFraction()
{
    return FractionFromWord(GetUInt32());
}

void CMatRandom::Skip(uint32_t count)
{
    // A skipped word advances the state by four raw draws.
    for (uint32_t i = 0; i < count; ++i)
        GetUInt32();
}
