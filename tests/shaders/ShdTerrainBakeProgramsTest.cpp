// The terrain bake's twelve families: every record in the interpreter
// against the C++ references, and the cases the bake relies on (ties of the
// layer choice, the single-layer view, normals of texels past the unit
// circle, the direct-light-scale ramp of width 0).
#include <gtest/gtest.h>

#include <cmath>

#include "ShdFamilies.h"
#include "tests/shaders/ShdReference.h"
#include "tests/shaders/ShdTerrainBakeReference.h"

using namespace shdtest;

namespace {

// Ten times wider than in the sprite tests. Values that are merely passed on are still compared
// with 0 or with EXPECT_EQ.
constexpr float kTolerance = 1e-5f;
constexpr uint8_t kPosition = sh::UsagePosition;
constexpr uint8_t kTexcoord = sh::UsageTexCoord;
constexpr uint8_t kColor = sh::UsageColor;
constexpr uint8_t kTangent = sh::UsageTangent;
constexpr uint8_t kBinormal = sh::UsageBinormal;
const uint16_t kModels[] = {0x200, 0x300};
// Flag sets for pixel families; the vertex families here run with 0. The references take no flags,
// so both records must give the same colour.
const uint32_t kPixelFlags[] = {0, 0x20};

// Laid out as m00, m01, m10, m11 for a row vector: BakeGridVertex computes (a m00 + b m10, a m01 +
// b m11), so (1, 0) turns to (cos, sin). Angle 0 gives the identity.
Vec4 Rotation(float angle)
{
    return {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle)};
}

// With a single texel, any coordinate reads the same value, so a test can choose the exact sample
// without working out where it lies.
CTestTexture Flat(const Vec4& texel)
{
    return CTestTexture(1, 1, {texel});
}

// Every record of a vertex family over grid points of a 4 x 3 and a 40 x 40
// patch (the latter up to the last of its 1681 vertices), the index whole
// and with the fraction the mesh grids' vertices carry.
template <class Family>
void CheckGridVertex(bool normal)
{
    Family family;
    // Slots 1 and 3 pair the identity rotation with the identity transform, so their pattern
    // coordinates must equal the plain grid point (x, y). Slots 0 and 2 have their own turns,
    // scales and offsets, so a mix-up between slots shows.
    const BakeVec4 rotations[4] = {Rotation(0.3f), Rotation(0), Rotation(-1.2f), Rotation(0)};
    const BakeVec4 transforms[4] = {
        {0.51f, 0.49f, 1.25f, -3.5f}, {1, 1, 0, 0}, {2.02f, 3.03f, -0.7f, 4.1f}, {1, 1, 0, 0}};
    const BakeVec4 mask = {0.125f / 4, 0.0625f / 3, 0.25f, 0.5f};
    const BakeVec4 placement = {-0.8f, 0.3f, 0.0125f, 0.021f};
    struct SCase {
        // Vertices in a row, one more than the patch has cells: 5 for the 4 x 3 patch and 41 for
        // the 40 x 40 one.
        float columns;
        uint32_t n;
        float fraction;
    };
    // The indices sit at row ends and starts, where division and remainder are easiest to get
    // wrong. With 5 columns, 4 is (4, 0), 5 is (0, 1), 13 is (3, 2) and 19 is the last point (4,
    // 3). With 41 columns, 1639 is (40, 39) and 1680 is (40, 40).
    const SCase cases[] = {{5, 0, 0},     {5, 4, 0},     {5, 5, 0},       {5, 13, 0},     {5, 19, 0},
                           {41, 40, 0},   {41, 41, 0},   {41, 1639, 0},   {41, 1680, 0},  {5, 0, 0.05f},
                           {5, 4, 0.05f}, {5, 13, 0.3f}, {41, 41, 0.05f}, {41, 1680, 0.05f}};
    for (const uint16_t model : kModels) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.n << " + " << c.fraction);
            // The reference reads only the last component, the column count.
            const BakeVec4 grid = {5.0f, 0.0f, -5.0f, c.columns};
            CRecordRun run(family, 0, model);
            // A failed ASSERT returns from this helper and not from the calling test, which is
            // also why the helper has to return void.
            ASSERT_TRUE(run.Ok());
            run.Constant(Family::kRotations, {rotations[0], rotations[1], rotations[2], rotations[3]});
            run.Constant(Family::kTransforms, {transforms[0], transforms[1], transforms[2], transforms[3]});
            run.Constant(Family::kMask, {mask});
            run.Constant(Family::kPlacement, {placement});
            run.Constant(Family::kGrid, {grid});
            // The program gets the index with its fraction while the reference gets the whole
            // index, so 13.3 must still land on point 13, that is (3, 2).
            run.Input(kTexcoord, 4, {float(c.n) + c.fraction, 0, 0, 0});
            const Vec4 n = {0.1f, 0.9f, -0.2f, 0}, t = {0.8f, 0.15f, 0, 0}, b = {0, -0.3f, 0.7f, 0};
            // Set for the normal bake only; the colour bake is run without these three inputs.
            if (normal) {
                run.Input(kPosition, 0, n);
                run.Input(kTangent, 0, t);
                run.Input(kBinormal, 0, b);
            }
            run.Run();
            const SBakeGridVertex expected = BakeGridVertex(c.n, grid, rotations, transforms, mask, placement);
            ExpectNear(run.Output(kPosition, 0), expected.position, kTolerance, "position");
            ExpectNear(run.Output(kTexcoord, 4), expected.maskUV, kTolerance, "layer mask");
            for (unsigned i = 0; i < 4; ++i)
                ExpectNear(run.Output(kTexcoord, i), expected.patternUV[i], kTolerance, "pattern");
            if (normal) {
                // The frame must arrive bit for bit. It is not of unit length here, and scaling it
                // is the job of the pixel stage, as BakeNormalPixel shows.
                EXPECT_EQ(run.Output(kTexcoord, 5), n);
                EXPECT_EQ(run.Output(kTexcoord, 6), t);
                EXPECT_EQ(run.Output(kTexcoord, 7), b);
            }
        }
    }
}

