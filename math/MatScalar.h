// Scalar math: the shared angle constants, clamping and interpolation,
// rounding, the C library's functions rounded back to float, angle wrapping
// and easing curves. Angles are radians; headings wrap into [-pi, pi).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

inline constexpr float MatPi = 3.14159265358979323846f;
inline constexpr float MatHalfPi = 1.57079632679489661923f;
inline constexpr float MatTwoPi = 6.28318530717958647692f;

// The largest finite float; searches for a nearest hit start from it.
inline float MatFloatMax()
{
    return FLT_MAX;
}

// min when min > value, else max when max < value, else value (a NaN stays).
inline float MatClamp(float value, float min, float max)
{
    return min > value ? min : (max < value ? max : value);
}

// Ties give the second argument, which shows with -0.0 and +0.0.
inline float MatMin(float a, float b)
{
    return b > a ? a : b;
}

inline float MatMax(float a, float b)
{
    return b < a ? a : b;
}

// a when a > b, else b: hands back the reference itself.
inline float& MatMaxRef(float& a, float& b)
{
    return a > b ? a : b;
}

inline const float& MatMaxRef(const float& a, const float& b)
{
    return a > b ? a : b;
}

inline float MatLerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

inline float MatAbs(float x)
{
    return std::fabs(x);
}

inline float MatAbsValue(float x)
{
    return std::fabs(x);
}

// Keeps -0.0 as -0.0.
inline float MatAbsByCompare(float x)
{
    return x >= 0.0f ? x : -x;
}

int32_t MatAbsInt(int32_t value);

inline float MatSqrt(float x)
{
    return float(std::sqrt(double(x)));
}

inline float MatSqrtValue(float x)
{
    return float(std::sqrt(double(x)));
}

inline float MatCeil(float x)
{
    return std::ceil(x);
}

inline float MatCeilValue(float x)
{
    return std::ceil(x);
}

inline float MatFloor(float x)
{
    return std::floor(x);
}

int32_t MatCeilToInt(float x);
// The floor except within 1.2e-7 below an integer, where it gives that integer.
int32_t MatFloorToInt(float x);
// Truncates, then adds 1 when the dropped part is at least 0.5: 2.5 -> 3, -2.5 -> -2.
int32_t MatRoundToInt(float x);

float MatSin(float x);
float MatCos(float x);
// MatSin and MatCos of x, their values exactly, for about the price of one.
void MatSinCos(float x, float& sine, float& cosine);
float MatCosValue(float x);
float MatTan(float x);
float MatTanValue(float x);
float MatAsin(float x);
float MatAcos(float x);
float MatAtan2(float y, float x);
float MatAtan2Value(float y, float x);
float MatFmod(float x, float y);

inline float MatDegreesToRadians(float degrees)
{
    return degrees * MatPi / 180.0f;
}

// x - 2pi * floor(x / 2pi + 0.5): into [-pi, pi), pi itself giving -pi.
float MatWrapAngle(float angle);
// wrap(a) - wrap(b), brought back into [-pi, pi).
float MatAngleDifference(float a, float b);
// Moves current toward target by the fraction t along the shorter way round.
float MatInterpolateAngle(float target, float current, float t);

struct SMatEaseCurve {
    int32_t type;  // 1 power, 2 inverse power, 3 sine, 4 sine to a power, else linear
    float exponent;
};

float MatEvaluateEaseCurve(const SMatEaseCurve& curve, float t);
