// Matrices: the row-vector convention, product orders, inverses, rotations,
// Euler and yaw/pitch conversions, look-at frames and projections.
#include "MatTestSupport.h"
#include "math/MatMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// No element equals its mirror across the diagonal, so swapping rows and columns changes the
// results.
const CMatMatrix33 kAsymmetric(CMatVector3(1, 2, 3), CMatVector3(4, 5, 6), CMatVector3(7, 8, 10));

// The scale is equal on the three axes and so commutes with the rotation: the order of the product
// makes no difference. A scale of 1 leaves a plain rotation.
CMatMatrix33 ScaledRotation(float scale)
{
    CMatMatrix33 rotation;
    MatMatrix33FromEulerAngles(rotation, CMatVector3(0.4f, -0.7f, 1.1f));
    CMatMatrix33 scaling;
    MatMatrix33Scaling(scaling, scale, scale, scale);
    CMatMatrix33 out;
    MatMatrix33Multiply(out, rotation, scaling);
    return out;
}

TEST(MatMatrix22, RotationAndRowVectorTransform)
{
    const CMatMatrix22 m(1, 2, 3, 4);
    // Row vector times matrix: 5 * 1 + 7 * 3 = 26 and 5 * 2 + 7 * 4 = 38. Treating the vector as a
    // column would give 19 and 43.
    const CMatVector2 v = m.TransformVector(CMatVector2(5, 7));
    EXPECT_EQ(26.0f, v.x);
    EXPECT_EQ(38.0f, v.y);

    // The float nearest to half pi has a cosine that is not quite 0, hence the tolerance. A
    // positive angle turns x toward -y, as the 3x3 rotation about z does.
    const CMatMatrix22 rotation = MatMatrix22Rotation(MatHalfPi);
    EXPECT_NEAR(0.0f, rotation.m00, 1e-7f);
    EXPECT_NEAR(-1.0f, rotation.m01, 1e-7f);
    EXPECT_NEAR(1.0f, rotation.m10, 1e-7f);
    EXPECT_NEAR(0.0f, rotation.m11, 1e-7f);
    const CMatVector2 turned = rotation.TransformVector(CMatVector2(1, 0));
    EXPECT_NEAR(0.0f, turned.x, 1e-7f);
    EXPECT_NEAR(-1.0f, turned.y, 1e-7f);

    EXPECT_EQ(1.0f, CMatMatrix22::Identity.m00);
    EXPECT_EQ(0.0f, CMatMatrix22::Identity.m01);
    EXPECT_EQ(1.0f, CMatMatrix22().m11);
    EXPECT_EQ(0.0f, CMatMatrix22::Zero.m11);
}

TEST(MatMatrix33, TransformTransposeAndConstants)
{
    const CMatVector3 v(1, -1, 2);
    // v.x row0 + v.y row1 + v.z row2
    EXPECT_TRUE(NearVector(CMatVector3(11, 13, 17), kAsymmetric.TransformVector(v), 0.0f));
    CMatVector3 out;
    EXPECT_TRUE(NearVector(CMatVector3(11, 13, 17), MatMatrix33TransformVector(out, v, kAsymmetric), 0.0f));

    const CMatMatrix33 transposed = kAsymmetric.GetTransposed();
    EXPECT_TRUE(NearVector(CMatVector3(1, 4, 7), transposed.row0, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(3, 6, 10), transposed.row2, 0.0f));

    CMatMatrix33 assigned = CMatMatrix33::Zero;
    assigned.Assign(kAsymmetric);
    EXPECT_TRUE(NearMatrix(kAsymmetric, assigned, 0.0f));
    EXPECT_TRUE(NearMatrix(CMatMatrix33(CMatVector3(1, 0, 0), CMatVector3(0, 1, 0), CMatVector3(0, 0, 1)),
                           CMatMatrix33::Identity, 0.0f));
    EXPECT_TRUE(NearMatrix(CMatMatrix33::Identity, CMatMatrix33(), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(), CMatMatrix33::Zero.row1, 0.0f));

    CMatMatrix33 scaling;
    MatMatrix33Scaling(scaling, 2, 3, 4);
    EXPECT_TRUE(NearVector(CMatVector3(2, -3, 8), scaling.TransformVector(v), 0.0f));
}

