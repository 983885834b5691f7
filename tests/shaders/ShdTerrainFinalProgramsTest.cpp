// The terrain's final families in the interpreter against the C++
// references: grid points of a narrow and a wide patch with fog and the fog
// box; every pixel record with a sun, a spot and a point light whose shares
// are dynamic by 0, a half, all and past all, light-mapped with the direct
// light below and above the lights.
#include <gtest/gtest.h>

#include <cmath>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "tests/shaders/ShdReference.h"
#include "tests/shaders/ShdTerrainFinalReference.h"

using namespace shdtest;

namespace {

constexpr uint8_t kTexcoord = sh::UsageTexCoord;

CTestTexture Flat(const Vec4& texel)
{
    return CTestTexture(1, 1, {texel});
}

SFogBox Box()
{
    SDspVolumeFog fog;
    fog.f0 = -4.0f, fog.f1 = -6.0f, fog.f2 = 3.0f;
    fog.v = CMatVector3(14, 12, 9);
    fog.angle = 0.35f;
    fog.offset = 2.0f;
    fog.distance = 5.0f;
    fog.color = CMatVector4(0.9f, 0.2f, 0.1f, 0.0f);
    CDspContext context;
    context.AddVolumeFog(fog);
    SFogBox box;
    for (int i = 0; i < 3; ++i) {
        const CMatVector4& r = context.volumeFog[i];
        box.r[i] = {r.x, r.y, r.z, r.w};
    }
    return box;
}

std::vector<Vec4> Block(const SViewBlock& v)
{
    return std::vector<Vec4>(std::begin(v.c), std::end(v.c));
}

}  // namespace

TEST(TerrainFinalPrograms, GridVerticesMatchTheReferenceWithAndWithoutTheFogBox)
{
    CShdVS_PGRFinal family;
    const SViewBlock view = MeshView();
    const SFogBox box = Box();
    const Vec4 atlas = {0.21f / 6, -0.13f / 4, 0.3125f, 0.5f + 0.13f};
    const Vec4 mapA = {0.5f / 6, 0.25f / 4, 0.125f, 0.0625f};
    const Vec4 mapB = {0.75f / 6, 0.4f / 4, 0.2f, 0.55f};
    struct SCase {
        float columns;
        float n;
        float v;
    };
    // Row starts and ends of a 6 x 4 patch and of a 40 x 40 one, up to its
    // last vertex; heights above and below the base.
    const SCase cases[] = {{7, 0, 0.37f},    {7, 6, -0.2f},  {7, 7, 0.05f},   {7, 20, 0.9f},
                           {7, 34, -0.61f},  {41, 40, 0.3f}, {41, 41, 0.12f}, {41, 1680, -0.01f}};
    for (const uint32_t flags : {0u, 4u, 8u, 12u}) {
        const bool volume = (flags & kDspVsVolumeFog) != 0;
        for (const SCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " n " << c.n);
            const Vec4 grid = {5.0f, 819.175f, -5.0f, c.columns};
            CRecordRun run(family, flags, 0x300);
            ASSERT_TRUE(run.Ok());
            EXPECT_EQ(run.Entry(CShdVS_PGRFinal::kFog) >= 0, volume);
            run.Fixed(0, Block(view));
            run.Constant(CShdVS_PGRFinal::kGrid, {grid});
            run.Constant(CShdVS_PGRFinal::kAtlas, {atlas});
            run.Constant(CShdVS_PGRFinal::kLightmaps, {mapA, mapB});
            run.ConstantIf(CShdVS_PGRFinal::kFog, {box.r[0], box.r[1], box.r[2]});
            run.Input(kTexcoord, 4, {c.n, 0, 0, 0});
            run.Input(kTexcoord, 0, {c.v, 0, 0, 0});
            run.Run();
            const STerrainFinalVertex e =
                TerrainFinalVertex(view, c.n, c.v, grid, atlas, mapA, mapB, volume ? &box : nullptr);
            ExpectClose(run.Output(sh::UsagePosition, 0), e.clip, "clip");
            ExpectClose(run.Output(kTexcoord, 0), e.tex, "atlas");
            ExpectClose(run.Output(kTexcoord, 8), e.lightuv, "light maps");
            ExpectClose(run.Output(kTexcoord, 1), e.world, "world");
            ExpectClose(run.Output(kTexcoord, 3), e.eye, "eye");
            ExpectClose(run.Output(kTexcoord, 7), e.fog, "fog");
        }
    }
}

