/*
 * Computes on the CPU the colours and vertex outputs expected of the effect shaders, as plain
 * arithmetic on their constants and inputs. FdxLoadPixelInputs puts the inputs of
 * FdxPixelReference into interpreter registers, so that both can work from the same values. Trail,
 * lightning and orbiter have bodies of their own, while emitter and cluster share EmitterParticle
 * and differ in the phase and origin they pass. With normal mapping, the particle routines produce
 * the light terms the pixel routine takes as input. Flag bits pick the variant, and pixels and
 * particles number them differently. No state is kept between calls.
 */
#include "tests/fendrix/support/FdxShaderReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/shader/ShaderInterpreter.h"

namespace sh = platform::d3d9::shader;

namespace {

float Saturate(float v)
{
    // The order of arguments also turns a NaN into 0, because std::max returns its first argument
    // when the comparison fails.
    return std::min(1.0f, std::max(0.0f, v));
}

uint32_t PointCount(uint32_t flags)
{
    // The point bits fill up from below; another pattern, such as 0x10 alone, counts as no points.
    switch (flags & 0x38) {
    case 0x8:
        return 1;
    case 0x18:
        return 2;
    case 0x38:
        return 3;
    default:
        return 0;
    }
}

}  // namespace

// Builds the texel, lights it when normal mapping is on, then applies fog in the way the blend
// needs. Animation is 0x1 and fog 0x4 here; in the particle flags they are 0x4 and 0x400.
void FdxPixelReference(EFdxPixelBlend blend, uint32_t flags, const SFdxPixelInputs& in, float out[4])
{
    const bool animated = flags & 0x1;
    const bool normalMapping = flags & 0x2;
    const bool fog = flags & 0x4;
    float t[4];
    for (int c = 0; c < 4; ++c) {
        // The frame blend covers alpha too and precedes the vertex colour: texel 0.2, next frame
        // 0.6 and weight 0.25 give 0.3.
        float texel = in.mainTexel[c];
        if (animated)
            texel += in.second[3] * (in.frameTexel[c] - texel);
        t[c] = texel * in.colour[c];
    }
    if (normalMapping) {
        float n[3];
        // Unpacks 0..1 to -1..1, so 0.5 becomes 0. The result is not normalised again before the
        // dot products.
        for (int c = 0; c < 3; ++c)
            n[c] = in.normalTexel[c] * 2.0f - 1.0f;
        // Slot 0 is the main light and 1 to 3 the points. Points beyond the count stay 0, so their
        // columns in rows add nothing.
        float d[4] = {0, 0, 0, 0};
        auto dot = [&](const float* v) { return Saturate(n[0] * v[0] + n[1] * v[1] + n[2] * v[2]); };
        d[0] = dot(in.light);
        for (uint32_t i = 0; i < PointCount(flags); ++i)
            d[1 + i] = dot(in.points[i]);
        for (int c = 0; c < 3; ++c) {
            // The second colour is the part that does not depend on direction, scaled by the
            // normal texel's alpha. Lighting touches rgb and leaves t[3] alone.
            float light = in.second[c] * in.normalTexel[3];
            for (int k = 0; k < 4; ++k)
                light += d[k] * in.rows[c][k];
            t[c] *= light;
        }
    }
    const float factor = fog ? in.fog[3] : 1.0f;
    switch (blend) {
    case EFdxPixelBlend::Standard:
        for (int c = 0; c < 3; ++c) {
            float lit = t[c];
            // Fog is mixed in before c0 and c1 apply, so they act on the fogged colour. Fog 0.8,
            // lit 0.4 and factor 0.25 give 0.7; a factor of 1 means no fog.
            if (fog)
                lit = in.fog[c] + factor * (lit - in.fog[c]);
            out[c] = lit * in.c0[c] + in.c1[c];
        }
        out[3] = t[3];
        break;
    case EFdxPixelBlend::Add: {
        // Fog weakens alpha instead of mixing in a colour, and rgb is multiplied by that alpha, so
        // in full fog the sprite adds nothing.
        const float a = t[3] * factor;
        for (int c = 0; c < 3; ++c)
            out[c] = t[c] * in.c0[c] * a;
        out[3] = a;
        break;
    }
    case EFdxPixelBlend::Multiply: {
        const float a = t[3] * factor;
        // Moves from 1 towards the colour by a, so an alpha of 0 leaves the target unchanged under
        // a multiplying blend; a product of 0.4 at alpha 0.5 gives 0.7.
        for (int c = 0; c < 3; ++c)
            out[c] = 1.0f + a * (t[c] * in.c0[c] - 1.0f);
        out[3] = a;
        break;
    }
    }
}

