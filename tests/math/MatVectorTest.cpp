// Vector values: construction, the arithmetic with its argument order, and
// the shared constants.
#include "MatTestSupport.h"
#include "math/MatVector.h"

#include <gtest/gtest.h>

namespace {

// Checks the two, three and four component vectors with small numbers whose results can be
// followed by hand. Whole numbers and binary fractions are exact in float, so those checks use
// equality or a tolerance of 0; lengths and normalized vectors that need rounding get a tolerance.
// Operands are chosen so that a swapped subtraction, cross product or interpolation gives a
// different answer. NearVector does the comparing for three components, and the other sizes are
// checked member by member.
TEST(MatVector2, ArithmeticAndLength)
{
    CMatVector2 zero;
    EXPECT_EQ(0.0f, zero.x);
    EXPECT_EQ(0.0f, zero.y);

    const CMatVector2 a(3.0f, 4.0f);
    const CMatVector2 b(1.0f, -2.0f);
    CMatVector2 out;
    a.Add(b, out);
    EXPECT_EQ(4.0f, out.x);
    EXPECT_EQ(2.0f, out.y);
    // The argument is taken from the object: 3 - 1 = 2 and 4 - (-2) = 6.
    a.Subtract(b, out);
    EXPECT_EQ(2.0f, out.x);
    EXPECT_EQ(6.0f, out.y);
    EXPECT_EQ(5.0f, a.Length());

    CMatVector2 v;
    // Set has to return v itself; if it returned a copy, the addition would be lost and v would
    // stay (1, 2).
    v.Set(1.0f, 2.0f).AddInPlace(b);
    EXPECT_EQ(2.0f, v.x);
    EXPECT_EQ(0.0f, v.y);
    v.SubtractInPlace(CMatVector2(0.5f, 1.0f));
    EXPECT_EQ(1.5f, v.x);
    EXPECT_EQ(-1.0f, v.y);
    v.ScaleInPlace(-2.0f);
    EXPECT_EQ(-3.0f, v.x);
    EXPECT_EQ(2.0f, v.y);
    // The length of (3, 4) is 5, which gives 3 / 5 and 4 / 5.
    v.Assign(a).Normalize();
    EXPECT_FLOAT_EQ(0.6f, v.x);
    EXPECT_FLOAT_EQ(0.8f, v.y);
    v.Clear();
    EXPECT_EQ(0.0f, v.x);
    EXPECT_EQ(0.0f, v.y);

    // The free function takes its result first, while the members above take it last.
    MatScaleVector2(out, a, 0.5f);
    EXPECT_EQ(1.5f, out.x);
    EXPECT_EQ(2.0f, out.y);
    const CMatVector2 divided = MatVector2DivScalar(a, 4.0f);
    EXPECT_EQ(0.75f, divided.x);
    EXPECT_EQ(1.0f, divided.y);
    // a + 0.25 * (b - a): 3 - 0.5 and 4 - 1.5 both give 2.5.
    const CMatVector2 lerp = MatVector2Lerp(a, b, 0.25f);
    EXPECT_EQ(2.5f, lerp.x);
    EXPECT_EQ(2.5f, lerp.y);
}

TEST(MatVector3, ArithmeticWritesTheResultArgument)
{
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 0), CMatVector3(), 0.0f));
    const CMatVector3 a(1.0f, 2.0f, 3.0f);
    const CMatVector3 b(4.0f, -5.0f, 6.0f);
    CMatVector3 out;
    EXPECT_TRUE(NearVector(CMatVector3(5, -3, 9), a.Add(b, out), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(-3, 7, -3), a.Subtract(b, out), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(2, 4, 6), a.Scale(2.0f, out), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(-1, -2, -3), a.Negate(out), 0.0f));
    // The result may be the vector itself.
    CMatVector3 self = a;
    // This works only as long as no component of the source is needed after it has been
    // overwritten.
    self.Subtract(b, self);
    EXPECT_TRUE(NearVector(CMatVector3(-3, 7, -3), self, 0.0f));

    // 1 * 4 + 2 * (-5) + 3 * 6 = 12.
    EXPECT_EQ(12.0f, a.Dot(b));
    // this x v, not v x this.
    EXPECT_TRUE(NearVector(CMatVector3(27, 6, -13), a.Cross(b), 0.0f));
    // X cross Y giving +Z fixes the sign of the product; the reverse order would give -Z.
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 1), CMatVector3::UnitX.Cross(CMatVector3::UnitY), 0.0f));
    EXPECT_FLOAT_EQ(std::sqrt(14.0f), a.Length());
    EXPECT_FLOAT_EQ(std::sqrt(9.0f + 49.0f + 9.0f), a.Distance(b));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0.6f, -0.8f), CMatVector3(0, 3, -4).GetNormalized()));
    // Dividing by the zero length would give NaN, which NearVector reports as a failure even at
    // tolerance 0.
    EXPECT_TRUE(NearVector(CMatVector3(), CMatVector3().GetNormalized(), 0.0f)) << "zero stays zero";

    CMatVector3 v(7, 8, 9);
    v.SetZero();
    EXPECT_TRUE(NearVector(CMatVector3(), v, 0.0f));
    v.Set(1, 2, 3).Assign(b);
    EXPECT_TRUE(NearVector(b, v, 0.0f));
}

