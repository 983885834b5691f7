// The game generator against the reference MT19937, the rand replacement's
// classic sequence and per-thread state, and the fixable clock seed.
#include "base/BaseRandom.h"

#include "base/BaseMemoryStream.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(BaseRandom, Seed5489GivesTheReferenceSequence)
{
    CBaseRandom random;
    random.Seed(5489);
    EXPECT_EQ(3499211612u, random.NextUInt32());
    for (int i = 2; i < 10000; ++i)
        random.NextUInt32();
    EXPECT_EQ(4123659995u, random.NextUInt32()) << "the 10000th output";
}

TEST(BaseRandom, MatchesTheStandardLibrarysMersenneTwister)
{
    for (uint32_t seed : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        CBaseRandom random(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(reference(), random.NextUInt32()) << "seed " << seed << " draw " << i;
    }
}

// Seeded side by side for any number of first draws, each generator still
// gives its own reference sequence, also past the prepared words and into
// later rounds, and saves the reference state.
TEST(BaseRandom, SeededTogetherEachGivesItsReferenceSequence)
{
    for (const uint32_t draws : {0u, 1u, 2u, 18u, 300u, 0xFFFFFFFFu}) {
        CBaseRandom a(1);
        CBaseRandom b(2);
        a.NextUInt32();
        CBaseRandom::SeedTogether(a, 0xDEADBEEFu, b, 5489u, draws);
        std::mt19937 referenceA(0xDEADBEEFu);
        std::mt19937 referenceB(5489u);
        for (int i = 0; i < 1500; ++i) {
            ASSERT_EQ(referenceA(), a.NextUInt32()) << "draws " << draws << " output " << i;
            ASSERT_EQ(referenceB(), b.NextUInt32()) << "draws " << draws << " output " << i;
        }
    }
    // Saved before any draw: the whole seed table.
    CBaseRandom a;
    CBaseRandom b;
    CBaseRandom::SeedTogether(a, 77u, b, 78u, 4);
    CBaseMemoryStreamOut together;
    CBaseMemoryStreamOut alone;
    b.SaveState(together);
    CBaseRandom(78u).SaveState(alone);
    ASSERT_EQ(together.Tell(), alone.Tell());
    EXPECT_EQ(std::vector<uint8_t>(together.GetBuffer(), together.GetBuffer() + together.Tell()),
              std::vector<uint8_t>(alone.GetBuffer(), alone.GetBuffer() + alone.Tell()));
}

TEST(BaseRandom, ReseedingRestartsTheSequence)
{
    CBaseRandom random(0xDEADBEEFu);
    const uint32_t value = random.NextUInt32();
    random.NextUInt32();
    random.Seed(0xDEADBEEFu);
    EXPECT_EQ(value, random.NextUInt32());
}

TEST(BaseRandom, FloatsScaleTheDrawBy2ToTheMinus32)
{
    CBaseRandom random(42);
    CBaseRandom copy(42);
    for (int i = 0; i < 1000; ++i) {
        const double value = random.NextFloat();
        EXPECT_EQ(double(copy.NextUInt32()) / 4294967296.0, value);
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
    }
    for (int i = 0; i < 1000; ++i) {
        const float value = random.NextFloatRange(-2.0f, 3.0f);
        EXPECT_GE(value, -2.0f);
        EXPECT_LE(value, 3.0f);
    }
}

std::vector<uint32_t> Draw(CBaseRandom& random, int count)
{
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(random.NextUInt32());
    return values;
}

// Only a generator that stands where Seed left it names its seed: not
// after a draw, nor after a whole round of draws, and a state loaded from a
// fresh one names it again.
TEST(BaseRandom, NamesItsSeedOnlyWhileNothingIsDrawn)
{
    uint32_t seed = 0;
    CBaseRandom random(0xDEADBEEFu);
    ASSERT_TRUE(random.IsFreshlySeeded(seed));
    EXPECT_EQ(seed, 0xDEADBEEFu);
    for (const int drawn : {1, 397, 624, 1248}) {
        CBaseRandom drawing(0xDEADBEEFu);
        Draw(drawing, drawn);
        EXPECT_FALSE(drawing.IsFreshlySeeded(seed)) << drawn;
    }
    CBaseRandom together(1);
    CBaseRandom other(2);
    CBaseRandom::SeedTogether(together, 77, other, 78, 9);
    ASSERT_TRUE(together.IsFreshlySeeded(seed));
    EXPECT_EQ(seed, 77u);

    CBaseMemoryStreamOut out;
    random.SaveState(out);
    CBaseRandom restored(7);
    Draw(restored, 5);
    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    ASSERT_TRUE(restored.LoadState(in));
    ASSERT_TRUE(restored.IsFreshlySeeded(seed));
    EXPECT_EQ(seed, 0xDEADBEEFu);
}

// A state saved fresh (index 624), mid-block and at the last word restores
// into a generator on another seed and continues the same sequence, also
// through a byte-swapping stream pair.
TEST(BaseRandomState, RestoredGeneratorContinuesTheSequence)
{
    for (const int drawn : {0, 1, 397, 623, 624, 1000}) {
        for (const bool swap : {false, true}) {
            CBaseRandom random(0xDEADBEEFu);
            Draw(random, drawn);
            CBaseMemoryStreamOut out;
            out.SetSwapBytes(swap);
            random.SaveState(out);
            ASSERT_EQ(CBaseRandom::stateBytes, out.Tell());

            CBaseRandom restored(7);
            CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, swap);
            ASSERT_TRUE(restored.LoadState(in)) << drawn;
            EXPECT_TRUE(in.IsEnd());
            EXPECT_EQ(Draw(random, 1500), Draw(restored, 1500)) << "after " << drawn << " draws";
        }
    }
}