void FdxLoadPixelInputs(sh::ShaderInterpreter& interpreter, sh::ShaderRegisters& io, uint32_t flags,
                        const SFdxPixelInputs& in)
{
    // Inputs for which the interpreter has no register are skipped, so one routine serves the
    // shader variants.
    auto put = [&](uint8_t usage, unsigned index, const float* v) {
        if (float* r = interpreter.Input(io, usage, index))
            std::memcpy(r, v, 4 * sizeof(float));
    };
    put(sh::UsageColor, 0, in.colour);
    put(sh::UsageColor, 1, in.second);
    put(sh::UsageTexCoord, 0, in.uv);
    float light[4];
    float points[3][4];
    std::memcpy(light, in.light, sizeof light);
    std::memcpy(points, in.points, sizeof points);
    // With normal mapping and three points, texture coordinates 0 to 7 are taken by uv, light,
    // points and rows, so fog travels in the fourth components of 1 to 4. The local copies exist
    // for this packing.
    if ((flags & 0x2) && PointCount(flags) == 3 && (flags & 0x4)) {
        light[3] = in.fog[0];
        points[0][3] = in.fog[1];
        points[1][3] = in.fog[2];
        points[2][3] = in.fog[3];
    } else {
        put(sh::UsageFog, 0, in.fog);
    }
    put(sh::UsageTexCoord, 1, light);
    for (unsigned i = 0; i < 3; ++i)
        put(sh::UsageTexCoord, 2 + i, points[i]);
    for (unsigned c = 0; c < 3; ++c)
        put(sh::UsageTexCoord, 5 + c, in.rows[c]);
    interpreter.SetConstants(0, in.c0, 1);
    interpreter.SetConstants(1, in.c1, 1);
}

namespace {

// Colour and size at fraction q: the two neighbouring entries, the upper
// one held at 15.
void Ramp(const float (&ramp)[16][4], float q, float out[4])
{
    // Sixteen entries span fifteen steps: q 0.5 gives x 7.5, halfway between entries 7 and 8. q
    // must lie in 0..1, since lo is not clamped.
    const float x = q * 15.0f;
    const float i = std::floor(x);
    const float f = x - i;
    const int lo = int(i);
    const int hi = std::min(lo + 1, 15);
    for (int c = 0; c < 4; ++c)
        out[c] = ramp[lo][c] + f * (ramp[hi][c] - ramp[lo][c]);
}

float RampAlpha(const float element[4], const float envelope[4], float q)
{
    // Alpha runs straight from element[0] to element[1], cut by the stronger of two fades. With
    // envelope (0.2, 0.8, 5, 5), q 0.1 gives a fade-in of 0.5 and halves the alpha; between 0.2
    // and 0.8 both fades are 0.
    const float base = element[0] + q * (element[1] - element[0]);
    const float in = Saturate(envelope[0] - q) * envelope[2];
    const float out = Saturate(q - envelope[1]) * envelope[3];
    return base * (1.0f - std::max(in, out));
}

float Dot4(const float a[4], const float b[4])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

}  // namespace

void FdxColourFromBytes(const uint8_t bytes[4], float colour[4])
{
    // The bytes lie in memory as blue, green, red, alpha, the order of a D3DCOLOR, so 0, 0, 255,
    // 255 is opaque red.
    colour[0] = bytes[2] / 255.0f;
    colour[1] = bytes[1] / 255.0f;
    colour[2] = bytes[0] / 255.0f;
    colour[3] = bytes[3] / 255.0f;
}

void FdxTrailReference(const SFdxTrailInputs& in, SFdxVertexOutputs& out)
{
    // A colour element used as plain numbers: red is the edge of the ribbon, green the segment,
    // taken unscaled, and blue the fraction along it.
    const float side = in.bytes[2] / 255.0f;
    const int k = in.bytes[1];
    const float t = in.bytes[0] / 255.0f;
    // Positions and tangents alternate in the array, and neighbouring segments share a pair: k 3
    // reads entries 6 to 9.
    const float* p0 = in.points[2 * k];
    const float* t0 = in.points[2 * k + 1];
    const float* p1 = in.points[2 * k + 2];
    const float* t1 = in.points[2 * k + 3];
    const float powers[4] = {t * t * t, t * t, t, 1.0f};
    float w[4];
    // Row r of the basis is the cubic for one weight, in the order start, end, start tangent, end
    // tangent. With Hermite rows, t 0 gives the weights 1, 0, 0, 0, so the curve starts on p0.
    for (int r = 0; r < 4; ++r)
        w[r] = Dot4(in.basis[r], powers);
    float centre[4] = {0, 0, 0, 1};
    for (int c = 0; c < 3; ++c)
        centre[c] = w[0] * p0[c] + w[1] * p1[c] + w[2] * t0[c] + w[3] * t1[c];
    float placed[4] = {Dot4(in.rows[0], centre), Dot4(in.rows[1], centre), Dot4(in.rows[2], centre), 1.0f};
    const float age = p0[3] + t * (p1[3] - p0[3]);
    float tangent[3];
    // Mixed linearly from the end tangents, not derived from the cubic; it serves to find the
    // sideways direction.
    for (int c = 0; c < 3; ++c)
        tangent[c] = t0[c] + t * (t1[c] - t0[c]);
    // A zero tangent has no side: lengths are held above a floor, so the
    // offset comes out 0.
    const float floor = 1e-30f;
    const float length =
        std::sqrt(std::max(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2], floor));
    for (float& c : tangent)
        c /= length;
    // The axis of the smallest absolute component, ties to the later axis.
    const float ax = std::fabs(tangent[0]), ay = std::fabs(tangent[1]), az = std::fabs(tangent[2]);
    int j = 0;
    if (az <= ax && az <= ay)
        j = 2;
    else if (ay <= ax)
        j = 1;
    // The x and y of the tangent crossed with the chosen axis; z is dropped, so the width lies in
    // the xy plane before the view transform. A tangent along x picks axis z and gives (0, -1).
    float cross[2];
    if (j == 0) {
        cross[0] = 0.0f;
        cross[1] = tangent[2];
    } else if (j == 1) {
        cross[0] = -tangent[2];
        cross[1] = 0.0f;
    } else {
        cross[0] = tangent[1];
        cross[1] = -tangent[0];
    }
    if (side < 0.5f) {
        cross[0] = -cross[0];
        cross[1] = -cross[1];
    }
    const float l2 = std::sqrt(std::max(cross[0] * cross[0] + cross[1] * cross[1], floor));
    cross[0] /= l2;
    cross[1] /= l2;
    float ramp[4];
    Ramp(in.ramp, age, ramp);
    // The third column is not needed, as the offset has no z. Depth stays at the centre line's
    // value, so both edges get the same fog.
    placed[0] += (in.rows[0][0] * cross[0] + in.rows[0][1] * cross[1]) * ramp[3];
    placed[1] += (in.rows[1][0] * cross[0] + in.rows[1][1] * cross[1]) * ramp[3];
    for (int r = 0; r < 4; ++r)
        out.position[r] = Dot4(in.viewProjection[r], placed);
    out.colour[0] = ramp[0];
    out.colour[1] = ramp[1];
    out.colour[2] = ramp[2];
    out.colour[3] = RampAlpha(in.element, in.envelope, age);
    out.uv[0] = side * in.mapping[0] + in.mapping[1];
    out.uv[1] = age * in.mapping[2];
    out.uv[2] = out.uv[3] = 0.0f;
    out.fog = Saturate(placed[2] * in.element[2] + in.element[3]);
}