TEST(MatMatrix33, InverseTransformUndoesAUniformlyScaledRotation)
{
    // A matrix with scale 2.5 times its transpose gives 6.25 times the identity, so a plain
    // transpose would not bring the vector back: the scale has to be divided out too.
    const CMatMatrix33 m = ScaledRotation(2.5f);
    const CMatVector3 v(0.3f, -1.2f, 4.0f);
    EXPECT_TRUE(NearVector(v, m.InverseTransformVector(m.TransformVector(v))));
}

TEST(MatMatrix33, MultiplyAppliesTheFirstFactorFirst)
{
    CMatMatrix33 turn;
    MatMatrix33RotationAboutCoordinateAxis(turn, 2, MatHalfPi);
    CMatMatrix33 stretch;
    MatMatrix33Scaling(stretch, 3, 1, 1);
    CMatMatrix33 product;
    // The other order would send (1, 0, 0) to (3, 0, 0) and then to (0, -3, 0), so the checks
    // below tell the orders apart.
    MatMatrix33Multiply(product, turn, stretch);
    // (1, 0, 0) turned to (0, -1, 0), then stretched along x: unchanged.
    EXPECT_TRUE(NearVector(CMatVector3(0, -1, 0), product.TransformVector(CMatVector3(1, 0, 0))));
    // (0, 1, 0) turned to (1, 0, 0), then stretched to (3, 0, 0).
    EXPECT_TRUE(NearVector(CMatVector3(3, 0, 0), product.TransformVector(CMatVector3(0, 1, 0))));

    // The output may alias an input.
    CMatMatrix33 aliased = turn;
    // Writing an output row before the input has been fully read would spoil the rest of the
    // product.
    MatMatrix33Multiply(aliased, aliased, stretch);
    EXPECT_TRUE(NearMatrix(product, aliased, 0.0f));
}

TEST(MatMatrix43, TransformsAndTheirInverses)
{
    const CMatMatrix43 m(ScaledRotation(2.0f), CMatVector3(5, -6, 7));
    EXPECT_TRUE(NearVector(CMatVector3(5, -6, 7), m.row3, 0.0f));
    const CMatVector3 p(1, 2, 3);
    const CMatVector3 moved = m.TransformPoint(p);
    const CMatVector3 rotated = m.GetRotation().TransformVector(p);
    EXPECT_TRUE(NearVector(CMatVector3(rotated.x + 5, rotated.y - 6, rotated.z + 7), moved));
    EXPECT_TRUE(NearVector(p, m.InverseTransformPoint(moved)));

    CMatMatrix43 inverse;
    // The scale of 2 has to be undone here as well as the rotation and the shift, otherwise the
    // moved point would not come back to p.
    MatMatrix43InvertOrthogonal(m, inverse);
    EXPECT_TRUE(NearVector(p, inverse.TransformPoint(moved), 1e-5f));
    CMatMatrix43 aliased = m;
    MatMatrix43InvertOrthogonal(aliased, aliased);
    EXPECT_TRUE(NearVector(p, aliased.TransformPoint(moved), 1e-5f));

    CMatMatrix43 identity = m;
    identity.SetIdentity();
    EXPECT_TRUE(NearVector(p, identity.TransformPoint(p), 0.0f));
    EXPECT_TRUE(NearVector(p, CMatMatrix43::Identity.TransformPoint(p), 0.0f));
    CMatMatrix43 assigned;
    assigned.Assign(m);
    EXPECT_TRUE(NearVector(moved, assigned.TransformPoint(p), 0.0f));

    CMatMatrix44 wide;
    MatMatrix43ToMatrix44(m, wide);
    for (int r = 0; r < 4; ++r) {
        // The wide matrix gains a fourth column, 0 for the three axis rows and 1 for the
        // translation row, so a point with w = 1 keeps it.
        const CMatVector3& row = r == 0 ? m.row0 : r == 1 ? m.row1 : r == 2 ? m.row2 : m.row3;
        EXPECT_EQ(row.x, wide.m[r][0]);
        EXPECT_EQ(row.y, wide.m[r][1]);
        EXPECT_EQ(row.z, wide.m[r][2]);
        EXPECT_EQ(r == 3 ? 1.0f : 0.0f, wide.m[r][3]);
    }
}

