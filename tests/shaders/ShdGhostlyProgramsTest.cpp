// Every record of the ghostly pair and of the fog-of-war quad, circle and
// flat colour programs in the interpreter against C++ references of what
// they compute: depth in front of, at and beyond the object's centre
// distance, rims facing, grazing and turned away, layer B on and off, and
// both layer coordinate kinds (clip and divided by w).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ShdFamilies.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

// What the ghostly material uploads to the vertex program.
struct SGhostlyVertexConstants {
    Vec4 layerA;   // u scale, v scale, u scroll, v scroll
    Vec4 layerB;
    Vec4 params;   // depth scale, reserved, layer A to screen, layer B to screen
    Vec4 factors;  // depth coordinate, layer, velvet, unused
    Vec4 wave;     // wave0, wave1 t, wave2, wave3 t
};

// The position, then the four interpolators in the order of texture coordinate sets 0 to 3. The w
// of gradient, normal and eye carries d, the layer factor and the velvet factor.
struct SGhostlyVertexOut {
    Vec4 clip, layers, gradient, normal, eye;
};

// The vertex program: P the world point, O the world origin of the object,
// E the eye (c7).
SGhostlyVertexOut GhostlyVertex(const SViewBlock& view, const std::vector<Vec4>& palette, const SSkinnedVertex& v,
                                ESkin skin, const SGhostlyVertexConstants& k)
{
    const SMeshVertexResult m = MeshVertex(view, palette, v, skin);
    const Vec4& e = view.c[7];
    auto length = [](float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); };
    const float toPoint = length(m.world[0] - e[0], m.world[1] - e[1], m.world[2] - e[2]);
    // The fourth column of c0 to c2 is the translation of the object's matrix, which is its origin
    // in the world.
    const float toOrigin = length(view.c[0][3] - e[0], view.c[1][3] - e[1], view.c[2][3] - e[2]);
    // d is 0.5 where the point is as far from the eye as the object's origin, larger behind it and
    // smaller in front. A point 20 units further away gives 20 * 0.01 + 0.5 = 0.7 at scale 0.01,
    // and 4.5, clamped to 1, at scale 0.2.
    const float d = Clamp01((toPoint - toOrigin) * k.params[0] + 0.5f);
    // Blends each clip coordinate with its value divided by w, then scales and scrolls it. For c =
    // 6 and w = 3, toScreen 0 keeps 6 and toScreen 1 gives 6 + (2 - 6) = 2; scale 2 and scroll 0.4
    // then turn that 2 into 4.4. The division is done even when toScreen is 0, so w must not be
    // zero.
    auto layer = [&](const Vec4& t, float toScreen, float (&uv)[2]) {
        for (size_t i = 0; i < 2; ++i) {
            const float c = m.clip[i];
            const float q = c + (c / m.clip[3] - c) * toScreen;
            uv[i] = q * t[i] + t[2 + i];
        }
    };
    float a[2], b[2];
    layer(k.layerA, k.params[2], a);
    layer(k.layerB, k.params[3], b);
    SGhostlyVertexOut out;
    out.clip = m.clip;
    out.layers = {a[0], a[1], b[0], b[1]};
    // x and y are the coordinate of the depth texture and z is the row of the velvet texture. With
    // d = 0.5 and the constants of the test below they are 0.45, 0.5 * 5.1 + 1.02 = 3.57 and 0.5 *
    // 3.7 + 0.74 = 2.59.
    out.gradient = {d * k.factors[0], d * k.wave[2] + k.wave[3], d * k.wave[0] + k.wave[1], d};
    out.normal = {m.normal[0], m.normal[1], m.normal[2], k.factors[1]};
    out.eye = {m.eye[0], m.eye[1], m.eye[2], k.factors[2]};
    return out;
}

// layerB points at a texel owned by the caller, which must outlive this struct.
struct SGhostlyTexels {
    Vec4 layerA;
    const Vec4* layerB;  // none without layer B
    Vec4 depth, velvet;
};

