// C++ references of the generated programs' formulas, and a runner that
// executes one record of a family in the interpreter with its inputs named
// by constant-table entry. Both sides sample through the same sampler, so
// the comparison is of the arithmetic alone.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "platform/d3d9/shader/ShaderSampler.h"
#include "shaders/DspGeneratedShader.h"
#include "tests/shaders/ShdTestSupport.h"

namespace shdtest {

namespace sh = platform::d3d9::shader;

using Vec4 = std::array<float, 4>;

// A 2D texture of float texels given row by row.
class CTestTexture : public sh::TexelSource {
public:
    CTestTexture(unsigned width, unsigned height, std::vector<Vec4> texels)
        : width_(width), height_(height), texels_(std::move(texels))
    {
    }
    // Uneven texels so that a wrong tap or channel shows.
    static CTestTexture Pattern(unsigned width, unsigned height, unsigned seed)
    {
        std::vector<Vec4> texels(width * height);
        uint32_t state = seed * 2654435761u + 1;
        for (Vec4& t : texels) {
            for (float& c : t) {
                state = state * 1664525u + 1013904223u;
                c = float(state >> 8) / float(1u << 24);
            }
        }
        return CTestTexture(width, height, std::move(texels));
    }
    sh::SamplerType Type() const override { return sh::Sampler2D; }
    unsigned LevelCount() const override { return 1; }
    void LevelSize(unsigned, unsigned& w, unsigned& h, unsigned& d) const override
    {
        w = width_;
        h = height_;
        d = 1;
    }
    void Fetch(unsigned, unsigned, unsigned x, unsigned y, unsigned, float rgba[4]) const override
    {
        const Vec4& t = texels_[y * width_ + x];
        for (int i = 0; i < 4; ++i) {
            rgba[i] = t[size_t(i)];
        }
    }

private:
    unsigned width_, height_;
    std::vector<Vec4> texels_;
};

inline sh::SamplerSettings Settings(sh::TextureFilter filter, sh::TextureAddress address = sh::TextureAddress::Clamp)
{
    sh::SamplerSettings s;
    s.magFilter = s.minFilter = filter;
    s.addressU = s.addressV = s.addressW = address;
    return s;
}

// What a texld of the program returns, for the reference side.
inline Vec4 Sample(const CTestTexture& texture, const sh::SamplerSettings& settings, float u, float v)
{
    const float coord[4] = {u, v, 0, 0};
    Vec4 out{};
    sh::SampleTexture(texture, settings, coord, 0.0f, out.data());
    return out;
}

// One record of a family loaded into the interpreter.
class CRecordRun {
public:
    CRecordRun(const CDspGeneratedShader& family, uint32_t flags, uint16_t model)
    {
        SDspBytecodeRecord record;
        for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
            if (record.flags == flags && record.model == model) {
                table_ = family.GetConstantTable(r);
                const std::vector<uint32_t> tokens = Inflate(record);
                sh::ShaderError error;
                loaded_ = interpreter_.Load(tokens.data(), tokens.size(), &error);
                EXPECT_TRUE(loaded_) << error.message;
                break;
            }
        }
        EXPECT_NE(table_, nullptr) << "no record for flags " << flags << " model " << model;
        interpreter_.SetSampler(&samplers_);
    }
    bool Ok() const { return loaded_ && table_; }
    int32_t Entry(uint32_t entry) const { return table_ ? table_[entry] : -1; }
    void Constant(uint32_t entry, const std::vector<Vec4>& values)
    {
        ASSERT_GE(Entry(entry), 0) << "entry " << entry;
        interpreter_.SetConstants(unsigned(Entry(entry)), values[0].data(), unsigned(values.size()));
    }
    void Fixed(unsigned first, const std::vector<Vec4>& values)
    {
        interpreter_.SetConstants(first, values[0].data(), unsigned(values.size()));
    }
    void Texture(uint32_t entry, const sh::TexelSource& texture, const sh::SamplerSettings& settings)
    {
        ASSERT_GE(Entry(entry), 0) << "entry " << entry;
        samplers_.Bind(unsigned(Entry(entry)), &texture, settings);
    }
    // As Constant, Texture and Input, but nothing for an entry or input the
    // record does not have.
    void ConstantIf(uint32_t entry, const std::vector<Vec4>& values)
    {
        if (Entry(entry) >= 0 && !values.empty()) {
            interpreter_.SetConstants(unsigned(Entry(entry)), values[0].data(), unsigned(values.size()));
        }
    }
    void TextureIf(uint32_t entry, const sh::TexelSource& texture, const sh::SamplerSettings& settings)
    {
        if (Entry(entry) >= 0) {
            samplers_.Bind(unsigned(Entry(entry)), &texture, settings);
        }
    }
    bool HasInput(uint8_t usage, unsigned index) const { return interpreter_.Input(io_, usage, index) != nullptr; }
    bool HasOutput(uint8_t usage, unsigned index) const { return interpreter_.Output(io_, usage, index) != nullptr; }
    void InputIf(uint8_t usage, unsigned index, const Vec4& value)
    {
        if (HasInput(usage, index)) {
            Input(usage, index, value);
        }
    }
    void Input(uint8_t usage, unsigned index, const Vec4& value)
    {
        float* in = interpreter_.Input(io_, usage, index);
        ASSERT_NE(in, nullptr) << "input " << int(usage) << index;
        for (int i = 0; i < 4; ++i) {
            in[i] = value[size_t(i)];
        }
    }
    void Run() { interpreter_.Run(io_); }
    Vec4 Color() const { return {io_.color[0], io_.color[1], io_.color[2], io_.color[3]}; }
    Vec4 Output(uint8_t usage, unsigned index) const
    {
        const float* out = interpreter_.Output(io_, usage, index);
        EXPECT_NE(out, nullptr) << "output " << int(usage) << index;
        return out ? Vec4{out[0], out[1], out[2], out[3]} : Vec4{};
    }

private:
    sh::ShaderInterpreter interpreter_;
    sh::TextureSamplers samplers_;
    mutable sh::ShaderRegisters io_;
    const int32_t* table_ = nullptr;
    bool loaded_ = false;
};

