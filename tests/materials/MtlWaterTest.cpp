// The water template's text, derived data, wave sum and levels, and what the
// water material's Begin leaves on the device in each pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ShdFamilies.h"
#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "materials/DspMaterialDynamicData.h"
#include "materials/MtlWater.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/materials/MaterialTestSupport.h"
#include "tools/visual/ToolWater.h"

namespace {

std::unique_ptr<CMtlWaterTemplate> FromText(const std::string& text)
{
    CBaseMemoryStreamIn in(text.data(), uint32_t(text.size()), false, false);
    return std::make_unique<CMtlWaterTemplate>(in);
}

std::unique_ptr<CMtlWaterTemplate> FromRecord(const Tools::SWaterTemplateText& record)
{
    return FromText(Tools::WaterTemplateText(record));
}

void ExpectRow(const float* row, float x, float y, float z, float w)
{
    EXPECT_NEAR(row[0], x, 1e-6f);
    EXPECT_NEAR(row[1], y, 1e-6f);
    EXPECT_NEAR(row[2], z, 1e-6f);
    EXPECT_NEAR(row[3], w, 1e-6f);
}

TEST(MtlWaterTemplate, AnEmptyTextKeepsEveryDefault)
{
    const auto t = FromText("");
    const CMtlWaterTemplate defaults;
    EXPECT_EQ(t->waves[0].amplitude, 2.0f);
    EXPECT_EQ(t->waves[3].speed, 20.0f);
    EXPECT_EQ(t->ripples[3].speed, 6.37f);
    EXPECT_EQ(t->fadeDeep, 70.0f);
    EXPECT_EQ(t->shorelineOffset, 10.0f);
    EXPECT_EQ(t->foam, -1.2f);
    EXPECT_EQ(t->fresnel[1], 1.0f);
    EXPECT_EQ(t->specular[1], 256.0f);
    EXPECT_EQ(t->colours[1][1], 0.425781f);
    EXPECT_EQ(t->colours[2][3], 0.0f);
    EXPECT_EQ(0, std::memcmp(t->derived, defaults.derived, sizeof(defaults.derived)));
    EXPECT_TRUE(t->textureNames[0].empty());
    ASSERT_TRUE(t->textures[0]);
    EXPECT_TRUE(t->textures[0]->IsMissing());
}

TEST(MtlWaterTemplate, ColourAlphaIsStoredAsItsComplementAndASecondColourFillsTheSecond)
{
    const auto t = FromText("color 0.1 0.2 0.3 0.25\nColor 1 1 1 0\n");
    EXPECT_FLOAT_EQ(t->colours[0][0], 0.1f);
    EXPECT_FLOAT_EQ(t->colours[0][1], 0.2f);
    EXPECT_FLOAT_EQ(t->colours[0][2], 0.3f);
    EXPECT_FLOAT_EQ(t->colours[0][3], 0.75f);
    for (float c : t->colours[1]) {
        EXPECT_EQ(c, 1.0f);
    }
    EXPECT_EQ(t->colours[2][3], 0.0f);  // the third keeps its default
}

TEST(MtlWaterTemplate, FresnelKeepsItsScaleAndAWavelengthOfZeroBecomesTheShortest)
{
    Tools::SWaterTemplateText record;
    record.fresnel = std::vector<float>{0.2f, 1.0f, 1.33f};
    record.waves = {{1.0f, 0.0f, 90.0f, 5.0f}};
    const auto t = FromRecord(record);
    EXPECT_FLOAT_EQ(t->fresnel[0], 0.2f);
    EXPECT_FLOAT_EQ(t->fresnel[1], 0.8f);
    EXPECT_FLOAT_EQ(t->fresnel[2], 1.33f);
    EXPECT_EQ(t->fresnel[3], 0.0f);
    const float* row = t->derived[CMtlWaterTemplate::kWaveRows];
    EXPECT_NEAR(row[0], -std::sin(90.0f * 0.0174533f) / 0.0001f, 1.0f);
    EXPECT_NEAR(row[3], 5.0f / 0.0001f, 1.0f);
}

TEST(MtlWaterTemplate, ExtraLinesAreReadAndDroppedAndUnknownWordsSkipped)
{
    Tools::SWaterTemplateText record;
    record.waves = {{1, 10, 0, 1}, {2, 20, 0, 2}, {3, 30, 0, 3}, {4, 40, 0, 4}, {5, 50, 0, 5}};
    record.fadeDeep = 30.0f;
    record.extra = "Texture 2 'x'\nDepthFactor 5\nSplash 7\nShoreline 3\nTexture 1 'foam.dds'\n";
    const auto t = FromRecord(record);
    EXPECT_EQ(t->waves[3].amplitude, 4.0f);
    EXPECT_EQ(t->waves[3].wavelength, 40.0f);
    EXPECT_EQ(t->fadeDeep, 30.0f);  // the fifth wave's values were not taken for keywords
    EXPECT_TRUE(t->textureNames[0].empty());
    EXPECT_EQ(t->textureNames[1], "foam.dds");
    EXPECT_EQ(t->shoreline, 3.0f);  // DepthFactor's value and the unknown word were passed over
}

TEST(MtlWaterTemplate, AWaveRowAndItsSlopeFactor)
{
    Tools::SWaterTemplateText record;
    record.waves = {{2.0f, 10.0f, 90.0f, 5.0f}};
    const auto t = FromRecord(record);
    ExpectRow(t->derived[CMtlWaterTemplate::kWaveRows], -0.1f, 0.0f, 0.0f, 0.5f);
    EXPECT_NEAR(t->derived[CMtlWaterTemplate::kSlopeFactors][0], 0.2f, 1e-6f);
    EXPECT_EQ(t->derived[CMtlWaterTemplate::kWaveAmplitudes][0], 2.0f);
}

TEST(MtlWaterTemplate, RippleRowsFoamAndNormalOffset)
{
    Tools::SWaterTemplateText record;
    record.ripples = {{1.0f, 10.0f, 0.0f, 2.0f}};
    record.normalOffset = std::vector<float>{0.5f, 1.0f, 2.0f};
    record.foam = std::vector<float>{0.3f, 1, 2, 3, 4};
    const auto t = FromRecord(record);
    ExpectRow(t->derived[CMtlWaterTemplate::kRippleRows], -0.1f, 0.0f, 0.0f, 0.2f);
    ExpectRow(t->derived[CMtlWaterTemplate::kRippleRows + 1], 0.0f, 0.0f, -0.1f, 0.2f);
    ExpectRow(t->derived[CMtlWaterTemplate::kFoamParameters], 1, 2, 3, 4);
    const float sum = 1.0f + 0.7f + 0.5f + 0.8f;
    ExpectRow(t->derived[CMtlWaterTemplate::kNormalOffsetFoam], 0.5f - 0.5f * sum, 1.0f - 0.5f * sum,
              2.0f - 0.5f * sum, 0.3f);
}

// Four waves along x of wavelength 10 and speed 0: the phase at x is -x / 10.
class WaveHeight : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tools::SWaterTemplateText record;
        record.waves = {{1.0f, 10.0f, 90.0f, 0.0f}, {0.5f, 10.0f, 90.0f, 0.0f}, {0.25f, 10.0f, 90.0f, 0.0f},
                        {-0.125f, 10.0f, 90.0f, 0.0f}};
        record.yOffset = 3.0f;
        t = FromRecord(record);
    }
    float Sum() const { return 1.0f + 0.5f + 0.25f - 0.125f; }
    std::unique_ptr<CMtlWaterTemplate> t;
};