TEST(MatMatrix43, MultiplyMovesByTheOtherFirst)
{
    CMatMatrix33 rotation;
    MatMatrix33RotationAboutCoordinateAxis(rotation, 1, 0.8f);
    const CMatMatrix43 turn(rotation, CMatVector3());
    const CMatMatrix43 shift(CMatMatrix33::Identity, CMatVector3(1, 2, 3));
    CMatMatrix43 out;
    // Multiply puts its argument first: the point is shifted, then turned. MatMatrix33Multiply is
    // the reverse, with the first factor acting first, so the argument order cannot be carried
    // over from one to the other. For p, (4, -1, 0.5) + (1, 2, 3) = (5, 1, 3.5) before the turn.
    turn.Multiply(out, shift);
    const CMatVector3 p(4, -1, 0.5f);
    // (p + t) x R
    EXPECT_TRUE(NearVector(rotation.TransformVector(CMatVector3(5, 1, 3.5f)), out.TransformPoint(p)));

    const CMatMatrix43 a(ScaledRotation(1.0f), CMatVector3(-2, 0, 9));
    const CMatMatrix43 b(rotation, CMatVector3(3, 3, -1));
    a.Multiply(out, b);
    EXPECT_TRUE(NearVector(a.TransformPoint(b.TransformPoint(p)), out.TransformPoint(p)));
    CMatMatrix43 aliased = a;
    aliased.Multiply(aliased, b);
    EXPECT_TRUE(NearVector(out.TransformPoint(p), aliased.TransformPoint(p), 0.0f));
}

TEST(MatMatrix43, GetRelativeExpressesTheOtherInThisFrame)
{
    const CMatMatrix43 frame(ScaledRotation(1.0f), CMatVector3(10, 0, -4));
    CMatMatrix33 rotation;
    MatMatrix33RotationAboutCoordinateAxis(rotation, 0, -0.3f);
    const CMatMatrix43 other(rotation, CMatVector3(1, 5, 2));
    CMatMatrix43 relative;
    frame.GetRelative(other, relative);
    // The relative transform followed by the frame is the other transform.
    CMatMatrix43 back;
    // Multiply applies its argument first, so this is relative and then frame.
    frame.Multiply(back, relative);
    const CMatVector3 p(0.5f, -2, 7);
    EXPECT_TRUE(NearVector(other.TransformPoint(p), back.TransformPoint(p), 1e-5f));
}

TEST(MatMatrix44, TransposeAndInvert)
{
    const CMatMatrix44 m(2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 4, 0, 5, -1, 2, 1);
    const CMatMatrix44 transposed = m.GetTransposed();
    EXPECT_EQ(1.0f, transposed.m[0][1]);
    EXPECT_EQ(5.0f, transposed.m[0][3]);
    EXPECT_EQ(2.0f, transposed.m[3][1]);

    CMatMatrix44 inverse;
    m.Invert(inverse);
    // Must start at zero because the loop adds four products to each element.
    CMatMatrix44 product = CMatMatrix44::Zero;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k)
                product.m[r][c] += m.m[r][k] * inverse.m[k][c];
        }
    }
    EXPECT_TRUE(NearMatrix(CMatMatrix44::Identity, product, 1e-5f));
    CMatMatrix44 aliased = m;
    aliased.Invert(aliased);
    EXPECT_TRUE(NearMatrix(inverse, aliased, 0.0f));
    EXPECT_TRUE(NearMatrix(CMatMatrix44::Identity, CMatMatrix44(), 0.0f));
    EXPECT_EQ(0.0f, CMatMatrix44::Zero.m[3][3]);
}