inline void ExpectNear(const Vec4& actual, const Vec4& expected, float tolerance, const char* what = "")
{
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
    }
}

inline float Sat(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// ---- The filters ----------------------------------------------------------

// taps: (x offset, y offset, 0, weight).
inline Vec4 GlowExtract(const CTestTexture& source, const sh::SamplerSettings& s, float u, float v,
                        const std::vector<Vec4>& taps, const Vec4& scale, const Vec4& bias)
{
    float sum[3] = {0, 0, 0};
    for (const Vec4& tap : taps) {
        const Vec4 t = Sample(source, s, u + tap[0], v + tap[1]);
        for (int c = 0; c < 3; ++c) {
            sum[c] += t[size_t(c)] * tap[3];
        }
    }
    float b[3];
    for (int c = 0; c < 3; ++c) {
        b[c] = Sat(sum[c] * scale[size_t(c)] + bias[size_t(c)]);
    }
    const float m = std::max(b[0], std::max(b[1], b[2])) * 1.4f;
    return {sum[0] * m, sum[1] * m, sum[2] * m, 1.0f};
}

inline Vec4 GlowBlur(const CTestTexture& source, const sh::SamplerSettings& s, float u, float v,
                     const std::vector<Vec4>& taps)
{
    float sum[3] = {0, 0, 0};
    for (const Vec4& tap : taps) {
        const Vec4 t = Sample(source, s, u + tap[0], v + tap[1]);
        for (int c = 0; c < 3; ++c) {
            sum[c] += t[size_t(c)] * tap[3];
        }
    }
    return {sum[0], sum[1], sum[2], 1.0f};
}

inline Vec4 AddToScreen(const Vec4& t, const Vec4& c, const Vec4& k)
{
    Vec4 out;
    for (size_t i = 0; i < 3; ++i) {
        out[i] = k[3] * (t[i] * c[i] - k[i]) + k[i];
    }
    out[3] = t[3] * c[3];
    return out;
}

// The composite's colour constants for a colour and a blend preset.
inline void CompositeConstants(const Vec4& colour, uint32_t preset, Vec4& c, Vec4& k)
{
    const float a = colour[3];
    if (preset >= 1 && preset <= 3) {
        c = {colour[0] * a, colour[1] * a, colour[2] * a, a};
        k = {1, 1, 1, 1};
    } else if (preset == 4) {
        c = colour;
        k = {1, 1, 1, a};
    } else if (preset == 6) {
        c = colour;
        k = {0.5f, 0.5f, 0.5f, a};
    } else {
        c = colour;
        k = {1, 1, 1, 1};
    }
}

inline Vec4 Blur(const CTestTexture& source, const sh::SamplerSettings& s, float u, float v,
                 const std::vector<Vec4>& taps, const Vec4& q)
{
    const float bu = u + q[2], bv = v + q[3];
    float sum[3] = {0, 0, 0};
    for (const Vec4& tap : taps) {
        const Vec4 t = Sample(source, s, tap[0] * q[0] + bu, tap[1] * q[1] + bv);
        for (int c = 0; c < 3; ++c) {
            sum[c] += t[size_t(c)] * tap[3];
        }
    }
    return {sum[0], sum[1], sum[2], 1.0f};
}

inline Vec4 ColorMatrix(const Vec4& c, Vec4 desaturation, Vec4 contrast, Vec4 brightness, float intensity,
                        const Vec4* layerMean)
{
    if (layerMean) {
        for (size_t i = 0; i < 4; ++i) {
            contrast[i] *= (*layerMean)[0];
            brightness[i] *= (*layerMean)[1];
            desaturation[i] *= (*layerMean)[2];
        }
    }
    Vec4 x;
    for (size_t i = 0; i < 4; ++i) {
        x[i] = c[i] + (c[i] - 0.5f) * contrast[i];
        x[i] = x[i] + brightness[i];
    }
    const float g = (x[0] + x[1] + x[2]) / 3.0f;
    for (size_t i = 0; i < 3; ++i) {
        x[i] = x[i] + desaturation[i] * (g - x[i]);
    }
    Vec4 out;
    for (size_t i = 0; i < 3; ++i) {
        out[i] = c[i] + intensity * (x[i] - c[i]);
    }
    out[3] = x[3];
    return out;
}

inline Vec4 GammaRamp(const Vec4& c, const CTestTexture& gradient, const sh::SamplerSettings& s, const Vec4& strength)
{
    const float m[3] = {Sample(gradient, s, c[0], 0)[0], Sample(gradient, s, c[1], 0)[1],
                        Sample(gradient, s, c[2], 0)[2]};
    Vec4 out;
    for (size_t i = 0; i < 3; ++i) {
        out[i] = c[i] + strength[3] * strength[i] * (m[i] - c[i]);
    }
    out[3] = 1.0f;
    return out;
}

// The nine taps of the glow tables for a target of w x h and spread k.
inline std::vector<Vec4> GlowTaps(float k, float w, float h)
{
    return {{-k / w, k / h, 0, 1.0f / 16}, {-k / w, -k / h, 0, 1.0f / 16}, {k / w, -k / h, 0, 1.0f / 16},
            {k / w, k / h, 0, 1.0f / 16},  {-k / w, 0, 0, 1.0f / 8},       {k / w, 0, 0, 1.0f / 8},
            {0, -k / h, 0, 1.0f / 8},      {0, k / h, 0, 1.0f / 8},        {0, 0, 0, 1.0f / 4}};
}

}  // namespace shdtest