TEST(TerrainFinalPrograms, ShadowAndFogVolumeBitsShareTwoPrograms)
{
    CShdVS_PGRFinal family;
    std::vector<std::vector<uint32_t>> streams(16);
    SDspBytecodeRecord record;
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
        streams[record.flags & 15] = Inflate(record);
    }
    EXPECT_EQ(streams[0], streams[4]);
    EXPECT_EQ(streams[8], streams[12]);
    EXPECT_NE(streams[0], streams[8]);
    EXPECT_FALSE(streams[0].empty());
}

namespace {

struct SFinalCase {
    float share;  // colour alpha of the spot and the point light
    Vec4 mapA;
    float normalAlpha;
};

// A sun (uploaded with alpha 0, so always baked), a spot whose edge crosses
// the pixel and a point light; fillers after them.
SLightArrays FinalLights(uint32_t count, float share)
{
    SLightArrays a;
    const Vec3 sun = Normalise({0.3f, -0.8f, 0.5f});
    const std::vector<Vec4> lights = {{-1e9f * sun[0], -1e9f * sun[1], -1e9f * sun[2], 0.0f},
                                      {0.8f, 0.7f, 0.5f, 0.0f},
                                      {4.0f, 5.0f, -1.0f, 1.0f / 900.0f},
                                      {1.5f, 1.1f, 0.6f, share},
                                      {1.0f, 3.0f, -4.0f, 1.0f / 400.0f},
                                      {0.9f, 1.3f, 0.4f, share}};
    const std::vector<Vec4> spots = {{0, 0, 0, 0}, {-1, 0, 1, 0}, {0, -1, 0, 0}, {0.98f, 5.0f, 1, 0},
                                     {0, 0, 0, 0}, {-1, 0, 1, 0}};
    for (uint32_t i = 0; i < count; ++i) {
        if (i < 3) {
            a.lights.push_back(lights[2 * i]);
            a.lights.push_back(lights[2 * i + 1]);
            a.spots.push_back(spots[2 * i]);
            a.spots.push_back(spots[2 * i + 1]);
        } else {
            a.lights.push_back({0, 0, 0, 1000});
            a.lights.push_back({0, 0, 0, 0});
            a.spots.push_back({0, 0, 0, 0});
            a.spots.push_back({-1, 0, 1, 0});
        }
    }
    a.ambient[0] = {0.15f, 0.1f, 0.05f, 0};
    a.ambient[1] = {0.35f, 0.45f, 0.6f, 0};
    return a;
}

Vec4 RunFinalPixel(const CShdPS_PGRFinal& family, uint32_t flags, const SFinalCase& c, Vec4* expected)
{
    using E = CShdPS_PGRFinal;
    const bool mapped = (flags & kDspPsCustom) != 0;
    const bool spots = (flags & kDspPsPointLightsOnly) == 0;
    const bool low = (flags & kDspPsLowQuality) != 0;
    const SPixelInputs in = {{3.0f, 1.0f, -2.0f}, {}, {4.0f, 6.0f, 5.0f}, {0.3f, 0.4f, 0.55f, 0.7f}};
    const SLightArrays a = FinalLights(DspPixelLightCount(flags), c.share);
    const Vec4 albedo = {0.7f, 0.55f, 0.3f, 0.2f};
    const Vec4 normal = {0.6f, 0.95f, 0.55f, c.normalAlpha};
    const Vec4 mapB = {0.2f, 0.1f, 0.6f, 0.25f};
    const Vec4 specular = {0.15f, 0.15f, 0.15f, 0.15f};
    const CTestTexture colourTexture = Flat(albedo), normalTexture = Flat(normal);
    const CTestTexture aTexture = Flat(c.mapA), bTexture = Flat(mapB);
    const auto point = Settings(sh::TextureFilter::Point);
    CRecordRun run(family, flags, 0x300);
    EXPECT_TRUE(run.Ok());
    if (!run.Ok())
        return {};
    EXPECT_EQ(run.Entry(E::kLightmapa) >= 0, mapped);
    EXPECT_EQ(run.Entry(E::kAmbient) >= 0, !mapped);
    EXPECT_EQ(run.Entry(E::kSpecular) >= 0, !low);
    run.Input(kTexcoord, 0, {0.5f, 0.5f, 0, 0});
    run.InputIf(kTexcoord, 8, {0.5f, 0.5f, 0.5f, 0.5f});
    run.Input(kTexcoord, 1, {in.world[0], in.world[1], in.world[2], 1});
    run.Input(kTexcoord, 3, {in.eye[0], in.eye[1], in.eye[2], 0});
    run.Input(kTexcoord, 7, in.fog);
    run.Constant(E::kLights, a.lights);
    run.ConstantIf(E::kSpots, a.spots);
    run.ConstantIf(E::kAmbient, {a.ambient[0], a.ambient[1]});
    run.ConstantIf(E::kSpecular, {specular});
    run.Texture(E::kColour, colourTexture, point);
    run.Texture(E::kNormal, normalTexture, point);
    run.TextureIf(E::kLightmapa, aTexture, point);
    run.TextureIf(E::kLightmapb, bTexture, point);
    run.Run();
    *expected = TerrainFinalPixel(albedo, normal, mapped ? &c.mapA : nullptr, mapped ? &mapB : nullptr, specular, a,
                                  in, spots, low);
    return run.Color();
}

// Direct light below the lights' baked shares on every channel, and above.
const Vec4 kDarkDirect = {0.05f, 0.1f, 0.02f, 0.8f};
const Vec4 kBrightDirect = {0.9f, 1.0f, 0.95f, 1.0f};

}  // namespace

