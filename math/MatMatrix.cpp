/*
 * Builds, combines, inverts and takes apart matrices for rotations, Euler angles, look-at frames
 * and projections. Vectors act as rows: a transform's translation sits in its last row, and the
 * left factor of a product applies first. Products and inverses are finished in a local before out
 * is written, so out may be one of the inputs. Divisions are made without a test, so callers must
 * pass invertible matrices, axes that are not zero and separate eye and target points.
 */
#include "math/MatMatrix.h"

void MatMatrix33Scaling(CMatMatrix33& out, float sx, float sy, float sz)
{
    out.row0.Set(sx, 0.0f, 0.0f);
    out.row1.Set(0.0f, sy, 0.0f);
    out.row2.Set(0.0f, 0.0f, sz);
}

void MatMatrix33Multiply(CMatMatrix33& out, const CMatMatrix33& a, const CMatMatrix33& b)
{
    // Each row of a * b is that row of a sent through b, so a vector meets a first and b second.
    const CMatMatrix33 product(b.TransformVector(a.row0), b.TransformVector(a.row1), b.TransformVector(a.row2));
    out = product;
}

// The result applies other first and then this. With no rotation, a translation of (0, 2, 0) in
// other and (1, 0, 0) in this gives (1, 2, 0).
void CMatMatrix43::Multiply(CMatMatrix43& out, const CMatMatrix43& other) const
{
    const CMatMatrix33 rotation = GetRotation();
    const CMatVector3 t = rotation.TransformVector(other.row3);
    const CMatMatrix43 product(rotation.TransformVector(other.row0), rotation.TransformVector(other.row1),
                               rotation.TransformVector(other.row2), CMatVector3(t.x + row3.x, t.y + row3.y, t.z + row3.z));
    out = product;
}

// Expresses other in this transform's own frame: its axes go back through the rotation alone,
// while its origin also has this translation taken off.
void CMatMatrix43::GetRelative(const CMatMatrix43& other, CMatMatrix43& out) const
{
    const CMatMatrix33 rotation = GetRotation();
    const CMatMatrix43 relative(rotation.InverseTransformVector(other.row0), rotation.InverseTransformVector(other.row1),
                                rotation.InverseTransformVector(other.row2), InverseTransformPoint(other.row3));
    out = relative;
}

CMatMatrix44 CMatMatrix44::GetTransposed() const
{
    CMatMatrix44 out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            out.m[c][r] = m[r][c];
    }
    return out;
}

// Works out the signed 3x3 cofactors, already transposed, and divides them by the determinant. A
// singular matrix gives values that are not finite, so callers who cannot rule that out should
// check GetDeterminant first.
void CMatMatrix44::Invert(CMatMatrix44& out) const
{
    const float* a = &m[0][0];
    // a points into this matrix, so results gather here; writing them straight to out would spoil
    // the inputs when out is the same matrix.
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // Row 0 times the first column of cofactors is the determinant, so the finished entries are
    // used again here.
    const float inverseDeterminant = 1.0f / (a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12]);
    for (int i = 0; i < 16; ++i)
        out.m[i / 4][i % 4] = inv[i] * inverseDeterminant;
}

void MatMatrix43ToMatrix44(const CMatMatrix43& m, CMatMatrix44& out)
{
    // The last column 0, 0, 0, 1 leaves w at 1 for points and at 0 for directions, which therefore
    // ignore the translation row.
    out = CMatMatrix44(m.row0.x, m.row0.y, m.row0.z, 0.0f, m.row1.x, m.row1.y, m.row1.z, 0.0f, m.row2.x, m.row2.y,
                       m.row2.z, 0.0f, m.row3.x, m.row3.y, m.row3.z, 1.0f);
}