TEST(MatRotation, CoordinateAxes)
{
    struct Case {
        const char* name;
        int32_t axis;
        CMatVector3 in, out;
    };
    // The three axes share one sense in cyclic order: x sends y to -z, y sends z to -x and z sends
    // x to -y.
    const Case cases[] = {
        {"z turns x to -y", 2, {1, 0, 0}, {0, -1, 0}},
        {"z turns y to x", 2, {0, 1, 0}, {1, 0, 0}},
        {"x turns y to -z", 0, {0, 1, 0}, {0, 0, -1}},
        {"x turns z to y", 0, {0, 0, 1}, {0, 1, 0}},
        {"y turns x to z", 1, {1, 0, 0}, {0, 0, 1}},
        {"y turns z to -x", 1, {0, 0, 1}, {-1, 0, 0}},
        {"index 3 gives the identity", 3, {1, 2, 3}, {1, 2, 3}},
        {"index -1 gives the identity", -1, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Zeroed so that the identity rows fail if a bad index leaves the matrix untouched.
        CMatMatrix33 m = CMatMatrix33::Zero;
        MatMatrix33RotationAboutCoordinateAxis(m, c.axis, MatHalfPi);
        EXPECT_TRUE(NearVector(c.out, m.TransformVector(c.in), 1e-6f)) << c.name;
    }
}

// The image of (1, 0, 0) shows the order: the x turn leaves it alone, the y turn makes it (cy, 0,
// sy), and the z turn gives (cy cz, -cy sz, sy), which is row 0.
TEST(MatRotation, EulerAnglesApplyXThenYThenZ)
{
    const CMatVector3 angles(0.3f, 0.2f, 0.1f);
    CMatMatrix33 m;
    MatMatrix33FromEulerAngles(m, angles);
    CMatMatrix33 rx;
    CMatMatrix33 ry;
    CMatMatrix33 rz;
    MatMatrix33RotationAboutCoordinateAxis(rx, 0, angles.x);
    MatMatrix33RotationAboutCoordinateAxis(ry, 1, angles.y);
    MatMatrix33RotationAboutCoordinateAxis(rz, 2, angles.z);
    const CMatVector3 v(1, 2, 3);
    EXPECT_TRUE(NearVector(rz.TransformVector(ry.TransformVector(rx.TransformVector(v))), m.TransformVector(v)));
    // Row 0 is (cy cz, -cy sz, sy).
    EXPECT_TRUE(NearVector(CMatVector3(std::cos(0.2f) * std::cos(0.1f), -std::cos(0.2f) * std::sin(0.1f), std::sin(0.2f)),
                           m.row0));
}

TEST(MatRotation, EulerRoundTripsAndPoles)
{
    struct Case {
        CMatVector3 angles;
    };
    // The middle angle stays within half pi of 0 and the others within pi; beyond that, a matrix
    // comes back as a different triple for the same rotation.
    const Case trips[] = {{{0.3f, 0.2f, 0.1f}}, {{-1.0f, 0.5f, 2.0f}}, {{2.5f, -1.2f, -3.0f}}};
    for (const Case& c : trips) {
        CMatMatrix33 m;
        MatMatrix33FromEulerAngles(m, c.angles);
        CMatVector3 back;
        MatMatrix33ToEulerAngles(back, m);
        EXPECT_TRUE(NearVector(c.angles, back, 2e-6f));
    }

    CMatMatrix33 pole;
    // With the middle angle at a quarter turn, the x and z turns are about one line, so no single
    // pair of angles can be recovered; z is expected to be set to 0.
    MatMatrix33FromEulerAngles(pole, CMatVector3(0.3f, MatHalfPi, 0.1f));
    CMatVector3 angles(9, 9, 9);
    MatMatrix33ToEulerAngles(angles, pole);
    EXPECT_NEAR(MatHalfPi, angles.y, 1e-3f);
    EXPECT_EQ(0.0f, angles.z);

    // The pole branches, on matrices whose elements the formulas pick out.
    CMatMatrix33 up(CMatVector3(0, 0.6f, 1), CMatVector3(0.2f, 0.8f, 0), CMatVector3(0, 0, 0));
    MatMatrix33ToEulerAngles(angles, up);
    EXPECT_FLOAT_EQ(MatHalfPi, angles.y);
    EXPECT_FLOAT_EQ(std::atan2(0.6f, 0.8f), angles.x);
    EXPECT_EQ(0.0f, angles.z);
    CMatMatrix33 down(CMatVector3(0, 0.6f, -1), CMatVector3(0.2f, 0.8f, 0), CMatVector3(0, 0, 0));
    MatMatrix33ToEulerAngles(angles, down);
    EXPECT_FLOAT_EQ(-MatHalfPi, angles.y);
    EXPECT_FLOAT_EQ(-std::atan2(0.2f, 0.8f), angles.x);
    EXPECT_EQ(0.0f, angles.z);
    // The pole test is on the angle, not the element: 0.99995 lies above
    // 0.9999, but its arc sine lies below 0.9999 pi/2.
    CMatMatrix33 nearPole(CMatVector3(0, 0.6f, 0.99995f), CMatVector3(0.2f, 0.8f, 0), CMatVector3(0, 0.1f, 0.3f));
    MatMatrix33ToEulerAngles(angles, nearPole);
    EXPECT_FLOAT_EQ(std::asin(0.99995f), angles.y);
    EXPECT_FLOAT_EQ(0.0f, angles.x);
    // The ordinary formulas apply: asin(0.99995) is about 1.5608, below the limit of about 1.5706,
    // so z comes from atan2(-0.6, 0). A pole branch would have set it to 0.
    EXPECT_FLOAT_EQ(-MatHalfPi, angles.z);
}

TEST(MatRotation, AboutAnArbitraryAxis)
{
    CMatMatrix33 about;
    CMatMatrix33 coordinate;
    // For an axis of length 1 both functions must agree, sense of turn included.
    MatMatrix33RotationAboutAxis(about, 0.7f, CMatVector3(0, 0, 1));
    MatMatrix33RotationAboutCoordinateAxis(coordinate, 2, 0.7f);
    EXPECT_TRUE(NearMatrix(coordinate, about, 1e-6f));
    MatMatrix33RotationAboutAxis(about, -0.4f, CMatVector3(0, 1, 0));
    MatMatrix33RotationAboutCoordinateAxis(coordinate, 1, -0.4f);
    EXPECT_TRUE(NearMatrix(coordinate, about, 1e-6f));

    // A third of a turn about the diagonal cycles the axes: x to z.
    const float third = MatTwoPi / 3.0f;
    MatMatrix33RotationAboutAxis(about, third, CMatVector3(1, 1, 1).GetNormalized());
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 1), about.TransformVector(CMatVector3(1, 0, 0))));
    EXPECT_TRUE(NearVector(CMatVector3(1, 0, 0), about.TransformVector(CMatVector3(0, 1, 0))));

    // Only the symmetric part is divided by |axis|^2: a longer axis scales the
    // sine terms.
    MatMatrix33RotationAboutAxis(about, MatHalfPi, CMatVector3(0, 0, 2));
    // With cosine 0 and sine 1, the symmetric z term is 2 * 2 / 4 = 1, while the sine term is the
    // bare axis component, 2.
    EXPECT_TRUE(NearVector(CMatVector3(0, -2, 0), about.row0));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 1), about.row2));
}

