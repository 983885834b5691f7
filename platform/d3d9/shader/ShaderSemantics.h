// The one definition of the instruction edge cases where Direct3D 9 and
// GLSL differ or are vague. The interpreter computes these functions and the
// GLSL translator emits the same formulas:
//
//   rcp     1/x; rcp(+-0) = +inf
//   rsq     1/sqrt(|x|); rsq(+-0) = +inf
//   log     log2(|x|); log(0) = -inf          exp   exp2(x)
//   pow     |a|^b
//   mova    floor(x + 0.5) (round half up), limited to +-65536; NaN gives 0
//   frc     x - floor(x)
//   nrm     xyzw * rsq(dot3(xyz))
//   sincos  .x = cos, .y = sin, masked
//   lrp     s0 * (s1 - s2) + s2
//   cmp     s0 >= 0 ? s1 : s2 (-0 takes s1)
//   slt/sge per component 1 or 0;  min/max: a < b ? a : b, a >= b ? a : b
//   _sat    clamp to [0, 1]; NaN saturates to 0
//   a relative read outside the register file gives (0, 0, 0, 0)
//   vs_2_0 colour outputs oD0/oD1 are clamped to [0, 1]
//   texld*  a swizzle on the ps_3_0 sampler operand reorders the fetched
//           colour; the coordinates take their own source's swizzle
//
// Sums run left to right in float32 without fused multiply-add.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace platform::d3d9::shader::semantics {

constexpr float Infinity = std::numeric_limits<float>::infinity();

inline float Rcp(float x) { return x == 0.0f ? Infinity : 1.0f / x; }
inline float Rsq(float x)
{
    const float a = std::fabs(x);
    return a == 0.0f ? Infinity : 1.0f / std::sqrt(a);
}
inline float Log(float x)
{
    const float a = std::fabs(x);
    return a == 0.0f ? -Infinity : std::log2(a);
}
inline float Exp(float x) { return std::exp2(x); }
inline float Pow(float a, float b) { return std::pow(std::fabs(a), b); }
inline int32_t Mova(float x)
{
    const float r = std::floor(x + 0.5f);
    if (!(r == r)) {
        return 0;
    }
    return r < -65536.0f ? -65536 : r > 65536.0f ? 65536 : int32_t(r);
}
inline float Frc(float x) { return x - std::floor(x); }
inline float Saturate(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
inline float Cmp(float s0, float s1, float s2) { return s0 >= 0.0f ? s1 : s2; }
inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a >= b ? a : b; }
inline float Slt(float a, float b) { return a < b ? 1.0f : 0.0f; }
inline float Sge(float a, float b) { return a >= b ? 1.0f : 0.0f; }
inline float Lrp(float s0, float s1, float s2) { return s0 * (s1 - s2) + s2; }

} // namespace platform::d3d9::shader::semantics
