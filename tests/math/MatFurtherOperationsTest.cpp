// The further vector, colour and matrix operations: sum normalisation, angle
// wrapping, component-wise extremes, YCbCr and the 4x4 determinant.
#include <gtest/gtest.h>

#include <cmath>

#include "math/MatColor.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"

namespace {

void ExpectVector(const CMatVector3& expected, const CMatVector3& actual, const char* rule)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << rule;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << rule;
    EXPECT_FLOAT_EQ(expected.z, actual.z) << rule;
}

// The components are divided by the size of their sum, not by the vector's length. For (1, 2, -5)
// the sum is -2, so dividing by 2 keeps every sign. A zero sum leaves the vector as it is,
// avoiding a division by zero.
TEST(MatFurtherOperations, NormalizeSumDividesByTheAbsoluteSum)
{
    struct Case {
        CMatVector3 in;
        CMatVector3 out;
        const char* rule;
    };
    const Case cases[] = {
        {{1, 2, -5}, {0.5f, 1, -2.5f}, "negative sum: divided by its absolute value"},
        {{1, -1, 0}, {1, -1, 0}, "zero sum: unchanged"},
        {{2, 3, 5}, {0.2f, 0.3f, 0.5f}, "positive sum"},
    };
    for (const Case& c : cases) {
        CMatVector3 v = c.in;
        ExpectVector(c.out, v.NormalizeSum(), c.rule);
    }
}

TEST(MatFurtherOperations, ExtremesAverageAndWrap)
{
    const CMatVector3 a(1, -2, 3);
    const CMatVector3 b(0, 5, 3);
    CMatVector3 out;
    ExpectVector({1, 5, 3}, a.GetMaximum(out, b), "maximum");
    ExpectVector({0, -2, 3}, a.GetMinimum(out, b), "minimum");
    CMatVector3 c = a;
    ExpectVector({1, 5, 3}, c.Maximize(b), "maximize");
    // Maximize changed c in place, so it is reset before each further operation.
    c = a;
    ExpectVector({0, -2, 3}, c.Minimize(b), "minimize");
    c = a;
    ExpectVector({0.5f, 1.5f, 3}, c.Average(b), "average");

    const float pi = 3.14159265f;
    // The wrapped range includes -pi but not pi: pi itself becomes -pi, and 3 pi / 2 loses a full
    // turn to become -pi / 2.
    CMatVector3 angles(pi, 0.0f, 3 * pi / 2);
    angles.WrapAngles();
    EXPECT_FLOAT_EQ(-pi, angles.x);
    EXPECT_EQ(0.0f, angles.y);
    EXPECT_FLOAT_EQ(-pi / 2, angles.z);
}

TEST(MatFurtherOperations, ColourFromPackedAndYCbCr)
{
    // Red, green and blue come from bits 16-23, 8-15 and 0-7, scaled to 0..1.
    const CMatColor packed(0xFF336699u);
    EXPECT_FLOAT_EQ(0x33 / 255.0f, packed.r);
    EXPECT_FLOAT_EQ(0x66 / 255.0f, packed.g);
    EXPECT_FLOAT_EQ(0x99 / 255.0f, packed.b);

    CMatVector3 ycc;
    // The conversion is tried on a 0..255 scale here, unlike the unpacked colour above. White has
    // full luma, and both chroma values rest at their neutral 128.
    CMatColor(255, 255, 255).ToYCbCr(ycc);
    EXPECT_NEAR(255.0f, ycc.x, 1e-3f);
    EXPECT_NEAR(128.0f, ycc.y, 0.3f);
    EXPECT_NEAR(128.0f, ycc.z, 0.3f);

    // A round trip moves an uneven colour by small amounts only.
    const CMatColor colour(200, 40, 90);
    colour.ToYCbCr(ycc);
    CMatColor back;
    back.FromYCbCr(ycc);
    EXPECT_NEAR(colour.r, back.r, 1.0f);
    EXPECT_NEAR(colour.g, back.g, 1.0f);
    EXPECT_NEAR(colour.b, back.b, 1.0f);
}

TEST(MatFurtherOperations, Determinant)
{
    EXPECT_FLOAT_EQ(1.0f, CMatMatrix44::Identity.GetDeterminant());
    EXPECT_EQ(0.0f, CMatMatrix44::Zero.GetDeterminant());
    // A matrix with no zero row or column, worked out by hand.
    const CMatMatrix44 m(2, 0, 1, 3, 1, 1, 0, 2, 0, 4, 1, 1, 3, 0, 0, 1);
    EXPECT_FLOAT_EQ(-24.0f, m.GetDeterminant());
    // Swapping two rows flips the sign.
    const CMatMatrix44 swapped(1, 1, 0, 2, 2, 0, 1, 3, 0, 4, 1, 1, 3, 0, 0, 1);
    EXPECT_FLOAT_EQ(24.0f, swapped.GetDeterminant());
}

}  // namespace