// Holds only for perpendicular rows of equal length, since row 0 alone supplies the scale. The
// transpose times 1 / length^2 is then the inverse: scale 2 with translation (4, 0, 0) gives k =
// 0.25, scale 0.5 and translation -4 * 2 * 0.25 = -2, which takes the point 4 back to 0.
void MatMatrix43InvertOrthogonal(const CMatMatrix43& m, CMatMatrix43& out)
{
    const float k = 1.0f / m.row0.Dot(m.row0);
    const CMatVector3& t = m.row3;
    const CMatMatrix43 inverse(CMatVector3(m.row0.x * k, m.row1.x * k, m.row2.x * k),
                               CMatVector3(m.row0.y * k, m.row1.y * k, m.row2.y * k),
                               CMatVector3(m.row0.z * k, m.row1.z * k, m.row2.z * k),
                               CMatVector3(-t.Dot(m.row0) * k, -t.Dot(m.row1) * k, -t.Dot(m.row2) * k));
    out = inverse;
}

CMatMatrix22 MatMatrix22Rotation(float angle)
{
    const float s = MatSin(angle);
    const float c = MatCos(angle);
    return CMatMatrix22(c, -s, s, c);
}

// The sine signs match MatMatrix33RotationAboutAxis for the unit axes. An axis outside 0 to 2
// gives the identity.
void MatMatrix33RotationAboutCoordinateAxis(CMatMatrix33& out, int32_t axis, float angle)
{
    const float s = MatSin(angle);
    const float c = MatCos(angle);
    switch (axis) {
    case 0:
        out = CMatMatrix33(CMatVector3(1, 0, 0), CMatVector3(0, c, -s), CMatVector3(0, s, c));
        break;
    case 1:
        out = CMatMatrix33(CMatVector3(c, 0, s), CMatVector3(0, 1, 0), CMatVector3(-s, 0, c));
        break;
    case 2:
        out = CMatMatrix33(CMatVector3(c, -s, 0), CMatVector3(s, c, 0), CMatVector3(0, 0, 1));
        break;
    default:
        out = CMatMatrix33::Identity;
        break;
    }
}

void MatMatrix33FromEulerAngles(CMatMatrix33& out, const CMatVector3& angles)
{
    CMatMatrix33 rx;
    CMatMatrix33 ry;
    CMatMatrix33 rz;
    MatMatrix33RotationAboutCoordinateAxis(rx, 0, angles.x);
    MatMatrix33RotationAboutCoordinateAxis(ry, 1, angles.y);
    MatMatrix33RotationAboutCoordinateAxis(rz, 2, angles.z);
    CMatMatrix33 xy;
    // The product is x, then y, then z. MatMatrix33ToEulerAngles reads its elements by this order,
    // so the two must change together.
    MatMatrix33Multiply(xy, rx, ry);
    MatMatrix33Multiply(out, xy, rz);
}

// Expects an axis of unit length: the (1 - c) terms divide by its squared length, but the sine
// terms take the components as they are.
void MatMatrix33RotationAboutAxis(CMatMatrix33& out, float angle, const CMatVector3& axis)
{
    const float s = MatSin(angle);
    const float c = MatCos(angle);
    const float d = (1.0f - c) / axis.Dot(axis);
    const float ax = axis.x;
    const float ay = axis.y;
    const float az = axis.z;
    out = CMatMatrix33(CMatVector3(c + ax * ax * d, ax * ay * d - az * s, ax * az * d + ay * s),
                       CMatVector3(ax * ay * d + az * s, c + ay * ay * d, ay * az * d - ax * s),
                       CMatVector3(ax * az * d - ay * s, ay * az * d + ax * s, c + az * az * d));
}

namespace {

// Keeps the part of v along the axis and turns the rest, using the cross product for the sideways
// part. About z, (1, 0, 0) becomes (c, s, 0), whereas row 0 of the matrix builders is (c, -s, 0):
// turning the rows of an identity gives the transpose of their matrix.
void RotateAboutAxis(CMatVector3& v, const CMatVector3& axis, float inverseAxisLength2, float s, float c)
{
    const float along = v.Dot(axis) * inverseAxisLength2;
    const CMatVector3 cross = axis.Cross(v);
    const float k = 1.0f - c;
    v.Set(c * v.x + k * axis.x * along + s * cross.x, c * v.y + k * axis.y * along + s * cross.y,
          c * v.z + k * axis.z * along + s * cross.z);
}

}  // namespace