namespace shdtest {

// ---- The mesh programs ------------------------------------------------------

using Vec3 = std::array<float, 3>;

inline float Dot4(const Vec4& a, const Vec4& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}
inline float Dot3(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3 Normalise(const Vec3& v)
{
    const float s = 1.0f / std::sqrt(Dot3(v, v));
    return {v[0] * s, v[1] * s, v[2] * s};
}
inline float Clamp01(float x)
{
    return std::min(std::max(x, 0.0f), 1.0f);
}

// The view block c0 to c10.
struct SViewBlock {
    Vec4 c[11];
};

// A skinned vertex: bone k of the palette is rows palette[3k .. 3k + 2].
struct SSkinnedVertex {
    Vec4 position;
    Vec3 normal;
    Vec4 weights;
    int indices[4];
};

enum class ESkin { None, Soft, Rigid };

struct SMeshVertexResult {
    Vec4 clip;
    Vec4 world;
    Vec3 normal;  // world, not normalised
    float fog;
    Vec3 fogColour;
    Vec3 eye;
};

inline SMeshVertexResult MeshVertex(const SViewBlock& view, const std::vector<Vec4>& palette, const SSkinnedVertex& v,
                                    ESkin skin)
{
    const Vec4 p = {v.position[0], v.position[1], v.position[2], 1.0f};
    Vec4 object = p;
    Vec3 normal = v.normal;
    if (skin != ESkin::None) {
        const int bones = skin == ESkin::Soft ? 4 : 1;
        object = {0, 0, 0, 1};
        normal = {0, 0, 0};
        for (int k = 0; k < bones; ++k) {
            const float w = skin == ESkin::Soft ? v.weights[size_t(k)] : 1.0f;
            for (int r = 0; r < 3; ++r) {
                const Vec4& row = palette[size_t(3 * v.indices[k] + r)];
                object[size_t(r)] += Dot4(p, row) * w;
                normal[size_t(r)] += Dot3(v.normal, {row[0], row[1], row[2]}) * w;
            }
        }
    }
    SMeshVertexResult out;
    out.world = {Dot4(object, view.c[0]), Dot4(object, view.c[1]), Dot4(object, view.c[2]), 1.0f};
    for (int i = 0; i < 4; ++i) {
        out.clip[size_t(i)] = Dot4(out.world, view.c[3 + i]);
    }
    for (int i = 0; i < 3; ++i) {
        out.normal[size_t(i)] = Dot3(normal, {view.c[i][0], view.c[i][1], view.c[i][2]});
    }
    const Vec4& c8 = view.c[8];
    const float d = Dot4(out.world, view.c[10]);
    const float g = Clamp01(d * c8[0] + c8[1]);
    out.fog = Clamp01(g - Clamp01((out.world[1] * c8[2] + c8[3]) * (1.0f - g)));
    out.fogColour = {view.c[9][0], view.c[9][1], view.c[9][2]};
    out.eye = {view.c[7][0] - out.world[0], view.c[7][1] - out.world[1], view.c[7][2] - out.world[2]};
    return out;
}

// A view block with uneven values: a world transform with rotation and
// translation, a perspective-like view-projection, the camera, fog ramps
// for distance 5 to 50 and height 2 to 12, a fog colour and the depth row.
inline SViewBlock MeshView()
{
    SViewBlock v;
    v.c[0] = {0.8f, -0.6f, 0.0f, 1.5f};
    v.c[1] = {0.6f, 0.8f, 0.0f, -2.0f};
    v.c[2] = {0.0f, 0.0f, 1.0f, 0.25f};
    v.c[3] = {1.2f, 0.0f, 0.1f, 0.0f};
    v.c[4] = {0.0f, 1.6f, 0.2f, 0.0f};
    v.c[5] = {0.0f, 0.0f, 1.001f, -0.1f};
    v.c[6] = {0.0f, 0.0f, 1.0f, 0.0f};
    v.c[7] = {3.0f, 9.0f, -14.0f, 0.0f};
    v.c[8] = {-1.0f / 45.0f, 50.0f / 45.0f, -0.1f, 1.2f};
    v.c[9] = {0.3f, 0.4f, 0.55f, 0.01f};
    v.c[10] = {0.1f, 0.2f, 0.95f, 14.5f};
    return v;
}

inline std::vector<Vec4> BonePalette(int bones)
{
    std::vector<Vec4> rows;
    for (int b = 0; b < bones; ++b) {
        const float a = 0.3f * float(b);
        const float c = std::cos(a), s = std::sin(a);
        rows.push_back({c, 0, s, 0.1f * float(b)});
        rows.push_back({0, 1.0f + 0.01f * float(b), 0, -0.2f * float(b)});
        rows.push_back({-s, 0, c, 0.05f * float(b)});
    }
    return rows;
}

// Within 1e-5, relative above 1.
inline void ExpectClose(const Vec4& actual, const Vec4& expected, const char* what)
{
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i]))) << what << " " << i;
    }
}

// Light and spot arrays as the pixel programs receive them.
struct SLightArrays {
    std::vector<Vec4> lights;  // 2 per light
    std::vector<Vec4> spots;   // 2 per light
    Vec4 ambient[2];
};

struct SPixelInputs {
    Vec3 world;
    Vec3 normal;
    Vec3 eye;
    Vec4 fog;  // colour, factor
};

struct SLightSums {
    Vec3 diffuse{0, 0, 0};
    Vec3 specular{0, 0, 0};
    Vec3 ambient{0, 0, 0};
    // With the split: the dynamic shares (diffuse and specular hold the
    // baked ones then).
    Vec3 dynamicDiffuse{0, 0, 0};
    Vec3 dynamicSpecular{0, 0, 0};
    Vec3 wrap{0, 0, 0};  // with a wrap exponent
};

// What a program asks of the lighting library.
struct SLightOptions {
    bool spots = false;
    bool lowQuality = false;
    bool twoSided = false;  // the normal turned toward the eye
    float exponent = 0.0f;  // 0: (N.H)^32
    bool ambient = true;
    bool split = false;  // each light's colour alpha s: share s dynamic, 1 - s baked
    float wrapExponent = 0.0f;  // above 0: the sum of C sat(0.5 N.L + 0.5)^w
};