// Mask texels S1..S3 and the layer-mask texel: ties at exactly 2 L stay on
// the earlier layer.
struct SLayerCase {
    // s[0] is a filler: BakeLayer starts at layer 1 and BindLayerCase binds masks 1 to 3. The
    // limit for layer i is in component i - 1 of the layer texel, and its fourth component takes
    // no part.
    float s[4];
    Vec4 layer;
};
// In the eighth row, layer 1 fails (0.9 against 0.1), layer 2 passes (0.1 < 0.6) and layer 3
// passes (0.3 < 0.4), so the answer is 3. Ties can be tested exactly because doubling a float does
// not round. The row order matters: expectedLayers in the colour test is matched to it by index.
const SLayerCase kLayerCases[] = {
    {{0, 0.9f, 0.9f, 0.9f}, {0.1f, 0.1f, 0.1f, 1}},     // layer 0
    {{0, 0.1f, 0.9f, 0.9f}, {0.1f, 0.1f, 0.1f, 1}},     // 1
    {{0, 0.5f, 0.9f, 0.9f}, {0.25f, 0.1f, 0.1f, 1}},    // tie: 0
    {{0, 0.1f, 0.2f, 0.9f}, {0.1f, 0.1f, 0.1f, 1}},     // 1 (0.2 == 2 x 0.1)
    {{0, 0.1f, 0.1f, 0.9f}, {0.1f, 0.1f, 0.1f, 1}},     // 2 over 1
    {{0, 0.9f, 0.9f, 0.75f}, {0.1f, 0.1f, 0.375f, 1}},  // tie on 3: 0
    {{0, 0.1f, 0.1f, 0.1f}, {0.3f, 0.3f, 0.3f, 1}},     // 3 over all
    {{0, 0.9f, 0.1f, 0.3f}, {0.05f, 0.3f, 0.2f, 1}},    // 3, skipping 1
    {{0, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 1}},              // all ties at 0: 0
};

struct SLayerTextures {
    // The four colours differ in every channel, so the result tells which layer was taken. No
    // alpha is 1, which makes the alpha of 1 written by the colour bake visible.
    CTestTexture patterns[4] = {Flat({0.9f, 0.1f, 0.2f, 0.3f}), Flat({0.1f, 0.8f, 0.3f, 0.6f}),
                                Flat({0.3f, 0.3f, 0.7f, 0.95f}), Flat({0.6f, 0.5f, 0.05f, 0.45f})};
};

