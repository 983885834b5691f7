// The interface programs in the interpreter against their C++ references,
// on both shader models and both pixel flag words.
#include <gtest/gtest.h>

#include "ShdFamilies.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

// Tight enough to catch a wrong constant, with room for float rounding between the interpreter and
// the C++ arithmetic.
constexpr float kTolerance = 1e-6f;
constexpr uint8_t kPosition = sh::UsagePosition;
constexpr uint8_t kTexcoord = sh::UsageTexCoord;
constexpr uint8_t kColor = sh::UsageColor;
const uint16_t kModels[] = {0x200, 0x300};
const uint32_t kPixelWords[] = {0, 32};

// One texel, sampled at its centre.
CTestTexture Texel(const Vec4& texel)
{
    // With a single texel, point and linear filtering return the same value, so the filter chosen
    // in a test doesn't affect the expected colour.
    return CTestTexture(1, 1, {texel});
}

// Scale in xy, offset in zw. A short s arrives as s / 32767, so 65535 / 1280 turns it into about
// 2s / 1280, the clip width of s pixels. The extra 1 / 1280 and 1 / 720 in the offsets are half a
// pixel, and y is negated because screen rows run downwards.
const Vec4 kScreen = {65535.0f / 1280.0f, -65535.0f / 720.0f, -1.0f - 1.0f / 1280.0f, 1.0f + 1.0f / 720.0f};
// Undoes the short normalisation and divides by a 128 x 64 texture: texel 32 gives 32 / 32767 *
// 32767.5 / 128, about 0.25.
const Vec4 kTexelScale = {32767.5f / 128.0f, 32767.5f / 64.0f, 0.0f, 0.0f};
// Pixel (640, 360) and texel (32, 16) as the normalised shorts deliver them.
const Vec4 kPixel = {640.0f / 32767.0f, 360.0f / 32767.0f, 0.0f, 1.0f};
// Through kTexelScale both coordinates come out at about 0.25, since 32 / 128 and 16 / 64 are
// equal.
const Vec4 kTexcoordIn = {32.0f / 32767.0f, 16.0f / 32767.0f, 0.0f, 1.0f};

}  // namespace

