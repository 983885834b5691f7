// Every record of the diffuse-specular and multi-platform families in the
// interpreter against the C++ references: lights behind the surface, a spot
// whose edge crosses the pixel, back faces of two-sided records, uneven
// texels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "ShdFamilies.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

// The sign of normal dot eye decides which face is seen. Here (0.2, 0.9, 0.3) with (2, 8.5, -12)
// gives 0.4 + 7.65 - 3.6 = 4.45, the front. kBack keeps the point, normal and fog and changes only
// the eye vector, which gives -0.6 - 6.75 + 3 = -4.35.
const SPixelInputs kFront = {{1.0f, 0.5f, -2.0f}, {0.2f, 0.9f, 0.3f}, {2.0f, 8.5f, -12.0f}, {0.3f, 0.4f, 0.55f, 0.7f}};
// Seen from the other side: a back face.
const SPixelInputs kBack = {{1.0f, 0.5f, -2.0f}, {0.2f, 0.9f, 0.3f}, {-3.0f, -7.5f, 10.0f}, {0.3f, 0.4f, 0.55f, 0.7f}};
const Vec4 kTex = {0.3f, 0.6f, 0.8f, 0.15f};  // set 1 in xy, set 2 in zw for 'da'
// A clip-space position. Its w of 2 makes a program that skips the divide read other coordinates
// than Texels() does.
const Vec4 kScreen = {0.4f, -0.3f, 0.5f, 2.0f};
const Vec4 kLayerUv = {0.7f, 0.2f, 0, 0};

// Eight lights: in front with a spot whose edge crosses the pixel, behind
// the surface, a wide one above, a sun-like distant one, the rest dark.
SLightArrays Lights(uint32_t n, const SPixelInputs& at)
{
    // Each light takes two entries in lights and two in spots, so light i starts at 2 * i in both.
    // The order of the add calls matters: the resize at the end keeps the first n lights, so a
    // one-light record gets just the spot, and the distant light appears from four on.
    SLightArrays a;
    const Vec3 p = at.world;
    auto add = [&](const Vec4& position, const Vec4& colour, const Vec4& direction, const Vec4& cone) {
        a.lights.push_back(position);
        a.lights.push_back(colour);
        a.spots.push_back(direction);
        a.spots.push_back(cone);
    };
    {
        const Vec4 position = {2.0f, 3.0f, -1.0f, 1.0f / 36.0f};
        const Vec3 direction = Normalise({-0.2f, -1.0f, -0.4f});
        const Vec3 l = Normalise({position[0] - p[0], position[1] - p[1], position[2] - p[2]});
        // Cosine of the angle between the spot's axis and the ray from the light to the pixel,
        // about 0.985 here. The cone threshold is set 0.1 above this computed value, so the pixel
        // stays on the sloping edge even if the point or the light is moved.
        const float along = -Dot3(direction, l);
        // cone = 1 - 0.1 * 4 = 0.6 at the pixel.
        add(position, {1.0f, 0.2f, 0.1f, 1.0f}, {direction[0], direction[1], direction[2], 0}, {along + 0.1f, 4.0f, 1, 0});
    }
    // This is p minus twice the normal (0.2, 0.9, 0.3), written out as numbers, so it must change
    // together with the normals of kFront and kBack. It lies behind the front face but on the
    // viewer's side for kBack, where a two-sided record can be lit by it.
    add({p[0] - 0.4f, p[1] - 1.8f, p[2] - 0.6f, 1.0f / 25.0f}, {0.9f, 0.1f, 0.1f, 1.0f}, {0, 0, 0, 0}, {-1, 0, 1, 0});
    add({0.5f, 6.0f, 0.0f, 1.0f / 81.0f}, {0.4f, 0.4f, 0.9f, 1.0f}, {0, 0, 0, 0}, {-1, 0, 1, 0});
    // The last component is one over a squared distance for the lights above, 1/81 for 9 units. It
    // is 0 here, so that the product with this light's huge squared distance stays 0.
    add({0.3e9f, 0.8e9f, -0.5e9f, 0.0f}, {0.9f, 0.85f, 0.7f, 0.0f}, {0, 0, 0, 0}, {-1, 0, 1, 0});
    // Sixteen entries make eight lights. The padding is black, so records with more than four
    // lights read defined values that add no light.
    while (a.lights.size() < 16) {
        add({0, 0, 0, 1000}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-1, 0, 1, 0});
    }
    // Two entries per light: 8 for four lights, none for n = 0, which the unlit families ask for.
    // The ambient pair below is set whatever n is.
    a.lights.resize(2 * n);
    a.spots.resize(2 * n);
    a.ambient[0] = {0.05f, 0.04f, 0.03f, 0};
    a.ambient[1] = {0.2f, 0.25f, 0.3f, 0};
    return a;
}

