#include "math/MatScalar.h"

int32_t MatAbsInt(int32_t value)
{
    // The most negative value stays as it is instead of overflowing.
    return value < 0 ? int32_t(0u - uint32_t(value)) : value;
}

int32_t MatCeilToInt(float x)
{
    return int32_t(std::ceil(x));
}

int32_t MatFloorToInt(float x)
{
    // The subtraction is exact in double; the result is rounded to nearest,
    // ties to even, as the floating-point unit does.
    return int32_t(std::nearbyint(double(x) - double(0.49999988f)));
}

int32_t MatRoundToInt(float x)
{
    const int32_t truncated = int32_t(x);
    return x - float(truncated) >= 0.5f ? truncated + 1 : truncated;
}

float MatSin(float x)
{
    return float(std::sin(double(x)));
}

float MatCos(float x)
{
    return float(std::cos(double(x)));
}

void MatSinCos(float x, float& sine, float& cosine)
{
    // The compiler makes the two one sincos call, whose values are sin's and cos's.
    const double d = double(x);
    sine = float(std::sin(d));
    cosine = float(std::cos(d));
}

float MatCosValue(float x)
{
    return MatCos(x);
}

float MatTan(float x)
{
    return float(std::tan(double(x)));
}

float MatTanValue(float x)
{
    return MatTan(x);
}

float MatAsin(float x)
{
    return float(std::asin(double(x)));
}

float MatAcos(float x)
{
    return float(std::acos(double(x)));
}

float MatAtan2(float y, float x)
{
    return float(std::atan2(double(y), double(x)));
}

float MatAtan2Value(float y, float x)
{
    return MatAtan2(y, x);
}

float MatFmod(float x, float y)
{
    return float(std::fmod(double(x), double(y)));
}

float MatWrapAngle(float angle)
{
    return angle - MatTwoPi * std::floor(angle / MatTwoPi + 0.5f);
}

float MatAngleDifference(float a, float b)
{
    float difference = MatWrapAngle(a) - MatWrapAngle(b);
    if (difference < -MatPi)
        difference += MatTwoPi;
    else if (difference >= MatPi)
        difference -= MatTwoPi;
    return difference;
}

float MatInterpolateAngle(float target, float current, float t)
{
    return MatWrapAngle(current + MatAngleDifference(target, current) * t);
}

float MatEvaluateEaseCurve(const SMatEaseCurve& curve, float t)
{
    switch (curve.type) {
    case 1:
        return float(std::pow(double(t), double(curve.exponent)));
    case 2:
        return 1.0f - float(std::pow(double(1.0f - t), double(curve.exponent)));
    case 3:
        return float(std::sin(double(t * MatHalfPi)));
    case 4:
        return float(std::pow(std::sin(double(t * MatHalfPi)), double(curve.exponent)));
    default:
        return t;
    }
}