TEST(MatVector3, FreeFunctionsAndConstants)
{
    const CMatVector3 a(1.0f, 2.0f, 3.0f);
    const CMatVector3 b(5.0f, -2.0f, 3.0f);
    CMatVector3 out;
    EXPECT_TRUE(NearVector(CMatVector3(-2, -4, -6), MatScaleVector3(out, a, -2.0f), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(0.5f, 1, 1.5f), MatMultiplyVector3(a, 0.5f), 0.0f));
    // The factor weights b: 1 + 0.25 * 4 = 2 and 2 + 0.25 * (-4) = 1.
    EXPECT_TRUE(NearVector(CMatVector3(2, 1, 3), MatVector3Lerp(out, a, b, 0.25f), 0.0f));

    CMatVector3 target(9, 9, 9);
    MatCopyVector3(&target, a);
    EXPECT_TRUE(NearVector(a, target, 0.0f));
    MatCopyVector3(nullptr, a);  // does nothing

    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 0), CMatVector3::Zero, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(1, 0, 0), CMatVector3::UnitX, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(0, 1, 0), CMatVector3::UnitY, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 1), CMatVector3::UnitZ, 0.0f));
}

TEST(MatVector4, ConversionsAndTheSubtractionOrder)
{
    CMatVector4 v(1.0f, 2.0f, 3.0f, 4.0f);
    // The w of 4 is dropped, not divided out; MatDivideByW at the end of this test is the call
    // that divides.
    EXPECT_TRUE(NearVector(CMatVector3(1, 2, 3), v.GetXYZ(), 0.0f));
    CMatVector4 w;
    w.Assign(v);
    EXPECT_EQ(4.0f, w.w);
    const float floats[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    w.CopyFrom(floats);
    EXPECT_EQ(5.0f, w.x);
    EXPECT_EQ(8.0f, w.w);
    w.Set(-1, -2, -3, -4);
    EXPECT_EQ(-4.0f, w.w);
    w.SetFromVector3(CMatVector3(9, 8, 7), 2.0f);
    EXPECT_EQ(9.0f, w.x);
    EXPECT_EQ(7.0f, w.z);
    EXPECT_EQ(2.0f, w.w);
    // w still holds 2 from the call before, so a 0 here proves that it was written. A w of 0 keeps
    // a translation from moving a direction.
    w.SetFromDirection(CMatVector3(1, 1, 1));
    EXPECT_EQ(0.0f, w.w);
    MatVector4FromVector3(w, CMatVector3(4, 5, 6), 3.0f);
    EXPECT_EQ(6.0f, w.z);
    EXPECT_EQ(3.0f, w.w);

    const CMatVector4 a(1.0f, 2.0f, 3.0f, 4.0f);
    const CMatVector4 b(10.0f, 20.0f, 30.0f, 40.0f);
    CMatVector4 out;
    MatAddVector4(out, a, b);
    EXPECT_EQ(11.0f, out.x);
    EXPECT_EQ(44.0f, out.w);
    // The second argument minus the first.
    MatSubtractVector4(out, a, b);
    EXPECT_EQ(9.0f, out.x);
    EXPECT_EQ(18.0f, out.y);
    EXPECT_EQ(27.0f, out.z);
    EXPECT_EQ(36.0f, out.w);
    MatNegateVector4(out, a);
    EXPECT_EQ(-1.0f, out.x);
    EXPECT_EQ(-4.0f, out.w);
    // Each component is divided by 4, the w of a.
    EXPECT_TRUE(NearVector(CMatVector3(0.25f, 0.5f, 0.75f), MatDivideByW(a), 0.0f));
}

}  // namespace