// The pixel program over the texels it read.
Vec4 GhostlyPixel(const SGhostlyTexels& t, const Vec4& depthColour, const Vec4& layerColour,
                  const Vec4& velvetColour, float layerFactor, float velvetFactor)
{
    // Colour is weighted by the texel's alpha, while alpha itself is kept as read.
    Vec4 layer = {t.layerA[0] * t.layerA[3], t.layerA[1] * t.layerA[3], t.layerA[2] * t.layerA[3], t.layerA[3]};
    if (t.layerB) {
        const Vec4& b = *t.layerB;
        for (size_t i = 0; i < 3; ++i) {
            layer[i] += b[i] * b[3];
        }
        // The alphas add without a clamp, so 0.7 and 0.6 give 1.3 and the sum can pass 1.
        layer[3] += b[3];
    }
    Vec4 out;
    for (size_t i = 0; i < 3; ++i) {
        const float depth = t.depth[i] * t.depth[3] * depthColour[i];
        const float velvet = t.velvet[i] * t.velvet[3] * velvetFactor;
        out[i] = layer[i] * layerFactor * layerColour[i] + depth + velvet * velvetColour[i];
    }
    // Velvet adds to the colour but not to alpha, which comes from the layers and the depth texel
    // alone.
    out[3] = layer[3] * layerFactor * layerColour[3] + t.depth[3] * depthColour[3];
    return out;
}

// Gives 0 for a surface facing the eye and 1 for one seen edge on. The clamp holds surfaces turned
// away at 1, where the negative cosine would otherwise give up to 2. Both vectors are normalised
// first, so their lengths do not matter.
float Rim(const Vec3& normal, const Vec3& eye)
{
    return 1.0f - Clamp01(Dot3(Normalise(eye), Normalise(normal)));
}

// The fog-of-war quad: clip x, y from the transform, depth 0.00001, w 1.
Vec4 FogQuadPosition(const Vec4& position, const Vec4& transform)
{
    // The z and w of the input are ignored. With the transform of the quad test, 300, 700 becomes
    // 300 * 2/1024 - 1 = -0.414 and 1 - 700 * 2/1024 = -0.367.
    return {position[0] * transform[0] + transform[2], position[1] * transform[1] + transform[3], 0.00001f, 1.0f};
}

// The colour constant reaches the result through its alpha alone; red, green and blue stay white.
Vec4 FogCirclePixel(const Vec4& texel, const Vec4& colour)
{
    return {1.0f, 1.0f, 1.0f, texel[3] * colour[3]};
}

// Bit 0 is tested first, so flags with both low bits set count as soft skinning.
ESkin SkinOf(uint32_t flags)
{
    return (flags & 1) ? ESkin::Soft : (flags & 2) ? ESkin::Rigid : ESkin::None;
}

}  // namespace