// The saved words and index are those of the reference generator after the
// same draws, whether the generator is fresh, inside its first round or
// later, and a state loaded mid-round saves back unchanged.
TEST(BaseRandomState, SavesTheReferenceWordsAfterAnyNumberOfDraws)
{
    auto saved = [](const CBaseRandom& random) {
        CBaseMemoryStreamOut out;
        random.SaveState(out);
        std::vector<uint32_t> words(CBaseRandom::stateSize + 1);
        CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
        in.ReadArray(words.data(), uint32_t(words.size()));
        return words;
    };
    for (const uint32_t seed : {5489u, 0xDEADBEEFu}) {
        for (const int drawn : {0, 1, 2, 20, 226, 227, 228, 397, 500, 622, 623, 624, 625, 1300}) {
            CBaseRandom random(seed);
            std::mt19937 reference(seed);
            for (int i = 0; i < drawn; ++i)
                ASSERT_EQ(reference(), random.NextUInt32());
            // The reference prints its words, then its index.
            std::stringstream text;
            text << reference;
            std::vector<uint32_t> expected;
            for (uint32_t word = 0; text >> word;)
                expected.push_back(word);
            const std::vector<uint32_t> words = saved(random);
            ASSERT_EQ(expected, words) << "seed " << seed << " after " << drawn << " draws";

            CBaseMemoryStreamOut out;
            random.SaveState(out);
            // Into a generator in the middle of its own round.
            CBaseRandom loaded(3);
            Draw(loaded, 5);
            CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
            ASSERT_TRUE(loaded.LoadState(in));
            EXPECT_EQ(words, saved(loaded));
            loaded.NextUInt32();
            random.NextUInt32();
            EXPECT_EQ(saved(random), saved(loaded)) << "after " << drawn + 1 << " draws";
        }
    }
}

TEST(BaseRandomState, IsStoredWordByWordLittleEndian)
{
    CBaseRandom random(1);
    CBaseMemoryStreamOut out;
    random.SaveState(out);
    const uint8_t* bytes = out.GetBuffer();
    // state[0] is the seed; the index of a freshly seeded generator is 624.
    EXPECT_EQ(std::vector<uint8_t>({1, 0, 0, 0}), std::vector<uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(std::vector<uint8_t>({0x70, 0x02, 0, 0}),
              std::vector<uint8_t>(bytes + CBaseRandom::stateBytes - 4, bytes + CBaseRandom::stateBytes));
}

// A short state and an index past 624 are refused and leave the generator
// drawing its own sequence.
TEST(BaseRandomState, DamagedStateIsRefusedWhole)
{
    CBaseRandom source(99);
    Draw(source, 10);
    CBaseMemoryStreamOut out;
    source.SaveState(out);
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());

    auto refused = [](const std::vector<uint8_t>& data, uint32_t size) {
        CBaseRandom random(5);
        CBaseRandom untouched(5);
        Draw(random, 3);
        Draw(untouched, 3);
        CBaseMemoryStreamIn in(data.data(), size, false, false);
        const bool loaded = random.LoadState(in);
        return !loaded && Draw(random, 700) == Draw(untouched, 700);
    };
    for (const uint32_t size : {0u, 3u, 4u, CBaseRandom::stateBytes - 4, CBaseRandom::stateBytes - 1})
        EXPECT_TRUE(refused(bytes, size)) << size << " bytes";

    const uint32_t indexAt = CBaseRandom::stateBytes - 4;
    bytes[indexAt] = 0x71;  // 625
    bytes[indexAt + 1] = 0x02;
    EXPECT_TRUE(refused(bytes, uint32_t(bytes.size())));
}

