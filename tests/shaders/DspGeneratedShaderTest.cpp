/*
 * Checks how a shader family picks a variant and what that leaves on the device. A context's
 * lights, skin, fog and quality become a word of flag bits, the word maps to a variant number, and
 * the record with the highest shader model the device admits supplies the bytecode and the
 * registers for the constants. The tests build small families from stub shaders or take generated
 * ones, select, then read back constants, bound shaders, flags, counters and log lines. The device
 * has to exist before anything is selected, so both fixtures make it in SetUp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/dx9/DspShaderPoolDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "tests/display/DspTestSupport.h"
#include "tests/shaders/ShdTestSupport.h"
#include "ShdFamilies.h"

using namespace shdtest;

namespace {

// The stubs only have to be valid for their shader model, 3 here and 2 below. The constants under
// test are read back from the device, not through a draw.
const char* kPixelText = "ps_3_0\ndef c0, 1, 0, 1, 1\nmov oC0, c0\n";
const char* kPixelText2 = "ps_2_0\ndef c0, 1, 0, 1, 1\nmov oC0, c0\n";
const char* kVertexText = "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n";
const char* kVertexText2 = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";

// Every pixel word of the mask, lights at c0 (2 per light), ambient after
// them, spots at c20.
SFamilyData PixelFamily(uint32_t mask)
{
    SFamilyData data;
    for (uint32_t w = 0; w < 128; ++w) {
        // The mask test keeps words made only of the mask's bits, and the variant test drops
        // combinations the table rejects, such as word 2. Mask 0 therefore leaves word 0 alone.
        if ((w & ~mask) == 0 && DspPixelVariant(w) >= 0) {
            const int32_t n = int32_t(DspPixelLightCount(w));
            // The three numbers are the light, ambient and spot registers. Ambient moves with the
            // light count: c4 for two lights, c16 for eight. Eight lights and the ambient pair end
            // at c17, so they stay clear of the spots at c20.
            data.Add(w, 0x300, kPixelText, {0, 2 * n, 20});
        }
    }
    return data;
}

// Every vertex word of the mask; bones at c11, fog at c236.
SFamilyData VertexFamily(uint32_t mask, std::vector<uint16_t> models = {0x300})
{
    SFamilyData data;
    // Stopping before 31 loses nothing: that word sets both skinning bits and has no variant.
    for (uint32_t w = 0; w < 31; ++w) {
        if ((w & ~mask) == 0 && DspVertexVariant(w) >= 0) {
            for (uint16_t model : models) {
                // With several models, one word gets one record per model, each with the stub text
                // that matches it. Both share the registers, so a test can tell them apart only by
                // the model.
                data.Add(w, model, model == 0x300 ? kVertexText : kVertexText2, {11, 236});
            }
        }
    }
    return data;
}

class GeneratedShaderTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
    }
    IDirect3DDevice9* Device() { return display_->Device(); }
    // Reads constants back from the device, four floats a register, so component k of register r
    // is at 4 * (r - first) + k.
    std::vector<float> PixelConstants(unsigned first, unsigned count)
    {
        std::vector<float> values(4 * count);
        Device()->GetPixelShaderConstantF(first, values.data(), count);
        return values;
    }
    std::vector<float> VertexConstants(unsigned first, unsigned count)
    {
        std::vector<float> values(4 * count);
        Device()->GetVertexShaderConstantF(first, values.data(), count);
        return values;
    }
};

// Only x and the range vary, so a light can be recognised by its x after it has been uploaded.
SDspLight PointLight(float x, float range)
{
    SDspLight light(2);
    light.Set(CMatColor(0.5f, 0.25f, 0.125f), 2, CMatVector3(x, 2.0f, 3.0f), range, 1.5f, 0);
    return light;
}

}  // namespace

// The legal words add up bit by bit: 8 gives 1, 4 gives 2, 1 gives 4, 2 gives 8 and 16 gives 12.
// Word 26 is 2 + 8 + 16, hence 8 + 1 + 12 = 21. The two skinning bits exclude each other, so 3 and
// 27 give -1, yet the names are still spelled out for them because the log line uses them.
TEST(GeneratedShaderTables, VertexWordsMapToVariantsAndNames)
{
    struct Case {
        uint32_t word;
        int32_t variant;
        const char* names;
    } cases[] = {
        {0, 0, ""},
        {1, 4, "softskinned "},
        {2, 8, "rigidskinned "},
        {3, -1, "softskinned rigidskinned "},
        {4, 2, "shadowmap "},
        {8, 1, "volumefog_x1 "},
        {13, 7, "softskinned shadowmap volumefog_x1 "},
        {16, 12, "custom "},
        {26, 21, "rigidskinned volumefog_x1 custom "},
        {30, 23, "rigidskinned shadowmap volumefog_x1 custom "},
        {27, -1, "softskinned rigidskinned volumefog_x1 custom "},
        // Custom with every context bit: outside the table.
        {31, -1, "softskinned rigidskinned shadowmap volumefog_x1 custom "},
        {32, -1, "0x20 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(DspVertexVariant(c.word), c.variant);
        EXPECT_EQ(DspVertexFlagNames(c.word), c.names);
    }
}

// The low four bits fill from the bottom: 0, 1, 3, 7 and 15 stand for 2, 3, 4, 6 and 8 lights and
// steps 0 to 4. Bit 16 adds 5 to the step, 64 adds 10 and 32 adds 20, so 111 = 64 + 32 + 15 gives
// 10 + 20 + 4 = 34. A gap in the low bits, as in 2 or 5, gives no variant and no lights. Bits
// above 64 void the variant but leave the light count, as 128 shows.
TEST(GeneratedShaderTables, PixelWordsMapToVariants)
{
    struct Case {
        uint32_t word;
        int32_t variant;
        uint32_t lights;
    } cases[] = {
        {0, 0, 2},   {1, 1, 3},   {3, 2, 4},        {7, 3, 6},   {15, 4, 8},  {2, -1, 0},  {5, -1, 0},
        {16, 5, 2},  {19, 7, 4},  {32, 20, 2},      {64, 10, 2}, {127, 39, 8}, {111, 34, 8},
        {126, -1, 0}, {128, -1, 2}, {0xFFFFFFFF, -1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(DspPixelVariant(c.word), c.variant);
        EXPECT_EQ(DspPixelLightCount(c.word), c.lights);
    }
    // Every variant number is reached by exactly one word.
    std::vector<int> seen(40, 0);
    // Five light steps times the eight combinations of bits 16, 32 and 64 make the 40 variants.
    for (uint32_t w = 0; w < 128; ++w) {
        if (DspPixelVariant(w) >= 0) {
            ++seen[size_t(DspPixelVariant(w))];
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 40);
}

// A count takes the smallest set-up that holds it: 5 lights use the six-light mask 7. Above eight
// the mask stays 15, and the surplus lights have to be dropped.
TEST(GeneratedShaderTables, SetupMaskForLightCounts)
{
    const uint32_t expected[] = {0, 0, 0, 1, 3, 7, 7, 15, 15, 15, 15};
    for (uint32_t n = 0; n <= 10; ++n) {
        EXPECT_EQ(DspPixelSetupMask(n), expected[n]) << n;
    }
}

TEST_F(GeneratedShaderTest, DirectionalAndTwoPointLightsTakeTheThreeLightSetup)
{
    const SFamilyData data = PixelFamily(127);
    CTestPixelShader shader(data, 127);
    CDspContext context;
    SDspDirectionalLight sun;
    sun.SetDirectionColor(CMatVector3(0.0f, -0.6f, 0.8f), CMatColor(0.9f, 0.8f, 0.7f));
    context.SetDirectionalLight(sun);
    context.AddPointLight(PointLight(1.0f, 10.0f));
    context.AddPointLight(PointLight(-4.0f, 5.0f));
    context.SetAmbientColor(CMatColor(0.1f, 0.2f, 0.3f), 0);
    context.SetAmbientColor(CMatColor(0.4f, 0.5f, 0.6f), 1);
    // The counter runs on across selections, so the tests compare differences from a value taken
    // just before.
    const uint32_t before = DspStatistics().lightUploads;
    shader.Select(0, &context);
    // The sun and two points make three lights, hence bit 1. Bit 16 is set despite the sun, which
    // is uploaded in the form of a point light.
    EXPECT_EQ(shader.GetCurrentFlags(), 1u | 16u);
    EXPECT_EQ(shader.GetLightCount(), 3u);
    ASSERT_NE(shader.GetCurrentTable(), nullptr);
    // Entry 0: the sun as a far point light without attenuation.
    const CMatVector3 d = context.GetDirectionalLightDirection();
    // Each light takes two registers, so entry i starts at float 8 * i. Three lights fill c0 to c5
    // and put the ambient pair at c6.
    const std::vector<float> lights = PixelConstants(0, 6);
    EXPECT_FLOAT_EQ(lights[0], d.x * -1.0e9f);
    EXPECT_FLOAT_EQ(lights[1], d.y * -1.0e9f);
    EXPECT_FLOAT_EQ(lights[2], d.z * -1.0e9f);
    EXPECT_EQ(lights[3], 0.0f);
    EXPECT_EQ(lights[7], 0.0f);
    // Entries 1 and 2: the context's lights as stored.
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(lights[size_t(8 + 8 * i + k)], (&context.lightsA[i][0].x)[k]);
            EXPECT_EQ(lights[size_t(12 + 8 * i + k)], (&context.lightsA[i][1].x)[k]);
        }
    }
    const std::vector<float> ambient = PixelConstants(6, 2);
    EXPECT_FLOAT_EQ(ambient[0], 0.1f);
    // Float 6 is the z of the second ambient register, the blue of ambient colour 1.
    EXPECT_FLOAT_EQ(ambient[6], 0.6f);
    EXPECT_EQ(ambient[7], 0.0f);
    const std::vector<float> spots = PixelConstants(20, 2);
    // Without a spot light the two spot registers still get fixed neutral values, so nothing from
    // an earlier selection remains there.
    EXPECT_EQ(spots, (std::vector<float>{0, 0, 0, 0, -1, 0, 1, 0}));
    EXPECT_EQ(DspStatistics().lightUploads - before, 3u);
}

TEST_F(GeneratedShaderTest, NineLightsTakeTheEightLightSetupAndDropTheLast)
{
    const SFamilyData data = PixelFamily(127);
    CTestPixelShader shader(data, 127);
    CDspContext context;
    SDspDirectionalLight sun;
    sun.SetDirectionColor(CMatVector3(1.0f, 0.0f, 0.0f), CMatColor(1.0f, 1.0f, 1.0f));
    context.SetDirectionalLight(sun);
    for (int i = 0; i < 8; ++i) {
        context.AddPointLight(PointLight(float(i + 1), 10.0f + float(i)));
    }
    const uint32_t before = DspStatistics().lightUploads;
    shader.Select(0, &context);
    EXPECT_EQ(shader.GetCurrentFlags() & 15u, 15u);
    EXPECT_EQ(DspStatistics().lightUploads - before, 8u);
    // The sun takes entry 0, so the eight-light set-up has room for points 0 to 6 of the context.
    // Entry 7 starts at float 56 and must match lightsA[6].
    const std::vector<float> lights = PixelConstants(0, 16);
    // Entry 7 is the context's seventh light; its eighth (at x = 8) is not
    // uploaded anywhere.
    EXPECT_EQ(lights[size_t(7 * 8)], context.lightsA[6][0].x);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(lights[size_t(8 * i)], 8.0f) << i;
    }
}

TEST_F(GeneratedShaderTest, DarkEntriesFillTheSetupAndNoLightsKeepPointOnlyClear)
{
    const SFamilyData data = PixelFamily(127);
    CTestPixelShader shader(data, 127);
    CDspContext context;
    shader.Select(0, &context);
    EXPECT_EQ(shader.GetCurrentFlags(), 0u);
    const std::vector<float> lights = PixelConstants(0, 4);
    // The smallest set-up has two lights, so both entries are written even with none in the
    // context: zero position and colour, with 1000 in the first w.
    EXPECT_EQ(lights, (std::vector<float>{0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 0}));
    // One point light of one light: point-only.
    context.AddPointLight(PointLight(1.0f, 4.0f));
    shader.Select(0, &context);
    // One light still fits the two-light set-up, so no count bit appears and bit 16 stands alone.
    EXPECT_EQ(shader.GetCurrentFlags(), 16u);
    // Low quality joins.
    context.qualityFlags = 1;
    shader.Select(0, &context);
    EXPECT_EQ(shader.GetCurrentFlags(), 16u | 32u);
}

TEST_F(GeneratedShaderTest, AVariantIsCreatedOnceAndReleasedWithItsWrapper)
{
    const SFamilyData data = PixelFamily(127);
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    const uint32_t before = pool->ShaderCount();
    {
        CTestPixelShader shader(data, 127);
        for (int i = 0; i < 3; ++i) {
            // With a null context the given word is used as it is; word 3 is variant 2. Three
            // selections must create one pool entry.
            shader.Select(3, nullptr);
        }
        EXPECT_EQ(pool->ShaderCount(), before + 1);
        EXPECT_GE(shader.GetVariantHandle(uint32_t(DspPixelVariant(3))), 0);
        shader.Select(0, nullptr);
        EXPECT_EQ(pool->ShaderCount(), before + 2);
    }
    // Both variants go back to the pool when the wrapper leaves the scope, which returns the count
    // to its starting value.
    EXPECT_EQ(pool->ShaderCount(), before);
}

TEST_F(GeneratedShaderTest, AWordWithoutVariantBindsNothingAndLogsOnce)
{
    const SFamilyData vertexData = VertexFamily(15);
    CTestVertexShader vertex(vertexData, 15);
    // A valid shader is bound first, so that the null found later proves the failed selection
    // unbound it and is not just the device's initial state.
    vertex.SelectVariant(0);
    IDirect3DVertexShader9* bound = nullptr;
    Device()->GetVertexShader(&bound);
    ASSERT_NE(bound, nullptr);
    // GetVertexShader adds a reference, which has to be released here or the shader would outlive
    // its owner.
    bound->Release();
    CLogCapture log;
    vertex.SelectVariant(3);
    vertex.SelectVariant(3);
    Device()->GetVertexShader(&bound);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(vertex.GetCurrentTable(), nullptr);
    EXPECT_EQ(vertex.GetBoneRegister(), -1);
    ASSERT_EQ(CLogCapture::Lines().size(), 1u);
    EXPECT_NE(CLogCapture::Lines()[0].find("softskinned rigidskinned "), std::string::npos);
    // The log is kept once per word: repeating 3 added no line, but 31 is a new word and adds the
    // second.
    vertex.SelectVariant(31);
    EXPECT_EQ(CLogCapture::Lines().size(), 2u);

    const SFamilyData pixelData = PixelFamily(127);
    CTestPixelShader pixel(pixelData, 127);
    pixel.Select(0, nullptr);
    pixel.Select(128, nullptr);
    IDirect3DPixelShader9* pixelBound = nullptr;
    Device()->GetPixelShader(&pixelBound);
    EXPECT_EQ(pixelBound, nullptr);
    // DspPixelLightCount(128) is 2, but a failed selection reports 0, so callers don't see lights
    // for a shader that isn't bound.
    EXPECT_EQ(pixel.GetLightCount(), 0u);
    EXPECT_EQ(CLogCapture::Lines().size(), 3u);
    // Selecting a real variant again binds it.
    pixel.Select(0, nullptr);
    Device()->GetPixelShader(&pixelBound);
    EXPECT_NE(pixelBound, nullptr);
    if (pixelBound) {
        pixelBound->Release();
    }
}

TEST_F(GeneratedShaderTest, SoftSkinnedSelectUploadsThePaletteInIndexOrder)
{
    const SFamilyData data = VertexFamily(15);
    CTestVertexShader shader(data, 15);
    std::vector<CMatVector4> matrices;
    for (int b = 0; b < 50; ++b) {
        for (int r = 0; r < 3; ++r) {
            // Each row encodes its bone and row number: x is the bone, y the row, z is 10 * bone +
            // row. A misplaced row is then visible in the values read back.
            matrices.push_back(CMatVector4(float(b), float(r), float(b * 10 + r), 1.0f));
        }
    }
    std::vector<uint16_t> indices;
    for (int i = 0; i < 40; ++i) {
        // Steps of 7 modulo 50 give 40 different bones out of order, so a palette copied straight
        // from the matrices would fail. Palette slot 8 holds bone 56 % 50 = 6.
        indices.push_back(uint16_t((i * 7) % 50));
    }
    SDspSkin skin;
    skin.boneIndices = indices.data();
    skin.boneCount = uint32_t(indices.size());
    skin.boneMatrices = matrices.data();
    CDspContext context;
    context.skin = &skin;
    EXPECT_EQ(shader.Select(context), 0xCu);
    EXPECT_EQ(shader.GetCurrentFlags(), 1u);
    // Forty bones of three registers each make 120, starting at the bone register c11.
    const std::vector<float> palette = VertexConstants(11, 120);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(palette[size_t(12 * i)], float(indices[size_t(i)])) << i;
        // Float 12 * i + 10 is the z of the bone's third row. For slot 8 that is bone 6, so 62.
        EXPECT_EQ(palette[size_t(12 * i + 2 + 8)], float(indices[size_t(i)] * 10 + 2)) << i;
    }
    skin.rigid = true;
    EXPECT_EQ(shader.Select(context), 8u);
    EXPECT_EQ(shader.GetCurrentFlags(), 2u);
    // A family without skinning bits draws unskinned and reports no bits.
    const SFamilyData plain = VertexFamily(0);
    CTestVertexShader unskinned(plain, 0);
    EXPECT_EQ(unskinned.Select(context), 0u);
    EXPECT_EQ(unskinned.GetCurrentFlags(), 0u);
}

TEST_F(GeneratedShaderTest, APaletteBeyondSeventyFiveBonesStopsBeforeTheFollowingRegisters)
{
    const SFamilyData data = VertexFamily(15);
    CTestVertexShader shader(data, 15);
    // All 100 bones would need 300 registers. Room ends at c235: 75 bones take 225 registers from
    // c11, and the fog block follows at c236.
    std::vector<CMatVector4> matrices(3 * 100, CMatVector4(5.0f, 5.0f, 5.0f, 5.0f));
    std::vector<uint16_t> indices(100);
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = uint16_t(i);
    }
    SDspSkin skin;
    skin.boneIndices = indices.data();
    skin.boneCount = 100;
    skin.boneMatrices = matrices.data();
    const float fog[4] = {9, 9, 9, 9};
    // A marker written before the selection; the upload must fill c235 with 5 and leave this 9 in
    // c236.
    Device()->SetVertexShaderConstantF(236, fog, 1);
    EXPECT_EQ(shader.SelectSkinned(skin), 0xCu);
    EXPECT_EQ(VertexConstants(235, 1)[0], 5.0f);
    EXPECT_EQ(VertexConstants(236, 1)[0], 9.0f);
}

TEST_F(GeneratedShaderTest, VolumeFogUploadsAtTheFogRegister)
{
    const SFamilyData data = VertexFamily(15);
    CTestVertexShader shader(data, 15);
    CDspContext context;
    SDspVolumeFog fog;
    fog.f0 = 1.5f;
    fog.f2 = 2.5f;
    fog.distance = 4.0f;
    context.AddVolumeFog(fog);
    shader.Select(context);
    EXPECT_EQ(shader.GetCurrentFlags(), 8u);
    const std::vector<float> block = VertexConstants(236, 3);
    EXPECT_FLOAT_EQ(block[0], 1.5f);
    EXPECT_FLOAT_EQ(block[1], 2.5f);
    // Float 11 is the w of the third fog register and holds the reciprocal of the distance, 1 / 4.
    EXPECT_FLOAT_EQ(block[11], 0.25f);
}

TEST_F(GeneratedShaderTest, ThePixelSelectionObjectResetsUnlessKept)
{
    const SFamilyData data = PixelFamily(127);
    CTestPixelShader shader(data, 127);
    {
        // The object selects on construction and resets the shader on destruction, so the inner
        // scope decides when the reset happens. Keep cancels it and the selection outlives the
        // object.
        std::unique_ptr<CDspPixelShaderSelect> select(new CDspPixelShaderSelect(&shader, 0, nullptr));
        EXPECT_NE(shader.GetCurrentTable(), nullptr);
    }
    EXPECT_EQ(shader.GetCurrentTable(), nullptr);
    {
        std::unique_ptr<CDspPixelShaderSelect> select(new CDspPixelShaderSelect(&shader, 0, nullptr));
        select->Keep();
    }
    EXPECT_NE(shader.GetCurrentTable(), nullptr);
}

TEST_F(GeneratedShaderTest, TheHighestAdmissibleModelWinsAndTiesTakeTheLaterRecord)
{
    SFamilyData data;
    // Each record has its own registers, so the light register tells which one was taken: 5 would
    // mean the lower model, 8 the earlier of the two equal ones.
    data.Add(0, 0x200, kPixelText2, {5, 6, 7});
    data.Add(0, 0x300, kPixelText, {8, 9, 10});
    data.Add(0, 0x300, kPixelText, {11, 12, 13});
    CTestPixelShader shader(data, 0);
    shader.Select(0, nullptr);
    EXPECT_EQ(shader.GetShaderModel(), 0x300);
    EXPECT_EQ(shader.GetLightRegister(), 11);
}

class ShaderModel2Test : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // The caps have to be lowered before MakeDevice, since the device is made from this
        // configuration.
        config_.adapters[0].caps = platform::d3d9::CapsShaderModel2();
        MakeDevice();
    }
};

TEST_F(ShaderModel2Test, FamiliesWithBothModelsUseTheirModel2Records)
{
    CShdVS_MonoColor vertex;
    CShdPS_MonoColor pixel;
    vertex.SelectVariant(0);
    pixel.Select(0, nullptr);
    EXPECT_EQ(vertex.GetShaderModel(), 0x200);
    EXPECT_EQ(pixel.GetShaderModel(), 0x200);
    IDirect3DVertexShader9* bound = nullptr;
    display_->Device()->GetVertexShader(&bound);
    ASSERT_NE(bound, nullptr);
    UINT size = 0;
    // The first call with a null buffer only returns the size in bytes; the second copies the
    // tokens, four bytes each.
    bound->GetFunction(nullptr, &size);
    std::vector<DWORD> tokens(size / 4);
    bound->GetFunction(tokens.data(), &size);
    bound->Release();
    ASSERT_FALSE(tokens.empty());
    // The first token of a Direct3D 9 vertex shader carries its version, here vs_2_0. It confirms
    // that the bound bytecode, not only the reported model, is model 2.
    EXPECT_EQ(tokens[0], 0xFFFE0200u);
}

TEST_F(ShaderModel2Test, AModel3OnlyFamilyBindsNothingAndLogsOneLine)
{
    CShdVS_MonoColor other;
    // Binds a working shader first, so that the null below comes from the failed selection.
    other.SelectVariant(0);
    CLogCapture log;
    CShdVS_Standard vertex;
    vertex.SelectVariant(0);
    vertex.SelectVariant(0);
    IDirect3DVertexShader9* bound = nullptr;
    display_->Device()->GetVertexShader(&bound);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(vertex.GetVariantHandle(0), -1);
    EXPECT_EQ(CLogCapture::Lines().size(), 1u);
}

// Counts the record look-ups a selection makes.
class CCountingVertexShader : public CTestVertexShader {
public:
    using CTestVertexShader::CTestVertexShader;
    // Counts and then forwards, so selection behaves as in the base class. The method is const,
    // hence the mutable counter.
    bool GetBytecodeRecord(uint32_t index, SDspBytecodeRecord& record) const override
    {
        ++lookups;
        return CTestVertexShader::GetBytecodeRecord(index, record);
    }
    mutable uint32_t lookups = 0;
};

TEST_F(ShaderModel2Test, AVariantThatCannotBeMadeIsNotSoughtAgain)
{
    SFamilyData data;
    // Word 0: only a model 3 record; word 1: a damaged stream; word 4: sound.
    data.Add(0, 0x300, kVertexText, {11, 236});
    data.Add(1, 0x200, kVertexText2, {11, 236});
    data.Add(4, 0x200, kVertexText2, {11, 236});
    // Same length as the real stream, so only the contents are bad. The record keeps a raw pointer
    // to this buffer, which must live as long as the shader; declared before it, it is destroyed
    // after it.
    std::vector<uint8_t> damaged(data.streams[1]->packed.size(), 0xA5);
    data.records[1].data = damaged.data();
    CCountingVertexShader shader(data, 5);
    CLogCapture log;
    for (uint32_t word : {0u, 1u}) {
        shader.lookups = 0;
        for (int i = 0; i < 4; ++i) {
            shader.SelectVariant(word);
            EXPECT_EQ(shader.GetCurrentTable(), nullptr) << word;
        }
        // Choosing the best record means reading all three once. Four selections with exactly
        // three look-ups show that the failure is remembered, both for a missing model and for a
        // stream that can't be used.
        EXPECT_EQ(shader.lookups, data.records.size()) << word;
        EXPECT_EQ(shader.GetVariantHandle(uint32_t(DspVertexVariant(word))), -1) << word;
    }
    // A sound word beside them is still made once and kept.
    shader.lookups = 0;
    shader.SelectVariant(4);
    shader.SelectVariant(4);
    EXPECT_EQ(shader.lookups, data.records.size());
    EXPECT_GE(shader.GetVariantHandle(uint32_t(DspVertexVariant(4))), 0);
    EXPECT_EQ(shader.GetBoneRegister(), 11);
}

TEST_F(GeneratedShaderTest, ASelectionKeepsToTheBitsItsFamilyHasRecordsFor)
{
    // The lit MP families have records for words 0 and 32 only, the
    // specular-object families only for words with bit 16.
    SDspSpotLight spot;
    spot.Set(CMatColor(1, 1, 1), CMatVector3(0, 3, 0), CMatVector3(0, -1, 0), 8.0f, 1.0f, 0.5f, 0.1f, 1.0f);
    struct Case {
        int points;
        bool withSpot;
        bool low;
        // The spot counts as a light too: four points and a spot make five, so mask 7, and two
        // points and a spot make three, so mask 1. The specular-object family gets bit 16 even
        // with no lights, where the full family leaves it clear. The other family keeps only bit
        // 32.
        uint32_t mp, specularObject;
    } cases[] = {
        {1, false, false, 0, 16},
        {4, true, false, 0, 7 | 16},
        {2, true, true, 32, 1 | 16 | 32},
        {0, false, false, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        CDspContext context;
        for (int i = 0; i < c.points; ++i) {
            context.AddPointLight(PointLight(float(i + 1), 6.0f));
        }
        if (c.withSpot) {
            context.AddLight(spot);
        }
        context.qualityFlags = c.low ? 1 : 0;
        CShdPS_MPDiffuseSpecular mp;
        mp.Select(0, &context);
        EXPECT_EQ(mp.GetCurrentFlags(), c.mp);
        EXPECT_NE(mp.GetCurrentTable(), nullptr) << "a record was found";
        // With its count bits dropped the variant has two lights, however many the context holds.
        EXPECT_EQ(mp.GetLightCount(), 2u) << "the variant's own count";
        CShdPS_SpecularObjectNormalAO object;
        object.Select(0, &context);
        EXPECT_EQ(object.GetCurrentFlags(), c.specularObject);
        EXPECT_NE(object.GetCurrentTable(), nullptr);
    }
}

TEST_F(GeneratedShaderTest, ConsecutiveSelectionsUploadForTheVariantEachContextTakes)
{
    // One shader, the light set-up changing and coming back: each upload
    // follows the variant just selected (PixelFamily puts the ambient pair
    // right after 2 registers a light).
    const SFamilyData data = PixelFamily(127);
    CTestPixelShader shader(data, 127);
    struct Case {
        int points;
        float ambient;
        uint32_t lights;
    } cases[] = {{0, 0.25f, 2}, {3, 0.5f, 3}, {5, 0.125f, 6}, {0, 0.75f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        CDspContext context;
        for (int i = 0; i < c.points; ++i) {
            context.AddPointLight(PointLight(float(i + 1), 6.0f));
        }
        context.SetAmbientColor(CMatColor(c.ambient, 0.0f, 1.0f), 0);
        const uint32_t before = DspStatistics().lightUploads;
        shader.Select(0, &context);
        EXPECT_EQ(DspStatistics().lightUploads - before, c.lights);
        EXPECT_EQ(PixelConstants(2 * c.lights, 1)[0], c.ambient);
        // The last entry is the context's last light or a dark one.
        const std::vector<float> last = PixelConstants(2 * (c.lights - 1), 1);
        // Five points in the six-light set-up leave entry 5 dark, with 1000 in w. Three points
        // fill theirs, so the last entry is lightsA[2].
        EXPECT_EQ(last[3], c.points >= int(c.lights) ? context.lightsA[c.lights - 1][0].w : 1000.0f);
    }
}