inline SLightSums LightingWith(const SLightArrays& a, const SPixelInputs& in, const SLightOptions& o)
{
    SLightSums sums;
    Vec3 facing = in.normal;
    if (o.twoSided && Dot3(facing, in.eye) < 0.0f) {
        facing = {-facing[0], -facing[1], -facing[2]};
    }
    const Vec3 n = Normalise(facing);
    const Vec3 v = Normalise(in.eye);
    const float t = n[1] * 0.5f + 0.5f;
    for (size_t c = 0; c < 3 && o.ambient; ++c) {
        sums.ambient[c] = t * (a.ambient[1][c] - a.ambient[0][c]) + a.ambient[0][c];
    }
    for (size_t i = 0; i < a.lights.size() / 2; ++i) {
        const Vec4& position = a.lights[2 * i];
        const Vec4& colour = a.lights[2 * i + 1];
        Vec3 l = {position[0] - in.world[0], position[1] - in.world[1], position[2] - in.world[2]};
        const float d2 = Dot3(l, l);
        l = Normalise(l);
        float attenuation = Clamp01(2.0f * std::max(0.0f, 1.0f - d2 * position[3]));
        if (o.spots) {
            const Vec4& direction = a.spots[2 * i];
            const Vec4& cone = a.spots[2 * i + 1];
            const float along = -Dot3({direction[0], direction[1], direction[2]}, l);
            attenuation *= Clamp01(1.0f - std::max(0.0f, cone[0] - along) * cone[1]);
        }
        const float ndl = Clamp01(Dot3(n, l));
        float s = 0.0f;
        if (!o.lowQuality && ndl > 0.0f) {
            const Vec3 h = Normalise({l[0] + v[0], l[1] + v[1], l[2] + v[2]});
            s = Clamp01(Dot3(n, h));
            if (o.exponent > 0.0f) {
                s = std::pow(std::fabs(s), o.exponent);
            } else {
                for (int k = 0; k < 5; ++k) {
                    s *= s;
                }
            }
        }
        const float share = o.split ? Clamp01(colour[3]) : 0.0f;
        const float wrapped =
            o.wrapExponent > 0.0f ? std::pow(Clamp01(Dot3(n, l) * 0.5f + 0.5f), o.wrapExponent) : 0.0f;
        for (size_t c = 0; c < 3; ++c) {
            float light = colour[c] * attenuation;
            const float dynamic = light * share;
            if (o.split) {
                light -= dynamic;
                sums.dynamicDiffuse[c] += dynamic * ndl;
                sums.dynamicSpecular[c] += dynamic * s;
            }
            sums.diffuse[c] += light * ndl;
            sums.specular[c] += light * s;
            sums.wrap[c] += light * wrapped;
        }
    }
    return sums;
}

inline SLightSums Lighting(const SLightArrays& a, const SPixelInputs& in, bool spots, bool lowQuality)
{
    SLightOptions o;
    o.spots = spots;
    o.lowQuality = lowQuality;
    return LightingWith(a, in, o);
}

// The light-map term: r4 = 2 (B.rgb B.a + min(A.rgb A.a, diffuse)).
inline Vec3 LightMapTerm(const Vec3& diffuse, const Vec4& a, const Vec4& b)
{
    Vec3 out;
    for (size_t c = 0; c < 3; ++c) {
        const float capped = std::min(diffuse[c], a[c] * a[3]);
        const float sum = capped + b[c] * b[3];
        out[c] = sum + sum;
    }
    return out;
}

inline Vec4 Fogged(Vec4 colour, const Vec4& fog)
{
    for (size_t c = 0; c < 3; ++c) {
        colour[c] = fog[3] * (colour[c] - fog[c]) + fog[c];
    }
    return colour;
}

// Standard: albedo (ambient + diffuse) + 0.15 specular, alpha from the texel.
inline Vec4 StandardPixel(const Vec4& albedo, const SLightArrays& a, const SPixelInputs& in, bool lowQuality)
{
    const SLightSums s = Lighting(a, in, false, lowQuality);
    Vec4 out = albedo;
    for (size_t c = 0; c < 3; ++c) {
        out[c] = albedo[c] * (s.diffuse[c] + s.ambient[c]) + (lowQuality ? 0.0f : 0.15f * s.specular[c]);
    }
    return Fogged(out, in.fog);
}

// Single colour: diffuse.rgb (ambient + diffuse) + specular.rgb specular,
// alpha from the diffuse colour.
inline Vec4 SingleColorPixel(const Vec4& diffuse, const Vec4& specular, const SLightArrays& a,
                             const SPixelInputs& in, bool spots, bool lowQuality)
{
    const SLightSums s = Lighting(a, in, spots, lowQuality);
    Vec4 out = diffuse;
    for (size_t c = 0; c < 3; ++c) {
        out[c] = diffuse[c] * (s.diffuse[c] + s.ambient[c]) + (lowQuality ? 0.0f : specular[c] * s.specular[c]);
    }
    return Fogged(out, in.fog);
}

}  // namespace shdtest