// A vertex takes a pair of points: a holds the position and, fourth, the place in the ramp; b
// holds the texture mapping and the life used for alpha. Colour and size can therefore run apart
// from alpha.
void FdxLightningReference(const SFdxLightningInputs& in, SFdxVertexOutputs& out)
{
    const float side = in.bytes[2] / 255.0f;
    const int i = in.bytes[1];
    const float* a = in.points[2 * i];
    const float* b = in.points[2 * i + 1];
    float ramp[4];
    Ramp(in.ramp, a[3], ramp);
    const float position[4] = {a[0], a[1], a[2], 1.0f};
    float placed[4] = {Dot4(in.rows[0], position), Dot4(in.rows[1], position), Dot4(in.rows[2], position), 1.0f};
    const float z = (placed[2] + in.fade[0]) * in.fade[1];
    // Where z is 0 or less both edges fall on the centre, so the bolt has no width there.
    // Elsewhere side 0 moves it by -ramp[3] and side 1 by +ramp[3], twice that in all.
    const float widen = z > 0.0f ? 1.0f : 0.0f;
    placed[0] += (2.0f * side - 1.0f) * ramp[3] * widen;
    for (int r = 0; r < 4; ++r)
        out.position[r] = Dot4(in.viewProjection[r], placed);
    const float progress = Saturate(b[3]);
    out.colour[0] = ramp[0];
    out.colour[1] = ramp[1];
    out.colour[2] = ramp[2];
    out.colour[3] = Saturate(z) * RampAlpha(in.element, in.envelope, progress);
    out.uv[0] = side * b[0] + b[1];
    out.uv[1] = out.uv[2] = out.uv[3] = 0.0f;
    out.fog = Saturate(placed[2] * in.element[2] + in.element[3]);
}