// Binds everything the three layer-choosing pixel families share; constants and inputs special to
// one family are added by the caller. The mask textures are made here but live in the caller's
// vector, so they still exist when the caller starts the run. The next call clears them, so a run
// has to be finished before another is bound with the same vector.
template <class Family>
void BindLayerCase(CRecordRun& run, const SLayerTextures& textures, const SLayerCase& c,
                   std::vector<CTestTexture>& keep)
{
    const auto point = Settings(sh::TextureFilter::Point, sh::TextureAddress::Wrap);
    keep.clear();
    // Room for all four textures up front keeps push_back from moving those already stored.
    keep.reserve(4);
    // The mask value goes in red and the other channels hold 0.5, so reading a wrong channel
    // changes the choice in many of the cases.
    for (int i = 1; i < 4; ++i)
        keep.push_back(Flat({c.s[i], 0.5f, 0.5f, 0.5f}));
    keep.push_back(Flat(c.layer));
    // Relies on the four pattern slots being numbered consecutively from kPattern0.
    for (uint32_t i = 0; i < 4; ++i)
        run.Texture(Family::kPattern0 + i, textures.patterns[i], point);
    run.Texture(Family::kMask1, keep[0], point);
    run.Texture(Family::kMask2, keep[1], point);
    run.Texture(Family::kMask3, keep[2], point);
    run.Texture(Family::kLayer, keep[3], Settings(sh::TextureFilter::Linear));
    // Coordinates 0 to 3 belong to the patterns and 4 to the layer mask, the same numbering the
    // grid vertex programs write.
    for (unsigned i = 0; i < 5; ++i)
        run.Input(kTexcoord, i, {0.3f + 0.1f * float(i), 0.6f, 0, 0});
}

}  // namespace

TEST(TerrainBakePrograms, GridVerticesOfColourAndNormalBakes)
{
    // The argument has to fit the family: true also feeds and checks the normal, tangent and
    // binormal.
    CheckGridVertex<CShdVS_BakeColor>(false);
    CheckGridVertex<CShdVS_BakeNormal>(true);
}

TEST(TerrainBakePrograms, ColourBakeTakesTheLastLayerStrictlyBelowTwiceTheMask)
{
    CShdPS_BakeColor family;
    const SLayerTextures textures;
    std::vector<CTestTexture> keep;
    // Worked out by hand, one entry per row of kLayerCases. The loop runs over the size of that
    // table, so a new row needs an entry here too, or the index runs past the end.
    const int expectedLayers[] = {0, 1, 0, 1, 2, 0, 3, 3, 0};
    for (size_t k = 0; k < std::size(kLayerCases); ++k) {
        const SLayerCase& c = kLayerCases[k];
        // Pins the reference to the hand-made list first, so the program is not merely compared
        // with a rule that could have drifted along with it.
        ASSERT_EQ(BakeLayer(c.s, c.layer), expectedLayers[k]) << k;
        for (const uint32_t flags : kPixelFlags) {
            for (const uint16_t model : kModels) {
                SCOPED_TRACE(k);
                CRecordRun run(family, flags, model);
                ASSERT_TRUE(run.Ok());
                BindLayerCase<CShdPS_BakeColor>(run, textures, c, keep);
                run.Run();
                Vec4 texels[4];
                for (int i = 0; i < 4; ++i)
                    texels[i] = Sample(textures.patterns[i], Settings(sh::TextureFilter::Point), 0.5f, 0.5f);
                ExpectNear(run.Color(), BakeColorPixel(texels, BakeLayer(c.s, c.layer)), kTolerance);
            }
        }
    }
}

