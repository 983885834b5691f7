// The interpreter against the semantics table, the texture sampler on small
// textures, and the skinning path through packed bone indices.
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "platform/d3d9/shader/ShaderSemantics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace shd = platform::d3d9::shader;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Vec {
    float x, y, z, w;
};

void Load(shd::ShaderInterpreter& interpreter, const std::string& text)
{
    std::vector<uint32_t> tokens;
    shd::ShaderError error;
    ASSERT_TRUE(shd::AssembleShader(text.c_str(), text.size(), tokens, &error)) << shd::FormatShaderError(error)
                                                                                 << "\n" << text;
    ASSERT_TRUE(interpreter.Load(tokens.data(), tokens.size(), &error)) << error.message;
}

// Every register c0..c255 holds (n, n + 0.25, n + 0.5, n + 0.75), so a read
// shows which register it reached.
std::vector<float> NumberedConstants()
{
    std::vector<float> c(4 * 256);
    for (unsigned i = 0; i < 256; ++i) {
        for (unsigned k = 0; k < 4; ++k) {
            c[4 * i + k] = float(i) + 0.25f * float(k);
        }
    }
    return c;
}

// Runs 'body' in a vs_3_0 program that reads v1 and leaves its answer in r0.
Vec RunVertex(const std::string& body, Vec input)
{
    shd::ShaderInterpreter interpreter;
    Load(interpreter, "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\ndcl_texcoord o1\n"
                      "mov o0, v0\nmov r0, c255\n" + body + "\nmov o1, r0\n");
    const std::vector<float> constants = NumberedConstants();
    interpreter.SetConstants(0, constants.data(), 256);
    shd::ShaderRegisters io;
    float* in = interpreter.Input(io, shd::UsageTexCoord, 0);
    EXPECT_NE(nullptr, in);
    if (!in) {
        return {};
    }
    in[0] = input.x;
    in[1] = input.y;
    in[2] = input.z;
    in[3] = input.w;
    interpreter.Run(io);
    const float* out = interpreter.Output(io, shd::UsageTexCoord, 0);
    return {out[0], out[1], out[2], out[3]};
}

void ExpectSame(float expected, float actual, const std::string& what)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    } else {
        EXPECT_EQ(expected, actual) << what;
    }
}

