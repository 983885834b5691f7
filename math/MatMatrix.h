// Matrices 2x2, 3x3, affine 4x3 and 4x4, rotations, Euler and yaw/pitch
// conversions, look-at frames and left-handed projections (depth 0 to 1).
// Stored row by row; points and vectors are rows multiplied from the left,
// v' = v x M, so the rows of a rotation are the images of the unit axes.
#pragma once

#include "math/MatVector.h"

class CMatMatrix22 {
public:
    static const CMatMatrix22 Identity;
    static const CMatMatrix22 Zero;

    constexpr CMatMatrix22() : m00(1.0f), m01(0.0f), m10(0.0f), m11(1.0f) {}
    constexpr CMatMatrix22(float m00, float m01, float m10, float m11) : m00(m00), m01(m01), m10(m10), m11(m11) {}

    // (v.x m00 + v.y m10, v.x m01 + v.y m11)
    CMatVector2 TransformVector(const CMatVector2& v) const
    {
        return CMatVector2(v.x * m00 + v.y * m10, v.x * m01 + v.y * m11);
    }

    float m00;
    float m01;
    float m10;
    float m11;
};

inline constexpr CMatMatrix22 CMatMatrix22::Identity{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr CMatMatrix22 CMatMatrix22::Zero{0.0f, 0.0f, 0.0f, 0.0f};

class CMatMatrix33 {
public:
    static const CMatMatrix33 Identity;
    static const CMatMatrix33 Zero;

    constexpr CMatMatrix33() : row0(1.0f, 0.0f, 0.0f), row1(0.0f, 1.0f, 0.0f), row2(0.0f, 0.0f, 1.0f) {}
    constexpr CMatMatrix33(const CMatVector3& row0, const CMatVector3& row1, const CMatVector3& row2)
        : row0(row0), row1(row1), row2(row2)
    {
    }

    CMatMatrix33& Assign(const CMatMatrix33& other)
    {
        *this = other;
        return *this;
    }
    CMatMatrix33 GetTransposed() const
    {
        return CMatMatrix33(CMatVector3(row0.x, row1.x, row2.x), CMatVector3(row0.y, row1.y, row2.y),
                            CMatVector3(row0.z, row1.z, row2.z));
    }

    // v.x row0 + v.y row1 + v.z row2
    CMatVector3 TransformVector(const CMatVector3& v) const
    {
        return CMatVector3(v.x * row0.x + v.y * row1.x + v.z * row2.x, v.x * row0.y + v.y * row1.y + v.z * row2.y,
                           v.x * row0.z + v.y * row1.z + v.z * row2.z);
    }
    // Component i = (v . row_i) / |row0|^2: exact only for a rotation with
    // one uniform scale, which is how it is used.
    CMatVector3 InverseTransformVector(const CMatVector3& v) const
    {
        const float inverseScale = 1.0f / row0.Dot(row0);
        return CMatVector3(v.Dot(row0) * inverseScale, v.Dot(row1) * inverseScale, v.Dot(row2) * inverseScale);
    }

    CMatVector3 row0;
    CMatVector3 row1;
    CMatVector3 row2;
};

inline constexpr CMatMatrix33 CMatMatrix33::Identity{};
inline constexpr CMatMatrix33 CMatMatrix33::Zero{CMatVector3(), CMatVector3(), CMatVector3()};

inline CMatVector3& MatMatrix33TransformVector(CMatVector3& out, const CMatVector3& v, const CMatMatrix33& m)
{
    out = m.TransformVector(v);
    return out;
}

// A diagonal matrix.
void MatMatrix33Scaling(CMatMatrix33& out, float sx, float sy, float sz);
// out = a x b: a applied first, then b. out may be a or b.
void MatMatrix33Multiply(CMatMatrix33& out, const CMatMatrix33& a, const CMatMatrix33& b);

// An affine transform p' = p x R + t: rotation rows row0 to row2, translation row3.
class CMatMatrix43 {
public:
    static const CMatMatrix43 Identity;

    constexpr CMatMatrix43() : row0(1.0f, 0.0f, 0.0f), row1(0.0f, 1.0f, 0.0f), row2(0.0f, 0.0f, 1.0f), row3() {}
    constexpr CMatMatrix43(const CMatMatrix33& rotation, const CMatVector3& translation)
        : row0(rotation.row0), row1(rotation.row1), row2(rotation.row2), row3(translation)
    {
    }
    constexpr CMatMatrix43(const CMatVector3& row0, const CMatVector3& row1, const CMatVector3& row2,
                           const CMatVector3& row3)
        : row0(row0), row1(row1), row2(row2), row3(row3)
    {
    }

    CMatMatrix43& Assign(const CMatMatrix43& other)
    {
        *this = other;
        return *this;
    }
    CMatMatrix43& SetIdentity()
    {
        *this = CMatMatrix43();
        return *this;
    }
    CMatMatrix33 GetRotation() const { return CMatMatrix33(row0, row1, row2); }

    CMatVector3 TransformPoint(const CMatVector3& p) const
    {
        return CMatVector3(p.x * row0.x + p.y * row1.x + p.z * row2.x + row3.x,
                           p.x * row0.y + p.y * row1.y + p.z * row2.y + row3.y,
                           p.x * row0.z + p.y * row1.z + p.z * row2.z + row3.z);
    }
    // Component i = ((p - row3) . row_i) / |row0|^2 (rotation with uniform scale).
    CMatVector3 InverseTransformPoint(const CMatVector3& p) const
    {
        return GetRotation().InverseTransformVector(CMatVector3(p.x - row3.x, p.y - row3.y, p.z - row3.z));
    }

    // out = other x this: a point is moved by other first, then by this.
    // out may be this or other.
    void Multiply(CMatMatrix43& out, const CMatMatrix43& other) const;
    // other expressed in this transform's frame.
    void GetRelative(const CMatMatrix43& other, CMatMatrix43& out) const;

    CMatVector3 row0;
    CMatVector3 row1;
    CMatVector3 row2;
    CMatVector3 row3;
};

inline constexpr CMatMatrix43 CMatMatrix43::Identity{};

// 16 floats, row by row: m[row][column].
class CMatMatrix44 {
public:
    static const CMatMatrix44 Identity;
    static const CMatMatrix44 Zero;

    constexpr CMatMatrix44() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}
    constexpr CMatMatrix44(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                           float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }

    CMatMatrix44 GetTransposed() const;
    // The general inverse by cofactors; a singular matrix gives non-finite
    // values. out may be this.
    void Invert(CMatMatrix44& out) const;
    // Expanded by cofactors along row 0.
    float GetDeterminant() const;

    float m[4][4];
};