TEST(TerrainBakePrograms, SingleLayerViewShowsOnlyTheFilteredLayersAndBlueForLayerZero)
{
    CShdPS_BakeSingleLayerColor family;
    const SLayerTextures textures;
    std::vector<CTestTexture> keep;
    Vec4 texels[4];
    for (int i = 0; i < 4; ++i)
        texels[i] = Sample(textures.patterns[i], Settings(sh::TextureFilter::Point), 0.5f, 0.5f);
    // In order: layer 1 alone, layer 0 alone, all layers, the last two, and none. Without layer 0
    // a pixel that no other layer claims becomes -1, and with no layer at all every pixel does.
    const Vec4 filters[] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}};
    for (const Vec4& filter : filters) {
        for (size_t k = 0; k < std::size(kLayerCases); ++k) {
            const SLayerCase& c = kLayerCases[k];
            const int layer = BakeSingleLayer(c.s, c.layer, filter);
            // The fifth row shows the difference from the full view: layers 1 and 2 both pass and
            // BakeLayer gives 2, but with layer 2 filtered out the answer is 1.
            if (filter == Vec4{0, 1, 0, 0}) {
                // Only layer 1 shows; every other pixel is pure blue.
                EXPECT_EQ(layer, BakeLayer(c.s, c.layer) >= 1 && c.s[1] < 2 * c.layer[0] ? 1 : -1) << k;
            }
            // With every layer let through, the view must choose exactly as the ordinary bake
            // does.
            if (filter == Vec4{1, 1, 1, 1}) {
                EXPECT_EQ(layer, BakeLayer(c.s, c.layer)) << k;
            }
            for (const uint32_t flags : kPixelFlags) {
                for (const uint16_t model : kModels) {
                    SCOPED_TRACE(k);
                    CRecordRun run(family, flags, model);
                    ASSERT_TRUE(run.Ok());
                    BindLayerCase<CShdPS_BakeSingleLayerColor>(run, textures, c, keep);
                    run.Constant(CShdPS_BakeSingleLayerColor::kFilter, {filter});
                    run.Run();
                    // For layer -1 the reference returns (0, 0, 1, 1) before it would index the
                    // texels.
                    ExpectNear(run.Color(), BakeColorPixel(texels, layer), kTolerance);
                }
            }
        }
    }
}

TEST(TerrainBakePrograms, NormalBakeTurnsTheChosenTexelIntoTheWorldFrame)
{
    CShdPS_BakeNormal family;
    SLayerTextures textures;
    // Normal texels: the last past the unit circle (alpha and green 255).
    textures.patterns[0] = Flat({0.2f, 0.61f, 0.9f, 0.35f});
    // Alpha and green of 0.5 give tx = ty = 0 and a z of 1, so the expected result is the vertex
    // normal itself, normalised. Red and blue are not read by the reference.
    textures.patterns[1] = Flat({0.0f, 0.5f, 0.0f, 0.5f});
    textures.patterns[2] = Flat({0.7f, 0.12f, 0.1f, 0.93f});
    textures.patterns[3] = Flat({0.1f, 1.0f, 0.3f, 1.0f});
    std::vector<CTestTexture> keep;
    // A frame that is neither unit nor orthogonal.
    const std::array<float, 3> n = {0.31f, 2.2f, -0.4f}, t = {3.0f, 0.9f, 0.1f}, b = {0.05f, 0.7f, 1.9f};
    for (size_t k = 0; k < std::size(kLayerCases); ++k) {
        const SLayerCase& c = kLayerCases[k];
        for (const uint32_t flags : kPixelFlags) {
            for (const uint16_t model : kModels) {
                SCOPED_TRACE(k);
                CRecordRun run(family, flags, model);
                ASSERT_TRUE(run.Ok());
                BindLayerCase<CShdPS_BakeNormal>(run, textures, c, keep);
                // Normal, tangent and binormal sit in coordinates 5, 6 and 7, in the order in
                // which CheckGridVertex expects the vertex program to write them.
                run.Input(kTexcoord, 5, {n[0], n[1], n[2], 0});
                run.Input(kTexcoord, 6, {t[0], t[1], t[2], 0});
                run.Input(kTexcoord, 7, {b[0], b[1], b[2], 0});
                run.Run();
                const int layer = BakeLayer(c.s, c.layer);
                const Vec4 texel = Sample(textures.patterns[layer], Settings(sh::TextureFilter::Point), 0.5f, 0.5f);
                // The reference writes 0 to alpha, so the program must do so too and not pass on
                // the texel's alpha.
                const Vec4 expected = BakeNormalPixel(texel, n, t, b);
                ExpectNear(run.Color(), expected, kTolerance);
                for (const float v : run.Color())
                    EXPECT_TRUE(std::isfinite(v));
            }
        }
    }
}