void SetPixelInputs(CRecordRun& run, const SPixelInputs& in)
{
    // One set of inputs serves families that read different coordinates, hence the conditional
    // setter throughout. The slots match those CheckVertexFamily reads back: 1 world, 2 normal, 3
    // eye, 4 screen, 5 layer, 7 fog.
    run.InputIf(sh::UsageTexCoord, 0, kTex);
    run.InputIf(sh::UsageTexCoord, 1, {in.world[0], in.world[1], in.world[2], 1});
    run.InputIf(sh::UsageTexCoord, 2, {in.normal[0], in.normal[1], in.normal[2], 0});
    run.InputIf(sh::UsageTexCoord, 3, {in.eye[0], in.eye[1], in.eye[2], 0});
    run.InputIf(sh::UsageTexCoord, 4, kScreen);
    run.InputIf(sh::UsageTexCoord, 5, kLayerUv);
    run.InputIf(sh::UsageTexCoord, 7, in.fog);
}

struct STextures {
    // The sizes all differ and so does the last Pattern argument, so that a texture bound to the
    // wrong sampler can show up as a wrong colour.
    CTestTexture diffuse = CTestTexture::Pattern(5, 4, 21);
    CTestTexture overlay = CTestTexture::Pattern(4, 6, 22);
    CTestTexture specular = CTestTexture::Pattern(3, 5, 23);
    CTestTexture reflection = CTestTexture::Pattern(8, 4, 24);
    CTestTexture diffuse2 = CTestTexture::Pattern(6, 3, 25);
    CTestTexture fade = CTestTexture::Pattern(4, 4, 26);
    CTestTexture alpha = CTestTexture::Pattern(3, 3, 27);
    CTestTexture layer = CTestTexture::Pattern(7, 5, 28);
    // Used both for binding and in Texels(), so the program and the reference pick texels by the
    // same rule. Point filtering takes a single texel, which leaves no blending weights to differ.
    sh::SamplerSettings s = Settings(sh::TextureFilter::Point);

    // What each texture gives at the coordinates the programs read.
    SFamilyTexels Texels() const
    {
        SFamilyTexels t;
        t.diffuse = Sample(diffuse, s, kTex[0], kTex[1]);
        t.overlay = Sample(overlay, s, kTex[2], kTex[3]);
        t.specular = Sample(specular, s, kTex[0], kTex[1]);
        // Divides by w and maps -1..1 to 0..1 with v flipped: u = 0.4 / 2 * 0.5 + 0.5 = 0.6 and v
        // = -0.3 / 2 * -0.5 + 0.5 = 0.575.
        t.reflection = Sample(reflection, s, kScreen[0] / kScreen[3] * 0.5f + 0.5f,
                              kScreen[1] / kScreen[3] * -0.5f + 0.5f);
        t.diffuse2 = Sample(diffuse2, s, kTex[0], kTex[1]);
        t.fade = Sample(fade, s, kTex[0], kTex[1]);
        t.alpha = Sample(alpha, s, kTex[0], kTex[1]);
        t.layer = Sample(layer, s, kLayerUv[0], kLayerUv[1]);
        return t;
    }
};