TEST(BaseRand, GivesTheClassicSequenceFromSeedOneOnEveryThread)
{
    const std::vector<int32_t> classic = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    auto draw = [](std::vector<int32_t>& values, size_t count) {
        for (size_t i = 0; i < count; ++i)
            values.push_back(BaseRand());
    };
    // A fresh thread starts at seed 1, whatever other threads did.
    BaseSRand(12345);
    BaseRand();
    std::vector<int32_t> values;
    std::thread thread(draw, std::ref(values), classic.size());
    thread.join();
    EXPECT_EQ(classic, values);

    BaseSRand(1);
    values.clear();
    draw(values, classic.size());
    EXPECT_EQ(classic, values);
}

TEST(BaseRand, StaysInRange)
{
    BaseSRand(99);
    for (int i = 0; i < 100000; ++i) {
        const int32_t value = BaseRand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, BASE_RAND_MAX);
    }
}

TEST(BaseRandomUInt32, PacksFourDrawsModulo255)
{
    BaseSRand(7);
    uint32_t expected = 0;
    for (int i = 0; i < 4; ++i)
        expected = (expected << 8) | uint32_t(BaseRand() % 255);
    BaseSRand(7);
    EXPECT_EQ(expected, BaseRandomUInt32());

    for (int i = 0; i < 10000; ++i) {
        const uint32_t value = BaseRandomUInt32();
        for (int shift = 0; shift < 32; shift += 8)
            ASSERT_NE(0xFFu, (value >> shift) & 0xFF);
        const float fraction = BaseRandomFloat();
        ASSERT_GE(fraction, 0.0f);
        ASSERT_LT(fraction, 1.0f);
    }
}

TEST(BaseClockSeed, CanBeFixedForTests)
{
    BaseFixClockSeed(0x1234);
    EXPECT_EQ(0x1234u, BaseGetClockSeed());
    uint32_t fromThread = 0;
    std::thread thread([&] { fromThread = BaseGetClockSeed(); });
    thread.join();
    EXPECT_EQ(0x1234u, fromThread);

    BaseUnfixClockSeed();
    const uint32_t first = BaseGetClockSeed();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(first, BaseGetClockSeed());
}

TEST(BaseClockSeed, ASequenceGivesTheSameSeedsAgainWhateverTheTimeAndTheThread)
{
    const auto draw = [] {
        std::vector<uint32_t> seeds;
        seeds.push_back(BaseGetClockSeed());
        std::thread thread([&] { seeds.push_back(BaseGetClockSeed()); });
        thread.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        seeds.push_back(BaseGetClockSeed());
        seeds.push_back(BaseGetClockSeed());
        return seeds;
    };
    BaseSequenceClockSeed(146);
    const std::vector<uint32_t> first = draw();
    BaseSequenceClockSeed(146);
    EXPECT_EQ(first, draw());
    // Each call its own seed, and another start another sequence.
    EXPECT_EQ(std::set<uint32_t>(first.begin(), first.end()).size(), first.size());
    BaseSequenceClockSeed(147);
    EXPECT_NE(first, draw());
    // Fixing a value afterwards answers that value again.
    BaseFixClockSeed(7);
    EXPECT_EQ(7u, BaseGetClockSeed());
    EXPECT_EQ(7u, BaseGetClockSeed());
    BaseUnfixClockSeed();
}

}  // namespace
