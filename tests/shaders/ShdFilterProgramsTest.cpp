/*
 * Runs the filter programs in the shader interpreter and compares what they write with C++
 * reference functions or hand-worked numbers. Each case follows one path: a family goes into a
 * CRecordRun with flags and a model, Ok is asserted, constants, textures and inputs are bound, Run
 * is called, and Color or Output is read. Program and reference get the same taps, constants and
 * sampler settings, so a difference points at the arithmetic or the bindings. A fresh run is built
 * for each combination, so no binding carries over.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ShdFamilies.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

constexpr float kTolerance = 1e-6f;
constexpr uint8_t kTexcoord = sh::UsageTexCoord;
const uint16_t kModels[] = {0x200, 0x300};

// Coordinates inside and at the edge of the texture, off the texel grid.
const float kCoords[][2] = {{0.13f, 0.71f}, {0.5f, 0.5f}, {0.02f, 0.97f}, {0.9f, 0.05f}};

}  // namespace

TEST(FilterPrograms, GlowExtractMatchesTheReference)
{
    CShdPS_Glow family;
    const CTestTexture source = CTestTexture::Pattern(16, 8, 1);
    const auto s = Settings(sh::TextureFilter::Point);
    const std::vector<Vec4> taps = GlowTaps(1.25f, 16, 8);
    for (const float threshold : {0.0f, 0.5f}) {
        // Scale and bias form a ramp that takes the threshold to 0 and leaves 1 at 1: a threshold
        // of 0.5 gives scale 2 and bias -1, so 0.5 * 2 - 1 = 0 and 1 * 2 - 1 = 1. The threshold
        // must stay below 1, or the divisor becomes zero. Alpha has a fixed pair that does not
        // follow the threshold.
        const Vec4 scale = {1 / (1 - threshold), 1 / (1 - threshold), 1 / (1 - threshold), 1};
        const Vec4 bias = {-threshold / (1 - threshold), -threshold / (1 - threshold), -threshold / (1 - threshold), 1};
        for (const uint16_t model : kModels) {
            for (const auto& uv : kCoords) {
                SCOPED_TRACE(threshold);
                CRecordRun run(family, 0, model);
                ASSERT_TRUE(run.Ok());
                run.Constant(CShdPS_Glow::kTaps, taps);
                run.Constant(CShdPS_Glow::kScale, {scale});
                run.Constant(CShdPS_Glow::kBias, {bias});
                run.Texture(CShdPS_Glow::kSource, source, s);
                run.Input(kTexcoord, 0, {uv[0], uv[1], 0, 0});
                run.Run();
                ExpectNear(run.Color(), GlowExtract(source, s, uv[0], uv[1], taps, scale, bias), kTolerance);
            }
        }
    }
}

// The expected colour is worked by hand, not taken from GlowExtract, so a mistake shared by
// program and reference would still show. On a flat texture the tap offsets have no effect on what
// is read.
TEST(FilterPrograms, GlowWithThresholdZeroKeepsTheSumScaledByItsLargestChannel)
{
    // One flat colour: s is that colour, and the largest channel 0.6 gives
    // s * 0.6 * 1.4.
    const CTestTexture flat(4, 4, std::vector<Vec4>(16, Vec4{0.2f, 0.6f, 0.4f, 0.3f}));
    CShdPS_Glow family;
    CRecordRun run(family, 0, 0x300);
    ASSERT_TRUE(run.Ok());
    run.Constant(CShdPS_Glow::kTaps, GlowTaps(1.25f, 4, 4));
    run.Constant(CShdPS_Glow::kScale, {{1, 1, 1, 1}});
    run.Constant(CShdPS_Glow::kBias, {{0, 0, 0, 1}});
    run.Texture(CShdPS_Glow::kSource, flat, Settings(sh::TextureFilter::Point));
    run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
    run.Run();
    // 0.6 * 1.4 = 0.84, so the colour is 0.168, 0.504, 0.336. Alpha must come out as 1, not as the
    // texture's 0.3.
    ExpectNear(run.Color(), {0.2f * 0.84f, 0.6f * 0.84f, 0.4f * 0.84f, 1.0f}, 1e-6f);
}

TEST(FilterPrograms, GlowBlurMatchesTheReference)
{
    CShdPS_GlowBlur family;
    const CTestTexture source = CTestTexture::Pattern(8, 8, 2);
    const auto s = Settings(sh::TextureFilter::Linear);
    const std::vector<Vec4> taps = GlowTaps(1.5f, 8, 8);
    for (const uint16_t model : kModels) {
        for (const auto& uv : kCoords) {
            CRecordRun run(family, 0, model);
            ASSERT_TRUE(run.Ok());
            run.Constant(CShdPS_GlowBlur::kTaps, taps);
            run.Texture(CShdPS_GlowBlur::kSource, source, s);
            run.Input(kTexcoord, 0, {uv[0], uv[1], 0, 0});
            run.Run();
            ExpectNear(run.Color(), GlowBlur(source, s, uv[0], uv[1], taps), kTolerance);
        }
    }
}

TEST(FilterPrograms, AddToScreenMatchesTheReferenceForEachPreset)
{
    CShdPS_AddToScreen family;
    const CTestTexture source = CTestTexture::Pattern(4, 4, 3);
    const auto s = Settings(sh::TextureFilter::Linear);
    const Vec4 colour = {0.8f, 0.35f, 0.6f, 0.45f};
    for (const uint32_t preset : {1u, 4u, 6u, 0u}) {
        // CompositeConstants fills c and k, and the same pair goes to the program and to
        // AddToScreen. The test compares how the two use the constants; it does not show that the
        // constants fit the preset.
        Vec4 c, k;
        CompositeConstants(colour, preset, c, k);
        for (const uint16_t model : kModels) {
            SCOPED_TRACE(preset);
            CRecordRun run(family, 0, model);
            ASSERT_TRUE(run.Ok());
            run.Constant(CShdPS_AddToScreen::kColour, {c});
            run.Constant(CShdPS_AddToScreen::kK, {k});
            run.Texture(CShdPS_AddToScreen::kSource, source, s);
            run.Input(kTexcoord, 0, {0.3f, 0.6f, 0, 0});
            run.Run();
            ExpectNear(run.Color(), AddToScreen(Sample(source, s, 0.3f, 0.6f), c, k), kTolerance);
        }
    }
}

TEST(FilterPrograms, BlurMatchesTheReferenceWithOffsets)
{
    CShdPS_Blur family;
    const CTestTexture source = CTestTexture::Pattern(16, 16, 4);
    const auto s = Settings(sh::TextureFilter::Point);
    // A 3 by 3 kernel with the offset in x and y and the weight in w. Four corners at 1/16, four
    // sides at 1/8 and the centre at 1/4 add up to 1.
    std::vector<Vec4> taps = {{-1, 1, 0, 1.0f / 16}, {-1, -1, 0, 1.0f / 16}, {1, -1, 0, 1.0f / 16},
                              {1, 1, 0, 1.0f / 16},  {-1, 0, 0, 1.0f / 8},   {1, 0, 0, 1.0f / 8},
                              {0, -1, 0, 1.0f / 8},  {0, 1, 0, 1.0f / 8},    {0, 0, 0, 1.0f / 4}};
    // On a 16 by 16 texture 1/16 is one texel, so the first two entries step by whole texels and
    // the third does not. The last two also have non-zero z and w.
    const Vec4 qs[] = {{1.0f / 16, 1.0f / 16, 0, 0}, {2.0f / 16, 1.0f / 16, 0.07f, -0.03f}, {0.05f, 0.11f, -0.2f, 0.1f}};
    for (const Vec4& q : qs) {
        for (const auto& uv : kCoords) {
            CRecordRun run(family, 0, 0x300);
            ASSERT_TRUE(run.Ok());
            run.Constant(CShdPS_Blur::kTaps, taps);
            run.Constant(CShdPS_Blur::kQ, {q});
            run.Texture(CShdPS_Blur::kSource, source, s);
            run.Input(kTexcoord, 0, {uv[0], uv[1], 0, 0});
            run.Run();
            ExpectNear(run.Color(), Blur(source, s, uv[0], uv[1], taps, q), kTolerance);
        }
    }
}

TEST(FilterPrograms, BlurCopyWithAndWithoutMask)
{
    CShdPS_BlurCopy family;
    const CTestTexture blurred = CTestTexture::Pattern(8, 8, 5);
    const CTestTexture mask = CTestTexture::Pattern(8, 8, 6);
    const auto s = Settings(sh::TextureFilter::Linear);
    // 0x40 brings in the mask. 0x20 is run with and without it, and the expected colour does not
    // depend on it.
    for (const uint32_t flags : {0u, 0x40u, 0x20u, 0x60u}) {
        SCOPED_TRACE(flags);
        CRecordRun run(family, flags, 0x300);
        ASSERT_TRUE(run.Ok());
        const bool masked = (flags & 0x40) != 0;
        EXPECT_EQ(run.Entry(CShdPS_BlurCopy::kMask) >= 0, masked);
        run.Constant(CShdPS_BlurCopy::kIntensity, {{0.7f, 0, 0, 0}});
        run.Texture(CShdPS_BlurCopy::kSource, blurred, s);
        // The mask is read at its own coordinate set, whose values differ from set 0, so mixing up
        // the two sets would change the alpha.
        if (masked) {
            run.Texture(CShdPS_BlurCopy::kMask, mask, s);
            run.Input(kTexcoord, 1, {0.4f, 0.8f, 0, 0});
        }
        run.Input(kTexcoord, 0, {0.42f, 0.77f, 0, 0});
        run.Run();
        Vec4 expected = Sample(blurred, s, 0.42f, 0.77f);
        // The blurred texel's own alpha is dropped. The intensity takes its place, scaled by the
        // mask's alpha if there is a mask: a mask alpha of 0.5 would give 0.35.
        expected[3] = masked ? Sample(mask, s, 0.4f, 0.8f)[3] * 0.7f : 0.7f;
        ExpectNear(run.Color(), expected, kTolerance);
    }
}

TEST(FilterPrograms, ColorMatrixCases)
{
    CShdPS_ColorMatrix family;
    const CTestTexture source = CTestTexture::Pattern(4, 4, 7);
    const CTestTexture layers[3] = {CTestTexture::Pattern(4, 4, 8), CTestTexture::Pattern(4, 4, 9),
                                    CTestTexture::Pattern(4, 4, 10)};
    const auto s = Settings(sh::TextureFilter::Point);
    // The what text labels failures and also selects the extra checks at the end of the loop, so
    // renaming the first two rows would silently switch those checks off.
    struct Case {
        const char* what;
        Vec4 desaturation, contrast, brightness;
        float intensity;
        bool layers;
    } cases[] = {
        {"identity", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1.0f, false},
        {"desaturation 1", {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1.0f, false},
        {"intensity 0.5", {0.3f, 0.6f, 0.9f, 0}, {0.4f, -0.2f, 0.7f, 0.1f}, {0.05f, -0.1f, 0.2f, 0}, 0.5f, false},
        {"with layers", {0.8f, 0.5f, 0.2f, 0}, {0.6f, 0.3f, -0.4f, 0.2f}, {0.1f, 0.2f, -0.05f, 0.1f}, 0.75f, true},
    };
    const float uv[2] = {0.6f, 0.35f};
    const float layerUv[3][2] = {{0.1f, 0.2f}, {0.7f, 0.9f}, {0.45f, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordRun run(family, c.layers ? 0x40 : 0, 0x300);
        ASSERT_TRUE(run.Ok());
        run.Constant(CShdPS_ColorMatrix::kDesaturation, {c.desaturation});
        run.Constant(CShdPS_ColorMatrix::kContrast, {c.contrast});
        run.Constant(CShdPS_ColorMatrix::kBrightness, {c.brightness});
        run.Constant(CShdPS_ColorMatrix::kIntensity, {{c.intensity, 0, 0, 0}});
        run.Texture(CShdPS_ColorMatrix::kSource, source, s);
        run.Input(kTexcoord, 0, {uv[0], uv[1], 0, 0});
        // The reference takes the three layers as one averaged colour. Alpha is left out of the
        // sum and stays at 0.
        Vec4 mean{};
        if (c.layers) {
            const uint32_t entries[3] = {CShdPS_ColorMatrix::kLayer1, CShdPS_ColorMatrix::kLayer2,
                                         CShdPS_ColorMatrix::kLayer3};
            for (unsigned l = 0; l < 3; ++l) {
                run.Texture(entries[l], layers[l], s);
                run.Input(kTexcoord, l + 1, {layerUv[l][0], layerUv[l][1], 0, 0});
                const Vec4 t = Sample(layers[l], s, layerUv[l][0], layerUv[l][1]);
                for (size_t i = 0; i < 3; ++i) {
                    mean[i] += t[i];
                }
            }
            for (size_t i = 0; i < 3; ++i) {
                mean[i] /= 3.0f;
            }
        }
        run.Run();
        const Vec4 texel = Sample(source, s, uv[0], uv[1]);
        const Vec4 expected =
            ColorMatrix(texel, c.desaturation, c.contrast, c.brightness, c.intensity, c.layers ? &mean : nullptr);
        ExpectNear(run.Color(), expected, kTolerance);
        // The char pointer is wrapped in a string so that the text is compared, not the address.
        // With zero desaturation, contrast and brightness and full intensity, the frame must come
        // back unchanged.
        if (std::string(c.what) == "identity") {
            ExpectNear(run.Color(), texel, kTolerance, "reproduces the frame");
        }
        if (std::string(c.what) == "desaturation 1") {
            EXPECT_NEAR(run.Color()[0], run.Color()[1], 1e-6f);
            EXPECT_NEAR(run.Color()[1], run.Color()[2], 1e-6f);
        }
    }
}

TEST(FilterPrograms, GammaRampWithIdentityAndSteppedGradients)
{
    CShdPS_GammaRamp family;
    const CTestTexture source = CTestTexture::Pattern(4, 4, 11);
    std::vector<Vec4> identity, stepped;
    for (int i = 0; i < 256; ++i) {
        // Each entry holds the coordinate of its own texel centre, so linear filtering returns the
        // coordinate it is asked for: 0.25 falls midway between entries 63 and 64, and 63.5/256
        // and 64.5/256 average to 0.25.
        const float x = (float(i) + 0.5f) / 256.0f;
        identity.push_back({x, x, x, 1});
        // The integer division gives four flat steps of 0, 1/3, 2/3 and 1. Entry 130 lies in step
        // 2 and holds about 0.667, 0.333, 0.333.
        const float step = float(i / 64) / 3.0f;
        stepped.push_back({step, 1.0f - step, step * 0.5f, 1});
    }
    const CTestTexture gradients[2] = {CTestTexture(256, 1, identity), CTestTexture(256, 1, stepped)};
    const auto point = Settings(sh::TextureFilter::Point);
    const auto linear = Settings(sh::TextureFilter::Linear);
    const Vec4 strength = {0.9f, 0.5f, 1.0f, 0.8f};
    for (int g = 0; g < 2; ++g) {
        for (const uint16_t model : kModels) {
            // GammaRamp takes no flags, so both values are held to the same colour.
            for (const uint32_t flags : {0u, 0x40u}) {
                SCOPED_TRACE(g);
                CRecordRun run(family, flags, model);
                ASSERT_TRUE(run.Ok());
                run.Constant(CShdPS_GammaRamp::kStrength, {strength});
                run.Texture(CShdPS_GammaRamp::kSource, source, point);
                run.Texture(CShdPS_GammaRamp::kGradient, gradients[g], linear);
                run.Input(kTexcoord, 0, {0.3f, 0.3f, 0, 0});
                run.Run();
                const Vec4 c = Sample(source, point, 0.3f, 0.3f);
                const Vec4 expected = GammaRamp(c, gradients[g], linear, strength);
                ExpectNear(run.Color(), expected, kTolerance);
                // The identity gradient returns the colour it is looked up with, so the strength
                // has nothing to move and only alpha is set, to 1.
                if (g == 0) {
                    ExpectNear(run.Color(), {c[0], c[1], c[2], 1.0f}, 1e-6f, "identity leaves the frame");
                }
            }
        }
    }
}

// The checked coordinates come from inputs that binary floats hold exactly, so they can be
// compared with EXPECT_EQ and no tolerance.
TEST(FilterPrograms, QuadVertexProgramsPlaceTheQuadAndShiftTheCoordinate)
{
    CShdVS_Glow glow;
    CShdVS_GammaRamp gamma;
    CShdVS_Blur blur;
    CShdVS_ColorMatrix matrix;
    struct Case {
        const CDspGeneratedShader* family;
        uint16_t model;
    } cases[] = {{&glow, 0x200}, {&glow, 0x300}, {&gamma, 0x300}, {&blur, 0x300}, {&matrix, 0x200}, {&matrix, 0x300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family->GetName());
        CRecordRun run(*c.family, 0, c.model);
        ASSERT_TRUE(run.Ok());
        run.Constant(0, {{0.03125f, -0.0625f, 0, 0}});
        if (c.family == &matrix) {
            // Each row is u scale, v scale, u offset, v offset for one layer. The first takes
            // 0.125, 0.75 to 0.125 * 2 + 0.25 = 0.5 and 0.75 * 3 - 0.5 = 1.75.
            run.Constant(CShdVS_ColorMatrix::kLayers, {{2, 3, 0.25f, -0.5f}, {0.5f, 1, 0.1f, 0.2f}, {1, 4, 0, 0.75f}});
        }
        // The z of 9 and w of 3 must not reach the output: the program replaces them with 0.00001
        // and 1.
        run.Input(sh::UsagePosition, 0, {-0.75f, 0.5f, 9, 3});
        run.Input(kTexcoord, 0, {0.125f, 0.75f, 7, 7});
        run.Run();
        ExpectNear(run.Output(sh::UsagePosition, 0), {-0.75f, 0.5f, 0.00001f, 1}, 0);
        const Vec4 t = run.Output(kTexcoord, 0);
        EXPECT_EQ(t[0], 0.125f + 0.03125f);
        EXPECT_EQ(t[1], 0.75f - 0.0625f);
        if (c.family == &blur) {
            const Vec4 plain = run.Output(kTexcoord, 1);
            EXPECT_EQ(plain[0], 0.125f);
            EXPECT_EQ(plain[1], 0.75f);
        }
        if (c.family == &matrix) {
            // The layers start from the input coordinate, not from the shifted one: 0.125 * 2, not
            // 0.15625 * 2.
            const Vec4 l1 = run.Output(kTexcoord, 1);
            EXPECT_EQ(l1[0], 0.125f * 2 + 0.25f);
            EXPECT_EQ(l1[1], 0.75f * 3 - 0.5f);
            const Vec4 l3 = run.Output(kTexcoord, 3);
            EXPECT_EQ(l3[1], 0.75f * 4 + 0.75f);
        }
    }
}