TEST(MatRotation, RotateRowsAndVectorsAboutAnAxis)
{
    // Rows are changed in place, and the sense is the opposite of MatMatrix33RotationAboutAxis,
    // which sends x toward -y about z. For a unit axis the same angle therefore gives the inverse
    // turn.
    CMatVector3 r0(1, 0, 0);
    CMatVector3 r1(0, 1, 0);
    CMatVector3 r2(0, 0, 1);
    // The sine term is axis x v: x turns toward y about z.
    MatRotateRowsAboutAxis(CMatVector3(0, 0, 1), r0, r1, r2, MatHalfPi);
    EXPECT_TRUE(NearVector(CMatVector3(0, 1, 0), r0));
    EXPECT_TRUE(NearVector(CMatVector3(-1, 0, 0), r1));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 1), r2));

    r0.Set(1, 0, 0);
    r1.Set(1, 1, 1);
    r2.Set(0, 0, 3);
    MatRotateRowsAboutAxis(CMatVector3(0, 0, 2), r0, r1, r2, MatHalfPi);
    EXPECT_TRUE(NearVector(CMatVector3(0, 2, 0), r0)) << "the cross term keeps the axis length";
    // The cross term (0, 0, 2) x (1, 1, 1) = (-2, 2, 0), plus the part along the axis, (0, 0, 1).
    EXPECT_TRUE(NearVector(CMatVector3(-2, 2, 1), r1));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 3), r2)) << "the part along the axis stays";

    CMatVector3 v(1, 0, 0);
    // Unlike the row version, this one takes the length of the axis out: an axis five long still
    // yields a unit result.
    MatRotateVectorAboutAxis(v, CMatVector3(0, 0, 5), MatHalfPi);
    EXPECT_TRUE(NearVector(CMatVector3(0, 1, 0), v));
    v.Set(1, 2, 3);
    // A third of a turn about the diagonal moves x to y, y to z and z to x.
    MatRotateVectorAboutAxis(v, CMatVector3(1, 1, 1), MatTwoPi / 3.0f);
    EXPECT_TRUE(NearVector(CMatVector3(3, 1, 2), v));
}

