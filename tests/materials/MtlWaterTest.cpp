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

// Builds a template by running the parser over the bytes of text, so each test checks what the
// parser accepts as well as the data derived from it.
std::unique_ptr<CMtlWaterTemplate> FromText(const std::string& text)
{
    CBaseMemoryStreamIn in(text.data(), uint32_t(text.size()), false, false);
    return std::make_unique<CMtlWaterTemplate>(in);
}

std::unique_ptr<CMtlWaterTemplate> FromRecord(const Tools::SWaterTemplateText& record)
{
    return FromText(Tools::WaterTemplateText(record));
}

// Derived rows pass through sines and cosines of rounded radians, so a component that should be 0
// comes out near 1e-7; hence an absolute tolerance, not equality.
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
    // Compares bit for bit, so a parse that sets nothing must end with exactly the derived rows a
    // default-constructed template has.
    EXPECT_EQ(0, std::memcmp(t->derived, defaults.derived, sizeof(defaults.derived)));
    EXPECT_TRUE(t->textureNames[0].empty());
    // A slot without a name still holds a texture object that reports itself missing. The ASSERT
    // stops the test before the pointer is used if it is null.
    ASSERT_TRUE(t->textures[0]);
    EXPECT_TRUE(t->textures[0]->IsMissing());
}

TEST(MtlWaterTemplate, ColourAlphaIsStoredAsItsComplementAndASecondColourFillsTheSecond)
{
    // The two spellings of the keyword show that its case does not matter. Alpha 0.25 is stored as
    // 1 - 0.25 = 0.75, and the second line's 0 becomes 1, which is why all four of its components
    // are compared with 1.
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
    // The second value is not stored as written: 1.0 goes in and 0.8 comes out, which is 1.0 -
    // 0.2. The fourth component is not in the text and stays 0.
    EXPECT_FLOAT_EQ(t->fresnel[1], 0.8f);
    EXPECT_FLOAT_EQ(t->fresnel[2], 1.33f);
    EXPECT_EQ(t->fresnel[3], 0.0f);
    const float* row = t->derived[CMtlWaterTemplate::kWaveRows];
    // The divisor is 0.0001 in place of 0, so the row stays finite: about -1 / 0.0001 = -10000
    // here and 5 / 0.0001 = 50000 below. At that size float rounding needs a tolerance as wide as
    // 1.
    EXPECT_NEAR(row[0], -std::sin(90.0f * 0.0174533f) / 0.0001f, 1.0f);
    EXPECT_NEAR(row[3], 5.0f / 0.0001f, 1.0f);
}

TEST(MtlWaterTemplate, ExtraLinesAreReadAndDroppedAndUnknownWordsSkipped)
{
    Tools::SWaterTemplateText record;
    // Wave values are amplitude, wavelength, direction in degrees and speed. Only four waves are
    // kept, so the fifth line must be consumed without overwriting the fourth, whose 4 and 40 are
    // checked below.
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
    // A row holds the direction divided by the wavelength in x and z, negated, and speed over
    // wavelength in w. Direction 90 gives x = -1 / 10 = -0.1 and z = 0; w = 5 / 10 = 0.5. The
    // slope factor is amplitude over wavelength, 2 / 10 = 0.2.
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
    // One ripple yields two rows at right angles to each other, here along x and along z. Both
    // carry the same speed over wavelength, 2 / 10 = 0.2.
    ExpectRow(t->derived[CMtlWaterTemplate::kRippleRows], -0.1f, 0.0f, 0.0f, 0.2f);
    ExpectRow(t->derived[CMtlWaterTemplate::kRippleRows + 1], 0.0f, 0.0f, -0.1f, 0.2f);
    // The five foam values are split up: the last four form this row, and the first, 0.3, goes
    // into w of the normal offset row.
    ExpectRow(t->derived[CMtlWaterTemplate::kFoamParameters], 1, 2, 3, 4);
    // Sum of the ripple amplitudes: 1.0 from the text and the defaults of the three ripples it
    // leaves alone. The sum is 3, so 1.5 comes off each offset and 0.5, 1, 2 become -1, -0.5, 0.5.
    const float sum = 1.0f + 0.7f + 0.5f + 0.8f;
    ExpectRow(t->derived[CMtlWaterTemplate::kNormalOffsetFoam], 0.5f - 0.5f * sum, 1.0f - 0.5f * sum,
              2.0f - 0.5f * sum, 0.3f);
}