TEST(TerrainBakePrograms, ANormalTexelPastTheUnitCircleGivesAFiniteUnitNormal)
{
    // 255 in alpha and green: tx = ty = 1, radicand -1 held at 0.
    const Vec4 texel = {0.4f, 1.0f, 0.2f, 1.0f};
    const auto t = BakeTangentNormal(texel);
    // Without the clamp, z would be the square root of -1, a NaN that would spread through the
    // normalising into all three colour channels.
    EXPECT_EQ(t[2], 0.0f);
    CShdPS_BakeOverlayNormal overlay;
    const auto point = Settings(sh::TextureFilter::Point);
    const CTestTexture colour = Flat({0.5f, 0.5f, 0.5f, 0.8f});
    const CTestTexture normal = Flat(texel);
    for (const uint16_t model : kModels) {
        CRecordRun run(overlay, 0, model);
        ASSERT_TRUE(run.Ok());
        run.Texture(CShdPS_BakeOverlayNormal::kColour, colour, point);
        run.Texture(CShdPS_BakeOverlayNormal::kNormal, normal, point);
        run.Constant(CShdPS_BakeOverlayNormal::kOpacity, {{0.5f, 0, 0, 0}});
        run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
        run.Run();
        const Vec4 out = run.Color();
        float length = 0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(std::isfinite(out[size_t(i)]));
            // Undoes the packing of -1..1 into 0..1. The sum below is the squared length, which is
            // 1 for a unit vector, so no root is needed.
            const float c = out[size_t(i)] * 2 - 1;
            length += c * c;
        }
        // The tangent normal (1, 1, 0) is reordered to (x, z, -y) = (1, 0, -1) and divided by its
        // length, the root of 2. Packed, that is about (0.854, 0.5, 0.146).
        EXPECT_NEAR(length, 1.0f, 1e-5f);
        // (1, 0, -1) / sqrt 2 in the ground's frame.
        EXPECT_NEAR(out[0], 0.5f + 0.5f / std::sqrt(2.0f), 1e-5f);
        EXPECT_NEAR(out[1], 0.5f, 1e-5f);
        // The colour texture's alpha 0.8 times the opacity 0.5; the normal texture's alpha of 1
        // serves as tx and does not reach the output.
        EXPECT_NEAR(out[3], 0.4f, 1e-6f);
    }
}

TEST(TerrainBakePrograms, EdgeDilationPlacesEachPointByItsIndexByte)
{
    CShdVS_BakeEdgeDilation vs;
    CShdPS_BakeEdgeDilation ps;
    // Sixteen points with x rising by 0.11 from one to the next, far more than the tolerance, so
    // an index that is off by one cannot pass.
    std::vector<Vec4> points(16);
    for (size_t i = 0; i < 16; ++i)
        points[i] = {-0.9f + 0.11f * float(i), 0.8f - 0.07f * float(i * i % 7), 0.01f * float(i), 0.5f - 0.02f * float(i)};
    for (const uint16_t model : kModels) {
        for (uint32_t i = 0; i < 16; ++i) {
            CRecordRun run(vs, 0, model);
            ASSERT_TRUE(run.Ok());
            run.Constant(CShdVS_BakeEdgeDilation::kPoints, points);
            // The index arrives as a colour byte scaled to 0..1, so point 15 is sent as 15 / 255,
            // about 0.0588, and the program has to get back to 15. All four channels carry it,
            // which leaves open which one is read.
            const float byte = float(i) / 255.0f;
            run.Input(kColor, 0, {byte, byte, byte, byte});
            run.Run();
            // One point supplies both outputs: x and y become the position, z and w the texture
            // coordinate.
            const auto expected = BakeDilationVertex(points[i]);
            ExpectNear(run.Output(kPosition, 0), expected[0], kTolerance, "position");
            ExpectNear(run.Output(kTexcoord, 0), expected[1], kTolerance, "texture coordinate");
        }
    }
    const CTestTexture source = CTestTexture::Pattern(4, 4, 31);
    const auto point = Settings(sh::TextureFilter::Point);
    for (const uint32_t flags : kPixelFlags) {
        for (const uint16_t model : kModels) {
            CRecordRun run(ps, flags, model);
            ASSERT_TRUE(run.Ok());
            run.Texture(CShdPS_BakeEdgeDilation::kSource, source, point);
            run.Input(kTexcoord, 0, {0.6f, 0.35f, 0, 0});
            run.Run();
            // The pixel half is a plain copy, alpha included, so nothing may change.
            ExpectNear(run.Color(), Sample(source, point, 0.6f, 0.35f), 0.0f);
        }
    }
}