namespace shdtest {

// ---- The material family's programs ---------------------------------------

// The texels and constants one family pixel reads; textures a program does
// not read are ignored.
struct SFamilyTexels {
    Vec4 diffuse{};
    Vec4 overlay{};
    Vec4 specular{};  // the specular map
    Vec4 reflection{};
    Vec4 diffuse2{};
    Vec4 fade{};
    Vec4 alpha{};
    Vec4 layer{};
};

// 'da': albedo (ambient + diffuse) + colour spec.r S (+ reflection spec.g
// strength); the overlay blended over the albedo by its alpha.
inline Vec4 DiffuseSpecularPixel(const SFamilyTexels& t, const Vec4& constant, bool overlay, bool reflection,
                                 const SLightArrays& a, const SPixelInputs& in, const SLightOptions& o)
{
    const SLightSums s = LightingWith(a, in, o);
    Vec4 albedo = t.diffuse;
    if (overlay) {
        for (size_t c = 0; c < 3; ++c) {
            albedo[c] = t.overlay[3] * (t.overlay[c] - albedo[c]) + albedo[c];
        }
    }
    Vec4 out = albedo;
    for (size_t c = 0; c < 3; ++c) {
        out[c] = albedo[c] * (s.diffuse[c] + s.ambient[c]);
        if (!o.lowQuality) {
            out[c] = s.specular[c] * constant[c] * t.specular[0] + out[c];
        }
        if (reflection) {
            out[c] = t.reflection[c] * (t.specular[1] * constant[3]) + out[c];
        }
    }
    return Fogged(out, in.fog);
}

struct SMultiPlatform {
    bool lit = true;
    bool specular = false;
    bool fade = false;
    bool alphaMap = false;
    bool layered = false;
};

// The MP members. Lit: albedo (ambient + diffuse) (+ spec.rgb colour S);
// unshaded: albedo (2 layer); with specular (unshaded) + spec.rgb S.
inline Vec4 MultiPlatformPixel(const SFamilyTexels& t, const Vec4& constant, const SMultiPlatform& kind,
                               const SLightArrays& a, const SPixelInputs& in, bool lowQuality)
{
    SLightOptions o;
    o.lowQuality = lowQuality;
    o.ambient = kind.lit;
    o.exponent = kind.lit ? constant[3] : constant[0];
    const SLightSums s = LightingWith(a, in, o);
    Vec4 out = t.diffuse;
    if (kind.fade) {
        for (size_t c = 0; c < 3; ++c) {
            out[c] = t.fade[3] * (t.diffuse2[c] - out[c]) + out[c];
        }
    }
    for (size_t c = 0; c < 3; ++c) {
        if (kind.lit) {
            out[c] = out[c] * (s.diffuse[c] + s.ambient[c]);
        }
        if (kind.layered) {
            out[c] = out[c] * t.layer[c];
            out[c] = out[c] + out[c];
        }
        if (kind.specular && !lowQuality) {
            const float sum = kind.lit ? s.specular[c] * constant[c] : s.specular[c];
            out[c] = sum * t.specular[c] + out[c];
        }
    }
    if (kind.alphaMap) {
        out[3] = t.alpha[3];
    }
    return Fogged(out, in.fog);
}

}  // namespace shdtest

namespace shdtest {

// ---- The interface programs ---------------------------------------------------

// Screen pixels (read as value / 32767) to clip space at depth 0.00001.
inline Vec4 UIScreenPosition(const Vec4& position, const Vec4& transform)
{
    return {position[0] * transform[0] + transform[2], position[1] * transform[1] + transform[3], 0.00001f, 1.0f};
}

// x, y through the transform, then times z, which becomes w.
inline Vec4 UIPerspectivePosition(const Vec4& position, const Vec4& transform)
{
    const float z = position[2];
    return {(position[0] * transform[0] + transform[2]) * z, (position[1] * transform[1] + transform[3]) * z,
            0.00001f, z};
}

inline Vec4 UITexelScale(const Vec4& uv, const Vec4& scale)
{
    return {uv[0] * scale[0], uv[1] * scale[1], uv[2] * scale[2], uv[3] * scale[3]};
}

// Texel x colour with the colour's RGB doubled.
inline Vec4 UIQuadPixel(const Vec4& texel, const Vec4& colour)
{
    return {texel[0] * colour[0] * 2.0f, texel[1] * colour[1] * 2.0f, texel[2] * colour[2] * 2.0f,
            texel[3] * colour[3]};
}

inline Vec4 UIFlatPixel(const Vec4& colour)
{
    return {colour[0] * 2.0f, colour[1] * 2.0f, colour[2] * 2.0f, colour[3]};
}

// The masked channel times the colour's alpha; RGB doubled.
inline Vec4 UIGlyphPixel(const Vec4& texel, const Vec4& colour, const Vec4& mask)
{
    return {colour[0] + colour[0], colour[1] + colour[1], colour[2] + colour[2], Dot4(texel, mask) * colour[3]};
}

inline Vec4 UIPerspectivePixel(const Vec4& texel, const Vec4& colour)
{
    return {texel[0] * colour[0], texel[1] * colour[1], texel[2] * colour[2], texel[3] * colour[3]};
}

// The level encoded over the channels (b + 2, else g + 1, else r) against
// 3 x r2: at or below it the first colour, beyond it dimmed by g2 and faded
// by a2; the texel's alpha scales the result.
inline Vec4 UITransitionPixel(const Vec4& texel, const Vec4& colour, const Vec4& second)
{
    const float level = texel[2] > 0.001f ? texel[2] + 2.0f : texel[1] > 0.001f ? texel[1] + 1.0f : texel[0];
    Vec4 out = colour;
    if (!(second[0] * 3.0f - level >= 0.0f)) {
        out = {colour[0] * second[1], colour[1] * second[1], colour[2] * second[1], colour[3] * second[3]};
    }
    out[3] *= texel[3];
    return out;
}

// A video quad's pixel: saturate(frame texel with alpha 1 + base) x
// (second texel x scale + offset), as an 8-bit target keeps it. An unbound
// sampler reads (0, 0, 0, 1).
inline Vec4 UIVideoPixel(const Vec4& frame, const Vec4& second, const Vec4& base, const Vec4& scale,
                         const Vec4& offset)
{
    Vec4 out;
    for (size_t i = 0; i < 4; ++i) {
        const float first = Sat((i == 3 ? 1.0f : frame[i]) + base[i]);
        out[i] = Sat(first * (second[i] * scale[i] + offset[i]));
    }
    return out;
}

// A packed 0xAARRGGBB colour as the programs receive it.
inline Vec4 UIColour(uint32_t argb)
{
    return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
            float(argb >> 24) / 255.0f};
}

// ---- The sprite post effects ----------------------------------------------

// A screen sprite's corner: rectangle = (size, position), growth (x, y),
// rotation (m00, m01, m10, m11), transform (scale, offset). Fills the clip
// position, the sheet coordinate and the screen point p.
struct SOverlayVertex {
    Vec4 position;
    Vec4 tex;
    Vec4 screen;
};