// Four waves along x of wavelength 10 and speed 0: the phase at x is -x / 10.
class WaveHeight : public ::testing::Test {
protected:
    // All four waves share one phase, so their amplitudes simply add up and scale a single
    // profile. Direction 90 makes the height independent of z.
    void SetUp() override
    {
        Tools::SWaterTemplateText record;
        record.waves = {{1.0f, 10.0f, 90.0f, 0.0f}, {0.5f, 10.0f, 90.0f, 0.0f}, {0.25f, 10.0f, 90.0f, 0.0f},
                        {-0.125f, 10.0f, 90.0f, 0.0f}};
        record.yOffset = 3.0f;
        t = FromRecord(record);
    }
    // The negative amplitude counts with its sign, giving 1.625. This is unlike lowLevel, which
    // uses absolute sizes.
    float Sum() const { return 1.0f + 0.5f + 0.25f - 0.125f; }
    std::unique_ptr<CMtlWaterTemplate> t;
};

TEST_F(WaveHeight, FractionOneHalfInTheFirstHalfGivesTheOffset)
{
    // Phase -5.5 at x = 55: fraction 0.5, h = frac(-2.75) = 0.25.
    CMatVector3 normal;
    // With s = fraction - 0.5 = 0 the profile is at its peak of 1, so the height is Sum - (Sum -
    // 3) = 3: the y offset marks the crest, not the middle. The slope is 0 there, so the normal
    // points straight up.
    EXPECT_NEAR(t->GetWaveHeight(0.0f, CMatVector3(55.0f, 0.0f, 0.0f), &normal), 3.0f, 1e-4f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-6f);
}

// When h, the fraction of half the phase, is above 0.5 the profile is negated. At s = 0 it is -1,
// so the height is -1.625 - (1.625 - 3) = -0.25.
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
    // The profile in the second half of the period, negated term by term. For s = 0.3 it is 0.4374
    // - 1 - 0.0279, about -0.5905, which makes the expected height about 0.4155.
    const float v = 4.86f * s * s - 1.0f - 3.44f * s * s * s * s;
    EXPECT_NEAR(t->GetWaveHeight(0.0f, CMatVector3(2.0f, 0.0f, 0.0f)), Sum() * v - (Sum() - 3.0f), 1e-4f);
    // The normal leans with the slope: sum of -a row.x g times 2 height.
    CMatVector3 normal;
    t->GetWaveHeight(0.0f, CMatVector3(2.0f, 0.0f, 0.0f), &normal);
    // Derivative of the profile above with respect to s: 2 * 4.86 = 9.72 and 4 * 3.44 = 13.76. A
    // change to either coefficient of the profile must be carried over to this line. Here g is
    // about 2.544.
    const float g = 9.72f * s - 13.76f * s * s * s;
    const float slope = (Sum() * 0.1f) * g;
    // The row's x is -0.1, so -a * row.x adds up to Sum() * 0.1. The height used here is the bare
    // wave sum without the y offset. n is about -0.793, the length about 1.503, and the normal's x
    // about -0.528.
    const float n = slope * 2.0f * (Sum() * v);
    const float length = std::sqrt(2.0f * n * n + 1.0f);
    EXPECT_NEAR(normal.x, n / length, 1e-5f);
    EXPECT_NEAR(normal.y, 1.0f / length, 1e-5f);
}