TEST(GhostlyPrograms, VertexRecordsMatchTheReference)
{
    using Family = CShdVS_Ghostly;
    Family family;
    const SViewBlock view = MeshView();
    // The vertex below names bones 3, 7, 1 and 12, so the palette needs at least 13 entries.
    const std::vector<Vec4> palette = BonePalette(13);
    // A point well beyond the object's origin, and one in front of it.
    const Vec4 positions[] = {{3.0f, 9.0f, 30.0f, 1.0f}, {2.0f, 5.0f, -8.0f, 1.0f}};
    // A scale that keeps d inside (0, 1), and one past which it saturates.
    const float scales[] = {0.01f, 0.2f};
    uint32_t saturatedLow = 0, saturatedHigh = 0, inside = 0, runs = 0;
    SDspBytecodeRecord record;
    // GetBytecodeRecord returns false once r passes the last record, which ends the loop, so
    // records added to the family are picked up without a change here.
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
        const ESkin skin = SkinOf(record.flags);
        for (const Vec4& position : positions) {
            for (float scale : scales) {
                for (int screen = 0; screen < 2; ++screen) {
                    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << record.flags << std::dec << " z "
                                                    << position[2] << " scale " << scale << " screen " << screen);
                    // The last two params are opposites, so in each run one layer uses clip
                    // coordinates and the other the divided ones. The reserved param 0.3 and the
                    // unused factor 0.7 are not zero: a program that read them would drift from
                    // the reference.
                    const SGhostlyVertexConstants k = {{2.0f, 3.0f, 0.4f, 0.84f},
                                                       {5.0f, 0.5f, -0.342f, -0.684f},
                                                       {scale, 0.3f, float(screen), float(1 - screen)},
                                                       {0.9f, 0.6f, 0.35f, 0.7f},
                                                       {3.7f, 0.74f, 5.1f, 1.02f}};
                    CRecordRun run(family, record.flags, record.model);
                    ASSERT_TRUE(run.Ok());
                    run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
                    // The bone palette may have a register in the skinned records only, and the
                    // constants that follow are checked at fixed registers only when it is absent.
                    EXPECT_EQ(run.Entry(Family::kBones) >= 0, skin != ESkin::None);
                    if (skin != ESkin::None) {
                        run.Constant(Family::kBones, palette);
                    } else {
                        // Without bones the constants sit where the material's
                        // listing names them.
                        EXPECT_EQ(run.Entry(Family::kLayera), 11);
                        EXPECT_EQ(run.Entry(Family::kLayerb), 12);
                        EXPECT_EQ(run.Entry(Family::kParams), 13);
                        EXPECT_EQ(run.Entry(Family::kFactors), 14);
                        EXPECT_EQ(run.Entry(Family::kWave), 15);
                    }
                    run.Constant(Family::kLayera, {k.layerA});
                    run.Constant(Family::kLayerb, {k.layerB});
                    run.Constant(Family::kParams, {k.params});
                    run.Constant(Family::kFactors, {k.factors});
                    run.Constant(Family::kWave, {k.wave});
                    const Vec4 colour = {0.5f, 0.8f, 0.9f, 1.0f};
                    // The program gets the normal packed as a colour and the reference gets it
                    // unpacked by c * 2 - 1: 0.5, 0.8, 0.9 becomes 0, 0.6, 0.8, which has length
                    // 1.
                    SSkinnedVertex v{position,
                                     {colour[0] * 2.0f + -1.0f, colour[1] * 2.0f + -1.0f, colour[2] * 2.0f + -1.0f},
                                     {0.1f, 0.2f, 0.3f, 0.4f},
                                     {3, 7, 1, 12}};
                    run.Input(sh::UsagePosition, 0, v.position);
                    run.Input(sh::UsageColor, 0, colour);
                    if (skin != ESkin::None) {
                        // Bone indices arrive as bytes scaled to 0..1, so index 12 is passed as
                        // 12/255, while the reference takes the plain index.
                        run.Input(sh::UsageBlendIndices, 0,
                                  {3.0f / 255.0f, 7.0f / 255.0f, 1.0f / 255.0f, 12.0f / 255.0f});
                    }
                    if (skin == ESkin::Soft) {
                        run.Input(sh::UsageBlendWeight, 0, v.weights);
                    }
                    run.Run();
                    const SGhostlyVertexOut ref = GhostlyVertex(view, palette, v, skin, k);
                    ExpectClose(run.Output(sh::UsagePosition, 0), ref.clip, "position");
                    ExpectClose(run.Output(sh::UsageTexCoord, 0), ref.layers, "layers");
                    ExpectClose(run.Output(sh::UsageTexCoord, 1), ref.gradient, "gradient");
                    ExpectClose(run.Output(sh::UsageTexCoord, 2), ref.normal, "normal");
                    ExpectClose(run.Output(sh::UsageTexCoord, 3), ref.eye, "eye");
                    const float d = ref.gradient[3];
                    saturatedLow += d == 0.0f;
                    saturatedHigh += d == 1.0f;
                    inside += d > 0.0f && d < 1.0f;
                    ++runs;
                }
            }
        }
    }
    // Two positions, two scales and two screen settings make eight runs per record. The count
    // fails if the loop over the records ends early.
    EXPECT_EQ(runs, Family::kRecords * 8);
    // These three prove that the chosen points and scales reach both ends of the clamp and the
    // range between, so the match above does not rest on one branch.
    EXPECT_GT(saturatedLow, 0u);
    EXPECT_GT(saturatedHigh, 0u);
    EXPECT_GT(inside, 0u);
}