inline SOverlayVertex OverlayVertex(float x, float y, float u, float v, const Vec4& rectangle, const Vec4& growth,
                                    const Vec4& rotation, const Vec4& transform)
{
    const float hx = x * rectangle[0] * 0.5f, hy = y * rectangle[1] * 0.5f;
    const float o[2] = {hy * rotation[2] + hx * rotation[0], hy * rotation[3] + hx * rotation[1]};
    float p[2];
    for (int i = 0; i < 2; ++i) {
        const float clamped = std::min(std::max(o[i], 0.0f), 1.0f);
        const float f = (growth[size_t(i)] - 1.0f) * clamped + 1.0f;
        p[i] = o[i] * f + rectangle[size_t(2 + i)];
    }
    SOverlayVertex out;
    out.position = {p[0] * 2.0f + -1.0f, p[1] * -2.0f + 1.0f, 0.00001f, 1.0f};
    out.tex = {u * transform[0] + transform[2], v * transform[1] + transform[3], 0, 0};
    out.screen = {p[0], p[1], 0, 0};
    return out;
}

// The sprite's pixel from its two texels: shade = dot(light, n) with n the
// second texel's normal; with refraction (behind given) the frame behind
// shows through, else the sprite alone.
inline Vec4 OverlayPixel(const Vec4& first, const Vec4& second, const Vec4& light, float alpha, const Vec4* behind)
{
    const float n[2] = {second[0] * 2.0f + -1.0f, second[1] * 2.0f + -1.0f};
    const float shade = n[1] * light[1] + n[0] * light[0];
    const float m = shade * 0.5f + 1.0f;
    Vec4 out = {first[0] * m, first[1] * m, first[2] * m, 0};
    if (!behind) {
        out[3] = first[3] * alpha;
        return out;
    }
    const float z = Sat(shade * shade + first[3]);
    for (size_t i = 0; i < 3; ++i) {
        out[i] = (out[i] - (*behind)[i]) * z + (*behind)[i];
    }
    const float cut = second[2] + alpha + -1.0f;
    out[3] = second[3] * (cut >= 0.0f ? alpha : 0.0f);
    return out;
}

// The frame coordinate a refracting sprite reads: t2 + n * refraction.
inline std::array<float, 2> OverlayBehindCoordinate(const Vec4& second, const Vec4& screen, const Vec4& refraction)
{
    return {(second[0] * 2.0f + -1.0f) * refraction[0] + screen[0],
            (second[1] * 2.0f + -1.0f) * refraction[1] + screen[1]};
}

// A slide's corner: rotation (cos a, -sin a, sin a, cos a), placement
// (scale, scale, position).
inline Vec4 SlideVertex(float x, float y, const Vec4& rotation, const Vec4& placement)
{
    const float sx = x * placement[0], sy = y * placement[1];
    const float px = sy * rotation[2] + sx * rotation[0] + placement[2];
    const float py = sy * rotation[3] + sx * rotation[1] + placement[3];
    return {px, py, 0.00001f, 1.0f};
}

inline Vec4 AlphaPixel(const Vec4& texel)
{
    return {texel[3], texel[3], texel[3], texel[3]};
}

}  // namespace shdtest