namespace {

const float kPi = 3.14159265358979f;

float Frac(float x)
{
    return x - std::floor(x);
}

void Cross(const float a[3], const float b[3], float out[3])
{
    // Computed into locals first, so out may be one of the operands.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float Dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// v turned about the unit axis n by the angle whose cosine and sine are given.
void Turn(const float n[3], float c, float s, const float v[3], float out[3])
{
    float nv[3];
    Cross(n, v, nv);
    // Rodrigues' formula, which needs n to have unit length. Turning (1, 0, 0) about z with c 0
    // and s 1 gives (0, 1, 0).
    const float d = Dot3(n, v) * (1.0f - c);
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * c + nv[i] * s + n[i] * d;
}

}  // namespace

void FdxOrbiterReference(uint32_t flags, const SFdxOrbiterInputs& in, SFdxParticleOutputs& out)
{
    std::memset(&out, 0, sizeof out);
    // Shapes 0x8 and 0x38 face the camera and get their corner in view space; 0x18 and 0x78 get it
    // in element space, before the view transform.
    const uint32_t shape = flags & 0x78;
    const bool lighting = flags & 0x1, normalMapping = flags & 0x2, animated = flags & 0x4;
    const bool wrap = flags & 0x100, fog = flags & 0x400;
    const float(&V)[10][4] = in.record;
    // 1. Mirrored random numbers.
    const float u1 = in.random[2] * in.orient[3][0] + in.orient[4][0];
    const float u2 = in.random[1] * in.orient[3][1] + in.orient[4][1];
    const float u3 = in.random[0] * in.orient[3][2] + in.orient[4][2];
    const float u4 = in.random[3] * in.orient[3][3] + in.orient[4][3];
    // 2. Life; the age never passes the end of the ramp.
    const float birth = in.offset[3] * V[0][1];
    float e, a;
    if (wrap) {
        // The wrapped life starts again as soon as it ends: time 0.9 and birth 0.3 give 0.2.
        e = a = Frac(in.time[0] + birth);
    } else {
        // e counts from birth, and a is stretched to reach 1 when time does: time 0.6 and birth
        // 0.2 give e 0.4 and a 0.5. Birth has to stay below 1.
        e = Saturate(in.time[0] - birth);
        a = Saturate(e / (1.0f - birth));
    }
    // 3-6. Path, widening, scatter.
    const float p = e * V[0][3] + V[0][2];
    float P[4] = {0, 0, 0, 1};
    for (int c = 0; c < 3; ++c) {
        // A sine with phase, frequency and amplitude per axis. The random number shrinks the
        // amplitude: u3 1 leaves it whole, u3 0 takes off the share V[7].
        const float wave = std::sin((p + V[1][c]) * V[2][c]) * V[3][c] * (1.0f - V[7][c] * (1.0f - u3));
        P[c] = wave + p * V[6][c] + p * p * V[4][c];
    }
    // The path is scaled by 1 + along * V[9] per axis, so it widens with the distance travelled
    // along V[8]. The birth scatter is added afterwards and is not scaled by it.
    const float along = Dot3(V[8], P);
    float widened[3];
    for (int c = 0; c < 3; ++c)
        widened[c] = P[c] + along * V[9][c] * P[c];
    for (int c = 0; c < 3; ++c)
        P[c] = widened[c] + in.offset[c] * V[5][c];
    // 8. Colour and size.
    float rgbs[4];
    Ramp(in.ramp, a, rgbs);
    for (int c = 0; c < 3; ++c)
        rgbs[c] += in.variance[0] * (in.cv[c] - rgbs[c]);
    // The fourth component acts as a multiplier, not as a size to move to: size 2, factor 1.5 and
    // full variance give 3.
    rgbs[3] += in.variance[1] * (in.cv[3] * rgbs[3] - rgbs[3]);
    // 9. Frame.
    float f, blend = 0.0f;
    if (animated) {
        // time[1] is the number of runs through the frames: a 0.3, 2 runs and 8 frames give 4.8,
        // so frame 4 blended 0.8 towards frame 5.
        const float y = Frac(a * in.time[1]) * in.frameConstant[0];
        f = std::floor(y);
        blend = y - f;
    } else {
        f = std::floor(u1 * in.frameConstant[0]);
    }
    const int fi = int(f);
    const float* F0 = in.frames[fi];
    const float tu = 0.5f - in.corner[0], tv = 0.5f + in.corner[1];
    out.base.uv[0] = tu * F0[2] + F0[0];
    out.base.uv[1] = tv * F0[2] + F0[1];
    float frameSize = F0[3];
    if (animated) {
        // The frame table needs an entry past the last frame, since 8 frames can give fi 7 and
        // read entry 8.
        const float* F1 = in.frames[fi + 1];
        out.base.uv[2] = tu * F1[2] + F1[0];
        out.base.uv[3] = tv * F1[2] + F1[1];
        frameSize = F0[3] + blend * (F1[3] - F0[3]);
    }
    // 10-11. Corner, spin and scale.
    const float S = rgbs[3] * (1.0f - in.variance[2] * (1.0f - u2)) * frameSize;
    const float F = 1.0f - in.variance[3] * (1.0f - u4);
    float k[2] = {in.corner[0], in.corner[1]};
    float ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
    if (shape == 0x8) {
        const float d = u4 - 0.5f;
        const float sign = d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : 0.0f);
        const float angle = sign * F * (in.time[3] + kPi);
        const float c = std::cos(angle), s = std::sin(angle);
        // The result is corner x times ex plus corner y times ey, so the axes used for lighting
        // turn with the quad.
        k[0] = in.corner[0] * c + in.corner[1] * s;
        k[1] = -in.corner[0] * s + in.corner[1] * c;
        ex[0] = c;
        ex[1] = -s;
        ey[0] = s;
        ey[1] = c;
    }
    float elementX[3] = {1, 0, 0}, elementY[3] = {0, 1, 0};
    if (shape == 0x18) {
        const float theta = F * (in.time[3] + 1.0f);
        const float c = std::cos(theta), s = std::sin(theta);
        const float v[3] = {in.corner[0] * S, in.corner[1] * S, 0.0f};
        float turned[3];
        // The corner is turned in element space, and dir must have unit length for Turn. The two
        // axes are turned the same way so the light frame matches the quad.
        Turn(in.dir, c, s, v, turned);
        for (int i = 0; i < 3; ++i)
            P[i] += turned[i];
        const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
        Turn(in.dir, c, s, x, elementX);
        Turn(in.dir, c, s, y, elementY);
    }
    if (shape == 0x78) {
        P[0] += in.corner[0] * S;
        P[2] += in.corner[1] * S;
        elementY[1] = 0.0f;
        elementY[2] = 1.0f;
    }
    if (shape == 0x18 || shape == 0x78) {
        for (int j = 0; j < 3; ++j) {
            ex[j] = Dot3(in.rows[j], elementX);
            ey[j] = Dot3(in.rows[j], elementY);
        }
    }
    // 7, 12, 13. View, camera fade, projection.
    float v[4] = {Dot4(in.rows[0], P), Dot4(in.rows[1], P), Dot4(in.rows[2], P), 1.0f};
    const float g = (v[2] + in.cameraFade[0]) * in.cameraFade[1];
    // Camera-facing quads shrink to a point where g is 0 or less. The other shapes already have
    // their corner in P and vanish there through alpha, which is multiplied by Saturate(g).
    if ((shape == 0x8 || shape == 0x38) && g > 0.0f) {
        v[0] += k[0] * S;
        v[1] += k[1] * S;
    }
    for (int r = 0; r < 4; ++r)
        out.base.position[r] = Dot4(in.projection[r], v);
    // Lighting without the normal map.
    if (lighting && !normalMapping) {
        const float bend = in.light[1][3];
        // A corner of (0.5, 0.5) becomes a unit vector, and bend tips the normal from straight
        // along z at 0 to wholly sideways at 1.
        const float unit[2] = {k[0] * std::sqrt(2.0f), k[1] * std::sqrt(2.0f)};
        float N[3] = {-bend * unit[0], -bend * unit[1], 1.0f - bend};
        const float length = std::sqrt(Dot3(N, N));
        for (float& c : N)
            c /= length;
        float l = Saturate(Dot3(N, in.light[2]));
        l += in.light[2][3] * (1.0f - l);
        for (int c = 0; c < 3; ++c) {
            float sum = in.light[0][c] + l * in.light[1][c];
            // Points add their colour at a fixed strength, the square of their fourth component,
            // without regard to direction or distance.
            for (int i = 0; i < 3; ++i)
                sum += in.points[2 * i + 1][c] * in.points[2 * i][3] * in.points[2 * i][3];
            rgbs[c] *= sum;
        }
    }
    // 14. Alpha.
    const float base = in.alpha[0] + a * (in.alpha[1] - in.alpha[0]);
    const float fadeIn = Saturate(in.envelope[0] - a) * in.envelope[2];
    const float fadeOut = Saturate(a - in.envelope[1]) * in.envelope[3];
    out.base.colour[0] = rgbs[0];
    out.base.colour[1] = rgbs[1];
    out.base.colour[2] = rgbs[2];
    out.base.colour[3] = base * (1.0f - std::max(fadeIn, fadeOut)) * Saturate(g);
    if (animated)
        out.second[3] = blend;
    if (normalMapping) {
        float ez[3];
        Cross(ex, ey, ez);
        const float* L = in.light[2];
        // Light goes out in the quad's own frame, the one the normal map is read in. second holds
        // ambient plus the wrapped share of the main light, and column 0 of rows its full colour.
        out.light[0] = Dot3(L, ex);
        out.light[1] = Dot3(L, ey);
        out.light[2] = Dot3(L, ez);
        for (int c = 0; c < 3; ++c) {
            out.second[c] = in.light[0][c] + in.light[2][3] * in.light[1][c];
            out.rows[c][0] = in.light[1][c];
        }
        for (int i = 0; i < 3; ++i) {
            float d[3];
            for (int c = 0; c < 3; ++c)
                d[c] = in.points[2 * i][c] - v[c];
            const float d2 = Dot3(d, d);
            // Clamped before squaring, or the value would grow again beyond the radius. At half
            // the distance where it reaches 0 it is 0.75 squared, 0.5625.
            float atten = std::max(1.0f - d2 * in.points[2 * i][3], 0.0f);
            atten *= atten;
            const float length = std::sqrt(d2);
            for (float& c : d)
                c /= length;
            out.points[i][0] = Dot3(d, ex);
            out.points[i][1] = Dot3(d, ey);
            out.points[i][2] = Dot3(d, ez);
            for (int c = 0; c < 3; ++c)
                out.rows[c][1 + i] = in.points[2 * i + 1][c] * atten;
        }
    }
    if (fog) {
        const float factor = Saturate(v[2] * in.alpha[2] + in.alpha[3]);
        out.fog[0] = in.fogColour[0];
        out.fog[1] = in.fogColour[1];
        out.fog[2] = in.fogColour[2];
        out.fog[3] = factor;
        out.base.fog = factor;
    }
}

