// The level's height grid: its section in either byte order, the samples
// per unit, the camera's bilinear height with clamped indices, and sections
// whose sample count disagrees with the grid or that end early.
#include "tests/support/ReportingStream.h"
#include "tools/visual/ToolHeightfield.h"
#include "visual/VisHeightfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using Visual::CHeightfield;

// Three columns over x in [10, 16), two rows over z in [-4, 4): samples at
// x = 10, 12, 14 and z = -4, 0. No two alike, neither row nor column linear.
Tools::SHeightfieldRecord Grid()
{
    Tools::SHeightfieldRecord record;
    record.width = 3;
    record.rows = 2;
    record.origin[0] = 10.0f;
    record.origin[1] = -4.0f;
    // The sample spacing is size divided by count, not by count minus one: 6 / 3 = 2 along x and 8
    // / 2 = 4 along z. The last column therefore lies at x = 14, two units short of the area's end
    // at 16, and heights between the two keep that column's value.
    record.size[0] = 6.0f;
    record.size[1] = 8.0f;
    // Stored row by row with x running fastest: 1, 4, 9 belong to z = -4 and 20, 30, 50 to z = 0.
    // The heights expected below are worked out from this order.
    record.samples = {1.0f, 4.0f, 9.0f, 20.0f, 30.0f, 50.0f};
    return record;
}

TEST(HeightfieldTest, ReadsTheGridInEitherByteOrderAndStopsAfterIt)
{
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        std::vector<uint8_t> bytes = Tools::HeightfieldBytes(Grid(), swap);
        // One byte beyond the section. It must still be unread afterwards, which shows that the
        // reader consumes exactly its own section and leaves the stream at whatever follows.
        bytes.push_back(0xAB);
        CReportingStream stream(bytes.data(), uint32_t(bytes.size()), false, swap);
        const CHeightfield field(stream);
        EXPECT_TRUE(field.IsValid());
        EXPECT_TRUE(stream.failures.empty());
        EXPECT_EQ(stream.Available(), 1u);
        EXPECT_EQ(field.GetWidth(), 3u);
        EXPECT_EQ(field.GetRows(), 2u);
        EXPECT_EQ(field.GetOriginX(), 10.0f);
        EXPECT_EQ(field.GetOriginZ(), -4.0f);
        EXPECT_EQ(field.GetSizeX(), 6.0f);
        EXPECT_EQ(field.GetSizeZ(), 8.0f);
        EXPECT_EQ(field.GetSamples(), Grid().samples);
        EXPECT_FLOAT_EQ(field.GetSamplesPerUnitX(), 0.5f);
        EXPECT_FLOAT_EQ(field.GetSamplesPerUnitZ(), 0.25f);
    }
}