TEST_F(WaveHeight, FractionOneHalfInTheFirstHalfGivesTheOffset)
{
    // Phase -5.5 at x = 55: fraction 0.5, h = frac(-2.75) = 0.25.
    CMatVector3 normal;
    EXPECT_NEAR(t->GetWaveHeight(0.0f, CMatVector3(55.0f, 0.0f, 0.0f), &normal), 3.0f, 1e-4f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-6f);
}

TEST_F(WaveHeight, FractionOneHalfInTheSecondHalfGivesTheTrough)
{
    // Phase -4.5 at x = 45: h = frac(-2.25) = 0.75.
    EXPECT_NEAR(t->GetWaveHeight(0.0f, CMatVector3(45.0f, 0.0f, 0.0f)), 3.0f - 2.0f * Sum(), 1e-4f);
    // And a positive phase 0.5 (x = -5): h = 0.25.
    EXPECT_NEAR(t->GetWaveHeight(0.0f, CMatVector3(-5.0f, 0.0f, 0.0f)), 3.0f, 1e-4f);
}

TEST_F(WaveHeight, NegativePhasesTakeTheirFractionInZeroToOne)
{
    // Phase -0.2 (x = 2): f = 0.8, s = 0.3; h = frac(-0.1) = 0.9 (second branch).
    const float s = 0.3f;
    const float v = 4.86f * s * s - 1.0f - 3.44f * s * s * s * s;
    EXPECT_NEAR(t->GetWaveHeight(0.0f, CMatVector3(2.0f, 0.0f, 0.0f)), Sum() * v - (Sum() - 3.0f), 1e-4f);
    // The normal leans with the slope: sum of -a row.x g times 2 height.
    CMatVector3 normal;
    t->GetWaveHeight(0.0f, CMatVector3(2.0f, 0.0f, 0.0f), &normal);
    const float g = 9.72f * s - 13.76f * s * s * s;
    const float slope = (Sum() * 0.1f) * g;
    const float n = slope * 2.0f * (Sum() * v);
    const float length = std::sqrt(2.0f * n * n + 1.0f);
    EXPECT_NEAR(normal.x, n / length, 1e-5f);
    EXPECT_NEAR(normal.y, 1.0f / length, 1e-5f);
}