TEST(TerrainBakePrograms, OverlayQuadsAreScaledTurnedAndPlaced)
{
    CShdVS_BakeOverlayColor colour;
    CShdVS_BakeOverlayNormal normal;
    // BakeOverlayVertex multiplies as (x m00 + y m01, x m10 + y m11), the transpose of the grid's
    // pattern rotation. With the same layout of numbers, (1, 0) turns to (cos, -sin) here.
    const Vec4 rotation = {std::cos(0.6f), std::sin(0.6f), -std::sin(0.6f), std::cos(0.6f)};
    // Scale x and y, then offset x and y. The unequal scales are applied before the turn and the
    // offset after it; another order would give other corners.
    const Vec4 placement = {0.12f, 0.05f, -0.3f, 0.41f};
    // The negative v scale flips the picture: v = 0 maps to 0.5 and v = 1 to 0, while u runs from
    // 0.5 to 0.75.
    const Vec4 rectangle = {0.25f, -0.5f, 0.5f, 0.5f};
    const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    for (int which = 0; which < 2; ++which) {
        // The cast gives both branches one base type, so the reference binds to either object
        // without a copy. The constants below are named through the colour family for both, which
        // requires the normal family to use the same numbers.
        const CDspGeneratedShader& family = which == 0 ? static_cast<const CDspGeneratedShader&>(colour) : normal;
        for (const uint16_t model : kModels) {
            for (const auto& q : corners) {
                CRecordRun run(family, 0, model);
                ASSERT_TRUE(run.Ok());
                run.Constant(CShdVS_BakeOverlayColor::kRotation, {rotation});
                run.Constant(CShdVS_BakeOverlayColor::kPlacement, {placement});
                run.Constant(CShdVS_BakeOverlayColor::kRectangle, {rectangle});
                run.Input(kPosition, 0, {q[0], q[1], 0, 1});
                run.Input(kTexcoord, 0, {q[2], q[3], 0, 0});
                run.Run();
                const auto expected = BakeOverlayVertex(q[0], q[1], q[2], q[3], rotation, placement, rectangle);
                ExpectNear(run.Output(kPosition, 0), expected[0], kTolerance, "position");
                ExpectNear(run.Output(kTexcoord, 0), expected[1], kTolerance, "texture coordinate");
                // The normal overlay also writes a fixed frame for flat ground. Weighting tangent,
                // binormal and normal by (x, y, z) gives (x, z, -y), the reordering found in
                // BakeOverlayNormalPixel.
                if (which == 1) {
                    ExpectNear(run.Output(kTexcoord, 1), {0, 1, 0, 0}, 0.0f, "normal");
                    ExpectNear(run.Output(kTexcoord, 2), {1, 0, 0, 0}, 0.0f, "tangent");
                    ExpectNear(run.Output(kTexcoord, 3), {0, 0, -1, 0}, 0.0f, "binormal");
                }
            }
        }
    }
}