// Runs every record of a pixel family on the front and the back face.
template <typename Family>
void CheckPixelFamily(bool lit, const Vec4& constant,
                      const std::function<Vec4(uint32_t flags, const SFamilyTexels&, const SLightArrays&,
                                               const SPixelInputs&)>& reference)
{
    // The texels are sampled once, since both faces use the same coordinates. Lights and inputs
    // are rebuilt for each run, and each result is compared with the reference called with that
    // record's flags.
    Family family;
    const STextures textures;
    const SFamilyTexels texels = textures.Texels();
    SDspBytecodeRecord record;
    uint32_t runs = 0;
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
        for (const SPixelInputs* in : {&kFront, &kBack}) {
            // The trace names the record and face in a failure message. std::hex stays in force,
            // so the model prints in hexadecimal too.
            SCOPED_TRACE(testing::Message() << family.GetName() << " flags 0x" << std::hex << record.flags
                                            << " model 0x" << record.model << (in == &kBack ? " back" : " front"));
            CRecordRun run(family, record.flags, record.model);
            // An assertion in a helper returns from the helper only, so the test goes on with its
            // next family and the failure stays recorded.
            ASSERT_TRUE(run.Ok());
            // The record's flags give the number of lights, so the arrays are as long as its
            // program expects. Families checked with lit = false get empty arrays.
            const SLightArrays a = Lights(lit ? DspPixelLightCount(record.flags) : 0, *in);
            run.ConstantIf(Family::kLights, a.lights);
            run.ConstantIf(Family::kAmbient, {a.ambient[0], a.ambient[1]});
            run.ConstantIf(Family::kSpecular, {constant});
            run.TextureIf(Family::kDiffuse, textures.diffuse, textures.s);
            run.TextureIf(Family::kSpecmap, textures.specular, textures.s);
            // Families that declare kSpots have overlay and reflection samplers, the others the
            // second diffuse, fade, alpha and layer ones. The discarded branch is not
            // instantiated, so a family need not declare the other group's names.
            if constexpr (requires { Family::kSpots; }) {
                run.ConstantIf(Family::kSpots, a.spots);
                run.TextureIf(Family::kOverlay, textures.overlay, textures.s);
                run.TextureIf(Family::kReflection, textures.reflection, textures.s);
            } else {
                run.TextureIf(Family::kDiffuse2, textures.diffuse2, textures.s);
                run.TextureIf(Family::kFade, textures.fade, textures.s);
                run.TextureIf(Family::kAlpha, textures.alpha, textures.s);
                run.TextureIf(Family::kLayer, textures.layer, textures.s);
            }
            SetPixelInputs(run, *in);
            run.Run();
            ExpectClose(run.Color(), reference(record.flags, texels, a, *in), "colour");
            ++runs;
        }
    }
    // Guards against a record list that ends early: the loop would then check too little and still
    // pass. Each record counts twice, once per face.
    EXPECT_EQ(runs, 2 * Family::kRecords);
}

}  // namespace

TEST(MaterialFamilyPrograms, DiffuseSpecularPixelFamiliesMatchTheReference)
{
    const Vec4 constant = {0.6f, 0.5f, 0.35f, 0.7f};  // specular rgb, reflection strength
    auto reference = [&](bool overlay, bool reflection) {
        // Captures by copy because overlay and reflection are parameters of the outer lambda and
        // are gone once it returns.
        return [=](uint32_t flags, const SFamilyTexels& t, const SLightArrays& a, const SPixelInputs& in) {
            SLightOptions o;
            // The reference takes its options from the same flag bits that chose the record, so
            // one function covers the whole family.
            o.spots = (flags & kDspPsPointLightsOnly) == 0;
            o.lowQuality = (flags & kDspPsLowQuality) != 0;
            o.twoSided = (flags & kDspPsCustom) != 0;
            return DiffuseSpecularPixel(t, constant, overlay, reflection, a, in, o);
        };
    };
    CheckPixelFamily<CShdPS_DiffuseSpecular>(true, constant, reference(false, false));
    CheckPixelFamily<CShdPS_DiffuseSpecularOverlay>(true, constant, reference(true, false));
    CheckPixelFamily<CShdPS_DiffuseSpecularReflection>(true, constant, reference(false, true));
    CheckPixelFamily<CShdPS_DiffuseSpecularReflectionOverlay>(true, constant, reference(true, true));
}