// Turns the three rows in place with one sine and cosine. The axis should have unit length,
// because the cross product in the helper is not divided by it.
void MatRotateRowsAboutAxis(const CMatVector3& axis, CMatVector3& row0, CMatVector3& row1, CMatVector3& row2,
                            float angle)
{
    const float s = MatSin(angle);
    const float c = MatCos(angle);
    const float inverseAxisLength2 = 1.0f / axis.Dot(axis);
    RotateAboutAxis(row0, axis, inverseAxisLength2, s, c);
    RotateAboutAxis(row1, axis, inverseAxisLength2, s, c);
    RotateAboutAxis(row2, axis, inverseAxisLength2, s, c);
}

CMatVector3& MatRotateVectorAboutAxis(CMatVector3& v, const CMatVector3& axis, float angle)
{
    // The axis need not be of unit length: this one is a true rotation.
    RotateAboutAxis(v, axis.GetNormalized(), 1.0f, MatSin(angle), MatCos(angle));
    return v;
}

void MatMatrix33ToEulerAngles(CMatVector3& out, const CMatMatrix33& m)
{
    // Rounding can push a unit element a hair past 1, where asin has no value.
    const float y = MatAsin(MatClamp(m.row0.z, -1.0f, 1.0f));
    // The pole begins at 0.9999 of a quarter turn, about 89.99 degrees. There the cosine of y
    // nears 0 and with it both arguments of the x and z arctangents, so the two turns can no
    // longer be told apart and z is reported as 0.
    const float pole = 0.9999f * MatHalfPi;
    if (y > -pole && y < pole)
        out.Set(MatAtan2(-m.row1.z, m.row2.z), y, MatAtan2(-m.row0.y, m.row0.x));
    else if (y >= pole)
        out.Set(MatAtan2(m.row0.y, m.row1.y), y, 0.0f);
    else
        out.Set(-MatAtan2(m.row1.x, m.row1.y), y, 0.0f);
}

// Yaw runs from +x towards +z, so yaw 0 and pitch 0 give (1, 0, 0). The result has unit length
// because cosPitch scales the horizontal part.
CMatVector3 MatVector3FromYawPitch(float yaw, float pitch)
{
    float sinPitch = 0.0f, cosPitch = 0.0f, sinYaw = 0.0f, cosYaw = 0.0f;
    MatSinCos(pitch, sinPitch, cosPitch);
    MatSinCos(yaw, sinYaw, cosYaw);
    return CMatVector3(cosPitch * cosYaw, sinPitch, cosPitch * sinYaw);
}

// Yaw is measured here from +z towards +x, so (0, 0, 1) gives 0 and (1, 0, 0) a quarter turn. v
// need not be of unit length, but must not be zero.
void MatYawPitchFromVector3(const CMatVector3& v, float& yaw, float& pitch)
{
    yaw = MatAtan2(v.x, v.z);
    pitch = MatAsin(v.y / v.Length());
}

// Zeroes the smallest component and swaps the other two with one sign changed, so the dot product
// cancels. Leaving out the smallest keeps the result away from zero for any v that is not zero.
// (0, 0, 1) gives (-1, 0, 0). The result is not normalized.
void MatPerpendicularVector3(const CMatVector3& v, CMatVector3& out)
{
    const float x2 = v.x * v.x;
    const float y2 = v.y * v.y;
    const float z2 = v.z * v.z;
    if (z2 <= MatMin(x2, y2))
        out.Set(v.y, -v.x, 0.0f);
    else if (y2 > x2)
        out.Set(0.0f, v.z, -v.y);
    else
        out.Set(-v.z, 0.0f, v.x);
}

