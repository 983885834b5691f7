/*
 * Runs the overlay, slide and alpha sprite programs on single vertices and pixels and compares
 * what comes out with C++ reference functions. A run is built from a family, a flag set and a
 * model, checked with Ok(), given its constants, textures and inputs, and then started with Run();
 * outputs are read after that. The same numbers go to the program and to the reference, so the two
 * sides differ only in who does the arithmetic. Two places use hand-worked expectations instead:
 * the growth checks and the dissolve test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ShdFamilies.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

// Used where both sides compute a value. Tests of values that should come through unchanged pass 0
// instead.
constexpr float kTolerance = 1e-6f;
constexpr uint8_t kPosition = sh::UsagePosition;
constexpr uint8_t kTexcoord = sh::UsageTexCoord;
// The dissolve test runs on 0x300 alone; the other tests here loop over both models.
const uint16_t kModels[] = {0x200, 0x300};
// Position x, y, then texture u, v. Position y points up and v points down, so the corner (-1, 1)
// carries (0, 0) and (1, -1) carries (1, 1).
const float kCorners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};

}  // namespace

TEST(SpritePrograms, OverlayVertexGrowsOnlyTowardsPositiveOffsets)
{
    CShdVS_OverlayFX family;
    // Turned by 0.4 rad, growing 1.8 on x and not on y.
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    const Vec4 rectangle = {0.3f, 0.2f, 0.4f, 0.55f};
    // Growth on x alone, on neither axis, and on both by different amounts, so that swapped axes
    // give another result.
    const Vec4 growths[] = {{1.8f, 1.0f, 0, 0}, {1.0f, 1.0f, 0, 0}, {2.5f, 3.0f, 0, 0}};
    const Vec4 rotation = {c, s, -s, c};
    const Vec4 transform = {0.25f, 0.5f, 0.75f, 0.5f};
    for (const Vec4& growth : growths) {
        for (const uint16_t model : kModels) {
            for (const auto& corner : kCorners) {
                // A run holds one vertex, so a new one is made for every corner.
                CRecordRun run(family, 0, model);
                ASSERT_TRUE(run.Ok());
                run.Constant(CShdVS_OverlayFX::kRectangle, {rectangle});
                run.Constant(CShdVS_OverlayFX::kGrowth, {growth});
                run.Constant(CShdVS_OverlayFX::kRotation, {rotation});
                run.Constant(CShdVS_OverlayFX::kTransform, {transform});
                run.Input(kPosition, 0, {corner[0], corner[1], 0, 1});
                run.Input(kTexcoord, 0, {corner[2], corner[3], 0, 0});
                run.Run();
                const SOverlayVertex expected =
                    OverlayVertex(corner[0], corner[1], corner[2], corner[3], rectangle, growth, rotation, transform);
                ExpectNear(run.Output(kPosition, 0), expected.position, kTolerance, "position");
                ExpectNear(run.Output(kTexcoord, 0), expected.tex, kTolerance, "sheet coordinate");
                ExpectNear(run.Output(kTexcoord, 1), expected.screen, kTolerance, "screen point");
            }
        }
    }
    // Growth 1 on an axis leaves the corner where the plain sprite has it.
    const SOverlayVertex plain = OverlayVertex(1, 1, 1, 0, rectangle, {1, 1, 0, 0}, rotation, transform);
    // These last checks compare two reference results, with no program involved. Only growth on x
    // differs, and y must match exactly although the rotation is 0.4 rad: growth on x must not
    // leak into y.
    const SOverlayVertex grown = OverlayVertex(1, 1, 1, 0, rectangle, {1.8f, 1, 0, 0}, rotation, transform);
    EXPECT_EQ(plain.position[1], grown.position[1]);
    EXPECT_GT(grown.position[0], plain.position[0]);
}

TEST(SpritePrograms, OverlayPixelWithAndWithoutRefraction)
{
    CShdPS_OverlayFX family;
    const CTestTexture first = CTestTexture::Pattern(8, 8, 11);
    const CTestTexture second = CTestTexture::Pattern(8, 8, 12);
    const CTestTexture frame = CTestTexture::Pattern(16, 16, 13);
    const auto s = Settings(sh::TextureFilter::Linear);
    // (-1, 0.2) has squared length 1 + 0.04 = 1.04, so dividing by this root gives the light unit
    // length.
    const float length = std::sqrt(1.04f);
    const Vec4 light = {-1.0f / length, 0.2f / length, 0, 0};
    const Vec4 refraction = {8.0f / 320.0f, 8.0f / 180.0f, 0, 0};
    const float coords[][4] = {{0.3f, 0.6f, 0.41f, 0.52f}, {0.8f, 0.15f, 0.7f, 0.2f}, {0.05f, 0.95f, 0.1f, 0.9f}};
    for (const float alpha : {1.0f, 0.55f, 0.1f}) {
        for (const uint32_t flags : {0u, 0x20u, 0x40u, 0x60u}) {
            // Refraction is on when bit 0x40 is clear: flags 0 and 0x20 refract, 0x40 and 0x60 do
            // not. Bit 0x20 never enters the expected colour, so records with and without it must
            // agree.
            const bool refracting = (flags & 0x40) == 0;
            for (const uint16_t model : kModels) {
                for (const auto& uv : coords) {
                    SCOPED_TRACE(flags);
                    CRecordRun run(family, flags, model);
                    ASSERT_TRUE(run.Ok());
                    // The record has an entry for the source texture exactly when it refracts. The
                    // refraction constant, the source texture and the second coordinate are
                    // therefore set through the If calls below, while the rest is set
                    // unconditionally.
                    EXPECT_EQ(run.Entry(CShdPS_OverlayFX::kSource) >= 0, refracting);
                    run.Constant(CShdPS_OverlayFX::kLight, {light});
                    run.Constant(CShdPS_OverlayFX::kAlpha, {{alpha, 0, 0, 0}});
                    run.ConstantIf(CShdPS_OverlayFX::kRefraction, {refraction});
                    run.Texture(CShdPS_OverlayFX::kFirst, first, s);
                    run.Texture(CShdPS_OverlayFX::kSecond, second, s);
                    run.TextureIf(CShdPS_OverlayFX::kSource, frame, s);
                    run.Input(kTexcoord, 0, {uv[0], uv[1], 0, 0});
                    run.InputIf(kTexcoord, 1, {uv[2], uv[3], 0, 0});
                    run.Run();
                    const Vec4 f = Sample(first, s, uv[0], uv[1]);
                    const Vec4 n = Sample(second, s, uv[0], uv[1]);
                    Vec4 behind{};
                    if (refracting) {
                        // The lookup into the frame depends on the second texture's texel, so n
                        // has to be sampled before the frame is.
                        const auto at = OverlayBehindCoordinate(n, {uv[2], uv[3], 0, 0}, refraction);
                        behind = Sample(frame, s, at[0], at[1]);
                    }
                    // A null pointer tells the reference that there is nothing refracted to blend
                    // in.
                    ExpectNear(run.Color(), OverlayPixel(f, n, light, alpha, refracting ? &behind : nullptr),
                               kTolerance);
                }
            }
        }
    }
}

TEST(SpritePrograms, OverlayDissolvesByTheNormalTexturesBlue)
{
    // Blue 0.3 against alpha 0.6 (0.3 >= 0.4 fails): gone; alpha 0.8 keeps it.
    const CTestTexture first(1, 1, {Vec4{0.5f, 0.5f, 0.5f, 1.0f}});
    const CTestTexture second(1, 1, {Vec4{0.5f, 0.5f, 0.3f, 0.9f}});
    const CTestTexture frame(1, 1, {Vec4{0.2f, 0.2f, 0.2f, 1.0f}});
    CShdPS_OverlayFX family;
    const auto s = Settings(sh::TextureFilter::Point);
    // The expected alphas are written out by hand and do not come from OverlayPixel. For 0.8 the
    // threshold is 1 - 0.8 = 0.2, which blue 0.3 passes, and the result is the second texture's
    // alpha 0.9 times 0.8 = 0.72; the first texture's alpha is 1.
    for (const auto& [alpha, expected] : {std::pair{0.6f, 0.0f}, std::pair{0.8f, 0.72f}}) {
        // Flags 0 leave bit 0x40 clear, so this record refracts and takes the source texture and
        // both coordinates.
        CRecordRun run(family, 0, 0x300);
        ASSERT_TRUE(run.Ok());
        run.Constant(CShdPS_OverlayFX::kLight, {{-1, 0, 0, 0}});
        run.Constant(CShdPS_OverlayFX::kAlpha, {{alpha, 0, 0, 0}});
        run.Constant(CShdPS_OverlayFX::kRefraction, {{0, 0, 0, 0}});
        run.Texture(CShdPS_OverlayFX::kFirst, first, s);
        run.Texture(CShdPS_OverlayFX::kSecond, second, s);
        run.Texture(CShdPS_OverlayFX::kSource, frame, s);
        run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
        run.Input(kTexcoord, 1, {0.5f, 0.5f, 0, 0});
        run.Run();
        EXPECT_NEAR(run.Color()[3], expected, 1e-6f) << alpha;
    }
}

TEST(SpritePrograms, SlideVertexTurnsScalesAndPlaces)
{
    CShdVS_Slide family;
    for (const float angle : {0.0f, 0.7f, -2.9f}) {
        // The sines have the opposite signs to those in the overlay test's rotation, so the two
        // arrays cannot be swapped.
        const Vec4 rotation = {std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle)};
        const Vec4 placement = {0.35f, 0.35f, -0.2f, 0.45f};
        for (const uint16_t model : kModels) {
            for (const auto& corner : kCorners) {
                CRecordRun run(family, 0, model);
                ASSERT_TRUE(run.Ok());
                run.Constant(CShdVS_Slide::kRotation, {rotation});
                run.Constant(CShdVS_Slide::kPlacement, {placement});
                run.Input(kPosition, 0, {corner[0], corner[1], 0, 1});
                run.Input(kTexcoord, 0, {corner[2], corner[3], 0, 0});
                run.Run();
                ExpectNear(run.Output(kPosition, 0), SlideVertex(corner[0], corner[1], rotation, placement),
                           kTolerance, "position");
                // Rotation and placement must leave the texture coordinate alone, hence the
                // tolerance of 0.
                ExpectNear(run.Output(kTexcoord, 0), {corner[2], corner[3], 0, 0}, 0.0f, "texture coordinate");
            }
        }
    }
}

TEST(SpritePrograms, SlidePixelIsTheCompositeForEachPreset)
{
    CShdPS_Slide family;
    const CTestTexture slide = CTestTexture::Pattern(4, 4, 14);
    const auto s = Settings(sh::TextureFilter::Linear);
    const Vec4 colour = {0.9f, 0.4f, 0.25f, 0.7f};
    for (const uint32_t preset : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) {
        Vec4 c, k;
        // Fills c and k from the colour and the preset. Program and reference both receive this
        // pair, so the comparison covers the blend and not the derivation of the constants.
        CompositeConstants(colour, preset, c, k);
        for (const uint32_t flags : {0u, 0x20u}) {
            for (const uint16_t model : kModels) {
                SCOPED_TRACE(preset);
                CRecordRun run(family, flags, model);
                ASSERT_TRUE(run.Ok());
                run.Constant(CShdPS_Slide::kColour, {c});
                run.Constant(CShdPS_Slide::kK, {k});
                run.Texture(CShdPS_Slide::kSlide, slide, s);
                run.Input(kTexcoord, 0, {0.35f, 0.7f, 0, 0});
                run.Run();
                ExpectNear(run.Color(), AddToScreen(Sample(slide, s, 0.35f, 0.7f), c, k), kTolerance);
            }
        }
    }
}

TEST(SpritePrograms, AlphaWritesTheSourceAlphaEverywhere)
{
    CShdPS_Alpha family;
    const CTestTexture source = CTestTexture::Pattern(4, 4, 15);
    // Point filtering picks a stored texel without blending neighbours, which lets the comparison
    // below use a tolerance of 0.
    const auto s = Settings(sh::TextureFilter::Point);
    for (const uint32_t flags : {0u, 0x20u}) {
        for (const uint16_t model : kModels) {
            CRecordRun run(family, flags, model);
            ASSERT_TRUE(run.Ok());
            run.Texture(CShdPS_Alpha::kSource, source, s);
            run.Input(kTexcoord, 0, {0.6f, 0.3f, 0, 0});
            run.Run();
            ExpectNear(run.Color(), AlphaPixel(Sample(source, s, 0.6f, 0.3f)), 0.0f);
        }
    }
}