namespace {

// The normal-mapped light in the quad's frame (ex, ey in view space), the
// view position v; and the fog outputs.
void ParticleLightAndFog(uint32_t flags, const float light[3][4], const float points[6][4], const float ex[3],
                         const float ey[3], const float v[4], const float alpha[4], const float fogColour[4],
                         SFdxParticleOutputs& out)
{
    // The same sums as in the orbiter, with axes and position handed in. v must already contain
    // the corner offset, as distances to the points are taken from the vertex and not from the
    // particle's centre.
    if (flags & 0x2) {
        float ez[3];
        Cross(ex, ey, ez);
        out.light[0] = Dot3(light[2], ex);
        out.light[1] = Dot3(light[2], ey);
        out.light[2] = Dot3(light[2], ez);
        for (int c = 0; c < 3; ++c) {
            out.second[c] = light[0][c] + light[2][3] * light[1][c];
            out.rows[c][0] = light[1][c];
        }
        for (int i = 0; i < 3; ++i) {
            float d[3];
            for (int c = 0; c < 3; ++c)
                d[c] = points[2 * i][c] - v[c];
            const float d2 = Dot3(d, d);
            float atten = std::max(1.0f - d2 * points[2 * i][3], 0.0f);
            atten *= atten;
            const float length = std::sqrt(d2);
            for (float& c : d)
                c /= length;
            out.points[i][0] = Dot3(d, ex);
            out.points[i][1] = Dot3(d, ey);
            out.points[i][2] = Dot3(d, ez);
            for (int c = 0; c < 3; ++c)
                out.rows[c][1 + i] = points[2 * i + 1][c] * atten;
        }
    }
    if (flags & 0x400) {
        const float factor = Saturate(v[2] * alpha[2] + alpha[3]);
        out.fog[0] = fogColour[0];
        out.fog[1] = fogColour[1];
        out.fog[2] = fogColour[2];
        out.fog[3] = factor;
        out.base.fog = factor;
    }
}

// Light sum for "lighting" alone: ambient + (l + wrap (1 - l)) colour +
// the points' colours by their squared 1 / r^2.
void LightColour(const float light[3][4], const float points[6][4], const float N[3], float rgb[3])
{
    float l = Saturate(Dot3(N, light[2]));
    l += light[2][3] * (1.0f - l);
    for (int c = 0; c < 3; ++c) {
        float sum = light[0][c] + l * light[1][c];
        for (int i = 0; i < 3; ++i)
            sum += points[2 * i + 1][c] * points[2 * i][3] * points[2 * i][3];
        // Multiplies into rgb, so ramp and variance must have been applied before the call.
        rgb[c] *= sum;
    }
}

}  // namespace