TEST(GhostlyPrograms, PixelRecordsMatchTheReference)
{
    using Family = CShdPS_Ghostly;
    Family family;
    // The four textures differ in size and pattern, so a sampler bound to the wrong one is likely
    // to show as a wrong colour.
    const CTestTexture layerA = CTestTexture::Pattern(5, 4, 61);
    const CTestTexture layerB = CTestTexture::Pattern(4, 6, 62);
    const CTestTexture depth = CTestTexture::Pattern(8, 3, 63);
    const CTestTexture velvet = CTestTexture::Pattern(6, 5, 64);
    // The layer and depth coordinates below leave 0..1, for example 1.6 and -0.7, and have to
    // repeat. Velvet has to clamp: a rim of exactly 1 must pick the last column, where wrapping
    // would return to the first.
    const sh::SamplerSettings wrap = Settings(sh::TextureFilter::Point, sh::TextureAddress::Wrap);
    const sh::SamplerSettings clamp = Settings(sh::TextureFilter::Point, sh::TextureAddress::Clamp);
    const Vec4 depthColour = {0.9f, 0.4f, 0.2f, 0.6f};
    const Vec4 layerColour = {0.3f, 0.7f, 0.5f, 0.8f};
    const Vec4 velvetColour = {0.25f, 0.55f, 0.95f, 0.35f};
    // The vectors are deliberately not of unit length, so the program has to normalise them. The
    // rim is about 0.002 for the first surface, 0.97 for the second and exactly 1 for the third,
    // whose cosine is negative.
    struct SSurface {
        const char* what;
        Vec3 normal, eye;
    } surfaces[] = {
        {"facing", {0.1f, 0.2f, 1.4f}, {0.2f, 0.5f, 6.0f}},
        // N.V about 0.03: the rim near 1 but not at it.
        {"grazing", {0.0f, 0.0f, 2.0f}, {5.0f, 0.0f, 0.15f}},
        {"turned away", {0.0f, 1.0f, 0.0f}, {0.3f, -4.0f, 0.2f}},
    };
    const Vec4 layers = {0.35f, 1.6f, -0.7f, 0.45f};
    const Vec4 gradient = {0.62f, 2.3f, -1.4f, 0.5f};
    const float layerFactor = 0.85f, velvetFactor = 0.65f;
    uint32_t runs = 0, withB = 0;
    SDspBytecodeRecord record;
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
        // This flag decides whether the record reads layer B; the entry check below and the
        // reference both follow it.
        const bool custom = (record.flags & kDspPsCustom) != 0;
        for (const SSurface& s : surfaces) {
            SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << record.flags << " " << s.what);
            CRecordRun run(family, record.flags, record.model);
            ASSERT_TRUE(run.Ok());
            EXPECT_EQ(run.Entry(Family::kLayerb) >= 0, custom);
            run.Constant(Family::kDepthcolour, {depthColour});
            run.Constant(Family::kLayercolour, {layerColour});
            run.Constant(Family::kVelvetcolour, {velvetColour});
            run.Texture(Family::kLayera, layerA, wrap);
            run.Texture(Family::kDepth, depth, wrap);
            run.Texture(Family::kVelvet, velvet, clamp);
            run.TextureIf(Family::kLayerb, layerB, wrap);
            run.Input(sh::UsageTexCoord, 0, layers);
            run.Input(sh::UsageTexCoord, 1, gradient);
            run.Input(sh::UsageTexCoord, 2, {s.normal[0], s.normal[1], s.normal[2], layerFactor});
            run.Input(sh::UsageTexCoord, 3, {s.eye[0], s.eye[1], s.eye[2], velvetFactor});
            run.Run();
            // The texel is sampled in each run, but its address goes to the reference only for
            // custom records; a null pointer leaves layer B out.
            const Vec4 b = Sample(layerB, wrap, layers[2], layers[3]);
            const SGhostlyTexels texels = {Sample(layerA, wrap, layers[0], layers[1]), custom ? &b : nullptr,
                                           Sample(depth, wrap, gradient[0], gradient[1]),
                                           Sample(velvet, clamp, Rim(s.normal, s.eye), gradient[2])};
            ExpectClose(run.Color(),
                        GhostlyPixel(texels, depthColour, layerColour, velvetColour, layerFactor, velvetFactor),
                        "colour");
            withB += custom;
            ++runs;
        }
    }
    EXPECT_EQ(runs, 3 * Family::kRecords);
    // Half of the records must carry layer B, so both branches are known to have run.
    EXPECT_EQ(withB, 3 * Family::kRecords / 2);
}

