// The water programs in the interpreter: the displaced vertices against the
// water template's own wave sum, and the surface colour against its C++
// reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ShdFamilies.h"
#include "base/BaseMemoryStream.h"
#include "materials/MtlWater.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

// Uneven waves: every phase term matters, some phases run negative.
std::unique_ptr<CMtlWaterTemplate> Waves()
{
    // The text lives only as long as this function, so the template has to read what it needs
    // while it is being constructed.
    const std::string text =
        "Wave 1.5 40 30 9\nWave 0.7 23 250 -6\nWave 0.3 9 120 11\nWave -0.4 14 200 3\n"
        "Ripple 0.6 11 20 2\nRipple 0.4 7 80 -3\nRipple 0.3 5 150 1\nRipple 0.2 3 300 4\nYOffset 0.75\n";
    CBaseMemoryStreamIn in(text.data(), uint32_t(text.size()), false, false);
    return std::make_unique<CMtlWaterTemplate>(in);
}

// Copies the template's derived rows into the interpreter's vector type, from first up to but not
// including first + count. The caller must keep that range inside the derived table.
std::vector<Vec4> Rows(const CMtlWaterTemplate& t, uint32_t first, uint32_t count)
{
    std::vector<Vec4> rows;
    for (uint32_t i = first; i < first + count; ++i) {
        rows.push_back({t.derived[i][0], t.derived[i][1], t.derived[i][2], t.derived[i][3]});
    }
    return rows;
}

// World rows with a translation, an identity view-projection, the camera.
std::vector<Vec4> ViewBlock(const Vec4& camera)
{
    // Rows 0 to 2 move by (30, 2, -40), rows 3 to 6 are the identity and row 7 is the camera. With
    // an identity view-projection the clip position equals the world position, so the tests can
    // read heights straight from it.
    return {{1, 0, 0, 30},  {0, 1, 0, 2},   {0, 0, 1, -40}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
            {0, 0, 0, 1},   camera,         {0, 0, 0, 0},   {0, 0, 0, 0}, {0, 0, 0, 0}};
}

