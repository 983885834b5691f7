// What every picture check shares: its thresholds against its one
// reference, and the proof that it fails on a wrong frame.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/d3d9/backends/gl/testing/GLTesting.h"

namespace gltest {

// Every picture check's thresholds against its one reference: no channel
// more than 2 apart, at most half a percent of the pixels more than 1
// apart, and at most a tenth of the frame left out as edges (outlines of
// surfaces and meeting depths, which rasterisers decide either way).
inline constexpr int kMaxDifference = 2;
inline constexpr double kMaxShareBeyondOne = 0.005;
inline constexpr double kMaxEdgeShare = 1.0 / 10;

// A picture check shown to fail on a wrong frame: `check` draws and
// compares as it always does, but the back end draws one texture changed
// (the `ordinal`-th the frame samples, see ChangedTexture) while the
// reference sees the right one; a comparison must then report a mismatch.
// The run's other failures are the wrong frame's own and are not reported.
inline void ExpectFailsWithATextureChanged(const std::function<void()>& check, unsigned ordinal = 0)
{
    ::testing::TestPartResultArray results;
    bool drawn = false;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        platform::d3d9::test::ChangedTexture changed(ordinal);
        check();
        drawn = changed.Drawn();
    }
    bool rejected = false;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (result.skipped()) {
            GTEST_SKIP() << result.message();
        }
        rejected = rejected || (result.failed() && std::strstr(result.message(), platform::d3d9::test::kPictureMismatch));
    }
    EXPECT_TRUE(drawn) << "no draw sampled texture " << ordinal << " of the frame";
    EXPECT_TRUE(rejected) << "the frame drawn with texture " << ordinal << " changed passed its picture check";
}

}  // namespace gltest

// A picture check with its proof that it can fail: PICTURE_CHECK_F(Fixture,
// Name) { body } makes the test Fixture.Name running the body, and
// Fixture.NameFailsOnAWrongFrame running it again with texture `ordinal` of
// the frame drawn changed, in which a picture comparison must report a
// mismatch. PICTURE_CHECK_F takes the first texture the frame samples.
#define PICTURE_CHECK_NTH_F(Fixture, Name, ordinal)                                                       \
    class Fixture##_##Name##_Check : public Fixture {                                                     \
    protected:                                                                                            \
        void Check();                                                                                     \
    };                                                                                                    \
    GTEST_TEST_(Fixture, Name, Fixture##_##Name##_Check, ::testing::internal::GetTypeId<Fixture>())       \
    {                                                                                                     \
        Check();                                                                                          \
    }                                                                                                     \
    GTEST_TEST_(Fixture, Name##FailsOnAWrongFrame, Fixture##_##Name##_Check,                              \
                ::testing::internal::GetTypeId<Fixture>())                                                \
    {                                                                                                     \
        gltest::ExpectFailsWithATextureChanged([this] { Check(); }, ordinal);                             \
    }                                                                                                     \
    void Fixture##_##Name##_Check::Check()
#define PICTURE_CHECK_F(Fixture, Name) PICTURE_CHECK_NTH_F(Fixture, Name, 0)

