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
// apart, and at most an eighth of the frame left out as edges (outlines of
// surfaces and meeting depths, which rasterisers decide either way).
inline constexpr int kMaxDifference = 2;
inline constexpr double kMaxShareBeyondOne = 0.005;
inline constexpr double kMaxEdgeShare = 1.0 / 8;

// What a wrong frame changes: texture `ordinal` of those the frame samples
// (or of those it drew into before, see ChangedTexture), or, for frames that
// sample none, the lights (see ChangedLight); for frames whose pixel
// programs take neither, the vertex programs' constants (see
// ChangedVertexConstants) or the stencil reference (see
// ChangedStencilReference).
struct WrongFrame {
    enum Kind { Texture, Light, VertexConstants, StencilReference };
    Kind kind = Texture;
    unsigned ordinal = 0;
    bool renderTargetsOnly = false;  // count only textures the frame drew into
};

inline const char* WrongFrameChange(WrongFrame::Kind kind)
{
    switch (kind) {
    case WrongFrame::Light: return "its lights";
    case WrongFrame::VertexConstants: return "its vertex constants";
    case WrongFrame::StencilReference: return "its stencil reference";
    default: return "a texture";
    }
}

// A picture check shown to fail on a wrong frame: `check` draws and
// compares as it always does, but the back end draws the frame with one
// input changed while the reference sees the right one; a comparison must
// then report a mismatch. The run's other failures are the wrong frame's
// own and are not reported.
inline void ExpectFailsOnAWrongFrame(const std::function<void()>& check, WrongFrame wrong)
{
    ::testing::TestPartResultArray results;
    bool drawn = true;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        if (wrong.kind == WrongFrame::Light) {
            platform::d3d9::test::ChangedLight changed;
            check();
        } else if (wrong.kind == WrongFrame::VertexConstants) {
            platform::d3d9::test::ChangedVertexConstants changed;
            check();
        } else if (wrong.kind == WrongFrame::StencilReference) {
            platform::d3d9::test::ChangedStencilReference changed;
            check();
        } else {
            platform::d3d9::test::ChangedTexture changed(wrong.ordinal, wrong.renderTargetsOnly);
            check();
            drawn = changed.Drawn();
        }
    }
    bool rejected = false;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (result.skipped()) {
            GTEST_SKIP() << result.message();
        }
        rejected = rejected || (result.failed() && std::strstr(result.message(), platform::d3d9::test::kPictureMismatch));
    }
    EXPECT_TRUE(drawn) << "no draw sampled texture " << wrong.ordinal << " of the frame";
    EXPECT_TRUE(rejected) << "the frame drawn with " << WrongFrameChange(wrong.kind)
                          << " changed passed its picture check";
}

}  // namespace gltest

// A picture check with its proof that it can fail: PICTURE_CHECK_F(Fixture,
// Name) { body } makes the test Fixture.Name running the body, and
// Fixture.NameFailsOnAWrongFrame running it again on a frame drawn with the
// first texture it samples changed, in which a picture comparison must
// report a mismatch. PICTURE_CHECK_NTH_F changes texture `ordinal` instead,
// PICTURE_CHECK_DRAWN_F the first texture the frame drew into and samples
// afterwards, PICTURE_CHECK_LIGHT_F the lights (for frames without
// textures), PICTURE_CHECK_VERTEX_F the vertex programs' constants and
// PICTURE_CHECK_STENCIL_F the stencil reference (for frames whose pixel
// programs take no texture or constant).
#define PICTURE_CHECK_WRONG_F(Fixture, Name, wrong)                                                       \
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
        gltest::ExpectFailsOnAWrongFrame([this] { Check(); }, wrong);                                     \
    }                                                                                                     \
    void Fixture##_##Name##_Check::Check()
#define PICTURE_CHECK_F(Fixture, Name) \
    PICTURE_CHECK_WRONG_F(Fixture, Name, (gltest::WrongFrame{gltest::WrongFrame::Texture, 0, false}))
#define PICTURE_CHECK_NTH_F(Fixture, Name, ordinal) \
    PICTURE_CHECK_WRONG_F(Fixture, Name, (gltest::WrongFrame{gltest::WrongFrame::Texture, ordinal, false}))
#define PICTURE_CHECK_DRAWN_F(Fixture, Name) \
    PICTURE_CHECK_WRONG_F(Fixture, Name, (gltest::WrongFrame{gltest::WrongFrame::Texture, 0, true}))
#define PICTURE_CHECK_LIGHT_F(Fixture, Name) \
    PICTURE_CHECK_WRONG_F(Fixture, Name, (gltest::WrongFrame{gltest::WrongFrame::Light, 0, false}))
#define PICTURE_CHECK_VERTEX_F(Fixture, Name) \
    PICTURE_CHECK_WRONG_F(Fixture, Name, (gltest::WrongFrame{gltest::WrongFrame::VertexConstants, 0, false}))
#define PICTURE_CHECK_STENCIL_F(Fixture, Name) \
    PICTURE_CHECK_WRONG_F(Fixture, Name, (gltest::WrongFrame{gltest::WrongFrame::StencilReference, 0, false}))