inline constexpr CMatMatrix44 CMatMatrix44::Identity{};
inline constexpr CMatMatrix44 CMatMatrix44::Zero{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Rows (row_i, 0) for the rotation and (translation, 1).
void MatMatrix43ToMatrix44(const CMatMatrix43& m, CMatMatrix44& out);
// The inverse of a transform whose rows are orthogonal with one uniform scale.
void MatMatrix43InvertOrthogonal(const CMatMatrix43& m, CMatMatrix43& out);

// Rows (c, -s), (s, c).
CMatMatrix22 MatMatrix22Rotation(float angle);
// Axis index 0 x, 1 y, 2 z; any other index gives the identity.
void MatMatrix33RotationAboutCoordinateAxis(CMatMatrix33& out, int32_t axis, float angle);
// Rx(angles.x) x Ry(angles.y) x Rz(angles.z): the x rotation applies first.
void MatMatrix33FromEulerAngles(CMatMatrix33& out, const CMatVector3& angles);
// Only the symmetric part is divided by |axis|^2, so a unit axis gives a rotation.
void MatMatrix33RotationAboutAxis(CMatMatrix33& out, float angle, const CMatVector3& axis);
// Each row v becomes c v + (1 - c) p + s (axis x v), p = axis (v . axis) / |axis|^2.
void MatRotateRowsAboutAxis(const CMatVector3& axis, CMatVector3& row0, CMatVector3& row1, CMatVector3& row2,
                            float angle);
// The same rotation for one vector, in place, about the axis's direction
// (its length does not matter).
CMatVector3& MatRotateVectorAboutAxis(CMatVector3& v, const CMatVector3& axis, float angle);
// The inverse of MatMatrix33FromEulerAngles away from y = +-pi/2; near the
// poles (|y| at least 0.9999 pi/2) z is 0.
void MatMatrix33ToEulerAngles(CMatVector3& out, const CMatMatrix33& m);

// (cos pitch cos yaw, sin pitch, cos pitch sin yaw)
CMatVector3 MatVector3FromYawPitch(float yaw, float pitch);
// yaw = atan2(v.x, v.z), pitch = asin(v.y / |v|): not the exact inverse of
// MatVector3FromYawPitch for every yaw; both are used as they are.
void MatYawPitchFromVector3(const CMatVector3& v, float& yaw, float& pitch);
// A vector perpendicular to v, chosen by its smallest squared component.
void MatPerpendicularVector3(const CMatVector3& v, CMatVector3& out);

// row2 = normalised (target - eye), row0 = normalised (up x row2),
// row1 = row2 x row0, row3 = eye; a zero-length vector normalises to zero.
void MatMatrix43LookAt(const CMatVector3& target, CMatMatrix43& out, const CMatVector3& eye, const CMatVector3& up);
void MatMatrix43SetLookAt(CMatMatrix43& out, const CMatVector3& eye, const CMatVector3& target, const CMatVector3& up);

// Left-handed, depth 0 to 1. yScale = 1 / tan(fov / 4) (a quarter of the
// angle, kept as the game uses it); m33 keeps the identity's 1, not the
// usual 0, so a point's w is z + 1.
void MatMatrix44PerspectiveFovLH(CMatMatrix44& out, float fov, float aspect, float zNear, float zFar);
// A fixed depth range of about 0.06 to 500.
void MatMatrix44PerspectiveFixedRange(CMatMatrix44& out, float yScale);
void MatMatrix44OrthoLH(CMatMatrix44& out, float width, float height, float zNear, float zFar);
inline void MatMatrix44SetOrthoLH(CMatMatrix44& out, float width, float height, float zNear, float zFar)
{
    MatMatrix44OrthoLH(out, width, height, zNear, zFar);
}
// Rows (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 0.5, 1), (0, 0, -1, 0).
void MatMatrix44DefaultProjection(CMatMatrix44& out);
