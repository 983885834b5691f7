/*
 * Runs the generated volume-fog shader programs in an interpreter and compares their outputs with
 * C++ reference formulas. One fog box feeds the fog tests: FogRecord describes it, PackedBox turns
 * it into registers through CDspContext, and BoxPoint and ObjectFor carry a point from the box's
 * frame to the world and on to an object position. Each run binds the view block, constants and
 * inputs before Run, and reads outputs after it. The first test walks the mesh families in the
 * manifest; the others take the colour and 2D-texture volume materials, vertex program first and
 * then pixel program.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "ShdFamilies.h"
#include "shaders/ShdManifest.h"
#include "display/DspContext.h"
#include "math/MatMatrix.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

// A fog box turned 0.5 rad about y at (2, 1, 40), 6 x 4 x 8, fogging fully
// within "Distance" 3 of it and fading out over "Scale" 2.
constexpr float kHeading = 0.5f;
constexpr float kDistance = 3.0f;
constexpr float kScale = 2.0f;

// The field names cross over here: offset takes kDistance, the reach of full fog, and distance
// takes kScale, the length of the fade. Swapping them would still compile but would move the
// expected amounts in Points.
SDspVolumeFog FogRecord()
{
    SDspVolumeFog fog;
    fog.f0 = 2.0f;
    fog.f1 = 1.0f;
    fog.f2 = 40.0f;
    fog.v = CMatVector3(6, 4, 8);
    fog.angle = kHeading;
    fog.offset = kDistance;
    fog.distance = kScale;
    fog.color = CMatVector4(0.9f, 0.2f, 0.1f, 0.0f);
    return fog;
}

// The registers come from CDspContext's own packing instead of being worked out here, so the tests
// also cover AddVolumeFog. The context is fresh, so the single fog lies in volumeFog[0] to
// volumeFog[2].
SFogBox PackedBox()
{
    CDspContext context;
    context.AddVolumeFog(FogRecord());
    SFogBox box;
    for (int i = 0; i < 3; ++i) {
        const CMatVector4& r = context.volumeFog[i];
        box.r[i] = {r.x, r.y, r.z, r.w};
    }
    return box;
}

// A point given in the box's frame, in the world.
Vec3 BoxPoint(float x, float y, float z)
{
    // The frame's origin is a corner of the box, not its centre: (0, 0, 0) maps to the record's
    // (2, 1, 40), and (3, 2, 4) is the middle of the 6 x 4 x 8 box. Axis 1 is y, matching the
    // record's heading.
    const SDspVolumeFog fog = FogRecord();
    CMatMatrix33 rotation;
    MatMatrix33RotationAboutCoordinateAxis(rotation, 1, fog.angle);
    const CMatVector3 w = CMatMatrix43(rotation, CMatVector3(fog.f0, fog.f1, fog.f2)).TransformPoint(CMatVector3(x, y, z));
    return {w.x, w.y, w.z};
}

// The object position MeshView's world rows take to the world point.
Vec4 ObjectFor(const SViewBlock& view, const Vec3& world)
{
    // Undoes the world rows by taking off the translation and then multiplying by the transposed
    // upper 2 x 2 part. That is a true inverse only while those rows are a rotation about z
    // without scale, which is also why dz passes through unchanged. A different MeshView rotation
    // would need a full inverse here.
    const float dx = world[0] - view.c[0][3], dy = world[1] - view.c[1][3], dz = world[2] - view.c[2][3];
    return {view.c[0][0] * dx + view.c[1][0] * dy, view.c[0][1] * dx + view.c[1][1] * dy, dz, 1.0f};
}

// Splits the comma-separated list and returns the position of the first whole match, which is the
// number the constants are bound by. A name that is only part of an entry does not match, and an
// absent name gives -1.
int32_t EntryIndex(const char* entries, const std::string& name)
{
    std::stringstream in(entries);
    std::string entry;
    for (int32_t i = 0; std::getline(in, entry, ','); ++i) {
        if (entry == name) {
            return i;
        }
    }
    return -1;
}

// A world position with the fog amount worked out by hand from the box's size, reach and fade.
struct SPoint {
    const char* what;
    Vec3 world;
    float amount;  // -1: only the reference decides
};

// Amounts follow 1 - (gap - 3) / 2, held to 0..1, where gap is how far the point lies outside one
// face. The -z point has a gap of 4 and gets 0.5; the +x point at 13 has a gap of 7 and gets 0.
// The corner point lies outside on three axes at once, by 3, 2 and 2, so it has no hand value. The
// test finds it by index 4, so keep it last.
std::vector<SPoint> Points()
{
    return {
        {"inside", BoxPoint(3, 2, 4), 1.0f},
        {"half the distance beyond +x", BoxPoint(6 + 0.5f * kDistance, 2, 4), 1.0f},
        {"distance and half the scale beyond -z", BoxPoint(3, 2, -kDistance - 0.5f * kScale), 0.5f},
        {"distance and two scales beyond", BoxPoint(6 + kDistance + 2 * kScale, 2, 4), 0.0f},
        {"off a corner", BoxPoint(-3, 6, 10), -1.0f},
    };
}

// Every mesh family with the volume-fog bit: its volume-fog records fog
// like the reference, which the packed registers and the box's own frame
// agree on.
TEST(VolumeFogBox, MeshFamiliesFogThroughTheBoxLikeTheReference)
{
    const SViewBlock view = MeshView();
    const SFogBox box = PackedBox();
    for (const SPoint& p : Points()) {
        // The reference is held to the hand-worked amounts first, because the shader comparisons
        // below rely on it.
        if (p.amount >= 0.0f) {
            EXPECT_NEAR(FogBoxAmount(box, p.world), p.amount, 1e-4f) << p.what;
        }
    }
    // The corner must fall inside the fade, or a wrong distance there could hide behind a
    // saturated 0 or 1.
    EXPECT_GT(FogBoxAmount(box, Points()[4].world), 0.05f);
    EXPECT_LT(FogBoxAmount(box, Points()[4].world), 0.95f);
    uint32_t checked = 0;
    for (uint32_t f = 0; f < gShdFamilyCount; ++f) {
        const SShdFamilyInfo& info = gShdFamilies[f];
        // Bit 8 is the volume-fog bit, the same one passed as a record flag below.
        if (info.kind != 0 || !(info.flags & 8) || info.placeholder) {
            continue;
        }
        // A family without the entry has no fog term (its bit takes no part).
        const int32_t fogEntry = EntryIndex(info.entries, "fog");
        if (fogEntry < 0) {
            continue;
        }
        // Grid-index vertices have no object position; their own tests
        // check the box.
        if (EntryIndex(info.entries, "grid") >= 0) {
            continue;
        }
        // The factory's shader is owned here and freed at the end of each family's turn. A null
        // result ends the whole test, since the runs below dereference it.
        std::unique_ptr<CDspGeneratedShader> family(ShdCreateFamily(info.name));
        ASSERT_NE(family, nullptr) << info.name;
        for (uint16_t model : {uint16_t(0x300), uint16_t(0x200)}) {
            // The 2.0 record is run only for families whose model text is exactly "2.0/3.0"; the
            // others are checked at 3.0 alone.
            if (model == 0x200 && std::string(info.models) != "2.0/3.0") {
                continue;
            }
            for (const SPoint& p : Points()) {
                SCOPED_TRACE(std::string(info.name) + " " + p.what + " model " + std::to_string(model));
                const Vec4 object = ObjectFor(view, p.world);
                Vec4 plain{}, boxed{};
                // The same vertex runs twice, without and with the fog bit. The plain output then
                // serves as the input to the reference, so only the box's effect is compared and
                // not each family's ordinary fog.
                for (uint32_t flags : {0u, 8u}) {
                    CRecordRun run(*family, flags, model);
                    ASSERT_TRUE(run.Ok());
                    run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
                    if (flags) {
                        run.Constant(uint32_t(fogEntry), {box.r[0], box.r[1], box.r[2]});
                    }
                    run.Input(sh::UsagePosition, 0, object);
                    run.InputIf(sh::UsageNormal, 0, {0, 1, 0, 0});
                    run.InputIf(sh::UsageColor, 0, {0.5f, 1.0f, 0.5f, 1.0f});
                    run.Run();
                    (flags ? boxed : plain) = run.Output(sh::UsageTexCoord, 7);
                }
                // The box is applied on top of the family's own plain fog, at the world point the
                // object position was derived from.
                const Vec4 expected = FogBoxed(plain, box, p.world);
                for (size_t i = 0; i < 4; ++i) {
                    EXPECT_NEAR(boxed[i], expected[i], 2e-4f) << i;
                }
                // Exact comparison works because the amounts are literals from Points. In full fog
                // w drops to 0 and red becomes the record's 0.9, whatever the plain fog was.
                if (p.amount == 1.0f) {
                    EXPECT_NEAR(boxed[3], 0.0f, 1e-5f);
                    EXPECT_NEAR(boxed[0], 0.9f, 1e-5f);
                } else if (p.amount == 0.0f) {
                    ExpectClose(boxed, plain, "untouched");
                }
            }
            ++checked;
        }
    }
    // Counts family and model pairs. The floor keeps the test from passing when the filters above
    // skip nearly everything.
    EXPECT_GE(checked, 10u);
}

// ---- the volume fog families -------------------------------------------------

struct SSliceVertex {
    // The reference's vertex outputs in the layout the slice programs write: fog colour in xyz
    // with the fog factor in w.
    Vec4 clip;
    Vec4 fog;
    Vec3 world;
};

// Slices go through the ordinary mesh reference with no skinning and an empty constant set. The
// normal (0, 1, 0) is a filler, as no normal is bound to the slice programs.
SSliceVertex SliceVertex(const SViewBlock& view, const Vec4& position)
{
    SSkinnedVertex v{position, {0, 1, 0}, {}, {0, 0, 0, 0}};
    const SMeshVertexResult r = MeshVertex(view, {}, v, ESkin::None);
    return {r.clip, {r.fogColour[0], r.fogColour[1], r.fogColour[2], r.fog}, {r.world[0], r.world[1], r.world[2]}};
}

TEST(VolumeFXPrograms, ColourSlicesTakeTheStandardPartAndTheFogBox)
{
    CShdVS_VolumeFXColorMaterialVS vs;
    const SViewBlock view = MeshView();
    const SFogBox box = PackedBox();
    // The point lies 0.3 of the fade past the full-fog reach on +x, so the box amount is 0.7. A
    // partial amount shows errors in both the colour blend and the factor.
    const Vec4 position = ObjectFor(view, BoxPoint(6 + kDistance + 0.3f * kScale, 1, 2));
    for (uint32_t flags : {0u, 4u, 8u, 12u}) {
        SCOPED_TRACE(flags);
        CRecordRun run(vs, flags, 0x300);
        ASSERT_TRUE(run.Ok());
        // The box's registers start at c11 and exist only with bit 8; otherwise the entry must
        // report -1. ConstantIf below is therefore called for every flag value.
        EXPECT_EQ(run.Entry(CShdVS_VolumeFXColorMaterialVS::kFog), flags & 8 ? 11 : -1);
        run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
        run.ConstantIf(CShdVS_VolumeFXColorMaterialVS::kFog, {box.r[0], box.r[1], box.r[2]});
        run.Input(sh::UsagePosition, 0, position);
        run.Run();
        const SSliceVertex r = SliceVertex(view, position);
        ExpectClose(run.Output(sh::UsagePosition, 0), r.clip, "position");
        const Vec4 fog = flags & 8 ? FogBoxed(r.fog, box, r.world) : r.fog;
        const Vec4 out = run.Output(sh::UsageTexCoord, 7);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(out[i], fog[i], 2e-4f) << i;
        }
    }
}

TEST(VolumeFXPrograms, ColourPixelIsTheFoggedColourWithTheSliceAlphaForEveryWord)
{
    CShdPS_VolumeFXColorMaterialPS ps;
    const Vec4 colour = {0.2f, 0.7f, 0.4f, 0.067f};
    const Vec4 fog = {0.3f, 0.4f, 0.55f, 0.65f};
    uint32_t words = 0;
    SDspBytecodeRecord record;
    // Walks the record table until GetBytecodeRecord returns false, so each stored flag word is
    // run against the same expected colour.
    for (uint32_t r = 0; ps.GetBytecodeRecord(r, record); ++r) {
        CRecordRun run(ps, record.flags, 0x300);
        ASSERT_TRUE(run.Ok());
        EXPECT_EQ(run.Entry(CShdPS_VolumeFXColorMaterialPS::kColour), 0);
        run.Constant(CShdPS_VolumeFXColorMaterialPS::kColour, {colour});
        run.Input(sh::UsageTexCoord, 7, fog);
        run.Run();
        ExpectClose(run.Color(), Fogged(colour, fog), "colour");
        ++words;
    }
    // Pins the size of the table. Without it, a table that ended early, or was empty, would pass.
    EXPECT_EQ(words, 40u);
}

// The 2D-texture constants in entry order, uneven so that a swapped entry
// shows.
struct STextureConstants {
    // The rows are dotted with the world position to give u, v and w; their fourth component takes
    // no part.
    Vec4 mainFrame[3] = {{0.03f, 0.0f, 0.01f, 0}, {0.0f, 0.05f, -0.02f, 0}, {0.01f, 0.02f, 0.04f, 0}};
    Vec4 detailFrame[3] = {{0.0f, 0.02f, 0.06f, 0}, {0.07f, 0.0f, 0.0f, 0}, {-0.01f, 0.03f, 0.0f, 0}};
    Vec4 mainDepth = {0.05f, 0.06f, 0, 0};
    Vec4 detailDepth = {-0.05f, -0.04f, 0, 0};
    // The x and y parts are a fixed offset, and z sets how much the slice's w times the depth pair
    // adds to it. The second sine scales the sum.
    Vec4 mainMove = {0.3f, -0.2f, 0.4f, 0};
    Vec4 detailMove = {-0.1f, 0.25f, 0.15f, 0};
    // The xyz part turns the world position into a phase; w multiplies that phase inside the
    // second sine only.
    Vec4 mainWobble = {0.1f, 0.05f, -0.2f, 0.7f};
    Vec4 detailWobble = {-0.15f, 0.2f, 0.05f, 0.4f};
    Vec4 mainScale = {0.1f, 0.12f, 0, 0};
    Vec4 detailScale = {-0.1f, -0.08f, 0, 0};
    float mainTime = 1.3f;
    float detailTime = 2.6f;
    // Pulls the detail texel towards 1, so 0 would switch the detail off. At 0.75, a detail of 0.6
    // multiplies the main texel by 0.7.
    float influence = 0.75f;
    float contrast = 1.6f;
    Vec4 colour = {0.9f, 0.8f, 0.6f, 0.35f};
};

float Dot3of(const Vec4& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

TEST(VolumeFXPrograms, TextureSlicesCarryBothFramesShiftedByDepth)
{
    CShdVS_VolumeFXTexture2DMaterialVS vs;
    using VS = CShdVS_VolumeFXTexture2DMaterialVS;
    const SViewBlock view = MeshView();
    const STextureConstants k;
    const Vec4 position = {1.5f, -2.0f, 30.0f, 1.0f};
    for (uint32_t flags : {0u, 8u}) {
        SCOPED_TRACE(flags);
        CRecordRun run(vs, flags, 0x300);
        ASSERT_TRUE(run.Ok());
        // The fog box takes c11 to c13 when present, pushing the later constants up by three.
        const int32_t shift = flags & 8 ? 3 : 0;
        EXPECT_EQ(run.Entry(VS::kMainframe), 11 + shift);
        EXPECT_EQ(run.Entry(VS::kDetailframe), 14 + shift);
        EXPECT_EQ(run.Entry(VS::kMaindepth), 17 + shift);
        EXPECT_EQ(run.Entry(VS::kDetaildepth), 18 + shift);
        run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
        run.ConstantIf(VS::kFog, {PackedBox().r[0], PackedBox().r[1], PackedBox().r[2]});
        run.Constant(VS::kMainframe, {k.mainFrame[0], k.mainFrame[1], k.mainFrame[2]});
        run.Constant(VS::kDetailframe, {k.detailFrame[0], k.detailFrame[1], k.detailFrame[2]});
        run.Constant(VS::kMaindepth, {k.mainDepth});
        run.Constant(VS::kDetaildepth, {k.detailDepth});
        run.Input(sh::UsagePosition, 0, position);
        run.Run();
        const SSliceVertex r = SliceVertex(view, position);
        // The third row gives w, and each of u and v is shifted by w times its depth value.
        // Passing w on in z matters because the pixel program uses it again for the scroll.
        auto coords = [&](const Vec4* frame, const Vec4& depth) -> Vec4 {
            const float w = Dot3of(frame[2], r.world);
            return {Dot3of(frame[0], r.world) + w * depth[0], Dot3of(frame[1], r.world) + w * depth[1], w, 0};
        };
        ExpectClose(run.Output(sh::UsageTexCoord, 0), coords(k.mainFrame, k.mainDepth), "main");
        ExpectClose(run.Output(sh::UsageTexCoord, 1), coords(k.detailFrame, k.detailDepth), "detail");
        const Vec4 world = run.Output(sh::UsageTexCoord, 2);
        // Only xyz is compared; w is replaced by zero on both sides because the reference has no
        // value for it.
        ExpectClose({world[0], world[1], world[2], 0}, {r.world[0], r.world[1], r.world[2], 0}, "world");
    }
}

TEST(VolumeFXPrograms, TexturePixelWobblesScrollsBlendsAndFogsLikeTheReference)
{
    using PS = CShdPS_VolumeFXTexture2DMaterialPS;
    CShdPS_VolumeFXTexture2DMaterialPS ps;
    const STextureConstants k;
    const CTestTexture mainTexture = CTestTexture::Pattern(8, 8, 3);
    const CTestTexture detailTexture = CTestTexture::Pattern(4, 8, 11);
    const sh::SamplerSettings wrap = Settings(sh::TextureFilter::Linear, sh::TextureAddress::Wrap);
    const Vec3 world = {3.5f, -1.25f, 12.0f};
    const Vec4 mainUV = {0.31f, -0.47f, 2.2f, 0};
    const Vec4 detailUV = {1.73f, 0.29f, -1.4f, 0};
    const Vec4 fog = {0.3f, 0.4f, 0.55f, 0.7f};

    // The coordinate is shifted twice: the move pair swings with s2, which depends on time, and
    // the scale pair with s1, which does not. For the main layer a is 0.35 - 0.0625 - 2.4 =
    // -2.1125, the phase of s2 is -2.1125 * 0.7 + 1.3 = -0.17875, and bu is 0.3 + 0.4 * 2.2 * 0.05
    // = 0.344.
    auto lookup = [&](const CTestTexture& texture, const Vec4& uvw, const Vec4& move, const Vec4& depth,
                      const Vec4& wobble, const Vec4& scale, float time) {
        const float a = Dot3of(wobble, world);
        const float s1 = std::sin(a), s2 = std::sin(a * wobble[3] + time);
        const float bu = move[0] + move[2] * uvw[2] * depth[0], bv = move[1] + move[2] * uvw[2] * depth[1];
        return Sample(texture, wrap, bu * s2 + uvw[0] + scale[0] * s1, bv * s2 + uvw[1] + scale[1] * s1);
    };
    const Vec4 m = lookup(mainTexture, mainUV, k.mainMove, k.mainDepth, k.mainWobble, k.mainScale, k.mainTime);
    const Vec4 d =
        lookup(detailTexture, detailUV, k.detailMove, k.detailDepth, k.detailWobble, k.detailScale, k.detailTime);
    Vec4 c{};
    for (size_t i = 0; i < 4; ++i) {
        // The clamp comes before the power, since a negative base with a fractional exponent gives
        // NaN.
        const float blended = std::max(2.0f * m[i] * (1.0f + k.influence * (d[i] - 1.0f)), 0.0f);
        // The halving after the power cancels the doubling before it only at contrast 1. At 1.6 a
        // full texel comes out as about 1.52 times the colour. Alpha goes through the same steps.
        c[i] = std::pow(blended, k.contrast) * k.colour[i] * 0.5f;
    }
    const Vec4 expected = Fogged(c, fog);

    // One expected colour serves these flag words, so none of their bits may change the result or
    // the register layout.
    for (uint32_t flags : {0u, 7u, 15u | 16u, 32u, 64u | 3u}) {
        SCOPED_TRACE(flags);
        CRecordRun run(ps, flags, 0x300);
        ASSERT_TRUE(run.Ok());
        // Entries 0 to 12 at c5, c4, c3, c2, c10, c9, c12, c11, c7, c1, c0, c8, c6.
        const int32_t registers[] = {5, 4, 3, 2, 10, 9, 12, 11, 7, 1, 0, 8, 6};
        for (uint32_t e = 0; e < 13; ++e) {
            EXPECT_EQ(run.Entry(e), registers[e]) << e;
        }
        // These are sampler numbers, counted apart from the constant registers; c0 and c1 are
        // already taken by entries 10 and 9.
        EXPECT_EQ(run.Entry(PS::kMain), 0);
        EXPECT_EQ(run.Entry(PS::kDetail), 1);
        // The times are bound in x alone, while influence and contrast below are repeated in all
        // four components.
        run.Constant(PS::kMaintime, {{k.mainTime, 0, 0, 0}});
        run.Constant(PS::kDetailtime, {{k.detailTime, 0, 0, 0}});
        run.Constant(PS::kMainmove, {k.mainMove});
        run.Constant(PS::kDetailmove, {k.detailMove});
        run.Constant(PS::kMaindepth, {k.mainDepth});
        run.Constant(PS::kDetaildepth, {k.detailDepth});
        run.Constant(PS::kMainwobble, {k.mainWobble});
        run.Constant(PS::kDetailwobble, {k.detailWobble});
        run.Constant(PS::kMainscale, {k.mainScale});
        run.Constant(PS::kDetailscale, {k.detailScale});
        run.Constant(PS::kInfluence, {{k.influence, k.influence, k.influence, k.influence}});
        run.Constant(PS::kContrast, {{k.contrast, k.contrast, k.contrast, k.contrast}});
        run.Constant(PS::kColour, {k.colour});
        run.Texture(PS::kMain, mainTexture, wrap);
        run.Texture(PS::kDetail, detailTexture, wrap);
        run.Input(sh::UsageTexCoord, 0, mainUV);
        run.Input(sh::UsageTexCoord, 1, detailUV);
        run.Input(sh::UsageTexCoord, 2, {world[0], world[1], world[2], 1});
        run.Input(sh::UsageTexCoord, 7, fog);
        run.Run();
        const Vec4 out = run.Color();
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(out[i], expected[i], 2e-4f) << i;
        }
    }
}

}  // namespace