TEST_F(WaveHeight, TimeMovesThePhaseBySpeedOverWavelength)
{
    Tools::SWaterTemplateText record;
    // The three waves of amplitude 0 are needed: waves missing from the text keep their default
    // amplitudes and would add to the height. Their wavelength of 1 keeps the division harmless.
    record.waves = {{1.0f, 10.0f, 90.0f, 5.0f}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
    const auto moving = FromRecord(record);
    // Phase -x/10 + t/2: at x = 5, t = 2 the phase is 0.5.
    EXPECT_NEAR(moving->GetWaveHeight(2.0f, CMatVector3(5.0f, 0.0f, 0.0f)), 0.0f, 1e-5f);
    // At t = 0 the phase is -0.5, so h = frac(-0.25) = 0.75 and the wave is at its trough: -1 - 1
    // = -2. Two seconds later it has moved on by one whole phase, to the crest at 0.
    EXPECT_NEAR(moving->GetWaveHeight(0.0f, CMatVector3(5.0f, 0.0f, 0.0f)), -2.0f, 1e-5f);
}

TEST(MtlWaterTemplate, TheDefaultTemplatesLevels)
{
    Tools::SWaterTemplateText record;
    record.yOffset = 1.5f;
    const auto t = FromRecord(record);
    // Repeats the averaging that meanLevel is checked against: time 0, every third unit from 0 to
    // 399 on both axes, hence 134 samples a side. Summing in double keeps rounding over 17956
    // terms well below the tolerance.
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
    // The lowest point is the offset minus twice the summed amplitudes: 1.5 - 2 * 3.6 = -5.7.
    EXPECT_FLOAT_EQ(t->lowLevel, 1.5f - 2.0f * (2.0f + 0.8f + 0.4f + 0.4f));
    EXPECT_EQ(t->offsetLevel, 1.5f);
    // Negative amplitudes count by their size.
    const auto negative = FromText("Wave -1 10 0 1");
    // Taking sizes gives -2 * 2.6 = -5.2; a signed sum would give only -1.2.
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
    // An ASSERT, because the next lines index the first element.
    ASSERT_EQ(d.textures.size(), 1u);
    EXPECT_EQ(d.textures[0].name, "Specular Color");
    EXPECT_EQ(d.textures[0].id, DspFourCC('s', 'p', 'c', 'l'));
    EXPECT_EQ(d.help, "Water material.\n");
}

}  // namespace

namespace {

using Vec4 = std::array<float, 4>;

// Wraps four consecutive floats so that EXPECT_EQ compares and prints a whole register at once.
// The comparison is exact, which suits constants that are uploaded unchanged.
Vec4 V(const float* v)
{
    return {v[0], v[1], v[2], v[3]};
}

// The constant table of a family's record for a flag word (Begin resets
// the pixel shader's current table).
struct RecordTable {
    // Walks the records until the family reports no more. If several carry the same flags the last
    // one wins; if none does, the table stays null. The pointer is borrowed from the family and
    // must not outlive it.
    RecordTable(const CDspGeneratedShader& family, uint32_t flags)
    {
        SDspBytecodeRecord record;
        for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
            if (record.flags == flags) {
                table = family.GetConstantTable(r);
            }
        }
    }
    // Gives -1 when no record matched, the same value GetEntry has for a constant its shader
    // lacks.
    int32_t Get(uint32_t entry) const { return table ? table[entry] : -1; }
    const int32_t* table = nullptr;
};