namespace shdtest {

// ---- The specular, normal-mapped, transparent and translucent members ------

// A normal-map texel over the frame the vertex program passes: x, y, z from
// 2 rgb - 1 (z rebuilt from x and y for red-green maps), x T + y B + z N.
inline Vec3 MapNormal(const Vec4& texel, bool redGreen, const Vec3& t, const Vec3& b, const Vec3& n)
{
    const float x = texel[0] * 2.0f + -1.0f;
    const float y = texel[1] * 2.0f + -1.0f;
    float z = texel[2] * 2.0f + -1.0f;
    if (redGreen) {
        z = std::sqrt(std::max(0.0f, 1.0f - (y * y + x * x)));
    }
    Vec3 out;
    for (size_t c = 0; c < 3; ++c) {
        out[c] = z * n[c] + (y * b[c] + x * t[c]);
    }
    return out;
}

// 'sa': d.rgb (d.a ambient + diffuse) + n.a S, alpha 1. in.normal is the
// mapped normal.
inline Vec4 ObjectNormalAOPixel(const Vec4& d, const Vec4& n, const SLightArrays& a, const SPixelInputs& in,
                                bool lowQuality)
{
    SLightOptions o;
    o.lowQuality = lowQuality;
    const SLightSums s = LightingWith(a, in, o);
    Vec4 out;
    for (size_t c = 0; c < 3; ++c) {
        out[c] = d[c] * (s.ambient[c] * d[3] + s.diffuse[c]);
        if (!lowQuality) {
            out[c] = s.specular[c] * n[3] + out[c];
        }
    }
    out[3] = 1.0f;
    return Fogged(out, in.fog);
}

// 'sl': lerp(d, paint, s.r) (n.a ambient + diffuse) + s.b S(4 + 124 s.a)
// + s.g reflection, alpha d.a.
inline Vec4 LacquerPixel(const Vec4& d, const Vec4& n, const Vec4& s, const Vec4& paint, const Vec4& reflection,
                         const SLightArrays& a, const SPixelInputs& in, bool lowQuality)
{
    SLightOptions o;
    o.lowQuality = lowQuality;
    o.exponent = s[3] * 124.0f + 4.0f;
    const SLightSums sums = LightingWith(a, in, o);
    Vec4 out = d;
    for (size_t c = 0; c < 3; ++c) {
        const float albedo = s[0] * (paint[c] - d[c]) + d[c];
        out[c] = albedo * (sums.ambient[c] * n[3] + sums.diffuse[c]);
        if (!lowQuality) {
            out[c] = sums.specular[c] * s[2] + out[c];
        }
        out[c] = reflection[c] * s[1] + out[c];
    }
    return Fogged(out, in.fog);
}

// 'tn': albedo (overlay blended over by its alpha) ambient s.a, alpha d.a.
inline Vec4 TangentAOPixel(const Vec4& d, const Vec4* overlay, const Vec4& s, const Vec4& ambient, const Vec4& fog)
{
    Vec4 out = d;
    for (size_t c = 0; c < 3; ++c) {
        if (overlay) {
            out[c] = (*overlay)[3] * ((*overlay)[c] - d[c]) + d[c];
        }
        out[c] = out[c] * ambient[c] * s[3];
    }
    return Fogged(out, fog);
}

// 'mm': lerp(d, lerp(dark, bright, luma(d)), t.r) (ambient + diffuse)
// + specular S t.b + self-illumination t.g, alpha d.a.
inline Vec4 MultiFunctionalPixel(const Vec4& d, const Vec4& t, const Vec4& specular, const Vec4& selfIllumination,
                                 const Vec4& dark, const Vec4& bright, const SLightArrays& a, const SPixelInputs& in,
                                 bool spots, bool lowQuality)
{
    const SLightSums s = LightingWith(a, in, SLightOptions{spots, lowQuality, false, 0.0f, true});
    const float luma = d[2] * 0.114f + (d[1] * 0.587f + d[0] * 0.299f);
    Vec4 out = d;
    for (size_t c = 0; c < 3; ++c) {
        const float tint = luma * (bright[c] - dark[c]) + dark[c];
        const float albedo = t[0] * (tint - d[c]) + d[c];
        out[c] = albedo * (s.diffuse[c] + s.ambient[c]);
        if (!lowQuality) {
            out[c] = s.specular[c] * specular[c] * t[2] + out[c];
        }
        out[c] = selfIllumination[c] * t[1] + out[c];
    }
    return Fogged(out, in.fog);
}

// 'tm': d c, alpha d.a c.a fade.
inline Vec4 MonoColorPixel(const Vec4& d, const Vec4& colour, float fade, const Vec4& fog)
{
    Vec4 out;
    for (size_t c = 0; c < 4; ++c) {
        out[c] = d[c] * colour[c];
    }
    out[3] = out[3] * fade;
    return Fogged(out, fog);
}

// The 'tm' vertex program's fade: sat(1 - k (1 - |N.V|)).
inline float MonoColorFade(const Vec3& normal, const Vec3& toCamera, float k)
{
    const float e = std::fabs(Dot3(Normalise(normal), Normalise(toCamera)));
    return Clamp01(-(1.0f - e) * k + 1.0f);
}

// ambient + diffuse, or with both maps the light-map term.
inline Vec3 AmbientOrLightMapped(const SLightSums& sums, const Vec4* mapA, const Vec4* mapB)
{
    if (mapA && mapB) {
        return LightMapTerm(sums.diffuse, *mapA, *mapB);
    }
    Vec3 light;
    for (size_t c = 0; c < 3; ++c) {
        light[c] = sums.diffuse[c] + sums.ambient[c];
    }
    return light;
}

// 'mt': d (ambient + diffuse, or the light-map term) + s.rgb S
// + s.a reflection, alpha d.a.
inline Vec4 TransparentNormalPixel(const Vec4& d, const Vec4& s, const Vec4& reflection, const Vec4* mapA,
                                   const Vec4* mapB, const SLightArrays& a, const SPixelInputs& in, bool spots,
                                   bool lowQuality)
{
    const bool mapped = mapA && mapB;
    const SLightSums sums = LightingWith(a, in, SLightOptions{spots, lowQuality, false, 0.0f, !mapped});
    const Vec3 light = AmbientOrLightMapped(sums, mapA, mapB);
    Vec4 out = d;
    for (size_t c = 0; c < 3; ++c) {
        out[c] = d[c] * light[c];
        if (!lowQuality) {
            out[c] = sums.specular[c] * s[c] + out[c];
        }
        out[c] = reflection[c] * s[3] + out[c];
    }
    return Fogged(out, in.fog);
}

// What 'tl' reads from its environment: a direction into the cube map and
// a point of the world behind the surface.
struct STranslucentLookups {
    Vec3 reflection;  // R
    Vec3 refraction;  // T
    float fresnel;    // F
};

// V leaned to the viewing axis a (by a.w), F, R and T as the program's
// header gives them; in.normal is the mapped normal.
inline STranslucentLookups TranslucentLookups(const SPixelInputs& in, const Vec4& axis, const Vec4& fresnel,
                                              float eta)
{
    const Vec3 n = Normalise(in.normal);
    const Vec3 v0 = Normalise(in.eye);
    Vec3 v;
    for (size_t c = 0; c < 3; ++c) {
        v[c] = axis[3] * (-axis[c] - v0[c]) + v0[c];
    }
    v = Normalise(v);
    const float e = Dot3(n, v);
    STranslucentLookups out;
    out.fresnel = std::pow(1.0f - std::fabs(e), fresnel[2]) * fresnel[1] + fresnel[0];
    const float k = std::max(0.0f, -(eta * eta) * (-e * e + 1.0f) + 1.0f);
    const float along = e * eta - std::sqrt(k);
    for (size_t c = 0; c < 3; ++c) {
        out.reflection[c] = n[c] * e * 2.0f - v[c];
        out.refraction[c] = -v[c] * eta + n[c] * along;
    }
    return out;
}

// The background's coordinates of a world point: (Q, 1) . column i, x and
// y divided by w.
inline std::array<float, 2> BackgroundCoordinates(const Vec3& q, const Vec4 columns[4])
{
    const Vec4 p = {q[0], q[1], q[2], 1.0f};
    const float w = 1.0f / Dot4(p, columns[3]);
    return {Dot4(p, columns[0]) * w, Dot4(p, columns[1]) * w};
}

// 'tl': lerp(d diffuse n.a + specular S s.r, lerp(refr, refl, F s.g),
// sat(s.b translucency)) + glow s.a, alpha d.a.
inline Vec4 TranslucentPixel(const Vec4& d, const Vec4& n, const Vec4& s, const Vec4& reflection,
                             const Vec4& refraction, float fresnel, const Vec4& glow, const Vec4& specular,
                             float translucency, const SLightArrays& a, const SPixelInputs& in, bool spots,
                             bool lowQuality)
{
    const SLightSums sums = LightingWith(a, in, SLightOptions{spots, lowQuality, false, 0.0f, false});
    const float mix = fresnel * s[1];
    const float t = Clamp01(s[2] * translucency);
    Vec4 out = d;
    for (size_t c = 0; c < 3; ++c) {
        float lit = d[c] * sums.diffuse[c] * n[3];
        if (!lowQuality) {
            lit = sums.specular[c] * specular[c] * s[0] + lit;
        }
        const float environment = mix * (reflection[c] - refraction[c]) + refraction[c];
        out[c] = t * (environment - lit) + lit;
        out[c] = glow[c] * s[3] + out[c];
    }
    return Fogged(out, in.fog);
}

// ---- The layered members ----------------------------------------------------

// 'mn': albedo = lerp(d, o, o.a); albedo light + k S + albedo g.rgb g.w
// (s.a with a specular map), alpha d.a; k the specular constant or the
// specular map's texel s; light ambient + diffuse or the light-map term.
inline Vec4 TangentLayeredPixel(const Vec4& d, const Vec4* overlay, const Vec4* specularMap, const Vec4& specular,
                                const Vec4& self, const Vec4* mapA, const Vec4* mapB, const SLightArrays& a,
                                const SPixelInputs& in, bool spots, bool lowQuality)
{
    const bool mapped = mapA && mapB;
    const SLightSums sums = LightingWith(a, in, SLightOptions{spots, lowQuality, false, 0.0f, !mapped});
    const Vec3 light = AmbientOrLightMapped(sums, mapA, mapB);
    const Vec4& k = specularMap ? *specularMap : specular;
    Vec4 out = d;
    for (size_t c = 0; c < 3; ++c) {
        const float albedo = overlay ? (*overlay)[3] * ((*overlay)[c] - d[c]) + d[c] : d[c];
        float glow = albedo * self[c] * self[3];
        if (specularMap) {
            glow *= (*specularMap)[3];
        }
        out[c] = albedo * light[c];
        if (!lowQuality) {
            out[c] = sums.specular[c] * k[c] + out[c];
        }
        out[c] += glow;
    }
    return Fogged(out, in.fog);
}

// 'st': albedo = d with the overlays blended over by their alpha (A, then
// B); albedo (ambient + diffuse + t tint W) + h m.g S, alpha d.a; W the
// wrapped light, tint from neutral through melanin to hemoglobin by m.r;
// scalars (w, e, t, h); colours hemoglobin, melanin, neutral.
inline Vec4 SkinPixel(const Vec4& d, const Vec4* overlayA, const Vec4* overlayB, const Vec4& m, const Vec4 colours[3],
                      const Vec4& scalars, const SLightArrays& a, const SPixelInputs& in, bool lowQuality)
{
    SLightOptions o;
    o.lowQuality = lowQuality;
    o.exponent = scalars[1];
    o.wrapExponent = scalars[0];
    const SLightSums sums = LightingWith(a, in, o);
    const float toMelanin = Clamp01(m[0] * 2.0f);
    const float toHemoglobin = Clamp01(m[0] * 2.0f - 1.0f);
    Vec4 out = d;
    for (size_t c = 0; c < 3; ++c) {
        float albedo = d[c];
        for (const Vec4* overlay : {overlayA, overlayB}) {
            if (overlay) {
                albedo = (*overlay)[3] * ((*overlay)[c] - albedo) + albedo;
            }
        }
        float tint = toMelanin * (colours[1][c] - colours[2][c]) + colours[2][c];
        tint = toHemoglobin * (colours[0][c] - tint) + tint;
        const float light = sums.diffuse[c] + tint * sums.wrap[c] * scalars[2] + sums.ambient[c];
        out[c] = albedo * light;
        if (!lowQuality) {
            out[c] = sums.specular[c] * (m[1] * scalars[3]) + out[c];
        }
    }
    return Fogged(out, in.fog);
}

// ---- The fog box of fog.inc --------------------------------------------------

// The three registers of a fog box as the context packs them:
// R0 = (t.x, t.z, s.x, s.z), R1 = (t.y, s.y, -heading, reach),
// R2 = (colour, 1 / scale).
struct SFogBox {
    Vec4 r[3];
};

// How far the box fogs the world point: the point brought into the box's
// frame (moved by its corner t, turned back by the heading about y), its
// distance e outside the box 0 .. s, v = sat((reach - e) / scale).
inline float FogBoxAmount(const SFogBox& box, const Vec3& world)
{
    const float dx = world[0] - box.r[0][0], dy = world[1] - box.r[1][0], dz = world[2] - box.r[0][1];
    // The register holds the negated heading: local = d R_y(heading)^T.
    const float c = std::cos(box.r[1][2]), s = std::sin(box.r[1][2]);
    const float local[3] = {dx * c - dz * s, dy, dx * s + dz * c};
    const float size[3] = {box.r[0][2], box.r[1][1], box.r[0][3]};
    float e2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float outside = std::max(std::max(local[i] - size[i], -local[i]), 0.0f);
        e2 += outside * outside;
    }
    return Clamp01((box.r[1][3] - std::sqrt(e2)) * box.r[2][3]);
}

// The fog output (colour, f) of a mesh vertex after the fog box.
inline Vec4 FogBoxed(const Vec4& fog, const SFogBox& box, const Vec3& world)
{
    const float v = FogBoxAmount(box, world);
    Vec4 out = fog;
    for (size_t i = 0; i < 3; ++i) {
        out[i] = (box.r[2][i] - fog[i]) * v + fog[i];
    }
    out[3] = fog[3] * (1.0f - v);
    return out;
}

}  // namespace shdtest