TEST(TerrainBakePrograms, OverlayPixelsAgainstTheirReferences)
{
    CShdPS_BakeOverlayColor colourFamily;
    CShdPS_BakeOverlayNormal normalFamily;
    const CTestTexture colour = CTestTexture::Pattern(4, 4, 41);
    const CTestTexture normal = CTestTexture::Pattern(4, 4, 42);
    const auto s = Settings(sh::TextureFilter::Linear);
    const float coords[][2] = {{0.1f, 0.2f}, {0.55f, 0.9f}, {0.8f, 0.4f}};
    // Opacity scales alpha alone. At 0 the colour or packed normal must still come out in full,
    // with alpha 0.
    for (const float opacity : {1.0f, 0.35f, 0.0f}) {
        for (const uint32_t flags : kPixelFlags) {
            for (const uint16_t model : kModels) {
                for (const auto& uv : coords) {
                    CRecordRun run(colourFamily, flags, model);
                    ASSERT_TRUE(run.Ok());
                    run.Texture(CShdPS_BakeOverlayColor::kColour, colour, s);
                    run.Constant(CShdPS_BakeOverlayColor::kOpacity, {{opacity, 0, 0, 0}});
                    run.Input(kTexcoord, 0, {uv[0], uv[1], 0, 0});
                    run.Run();
                    ExpectNear(run.Color(), BakeOverlayColorPixel(Sample(colour, s, uv[0], uv[1]), opacity),
                               kTolerance);
                    // The second program reuses the settings of the first. Its output alpha also
                    // comes from the colour texture, while the normal texture gives the direction.
                    CRecordRun n(normalFamily, flags, model);
                    ASSERT_TRUE(n.Ok());
                    n.Texture(CShdPS_BakeOverlayNormal::kColour, colour, s);
                    n.Texture(CShdPS_BakeOverlayNormal::kNormal, normal, s);
                    n.Constant(CShdPS_BakeOverlayNormal::kOpacity, {{opacity, 0, 0, 0}});
                    n.Input(kTexcoord, 0, {uv[0], uv[1], 0, 0});
                    n.Run();
                    ExpectNear(n.Color(),
                               BakeOverlayNormalPixel(Sample(colour, s, uv[0], uv[1]), Sample(normal, s, uv[0], uv[1]),
                                                      opacity),
                               kTolerance);
                }
            }
        }
    }
}

TEST(TerrainBakePrograms, DirectLightScaleRampIsAHardEdgeAtWidthZeroAndLinearOtherwise)
{
    CShdPS_BakeOverlayDirectLightScale family;
    const auto point = Settings(sh::TextureFilter::Point);
    // Width 0 carries 2^20 as its reciprocal (what the bake uploads).
    const float hard = 1048576.0f;
    struct SCase {
        // The expected alpha is for full opacity; the check at the end multiplies it by the
        // opacity in use.
        float alpha, green, start, inverse, expected;
    };
    // Alpha is t (1 - green), where t = (alpha - start) x inverse held to 0..1. In the fourth row
    // t = 0.1 x 5 = 0.5 and the result 0.5 x 0.75 = 0.375. In the sixth, 0.25 x 5 = 1.25 is cut to
    // 1, leaving 0.5. One byte step with the hard edge gives about 4112, also cut to 1.
    const SCase cases[] = {
        {0.5f, 0.25f, 0.5f, hard, 0.0f},                    // at the start: nothing yet
        {0.5f + 1.0f / 255, 0.25f, 0.5f, hard, 0.75f},      // one step past: all
        {0.4f, 0.25f, 0.5f, hard, 0.0f},                    // below
        {0.6f, 0.25f, 0.5f, 5.0f, 0.5f * 0.75f},            // width 0.2: halfway
        {0.55f, 0.0f, 0.5f, 5.0f, 0.25f},
        {0.75f, 0.5f, 0.5f, 5.0f, 0.5f},                    // past the ramp: 1
        {0.45f, 0.5f, 0.5f, 5.0f, 0.0f},
    };
    for (const SCase& c : cases) {
        // Red and blue are non-zero but must leave no trace: the expected colour is black and the
        // result is carried by alpha.
        const CTestTexture colour = Flat({0.9f, c.green, 0.3f, c.alpha});
        for (const float opacity : {1.0f, 0.5f}) {
            for (const uint32_t flags : kPixelFlags) {
                for (const uint16_t model : kModels) {
                    CRecordRun run(family, flags, model);
                    ASSERT_TRUE(run.Ok());
                    run.Texture(CShdPS_BakeOverlayDirectLightScale::kColour, colour, point);
                    run.Constant(CShdPS_BakeOverlayDirectLightScale::kOpacity, {{opacity, 0, 0, 0}});
                    run.Constant(CShdPS_BakeOverlayDirectLightScale::kRamp, {{c.start, c.inverse, 0, 0}});
                    run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
                    run.Run();
                    const Vec4 expected =
                        BakeDirectLightScalePixel({0.9f, c.green, 0.3f, c.alpha}, opacity, {c.start, c.inverse, 0, 0});
                    ExpectNear(run.Color(), expected, kTolerance);
                    // Checks alpha against the hand-worked table as well, so program and reference
                    // cannot agree on a wrong ramp.
                    EXPECT_NEAR(run.Color()[3], c.expected * opacity, 1e-5f) << c.alpha;
                }
            }
        }
    }
}