// A display with an environment whose pass slot 6, reflection slot 3 and
// scene-texture slot 5 hold textures of distinct sizes, a depth target, and
// a template with uneven values.
class MtlWaterBeginTest : public mattest::MaterialDrawTest {
protected:
    void SetUp() override
    {
        MaterialDrawTest::SetUp();
        Tools::SWaterTemplateText text;
        text.waves = {{1.5f, 40, 30, 9}, {0.7f, 23, 250, -6}, {0.3f, 9, 120, 11}, {-0.4f, 14, 200, 3}};
        text.yOffset = 0.75f;
        text.fadeDeep = 33.0f;
        text.environment = std::vector<float>{0.2f, 0.6f};
        text.distortion = std::vector<float>{0.07f, 0.04f};
        text.transparencyFoamScale = std::vector<float>{0.1f, 0.8f};
        text.textures = {{0, "water_normals.dds"}, {1, "water_foam.dds"}};
        waterTemplate_ = FromRecord(text);
        material_ = std::make_unique<CMtlWater>(*waterTemplate_, 50.0f);
        for (uint32_t i = 0; i < 4; ++i) {
            // Sizes are 8 x 4, 16 x 8, 32 x 16 and 64 x 32, so a mix-up of textures also changes
            // any constant computed from a size.
            textures_[i] = std::make_unique<CDspStdTexture>(8u << i, 4u << i, 21u, 0u);
        }
        environment_.SetExternalTexture(6, textures_[0].get(), CMatMatrix44());
        environment_.SetExternalTexture(3, textures_[1].get(), CMatMatrix44());
        environment_.SetExternalTexture(5, textures_[2].get(), CMatMatrix44());
        view_->depthTarget = textures_[3].get();
        // Against the 16 x 8 reflection texture the ratios are 16 / 64 = 0.25 and 8 / 16 = 0.5.
        // The reflection constant is expected to start with half of each, 0.125 and 0.25.
        view_->width = 64;
        view_->height = 16;
        context_.environment = &environment_;
        context_.gameTime = 4.5f;
        context_.sunDirection.Set(0.3f, -0.8f, 0.2f);
        context_.sunColor = CMatVector4(0.9f, 0.8f, 0.7f, 1.0f);
        context_.ambient[0] = CMatVector4(0.2f, 0.3f, 0.4f, 0.0f);
        const float layout[4] = {8.0f, 1.0f, -8.0f, 25.0f};
        std::memcpy(grid_.vectors[1], layout, sizeof(layout));
        const float mapping[4] = {0.5f, 0.25f, 0.125f, 2.0f};
        std::memcpy(grid_.vectors[0], mapping, sizeof(mapping));
        std::memcpy(positions_.vectors[0], mapping, sizeof(mapping));
        // Both data sets carry the same mapping in vectors[0] and differ only in vectors[1], so
        // this row decides whether Begin returns kGridVertex or kPositionVertex.
        const float noLayout[4] = {0.0f, -1.0f, 0.0f, 1.0f};
        std::memcpy(positions_.vectors[1], noLayout, sizeof(noLayout));
    }
    void TearDown() override
    {
        // The view holds a plain pointer to textures_[3], so it is cleared before the textures are
        // destroyed. The material likewise goes before the template it was built on, and the base
        // fixture is torn down last.
        view_->depthTarget = nullptr;
        material_.reset();
        waterTemplate_.reset();
        for (auto& t : textures_) {
            t.reset();
        }
        MaterialDrawTest::TearDown();
    }
    // Changes only the pass in the shared context. Device and cache state carry over from one call
    // to the next within a test.
    uint32_t Begin(int32_t pass, const CDspMaterialDynamicData& data)
    {
        context_.renderPass = pass;
        return material_->Begin(*view_, context_, &data);
    }
    DWORD Sampler(int32_t s, D3DSAMPLERSTATETYPE type)
    {
        // Reads the device itself and not the cache. Starting from 0 means a failed read cannot
        // pass, since 0 is neither an address mode nor the linear filter.
        DWORD value = 0;
        device_->GetSamplerState(DWORD(s), type, &value);
        return value;
    }

    std::unique_ptr<CMtlWaterTemplate> waterTemplate_;
    std::unique_ptr<CMtlWater> material_;
    std::unique_ptr<CDspStdTexture> textures_[4];
    CScnRenderEnvironment environment_;
    CDspContext context_;
    CDspMaterialDynamicData grid_{4, 0};
    CDspMaterialDynamicData positions_{4, 0};
};

TEST_F(MtlWaterBeginTest, TheMaskPassUploadsTheWavesAndTurnsDepthWritesOff)
{
    const CMtlWaterTemplate& t = *waterTemplate_;
    EXPECT_EQ(Begin(3, grid_), CMtlWater::kGridVertex);
    // Fetched after Begin, because the handler is created on first use.
    CMtlWaterHandler* handler = CMtlWaterHandler::Get();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(DspEngine().waterHandler, handler);
    EXPECT_EQ(handler->GetName(), "Water");
    const CShdVS_WaterMask& vs = *handler->maskVertex;
    const int32_t waves = vs.GetEntry(CShdVS_WaterMask::kWaves);
    // The first five derived rows go up as one run of consecutive registers starting at the waves
    // entry, so their order in the template is also the shader's register order.
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Vertex(waves + int32_t(i)), V(t.derived[i])) << i;
    }
    EXPECT_EQ(Vertex(vs.GetEntry(CShdVS_WaterMask::kParams)), (Vec4{4.5f, t.Base(), 33.0f, 0.0f}));
    EXPECT_EQ(Vertex(vs.GetEntry(CShdVS_WaterMask::kGrid)), V(grid_.vectors[1]));
    // This pass tests depth but leaves the buffer unchanged; the surface pass turns writes back
    // on.
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(FALSE));
    EXPECT_EQ(State(D3DRS_ZFUNC), DWORD(D3DCMP_LESSEQUAL));

    // The same in pass 5 over a mesh of positions: the other vertex family.
    EXPECT_EQ(Begin(5, positions_), CMtlWater::kPositionVertex);
    // A mesh of positions has no grid layout to upload, so its vertex family lacks that constant.
    EXPECT_EQ(handler->maskVertexPos->GetEntry(CShdVS_WaterMaskPosVertex::kGrid), -1);
    EXPECT_EQ(Vertex(handler->maskVertexPos->GetEntry(CShdVS_WaterMaskPosVertex::kParams)),
              (Vec4{4.5f, t.Base(), 33.0f, 0.0f}));
}

