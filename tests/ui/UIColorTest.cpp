// The colour record: corner colours of every kind, the byte-wise blend and
// the brightness and alpha scaling.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/UIColor.h"

namespace {

// One row of the corner table: the two-colour rule to apply and the colours it must give at
// top-left, top-right, bottom-left and bottom-right, in that order.
struct SCornerCase {
    const char* name;
    uint32_t kind;
    uint32_t expected[4];
};

constexpr uint32_t A = 0x80112233u;
constexpr uint32_t B = 0xFF445566u;

TEST(UIColorRecordTest, CornersOfEveryKind)
{
    const SCornerCase cases[] = {
        {"one colour", 0, {A, A, A, A}},
        {"top to bottom", 1, {A, A, B, B}},
        {"left to right", 2, {A, B, A, B}},
        {"diagonals", 3, {A, B, B, A}},
        // A kind the template's byte may hold but the rule does not know.
        {"kind 9 as kind 0", 9, {A, A, A, A}},
        {"kind 255 as kind 0", 255, {A, A, A, A}},
    };
    for (const SCornerCase& c : cases) {
        uint32_t corners[4];
        SUIColorRecord(c.kind, A, B).Corners(corners);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(corners[k], c.expected[k]) << c.name << " corner " << k;
        }
    }
}

TEST(UIColorRecordTest, DiagonalGradientFromBlackToWhite)
{
    uint32_t corners[4];
    SUIColorRecord(4, 0x00000000u, 0xFFFFFFFFu).Corners(corners);
    EXPECT_EQ(corners[0], 0x00000000u);
    // Half way from 0 to 255 is 127.5, and the expected byte is 0x80 (128), so the middle corners
    // do not truncate to 0x7F.
    EXPECT_EQ(corners[1], 0x80808080u);
    EXPECT_EQ(corners[2], 0x80808080u);
    EXPECT_EQ(corners[3], 0xFFFFFFFFu);
}

TEST(UIColorRecordTest, LerpIsBytewiseInIntegers)
{
    // The weight runs from 0 to 255, not to 256: 255 gives exactly the second colour and 0 exactly
    // the first.
    EXPECT_EQ(UIColorLerp(0xFF000000u, 0xFFFFFFFFu, 255), 0xFFFFFFFFu);
    EXPECT_EQ(UIColorLerp(0xFF000000u, 0xFFFFFFFFu, 0), 0xFF000000u);
    // Each byte on its own: red (200 x 155 + 10 x 100) / 255 = 125.4 gives 125 (0x7D).
    EXPECT_EQ(UIColorLerp(0x00C80AFFu, 0x640AC800u, 100), 0x277D549Bu);
}

TEST(UIColorRecordTest, DefaultsAreMagenta)
{
    const SUIColorRecord record;
    EXPECT_EQ(record.kind, 0u);
    EXPECT_EQ(record.colorA, 0xFFFF00FFu);
    EXPECT_EQ(record.colorB, 0xFFFF00FFu);
    // One argument gives kind 0 with both colours the same.
    const SUIColorRecord one(0x12345678u);
    EXPECT_EQ(one.kind, 0u);
    EXPECT_EQ(one.colorB, 0x12345678u);
    SUIColorRecord assigned;
    assigned.Assign(3, 1, 2);
    EXPECT_EQ(assigned.kind, 3u);
    EXPECT_EQ(assigned.colorA, 1u);
    EXPECT_EQ(assigned.colorB, 2u);
}

TEST(UIColorRecordTest, ScaleBrightnessClampsRgbAndKeepsAlpha)
{
    // (R 200, G 100, B 50, A 128) in both colours.
    SUIColorRecord record(1, 0x80C86432u, 0x80C86432u);
    // Red 200 x 2 = 400 stops at 255, green and blue become 200 (0xC8) and 100 (0x64), and alpha
    // stays 0x80. The call changes the record in place, so the next factor works on these values.
    record.ScaleBrightness(2.0f);
    EXPECT_EQ(record.colorA, 0x80FFC864u);
    EXPECT_EQ(record.colorB, 0x80FFC864u);
    record.ScaleBrightness(-1.0f);
    EXPECT_EQ(record.colorA, 0x80000000u);
    SUIColorRecord odd(0, 0xFF030303u, 0x01FFFFFFu);
    odd.ScaleBrightness(0.5f);
    EXPECT_EQ(odd.colorA, 0xFF010101u) << "1.5 truncates to 1";
    EXPECT_EQ(odd.colorB, 0x017F7F7Fu);
    // A NaN factor must end as zero in each colour byte; converting NaN straight to an integer is
    // undefined in C++.
    odd.ScaleBrightness(std::nanf(""));
    EXPECT_EQ(odd.colorA, 0xFF000000u);
}

TEST(UIColorRecordTest, ScaleAlphaTruncatesAndClamps)
{
    SUIColorRecord record(2, 0xFF102030u, 0x03405060u);
    record.ScaleAlpha(0.5f);
    EXPECT_EQ(record.colorA, 0x7F102030u);
    EXPECT_EQ(record.colorB, 0x01405060u);
    // Works on the truncated result, not on the original: 0x03 became 1.5, stored as 1, so four
    // times it is 4 and not 6. The first alpha, 127 x 4 = 508, stops at 255.
    record.ScaleAlpha(4.0f);
    EXPECT_EQ(record.colorA, 0xFF102030u);
    EXPECT_EQ(record.colorB, 0x04405060u);
}

}  // namespace

TEST(UIColorRecordTest, AddSaturatedLimitsEachByteAlone)
{
    const struct {
        uint32_t a, b, expected;
    } cases[] = {
        {0x80FF4010u, 0x90010101u, 0xFFFF4111u},
        {0x01020304u, 0x10203040u, 0x11223344u},
        // A carry out of one byte must not reach the next.
        {0x00FF00FFu, 0x00010001u, 0x00FF00FFu},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UIColorAddSaturated(c.a, c.b), c.expected) << std::hex << c.a << " + " << c.b;
    }
}