TEST(ShaderInterpreter, SemanticsTable)
{
    const float halfPi = 1.5707963705062866f;
    struct Case {
        const char* what;
        const char* body;
        Vec input;
        Vec expected;
    } cases[] = {
        {"rcp 0", "rcp r0, v1.x", {0, 0, 0, 0}, {kInf, kInf, kInf, kInf}},
        {"rcp -0", "rcp r0, v1.x", {-0.0f, 0, 0, 0}, {kInf, kInf, kInf, kInf}},
        {"rcp 4 through .w", "rcp r0.xz, v1.w", {0, 0, 0, 4}, {0.25f, 255.25f, 0.25f, 255.75f}},
        {"rsq -4", "rsq r0, v1.x", {-4, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq 0", "rsq r0, v1.y", {1, 0, 0, 0}, {kInf, kInf, kInf, kInf}},
        {"log 0", "log r0, v1.x", {0, 0, 0, 0}, {-kInf, -kInf, -kInf, -kInf}},
        {"log -8", "log r0, v1.x", {-8, 0, 0, 0}, {3, 3, 3, 3}},
        {"exp 3", "exp r0, v1.x", {3, 0, 0, 0}, {8, 8, 8, 8}},
        {"pow -2^3", "pow r0, v1.x, v1.y", {-2, 3, 0, 0}, {8, 8, 8, 8}},
        {"frc -0.25", "frc r0, v1", {-0.25f, 1.75f, -2, 0.5f}, {0.75f, 0.75f, 0, 0.5f}},
        {"nrm", "nrm r0, v1", {3, 0, 4, 2}, {0.6f, 0, 0.8f, 0.4f}},
        {"sincos pi/2", "sincos r0.xy, v1.x", {halfPi, 0, 0, 0}, {std::cos(halfPi), 1, 255.5f, 255.75f}},
        {"sincos masked", "sincos r0.y, v1.x", {halfPi, 0, 0, 0}, {255, 1, 255.5f, 255.75f}},
        {"_sat of NaN", "mov_sat r0, v1", {kNaN, 2, -1, 0.5f}, {0, 1, 0, 0.5f}},
        {"lrp", "lrp r0, v1.x, c2, c1", {0.25f, 0, 0, 0}, {1.25f, 1.5f, 1.75f, 2}},
        {"slt and sge", "slt r0.xy, v1, v1.zw\nsge r0.zw, v1.xyxy, v1.zwzw", {1, 2, 2, 2}, {1, 0, 0, 1}},
        {"min and max", "min r0.xy, v1, v1.yx\nmax r0.zw, v1.xyxy, v1.yxyx", {3, -1, 0, 0}, {-1, -1, 3, 3}},
        {"crs", "crs r0.xyz, v1, c1", {1, 0, 0, 0}, {0, -1.5f, 1.25f, 255.75f}},
        {"dp3 and dp4", "dp3 r0.x, v1, c1\ndp4 r0.y, v1, c1", {1, 2, 3, 4}, {8, 15, 255.5f, 255.75f}},
        {"abs and negation", "abs r0, -v1", {-1, 2, -0.5f, 0}, {1, 2, 0.5f, 0}},
        {"m4x4 rows", "m4x4 r0, v1, c4", {1, 0, 0, 0}, {4, 5, 6, 7}},
        {"m3x3 rows", "m3x3 r0.xyz, v1, c4", {0, 1, 0, 0}, {4.25f, 5.25f, 6.25f, 255.75f}},
    };
    for (const Case& c : cases) {
        const Vec r = RunVertex(c.body, c.input);
        ExpectSame(c.expected.x, r.x, std::string(c.what) + " x");
        ExpectSame(c.expected.y, r.y, std::string(c.what) + " y");
        ExpectSame(c.expected.z, r.z, std::string(c.what) + " z");
        ExpectSame(c.expected.w, r.w, std::string(c.what) + " w");
    }
}

TEST(ShaderInterpreter, MovaRoundsHalfUpAndRelativeReadsStayInside)
{
    struct Case {
        float index;
        float expected; // x of the register reached, 0 outside the file
    } cases[] = {
        {1.5f, 13}, {-1.5f, 10}, {0.49f, 11}, {-0.5f, 11}, {2.5f, 14}, {244, 255}, {245, 0}, {289, 0}, {-12, 0},
        {kNaN, 11}, {1e30f, 0}, {-1e30f, 0},
    };
    for (const Case& c : cases) {
        const Vec r = RunVertex("mova a0.x, v1.x\nmov r0, c[a0.x + 11]", {c.index, 0, 0, 0});
        EXPECT_EQ(c.expected, r.x) << "mova " << c.index;
    }
    // c[300] reads (0, 0, 0, 0) in every component.
    const Vec outside = RunVertex("mova a0.y, v1.y\nmov r0, c[a0.y + 11]", {0, 289, 0, 0});
    EXPECT_EQ(0.0f, outside.x);
    EXPECT_EQ(0.0f, outside.w);
}

TEST(ShaderInterpreter, SkinningSelectsBoneRowsThroughPackedIndices)
{
    // Bone indices arrive as a D3DCOLOR: bytes B, G, R, A give (R, G, B, A)/255;
    // .zyxw puts byte 0 first, and 765.006 = 255 x 3 makes three rows a bone.
    shd::ShaderInterpreter interpreter;
    Load(interpreter,
         "vs_3_0\ndcl_position v0\ndcl_blendindices v1\ndcl_position o0\ndcl_texcoord o1\n"
         "def c250, 765.006, 0, 0, 0\n"
         "mul r0, v1.zyxw, c250.x\nmova a0, r0\nmov o0, v0\n"
         "mov o1.x, c[a0.x + 11].x\nmov o1.y, c[a0.y + 11].x\nmov o1.z, c[a0.z + 12].x\nmov o1.w, c[a0.w + 13].x\n");
    const std::vector<float> constants = NumberedConstants();
    interpreter.SetConstants(0, constants.data(), 250);
    for (unsigned bone = 0; bone < 75; ++bone) {
        const uint8_t bytes[4] = {uint8_t(bone), uint8_t(74 - bone), uint8_t((bone * 7) % 75), uint8_t(bone / 2)};
        shd::ShaderRegisters io;
        float* in = interpreter.Input(io, shd::UsageBlendIndices, 0);
        ASSERT_NE(nullptr, in);
        in[0] = float(bytes[2]) / 255.0f;
        in[1] = float(bytes[1]) / 255.0f;
        in[2] = float(bytes[0]) / 255.0f;
        in[3] = float(bytes[3]) / 255.0f;
        interpreter.Run(io);
        const float* out = interpreter.Output(io, shd::UsageTexCoord, 0);
        EXPECT_EQ(float(11 + 3 * bytes[0]), out[0]) << "bone " << bone;
        EXPECT_EQ(float(11 + 3 * bytes[1]), out[1]) << "bone " << bone;
        EXPECT_EQ(float(12 + 3 * bytes[2]), out[2]) << "bone " << bone;
        EXPECT_EQ(float(13 + 3 * bytes[3]), out[3]) << "bone " << bone;
    }
}

TEST(ShaderInterpreter, DefOverridesSetConstantsAndConstantsBeyondTheFileAreDropped)
{
    shd::ShaderInterpreter interpreter;
    Load(interpreter, "ps_2_0\ndef c3, 9, 8, 7, 6\nadd oC0, c3, c31\n");
    const std::vector<float> constants = NumberedConstants();
    interpreter.SetConstants(0, constants.data(), 256); // ps_2_0 keeps c0..c31
    shd::ShaderRegisters io;
    interpreter.Run(io);
    EXPECT_EQ(40.0f, io.color[0]);
    EXPECT_EQ(39.25f, io.color[1]);
    EXPECT_EQ(6.0f + 31.75f, io.color[3]);
}

TEST(ShaderInterpreter, PixelOperations)
{
    shd::ShaderInterpreter interpreter;
    Load(interpreter, "ps_3_0\ndcl_texcoord v0\ndef c0, 1, 1, 1, 1\ndef c1, 2, 2, 2, 2\n"
                      "cmp r0, v0, c0, c1\nmov oC0, r0\n");
    shd::ShaderRegisters io;
    float* in = interpreter.Input(io, shd::UsageTexCoord, 0);
    in[0] = -0.0f;
    in[1] = -1e-30f;
    in[2] = kNaN;
    in[3] = 0.0f;
    interpreter.Run(io);
    EXPECT_EQ(1.0f, io.color[0]) << "cmp -0 takes the first";
    EXPECT_EQ(2.0f, io.color[1]);
    EXPECT_EQ(2.0f, io.color[2]) << "NaN is not >= 0";
    EXPECT_EQ(1.0f, io.color[3]);

    Load(interpreter, "ps_2_0\ndcl t0\ndcl v0\ndef c0, 0.5, 0.25, 3, 0\n"
                      "dp2add r0, t0, c0, c0.z\ntexkill t0\nmov r0.y, v0.x\nmov oC0, r0\n");
    io = {};
    float* t0 = interpreter.Input(io, shd::UsageTexCoord, 0);
    float* v0 = interpreter.Input(io, shd::UsageColor, 0);
    ASSERT_NE(nullptr, t0);
    ASSERT_NE(nullptr, v0);
    t0[0] = 2;
    t0[1] = 4;
    t0[3] = -1; // texkill looks at x, y and z only
    v0[0] = 0.75f;
    interpreter.Run(io);
    EXPECT_FALSE(io.killed);
    EXPECT_EQ(5.0f, io.color[0]);
    EXPECT_EQ(0.75f, io.color[1]);
    t0[2] = -0.001f;
    interpreter.Run(io);
    EXPECT_TRUE(io.killed);
}

TEST(ShaderInterpreter, Vs20ColourOutputsAreClamped)
{
    shd::ShaderInterpreter interpreter;
    Load(interpreter, "vs_2_0\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\nmov oT0, v1\n");
    shd::ShaderRegisters io;
    float* in = interpreter.Input(io, shd::UsageColor, 0);
    in[0] = 2;
    in[1] = -1;
    in[2] = 0.5f;
    in[3] = kNaN;
    interpreter.Run(io);
    const float* colour = interpreter.Output(io, shd::UsageColor, 0);
    EXPECT_EQ(1.0f, colour[0]);
    EXPECT_EQ(0.0f, colour[1]);
    EXPECT_EQ(0.5f, colour[2]);
    EXPECT_EQ(0.0f, colour[3]);
    EXPECT_EQ(2.0f, interpreter.Output(io, shd::UsageTexCoord, 0)[0]) << "texture coordinates are not clamped";
}

TEST(ShaderInterpreter, RefusesInvalidStreams)
{
    shd::ShaderInterpreter interpreter;
    const uint32_t tokens[] = {0xFFFE0300u, 0x02000001u, 0x800F0000u, 0x90E40000u, 0x0000FFFFu};
    shd::ShaderError error;
    EXPECT_FALSE(interpreter.Load(tokens, 5, &error));
    EXPECT_FALSE(interpreter.IsLoaded());
    shd::ShaderRegisters io;
    io.color[0] = 7;
    interpreter.Run(io); // does nothing
    EXPECT_EQ(7.0f, io.color[0]);
}

// An A8R8G8B8 texture: bytes B, G, R, A per texel, rows top-down.
class A8R8G8B8Texture : public shd::TexelSource {
public:
    A8R8G8B8Texture(unsigned width, unsigned height, std::vector<uint8_t> bytes)
        : width(width), height(height), bytes(std::move(bytes))
    {
    }
    shd::SamplerType Type() const override { return shd::Sampler2D; }
    unsigned LevelCount() const override { return 1; }
    void LevelSize(unsigned, unsigned& w, unsigned& h, unsigned& d) const override
    {
        w = width;
        h = height;
        d = 1;
    }
    void Fetch(unsigned, unsigned, unsigned x, unsigned y, unsigned, float rgba[4]) const override
    {
        const uint8_t* p = &bytes[4 * (y * width + x)];
        rgba[0] = float(p[2]) / 255.0f;
        rgba[1] = float(p[1]) / 255.0f;
        rgba[2] = float(p[0]) / 255.0f;
        rgba[3] = float(p[3]) / 255.0f;
    }

private:
    unsigned width;
    unsigned height;
    std::vector<uint8_t> bytes;
};

// Texels that answer where they were fetched: (x, y, z or face, level).
class CoordinateTexture : public shd::TexelSource {
public:
    CoordinateTexture(shd::SamplerType type, unsigned size, unsigned levels) : type(type), size(size), levels(levels) {}
    shd::SamplerType Type() const override { return type; }
    unsigned LevelCount() const override { return levels; }
    void LevelSize(unsigned level, unsigned& w, unsigned& h, unsigned& d) const override
    {
        w = h = std::max(1u, size >> level);
        d = type == shd::SamplerVolume ? w : 1;
    }
    void Fetch(unsigned face, unsigned level, unsigned x, unsigned y, unsigned z, float rgba[4]) const override
    {
        rgba[0] = float(x);
        rgba[1] = float(y);
        rgba[2] = float(type == shd::SamplerCube ? face : z);
        rgba[3] = float(level);
    }

private:
    shd::SamplerType type;
    unsigned size;
    unsigned levels;
};

Vec Sample(const shd::TexelSource& texture, const shd::SamplerSettings& settings, const char* declaration,
           const char* load, Vec coord)
{
    shd::ShaderInterpreter interpreter;
    Load(interpreter, std::string("ps_2_0\ndcl t0\n") + declaration + "\n" + load + " r0, t0, s0\nmov oC0, r0\n");
    shd::TextureSamplers samplers;
    samplers.Bind(0, &texture, settings);
    interpreter.SetSampler(&samplers);
    shd::ShaderRegisters io;
    io.textures[0][0] = coord.x;
    io.textures[0][1] = coord.y;
    io.textures[0][2] = coord.z;
    io.textures[0][3] = coord.w;
    interpreter.Run(io);
    return {io.color[0], io.color[1], io.color[2], io.color[3]};
}

TEST(ShaderInterpreter, TexturePointSamplingAndAddressModes)
{
    // Four distinct texels: B, G, R, A bytes.
    const A8R8G8B8Texture texture(2, 2, {0x20, 0x40, 0xFF, 0x80, 0x00, 0x00, 0xFF, 0xFF,
                                         0xFF, 0x00, 0x00, 0x00, 0x10, 0x20, 0x30, 0x40});
    const float texels[4][4] = {{1, 0x40 / 255.0f, 0x20 / 255.0f, 0x80 / 255.0f},
                                {1, 0, 0, 1},
                                {0, 0, 1, 0},
                                {0x30 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x40 / 255.0f}};
    shd::SamplerSettings point;
    const Vec centres[4] = {{0.25f, 0.25f, 0, 1}, {0.75f, 0.25f, 0, 1}, {0.25f, 0.75f, 0, 1}, {0.75f, 0.75f, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        const Vec r = Sample(texture, point, "dcl_2d s0", "texld", centres[i]);
        EXPECT_EQ(texels[i][0], r.x) << "texel " << i;
        EXPECT_EQ(texels[i][1], r.y) << "texel " << i;
        EXPECT_EQ(texels[i][2], r.z) << "texel " << i;
        EXPECT_EQ(texels[i][3], r.w) << "texel " << i;
    }
    struct Case {
        shd::TextureAddress mode;
        float u;
        int texel; // -1 = border
    } cases[] = {
        {shd::TextureAddress::Wrap, 1.25f, 0},   {shd::TextureAddress::Clamp, 1.25f, 1},
        {shd::TextureAddress::Mirror, 1.25f, 1}, {shd::TextureAddress::Border, 1.25f, -1},
        {shd::TextureAddress::Wrap, -0.25f, 1},  {shd::TextureAddress::Clamp, -0.25f, 0},
        {shd::TextureAddress::Mirror, -0.25f, 0}, {shd::TextureAddress::Mirror, 1.75f, 0},
        {shd::TextureAddress::Wrap, 1e12f, 0},   {shd::TextureAddress::Clamp, kNaN, 0},
    };
    for (const Case& c : cases) {
        shd::SamplerSettings settings;
        settings.addressU = c.mode;
        settings.border[0] = 0.5f;
        settings.border[3] = 0.25f;
        const Vec r = Sample(texture, settings, "dcl_2d s0", "texld", {c.u, 0.25f, 0, 1});
        const float expectedX = c.texel < 0 ? 0.5f : texels[c.texel][0];
        const float expectedW = c.texel < 0 ? 0.25f : texels[c.texel][3];
        EXPECT_EQ(expectedX, r.x) << "mode " << int(c.mode) << " u " << c.u;
        EXPECT_EQ(expectedW, r.w) << "mode " << int(c.mode) << " u " << c.u;
    }
}

TEST(ShaderInterpreter, Ps30SamplerSwizzleRearrangesTheFetchedColour)
{
    // One texel (r, g, b, a) = (0x40, 0x80, 0xC0, 0xFF) / 255; the coordinates
    // (0.25, 0.75) differ, so a swizzle of the coordinates would show too.
    const A8R8G8B8Texture texture(1, 1, {0xC0, 0x80, 0x40, 0xFF});
    const float r = 0x40 / 255.0f, g = 0x80 / 255.0f, b = 0xC0 / 255.0f, a = 1.0f;
    const struct {
        const char* sampler;
        Vec expected;
    } cases[] = {
        {"s0", {r, g, b, a}},
        {"s0.wzyx", {a, b, g, r}},
        {"s0.yxzw", {g, r, b, a}},
        {"s0.z", {b, b, b, b}},
        {"s0.xyxy", {r, g, r, g}},
    };
    shd::SamplerSettings point;
    shd::TextureSamplers samplers;
    samplers.Bind(0, &texture, point);
    for (const auto& c : cases) {
        shd::ShaderInterpreter interpreter;
        Load(interpreter, std::string("ps_3_0\ndcl_texcoord v0\ndcl_2d s0\ntexld r0, v0, ") + c.sampler +
                              "\nmov oC0, r0\n");
        interpreter.SetSampler(&samplers);
        shd::ShaderRegisters io;
        float* in = interpreter.Input(io, shd::UsageTexCoord, 0);
        ASSERT_NE(nullptr, in);
        in[0] = 0.25f;
        in[1] = 0.75f;
        in[3] = 1.0f;
        interpreter.Run(io);
        EXPECT_EQ(c.expected.x, io.color[0]) << c.sampler;
        EXPECT_EQ(c.expected.y, io.color[1]) << c.sampler;
        EXPECT_EQ(c.expected.z, io.color[2]) << c.sampler;
        EXPECT_EQ(c.expected.w, io.color[3]) << c.sampler;
    }
}

TEST(ShaderInterpreter, PackedRegistersCarryEachSemanticOnItsComponents)
{
    shd::ShaderInterpreter vs;
    Load(vs, "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\n"
             "dcl_texcoord o3.xy\ndcl_texcoord1 o3.zw\nmov o0, v0\nmov o3.xy, v1\nmov o3.zw, v1.xywz\n");
    shd::ShaderRegisters vio;
    float* in = vs.Input(vio, shd::UsageTexCoord, 0);
    ASSERT_NE(nullptr, in);
    const float values[4] = {1.5f, -2.0f, 3.25f, 7.0f};
    std::copy(values, values + 4, in);
    vs.Run(vio);
    uint8_t first = 0, second = 0;
    const float* t0 = vs.Output(vio, shd::UsageTexCoord, 0, &first);
    const float* t1 = vs.Output(vio, shd::UsageTexCoord, 1, &second);
    ASSERT_NE(nullptr, t0);
    ASSERT_EQ(t0, t1) << "both semantics live in o3";
    EXPECT_EQ(0x3, first);
    EXPECT_EQ(0xC, second);
    EXPECT_EQ(1.5f, t0[0]);
    EXPECT_EQ(-2.0f, t0[1]);
    EXPECT_EQ(7.0f, t1[2]);
    EXPECT_EQ(3.25f, t1[3]);

    // The pixel shader takes them packed the other way round.
    shd::ShaderInterpreter ps;
    Load(ps, "ps_3_0\ndcl_texcoord1 v2.xy\ndcl_texcoord v2.zw\nmul oC0, v2.zwzw, v2.xyxy\n");
    shd::ShaderRegisters pio;
    uint8_t mask0 = 0, mask1 = 0;
    float* p0 = ps.Input(pio, shd::UsageTexCoord, 0, &mask0);
    float* p1 = ps.Input(pio, shd::UsageTexCoord, 1, &mask1);
    ASSERT_NE(nullptr, p0);
    ASSERT_EQ(p0, p1);
    EXPECT_EQ(0xC, mask0);
    EXPECT_EQ(0x3, mask1);
    // Each semantic's components in order, whatever positions they take.
    auto place = [](float* reg, uint8_t targetMask, const float* from, uint8_t fromMask) {
        int source = 0;
        while (!(fromMask & (1 << source))) {
            ++source;
        }
        for (int c = 0; c < 4; ++c) {
            if (targetMask & (1 << c)) {
                reg[c] = from[source++];
            }
        }
    };
    place(p0, mask0, t0, first);
    place(p1, mask1, t1, second);
    ps.Run(pio);
    EXPECT_EQ(1.5f * 7.0f, pio.color[0]);
    EXPECT_EQ(-2.0f * 3.25f, pio.color[1]);
}

TEST(ShaderInterpreter, TextureLinearFilteringBlendsNeighbours)
{
    const A8R8G8B8Texture texture(2, 1, {0, 0, 0, 0, 0, 0, 200, 100});
    shd::SamplerSettings linear;
    linear.magFilter = shd::TextureFilter::Linear;
    linear.addressU = shd::TextureAddress::Clamp;
    const Vec half = Sample(texture, linear, "dcl_2d s0", "texld", {0.5f, 0.5f, 0, 1});
    EXPECT_FLOAT_EQ(100 / 255.0f, half.x);
    EXPECT_FLOAT_EQ(50 / 255.0f, half.w);
    const Vec quarter = Sample(texture, linear, "dcl_2d s0", "texld", {0.375f, 0.5f, 0, 1});
    EXPECT_FLOAT_EQ(50 / 255.0f, quarter.x);
    const Vec edge = Sample(texture, linear, "dcl_2d s0", "texld", {1.0f, 0.5f, 0, 1});
    EXPECT_FLOAT_EQ(200 / 255.0f, edge.x) << "clamped beyond the last centre";
    linear.addressU = shd::TextureAddress::Wrap;
    const Vec wrapped = Sample(texture, linear, "dcl_2d s0", "texld", {1.0f, 0.5f, 0, 1});
    EXPECT_FLOAT_EQ(100 / 255.0f, wrapped.x) << "wrapped halfway back to the first texel";
}

TEST(ShaderInterpreter, CubeFacesVolumesAndLevels)
{
    const CoordinateTexture cube(shd::SamplerCube, 4, 1);
    shd::SamplerSettings point;
    struct Face {
        Vec direction;
        float face;
        float x;
        float y;
    } faces[] = {
        // Face order +X, -X, +Y, -Y, +Z, -Z; (x, y) the texel the point hits.
        {{1, 0.9f, -0.9f, 1}, 0, 3, 0},   {{-1, 0.9f, -0.9f, 1}, 1, 0, 0},
        {{0.9f, 1, 0.9f, 1}, 2, 3, 3},    {{0.9f, -1, 0.9f, 1}, 3, 3, 0},
        {{0.9f, -0.9f, 1, 1}, 4, 3, 3},   {{0.9f, -0.9f, -1, 1}, 5, 0, 3},
    };
    for (const Face& f : faces) {
        const Vec r = Sample(cube, point, "dcl_cube s0", "texld", f.direction);
        EXPECT_EQ(f.face, r.z) << "direction " << f.direction.x << " " << f.direction.y << " " << f.direction.z;
        EXPECT_EQ(f.x, r.x) << "face " << f.face;
        EXPECT_EQ(f.y, r.y) << "face " << f.face;
    }

    const CoordinateTexture volume(shd::SamplerVolume, 4, 3);
    const Vec v = Sample(volume, point, "dcl_volume s0", "texld", {0.1f, 0.4f, 0.9f, 1});
    EXPECT_EQ(0.0f, v.x);
    EXPECT_EQ(1.0f, v.y);
    EXPECT_EQ(3.0f, v.z);

    // texldb takes the level of detail from w; texldp divides by w first.
    shd::SamplerSettings mip;
    mip.mipFilter = shd::TextureFilter::Point;
    const CoordinateTexture flat(shd::Sampler2D, 8, 4);
    EXPECT_EQ(0.0f, Sample(flat, mip, "dcl_2d s0", "texld", {0.9f, 0.9f, 0, 2}).w);
    EXPECT_EQ(2.0f, Sample(flat, mip, "dcl_2d s0", "texldb", {0.9f, 0.9f, 0, 2}).w);
    EXPECT_EQ(3.0f, Sample(flat, mip, "dcl_2d s0", "texldb", {0.9f, 0.9f, 0, 9}).w) << "limited to the last level";
    EXPECT_EQ(1.0f, Sample(flat, mip, "dcl_2d s0", "texldb", {0.9f, 0.9f, 0, 0.6f}).w);
    const Vec level2 = Sample(flat, mip, "dcl_2d s0", "texldb", {0.9f, 0.9f, 0, 2});
    EXPECT_EQ(1.0f, level2.x) << "level 2 is 2 x 2";
    const Vec projected = Sample(flat, mip, "dcl_2d s0", "texldp", {1.8f, 0.2f, 0, 2});
    EXPECT_EQ(7.0f, projected.x);
    EXPECT_EQ(0.0f, projected.y);
    shd::SamplerSettings trilinear = mip;
    trilinear.mipFilter = shd::TextureFilter::Linear;
    EXPECT_FLOAT_EQ(1.25f, Sample(flat, trilinear, "dcl_2d s0", "texldb", {0.9f, 0.9f, 0, 1.25f}).w);

    // A texture of another kind than the declaration samples (0, 0, 0, 1).
    const Vec mismatch = Sample(flat, point, "dcl_cube s0", "texld", {1, 0, 0, 1});
    EXPECT_EQ(0.0f, mismatch.x);
    EXPECT_EQ(1.0f, mismatch.w);
}

} // namespace