TEST(MaterialFamilyPrograms, TwoSidedBackFacesAreLitAsIfTheirNormalFacedTheEye)
{
    // A two-sided record seen from behind draws as a one-sided one whose
    // normal is turned; the one-sided record itself draws differently.
    CShdPS_DiffuseSpecular family;
    const STextures textures;
    SPixelInputs turned = kBack;
    // World point and eye vector stay as in kBack. With the normal negated, its dot product with
    // the eye goes from -4.35 to 4.35, so the one-sided record sees a front face.
    turned.normal = {-kBack.normal[0], -kBack.normal[1], -kBack.normal[2]};
    struct Case {
        uint32_t custom;
        // Bit 64 is the two-sided switch; 3 and 16 are added for all three runs and choose a
        // four-light record without spots.
        const SPixelInputs* in;
    } cases[] = {{64, &kBack}, {0, &turned}, {0, &kBack}};
    Vec4 colours[3];
    for (size_t i = 0; i < 3; ++i) {
        CRecordRun run(family, cases[i].custom | 3u | 16u, 0x300);
        ASSERT_TRUE(run.Ok());
        // Built from kBack in each case, so the runs differ only in the record and the normal. The
        // spots are left unbound because bit 16 is set.
        const SLightArrays a = Lights(4, kBack);
        run.ConstantIf(CShdPS_DiffuseSpecular::kLights, a.lights);
        run.ConstantIf(CShdPS_DiffuseSpecular::kAmbient, {a.ambient[0], a.ambient[1]});
        run.ConstantIf(CShdPS_DiffuseSpecular::kSpecular, {{0.5f, 0.5f, 0.5f, 0}});
        run.TextureIf(CShdPS_DiffuseSpecular::kDiffuse, textures.diffuse, textures.s);
        run.TextureIf(CShdPS_DiffuseSpecular::kSpecmap, textures.specular, textures.s);
        SetPixelInputs(run, *cases[i].in);
        run.Run();
        colours[i] = run.Color();
    }
    ExpectClose(colours[0], colours[1], "turned");
    // Shows that the first comparison means something: if the program ignored the side of the
    // normal, all three colours would agree and the check above would still pass.
    EXPECT_GT(std::fabs(colours[0][1] - colours[2][1]), 0.05f);
}

TEST(MaterialFamilyPrograms, MultiPlatformPixelFamiliesMatchTheReference)
{
    const Vec4 lit = {0.6f, 0.5f, 0.35f, 12.0f};    // colour, exponent
    const Vec4 unlit = {20.0f, 0.0f, 0.0f, 0.0f};  // exponent only
    // Both arguments are taken by value and copied again into the result, so each reference keeps
    // its own snapshot of k while k is edited between the calls.
    auto reference = [](SMultiPlatform kind, Vec4 constant) {
        return [=](uint32_t flags, const SFamilyTexels& t, const SLightArrays& a, const SPixelInputs& in) {
            return MultiPlatformPixel(t, constant, kind, a, in, (flags & kDspPsLowQuality) != 0);
        };
    };
    // k is carried from call to call, so the order of these lines matters: each block sets only
    // what differs from the block before, and k = {} starts a new group.
    SMultiPlatform k;
    CheckPixelFamily<CShdPS_MPDiffuse>(true, lit, reference(k, lit));
    k.alphaMap = true;
    CheckPixelFamily<CShdPS_MPDiffuseBlended>(true, lit, reference(k, lit));
    k = {};
    k.specular = true;
    CheckPixelFamily<CShdPS_MPDiffuseSpecular>(true, lit, reference(k, lit));
    k.fade = true;
    CheckPixelFamily<CShdPS_MPDiffuseSpecularFade>(true, lit, reference(k, lit));
    k.fade = false;
    k.alphaMap = true;
    CheckPixelFamily<CShdPS_MPDiffuseSpecularAlpha>(true, lit, reference(k, lit));
    k = {};
    k.lit = false;
    CheckPixelFamily<CShdPS_MPDiffuseUnshaded>(false, unlit, reference(k, unlit));
    k.layered = true;
    CheckPixelFamily<CShdPS_MPDiffuseUnshadedLayered>(false, unlit, reference(k, unlit));
    k.alphaMap = true;
    CheckPixelFamily<CShdPS_MPDiffuseUnshadedLayeredBlended>(false, unlit, reference(k, unlit));
    k.alphaMap = false;
    k.specular = true;
    // The lights are bound although k.lit is still false: here they serve the specular term, with
    // the exponent 20 from the unlit constant.
    CheckPixelFamily<CShdPS_MPDiffuseUnshadedSpecularLayered>(true, unlit, reference(k, unlit));
}