TEST(GhostlyPrograms, RimGrowsTowardGrazingAngles)
{
    // The rim picks the velvet column: a ramp texture shows which one.
    using Family = CShdPS_Ghostly;
    std::vector<Vec4> ramp;
    for (int i = 0; i < 8; ++i) {
        ramp.push_back({float(i) / 7.0f, 0.0f, 0.0f, 1.0f});
    }
    const CTestTexture velvet(8, 1, ramp);
    // Black layers and zero layer and depth colours remove the other terms, so the red channel is
    // the velvet ramp alone.
    const CTestTexture black(1, 1, {{0, 0, 0, 0}});
    const sh::SamplerSettings clamp = Settings(sh::TextureFilter::Point);
    Family family;
    // Starts below any colour of the ramp, so the first comparison passes.
    float previous = -1.0f;
    for (float angle : {0.0f, 0.6f, 1.2f, 1.5f, 2.5f}) {
        SCOPED_TRACE(angle);
        CRecordRun run(family, 0, 0x300);
        ASSERT_TRUE(run.Ok());
        run.Constant(Family::kDepthcolour, {{0, 0, 0, 0}});
        run.Constant(Family::kLayercolour, {{0, 0, 0, 0}});
        run.Constant(Family::kVelvetcolour, {{1, 1, 1, 1}});
        run.Texture(Family::kLayera, black, clamp);
        run.Texture(Family::kDepth, black, clamp);
        run.Texture(Family::kVelvet, velvet, clamp);
        run.Input(sh::UsageTexCoord, 0, {0, 0, 0, 0});
        run.Input(sh::UsageTexCoord, 1, {0, 0, 0.5f, 0});
        run.Input(sh::UsageTexCoord, 2, {0.0f, 0.0f, 3.0f, 1.0f});
        run.Input(sh::UsageTexCoord, 3, {std::sin(angle), 0.0f, std::cos(angle), 1.0f});
        run.Run();
        const float rim = 1.0f - Clamp01(std::cos(angle));
        // The rim picks one of eight columns and column i holds i/7. At angle 0.6 the rim is 1 -
        // 0.825 = 0.175, times 8 is 1.4, so column 1 gives 0.143. At 2.5 the rim is 1, times 8 is
        // 8, and the minimum keeps it in column 7, as the clamping sampler does.
        EXPECT_NEAR(run.Color()[0], std::min(std::floor(rim * 8.0f), 7.0f) / 7.0f, 1e-5f);
        EXPECT_GE(run.Color()[0], previous);
        previous = run.Color()[0];
    }
    EXPECT_EQ(previous, 1.0f);
}