// Feeds one pixel position to the textured quad, flat quad, glyph and line programs in turn, each
// in its own run, and compares what they write with the reference formulas.
TEST(InterfacePrograms, QuadAndGlyphVertexProgramsPlaceScreenPixels)
{
    const Vec4 colour = UIColour(0x80FF8040u), mask = UIColour(0x0000FF00u);
    for (const uint16_t model : kModels) {
        SCOPED_TRACE(model);
        CShdVS_TextureQuad_Standard quad;
        CRecordRun run(quad, 0, model);
        // A failed ASSERT leaves the whole test, so the remaining programs and models are skipped
        // rather than read from a run that never got ready.
        ASSERT_TRUE(run.Ok());
        // Pins the table entries themselves: the transform at 0 and the texel scale at 1.
        EXPECT_EQ(run.Entry(CShdVS_TextureQuad_Standard::kTransform), 0);
        EXPECT_EQ(run.Entry(CShdVS_TextureQuad_Standard::kScale), 1);
        run.Constant(CShdVS_TextureQuad_Standard::kTransform, {kScreen});
        run.Constant(CShdVS_TextureQuad_Standard::kScale, {kTexelScale});
        run.Input(kPosition, 0, kPixel);
        run.Input(kColor, 0, colour);
        run.Input(kTexcoord, 0, kTexcoordIn);
        run.Run();
        const Vec4 clip = run.Output(kPosition, 0);
        // The reference uses the same constants as the program, so the check after this one adds a
        // number worked out apart from it. Here clip x is 640 / 32767 * 65535 / 1280 - 1 - 1 /
        // 1280, about -0.000766. That is 0.000015 away from -1 / 1280, because 65535 / 32767
        // slightly exceeds 2, hence the wider tolerance of 1e-4.
        ExpectNear(clip, UIScreenPosition(kPixel, kScreen), kTolerance, "position");
        // Pixel 640 of 1280 lands half a pixel left of the centre.
        EXPECT_NEAR(clip[0], -1.0f / 1280.0f, 1e-4f);
        ExpectNear(run.Output(kTexcoord, 0), UITexelScale(kTexcoordIn, kTexelScale), kTolerance, "texel");
        ExpectNear(run.Output(kColor, 0), colour, kTolerance, "colour");

        CShdVS_TextureQuad_MonoColor flat;
        CRecordRun flatRun(flat, 0, model);
        ASSERT_TRUE(flatRun.Ok());
        flatRun.Constant(CShdVS_TextureQuad_MonoColor::kTransform, {kScreen});
        flatRun.Input(kPosition, 0, kPixel);
        flatRun.Input(kColor, 0, colour);
        flatRun.Run();
        ExpectNear(flatRun.Output(kPosition, 0), UIScreenPosition(kPixel, kScreen), kTolerance, "flat position");
        // Zero tolerance: no texture coordinate is fed in, and the program has to write exact
        // zeros.
        ExpectNear(flatRun.Output(kTexcoord, 0), {0, 0, 0, 0}, 0.0f, "flat texture coordinate");

        CShdVS_Font font;
        CRecordRun fontRun(font, 0, model);
        ASSERT_TRUE(fontRun.Ok());
        fontRun.Constant(CShdVS_Font::kTransform, {kScreen});
        fontRun.Constant(CShdVS_Font::kScale, {kTexelScale});
        fontRun.Input(kPosition, 0, kPixel);
        fontRun.Input(kColor, 0, colour);
        // The second colour carries the channel mask. The vertex program must hand it on
        // unchanged, because the glyph pixel program picks its channel with it.
        fontRun.Input(kColor, 1, mask);
        fontRun.Input(kTexcoord, 0, kTexcoordIn);
        fontRun.Run();
        ExpectNear(fontRun.Output(kPosition, 0), UIScreenPosition(kPixel, kScreen), kTolerance, "glyph position");
        ExpectNear(fontRun.Output(kColor, 1), mask, kTolerance, "mask");
        ExpectNear(fontRun.Output(kTexcoord, 0), UITexelScale(kTexcoordIn, kTexelScale), kTolerance, "glyph texel");

        // The same scale as kScreen without the half-pixel shift, so pixel (640, 360) lands almost
        // exactly on the clip-space centre.
        const Vec4 lines = {65535.0f / 1280.0f, -65535.0f / 720.0f, -1.0f, 1.0f};
        CShdVS_Line line;
        CRecordRun lineRun(line, 0, model);
        ASSERT_TRUE(lineRun.Ok());
        lineRun.Constant(CShdVS_Line::kTransform, {lines});
        lineRun.Input(kPosition, 0, kPixel);
        lineRun.Input(kColor, 0, colour);
        lineRun.Run();
        ExpectNear(lineRun.Output(kPosition, 0), UIScreenPosition(kPixel, lines), kTolerance, "line position");
        ExpectNear(lineRun.Output(kColor, 0), colour, kTolerance, "line colour");
    }
}

