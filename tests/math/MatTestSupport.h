// Comparisons shared by the math tests.
#pragma once

#include "math/MatMatrix.h"

#include <gtest/gtest.h>

// Compares vectors and matrices component by component within an absolute tolerance, and
// multiplies a row vector by a matrix. The comparisons return an AssertionResult, so EXPECT_TRUE
// prints the differing values and a caller can stream more text. The 3x3 comparison goes through
// NearVector row by row, while the 4x4 one walks the elements itself. A tolerance of 0 demands
// equal values, though 0.0 and -0.0 still match.
inline ::testing::AssertionResult NearVector(const CMatVector3& expected, const CMatVector3& actual, float tolerance = 1e-5f)
{
    if (std::fabs(expected.x - actual.x) <= tolerance && std::fabs(expected.y - actual.y) <= tolerance &&
        std::fabs(expected.z - actual.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

inline ::testing::AssertionResult NearMatrix(const CMatMatrix33& expected, const CMatMatrix33& actual, float tolerance = 1e-5f)
{
    auto rows = NearVector(expected.row0, actual.row0, tolerance);
    // The first differing row ends the comparison, and its number is appended to the text
    // NearVector already built.
    if (!rows)
        return rows << " in row 0";
    rows = NearVector(expected.row1, actual.row1, tolerance);
    if (!rows)
        return rows << " in row 1";
    rows = NearVector(expected.row2, actual.row2, tolerance);
    if (!rows)
        return rows << " in row 2";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult NearMatrix(const CMatMatrix44& expected, const CMatMatrix44& actual, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The negated form matters: a NaN makes the comparison false and is reported, whereas
            // "> tolerance" would let it pass.
            if (!(std::fabs(expected.m[r][c] - actual.m[r][c]) <= tolerance))
                return ::testing::AssertionFailure() << "element " << r << c << ": expected " << expected.m[r][c]
                                                     << " got " << actual.m[r][c];
        }
    }
    return ::testing::AssertionSuccess();
}

// The row vector (x, y, z, w) times m, for checking projections.
inline CMatVector4 TimesMatrix(const CMatVector4& v, const CMatMatrix44& m)
{
    // Each output is v times one column, so row 3 is the translation, scaled by v.w. The result is
    // not divided by w.
    CMatVector4 out;
    out.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
    out.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
    out.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
    out.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
    return out;
}