TEST(MatRotation, YawPitchConversions)
{
    const CMatVector3 direction = MatVector3FromYawPitch(0.3f, 0.2f);
    EXPECT_TRUE(NearVector(CMatVector3(std::cos(0.2f) * std::cos(0.3f), std::sin(0.2f), std::cos(0.2f) * std::sin(0.3f)),
                           direction));

    struct Case {
        CMatVector3 v;
        float yaw, pitch;
    };
    // The forward formula measures yaw from +x and this one from +z, so a yaw of 0.3 would come
    // back as pi/2 - 0.3, about 1.27. Straight down has no heading, and atan2(0, 0) gives 0. Pitch
    // uses y over the length, so the input need not be a unit vector.
    const Case cases[] = {
        {{1, 2, 3}, std::atan2(1.0f, 3.0f), std::asin(2.0f / std::sqrt(14.0f))},
        // yaw from atan2(x, z): not the inverse of the forward formula.
        {{1, 0, 0}, MatHalfPi, 0.0f},
        {{0, 0, 2}, 0.0f, 0.0f},
        {{0, -4, 0}, 0.0f, -MatHalfPi},
    };
    for (const Case& c : cases) {
        float yaw = 9.0f;
        float pitch = 9.0f;
        MatYawPitchFromVector3(c.v, yaw, pitch);
        EXPECT_FLOAT_EQ(c.yaw, yaw);
        EXPECT_FLOAT_EQ(c.pitch, pitch);
    }
}

TEST(MatRotation, PerpendicularVector)
{
    struct Case {
        CMatVector3 v, perpendicular;
    };
    // The smallest component gives way to 0 and the other two are swapped with one sign flipped,
    // so the dot product cancels exactly: 2 * 3 - 3 * 2 for (1, 2, 3). Dropping the 5 of (0, 0, 5)
    // instead would leave a zero vector. The result is not scaled to length 1.
    const Case cases[] = {
        {{1, 2, 3}, {0, 3, -2}},
        {{3, 2, 1}, {2, -3, 0}},
        {{3, 1, 2}, {-2, 0, 3}},
        {{1, 1, 1}, {1, -1, 0}},
        {{0, 0, 5}, {-5, 0, 0}},
    };
    for (const Case& c : cases) {
        CMatVector3 out;
        MatPerpendicularVector3(c.v, out);
        EXPECT_TRUE(NearVector(c.perpendicular, out, 0.0f));
        EXPECT_EQ(0.0f, out.Dot(c.v));
    }
}