// Runs the textured, flat and line pixel programs on one colour for each model and flag word, then
// repeats the textured one with a grey whose result is known in advance.
TEST(InterfacePrograms, QuadPixelsDoubleTheColour)
{
    const Vec4 texel = {0.2f, 0.4f, 0.6f, 0.5f};
    const Vec4 colour = UIColour(0x80FF8040u);
    const CTestTexture texture = Texel(texel);
    for (const uint16_t model : kModels) {
        for (const uint32_t word : kPixelWords) {
            // The sum is different for each pair (512, 544, 768 and 800), so a failure's trace
            // identifies both model and word.
            SCOPED_TRACE(model + word);
            CShdPS_TextureQuad_Standard quad;
            CRecordRun run(quad, word, model);
            ASSERT_TRUE(run.Ok());
            run.Texture(CShdPS_TextureQuad_Standard::kDiffuse, texture, Settings(sh::TextureFilter::Point));
            run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
            run.Input(kColor, 0, colour);
            run.Run();
            ExpectNear(run.Color(), UIQuadPixel(texel, colour), kTolerance, "textured");

            CShdPS_TextureQuad_MonoColor flat;
            CRecordRun flatRun(flat, word, model);
            ASSERT_TRUE(flatRun.Ok());
            flatRun.Input(kColor, 0, colour);
            flatRun.Run();
            ExpectNear(flatRun.Color(), UIFlatPixel(colour), kTolerance, "flat");

            CShdPS_Line line;
            CRecordRun lineRun(line, word, model);
            ASSERT_TRUE(lineRun.Ok());
            lineRun.Input(kColor, 0, colour);
            lineRun.Run();
            // Compared with the plain vertex colour: lines are not doubled, unlike the quads
            // above.
            ExpectNear(lineRun.Color(), colour, kTolerance, "line");
        }
    }
    // Neutral grey leaves a texel as it is.
    CShdPS_TextureQuad_Standard quad;
    // RGB 0.5 doubled is 1 and alpha is 1 undoubled, so 0.2, 0.4, 0.6 and 0.5 must come back as
    // they went in. Doubling alpha as well would give 1.0 instead of 0.5.
    CRecordRun run(quad, 0, 0x300);
    ASSERT_TRUE(run.Ok());
    run.Texture(CShdPS_TextureQuad_Standard::kDiffuse, texture, Settings(sh::TextureFilter::Point));
    run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
    run.Input(kColor, 0, {0.5f, 0.5f, 0.5f, 1.0f});
    run.Run();
    ExpectNear(run.Color(), texel, kTolerance, "grey");
}

TEST(InterfacePrograms, GlyphAlphaIsTheMaskedChannelTimesTheVertexAlpha)
{
    // The four channels all differ, so selecting the wrong one changes the alpha. Blue, for
    // instance, would give 0.3 * 0.5 = 0.15, which no case expects.
    const Vec4 texel = {0.1f, 0.7f, 0.3f, 0.9f};
    const CTestTexture texture = Texel(texel);
    // Expected alpha is the masked channel times the vertex alpha of 0.5: 0.7 gives 0.35, 0.9
    // gives 0.45 and 0.1 gives 0.05.
    const struct {
        Vec4 mask;
        float alpha;
    } cases[] = {
        {{0, 1, 0, 0}, 0.35f},  // green at vertex alpha 0.5
        {{0, 0, 0, 1}, 0.45f},  // alpha
        {{1, 0, 0, 0}, 0.05f},  // red
    };
    const Vec4 colour = {0.25f, 0.5f, 0.125f, 0.5f};
    for (const uint16_t model : kModels) {
        for (const uint32_t word : kPixelWords) {
            for (const auto& c : cases) {
                CShdPS_Font font;
                CRecordRun run(font, word, model);
                ASSERT_TRUE(run.Ok());
                run.Texture(CShdPS_Font::kGlyphs, texture, Settings(sh::TextureFilter::Point));
                run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
                run.Input(kColor, 0, colour);
                run.Input(kColor, 1, c.mask);
                run.Run();
                ExpectNear(run.Color(), UIGlyphPixel(texel, colour, c.mask), kTolerance);
                EXPECT_NEAR(run.Color()[3], c.alpha, kTolerance);
                // Vertex green 0.5 doubled is 1.0 under all three masks, so the texel's own green
                // of 0.7 has no part in the colour.
                EXPECT_NEAR(run.Color()[1], 1.0f, kTolerance) << "RGB doubled";
            }
        }
    }
}

