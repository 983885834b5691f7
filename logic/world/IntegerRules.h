// The rules' integer arithmetic: money, prices, weights and counts are
// 32-bit integers that wrap as the original machine arithmetic did, and
// float-to-integer conversions truncate toward zero. Values come from data
// files and savegames, so nothing here may be undefined for any input.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Logic::Kv {

// Keeps the low 32 bits, as a two's-complement product or sum would.
inline int32_t IntWrap(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

inline int32_t IntMul(int32_t a, int32_t b)
{
    return IntWrap(int64_t(a) * int64_t(b));
}

inline int32_t IntAdd(int32_t a, int32_t b)
{
    return IntWrap(int64_t(a) + int64_t(b));
}

// Truncates toward zero; the divisor must not be 0. The one quotient that
// does not fit (the lowest value by -1) wraps to itself.
inline int32_t IntDiv(int32_t a, int32_t b)
{
    return IntWrap(int64_t(a) / int64_t(b));
}

// The nearest 32-bit value, for sums of rule values that must not wrap.
inline int32_t IntSaturate(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Truncates toward zero; NaN gives 0 and values beyond the range give its
// nearest end, where the machine conversion would give an undefined value.
inline int32_t TruncToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace Logic::Kv