namespace {

// Says how a family takes its normal and which outputs CheckVertexFamily expects: lit ones, a
// layer coordinate, and the way the first coordinate is formed.
enum class EVertexKind { Compressed, MultiPlatformLit, Unshaded, UnshadedLayered, SpecularLayered };

// Runs each record of a vertex family on one vertex and compares it with MeshVertex. Skinning
// comes from the record's flags, the expected set of outputs from kind.
template <typename Family>
void CheckVertexFamily(EVertexKind kind)
{
    Family family;
    const SViewBlock view = MeshView();
    // Thirteen bones are the fewest that cover the vertex's highest index, 12.
    const std::vector<Vec4> palette = BonePalette(13);
    // Scale in xy, offset in zw. The Compressed kind uses the first for uv1 and the second for
    // uv2; families with a single transform get the second.
    const std::vector<Vec4> transforms = {{0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, -0.5f, 0.125f, 0.75f}};
    const Vec4 layer = {0.375f, 1.5f, -0.25f, 0.0625f};
    const Vec4 colourNormal = {0.6f, 0.9f, 0.3f, 1.0f};  // normal (0.2, 0.8, -0.4)
    const Vec4 uv1 = {0.5f, -0.25f, 0, 1};
    const Vec4 uv2 = {-0.75f, 0.125f, 0, 1};
    SDspBytecodeRecord record;
    uint32_t runs = 0;
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
        SCOPED_TRACE(testing::Message() << family.GetName() << " flags 0x" << std::hex << record.flags << " model 0x"
                                        << record.model);
        const ESkin skin = (record.flags & 1) ? ESkin::Soft : (record.flags & 2) ? ESkin::Rigid : ESkin::None;
        CRecordRun run(family, record.flags, record.model);
        ASSERT_TRUE(run.Ok());
        run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
        if (skin != ESkin::None) {
            run.Constant(Family::kBones, palette);
        }
        if constexpr (requires { Family::kUvtransforms; }) {
            run.Constant(Family::kUvtransforms, transforms);
        } else {
            run.ConstantIf(Family::kUvtransform, {transforms[1]});
            run.ConstantIf(Family::kLayer, {layer});
        }
        SSkinnedVertex v{{3.0f, 9.0f, 30.0f, 1.0f}, {0.0f, 0.6f, 0.8f}, {0.1f, 0.2f, 0.3f, 0.4f}, {3, 7, 1, 12}};
        // The normal arrives packed into 0..1 in the colour. It is unpacked here with the same
        // arithmetic so that the reference starts from the same value.
        if (kind == EVertexKind::Compressed) {
            for (size_t c = 0; c < 3; ++c) {
                v.normal[c] = colourNormal[c] * 2.0f + -1.0f;
            }
            run.Input(sh::UsageColor, 0, colourNormal);
        }
        run.Input(sh::UsagePosition, 0, v.position);
        run.InputIf(sh::UsageNormal, 0, {v.normal[0], v.normal[1], v.normal[2], 0});
        if (skin != ESkin::None) {
            // Indices go in as normalised bytes, 12 as 12 / 255, while the reference takes the
            // whole numbers held in v.
            run.Input(sh::UsageBlendIndices, 0, {3.0f / 255.0f, 7.0f / 255.0f, 1.0f / 255.0f, 12.0f / 255.0f});
        }
        if (skin == ESkin::Soft) {
            run.Input(sh::UsageBlendWeight, 0, v.weights);
        }
        run.InputIf(sh::UsageTexCoord, 0, uv1);
        run.InputIf(sh::UsageTexCoord, 1, uv2);
        run.Run();
        const SMeshVertexResult ref = MeshVertex(view, palette, v, skin);
        ExpectClose(run.Output(sh::UsagePosition, 0), ref.clip, "position");
        if (!(record.flags & 8)) {
            ExpectClose(run.Output(sh::UsageTexCoord, 7), {ref.fogColour[0], ref.fogColour[1], ref.fogColour[2], ref.fog},
                        "fog");
        }
        const bool litOutputs = kind == EVertexKind::Compressed || kind == EVertexKind::MultiPlatformLit ||
                                kind == EVertexKind::SpecularLayered;
        // Model 2.0 outputs are fixed registers, declared or not.
        const bool model3 = record.model == 0x300;
        // Tested in both directions, so an output that a kind should not declare fails as well.
        if (model3) {
            EXPECT_EQ(run.HasOutput(sh::UsageTexCoord, 2), litOutputs);
        }
        if (litOutputs) {
            ExpectClose(run.Output(sh::UsageTexCoord, 1), ref.world, "world");
            const Vec4 n = run.Output(sh::UsageTexCoord, 2);
            // Only xyz is compared; w is set to 0 on both sides.
            ExpectClose({n[0], n[1], n[2], 0}, {ref.normal[0], ref.normal[1], ref.normal[2], 0}, "normal");
            const Vec4 e = run.Output(sh::UsageTexCoord, 3);
            ExpectClose({e[0], e[1], e[2], 0}, {ref.eye[0], ref.eye[1], ref.eye[2], 0}, "eye");
        }
        const Vec4 tex = run.Output(sh::UsageTexCoord, 0);
        switch (kind) {
        case EVertexKind::Compressed:
            // With the values above this is (0.75, 0.375) from uv1 and (-0.0625, 0.6875) from uv2.
            ExpectClose(tex, {uv1[0] * 0.5f + 0.5f, uv1[1] * 0.5f + 0.5f, uv2[0] * 0.25f + 0.125f, uv2[1] * -0.5f + 0.75f},
                        "coordinates");
            ExpectClose(run.Output(sh::UsageTexCoord, 4), ref.clip, "screen");
            break;
        case EVertexKind::MultiPlatformLit:
            ExpectClose(tex, {uv1[0] * 0.25f + 0.125f, uv1[1] * -0.5f + 0.75f, 0, 0}, "coordinates");
            break;
        default:
            ExpectClose(tex, uv1, "coordinates");
            break;
        }
        const bool layered = kind == EVertexKind::UnshadedLayered || kind == EVertexKind::SpecularLayered;
        if (model3) {
            EXPECT_EQ(run.HasOutput(sh::UsageTexCoord, 5), layered);
        }
        if (layered) {
            // Scale in xy and offset in zw again: -0.75 * 0.375 - 0.25 = -0.53125 and 0.125 * 1.5
            // + 0.0625 = 0.25.
            ExpectClose(run.Output(sh::UsageTexCoord, 5),
                        {uv2[0] * layer[0] + layer[2], uv2[1] * layer[1] + layer[3], 0, 0}, "layer");
        }
        ++runs;
    }
    EXPECT_EQ(runs, Family::kRecords);
}

}  // namespace

TEST(MaterialFamilyPrograms, VertexFamiliesMatchTheReference)
{
    CheckVertexFamily<CShdVS_DiffuseSpecular>(EVertexKind::Compressed);
    CheckVertexFamily<CShdVS_MPDiffuseSpecular>(EVertexKind::MultiPlatformLit);
    CheckVertexFamily<CShdVS_MPDiffuseUnshaded>(EVertexKind::Unshaded);
    CheckVertexFamily<CShdVS_MPDiffuseUnshadedLayered>(EVertexKind::UnshadedLayered);
    CheckVertexFamily<CShdVS_MPDiffuseUnshadedSpecularLayered>(EVertexKind::SpecularLayered);
}