// Position x and y are scaled, offset and then multiplied by z, which also becomes w, so the
// divide cancels the depth again.
TEST(InterfacePrograms, PerspectiveQuadsKeepTheirScreenPositionAtAnyDepth)
{
    const Vec4 q = {2.0f, -2.0f, -1.0f, 1.0f};
    // Plain reciprocals of a 128 x 64 texture, as these coordinates arrive in texels and not as
    // normalised shorts: 32 / 128 and 16 / 64 both give 0.25.
    const Vec4 scale = {1.0f / 128.0f, 1.0f / 64.0f, 0.0f, 0.0f};
    const Vec4 uv = {32.0f, 16.0f, 0.0f, 1.0f};
    const Vec4 colour = UIColour(0xC0408020u), second = UIColour(0x80FF0000u);
    for (const uint16_t model : kModels) {
        for (const float z : {1.0f, 2.0f}) {
            const Vec4 position = {0.25f, 0.75f, z, 1.0f};
            CShdVS_TextureQuad3D_Standard family;
            CRecordRun run(family, 0, model);
            ASSERT_TRUE(run.Ok());
            run.Constant(CShdVS_TextureQuad3D_Standard::kTransform, {q});
            run.Constant(CShdVS_TextureQuad3D_Standard::kScale, {scale});
            run.Input(kPosition, 0, position);
            run.Input(kColor, 0, colour);
            run.Input(kColor, 1, second);
            run.Input(kTexcoord, 0, uv);
            run.Run();
            const Vec4 clip = run.Output(kPosition, 0);
            ExpectNear(clip, UIPerspectivePosition(position, q), kTolerance, "position");
            // 0.25 * 2 - 1 and 0.75 * -2 + 1 are both -0.5. At z = 2 the program writes -1 for x
            // and y with w = 2, which divides back to -0.5.
            EXPECT_NEAR(clip[0] / clip[3], -0.5f, kTolerance) << "the same place after the divide";
            EXPECT_NEAR(clip[1] / clip[3], -0.5f, kTolerance);
            // Exact comparison, because w has to be the input z itself with no arithmetic on the
            // way.
            EXPECT_EQ(clip[3], z);
            ExpectNear(run.Output(kTexcoord, 0), UITexelScale(uv, scale), kTolerance, "texel");
            ExpectNear(run.Output(kColor, 1), second, kTolerance, "second colour");

            CShdVS_TextureQuad3D_MonoColor flat;
            CRecordRun flatRun(flat, 0, model);
            ASSERT_TRUE(flatRun.Ok());
            flatRun.Constant(CShdVS_TextureQuad3D_MonoColor::kTransform, {q});
            flatRun.Input(kPosition, 0, position);
            flatRun.Input(kColor, 0, colour);
            flatRun.Input(kColor, 1, second);
            flatRun.Run();
            ExpectNear(flatRun.Output(kPosition, 0), UIPerspectivePosition(position, q), kTolerance, "flat");
            ExpectNear(flatRun.Output(kColor, 0), colour, kTolerance, "flat colour");
        }
    }
}

// The counterpart of the screen quads' pixel test, with the same texel and colour but without the
// factor of two.
TEST(InterfacePrograms, PerspectivePixelsAreNotDoubled)
{
    const Vec4 texel = {0.2f, 0.4f, 0.6f, 0.5f};
    const CTestTexture texture = Texel(texel);
    const Vec4 colour = UIColour(0x80FF8040u);
    for (const uint16_t model : kModels) {
        for (const uint32_t word : kPixelWords) {
            CShdPS_TextureQuad3D_Standard family;
            CRecordRun run(family, word, model);
            ASSERT_TRUE(run.Ok());
            run.Texture(CShdPS_TextureQuad3D_Standard::kDiffuse, texture, Settings(sh::TextureFilter::Point));
            run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
            run.Input(kColor, 0, colour);
            run.Run();
            ExpectNear(run.Color(), UIPerspectivePixel(texel, colour), kTolerance);

            CShdPS_TextureQuad3D_MonoColor flat;
            CRecordRun flatRun(flat, word, model);
            ASSERT_TRUE(flatRun.Ok());
            flatRun.Input(kColor, 0, colour);
            flatRun.Run();
            // The flat program returns the vertex colour itself, where the screen-space flat quad
            // goes through UIFlatPixel.
            ExpectNear(flatRun.Color(), colour, kTolerance);
        }
    }
}

