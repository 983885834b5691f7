// Scalar functions: clamping and ties, rounding rules, angle wrapping and
// interpolation, easing curves.
#include "math/MatScalar.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// Checks the scalar math functions against values worked out by hand or by the standard library.
// Where a function has several rules, the cases sit in a table that one loop runs through, and the
// case name or input is streamed so that a failure points at its row. Exact comparison is used
// where ties, signs or rounding must match to the bit, and a tolerance where angles or curves
// collect rounding error. The tests share no state and can run in any order.
TEST(MatScalar, ClampMinMaxAndTheirTies)
{
    struct Case {
        const char* name;
        float value, min, max, expected;
    };
    // In the crossed row 5 is both below the minimum 10 and above the maximum 2, so the answer
    // shows which bound is compared first; testing the maximum first would give 2.
    const Case clamps[] = {
        {"inside", 0.5f, 0.0f, 1.0f, 0.5f},
        {"below", -2.0f, -1.0f, 1.0f, -1.0f},
        {"above", 3.0f, -1.0f, 1.0f, 1.0f},
        {"min tested first when the bounds cross", 5.0f, 10.0f, 2.0f, 10.0f},
        {"max when only max is passed", 5.0f, 1.0f, 2.0f, 2.0f},
    };
    for (const Case& c : clamps)
        EXPECT_EQ(c.expected, MatClamp(c.value, c.min, c.max)) << c.name;

    EXPECT_EQ(2.0f, MatMin(2.0f, 3.0f));
    EXPECT_EQ(2.0f, MatMin(3.0f, 2.0f));
    EXPECT_EQ(3.0f, MatMax(2.0f, 3.0f));
    EXPECT_EQ(3.0f, MatMax(3.0f, 2.0f));
    // Equal values give the second argument.
    EXPECT_FALSE(std::signbit(MatMin(-0.0f, 0.0f)));
    // -0.0 and 0.0 compare equal, so EXPECT_EQ could not tell which argument came back; only the
    // sign bit can.
    EXPECT_TRUE(std::signbit(MatMin(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(MatMax(-0.0f, 0.0f)));
    EXPECT_TRUE(std::signbit(MatMax(0.0f, -0.0f)));

    float a = 1.0f;
    float b = 1.0f;
    // The addresses are compared because two equal values would hide which reference was returned.
    EXPECT_EQ(&b, &MatMaxRef(a, b)) << "ties give b";
    a = 2.0f;
    EXPECT_EQ(&a, &MatMaxRef(a, b));
    const float ca = 0.0f;
    const float cb = 5.0f;
    EXPECT_EQ(&cb, &MatMaxRef(ca, cb));

    EXPECT_EQ(3.4028235e38f, MatFloatMax());
}

TEST(MatScalar, LerpAbsAndRoots)
{
    EXPECT_FLOAT_EQ(2.5f, MatLerp(2.0f, 4.0f, 0.25f));
    // The factor is not clamped to 1: 2 + 1.5 * (4 - 2) = 5.
    EXPECT_FLOAT_EQ(5.0f, MatLerp(2.0f, 4.0f, 1.5f));
    EXPECT_EQ(2.5f, MatAbs(-2.5f));
    EXPECT_EQ(2.5f, MatAbsValue(-2.5f));
    EXPECT_EQ(2.5f, MatAbsByCompare(-2.5f));
    EXPECT_EQ(2.5f, MatAbsByCompare(2.5f));
    EXPECT_TRUE(std::signbit(MatAbsByCompare(-0.0f))) << "-0.0 compares as >= 0 and stays";
    // MatAbs clears the sign of -0.0, which MatAbsByCompare keeps, so the two are not
    // interchangeable.
    EXPECT_FALSE(std::signbit(MatAbs(-0.0f)));
    EXPECT_EQ(7, MatAbsInt(-7));
    EXPECT_EQ(7, MatAbsInt(7));
    // INT_MIN has no positive counterpart in 32 bits, so this one result stays negative and
    // callers cannot assume a value of zero or more.
    EXPECT_EQ(INT_MIN, MatAbsInt(INT_MIN)) << "no overflow trap";
    EXPECT_EQ(3.0f, MatSqrt(9.0f));
    EXPECT_EQ(1.5f, MatSqrtValue(2.25f));
}

TEST(MatScalar, RoundingRules)
{
    struct Case {
        float x;
        float ceil, floor;
        int32_t ceilToInt, floorToInt, roundToInt;
    };
    // The last column is not std::round: negative fractions go up even when the lower integer is
    // nearer, so -2.7 gives -2. The 0.49999997 row rules out adding 0.5 in float, where the sum
    // would round to 1.0 and the result would be 1 instead of 0.
    const Case cases[] = {
        {2.5f, 3, 2, 3, 2, 3},
        {-2.5f, -2, -3, -2, -3, -2},
        {-2.7f, -2, -3, -2, -3, -2},
        {2.7f, 3, 2, 3, 2, 3},
        {2.4f, 3, 2, 3, 2, 2},
        {3.0f, 3, 3, 3, 3, 3},
        {-3.0f, -3, -3, -3, -3, -3},
        {0.49999997f, 1, 0, 1, 0, 0},
        // Within 1.2e-7 below an integer the "floor" already gives the integer.
        {std::nextafter(1.0f, 0.0f), 1, 0, 1, 1, 1},
        {std::nextafter(-2.0f, 0.0f), -1, -2, -1, -2, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ceil, MatCeil(c.x)) << c.x;
        EXPECT_EQ(c.ceil, MatCeilValue(c.x)) << c.x;
        EXPECT_EQ(c.floor, MatFloor(c.x)) << c.x;
        EXPECT_EQ(c.ceilToInt, MatCeilToInt(c.x)) << c.x;
        EXPECT_EQ(c.floorToInt, MatFloorToInt(c.x)) << c.x;
        EXPECT_EQ(c.roundToInt, MatRoundToInt(c.x)) << c.x;
    }
}

TEST(MatScalar, LibraryFunctionsRoundTheDoubleResult)
{
    const float x = 0.7f;
    // Exact equality holds only if the function also computes in double and narrows once at the
    // end; a float sine may differ in the last bit.
    EXPECT_EQ(float(std::sin(double(x))), MatSin(x));
    EXPECT_EQ(float(std::cos(double(x))), MatCos(x));
    EXPECT_EQ(float(std::cos(double(x))), MatCosValue(x));
    EXPECT_EQ(float(std::tan(double(x))), MatTan(x));
    EXPECT_EQ(float(std::tan(double(x))), MatTanValue(x));
    EXPECT_EQ(float(std::asin(double(x))), MatAsin(x));
    EXPECT_EQ(float(std::acos(double(x))), MatAcos(x));
    EXPECT_EQ(float(std::fmod(7.5, 2.0)), MatFmod(7.5f, 2.0f));
    // atan2 takes y first.
    EXPECT_FLOAT_EQ(MatHalfPi, MatAtan2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(0.0f, MatAtan2Value(0.0f, 1.0f));
    // With y = +0 and a negative x the angle is +pi, not -pi.
    EXPECT_FLOAT_EQ(MatPi, MatAtan2Value(0.0f, -1.0f));
    EXPECT_FLOAT_EQ(MatPi, MatDegreesToRadians(180.0f));
    EXPECT_FLOAT_EQ(-MatHalfPi, MatDegreesToRadians(-90.0f));
}

TEST(MatScalar, WrapAngleIntoMinusPiToPi)
{
    struct Case {
        const char* name;
        float angle, expected;
    };
    // The range is half open: -pi belongs to it and pi does not. For 3 pi / 2, taking off one turn
    // gives 1.5 pi - 2 pi = -0.5 pi.
    const Case cases[] = {
        {"pi gives -pi", MatPi, -MatPi},
        {"-pi stays", -MatPi, -MatPi},
        {"3 pi gives -pi", 3.0f * MatPi, -MatPi},
        {"zero", 0.0f, 0.0f},
        {"3 pi / 2", 1.5f * MatPi, -0.5f * MatPi},
        {"-3 pi / 2", -1.5f * MatPi, 0.5f * MatPi},
        {"small positive", 0.25f, 0.25f},
        {"one turn and a bit", MatTwoPi + 0.25f, 0.25f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, MatWrapAngle(c.angle), 2e-6f) << c.name;
}

TEST(MatScalar, AngleDifferenceAndInterpolationTakeTheShorterWay)
{
    struct Case {
        const char* name;
        float a, b, difference;
    };
    // The difference is a - b, wrapped. Across zero, 0.1 - (2 pi - 0.1) is 0.2 - 2 pi, which wraps
    // to 0.2.
    const Case cases[] = {
        {"across zero", 0.1f, MatTwoPi - 0.1f, 0.2f},
        {"across pi", -3.0f, 3.0f, MatTwoPi - 6.0f},
        {"plain", 1.0f, 0.25f, 0.75f},
        {"plain, negative", 0.25f, 1.0f, -0.75f},
        {"half a turn gives -pi", MatPi - 0.5f, -0.5f, -MatPi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.difference, MatAngleDifference(c.a, c.b), 2e-6f) << c.name;

    // Target first, then the current angle.
    EXPECT_NEAR(0.5f, MatInterpolateAngle(1.0f, 0.0f, 0.5f), 1e-6f);
    // At 0.5 swapped angles would give the same answer; at 0.75 they would give 0.25, so this line
    // fixes the argument order.
    EXPECT_NEAR(0.75f, MatInterpolateAngle(1.0f, 0.0f, 0.75f), 1e-6f);
    const float throughPi = MatInterpolateAngle(-3.0f, 3.0f, 0.5f);
    // Half way from 3 to -3 lies on the seam, where rounding decides between pi and -pi, so only
    // the magnitude is compared.
    EXPECT_NEAR(MatPi, std::fabs(throughPi), 1e-5f);
    EXPECT_NEAR(-0.5f * MatPi, MatInterpolateAngle(0.0f, 1.5f * MatPi, 0.0f), 1e-6f) << "wrapped even at t = 0";
}

TEST(MatScalar, EaseCurves)
{
    struct Case {
        int32_t type;
        float exponent, t, expected;
    };
    const float sinQuarter = float(std::sin(0.25 * MatHalfPi));
    // Type 1 is t to the exponent, and type 2 mirrors it: 1 - (1 - 0.25)^2 = 0.4375. Type 3 takes
    // the sine and ignores its exponent of 9, and type 4 gives that sine squared for exponent 2.
    // Types 0 and 7 return t unchanged.
    const Case cases[] = {
        {1, 3.0f, 0.5f, 0.125f},
        {2, 3.0f, 0.5f, 0.875f},
        {2, 2.0f, 0.25f, 1.0f - 0.5625f},
        {3, 9.0f, 0.25f, sinQuarter},
        {4, 2.0f, 0.25f, sinQuarter * sinQuarter},
        {0, 3.0f, 0.3f, 0.3f},
        {7, 3.0f, 0.3f, 0.3f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, MatEvaluateEaseCurve(SMatEaseCurve{c.type, c.exponent}, c.t), 1e-6f) << c.type;
}

}  // namespace