TEST(HeightfieldTest, HeightIsBilinearBetweenTheSamplesAndClampedOutside)
{
    const std::vector<uint8_t> bytes = Tools::HeightfieldBytes(Grid());
    CReportingStream stream(bytes);
    const CHeightfield field(stream);
    ASSERT_TRUE(field.IsValid());
    struct Case {
        const char* rule;
        float x, z, height;
    };
    // A position becomes a sample coordinate by (position - origin) x samples per unit. For the
    // unequal weights, x = 12.5 gives 1.25 and z = -1 gives 0.75: the rows yield 4 + 0.25 x 5 =
    // 5.25 and 30 + 0.25 x 20 = 35, mixed 0.25 to 0.75. Outside the grid both neighbours clamp to
    // the same edge sample, so the height stays that of the edge, even at infinity.
    const Case cases[] = {
        {"on sample (0, 0)", 10.0f, -4.0f, 1.0f},
        {"on sample (2, 1)", 14.0f, 0.0f, 50.0f},
        {"on sample (1, 1)", 12.0f, 0.0f, 30.0f},
        {"half way along x", 13.0f, -4.0f, 6.5f},
        {"a quarter along z", 10.0f, -3.0f, 5.75f},
        {"between four samples", 11.0f, -2.0f, 13.75f},
        {"unequal weights", 12.5f, -1.0f, 0.25f * 5.25f + 0.75f * 35.0f},
        {"past the last column", 15.0f, -4.0f, 9.0f},
        {"past the last row", 13.0f, 100.0f, 40.0f},
        {"just before the first column", 9.0f, -4.0f, 1.0f},
        {"far before both", -100.0f, -100.0f, 1.0f},
        {"far beyond both", 1e30f, 1e30f, 50.0f},
        {"before x, between rows", -100.0f, -3.0f, 5.75f},
        {"infinitely beyond x", std::numeric_limits<float>::infinity(), -4.0f, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_FLOAT_EQ(field.GetHeight(c.x, c.z), c.height);
    }
}

// The count is checked against the grid: a camera indexes the samples by
// width x height and must not read past them.
TEST(HeightfieldTest, ASampleCountOtherThanTheGridFailsTheSectionThroughTheShortReadPath)
{
    struct Case {
        const char* rule;
        uint32_t width, rows;
        size_t samples;
        std::optional<uint32_t> count;
    };
    // 0x10000 x 0x10000 is 2^32, which is 0 in 32 bits and would agree with a count of no samples,
    // so the product must be compared in a wider type. In the last row the count does equal
    // 0x10000 x 0x1000; there only the three samples really in the stream can make the read fail.
    const Case cases[] = {
        {"fewer samples than the grid", 3, 2, 5, std::nullopt},
        {"more samples than the grid", 3, 2, 7, std::nullopt},
        {"a count beyond the samples", 3, 2, 6, 7u},
        {"a grid whose product wraps 32 bits", 0x10000, 0x10000, 0, std::nullopt},
        {"a count beyond the stream", 0x10000, 0x1000, 3, 0x10000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Tools::SHeightfieldRecord record = Grid();
        record.width = c.width;
        record.rows = c.rows;
        record.samples.assign(c.samples, 2.5f);
        record.sampleCount = c.count;
        const std::vector<uint8_t> bytes = Tools::HeightfieldBytes(record);
        CReportingStream stream(bytes);
        const CHeightfield field(stream);
        EXPECT_FALSE(field.IsValid());
        EXPECT_FALSE(stream.failures.empty());
        EXPECT_TRUE(field.GetSamples().empty());
        // A failed section leaves the object empty, not half filled, so a height query returns 0
        // instead of indexing samples that were never read.
        EXPECT_EQ(field.GetWidth(), 0u);
        EXPECT_EQ(field.GetHeight(11.0f, -2.0f), 0.0f);
    }
}

TEST(HeightfieldTest, ASectionCutShortAnywhereFails)
{
    const std::vector<uint8_t> whole = Tools::HeightfieldBytes(Grid());
    // Tries each proper prefix, from no bytes up to one byte short. The full length is left out
    // because it is valid.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        CReportingStream stream(bytes);
        const CHeightfield field(stream);
        EXPECT_FALSE(field.IsValid());
        EXPECT_FALSE(stream.failures.empty());
        EXPECT_EQ(field.GetHeight(12.0f, 0.0f), 0.0f);
    }
}

TEST(HeightfieldTest, ASizeOfZeroGivesNoSamplesPerUnitAlongThatAxis)
{
    Tools::SHeightfieldRecord record = Grid();
    // A zero size would divide by zero when the samples per unit are worked out. The expected
    // factor of 0 maps each finite x to column 0, so at z = -2 the height is half way between 1
    // and 20.
    record.size[0] = 0.0f;
    const std::vector<uint8_t> bytes = Tools::HeightfieldBytes(record);
    CReportingStream stream(bytes);
    const CHeightfield field(stream);
    ASSERT_TRUE(field.IsValid());
    EXPECT_EQ(field.GetSamplesPerUnitX(), 0.0f);
    EXPECT_FLOAT_EQ(field.GetSamplesPerUnitZ(), 0.25f);
    // Every x falls on the first column; z still interpolates.
    EXPECT_FLOAT_EQ(field.GetHeight(500.0f, -2.0f), 10.5f);
    EXPECT_FLOAT_EQ(field.GetHeight(-500.0f, 0.0f), 20.0f);
}

TEST(HeightfieldTest, AnEmptyGridReadsAndHasNoHeight)
{
    Tools::SHeightfieldRecord record;
    const std::vector<uint8_t> bytes = Tools::HeightfieldBytes(record);
    CReportingStream stream(bytes);
    const CHeightfield field(stream);
    // No samples is a valid section, unlike a failed one, yet the height query must still answer 0
    // without touching the empty array.
    EXPECT_TRUE(field.IsValid());
    EXPECT_EQ(stream.Available(), 0u);
    EXPECT_EQ(field.GetSamplesPerUnitX(), 0.0f);
    EXPECT_EQ(field.GetHeight(0.0f, 0.0f), 0.0f);
}

TEST(HeightfieldTest, TheGridWriterPlacesSamplesWhereTheReaderLooks)
{
    const auto height = [](float x, float z) { return 0.5f * x - 2.0f * z + 3.0f; };
    // Five columns over 40 units lie 8 apart, from -20 to 12, and four rows over 16 units lie 4
    // apart, from 8 to 20. The last point tested is thus the last sample itself; beyond it
    // clamping would break the plane.
    const std::vector<uint8_t> bytes = Tools::HeightfieldBytes(Tools::HeightfieldGrid(5, 4, -20.0f, 8.0f, 40.0f, 16.0f, height));
    CReportingStream stream(bytes);
    const CHeightfield field(stream);
    ASSERT_TRUE(field.IsValid());
    // A plane is reproduced exactly inside the samples' span.
    for (const auto& [x, z] : {std::pair{-20.0f, 8.0f}, {-7.0f, 13.0f}, {11.0f, 19.5f}, {12.0f, 20.0f}})
        EXPECT_NEAR(field.GetHeight(x, z), height(x, z), 1e-4f) << x << ", " << z;
}

}  // namespace