// The texel's RGB only chooses a level and never tints the result: with blue set it is 2 + blue,
// with green but no blue 1 + green, otherwise red. The pixel counts as shown when three times the
// second colour's red reaches that level.
TEST(InterfacePrograms, TransitionRevealsUpToThreeTimesTheSecondRed)
{
    const Vec4 colour = {0.6f, 0.4f, 0.2f, 0.9f};
    // Each kind of level appears once on either side of its threshold, and shown holds the outcome
    // worked out by hand.
    const struct {
        const char* name;
        Vec4 texel;
        Vec4 second;
        bool shown;
    } cases[] = {
        // Level 2.2 (blue set): shown while 3 x r2 reaches it.
        {"level 2.2 under 2.4", {0.1f, 0.3f, 0.2f, 0.8f}, {0.8f, 0.5f, 0.0f, 0.25f}, true},
        {"level 2.2 over 1.5", {0.1f, 0.3f, 0.2f, 0.8f}, {0.5f, 0.5f, 0.0f, 0.25f}, false},
        // Level 1.3 (green set, no blue), and 0.9 (red only).
        {"level 1.3 under 1.5", {0.9f, 0.3f, 0.0f, 1.0f}, {0.5f, 0.25f, 0.0f, 0.5f}, true},
        {"level 1.9 over 1.5", {0.1f, 0.9f, 0.0005f, 1.0f}, {0.5f, 0.25f, 0.0f, 0.5f}, false},
        {"level 0.9 over 0.6", {0.9f, 0.0f, 0.0f, 0.5f}, {0.2f, 0.75f, 0.0f, 0.5f}, false},
        {"level 0.9 under 1.5", {0.9f, 0.0f, 0.0f, 0.5f}, {0.5f, 0.75f, 0.0f, 0.5f}, true},
    };
    for (const uint16_t model : kModels) {
        for (const uint32_t word : kPixelWords) {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                const CTestTexture texture = Texel(c.texel);
                CShdPS_TextureQuad3D_Trans family;
                CRecordRun run(family, word, model);
                ASSERT_TRUE(run.Ok());
                run.Texture(CShdPS_TextureQuad3D_Trans::kDiffuse, texture, Settings(sh::TextureFilter::Point));
                run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
                run.Input(kColor, 0, colour);
                run.Input(kColor, 1, c.second);
                run.Run();
                ExpectNear(run.Color(), UITransitionPixel(c.texel, colour, c.second), kTolerance);
                // A pixel not yet shown is dimmed, not dropped: RGB is scaled by the second
                // colour's green and alpha by its alpha. In the 2.2 over 1.5 case RGB becomes 0.3,
                // 0.2, 0.1 and alpha 0.9 * 0.25 * 0.8 = 0.18.
                const float dim = c.shown ? 1.0f : c.second[1];
                const float fade = c.shown ? 1.0f : c.second[3];
                // Repeats the check without UITransitionPixel, so a mistake shared by the program
                // and its reference would still show. The texel's alpha applies in both outcomes.
                ExpectNear(run.Color(),
                           {colour[0] * dim, colour[1] * dim, colour[2] * dim, colour[3] * fade * c.texel[3]},
                           kTolerance, "by hand");
            }
        }
    }
}

TEST(InterfacePrograms, VideoQuadsPlaceTheFrameWithZAsW)
{
    const Vec4 q = {2.0f, -2.0f, -1.0f, 1.0f};
    const Vec4 uv = {0.25f, 0.75f, 0.0f, 1.0f};
    for (const uint16_t model : kModels) {
        for (const float z : {1.0f, 2.5f}) {
            // Model plus depth is different for each pair: 513, 514.5, 769 and 770.5.
            SCOPED_TRACE(model + z);
            const Vec4 position = {0.3f, 0.8f, z, 1.0f};
            CShdVS_RGBQuad family;
            CRecordRun run(family, 0, model);
            ASSERT_TRUE(run.Ok());
            EXPECT_EQ(run.Entry(CShdVS_RGBQuad::kTransform), 0);
            run.Constant(CShdVS_RGBQuad::kTransform, {q});
            run.Input(kPosition, 0, position);
            run.Input(kTexcoord, 0, uv);
            run.Run();
            const Vec4 clip = run.Output(kPosition, 0);
            // Written out by hand: x is -0.4 and y is -0.6 before the multiplication. At z = 2.5
            // the result is (-1, -1.5, 0.001, 2.5), which divides back to the same place, while
            // depth stays at 0.001 before the divide.
            ExpectNear(clip, {(0.3f * 2.0f - 1.0f) * z, (0.8f * -2.0f + 1.0f) * z, 0.001f, z}, kTolerance, "position");
            // The coordinate passes through unscaled, and this program is given no scale constant.
            ExpectNear(run.Output(kTexcoord, 0), uv, kTolerance, "texture coordinate");
        }
    }
}