TEST(TerrainFinalPrograms, EveryPixelRecordMatchesTheReference)
{
    CShdPS_PGRFinal family;
    const SFinalCase cases[] = {{0.0f, kDarkDirect, 0.25f}, {0.5f, kDarkDirect, 0.25f}, {1.0f, kDarkDirect, 0.0f},
                                {1.6f, kDarkDirect, 0.0f},  {0.0f, kBrightDirect, 0.0f}, {0.5f, kBrightDirect, 0.6f},
                                {1.0f, kBrightDirect, 0.0f}};
    uint32_t records = 0;
    SDspBytecodeRecord record;
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
        ++records;
        for (const SFinalCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "flags " << record.flags << " share " << c.share);
            Vec4 expected{};
            const Vec4 actual = RunFinalPixel(family, record.flags, c, &expected);
            ExpectClose(actual, expected, "pixel");
        }
    }
    EXPECT_EQ(records, 40u);
    // The callers place the specular colour at word 1 and the samplers at
    // 4 to 7; the light uploads ask words 3, 2 and 8.
    EXPECT_EQ(CShdPS_PGRFinal::kSpecular, 1u);
    EXPECT_EQ(CShdPS_PGRFinal::kLights, 2u);
    EXPECT_EQ(CShdPS_PGRFinal::kAmbient, 3u);
    EXPECT_EQ(CShdPS_PGRFinal::kColour, 4u);
    EXPECT_EQ(CShdPS_PGRFinal::kLightmapb, 7u);
    EXPECT_EQ(CShdPS_PGRFinal::kSpots, 8u);
}

TEST(TerrainFinalPrograms, TheDirectLightCapsOnlyTheBakedShareOfTheLights)
{
    // Four lights, spots, full quality, light-mapped: with the whole light
    // baked the dark direct term caps it; made dynamic it shines through;
    // half and half lies between; a share past 1 counts as 1.
    CShdPS_PGRFinal family;
    const uint32_t flags = kDspPsCustom | DspPixelSetupMask(4);
    Vec4 e{};
    const Vec4 baked = RunFinalPixel(family, flags, {0.0f, kDarkDirect, 0.0f}, &e);
    const Vec4 half = RunFinalPixel(family, flags, {0.5f, kDarkDirect, 0.0f}, &e);
    const Vec4 dynamic = RunFinalPixel(family, flags, {1.0f, kDarkDirect, 0.0f}, &e);
    const Vec4 past = RunFinalPixel(family, flags, {1.6f, kDarkDirect, 0.0f}, &e);
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_GT(dynamic[c], baked[c] + 0.05f) << c;
        EXPECT_GT(half[c], baked[c]) << c;
        EXPECT_LT(half[c], dynamic[c]) << c;
        EXPECT_FLOAT_EQ(past[c], dynamic[c]) << c;
    }
    // The normal texture's alpha darkens the direct light.
    const Vec4 decal = RunFinalPixel(family, flags, {0.0f, kDarkDirect, 0.5f}, &e);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_LT(decal[c], baked[c]) << c;
}
