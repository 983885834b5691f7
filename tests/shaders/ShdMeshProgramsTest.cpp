/*
 * Runs mesh shader records in an interpreter and compares their outputs with C++ reference
 * functions, for skinning, fog, lighting, shadow depth, mip display and heat haze. The plain tests
 * bind constants and inputs by hand; some pass a vertex output on as the pixel input, so the link
 * between the two stages is checked too. The tests on the device fixture let Select fill the
 * device's registers from a lighting context, then copy those registers into the run and also
 * decode the reference's lights from them. Select must therefore come before either read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "display/DspContext.h"
#include "ShdFamilies.h"
#include "tests/display/DspTestSupport.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

class MeshProgramTest : public dsptest::DisplayTest {
protected:
    // The base set-up runs first, then the device is made, because the helpers below read through
    // display_->Device().
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
    }
    // Every pixel constant the device holds, into the run.
    void CopyPixelConstants(CRecordRun& run)
    {
        // 224 is the number of float registers in pixel shader model 3.0. Taking the whole block
        // avoids tracking which registers Select wrote. It also overwrites whatever was set in the
        // run before, so constants bound by hand must come after this call.
        std::vector<Vec4> all(224);
        display_->Device()->GetPixelShaderConstantF(0, all[0].data(), 224);
        run.Fixed(0, all);
    }
    std::vector<Vec4> PixelConstants(int32_t first, uint32_t count)
    {
        std::vector<Vec4> values(count);
        // A negative register means the shader has no such constant; the values then keep their
        // initial zeros. The count test keeps values[0] from being touched in an empty vector.
        if (first >= 0 && count) {
            display_->Device()->GetPixelShaderConstantF(UINT(first), values[0].data(), count);
        }
        return values;
    }
    // Rebuilds the reference's arrays from the registers Select uploaded, two per light. Program
    // and reference thus work on the same packed numbers, so a mismatch points at the shader
    // arithmetic and not at the packing. Call it while the shader is still selected.
    SLightArrays Arrays(const CDspGeneratedPixelShader& shader)
    {
        SLightArrays a;
        const uint32_t n = shader.GetLightCount();
        a.lights = PixelConstants(shader.GetLightRegister(), 2 * n);
        // Without a spot register the spots stay empty instead of becoming a block of zeros.
        a.spots = shader.GetSpotRegister() >= 0 ? PixelConstants(shader.GetSpotRegister(), 2 * n)
                                                : std::vector<Vec4>();
        // Asks for two entries whatever the register is, so the two reads below stay in range.
        const std::vector<Vec4> ambient = PixelConstants(shader.GetAmbientRegister(), 2);
        a.ambient[0] = ambient[0];
        a.ambient[1] = ambient[1];
        return a;
    }
};

SDspLight Point(const CMatVector3& position, const CMatColor& colour, float range)
{
    SDspLight light(2);
    light.Set(colour, 2, position, range, 1.0f, 0);
    return light;
}

const SPixelInputs kPixel = {{1.0f, 0.5f, -2.0f}, {0.2f, 0.9f, 0.3f}, {2.0f, 8.5f, -12.0f}, {0.3f, 0.4f, 0.55f, 0.7f}};

// Pass textured = false for a program without a diffuse coordinate, such as the single-colour one.
// The coordinate (0.3, 0.6) is repeated where the expected texel is sampled, so both places must
// change together.
void SetPixelInputs(CRecordRun& run, const SPixelInputs& in, bool textured = true)
{
    if (textured) {
        run.Input(sh::UsageTexCoord, 0, {0.3f, 0.6f, 0, 0});
    }
    run.Input(sh::UsageTexCoord, 1, {in.world[0], in.world[1], in.world[2], 1});
    run.Input(sh::UsageTexCoord, 2, {in.normal[0], in.normal[1], in.normal[2], 0});
    run.Input(sh::UsageTexCoord, 3, {in.eye[0], in.eye[1], in.eye[2], 0});
    run.Input(sh::UsageTexCoord, 7, in.fog);
}

}  // namespace

TEST(MeshPrograms, StandardVertexSkinsLightsAndFogsLikeTheReference)
{
    CShdVS_Standard family;
    const SViewBlock view = MeshView();
    const std::vector<Vec4> palette = BonePalette(13);
    // Two depths and two heights: near and low, far and high.
    const Vec4 positions[] = {{0.5f, 1.0f, 2.0f, 1.0f}, {3.0f, 9.0f, 30.0f, 1.0f}};
    struct Case {
        // Bit 1 chooses four weighted bones, bit 2 a single bone, and 0 no skinning.
        uint32_t flags;
        ESkin skin;
    } cases[] = {{1, ESkin::Soft}, {2, ESkin::Rigid}, {0, ESkin::None}};
    float fogs[2] = {0, 0};
    for (const Case& c : cases) {
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(c.flags);
            CRecordRun run(family, c.flags, 0x300);
            ASSERT_TRUE(run.Ok());
            run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
            if (c.skin != ESkin::None) {
                // Pins the palette's place, behind the view constants that start at register 0.
                // The unskinned record has no such entry and reports -1.
                EXPECT_EQ(run.Entry(CShdVS_Standard::kBones), 11);
                run.Constant(CShdVS_Standard::kBones, palette);
            } else {
                EXPECT_EQ(run.Entry(CShdVS_Standard::kBones), -1);
            }
            // The four weights add up to 1, and the four indices are distinct and out of order, so
            // a mixed-up pairing of weight and bone changes the position.
            SSkinnedVertex v{positions[p], {0.0f, 0.6f, 0.8f}, {0.1f, 0.2f, 0.3f, 0.4f}, {3, 7, 1, 12}};
            run.Input(sh::UsagePosition, 0, v.position);
            run.Input(sh::UsageNormal, 0, {v.normal[0], v.normal[1], v.normal[2], 0});
            if (c.skin != ESkin::None) {
                // Indices enter as bytes divided by 255; the reference uses the whole numbers in
                // v.
                run.Input(sh::UsageBlendIndices, 0,
                          {3.0f / 255.0f, 7.0f / 255.0f, 1.0f / 255.0f, 12.0f / 255.0f});
            }
            if (c.skin == ESkin::Soft) {
                run.Input(sh::UsageBlendWeight, 0, v.weights);
            }
            run.Input(sh::UsageTexCoord, 0, {0.25f, 0.75f, 0, 0});
            run.Run();
            const SMeshVertexResult r = MeshVertex(view, palette, v, c.skin);
            ExpectClose(run.Output(sh::UsagePosition, 0), r.clip, "position");
            const Vec4 fog = run.Output(sh::UsageTexCoord, 7);
            ExpectClose(fog, {r.fogColour[0], r.fogColour[1], r.fogColour[2], r.fog}, "fog");
            const Vec4 world = run.Output(sh::UsageTexCoord, 1);
            ExpectClose(world, r.world, "world");
            const Vec4 normal = run.Output(sh::UsageTexCoord, 2);
            // The fourth component is left out of the comparison by setting it to 0 on both sides.
            ExpectClose({normal[0], normal[1], normal[2], 0}, {r.normal[0], r.normal[1], r.normal[2], 0}, "normal");
            const Vec4 eye = run.Output(sh::UsageTexCoord, 3);
            ExpectClose({eye[0], eye[1], eye[2], 0}, {r.eye[0], r.eye[1], r.eye[2], 0}, "eye");
            // Taken from one skin only, so the two stored values differ because of the position
            // and not the skinning.
            if (c.skin == ESkin::Soft) {
                fogs[p] = r.fog;
            }
        }
    }
    // The two points fog differently, and neither is clamped to an end.
    EXPECT_GT(std::fabs(fogs[0] - fogs[1]), 0.05f);
    EXPECT_GT(fogs[1], 0.0f);
    EXPECT_LT(fogs[0], 1.0f);
}

TEST(MeshPrograms, ShadowCasterWritesTheReferenceDepthOnBothModels)
{
    CShdVS_ShadowCaster vertexFamily;
    CShdPS_ShadowCaster pixelFamily;
    const SViewBlock view = MeshView();
    const std::vector<Vec4> palette = BonePalette(13);
    struct Case {
        uint32_t flags;
        ESkin skin;
    } cases[] = {{1, ESkin::Soft}, {2, ESkin::Rigid}, {0, ESkin::None}};
    // The same three skins run on both shader models, and the pixel stage is run at the model of
    // its vertex stage.
    for (uint16_t model : {uint16_t(0x200), uint16_t(0x300)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << model << " " << c.flags);
            CRecordRun run(vertexFamily, c.flags, model);
            ASSERT_TRUE(run.Ok());
            run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
            if (c.skin != ESkin::None) {
                EXPECT_EQ(run.Entry(CShdVS_ShadowCaster::kBones), 11);
                run.Constant(CShdVS_ShadowCaster::kBones, palette);
            }
            SSkinnedVertex v{{1.5f, -2.0f, 6.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {0.1f, 0.2f, 0.3f, 0.4f}, {3, 7, 1, 12}};
            run.Input(sh::UsagePosition, 0, v.position);
            if (c.skin != ESkin::None) {
                run.Input(sh::UsageBlendIndices, 0, {3.0f / 255.0f, 7.0f / 255.0f, 1.0f / 255.0f, 12.0f / 255.0f});
            }
            if (c.skin == ESkin::Soft) {
                run.Input(sh::UsageBlendWeight, 0, v.weights);
            }
            run.Run();
            const SMeshVertexResult r = MeshVertex(view, palette, v, c.skin);
            ExpectClose(run.Output(sh::UsagePosition, 0), r.clip, "position");
            const Vec4 clip = run.Output(sh::UsageTexCoord, 0);
            // The clip position is passed a second time as a coordinate, because the pixel program
            // needs its z and w to work out the depth.
            ExpectClose(clip, r.clip, "passed clip");

            CRecordRun pixel(pixelFamily, 0, model);
            ASSERT_TRUE(pixel.Ok());
            // Feeds the vertex program's own output, while the expected depth below comes from the
            // reference. The last check therefore covers both stages together.
            pixel.Input(sh::UsageTexCoord, 0, clip);
            pixel.Run();
            // Depth is z / w in red, with green and blue 0 and alpha 1.
            ExpectClose(pixel.Color(), {r.clip[2] / r.clip[3], 0, 0, 1}, "depth");
        }
    }
}

TEST(MeshPrograms, StandardShadowMapVariantTakesTheWorldPositionToTheMap)
{
    CShdVS_Standard family;
    const SViewBlock view = MeshView();
    // Four matrix rows, each with its offset in the last component. The last row is (0, 0, 0, 1),
    // so the expected w is 1 for whatever position.
    const std::vector<Vec4> shadow = {
        {0.5f, 0.1f, 0.0f, 0.25f}, {-0.2f, -0.5f, 0.05f, 0.75f}, {0.0f, 0.3f, 0.02f, 0.1f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    CRecordRun run(family, 4, 0x300);
    ASSERT_TRUE(run.Ok());
    run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
    run.Constant(CShdVS_Standard::kShadow, shadow);
    SSkinnedVertex v{{0.5f, 1.0f, 2.0f, 1.0f}, {0.0f, 0.6f, 0.8f}, {1, 0, 0, 0}, {0, 0, 0, 0}};
    run.Input(sh::UsagePosition, 0, v.position);
    run.Input(sh::UsageNormal, 0, {0.0f, 0.6f, 0.8f, 0});
    run.Input(sh::UsageTexCoord, 0, {0.25f, 0.75f, 0, 0});
    run.Run();
    // Without skinning there is no palette to pass, and the weights and indices in v carry no
    // meaning.
    const SMeshVertexResult r = MeshVertex(view, {}, v, ESkin::None);
    ExpectClose(run.Output(sh::UsagePosition, 0), r.clip, "position");
    Vec4 expected{};
    // Each row is dotted with the world position, whose w counts as 1, so the row's fourth entry
    // is added unscaled.
    for (size_t row = 0; row < 4; ++row)
        expected[row] = shadow[row][0] * r.world[0] + shadow[row][1] * r.world[1] + shadow[row][2] * r.world[2] +
                        shadow[row][3];
    ExpectClose(run.Output(sh::UsageTexCoord, 4), expected, "map coordinate");
}

TEST_F(MeshProgramTest, StandardPixelWithADirectionalAndThreePointLights)
{
    CShdPS_Standard shader;
    CDspContext context;
    SDspDirectionalLight sun;
    sun.SetDirectionColor(CMatVector3(0.3f, -0.8f, 0.5f), CMatColor(0.9f, 0.85f, 0.7f));
    context.SetDirectionalLight(sun);
    context.AddPointLight(Point(CMatVector3(2.0f, 3.0f, -1.0f), CMatColor(1.0f, 0.2f, 0.1f), 6.0f));
    context.AddPointLight(Point(CMatVector3(-1.0f, 1.0f, -3.0f), CMatColor(0.1f, 0.7f, 0.3f), 4.0f));
    context.AddPointLight(Point(CMatVector3(0.5f, 6.0f, 0.0f), CMatColor(0.4f, 0.4f, 0.9f), 9.0f));
    context.SetAmbientColor(CMatColor(0.05f, 0.04f, 0.03f), 0);
    context.SetAmbientColor(CMatColor(0.2f, 0.25f, 0.3f), 1);
    const CTestTexture texture = CTestTexture::Pattern(4, 4, 12);
    const auto s = Settings(sh::TextureFilter::Point);
    for (const bool low : {false, true}) {
        SCOPED_TRACE(low);
        // The quality flag has to be in the context before Select, which reads it to choose the
        // record.
        context.qualityFlags = low ? 1 : 0;
        shader.Select(0, &context);
        // Bit 32 marks low quality and bit 16 a record without spots. The low bits are 3 although
        // there are four lights, because the sun takes a light slot beside the three point lights.
        EXPECT_EQ(shader.GetCurrentFlags(), (low ? 32u : 0u) | 3u | 16u);
        ASSERT_EQ(shader.GetLightCount(), 4u);
        EXPECT_EQ(shader.GetLightRegister(), 0);
        // Follows directly from the light count: four lights of two registers each fill 0 to 7.
        EXPECT_EQ(shader.GetAmbientRegister(), 8);
        CRecordRun run(shader, shader.GetCurrentFlags(), 0x300);
        ASSERT_TRUE(run.Ok());
        CopyPixelConstants(run);
        // Only constants were copied from the device, so the texture is bound by hand.
        run.Texture(CShdPS_Standard::kDiffuse, texture, s);
        SetPixelInputs(run, kPixel);
        run.Run();
        const Vec4 expected = StandardPixel(Sample(texture, s, 0.3f, 0.6f), Arrays(shader), kPixel, low);
        ExpectClose(run.Color(), expected, "colour");
        // Comes last, since the flags and register numbers used above belong to the current
        // selection.
        shader.Reset();
    }
}

TEST_F(MeshProgramTest, SingleColorSpotAndABackLight)
{
    CShdPS_SingleColor shader;
    CDspContext context;
    // The surface faces (0.2, 0.9, 0.3) and is seen at a grazing angle; the
    // point light sits just below its plane, where the half vector still
    // faces the surface.
    const SPixelInputs pixel = {{1.0f, 0.5f, -2.0f}, {0.2f, 0.9f, 0.3f}, {-7.91f, 1.86f, 6.17f}, {0.3f, 0.4f, 0.55f, 0.7f}};
    SDspSpotLight spot;
    spot.Set(CMatColor(1.0f, 0.9f, 0.6f), CMatVector3(1.2f, 3.0f, -1.5f), CMatVector3(-0.1f, -1.0f, -0.2f), 8.0f,
             1.0f, 3.14159265f / 2.0f, 0.1f, 1.0f);
    context.AddLight(spot);
    const SDspLight back = Point(CMatVector3(2.62f, 0.31f, -3.17f), CMatColor(0.9f, 0.1f, 0.1f), 10.0f);
    const Vec4 diffuse = {0.7f, 0.5f, 0.3f, 0.8f};
    const Vec4 specular = {0.6f, 0.6f, 0.5f, 0.0f};
    context.SetAmbientColor(CMatColor(0.02f, 0.02f, 0.02f), 0);
    context.SetAmbientColor(CMatColor(0.1f, 0.1f, 0.15f), 1);
    Vec4 colours[2];
    // The context keeps its lights between passes: the first pass has the spot alone, the second
    // the spot and the back light. Swapping them would need the light to be removed again.
    for (int withBack = 0; withBack < 2; ++withBack) {
        if (withBack) {
            context.AddPointLight(back);
        }
        // Selected anew in each pass, because the light added to the context changes the record
        // and the registers.
        shader.Select(0, &context);
        EXPECT_EQ(shader.GetCurrentFlags() & 16u, 0u);
        ASSERT_GE(shader.GetSpotRegister(), 0);
        CRecordRun run(shader, shader.GetCurrentFlags(), 0x300);
        ASSERT_TRUE(run.Ok());
        CopyPixelConstants(run);
        // Must follow CopyPixelConstants, which fills the whole register range and would overwrite
        // both colours.
        run.Constant(CShdPS_SingleColor::kDiffuse, {diffuse});
        run.Constant(CShdPS_SingleColor::kSpecular, {specular});
        SetPixelInputs(run, pixel, false);
        run.Run();
        const Vec4 expected = SingleColorPixel(diffuse, specular, Arrays(shader), pixel, true, false);
        ExpectClose(run.Color(), expected, "colour");
        colours[withBack] = run.Color();
    }
    // The light behind the surface adds nothing.
    ExpectClose(colours[1], colours[0], "back light");
    // The spot does light the surface: more than the ambient alone.
    EXPECT_GT(colours[0][0], 0.3f);
}

TEST(MeshPrograms, ShowMipScalesTheMipCoordinateByTheTextureSizes)
{
    CShdVS_ShowMip family;
    // A 512 x 256 diffuse texture over a 64 x 64 mip texture.
    const Vec4 scale = {2.0f * 512 / 64, 2.0f * 256 / 64, 0, 0};
    EXPECT_EQ(scale[0], 16.0f);
    EXPECT_EQ(scale[1], 8.0f);
    const SViewBlock view = MeshView();
    // The three records are held to the same coordinates, so the flags must not affect them.
    for (const uint32_t flags : {0u, 1u, 8u}) {
        SCOPED_TRACE(flags);
        CRecordRun run(family, flags, 0x300);
        ASSERT_TRUE(run.Ok());
        run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
        run.Constant(CShdVS_ShowMip::kScale, {scale});
        run.Input(sh::UsagePosition, 0, {1, 2, 3, 1});
        run.Input(sh::UsageTexCoord, 0, {0.3f, 0.7f, 0, 0});
        run.Run();
        const Vec4 mip = run.Output(sh::UsageTexCoord, 1);
        // 0.3 * 16 = 4.8 and 0.7 * 8 = 5.6, while the diffuse coordinate checked below goes
        // through unscaled.
        EXPECT_FLOAT_EQ(mip[0], 0.3f * 16.0f);
        EXPECT_FLOAT_EQ(mip[1], 0.7f * 8.0f);
        const Vec4 tex = run.Output(sh::UsageTexCoord, 0);
        EXPECT_FLOAT_EQ(tex[0], 0.3f);
    }
}

TEST(MeshPrograms, MonoColorPassesItsColourThroughTheFog)
{
    CShdVS_MonoColor vertex;
    CShdPS_MonoColor pixel;
    const SViewBlock view = MeshView();
    for (const uint16_t model : {uint16_t(0x200), uint16_t(0x300)}) {
        SCOPED_TRACE(model);
        CRecordRun vs(vertex, 0, model);
        ASSERT_TRUE(vs.Ok());
        vs.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
        vs.Constant(CShdVS_MonoColor::kColour, {{0.9f, 0.1f, 0.4f, 0.6f}});
        vs.Input(sh::UsagePosition, 0, {3.0f, 9.0f, 30.0f, 1.0f});
        vs.Run();
        const Vec4 colour = vs.Output(sh::UsageColor, 0);
        const Vec4 fog = vs.Output(sh::UsageTexCoord, 7);
        ExpectClose(colour, {0.9f, 0.1f, 0.4f, 0.6f}, "colour");
        CRecordRun ps(pixel, 0, model);
        ASSERT_TRUE(ps.Ok());
        // The pixel stage takes the colour and fog the vertex stage wrote, so the expected value
        // rests on the real hand-over between them.
        ps.Input(sh::UsageColor, 0, colour);
        ps.Input(sh::UsageTexCoord, 7, fog);
        ps.Run();
        ExpectClose(ps.Color(), Fogged(colour, fog), "fogged");
    }
}

TEST(MeshPrograms, HeatHazeReadsTheFrameAtThePerturbedScreenPoint)
{
    CShdVS_HeatHaze vertex;
    CShdPS_Perturpation pixel;
    const SViewBlock view = MeshView();
    const CTestTexture frame = CTestTexture::Pattern(32, 16, 13);
    const auto s = Settings(sh::TextureFilter::Point);
    for (const uint16_t model : {uint16_t(0x200), uint16_t(0x300)}) {
        SCOPED_TRACE(model);
        CRecordRun vs(vertex, 0, model);
        ASSERT_TRUE(vs.Ok());
        vs.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
        // Scale in xy, offset in zw: u = 0.125 * 2 + 0.25 = 0.5 and v = 0.5 * 3 - 0.5 = 1.
        vs.Constant(CShdVS_HeatHaze::kParams, {{2.0f, 3.0f, 0.25f, -0.5f}});
        // The camera straight along the normal from the vertex: full strength.
        vs.Constant(CShdVS_HeatHaze::kCamera, {{1.0f, 2.0f + 10.0f, 3.0f, 0.0f}});
        vs.Input(sh::UsagePosition, 0, {1.0f, 2.0f, 3.0f, 1.0f});
        vs.Input(sh::UsageNormal, 0, {0.0f, 1.0f, 0.0f, 0.0f});
        vs.Input(sh::UsageTexCoord, 0, {0.125f, 0.5f, 0, 0});
        vs.Run();
        const Vec4 tex = vs.Output(sh::UsageTexCoord, 0);
        EXPECT_FLOAT_EQ(tex[0], 0.125f * 2.0f + 0.25f);
        EXPECT_FLOAT_EQ(tex[1], 0.5f * 3.0f - 0.5f);
        // The third component carries the haze strength. The direction to the camera, (0, 10, 0),
        // is parallel to the normal, which gives 1.
        EXPECT_NEAR(tex[2], 1.0f, 1e-6f);
        const Vec4 screen = vs.Output(sh::UsageTexCoord, 1);
        ExpectClose(screen, vs.Output(sh::UsagePosition, 0), "screen");

        const float texel[2] = {1.0f / 32, 1.0f / 16};
        const float clip[4] = {0.3f, -0.2f, 0.5f, 2.0f};
        // Divides by w, flips v and adds half a texel, as Direct3D 9 needs to hit texel centres:
        // 0.575 + 0.015625 = 0.590625 across and 0.55 + 0.03125 = 0.58125 down, which is texel
        // (18, 9) of the 32 x 16 frame.
        const float su = clip[0] / clip[3] * 0.5f + 0.5f + 0.5f * texel[0];
        const float sv = clip[1] / clip[3] * -0.5f + 0.5f + 0.5f * texel[1];
        struct Case {
            float red, green;
        } cases[] = {{0.5f, 0.5f}, {1.0f, 0.25f}};
        // A value of 0.5 means no shift, so the first case reads the plain screen point. In the
        // second, red 1 moves 8 texels right and green 0.25 moves 4 texels up, to texel (26, 5).
        for (const Case& c : cases) {
            // A single texel gives the same perturbation wherever it is sampled, so the coordinate
            // (0.4, 0.4) below does not affect the result.
            const CTestTexture perturbation(1, 1, {{c.red, c.green, 0, 1}});
            CRecordRun ps(pixel, 0, model);
            ASSERT_TRUE(ps.Ok());
            ps.Constant(CShdPS_Perturpation::kTexel, {{texel[0], texel[1], 0, 0}});
            ps.Texture(CShdPS_Perturpation::kFrame, frame, s);
            ps.Texture(CShdPS_Perturpation::kPerturbation, perturbation, s);
            // Set by hand instead of taken from the vertex run, so that the strength in z can be
            // 0.5 and a program that ignores it would read the wrong texel.
            ps.Input(sh::UsageTexCoord, 0, {0.4f, 0.4f, 0.5f, 1.0f});
            ps.Input(sh::UsageTexCoord, 1, {clip[0], clip[1], clip[2], clip[3]});
            ps.Run();
            // Offsets of (2c - 1) * strength 0.5 * 16 texels.
            const float u = su + (2 * c.red - 1) * (0.5f * 16 * texel[0]);
            const float v = sv + (2 * c.green - 1) * (0.5f * 16 * texel[1]);
            Vec4 expected = Sample(frame, s, u, v);
            // The program is expected to write alpha 1 whatever alpha the frame's texel holds.
            expected[3] = 1.0f;
            ExpectClose(ps.Color(), expected, "frame");
        }
    }
}