TEST_F(MtlWaterBeginTest, TheSurfacePassUploadsItsConstantsAndBindsSixTextures)
{
    const CMtlWaterTemplate& t = *waterTemplate_;
    // Leave other states behind, so that the pass must set its own.
    Cache().SetBlendMode(5, 1, 0.25f);
    Cache().SetDepthMode(9);
    EXPECT_EQ(Begin(6, grid_), CMtlWater::kGridVertex);
    CMtlWaterHandler* handler = CMtlWaterHandler::Get();
    using VS = CShdVS_WaterSpecularNormalReflection;
    using PS = CShdPS_WaterSpecularNormalReflection;
    const VS& vs = *handler->surfaceVertex;
    const int32_t waves = vs.GetEntry(VS::kWaves);
    for (uint32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(Vertex(waves + int32_t(i)), V(t.derived[i])) << i;
    }
    // The fourteenth register is checked by the row's name, not as the next index in the loop. The
    // pixel shader receives the same row at its ripples entry.
    EXPECT_EQ(Vertex(waves + 13), V(t.derived[CMtlWaterTemplate::kRippleAmplitudes]));
    EXPECT_EQ(Vertex(vs.GetEntry(VS::kMapping)), (Vec4{1, 1, 0, 0}));
    EXPECT_EQ(Vertex(vs.GetEntry(VS::kMapping) + 1), (Vec4{1, 1, 0, 0}));
    EXPECT_EQ(Vertex(vs.GetEntry(VS::kParams)), (Vec4{4.5f, t.Base(), 33.0f, 0.0f}));
    // Slot 3 is 16 x 8 in a view of 64 x 16: the two ratios differ.
    EXPECT_EQ(Vertex(vs.GetEntry(VS::kReflection)), (Vec4{0.125f, 0.25f, 0.5f, -0.5f}));
    EXPECT_EQ(Vertex(vs.GetEntry(VS::kGrid)), V(grid_.vectors[1]));
    EXPECT_EQ(Vertex(vs.GetEntry(VS::kTexmap)), V(grid_.vectors[0]));

    const RecordTable table(*handler->surfacePixel, 0);
    EXPECT_EQ(Pixel(table.Get(PS::kFoam)), V(t.foamParameters));
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Pixel(table.Get(PS::kColours), i), V(t.colours[i])) << i;
    }
    // Two pairs from the template share this register: environment first, then distortion. The
    // next one joins the transparency and foam scales with the computed mean level.
    EXPECT_EQ(Pixel(table.Get(PS::kEnvdist)), (Vec4{0.2f, 0.6f, 0.07f, 0.04f}));
    EXPECT_EQ(Pixel(table.Get(PS::kTransfoam)), (Vec4{0.1f, 0.8f, t.meanLevel, 0.0f}));
    EXPECT_EQ(Pixel(table.Get(PS::kFresnel)), V(t.fresnel));
    EXPECT_EQ(Pixel(table.Get(PS::kSpecular)), V(t.specular));
    // The sun direction is uploaded negated, with w = 0. The colour below keeps its sign but loses
    // its alpha of 1.
    EXPECT_EQ(Pixel(table.Get(PS::kSundir)), (Vec4{-0.3f, 0.8f, -0.2f, 0.0f}));
    EXPECT_EQ(Pixel(table.Get(PS::kSuncolour)), (Vec4{0.9f, 0.8f, 0.7f, 0.0f}));
    EXPECT_EQ(Pixel(table.Get(PS::kRipples)), V(t.derived[CMtlWaterTemplate::kRippleAmplitudes]));
    EXPECT_EQ(Pixel(table.Get(PS::kRipples), 1), V(t.derived[CMtlWaterTemplate::kNormalOffsetFoam]));
    EXPECT_EQ(Pixel(table.Get(PS::kAmbient)), (Vec4{0.2f, 0.3f, 0.4f, 0.0f}));

    // One expected binding: the constant table entry whose value is the sampler number, the
    // texture bound there and the address mode for all three axes. The template's own textures
    // wrap, while those from the environment and the view clamp.
    struct SExpected {
        uint32_t entry;
        CDspTexture* texture;
        DWORD address;
    };
    const SExpected expected[6] = {
        {PS::kScene, textures_[0].get(), D3DTADDRESS_CLAMP},
        {PS::kNormals, t.textures[0].get(), D3DTADDRESS_WRAP},
        {PS::kDepth, textures_[3].get(), D3DTADDRESS_CLAMP},
        {PS::kReflection, textures_[1].get(), D3DTADDRESS_CLAMP},
        {PS::kScenetex, textures_[2].get(), D3DTADDRESS_CLAMP},
        {PS::kFoamtex, t.textures[1].get(), D3DTADDRESS_WRAP},
    };
    for (const SExpected& e : expected) {
        const int32_t s = table.Get(e.entry);
        SCOPED_TRACE(s);
        // Must stop the test here: a missing entry gives -1, which would index before the start of
        // the cache's texture array.
        ASSERT_GE(s, 0);
        EXPECT_EQ(Cache().textures[s], e.texture);
        EXPECT_EQ(Sampler(s, D3DSAMP_ADDRESSU), e.address);
        EXPECT_EQ(Sampler(s, D3DSAMP_ADDRESSV), e.address);
        EXPECT_EQ(Sampler(s, D3DSAMP_ADDRESSW), e.address);
        EXPECT_EQ(Sampler(s, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
        EXPECT_EQ(Sampler(s, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
        EXPECT_EQ(Sampler(s, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR));
    }
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(FALSE));
    // Has to be 0.5 even though the SetBlendMode call at the start of the test passed 0.25.
    EXPECT_EQ(Cache().alphaReference, 0.5f);
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(TRUE));
    EXPECT_EQ(State(D3DRS_ZFUNC), DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(Begin(6, positions_), CMtlWater::kPositionVertex);
    EXPECT_EQ(Vertex(handler->surfaceVertexPos->GetEntry(VS::kTexmap)), V(positions_.vectors[0]));
}

TEST_F(MtlWaterBeginTest, OtherPassesBindNothing)
{
    // The return value still depends on the mesh data in a pass that draws no water, so callers
    // get a valid vertex kind although no texture or shader is set.
    EXPECT_EQ(Begin(4, grid_), CMtlWater::kGridVertex);
    EXPECT_EQ(Begin(4, positions_), CMtlWater::kPositionVertex);
    for (uint32_t s = 0; s < CDspRenderStateCacheDX9::kSamplers; ++s) {
        EXPECT_EQ(Cache().textures[s], nullptr) << s;
    }
    EXPECT_EQ(DspStatistics().vertexShaderSwitches, 0u);
}

TEST_F(MtlWaterBeginTest, TheHandlerLivesInTheEngineRecordUntilReleased)
{
    EXPECT_EQ(DspEngine().waterHandler, nullptr);
    // NextPass reports no further pass, yet calling it is enough to create the handler and enter
    // it in the engine record.
    EXPECT_FALSE(material_->NextPass(*view_, context_, 0));
    CDspMaterialHandler* handler = DspEngine().waterHandler;
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(CMtlWaterHandler::Get(), handler);
    // Release clears the engine's pointer, so the local one must not be used after this. The Begin
    // below has to create a new handler; only non-null is checked, as a new object may get the old
    // address.
    handler->Release();
    EXPECT_EQ(DspEngine().waterHandler, nullptr);
    EXPECT_EQ(Begin(3, grid_), CMtlWater::kGridVertex);
    EXPECT_NE(DspEngine().waterHandler, nullptr);
}

}  // namespace