TEST(WaterPrograms, VertexHeightsAreTheTemplatesWaveSum)
{
    const auto t = Waves();
    const Vec4 camera = {5, 60, -20, 1};
    // Column step, row step in z and points per row sit in x, z and w. There are 21 points to a
    // row because 20 cells need one more point than cells.
    const Vec4 grid = {3.5f, 1.0f, -3.5f, 21.0f};  // 20 cells a row
    const float base = t->Base();
    for (float time : {0.0f, 1.7f, 23.25f}) {
        SCOPED_TRACE(time);
        const Vec4 params = {time, base, 70.0f, 0.0f};
        CRecordRun surface(CShdVS_WaterSpecularNormalReflection(), 0, 0x300);
        CRecordRun mask(CShdVS_WaterMask(), 0, 0x300);
        ASSERT_TRUE(surface.Ok() && mask.Ok());
        surface.Fixed(0, ViewBlock(camera));
        mask.Fixed(0, ViewBlock(camera));
        // The surface program takes 13 derived rows with the ripple amplitudes appended as a
        // fourteenth, while the mask takes only the first five. The append order has to match the
        // program's constant layout, not the order of the derived table.
        std::vector<Vec4> waves = Rows(*t, 0, 13);
        waves.push_back(Rows(*t, CMtlWaterTemplate::kRippleAmplitudes, 1)[0]);
        surface.Constant(CShdVS_WaterSpecularNormalReflection::kWaves, waves);
        // The mapping, reflection and texmap constants get simple values, as the expectations
        // below are worked out without them.
        surface.Constant(CShdVS_WaterSpecularNormalReflection::kMapping, {{1, 1, 0, 0}, {1, 1, 0, 0}});
        surface.Constant(CShdVS_WaterSpecularNormalReflection::kParams, {params});
        surface.Constant(CShdVS_WaterSpecularNormalReflection::kReflection, {{0.5f, 0.5f, 0.5f, -0.5f}});
        surface.Constant(CShdVS_WaterSpecularNormalReflection::kGrid, {grid});
        surface.Constant(CShdVS_WaterSpecularNormalReflection::kTexmap, {{1, 1, 0, 0}});
        mask.Constant(CShdVS_WaterMask::kWaves, Rows(*t, 0, 5));
        mask.Constant(CShdVS_WaterMask::kParams, {params});
        mask.Constant(CShdVS_WaterMask::kGrid, {grid});
        for (uint32_t n = 0; n < 200; ++n) {
            SCOPED_TRACE(n);
            // The index is given slightly above the whole number while the expected column and row
            // come from n itself, so the fraction must not move the vertex.
            const float index = float(n) + 0.05f;
            surface.Input(sh::UsageTexCoord, 4, {index, 0, 0, 0});
            mask.Input(sh::UsageTexCoord, 4, {index, 0, 0, 0});
            surface.Run();
            mask.Run();
            // Column is n % 21 and row is n / 21 in integer division, taken before the conversion
            // to float. Vertex 25 is column 4, row 1, giving x = 14 + 30 = 44 and z = -3.5 - 40 =
            // -43.5. The 200 vertices reach into row 9, so many row changes are crossed.
            const float x = float(n % 21) * 3.5f + 30.0f;
            const float z = float(n / 21) * -3.5f - 40.0f;
            CMatVector3 normal;
            // The waves are evaluated at the translated world x and z, so the phase must be taken
            // after the world transform.
            const float offset = t->GetWaveHeight(time, CMatVector3(x, 0, z), &normal);
            // This output is the camera minus the world position, so taking it from the camera
            // gives the displaced vertex back.
            const Vec4 eye = surface.Output(sh::UsageTexCoord, 3);
            EXPECT_NEAR(camera[0] - eye[0], x, 1e-4f);
            EXPECT_NEAR(camera[1] - eye[1], 2.0f + offset, 1e-4f);
            EXPECT_NEAR(camera[2] - eye[2], z, 1e-4f);
            const Vec4 clip = mask.Output(sh::UsagePosition, 0);
            // The mask must reach the same height as the surface although it has fewer wave rows,
            // or the two would not cover the same pixels.
            EXPECT_NEAR(clip[1], 2.0f + offset, 1e-4f);
            const Vec4 wave = surface.Output(sh::UsageTexCoord, 2);
            EXPECT_NEAR(wave[0], normal.x, 1e-4f);
            EXPECT_NEAR(wave[1], normal.y, 1e-4f);
            EXPECT_NEAR(wave[2], normal.z, 1e-4f);
            // The program leaves the base from params.y in this component, while GetWaveHeight
            // returns the offset without it.
            EXPECT_NEAR(wave[3] - base, offset, 1e-4f);
        }
    }
}

TEST(WaterPrograms, PositionVerticesTakeTheMeshsPoints)
{
    const auto t = Waves();
    CRecordRun mask(CShdVS_WaterMaskPosVertex(), 0, 0x300);
    ASSERT_TRUE(mask.Ok());
    // The position variant has no grid constant: its x and z come from the vertex stream instead
    // of from an index.
    EXPECT_LT(mask.Entry(CShdVS_WaterMaskPosVertex::kGrid), 0);
    mask.Fixed(0, ViewBlock({0, 0, 0, 1}));
    mask.Constant(CShdVS_WaterMaskPosVertex::kWaves, Rows(*t, 0, 5));
    mask.Constant(CShdVS_WaterMaskPosVertex::kParams, {{0.5f, t->Base(), 70, 0}});
    mask.Input(sh::UsagePosition, 0, {7, 1, 9, 1});
    mask.Run();
    // The input (7, 1, 9) moves by (30, 2, -40) to (37, 3, -31). The wave is sampled at that world
    // x and z, and its offset is added to the mesh's own height of 3.
    const float offset = t->GetWaveHeight(0.5f, CMatVector3(37, 0, -31));
    const Vec4 clip = mask.Output(sh::UsagePosition, 0);
    EXPECT_NEAR(clip[0], 37.0f, 1e-4f);
    EXPECT_NEAR(clip[1], 3.0f + offset, 1e-4f);
}

// What the surface pixel program computes, from the same inputs.
struct SSurfaceInputs {
    // The first row holds the interpolated inputs, the second the constants. The test binds its
    // run from the same object it hands to SurfaceReference, so the two cannot drift apart.
    Vec4 uv, rippleA, rippleB, wave, eye, screen, reflect, extra, fog;
    Vec4 foam, colours[3], envdist, transfoam, fresnel, specular, sundir, suncolour, ripples[2], ambient;
};