// Rows are right, up, forward and eye, so this places an object or camera in the world; a view
// matrix would be its inverse. Looking from zero to (0, 0, 5) with up (0, 1, 0) gives the
// identity.
void MatMatrix43LookAt(const CMatVector3& target, CMatMatrix43& out, const CMatVector3& eye, const CMatVector3& up)
{
    const CMatVector3 forward = CMatVector3(target.x - eye.x, target.y - eye.y, target.z - eye.z).GetNormalized();
    // up only has to lean away from forward. When the two are parallel the cross product is zero
    // and there is no right axis to normalize.
    const CMatVector3 right = up.Cross(forward).GetNormalized();
    out.row2 = forward;
    out.row0 = right;
    // forward and right are perpendicular unit vectors, so this is of unit length already, and it
    // replaces a tilted up by a square one.
    out.row1 = forward.Cross(right);
    out.row3 = eye;
}

// Takes eye before target, the reverse of MatMatrix43LookAt. The vectors must not be rows of out,
// which is reset before they are read.
void MatMatrix43SetLookAt(CMatMatrix43& out, const CMatVector3& eye, const CMatVector3& target, const CMatVector3& up)
{
    out.SetIdentity();
    MatMatrix43LookAt(target, out, eye, up);
}

void MatMatrix44PerspectiveFovLH(CMatMatrix44& out, float fov, float aspect, float zNear, float zFar)
{
    out = CMatMatrix44::Identity;
    const float yScale = 1.0f / MatTan(fov * 0.5f * 0.5f);
    out.m[0][0] = yScale / aspect;
    out.m[1][1] = yScale;
    out.m[2][2] = zFar / (zFar - zNear);
    out.m[2][3] = 1.0f;
    out.m[3][2] = -zNear * out.m[2][2];
}

// w becomes z, so depth after the divide is 1.0001199 - 0.060007196 / z: 0 at z = 0.06 and 1 at
// about z = 500. x is not scaled, so yScale has to carry the aspect ratio.
void MatMatrix44PerspectiveFixedRange(CMatMatrix44& out, float yScale)
{
    out = CMatMatrix44(1, 0, 0, 0, 0, yScale, 0, 0, 0, 0, 1.0001199f, 1, 0, 0, -0.060007196f, 0);
}

// w stays 1, so depth is linear in z. With zNear 1 and zFar 5 it is 0.25 * z - 0.25, which gives 0
// at 1 and 1 at 5. width, height and the depth range must not be zero.
void MatMatrix44OrthoLH(CMatMatrix44& out, float width, float height, float zNear, float zFar)
{
    out = CMatMatrix44(2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 1.0f / (zFar - zNear), 0, 0, 0,
                       zNear / (zNear - zFar), 1);
}

void MatMatrix44DefaultProjection(CMatMatrix44& out)
{
    out = CMatMatrix44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, -1, 0);
}

// Expands along row 0 with alternating signs, the same value Invert divides by.
float CMatMatrix44::GetDeterminant() const
{
    // The 3x3 determinant of rows 1 to 3 without column skip.
    auto minor = [this](int skip) {
        // Lists the kept columns in rising order, which the signs depend on: skip 1 gives 0, 2, 3.
        int c[3];
        for (int i = 0, k = 0; i < 4; ++i) {
            if (i != skip)
                c[k++] = i;
        }
        return m[1][c[0]] * (m[2][c[1]] * m[3][c[2]] - m[2][c[2]] * m[3][c[1]]) -
               m[1][c[1]] * (m[2][c[0]] * m[3][c[2]] - m[2][c[2]] * m[3][c[0]]) +
               m[1][c[2]] * (m[2][c[0]] * m[3][c[1]] - m[2][c[1]] * m[3][c[0]]);
    };
    return m[0][0] * minor(0) - m[0][1] * minor(1) + m[0][2] * minor(2) - m[0][3] * minor(3);
}