TEST(FogOfWarPrograms, QuadRecordsPlaceTheQuadByTheTransform)
{
    using Family = CShdVS_FogOfWar;
    Family family;
    // Maps 0..1024 to -1..1 with y turned over: 0, 0 goes to -1, 1 and 1024, 1024 goes to 1, -1.
    const Vec4 transform = {2.0f / 1024.0f, -2.0f / 1024.0f, -1.0f, 1.0f};
    const Vec4 positions[] = {{0, 0, 0, 1}, {1024, 1024, 0, 1}, {300, 700, 0.5f, 1}};
    uint32_t runs = 0;
    SDspBytecodeRecord record;
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
        for (const Vec4& p : positions) {
            SCOPED_TRACE(testing::Message() << "model 0x" << std::hex << record.model << std::dec << " x " << p[0]);
            CRecordRun run(family, record.flags, record.model);
            ASSERT_TRUE(run.Ok());
            EXPECT_EQ(run.Entry(Family::kTransform), 11);
            run.Constant(Family::kTransform, {transform});
            run.Input(sh::UsagePosition, 0, p);
            // z and w are filled as well, because all four components must pass through unchanged.
            const Vec4 uv = {p[0] / 1024.0f, 1.0f - p[1] / 1024.0f, 0.25f, 0.75f};
            run.Input(sh::UsageTexCoord, 0, uv);
            run.Run();
            ExpectClose(run.Output(sh::UsagePosition, 0), FogQuadPosition(p, transform), "position");
            ExpectClose(run.Output(sh::UsageTexCoord, 0), uv, "coordinates");
            ++runs;
        }
    }
    EXPECT_EQ(runs, 3 * Family::kRecords);
}

TEST(FogOfWarPrograms, CircleAndFlatRecordsMatchTheReference)
{
    const CTestTexture circle = CTestTexture::Pattern(4, 4, 71);
    const sh::SamplerSettings clamp = Settings(sh::TextureFilter::Point);
    // The red, green and blue values are there to catch a circle program that lets them through;
    // its expected colour is white.
    const Vec4 colour = {0.2f, 0.45f, 0.7f, 0.0625f};
    const Vec4 coordinates[] = {{0.1f, 0.2f, 0, 0}, {0.8f, 0.55f, 0, 0}};
    uint32_t runs = 0;
    {
        using Family = CShdPS_FogOfWar;
        Family family;
        SDspBytecodeRecord record;
        for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
            for (const Vec4& uv : coordinates) {
                SCOPED_TRACE(testing::Message() << "circle flags 0x" << std::hex << record.flags << " model 0x"
                                                << record.model);
                CRecordRun run(family, record.flags, record.model);
                ASSERT_TRUE(run.Ok());
                run.Constant(Family::kColour, {colour});
                run.Texture(Family::kCircle, circle, clamp);
                run.Input(sh::UsageTexCoord, 0, uv);
                run.Run();
                ExpectClose(run.Color(), FogCirclePixel(Sample(circle, clamp, uv[0], uv[1]), colour), "colour");
                ++runs;
            }
        }
        EXPECT_EQ(runs, 2 * Family::kRecords);
    }
    {
        using Family = CShdPS_Blended;
        Family family;
        SDspBytecodeRecord record;
        uint32_t flat = 0;
        for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
            SCOPED_TRACE(testing::Message() << "flat flags 0x" << std::hex << record.flags << " model 0x"
                                            << record.model);
            CRecordRun run(family, record.flags, record.model);
            ASSERT_TRUE(run.Ok());
            run.Constant(Family::kColour, {colour});
            // Neither a texture nor an input is bound: the flat program's result is its colour
            // constant.
            run.Run();
            ExpectClose(run.Color(), colour, "colour");
            ++flat;
        }
        EXPECT_EQ(flat, Family::kRecords);
    }
}