// Covers every combination of the two textures being present or absent, with constants adjusted
// the way the element adjusts them, and expects one result per case whatever the model or flag
// word.
TEST(InterfacePrograms, VideoPixelsMatchTheReferenceWithAndWithoutTextures)
{
    const Vec4 frameTexel = {0.2f, 0.4f, 0.6f, 0.3f};
    const Vec4 secondTexel = {0.5f, 0.25f, 0.8f, 0.6f};
    // Opaque black stands for a sampler with nothing bound, and the reference receives it as that
    // sampler's texel.
    const Vec4 unbound = {0.0f, 0.0f, 0.0f, 1.0f};
    const CTestTexture frame = Texel(frameTexel), second = Texel(secondTexel);
    const Vec4 scale = {0.5f, 1.5f, 1.0f, 0.75f};
    const Vec4 offset = {0.1f, -0.2f, 0.05f, 0.0f};
    const Vec4 one = {1, 1, 1, 1};
    // What the element passes: base 0 with a frame, 10 without; the offset
    // gains 1 without a second texture.
    const struct {
        const char* what;
        bool hasFrame, hasSecond;
        Vec4 scale, offset;
        // Red doubles as the marker, so a typed-out colour needs a red of 0 or more to be compared
        // at all.
        Vec4 expected;  // empty (all -1) when only the reference decides
    } cases[] = {
        {"frame alone, as the video window draws", true, false, one, {0, 0, 0, 0}, {0.2f, 0.4f, 0.6f, 1.0f}},
        {"frame alone, tinted", true, false, scale, offset, {-1, -1, -1, -1}},
        {"frame and second", true, true, scale, offset, {-1, -1, -1, -1}},
        {"second alone", false, true, scale, offset, {-1, -1, -1, -1}},
        {"neither", false, false, scale, offset, {-1, -1, -1, -1}},
    };
    const uint32_t words[] = {0, 15, 32, 127};
    for (const auto& c : cases) {
        // Only RGB is raised to 10 when there is no frame; the base alpha is 0 in both cases.
        const Vec4 base = c.hasFrame ? Vec4{0, 0, 0, 0} : Vec4{10, 10, 10, 0};
        Vec4 passedOffset = c.offset;
        if (!c.hasSecond) {
            // Adds 1 to all four components, alpha included. For the video window's case the
            // offset (0, 0, 0, 0) is therefore passed as (1, 1, 1, 1).
            for (float& v : passedOffset) {
                v += 1.0f;
            }
        }
        // Computed once per case, outside the model and word loops, so both models and all four
        // flag words must produce the same pixel.
        const Vec4 expected = UIVideoPixel(c.hasFrame ? frameTexel : unbound, c.hasSecond ? secondTexel : unbound,
                                           base, c.scale, passedOffset);
        for (const uint16_t model : kModels) {
            for (const uint32_t word : words) {
                SCOPED_TRACE(std::string(c.what) + " model " + std::to_string(model) + " word " +
                             std::to_string(word));
                CShdPS_RGBQuad family;
                CRecordRun run(family, word, model);
                ASSERT_TRUE(run.Ok());
                run.Constant(CShdPS_RGBQuad::kBase, {base});
                run.Constant(CShdPS_RGBQuad::kScale, {c.scale});
                run.Constant(CShdPS_RGBQuad::kOffset, {passedOffset});
                // An absent texture is left unbound instead of being replaced by a black one, so
                // the run exercises the empty sampler itself.
                if (c.hasFrame) {
                    run.Texture(CShdPS_RGBQuad::kFrame, frame, Settings(sh::TextureFilter::Linear));
                }
                if (c.hasSecond) {
                    run.Texture(CShdPS_RGBQuad::kSecond, second, Settings(sh::TextureFilter::Linear));
                }
                run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
                run.Run();
                ExpectNear(run.Color(), expected, kTolerance, "reference");
                if (c.expected[0] >= 0.0f) {
                    // The frame's RGB comes back unchanged but alpha is 1.0, not the frame's 0.3:
                    // the video window's output is opaque whatever alpha the frame holds.
                    ExpectNear(run.Color(), c.expected, kTolerance, "typed out");
                }
            }
        }
    }
}