namespace {

// The emitter particle with the element phase and an origin added to the
// birth point (a cluster member's); world-space variants use neither.
void EmitterParticle(uint32_t flags, const SFdxEmitterInputs& in, float elementPhase, const float origin[3],
                     SFdxParticleOutputs& out)
{
    std::memset(&out, 0, sizeof out);
    const uint32_t shape = flags & 0x78;
    const bool lighting = flags & 0x1, normalMapping = flags & 0x2, animated = flags & 0x4;
    const bool wrap = flags & 0x100, world = flags & 0x200;
    const float(&M)[6][4] = in.motion;
    float R[4];
    const int order[4] = {2, 1, 0, 3};
    for (int k = 0; k < 4; ++k)
        R[k] = in.random[order[k]] * in.orient[3][k] + in.orient[4][k];
    float P[4] = {0, 0, 0, 1};
    float q = 0.0f;
    float d[3] = {0, 0, 0};
    float tail[3] = {0, 0, 0};
    float spinRandom = R[3];
    float F = 0.0f;
    // World-space particles arrive already moved: offset is the position and its fourth component
    // the age, so path, tail and origin are skipped.
    if (world) {
        for (int c = 0; c < 3; ++c)
            P[c] = in.offset[c];
        q = in.offset[3];
        spinRandom = R[2];
        F = 1.0f + in.variance[3] * (spinRandom - 1.0f);
    } else {
        // 2. Birth and life.
        const float b = in.offset[3] * M[0][1];
        // A random share shortens the life: phase 0.5 and birth 0.2 give u 0.3, which is 0.375 of
        // the time left, and a lifeScale of 1.2 makes q 0.45. The clamp then holds the particle at
        // the end of the ramp.
        const float lifeScale = 1.0f + M[0][0] * R[3];
        float u;
        if (wrap) {
            u = Frac(elementPhase + b);
            q = Saturate(lifeScale * u);
        } else {
            u = Saturate(elementPhase - b);
            q = Saturate(lifeScale * (u / (1.0f - b)));
        }
        // 3, 4. Age and speed factor.
        const float normalised = u * M[0][3] + M[0][2];
        const float L = in.time[2];
        const float t = normalised * L;
        const float stop = M[4][3];
        // Travel and swirl end at stop, but the acceleration term of the position uses the
        // unclamped t and goes on.
        const float tc = std::min(std::max(t, 0.0f), stop);
        const float k = 1.0f + M[3][3] * (R[2] - 1.0f);
        // 5. Direction.
        float m[3];
        for (int j = 0; j < 3; ++j)
            m[j] = Dot3(in.dir, in.orient[j]) * M[3][j];
        // Without spread m is zero and d the offset alone.
        const float ml = std::sqrt(std::max(Dot3(m, m), 1e-30f));
        // The spread enters twice, to shape m and again to scale the unit vector. The fixed part
        // M[1] is added last, so d need not have unit length.
        for (int j = 0; j < 3; ++j)
            d[j] = m[j] / ml * M[3][j] + M[1][j];
        // 6. Birth point.
        const float len4 = std::sqrt(Dot4(in.offset, in.offset));
        float p0[3];
        for (int j = 0; j < 3; ++j) {
            const float a = in.offset[j];
            p0[j] = (a + (a / len4 - a) * M[2][3]) * M[2][j];
        }
        // 7. Swirl.
        const float r = M[5][0] * (1.0f + M[5][2] * (R[1] - 1.0f));
        const float beta = M[5][1] * (1.0f + M[5][3] * (R[2] - 1.0f)) * tc;
        const float cb = std::cos(beta), sb = std::sin(beta);
        const float dd = std::max(Dot3(d, d), 1e-30f);
        // At angle 0 this is (0, 0, 1), so the particle sits r away from its path along z before
        // the swirl begins.
        float e[3] = {-d[1] * sb, d[0] * sb, cb};
        for (int j = 0; j < 3; ++j)
            e[j] += d[j] * d[2] * (1.0f - cb) / dd;
        // 8. Position.
        const float along = k * M[1][3] * tc - k * in.accel[3] * tc * tc;
        for (int j = 0; j < 3; ++j)
            P[j] = p0[j] + along * d[j] + t * t * in.accel[j] + r * e[j];
        F = 1.0f + in.variance[3] * (spinRandom - 1.0f);
        if (shape == 0x38) {
            // The tail is the same path, without swirl, at an earlier life. That life is held at
            // 0, so a young particle's tail stays at its birth point.
            const float aTail = Saturate(normalised - F * in.time[3]);
            const float tt = aTail * L;
            const float ttc = std::min(std::max(tt, 0.0f), stop);
            const float tailAlong = k * M[1][3] * ttc - k * in.accel[3] * ttc * ttc;
            for (int j = 0; j < 3; ++j)
                tail[j] = p0[j] + tailAlong * d[j] + tt * tt * in.accel[j];
        }
        for (int j = 0; j < 3; ++j) {
            // Added to both ends, so the streak's length and direction do not depend on the
            // origin.
            P[j] += origin[j];
            tail[j] += origin[j];
        }
    }
    // 11. Colour and size.
    float rgbs[4];
    Ramp(in.ramp, q, rgbs);
    for (int c = 0; c < 3; ++c)
        rgbs[c] += in.variance[0] * (in.cv[c] - rgbs[c]);
    rgbs[3] *= 1.0f + in.variance[1] * (in.cv[3] - 1.0f);
    // 1. Frame (animated: from the life, with the next frame).
    float f, blend = 0.0f;
    if (animated) {
        const float y = Frac(q * in.time[1]) * in.frameConstant[0];
        f = std::floor(y);
        blend = y - f;
    } else {
        f = std::floor(R[0] * in.frameConstant[0]);
    }
    const int fi = int(f);
    const float* F0 = in.frames[fi];
    const float tu = 0.5f - in.corner[0], tv = 0.5f + in.corner[1];
    out.base.uv[0] = tu * F0[2] + F0[0];
    out.base.uv[1] = tv * F0[2] + F0[1];
    if (animated) {
        const float* F1 = in.frames[fi + 1];
        out.base.uv[2] = tu * F1[2] + F1[0];
        out.base.uv[3] = tv * F1[2] + F1[1];
        out.second[3] = blend;
    }
    // The size factor comes from the current frame alone, whereas the orbiter blends it with the
    // next frame's.
    const float S = rgbs[3] * (1.0f + in.variance[2] * (R[1] - 1.0f)) * F0[3];
    // Shapes.
    const float c0 = in.corner[0], c1 = in.corner[1];
    float o[2] = {c0 * S, c1 * S};  // view-space offset of the camera-facing shapes
    float ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
    float elementX[3] = {1, 0, 0}, elementY[3] = {0, 1, 0};
    float unitCorner[2] = {c0, c1};
    if (shape == 0x8) {
        const float dsp = spinRandom - 0.5f;
        const float sign = dsp > 0.0f ? 1.0f : (dsp < 0.0f ? -1.0f : 0.0f);
        const float alphaAngle = sign * F * (in.time[3] + kPi);
        const float c = std::cos(alphaAngle), s = std::sin(alphaAngle);
        unitCorner[0] = c0 * c + c1 * s;
        unitCorner[1] = c1 * c - c0 * s;
        o[0] = unitCorner[0] * S;
        o[1] = unitCorner[1] * S;
        ex[0] = c;
        ex[1] = -s;
        ey[0] = s;
        ey[1] = c;
    } else if (shape == 0x18) {
        const float theta = F * (in.time[3] + 1.0f);
        const float c = std::cos(theta), s = std::sin(theta);
        const float v[3] = {c0 * S, c1 * S, 0.0f};
        float turned[3];
        Turn(in.dir, c, s, v, turned);
        for (int j = 0; j < 3; ++j)
            P[j] += turned[j];
        const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
        Turn(in.dir, c, s, x, elementX);
        Turn(in.dir, c, s, y, elementY);
    } else if (shape == 0x78) {
        float e[3];
        const float* src = world ? in.dir : d;
        const float el = std::sqrt(Dot3(src, src));
        for (int j = 0; j < 3; ++j)
            e[j] = src[j] / el;
        const float x = e[0], y = e[1], z = e[2];
        float a[3];
        // True when z is the smallest component in size; otherwise y or x is. a keeps that
        // component and swaps the other two, one negated, so it has unit length and its dot
        // product with e is the kept component squared. e (0.8, 0.6, 0) gives a (-0.6, 0.8, 0).
        const bool first = std::fabs(y) < std::fabs(x) ? std::fabs(z) < std::fabs(y) : std::fabs(z) < std::fabs(x);
        if (first) {
            a[0] = -y, a[1] = x, a[2] = z;
        } else if (std::fabs(y) < std::fabs(x)) {
            a[0] = -z, a[1] = y, a[2] = x;
        } else {
            a[0] = x, a[1] = -z, a[2] = y;
        }
        float b[3];
        Cross(e, a, b);
        for (int j = 0; j < 3; ++j) {
            P[j] += c0 * S * a[j] + c1 * S * b[j];
            elementX[j] = a[j];
            elementY[j] = b[j];
        }
    } else if (shape == 0x38) {
        if (world) {
            const float shift = (c1 > 0.0f ? 1.0f : -1.0f) * F * in.time[3];
            for (int j = 0; j < 3; ++j)
                P[j] += shift;
        } else {
            float w[3];
            for (int j = 0; j < 3; ++j)
                w[j] = P[j] - tail[j];
            const float sx = Dot3(in.rows[0], w), sy = Dot3(in.rows[1], w);
            const float l = std::sqrt(sx * sx + sy * sy);
            // Both ends lie on the line through tail and P: one at the tail, the other as far
            // beyond P. With tail 1 and P 3 they are 1 and 5.
            for (int j = 0; j < 3; ++j)
                P[j] = c1 > 0.0f ? tail[j] : 2.0f * P[j] - tail[j];
            o[0] = -c0 * sy * S / l;
            o[1] = -c1 * sx * S / l;
        }
    }
    if (shape == 0x18 || shape == 0x78) {
        for (int j = 0; j < 3; ++j) {
            ex[j] = Dot3(in.rows[j], elementX);
            ey[j] = Dot3(in.rows[j], elementY);
        }
    }
    // 9, 10, 13, 14.
    float v[4] = {Dot4(in.rows[0], P), Dot4(in.rows[1], P), Dot4(in.rows[2], P), 1.0f};
    const float phi = (v[2] + in.cameraFade[0]) * in.cameraFade[1];
    if ((shape == 0x8 || shape == 0x38) && phi > 0.0f) {
        v[0] += o[0];
        v[1] += o[1];
    }
    for (int r = 0; r < 4; ++r)
        out.base.position[r] = Dot4(in.projection[r], v);
    if (lighting && !normalMapping) {
        float N[3];
        // Spinning quads get the orbiter's bent normal. The others use the normal of the quad's
        // plane, which for shape 0x38 is (0, 0, 1), as its axes are not turned.
        if (shape == 0x8) {
            const float bend = in.light[1][3];
            const float s2 = std::sqrt(2.0f);
            N[0] = -bend * unitCorner[0] * s2;
            N[1] = -bend * unitCorner[1] * s2;
            N[2] = 1.0f - bend;
        } else {
            Cross(ex, ey, N);
        }
        const float nl = std::sqrt(Dot3(N, N));
        for (float& c : N)
            c /= nl;
        LightColour(in.light, in.points, N, rgbs);
    }
    // 15. Alpha.
    const float base = in.alpha[0] + q * (in.alpha[1] - in.alpha[0]);
    const float fadeIn = Saturate(in.envelope[0] - q) * in.envelope[2];
    const float fadeOut = Saturate(q - in.envelope[1]) * in.envelope[3];
    out.base.colour[0] = rgbs[0];
    out.base.colour[1] = rgbs[1];
    out.base.colour[2] = rgbs[2];
    out.base.colour[3] = Saturate(phi) * base * (1.0f - std::max(fadeIn, fadeOut));
    ParticleLightAndFog(flags, in.light, in.points, ex, ey, v, in.alpha, in.fogColour, out);
}

}  // namespace

void FdxEmitterReference(uint32_t flags, const SFdxEmitterInputs& in, SFdxParticleOutputs& out)
{
    const float origin[3] = {0, 0, 0};
    // A lone emitter takes the element's own time as its phase and is not shifted.
    EmitterParticle(flags, in, in.time[0], origin, out);
}

void FdxClusterReference(uint32_t flags, const SFdxEmitterInputs& in, const float (*members)[4],
                         float memberScale, float index, SFdxParticleOutputs& out)
{
    // The product is cut to a whole member number: index 0.5 with a scale of 8 picks member 4.
    // members must reach that far.
    const int m = int(std::floor(index * memberScale));
    // The world bit is cleared because that branch would ignore the member's position and the
    // phase held in its fourth component.
    EmitterParticle(flags & ~0x200u, in, members[m][3], members[m], out);
    if (flags & 0x400) {
        // No fog colour: the factor alone.
        const float factor = out.fog[3];
        for (float& c : out.fog)
            c = factor;
    }
}