TEST(MatLookAt, FramesFromEyeTargetAndUp)
{
    CMatMatrix43 frame = CMatMatrix43::Identity;
    // The point looked at comes first here and the eye third; MatMatrix43SetLookAt takes the
    // frame, then the eye, then the target. Swapping them would reverse row2 and put the wrong
    // point in row3.
    MatMatrix43LookAt(CMatVector3(10, 0, 0), frame, CMatVector3(0, 0, 0), CMatVector3(0, 1, 0));
    EXPECT_TRUE(NearVector(CMatVector3(1, 0, 0), frame.row2, 0.0f));
    // row0 is up x forward, (0, 1, 0) x (1, 0, 0) = (0, 0, -1), and row1 is forward x row0.
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, -1), frame.row0, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(0, 1, 0), frame.row1, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 0), frame.row3, 0.0f));

    // The up vector is three long, yet the rows must come out with length 1.
    MatMatrix43SetLookAt(frame, CMatVector3(1, 2, 3), CMatVector3(1, 2, 13), CMatVector3(0, 3, 0));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 1), frame.row2));
    EXPECT_TRUE(NearVector(CMatVector3(1, 0, 0), frame.row0));
    EXPECT_TRUE(NearVector(CMatVector3(0, 1, 0), frame.row1));
    EXPECT_TRUE(NearVector(CMatVector3(1, 2, 3), frame.row3, 0.0f));

    // An eye on the target normalises the zero vector to zero.
    MatMatrix43SetLookAt(frame, CMatVector3(1, 1, 1), CMatVector3(1, 1, 1), CMatVector3(0, 1, 0));
    // With row2 zero the two cross products vanish as well, so a caller gets a frame without axes
    // rather than an error.
    EXPECT_TRUE(NearVector(CMatVector3(), frame.row2, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(), frame.row0, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(), frame.row1, 0.0f));
}

TEST(MatProjection, PerspectiveKeepsTheIdentityM33)
{
    // Starting from zero shows that the 1 in m33 is written by the function and not left over.
    CMatMatrix44 m = CMatMatrix44::Zero;
    MatMatrix44PerspectiveFovLH(m, MatHalfPi, 2.0f, 1.0f, 101.0f);
    // yScale = 1 / tan(fov / 4).
    const float yScale = 1.0f / std::tan(MatHalfPi * 0.25f);
    // The depth scale is 101 / (101 - 1) = 1.01, and the offset is that times the near distance 1,
    // negated.
    const CMatMatrix44 expected(yScale / 2.0f, 0, 0, 0, 0, yScale, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 1);
    EXPECT_TRUE(NearMatrix(expected, m, 1e-6f));
    // Left-handed: a point ahead on +z at the near distance has depth 0 (before w).
    const CMatVector4 nearPoint = TimesMatrix(CMatVector4(0, 0, 1, 1), m);
    EXPECT_NEAR(0.0f, nearPoint.z, 1e-6f);
    EXPECT_NEAR(2.0f, nearPoint.w, 1e-6f) << "m33 = 1 adds 1 to w";
}

TEST(MatProjection, FixedOrthographicAndDefault)
{
    CMatMatrix44 m;
    // m starts as the identity here, so the 0 in m33 has to be written. The argument lands in the
    // y scale and the x scale stays 1.
    MatMatrix44PerspectiveFixedRange(m, 2.5f);
    EXPECT_TRUE(NearMatrix(CMatMatrix44(1, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 1.0001199f, 1, 0, 0, -0.060007196f, 0), m, 0.0f));

    // The scales are 2 / 4 = 0.5 for the width, 2 / 2 = 1 for the height and 1 / (11 - 1) = 0.1
    // for the depth, with -1 * 0.1 as the near offset. Depth thus runs from 0 at z = 1 to 1 at z =
    // 11.
    MatMatrix44OrthoLH(m, 4.0f, 2.0f, 1.0f, 11.0f);
    EXPECT_TRUE(NearMatrix(CMatMatrix44(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, -0.1f, 1), m, 1e-7f));
    const CMatVector4 nearCorner = TimesMatrix(CMatVector4(2, -1, 1, 1), m);
    EXPECT_NEAR(1.0f, nearCorner.x, 1e-6f);
    EXPECT_NEAR(-1.0f, nearCorner.y, 1e-6f);
    EXPECT_NEAR(0.0f, nearCorner.z, 1e-6f);
    EXPECT_NEAR(1.0f, TimesMatrix(CMatVector4(0, 0, 11, 1), m).z, 1e-6f);
    CMatMatrix44 same;
    MatMatrix44SetOrthoLH(same, 4.0f, 2.0f, 1.0f, 11.0f);
    EXPECT_TRUE(NearMatrix(m, same, 0.0f));

    MatMatrix44DefaultProjection(m);
    EXPECT_TRUE(NearMatrix(CMatMatrix44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, -1, 0), m, 0.0f));
}

}  // namespace
