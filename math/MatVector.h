// The 2-, 3- and 4-component float vectors. Plain values: operations either
// return a new value or write an output argument (which may be the vector
// itself); all arithmetic is single precision.
#pragma once

#include "math/MatScalar.h"

class CMatVector2 {
public:
    constexpr CMatVector2() : x(0.0f), y(0.0f) {}
    constexpr CMatVector2(float x, float y) : x(x), y(y) {}

    CMatVector2& Set(float newX, float newY)
    {
        x = newX;
        y = newY;
        return *this;
    }
    CMatVector2& Assign(const CMatVector2& other) { return Set(other.x, other.y); }
    CMatVector2& Clear() { return Set(0.0f, 0.0f); }

    // out = this + v, out = this - v
    CMatVector2& Add(const CMatVector2& v, CMatVector2& out) const { return out.Set(x + v.x, y + v.y); }
    CMatVector2& Subtract(const CMatVector2& v, CMatVector2& out) const { return out.Set(x - v.x, y - v.y); }
    CMatVector2& AddInPlace(const CMatVector2& v) { return Set(x + v.x, y + v.y); }
    CMatVector2& SubtractInPlace(const CMatVector2& v) { return Set(x - v.x, y - v.y); }
    CMatVector2& ScaleInPlace(float s) { return Set(x * s, y * s); }

    float Length() const { return MatSqrt(x * x + y * y); }
    // A zero vector gives non-finite components; callers do not pass one.
    CMatVector2& Normalize()
    {
        const float length = Length();
        return Set(x / length, y / length);
    }

    float x;
    float y;
};

// out = v * s
inline CMatVector2& MatScaleVector2(CMatVector2& out, const CMatVector2& v, float s)
{
    return out.Set(v.x * s, v.y * s);
}

// v * (1 / s)
inline CMatVector2 MatVector2DivScalar(const CMatVector2& v, float s)
{
    const float inverse = 1.0f / s;
    return CMatVector2(v.x * inverse, v.y * inverse);
}

