// The effect library's generator: the classic sequence per thread, words
// made of four draws modulo 255, ranges and fractions built on them, and
// one state shared by every CMatRandom of a thread.
#include "fendrix/base/MatRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Runs the body on a thread of its own, whose state starts at 1.
template <class Body>
void OnFreshThread(Body body)
{
    std::thread thread(body);
    thread.join();
}

// The raw draws that one GetUInt32 takes, put together by hand.
uint32_t WordFromRawDraws()
{
    uint32_t bytes[4];
    for (uint32_t& byte : bytes)
        byte = uint32_t(MatRand() % 255);
    return (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

TEST(MatRand, StartsAtStateOneOnEveryThreadAndReseeds)
{
    std::vector<int32_t> first;
    OnFreshThread([&] {
        first.push_back(MatRand());
        first.push_back(MatRand());
        MatRandSeed(0);
        first.push_back(MatRand());
    });
    EXPECT_EQ((std::vector<int32_t>{41, 18467, 38}), first);
    // Seeding here does not reach another thread.
    MatRandSeed(12345);
    int32_t other = 0;
    OnFreshThread([&] { other = MatRand(); });
    EXPECT_EQ(41, other);
}

TEST(CMatRandom, WordsAreFourDrawsModulo255TopByteFirst)
{
    CMatRandom random;
    for (uint32_t seed : {0u, 1u, 0xA2F42F08u}) {
        MatRandSeed(seed);
        std::vector<uint32_t> expected;
        for (int i = 0; i < 100; ++i)
            expected.push_back(WordFromRawDraws());
        random.Seed(seed, 0);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(expected[i], random.GetUInt32()) << "seed " << seed << " word " << i;
    }
}

TEST(CMatRandom, NoByteIsEver0xFFAndRangesStopShortOfTheirEnd)
{
    CMatRandom random;
    random.Seed(7, 0);
    bool saw253 = false;
    for (int i = 0; i < 200000; ++i) {
        const uint32_t word = random.GetUInt32();
        for (int shift = 0; shift < 32; shift += 8)
            ASSERT_NE(0xFFu, (word >> shift) & 0xFFu) << std::hex << word;
        const int32_t byteRange = random.GetIntRange(0, 255);
        ASSERT_GE(byteRange, 0);
        ASSERT_LE(byteRange, 253) << "(0, 255) never reaches 254";
        saw253 = saw253 || byteRange == 253;
        const int32_t small = random.GetIntRange(0, 4);
        ASSERT_GE(small, 0);
        ASSERT_LE(small, 3);
    }
    EXPECT_TRUE(saw253);
}

TEST(CMatRandom, RangesScaleTheWordIntoTheDifference)
{
    struct SCase {
        int32_t a;
        int32_t b;
        uint32_t word;
        int32_t expected;
    };
    // a + floor(word * (b - a) / 2^32), the difference taken with its sign.
    const SCase cases[] = {
        {5, 5, 0xFEFEFEFEu, 5},
        {0, 255, 0xFEFEFEFEu, 253},
        {0, 4, 0xFEFEFEFEu, 3},
        {0, 255, 0x80000000u, 127},
        {-10, 10, 0x40000000u, -5},
        {5, 0, 0x80000000u, 2},  // a falling range lands in (b, a]
        {5, 0, 0x00000001u, 4},
        {5, 0, 0u, 5},
        {0x7FFFFFF0, -0x7FFFFFF0, 0x80000000u, INT32_MIN},  // the difference wraps to +32, the sum too
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, CMatRandom::IntRangeFromWord(c.a, c.b, c.word))
            << c.a << ".." << c.b << " word " << std::hex << c.word;
    EXPECT_EQ(10u + 0x7Fu, CMatRandom::UIntRangeFromWord(10, 10 + 0x100, 0x7FFFFFFFu));
    EXPECT_EQ(0xFEFEFEFEu, CMatRandom::UIntRangeFromWord(0, 0xFFFFFFFFu, 0xFEFEFEFFu));
}

TEST(CMatRandom, FractionsAreTheWordTimesTwoToTheMinus32)
{
    struct SCase {
        uint32_t word;
        float signedFraction;
        float fraction;
    };
    const SCase cases[] = {
        {0x00000000u, 0.0f, 0.0f},
        {0x80000000u, -0.5f, 0.5f},  // top draw 128, the others 0
        {0xFEFEFEFEu, -0.0039215689f, 0.99607843f},
        {0x7EFEFEFEu, 0.49607843f, 0.49607843f},
        {0x01000000u, 0.00390625f, 0.00390625f},
    };
    for (const SCase& c : cases) {
        EXPECT_FLOAT_EQ(c.signedFraction, CMatRandom::SignedFractionFromWord(c.word)) << std::hex << c.word;
        EXPECT_FLOAT_EQ(c.fraction, CMatRandom::FractionFromWord(c.word)) << std::hex << c.word;
    }
    EXPECT_EQ(-0.5f, CMatRandom::SignedFractionFromWord(0x80000000u));

    CMatRandom random;
    random.Seed(3, 0);
    for (int i = 0; i < 100000; ++i) {
        const float value = random.GetSignedFraction();
        ASSERT_GE(value, -0.5f);
        ASSERT_LT(value, 0.5f);
        ASSERT_FALSE(value > -0.0039215689f && value < 0.0f) << value;
        const float fraction = random.GetFraction();
        ASSERT_GE(fraction, 0.0f);
        ASSERT_LE(fraction, 0.99607843f);
    }
}

TEST(CMatRandom, ObjectsShareTheThreadsStateAndIgnoreTheSecondSeed)
{
    CMatRandom single;
    single.Seed(0xA2F42F08u, 0xEA8965F5u);
    std::vector<uint32_t> sequence;
    for (int i = 0; i < 8; ++i)
        sequence.push_back(single.GetUInt32());

    // Two objects seeded alike and drawn in turn continue one sequence.
    CMatRandom first;
    CMatRandom second;
    first.Seed(0xA2F42F08u, 1);
    second.Seed(0xA2F42F08u, 2);
    std::vector<uint32_t> alternating;
    for (int i = 0; i < 4; ++i) {
        alternating.push_back(first.GetUInt32());
        alternating.push_back(second.GetUInt32());
    }
    EXPECT_EQ(sequence, alternating);
    EXPECT_EQ(0xA2F42F08u, second.GetSeed());
    EXPECT_EQ(2u, second.GetSecondSeed());

    // Skip draws whole words.
    single.Seed(0xA2F42F08u, 0);
    single.Skip(5);
    EXPECT_EQ(sequence[5], single.GetUInt32());
}

}  // namespace