// The length comes from xyz alone, but w is scaled by the same factor, so a w that must keep its
// value has to be set afterwards. The xyz part must not be zero, as there is no guard on the
// division.
Vec4 Normalised3(const Vec4& v)
{
    const float r = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] * r, v[1] * r, v[2] * r, v[3] * r};
}

float Sat(float v)
{
    // NaN is turned into 0 explicitly, because std::clamp would hand it back unchanged.
    return v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// The weight comes first and 1 selects a, not b: Lerp(0.25, 8, 4) is 5. Reading it in the usual
// order would reverse the blends below.
float Lerp(float s, float a, float b)
{
    return s * (a - b) + b;
}

// Builds the colour in layers whose order matters: water over the refracted scene, then
// reflection, sun highlight, foam, ambient and fog. The texture array must follow the order noted
// below, since it is indexed by number.
Vec4 SurfaceReference(const SSurfaceInputs& in, const CTestTexture* tex[6], const sh::SamplerSettings& wrap,
                      const sh::SamplerSettings& clamp, bool lowQuality)
{
    // tex: scene, normals, depth, reflection, scene texture, foam.
    Vec4 n{};
    // Each ripple vector carries two lookup points, one in xy and one in zw.
    const float points[4][2] = {{in.rippleA[0], in.rippleA[1]},
                                {in.rippleA[2], in.rippleA[3]},
                                {in.rippleB[0], in.rippleB[1]},
                                {in.rippleB[2], in.rippleB[3]}};
    for (int j = 0; j < 4; ++j) {
        const Vec4 s = Sample(*tex[1], wrap, points[j][0], points[j][1]);
        for (int c = 0; c < 4; ++c) {
            // The first sample assigns and the later three add, each with its own weight.
            n[c] = j == 0 ? s[c] * in.ripples[0][0] : s[c] * in.ripples[0][j] + n[c];
        }
    }
    for (int c = 0; c < 3; ++c) {
        // Shifts the weighted sum back around zero. The test's weights add up to 1.5, so a red
        // value of 0.5 in the four samples gives 0.75 - 0.7 = 0.05.
        n[c] = n[c] + in.ripples[1][c];
    }
    // Red and green tilt the wave normal in x and z; its y is left alone.
    const Vec4 N = Normalised3({in.wave[0] + n[0], in.wave[1], in.wave[2] + n[1], 0});
    const Vec4 V = Normalised3(in.eye);
    const float rw = 1.0f / in.screen[3];
    // Divides by w and maps -1..1 to 0..1, with y flipped for the texture. The test's (0.3, -0.45,
    // w 0.9) becomes about (0.667, 0.75).
    const float su = in.screen[0] * rw * 0.5f + 0.5f, sv = in.screen[1] * rw * -0.5f + 0.5f;
    const float depth = Sample(*tex[2], clamp, su, sv)[0] - in.screen[3];
    // Fade runs from 0 where the scene meets the surface to 1 at extra[0] of depth. A depth of 0.5
    // against 2.5 gives 0.2, so the water is mostly colours[1], and its alpha is 0.63 + 0.1 =
    // 0.73.
    const float fade = Sat(depth * (1.0f / in.extra[0]));
    Vec4 water;
    for (int c = 0; c < 4; ++c) {
        water[c] = Lerp(fade, in.colours[0][c], in.colours[1][c]);
    }
    water[3] = Sat(water[3] + in.transfoam[0]);
    // The scene is looked up off to the side by the normal's x and z, which gives the refraction
    // its wobble.
    const Vec4 behind = Sample(*tex[0], clamp, N[0] * in.envdist[3] + su, N[2] * in.envdist[3] + sv);
    Vec4 colour;
    for (int c = 0; c < 3; ++c) {
        colour[c] = Lerp(water[3], behind[c], water[c]);
    }
    // Projected like the screen position but without the half scale and offset, so the incoming
    // coordinate must already suit the texture.
    const float qw = 1.0f / in.reflect[3];
    const Vec4 refl = Sample(*tex[3], clamp, N[0] * in.envdist[2] + in.reflect[0] * qw,
                             N[2] * in.envdist[2] + in.reflect[1] * qw);
    const float ndv = std::fabs(N[0] * V[0] + N[1] * V[1] + N[2] * V[2]);
    // With the test's constants f is 0.05 looking straight along the normal and 0.95 at a grazing
    // angle, so mix runs from 0.18 to 0.72.
    const float f = Sat(std::pow(std::fabs(1.0f - ndv), in.fresnel[2]) * in.fresnel[1] + in.fresnel[0]);
    const float mix = f * in.envdist[1] + in.envdist[0];
    for (int c = 0; c < 3; ++c) {
        colour[c] = Lerp(mix, refl[c], colour[c]);
    }
    // The half vector adds the sun direction to the normalised eye vector; using the raw eye
    // vector would let distance bend the highlight.
    const Vec4 H = Normalised3({in.sundir[0] + V[0], in.sundir[1] + V[1], in.sundir[2] + V[2], 0});
    const float ndh = Sat(N[0] * H[0] + N[1] * H[1] + N[2] * H[2]);
    const float spec = std::pow(ndh, in.specular[1]) * in.specular[0];
    for (int c = 0; c < 3; ++c) {
        colour[c] = in.suncolour[c] * spec + colour[c];
    }
    const Vec4 foamTexel = Sample(*tex[5], wrap, in.uv[0] * in.foam[0], in.uv[1] * in.foam[1]);
    // Shore foam is full at fade 0 and gone once fade reaches foam[2], here 0.6.
    const float shore = Sat(-fade * (1.0f / in.foam[2]) + 1.0f);
    // The w of ripples[1] is the height at which crest foam starts, not part of the normal's bias.
    // The test values give (1.9 - 0.4) * 2 = 3, cut to 1.
    const float crest = Sat((in.wave[3] - in.ripples[1][3]) * in.foam[3]);
    const float weight = Sample(*tex[4], clamp, in.uv[0], in.uv[1])[0];
    const float amount = std::max(shore, crest) * foamTexel[0] * in.transfoam[1] * weight;
    for (int c = 0; c < 3; ++c) {
        colour[c] = Lerp(amount, in.colours[2][c], colour[c]);
        if (!lowQuality) {
            // Ambient scales the water colour from before the blends, and is added after the foam,
            // so foam does not cover it.
            colour[c] = in.ambient[c] * water[c] + colour[c];
        }
        // Fog comes last so that it covers the other layers; a w of 1 keeps the surface and 0
        // leaves pure fog colour.
        colour[c] = Lerp(in.fog[3], colour[c], in.fog[c]);
    }
    colour[3] = 1.0f;
    return colour;
}

TEST(WaterPrograms, SurfaceColourIsItsReferenceForEveryRecord)
{
    using PS = CShdPS_WaterSpecularNormalReflection;
    const CTestTexture scene = CTestTexture::Pattern(8, 8, 1), normals = CTestTexture::Pattern(16, 16, 2),
                       depth = CTestTexture::Pattern(8, 8, 3), reflection = CTestTexture::Pattern(8, 8, 4),
                       sceneTexture = CTestTexture::Pattern(4, 4, 5), foam = CTestTexture::Pattern(8, 8, 6);
    const CTestTexture* textures[6] = {&scene, &normals, &depth, &reflection, &sceneTexture, &foam};
    const sh::SamplerSettings wrap = Settings(sh::TextureFilter::Linear, sh::TextureAddress::Wrap);
    const sh::SamplerSettings clamp = Settings(sh::TextureFilter::Linear, sh::TextureAddress::Clamp);
    SSurfaceInputs in;
    in.uv = {0.37f, 1.61f, 0, 0};
    in.rippleA = {0.21f, -0.73f, 1.44f, 0.09f};
    in.rippleB = {-2.3f, 0.58f, 0.66f, 3.1f};
    in.wave = Normalised3({0.21f, 1.0f, -0.13f, 0});
    // Set after normalising, which would otherwise scale the wave height along with the vector.
    in.wave[3] = 1.9f;
    in.eye = {-3.0f, 11.0f, 7.0f, 0};
    in.screen = {0.3f, -0.45f, 0.2f, 0.9f};
    in.reflect = {0.61f, 0.3f, 0, 0.9f};
    in.extra = {2.5f, 0, 0, 1};
    in.fog = {0.4f, 0.5f, 0.6f, 0.8f};
    in.foam = {1.3f, 0.7f, 0.6f, 2.0f};
    in.colours[0] = {0.1f, 0.2f, 0.3f, 0.35f};
    in.colours[1] = {0.5f, 0.6f, 0.4f, 0.7f};
    in.colours[2] = {0.95f, 0.9f, 0.85f, 0.0f};
    in.envdist = {0.15f, 0.6f, 0.07f, 0.04f};
    in.transfoam = {0.1f, 0.8f, 0.3f, 0};
    in.fresnel = {0.05f, 0.9f, 3.0f, 0};
    in.specular = {0.6f, 24.0f, 0.4f, 0};
    in.sundir = Normalised3({0.3f, 0.8f, -0.2f, 0});
    in.suncolour = {0.9f, 0.8f, 0.7f, 0};
    in.ripples[0] = {0.6f, 0.4f, 0.3f, 0.2f};
    in.ripples[1] = {-0.7f, -0.75f, -0.5f, 0.4f};
    in.ambient = {0.2f, 0.25f, 0.3f, 0};
    uint32_t records = 0;
    SDspBytecodeRecord record;
    for (uint32_t r = 0; PS().GetBytecodeRecord(r, record); ++r) {
        // Bit 32 marks the records without the ambient term. The entry check below ties the flag
        // to the constant's presence, and the reference drops the same term.
        const bool lowQuality = (record.flags & 32) != 0;
        SCOPED_TRACE(record.flags);
        CRecordRun run(PS(), record.flags, 0x300);
        ASSERT_TRUE(run.Ok());
        EXPECT_EQ(run.Entry(PS::kAmbient) >= 0, !lowQuality);
        run.Constant(PS::kFoam, {in.foam});
        run.Constant(PS::kColours, {in.colours[0], in.colours[1], in.colours[2]});
        run.Constant(PS::kEnvdist, {in.envdist});
        run.Constant(PS::kTransfoam, {in.transfoam});
        run.Constant(PS::kFresnel, {in.fresnel});
        run.Constant(PS::kSpecular, {in.specular});
        run.Constant(PS::kSundir, {in.sundir});
        run.Constant(PS::kSuncolour, {in.suncolour});
        run.Constant(PS::kRipples, {in.ripples[0], in.ripples[1]});
        run.ConstantIf(PS::kAmbient, {in.ambient});
        const uint32_t entries[6] = {PS::kScene, PS::kNormals, PS::kDepth, PS::kReflection, PS::kScenetex, PS::kFoamtex};
        for (int i = 0; i < 6; ++i) {
            // Normals and foam repeat, so indices 1 and 5 wrap; the others clamp. SurfaceReference
            // samples with the same split.
            run.Texture(entries[i], *textures[i], i == 1 || i == 5 ? wrap : clamp);
        }
        run.Input(sh::UsageTexCoord, 0, in.uv);
        run.Input(sh::UsageTexCoord, 1, in.rippleA);
        // The second ripple pair travels in texture coordinate 5, not next to the first; the slots
        // follow the program's declarations, not the struct's order.
        run.Input(sh::UsageTexCoord, 5, in.rippleB);
        run.Input(sh::UsageTexCoord, 2, in.wave);
        run.Input(sh::UsageTexCoord, 3, in.eye);
        run.Input(sh::UsageTexCoord, 4, in.screen);
        run.Input(sh::UsageTexCoord, 6, in.reflect);
        run.Input(sh::UsageTexCoord, 8, in.extra);
        run.Input(sh::UsageTexCoord, 7, in.fog);
        run.Run();
        ExpectNear(run.Color(), SurfaceReference(in, textures, wrap, clamp, lowQuality), 1e-5f, "surface");
        ++records;
    }
    // An exact count, so that added or lost records are noticed here instead of going untested.
    EXPECT_EQ(records, 4u);
}

TEST(WaterPrograms, TheMaskIsOneColour)
{
    for (uint32_t flags : {0u, 32u}) {
        CRecordRun run(CShdPS_WaterMask(), flags, 0x300);
        ASSERT_TRUE(run.Ok());
        run.Run();
        // The tolerance is zero and nothing is bound: the mask must be exactly white with or
        // without bit 32.
        ExpectNear(run.Color(), {1, 1, 1, 1}, 0.0f, "mask");
    }
}

}  // namespace