inline CMatVector2 MatVector2Lerp(const CMatVector2& a, const CMatVector2& b, float t)
{
    return CMatVector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

class CMatVector3 {
public:
    static const CMatVector3 Zero;
    static const CMatVector3 UnitX;
    static const CMatVector3 UnitY;  // up
    static const CMatVector3 UnitZ;

    constexpr CMatVector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr CMatVector3(float x, float y, float z) : x(x), y(y), z(z) {}

    CMatVector3& Set(float newX, float newY, float newZ)
    {
        x = newX;
        y = newY;
        z = newZ;
        return *this;
    }
    CMatVector3& SetZero() { return Set(0.0f, 0.0f, 0.0f); }
    CMatVector3& Assign(const CMatVector3& other) { return Set(other.x, other.y, other.z); }

    // out = this + v, this - v, this * s, -this
    CMatVector3& Add(const CMatVector3& v, CMatVector3& out) const { return out.Set(x + v.x, y + v.y, z + v.z); }
    CMatVector3& Subtract(const CMatVector3& v, CMatVector3& out) const { return out.Set(x - v.x, y - v.y, z - v.z); }
    CMatVector3& Scale(float s, CMatVector3& out) const { return out.Set(x * s, y * s, z * s); }
    CMatVector3& Negate(CMatVector3& out) const { return out.Set(-x, -y, -z); }

    float Dot(const CMatVector3& v) const { return x * v.x + y * v.y + z * v.z; }
    // this x v
    CMatVector3 Cross(const CMatVector3& v) const
    {
        return CMatVector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    float Length() const { return MatSqrt(Dot(*this)); }
    // this / |this|; the zero vector stays zero.
    CMatVector3 GetNormalized() const
    {
        const float length = Length();
        if (length == 0.0f)
            return CMatVector3();
        return CMatVector3(x / length, y / length, z / length);
    }
    float Distance(const CMatVector3& other) const
    {
        return CMatVector3(x - other.x, y - other.y, z - other.z).Length();
    }

    // Component-wise maximum and minimum; other wins a tie.
    CMatVector3& GetMaximum(CMatVector3& out, const CMatVector3& other) const
    {
        return out.Set(x > other.x ? x : other.x, y > other.y ? y : other.y, z > other.z ? z : other.z);
    }
    CMatVector3& Maximize(const CMatVector3& other) { return GetMaximum(*this, other); }
    CMatVector3& GetMinimum(CMatVector3& out, const CMatVector3& other) const
    {
        return out.Set(x < other.x ? x : other.x, y < other.y ? y : other.y, z < other.z ? z : other.z);
    }
    CMatVector3& Minimize(const CMatVector3& other) { return GetMinimum(*this, other); }
    CMatVector3& Average(const CMatVector3& other)
    {
        return Set((x + other.x) * 0.5f, (y + other.y) * 0.5f, (z + other.z) * 0.5f);
    }
    // Divides by |x + y + z|; a zero sum leaves the value as it is.
    CMatVector3& NormalizeSum()
    {
        const float s = MatAbs(x + y + z);
        if (s != 0.0f)
            Set(x / s, y / s, z / s);
        return *this;
    }
    // Each component wrapped into [-pi, pi).
    CMatVector3& WrapAngles() { return Set(MatWrapAngle(x), MatWrapAngle(y), MatWrapAngle(z)); }

    float x;
    float y;
    float z;
};

inline constexpr CMatVector3 CMatVector3::Zero{0.0f, 0.0f, 0.0f};
inline constexpr CMatVector3 CMatVector3::UnitX{1.0f, 0.0f, 0.0f};
inline constexpr CMatVector3 CMatVector3::UnitY{0.0f, 1.0f, 0.0f};
inline constexpr CMatVector3 CMatVector3::UnitZ{0.0f, 0.0f, 1.0f};

// A null target does nothing.
inline void MatCopyVector3(CMatVector3* target, const CMatVector3& source)
{
    if (target)
        target->Assign(source);
}

// out = v * s
inline CMatVector3& MatScaleVector3(CMatVector3& out, const CMatVector3& v, float s)
{
    return out.Set(v.x * s, v.y * s, v.z * s);
}

inline CMatVector3 MatMultiplyVector3(const CMatVector3& v, float s)
{
    return CMatVector3(v.x * s, v.y * s, v.z * s);
}

// out = a + (b - a) * t, per component
inline CMatVector3& MatVector3Lerp(CMatVector3& out, const CMatVector3& a, const CMatVector3& b, float t)
{
    return out.Set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// Also a record of four floats: colours with alpha, planes, spheres.
class CMatVector4 {
public:
    // Not initialised.
    CMatVector4() = default;
    constexpr CMatVector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    CMatVector4& Set(float newX, float newY, float newZ, float newW)
    {
        x = newX;
        y = newY;
        z = newZ;
        w = newW;
        return *this;
    }
    CMatVector4& Assign(const CMatVector4& other) { return Set(other.x, other.y, other.z, other.w); }
    CMatVector4& CopyFrom(const float values[4]) { return Set(values[0], values[1], values[2], values[3]); }
    CMatVector4& SetFromVector3(const CMatVector3& v, float newW) { return Set(v.x, v.y, v.z, newW); }
    // A direction: w = 0.
    CMatVector4& SetFromDirection(const CMatVector3& v) { return Set(v.x, v.y, v.z, 0.0f); }
    CMatVector3 GetXYZ() const { return CMatVector3(x, y, z); }

    float x;
    float y;
    float z;
    float w;
};

inline CMatVector4& MatVector4FromVector3(CMatVector4& out, const CMatVector3& v, float w)
{
    return out.SetFromVector3(v, w);
}

// out = a + b
inline CMatVector4& MatAddVector4(CMatVector4& out, const CMatVector4& a, const CMatVector4& b)
{
    return out.Set(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

// out = b - a (the second argument minus the first)
inline CMatVector4& MatSubtractVector4(CMatVector4& out, const CMatVector4& a, const CMatVector4& b)
{
    return out.Set(b.x - a.x, b.y - a.y, b.z - a.z, b.w - a.w);
}

inline CMatVector4& MatNegateVector4(CMatVector4& out, const CMatVector4& v)
{
    return out.Set(-v.x, -v.y, -v.z, -v.w);
}

// (x/w, y/w, z/w)
inline CMatVector3 MatDivideByW(const CMatVector4& v)
{
    return CMatVector3(v.x / v.w, v.y / v.w, v.z / v.w);
}