TEST_F(WaveHeight, TimeMovesThePhaseBySpeedOverWavelength)
{
    Tools::SWaterTemplateText record;
    record.waves = {{1.0f, 10.0f, 90.0f, 5.0f}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
    const auto moving = FromRecord(record);
    // Phase -x/10 + t/2: at x = 5, t = 2 the phase is 0.5.
    EXPECT_NEAR(moving->GetWaveHeight(2.0f, CMatVector3(5.0f, 0.0f, 0.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(moving->GetWaveHeight(0.0f, CMatVector3(5.0f, 0.0f, 0.0f)), -2.0f, 1e-5f);
}

TEST(MtlWaterTemplate, TheDefaultTemplatesLevels)
{
    Tools::SWaterTemplateText record;
    record.yOffset = 1.5f;
    const auto t = FromRecord(record);
    double sum = 0.0;
    uint32_t n = 0;
    for (int x = 0; x <= 399; x += 3) {
        for (int z = 0; z <= 399; z += 3) {
            sum += t->GetWaveHeight(0.0f, CMatVector3(float(x), 0.0f, float(z)));
            ++n;
        }
    }
    EXPECT_EQ(n, 134u * 134u);
    EXPECT_NEAR(t->meanLevel, float(sum / n), 1e-5f);
    EXPECT_FLOAT_EQ(t->lowLevel, 1.5f - 2.0f * (2.0f + 0.8f + 0.4f + 0.4f));
    EXPECT_EQ(t->offsetLevel, 1.5f);
    // Negative amplitudes count by their size.
    const auto negative = FromText("Wave -1 10 0 1");
    EXPECT_FLOAT_EQ(negative->lowLevel, -2.0f * (1.0f + 0.8f + 0.4f + 0.4f));
}

TEST(MtlWaterMaterial, TypeBlendAndDescription)
{
    const CMtlWaterTemplate t;
    CMtlWater water(t, 50.0f);
    EXPECT_EQ(water.GetTypeId(), 30573);
    EXPECT_EQ(water.GetBlendMode(), 2u);
    EXPECT_EQ(water.Value(), 50.0f);
    CDspMaterialDescription d;
    water.Describe(d);
    EXPECT_EQ(d.name, "Water");
    EXPECT_EQ(d.word0, 2049u);
    ASSERT_EQ(d.textures.size(), 1u);
    EXPECT_EQ(d.textures[0].name, "Specular Color");
    EXPECT_EQ(d.textures[0].id, DspFourCC('s', 'p', 'c', 'l'));
    EXPECT_EQ(d.help, "Water material.\n");
}

}  // namespace
