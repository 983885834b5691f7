// Programs translated to GLSL against the CPU interpreter: each instruction
// and modifier on constants in a pixel program, vertex programs through
// points that land on one pixel each, constants shared across shader
// switches, inputs by semantic, and the pairs a draw refuses.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GLTestDevice.h"
#include "platform/d3d9/backends/gl/GLTranslator.h"
#include "platform/d3d9/shader/ShaderValidator.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include "platform/d3d9/shader/ShaderInterpreter.h"

namespace {

using gltest::CapturedImage;
using platform::d3d9::shader::ShaderInterpreter;
using platform::d3d9::shader::ShaderRegisters;
namespace sh = platform::d3d9::shader;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Vec4 = std::array<float, 4>;

// How close the GPU must come: arithmetic may differ by a fused
// multiply-add the GLSL compiler chose, the functions by their precision.
enum class Tolerance { Ulp, Relative };

// Maps a float to an integer that grows with it, so that neighbouring floats differ by exactly one
// and a subtraction counts the steps between two values. A negative float's bits grow with its
// magnitude, so the magnitude is taken without the sign bit and negated. 1.0f gives 0x3F800000 and
// the next float up 0x3F800001, while 0.0f and -0.0f both give 0. The 64-bit result keeps the
// difference between a large positive and a large negative value from overflowing.
int64_t Ordered(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits < 0 ? -int64_t(bits & 0x7FFFFFFF) : int64_t(bits);
}

// The order of the checks carries the rules: NaN compares unequal to everything, infinities break
// the arithmetic further down, and the two zeros look the same to both tolerances. Each must be
// settled before an ordinary pair of finite values reaches the last two tests.
bool Near(float actual, float expected, Tolerance tolerance)
{
    // NaN has to be answered with NaN, but its payload and sign are not compared.
    if (std::isnan(expected)) {
        return std::isnan(actual);
    }
    // Without this an expected infinity under Relative would accept a finite answer, since both
    // the difference and the bound 1e-6 * inf are infinite. A NaN that was not expected also ends
    // here, because the comparison with it is false.
    if (std::isinf(expected) || std::isinf(actual) || std::isnan(actual)) {
        return actual == expected;
    }
    if (expected == 0.0f && actual == 0.0f) {
        return std::signbit(actual) == std::signbit(expected);  // cmp and min pick by sign
    }
    if (tolerance == Tolerance::Ulp) {
        return std::llabs(Ordered(actual) - Ordered(expected)) <= 1;
    }
    // The bound shrinks with the expected value: 2.0 may be off by about 2e-6, and an expected
    // zero allows no difference at all, so a tiny nonzero result in its place fails.
    return std::fabs(actual - expected) <= 1e-6f * std::fabs(expected);
}

// For failure messages only. std::to_string prints six decimals, so 1e-9 shows as 0.000000 and two
// vectors that failed the comparison can still look alike in the message.
std::string Text(const Vec4& v)
{
    return "(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
           std::to_string(v[3]) + ")";
}

// One vertex: a clip position and data for the program.
struct PointVertex {
    float position[4];
    float data[4];
};

class GLTranslatorTest : public gltest::GLDeviceTest {
protected:
    // Leaves early when the base fixture made no device, with pointDeclaration still null. The
    // tests that draw therefore begin with GL_REQUIRE_CONTEXT, ahead of their first use of the
    // device.
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (!made) {
            return;
        }
        // Offsets 0 and 16 mirror the two float arrays of PointVertex, whose size is the 32-byte
        // stride Draw sets. A change to the struct has to be made here as well.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &pointDeclaration), D3D_OK);
        Keep(pointDeclaration);
    }

    // Assembles the text and creates the shader on the device. The check is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value, so after a failure
    // the test goes on with whatever pointer creation left, initially null.
    IDirect3DVertexShader9* Vertex(const std::string& text)
    {
        const std::vector<DWORD> tokens = Assemble(text.c_str());
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(device->CreateVertexShader(tokens.data(), &shader), D3D_OK);
        return Keep(shader);
    }
    IDirect3DPixelShader9* Pixel(const std::string& text)
    {
        const std::vector<DWORD> tokens = Assemble(text.c_str());
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(device->CreatePixelShader(tokens.data(), &shader), D3D_OK);
        return Keep(shader);
    }

    // Vertex i lands on pixel i of row 0 of a target `count` pixels wide.
    static std::vector<PointVertex> Points(const std::vector<Vec4>& data)
    {
        // Direct3D 9 puts pixel centres at whole screen coordinates, so the clip position 2i/width
        // - 1 maps back to x = i, and y = 1 maps to row 0. With four points the positions are -1,
        // -0.5, 0 and 0.5, for pixels 0 to 3. Depth 0.5 and w = 1 keep the points inside the clip
        // volume and make the perspective divide change nothing.
        std::vector<PointVertex> points;
        const float width = float(data.size());
        for (size_t i = 0; i < data.size(); ++i) {
            PointVertex p{{2.0f * float(i) / width - 1.0f, 1.0f, 0.5f, 1.0f}, {}};
            std::memcpy(p.data, data[i].data(), sizeof p.data);
            points.push_back(p);
        }
        return points;
    }

    // Draws the points with the shaders into a float target of one row,
    // cleared to `clear`, and answers each pixel.
    std::vector<Vec4> Draw(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, const std::vector<Vec4>& data,
                           D3DCOLOR clear = 0, HRESULT expected = D3D_OK)
    {
        // One pixel per point, so the result vector has the same indices as the data. A float
        // target is needed because the tests compare values outside 0 to 1, NaN and infinities,
        // which a normalised format could not hold.
        FloatTarget(UINT(data.size()), 1);
        // The viewport must be exactly as wide as the target, as Points computes its positions
        // from that same width.
        D3DVIEWPORT9 viewport{0, 0, DWORD(data.size()), 1, 0.0f, 1.0f};
        device->SetViewport(&viewport);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
        const std::vector<PointVertex> points = Points(data);
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(UINT(points.size() * sizeof(PointVertex)), 0, 0, D3DPOOL_MANAGED, &vb,
                                             nullptr),
                  D3D_OK);
        Keep(vb);
        void* memory = nullptr;
        vb->Lock(0, 0, &memory, 0);
        std::memcpy(memory, points.data(), points.size() * sizeof(PointVertex));
        vb->Unlock();
        // This state stays set on the device after Draw returns.
        // ConstantsThatStayOutliveALapOfTheRing relies on that when it issues further draws by
        // itself. Shader constants are not touched here, so a caller sets them before the call.
        device->SetVertexDeclaration(pointDeclaration);
        device->SetStreamSource(0, vb, 0, sizeof(PointVertex));
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        // A caller that wants a refusal passes the error code it expects. The target is read back
        // either way, which lets such a test check that the pixels still hold the clear colour.
        EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, UINT(points.size())), expected);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        CapturedImage image = Capture();
        std::vector<Vec4> pixels;
        for (UINT x = 0; x < image.width; ++x) {
            Vec4 v;
            std::memcpy(v.data(), image.Floats(x, 0), sizeof v);
            pixels.push_back(v);
        }
        return pixels;
    }

    // Builds the CPU side of a comparison from the same text the device gets. Both steps report
    // through the one error object, and as the checks are EXPECTs a text that does not assemble
    // still reaches Load, which may add a second failure to the first.
    static ShaderInterpreter Interpreter(const std::string& text)
    {
        std::vector<uint32_t> tokens;
        sh::ShaderError error;
        EXPECT_TRUE(sh::AssembleShader(text.c_str(), text.size(), tokens, &error)) << sh::FormatShaderError(error);
        ShaderInterpreter interpreter;
        EXPECT_TRUE(interpreter.Load(tokens.data(), tokens.size(), &error)) << error.message;
        return interpreter;
    }

    // Returned by value, so a call captures the counters as they stand at that moment and a later
    // draw does not alter the copy.
    platform::d3d9::GLBackendStats Stats() { return platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device)); }

    IDirect3DVertexDeclaration9* pointDeclaration = nullptr;
};

// Hands the position and the data through untouched, for the tests whose subject is the pixel
// program. The o1 output reaches a pixel shader that declares texcoord, and goes unread by one
// that only uses constants.
const char* const kPointVs = "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\ndcl_texcoord o1\n"
                             "mov o0, v0\nmov o1, v1\n";

struct PixelCase {
    const char* name;
    const char* body;  // after the version and before nothing: writes oC0
    // Loaded into registers c0 to c2 on both sides. A case that leaves one as {} gets zeros there.
    Vec4 c0, c1, c2;
    Tolerance tolerance;
};

// Only inputs are listed, as the expected result comes from the interpreter. The values are picked
// so that a wrong rule shows: in the dp3 case 0.375 + 6 - 1 gives 5.375, while including w would
// add 1e18. In the first nrm case 9 + 16 + 144 is 169, so the length is 13 and w becomes 26 / 13 =
// 2. The two texkill cases turn on where -1 stands, in w or in y. Scalar instructions are written
// once per component, so that one case covers four inputs.
const PixelCase kPixelCases[] = {
    {"add", "add r0, c0, c1\nmov oC0, r0\n", {1.5f, -2.25f, 1e-3f, 3e7f}, {0.25f, 7.0f, -1e-3f, 1.0f}, {}, Tolerance::Ulp},
    {"sub", "sub r0, c0, c1\nmov oC0, r0\n", {1.5f, -2.25f, 1e-3f, 3e7f}, {0.25f, 7.0f, 2e-3f, -1.0f}, {}, Tolerance::Ulp},
    {"mul", "mul r0, c0, c1\nmov oC0, r0\n", {1.1f, -2.3f, 1e-19f, 3e30f}, {0.7f, 3.3f, 1e-18f, 1e10f}, {}, Tolerance::Ulp},
    {"mad", "mad r0, c0, c1, c2\nmov oC0, r0\n", {1.1f, -2.3f, 0.1f, 3.0f}, {0.7f, 3.3f, 0.3f, 1e-3f},
     {0.01f, 100.0f, -0.03f, 5.0f}, Tolerance::Ulp},
    {"dp3 ignores w", "dp3 r0, c0, c1\nmov oC0, r0\n", {1.5f, 2.0f, -0.5f, 1e9f}, {0.25f, 3.0f, 2.0f, 1e9f}, {},
     Tolerance::Ulp},
    {"dp4", "dp4 r0, c0, c1\nmov oC0, r0\n", {1.5f, 2.0f, -0.5f, 4.0f}, {0.25f, 3.0f, 2.0f, 0.125f}, {}, Tolerance::Ulp},
    {"dp2add", "dp2add r0, c0, c1, c2.z\nmov oC0, r0\n", {1.5f, 2.0f, 9.0f, 9.0f}, {0.25f, 3.0f, 9.0f, 9.0f},
     {0, 0, 0.75f, 0}, Tolerance::Ulp},
    {"min with NaN and signed zero", "min r0, c0, c1\nmov oC0, r0\n", {kNaN, 1.0f, -0.0f, 2.0f},
     {1.0f, kNaN, 0.0f, -3.0f}, {}, Tolerance::Ulp},
    {"max with NaN", "max r0, c0, c1\nmov oC0, r0\n", {kNaN, 1.0f, -0.0f, 2.0f}, {1.0f, kNaN, 0.0f, -3.0f}, {},
     Tolerance::Ulp},
    {"cmp of -0 and NaN", "cmp r0, c0, c1, c2\nmov oC0, r0\n", {-0.0f, 0.0f, -1.0f, kNaN}, {1, 2, 3, 4}, {5, 6, 7, 8},
     Tolerance::Ulp},
    {"lrp", "lrp r0, c0, c1, c2\nmov oC0, r0\n", {0.25f, 0.5f, 2.0f, -1.0f}, {4, 8, 1, 3}, {2, -8, 3, 1.5f},
     Tolerance::Ulp},
    {"frc", "frc r0, c0\nmov oC0, r0\n", {-1.25f, 2.75f, -0.0f, -1e-9f}, {}, {}, Tolerance::Ulp},
    {"abs", "abs r0, c0\nmov oC0, r0\n", {-1.25f, 2.75f, -0.0f, kNaN}, {}, {}, Tolerance::Ulp},
    {"negated and absolute sources", "add r0, -c0, c1_abs\nadd r1, -c1_abs, r0\nmov oC0, r1\n",
     {1.0f, -2.0f, 3.0f, -4.0f}, {-0.5f, 0.25f, -8.0f, 16.0f}, {}, Tolerance::Ulp},
    {"swizzles", "mov r0, c0.wzyx\nadd r1, r0, c1.yzxw\nmov oC0, r1\n", {1, 2, 3, 4}, {10, 20, 30, 40}, {},
     Tolerance::Ulp},
    {"replicate and masks", "mov r0, c0.y\nmov r0.xz, c1\nmov oC0, r0\n", {1, 2, 3, 4}, {10, 20, 30, 40}, {},
     Tolerance::Ulp},
    {"crs", "crs r0.xyz, c0, c1\nmov r0.w, c2.x\nmov oC0, r0\n", {1, 2, 3, 0}, {-4, 5.5f, 0.5f, 0}, {7, 0, 0, 0},
     Tolerance::Ulp},
    {"nrm scales w", "nrm r0, c0\nmov oC0, r0\n", {3, 4, 12, 26}, {}, {}, Tolerance::Relative},
    {"nrm of zero", "nrm r0, c0\nmov oC0, r0\n", {0, 0, 0, 1}, {}, {}, Tolerance::Relative},
    {"rcp of 0 and -0", "rcp r0.x, c0.x\nrcp r0.y, c0.y\nrcp r0.z, c0.z\nrcp r0.w, c0.w\nmov oC0, r0\n",
     {0.0f, -0.0f, 4.0f, -3.0f}, {}, {}, Tolerance::Relative},
    {"rsq of 0 and negatives", "rsq r0.x, c0.x\nrsq r0.y, c0.y\nrsq r0.z, c0.z\nrsq r0.w, c0.w\nmov oC0, r0\n",
     {0.0f, -4.0f, 16.0f, 1e-20f}, {}, {}, Tolerance::Relative},
    {"log of 0 and negatives", "log r0.x, c0.x\nlog r0.y, c0.y\nlog r0.z, c0.z\nlog r0.w, c0.w\nmov oC0, r0\n",
     {0.0f, -8.0f, 0.1f, 1e10f}, {}, {}, Tolerance::Relative},
    {"exp", "exp r0.x, c0.x\nexp r0.y, c0.y\nexp r0.z, c0.z\nexp r0.w, c0.w\nmov oC0, r0\n",
     {0.5f, -3.0f, 10.25f, -20.5f}, {}, {}, Tolerance::Relative},
    {"pow of |a|", "pow r0.x, c0.x, c1.x\npow r0.y, c0.y, c1.y\npow r0.z, c0.z, c1.z\npow r0.w, c0.w, c1.w\n"
                   "mov oC0, r0\n",
     {-2.0f, 0.0f, 0.0f, -0.5f}, {3.0f, -1.0f, 2.0f, -2.0f}, {}, Tolerance::Relative},
    {"pow of 0, 1 and NaN", "pow r0.x, c0.x, c1.x\npow r0.y, c0.y, c1.y\npow r0.z, c0.z, c1.z\n"
                            "pow r0.w, c0.w, c1.w\nmov oC0, r0\n",
     {5.0f, -1.0f, kNaN, 4.0f}, {0.0f, kNaN, 2.0f, 0.5f}, {}, Tolerance::Relative},
    {"sincos", "sincos r0.xy, c0.x\nsincos r1.x, c0.y\nsincos r1.y, c0.z\nmov r0.zw, r1.xxxy\nmov oC0, r0\n",
     {1.0f, 2.5f, -0.75f, 0}, {}, {}, Tolerance::Relative},
    {"_sat with NaN", "mov_sat r0, c0\nmov oC0, r0\n", {kNaN, -1.0f, 0.5f, 2.0f}, {}, {}, Tolerance::Ulp},
    {"_sat on arithmetic", "add_sat r0, c0, c1\nmov oC0, r0\n", {0.25f, -3.0f, 0.5f, kInf}, {0.5f, 1.0f, 1.0f, 1.0f},
     {}, Tolerance::Ulp},
    {"def overrides the constant", "def c1, 1.5, -2, 0.25, 7\nadd r0, c1, c0\nmov oC0, r0\n", {1, 2, 3, 4},
     {100, 100, 100, 100}, {}, Tolerance::Ulp},
    {"texkill keeps the pixel", "mov r0, c0\ntexkill r0\nmov oC0, c1\n", {0.0f, 1.0f, 2.0f, -1.0f}, {1, 2, 3, 4}, {},
     Tolerance::Ulp},
    {"texkill discards the pixel", "mov r0, c0\ntexkill r0\nmov oC0, c1\n", {0.0f, -1.0f, 2.0f, 1.0f},
     {1, 2, 3, 4}, {}, Tolerance::Ulp},
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class GLTranslatorPixelTest : public GLTranslatorTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(GLTranslatorPixelTest, MatchesTheInterpreter)
{
    GL_REQUIRE_CONTEXT(made);
    const PixelCase& c = GetParam();
    const std::string ps = std::string("ps_3_0\n") + c.body;
    // Flattened in register order, because both constant setters take one run of floats. Their
    // count is in registers of four floats, hence 3 for these 12 values.
    const float constants[12] = {c.c0[0], c.c0[1], c.c0[2], c.c0[3], c.c1[0], c.c1[1],
                                 c.c1[2], c.c1[3], c.c2[0], c.c2[1], c.c2[2], c.c2[3]};
    device->SetPixelShaderConstantF(0, constants, 3);
    // Cleared to (0, 1, 0, 1): what a discarded pixel keeps.
    const std::vector<Vec4> pixels = Draw(Vertex(kPointVs), Pixel(ps), {Vec4{}}, 0xFF00FF00);

    ShaderInterpreter interpreter = Interpreter(ps);
    interpreter.SetConstants(0, constants, 3);
    ShaderRegisters io;
    interpreter.Run(io);
    Vec4 expected{io.color[0], io.color[1], io.color[2], io.color[3]};
    // A killed pixel has no colour to compare, so the expectation becomes the clear colour, which
    // is 0xFF00FF00 read as alpha, red, green, blue.
    if (io.killed) {
        expected = {0, 1, 0, 1};
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Near(pixels[0][size_t(i)], expected[size_t(i)], c.tolerance))
            << "component " << i << ": " << Text(pixels[0]) << " expected " << Text(expected);
    }
    // A refused draw would leave the clear colour too, which is just what the discarding texkill
    // case expects. This count and the result check inside Draw show that the pixel was discarded
    // by a program that ran.
    EXPECT_EQ(Stats().refusedDraws, 0u);
}

INSTANTIATE_TEST_SUITE_P(Instructions, GLTranslatorPixelTest, ::testing::ValuesIn(kPixelCases),
                         [](const ::testing::TestParamInfo<PixelCase>& info) {
                             std::string name;
                             // gtest accepts only letters, digits and underscores in a
                             // parameterised test name, so "pow of |a|" becomes "pow_of__a_". The
                             // results must also be unique, so two cases may not differ only in
                             // punctuation. The cast is there because isalnum is undefined for
                             // negative char values.
                             for (const char* p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// A vertex program's result reaches the pixel unchanged on a point.
struct VertexCase {
    const char* name;
    const char* body;  // writes o1 from v1 and c0..c2
    // c0 and c1 fill the first two constant registers. The test adds fixed values for c2 and c3,
    // so a matrix instruction has four rows to read.
    Vec4 data, c0, c1;
    Tolerance tolerance;
};

// The matrix inputs give sums that floats hold exactly. For m4x4 the first row is 1 - 4 + 1.5 + 16
// = 14.5, the second 28.5, and the fixed rows from the test give 42.5 and -14.5. The m3x3 case
// first copies v1 into r0, so that w must still be 4 after the three dot products are written to
// xyz.
const VertexCase kVertexCases[] = {
    {"slt and sge with NaN", "slt r0.xy, v1, c0\nsge r0.zw, v1, c0\nmov o1, r0\n", {1.0f, kNaN, -0.0f, 2.0f},
     {2.0f, 0.0f, 0.0f, kNaN}, {}, Tolerance::Ulp},
    {"m4x4 on rows", "m4x4 o1, v1, c0\n", {1.0f, -2.0f, 0.5f, 4.0f}, {1, 2, 3, 4}, {5, 6, 7, 8}, Tolerance::Ulp},
    {"m3x3 leaves w", "mov r0, v1\nm3x3 r0.xyz, v1, c0\nmov o1, r0\n", {1.0f, -2.0f, 0.5f, 4.0f}, {1, 2, 3, 4},
     {5, 6, 7, 8}, Tolerance::Ulp},
    {"sincos in a vertex program", "sincos r0.xy, v1.x\nmov r0.zw, v1\nmov o1, r0\n", {0.3f, 0, 7, 8}, {}, {},
     Tolerance::Relative},
};

void PrintTo(const VertexCase& c, std::ostream* os) { *os << c.name; }

class GLTranslatorVertexTest : public GLTranslatorTest, public ::testing::WithParamInterface<VertexCase> {};

TEST_P(GLTranslatorVertexTest, MatchesTheInterpreter)
{
    GL_REQUIRE_CONTEXT(made);
    const VertexCase& c = GetParam();
    // This prologue declares what the body may use and writes the position, leaving o1 to the
    // body. It is the same text as `head` in the glslang test, and the two should stay in step so
    // that the validator sees what is drawn here.
    const std::string vs = std::string("vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\n"
                                       "dcl_texcoord o1\nmov o0, v0\n") +
                           c.body;
    // Rows 2 and 3 of a 4-row block are the row after c1 and one more.
    float constants[16] = {c.c0[0], c.c0[1], c.c0[2], c.c0[3], c.c1[0], c.c1[1], c.c1[2], c.c1[3],
                           9, 10, 11, 12, -1, -2, -3, -4};
    device->SetVertexShaderConstantF(0, constants, 4);
    const std::vector<Vec4> pixels =
        Draw(Vertex(vs), Pixel("ps_3_0\ndcl_texcoord v0\nmov oC0, v0\n"), {c.data});

    // The interpreter is given the same vertex Draw uploads, built by the same Points call for one
    // element. Inputs and outputs are addressed by usage and index rather than by register number,
    // and Run has to come between filling the one and reading the other.
    ShaderInterpreter interpreter = Interpreter(vs);
    interpreter.SetConstants(0, constants, 4);
    ShaderRegisters io;
    const std::vector<PointVertex> points = Points({c.data});
    std::memcpy(interpreter.Input(io, sh::UsagePosition, 0), points[0].position, 16);
    std::memcpy(interpreter.Input(io, sh::UsageTexCoord, 0), points[0].data, 16);
    interpreter.Run(io);
    const float* out = interpreter.Output(io, sh::UsageTexCoord, 0);
    const Vec4 expected{out[0], out[1], out[2], out[3]};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Near(pixels[0][size_t(i)], expected[size_t(i)], c.tolerance))
            << "component " << i << ": " << Text(pixels[0]) << " expected " << Text(expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Instructions, GLTranslatorVertexTest, ::testing::ValuesIn(kVertexCases),
                         [](const ::testing::TestParamInfo<VertexCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// a0 from vertex data: rounding half up, the limits, NaN, and reads inside
// and outside the constant file, vertex by vertex.
TEST_F(GLTranslatorTest, RelativeReadsFollowTheAddressOfEachVertex)
{
    GL_REQUIRE_CONTEXT(made);
    const std::string vs =
        "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\ndcl_texcoord o1\nmov o0, v0\n"
        "mova a0.x, v1.x\nmov r0, c[a0.x + 2]\nmov o1, r0\n";
    // Each float of the file gets a different value and none is zero, so a pixel shows which
    // register was read. The x of register r is r + 1, for example 3 for c2, and a zero can only
    // come from a read outside the file. Steps of 0.25 are exact in a float, which allows the
    // EXPECT_EQ below.
    std::vector<float> constants(256 * 4);
    for (size_t i = 0; i < constants.size(); ++i) {
        constants[i] = float(i) * 0.25f + 1.0f;
    }
    device->SetVertexShaderConstantF(0, constants.data(), 256);
    // The program reads c[a0.x + 2], so the file's edges lie at a0 = -2 and a0 = 253. 0.49 rounds
    // to 0 and reads c2, 0.5 rounds to 1 and reads c3, and -0.5 rounds up to 0. At the low end
    // -2.5 gives -2 and c0. At the high end 253.4 still gives c255, while 253.5 gives 254 and
    // would need c256.
    const std::vector<Vec4> data = {
        {0.49f, 0, 0, 0},  {0.5f, 0, 0, 0},    {1.5f, 0, 0, 0},      {-0.5f, 0, 0, 0},
        {-0.51f, 0, 0, 0}, {-2.5f, 0, 0, 0},   {-3.0f, 0, 0, 0},     {kNaN, 0, 0, 0},
        {252.5f, 0, 0, 0}, {253.4f, 0, 0, 0},  {253.5f, 0, 0, 0},    {65536.4f, 0, 0, 0},
        {1e9f, 0, 0, 0},   {-1e9f, 0, 0, 0},   {-kInf, 0, 0, 0},     {100.0f, 0, 0, 0}};
    const std::vector<Vec4> pixels = Draw(Vertex(vs), Pixel("ps_3_0\ndcl_texcoord v0\nmov oC0, v0\n"), data);

    ShaderInterpreter interpreter = Interpreter(vs);
    interpreter.SetConstants(0, constants.data(), 256);
    const std::vector<PointVertex> points = Points(data);
    // Counts the zeros the interpreter answers, to prove that the list really leaves the file. Six
    // inputs lie outside: -3, 253.5, 65536.4, 1e9, -1e9 and minus infinity. The NaN is not relied
    // on, hence "at least" in the final check.
    int outside = 0;
    for (size_t v = 0; v < data.size(); ++v) {
        // Fresh registers for each vertex, so that no address or output of the previous one can
        // carry over.
        ShaderRegisters io;
        std::memcpy(interpreter.Input(io, sh::UsagePosition, 0), points[v].position, 16);
        std::memcpy(interpreter.Input(io, sh::UsageTexCoord, 0), points[v].data, 16);
        interpreter.Run(io);
        const float* out = interpreter.Output(io, sh::UsageTexCoord, 0);
        outside += out[0] == 0.0f ? 1 : 0;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(pixels[v][i], out[i]) << "vertex " << v << " a0 from " << data[v][0] << ": "
                                            << Text(pixels[v]);
        }
    }
    // -3 and below, 253.5 and beyond read outside the file.
    EXPECT_GE(outside, 6);
}

TEST_F(GLTranslatorTest, ConstantsSurviveAShaderSwitch)
{
    GL_REQUIRE_CONTEXT(made);
    IDirect3DVertexShader9* vs = Vertex(kPointVs);
    const float first[4] = {0.5f, 0.25f, 2.0f, 3.0f};
    device->SetPixelShaderConstantF(3, first, 1);
    Draw(vs, Pixel("ps_3_0\nmov oC0, c3\n"), {Vec4{}});
    const float c20[4] = {1.25f, -7.0f, 0.125f, 9.0f};
    // c20 is written while the next program to draw reads only c3. The write has to outlast that
    // draw and be there for the third program, whose sum is 1.25 + 0.5 = 1.75 in x and 9 + 3 = 12
    // in w.
    device->SetPixelShaderConstantF(20, c20, 1);
    Draw(vs, Pixel("ps_3_0\nmov oC0, c3\n"), {Vec4{}});
    // Another program reads c20 without a new upload of it.
    const std::vector<Vec4> pixels = Draw(vs, Pixel("ps_3_0\nadd oC0, c20, c3\n"), {Vec4{}});
    EXPECT_EQ(pixels[0], (Vec4{1.75f, -6.75f, 2.125f, 12.0f}));
}

// A refused draw between a constant write and the next draw must not lose
// the write.
TEST_F(GLTranslatorTest, ConstantsWrittenBeforeARefusedDrawStillArrive)
{
    GL_REQUIRE_CONTEXT(made);
    IDirect3DVertexShader9* vs = Vertex(kPointVs);
    IDirect3DPixelShader9* ps = Pixel("ps_3_0\nmov oC0, c3\n");
    const float before[4] = {0.5f, 0.25f, 2.0f, 3.0f};
    device->SetPixelShaderConstantF(3, before, 1);
    // Puts the old value of c3 to use first, so that a lost write would show up as (0.5, 0.25, 2,
    // 3) in the last draw.
    Draw(vs, ps, {Vec4{}});
    const float after[4] = {-1.0f, 8.0f, 0.75f, 6.0f};
    device->SetPixelShaderConstantF(3, after, 1);
    // A vs_2_0 program with a ps_3_0 one is a pair the draw refuses. It uses the same pixel
    // shader, with the new c3 already written but not yet drawn with.
    Draw(Vertex("vs_2_0\ndcl_position v0\nmov oPos, v0\n"), ps, {Vec4{}}, 0, D3DERR_INVALIDCALL);
    const std::vector<Vec4> pixels = Draw(vs, ps, {Vec4{}});
    EXPECT_EQ(pixels[0], (Vec4{-1.0f, 8.0f, 0.75f, 6.0f}));
}

// Vertex constants change at every draw while the pixel constants stay: the
// ring of constant slices comes round to the pixel block's slice, which
// must then be written again rather than read over.
TEST_F(GLTranslatorTest, ConstantsThatStayOutliveALapOfTheRing)
{
    GL_REQUIRE_CONTEXT(made);
    IDirect3DVertexShader9* vs = Vertex(
        "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord o1\nmov o0, v0\nmov o1, c7\n");
    IDirect3DPixelShader9* ps = Pixel("ps_3_0\ndcl_texcoord v0\nadd r0, c2, v0.x\nmov oC0, r0\n");
    const float colour[4] = {0.5f, 0.25f, 2.0f, 3.0f};
    device->SetPixelShaderConstantF(2, colour, 1);
    // Besides using the pixel constants for the first time, this draw leaves the shaders, the
    // declaration and the stream set for the bare DrawPrimitive calls in the loop.
    Draw(vs, ps, {Vec4{}});
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // i % 7 differs from one draw to the next, so each iteration brings vertex constants that
    // really changed. The pixel constants are not written again from here to the end of the test.
    for (int i = 0; i < 10000; ++i) {
        const float value[4] = {float(i % 7), 0, 0, 0};
        device->SetVertexShaderConstantF(7, value, 1);
        device->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // With c7 at zero the pixel program adds nothing to c2, so the last draw must give the
    // original colour exactly. Vertex data read in place of the pixel block would show as a
    // different colour.
    const float zero[4] = {0, 0, 0, 0};
    device->SetVertexShaderConstantF(7, zero, 1);
    const std::vector<Vec4> pixels = Draw(vs, ps, {Vec4{}});
    EXPECT_EQ(pixels[0], (Vec4{0.5f, 0.25f, 2.0f, 3.0f}));
}

TEST_F(GLTranslatorTest, DefinedConstantsWinDirectAndRelative)
{
    GL_REQUIRE_CONTEXT(made);
    // Fills c0 to c7 with -1, including the c5 that the program defines, so a read that picks the
    // uploaded value is visible.
    const float other[4] = {-1, -1, -1, -1};
    for (UINT r = 0; r < 8; ++r) {
        device->SetVertexShaderConstantF(r, other, 1);
    }
    // Reads c5 once through a0 and once directly, and the pixel program adds the two. If both see
    // the definition the sum is twice it, (3, -4, 0.5, 14). If one of them saw the uploaded -1
    // instead, x would be 0.5.
    const std::string vs = "vs_3_0\ndef c5, 1.5, -2, 0.25, 7\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\n"
                           "dcl_texcoord o1\ndcl_texcoord1 o2\nmov o0, v0\nmova a0.x, v1.x\n"
                           "mov o1, c[a0.x]\nmov o2, c5\n";
    const std::vector<Vec4> pixels =
        Draw(Vertex(vs), Pixel("ps_3_0\ndcl_texcoord v0\ndcl_texcoord1 v1\nadd oC0, v0, v1\n"), {Vec4{5, 0, 0, 0}});
    EXPECT_EQ(pixels[0], (Vec4{3.0f, -4.0f, 0.5f, 14.0f}));
}

TEST_F(GLTranslatorTest, PixelInputsMatchBySemantic)
{
    GL_REQUIRE_CONTEXT(made);
    // TEXCOORD3 lives in o5; COLOR1 is read but written by nothing.
    const std::string vs = "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\ndcl_texcoord3 o5\n"
                           "dcl_texcoord o1\nmov o0, v0\nmov o1, -v1\nmov o5, v1\n";
    // The pixel program's v2 and v4 match no output register number of the vertex program, so only
    // the semantic can connect them. TEXCOORD0 carries the negated data as a decoy: linking the
    // wrong output would flip the signs. Adding v4.x leaves w at 4 only if the unwritten input
    // reads as zero.
    const std::string ps = "ps_3_0\ndcl_texcoord3 v2\ndcl_color1 v4\nmov r0, v2\nadd r0.w, r0.w, v4.x\nmov oC0, r0\n";
    const std::vector<Vec4> pixels = Draw(Vertex(vs), Pixel(ps), {Vec4{0.5f, 1.5f, -2.0f, 4.0f}});
    EXPECT_EQ(pixels[0], (Vec4{0.5f, 1.5f, -2.0f, 4.0f}));
    // An input that nothing writes is worth a warning but not a refusal: the draw returned D3D_OK,
    // and the one warning has to name the semantic.
    const std::vector<std::string> warnings = platform::d3d9::test::ValidationWarnings(device);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("color1"), std::string::npos) << warnings[0];
    EXPECT_EQ(Stats().refusedDraws, 0u);
}

TEST_F(GLTranslatorTest, PackedInputsTakeTheirComponents)
{
    GL_REQUIRE_CONTEXT(made);
    // Two semantics share o3. From the data (1, 2, 3, 4), v1.wz puts 4 and 3 into x and y. In the
    // second move the swizzle is applied by position, so z takes its third letter, y = 2, and w
    // its fourth, x = 1. The pixel program declares the halves in the opposite order, which must
    // not matter.
    const std::string vs = "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\ndcl_texcoord2 o3.xy\n"
                           "dcl_texcoord4 o3.zw\nmov o0, v0\nmov o3.xy, v1.wz\nmov o3.zw, v1.xxyx\n";
    const std::string ps = "ps_3_0\ndcl_texcoord4 v1.zw\ndcl_texcoord2 v1.xy\nmov oC0, v1\n";
    const std::vector<Vec4> pixels = Draw(Vertex(vs), Pixel(ps), {Vec4{1, 2, 3, 4}});
    EXPECT_EQ(pixels[0], (Vec4{4, 3, 2, 1}));
}

TEST_F(GLTranslatorTest, ColourOutputsAreClampedInModel2Only)
{
    GL_REQUIRE_CONTEXT(made);
    // Values above, below and inside 0 to 1. Through oD0 they arrive as (1, 0, 0.25, 1), and
    // through a model 3 colour output unchanged, which the float target is able to show.
    const float colour[4] = {1.5f, -0.5f, 0.25f, 2.0f};
    device->SetVertexShaderConstantF(0, colour, 1);
    const std::vector<Vec4> two = Draw(Vertex("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n"),
                                       Pixel("ps_2_0\ndcl v0\nmov oC0, v0\n"), {Vec4{}});
    EXPECT_EQ(two[0], (Vec4{1.0f, 0.0f, 0.25f, 1.0f}));
    const std::vector<Vec4> three =
        Draw(Vertex("vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_color o1\nmov o0, v0\nmov o1, c0\n"),
             Pixel("ps_3_0\ndcl_color v0\nmov oC0, v0\n"), {Vec4{}});
    EXPECT_EQ(three[0], (Vec4{1.5f, -0.5f, 0.25f, 2.0f}));
}

TEST_F(GLTranslatorTest, Model2TextureCoordinatesReachTheirRegisters)
{
    GL_REQUIRE_CONTEXT(made);
    // oT0 holds the negated data and is not read, so taking the wrong coordinate set would turn up
    // as flipped signs.
    const std::vector<Vec4> pixels =
        Draw(Vertex("vs_2_0\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT1, v1\nmov oT0, -v1\n"),
             Pixel("ps_2_0\ndcl t1\nmov r0, t1\nmov oC0, r0\n"), {Vec4{0.5f, -3.0f, 8.0f, 0.125f}});
    EXPECT_EQ(pixels[0], (Vec4{0.5f, -3.0f, 8.0f, 0.125f}));
}

TEST_F(GLTranslatorTest, AnUnboundSamplerReadsOpaqueBlack)
{
    GL_REQUIRE_CONTEXT(made);
    const std::string ps = "ps_3_0\ndcl_2d s0\ndcl_texcoord v0\ntexld r0, v0, s0\nmov oC0, r0\n";
    device->SetTexture(0, nullptr);
    // Cleared to grey, so that opaque black cannot be mistaken for a pixel the draw never touched.
    const std::vector<Vec4> pixels = Draw(Vertex(kPointVs), Pixel(ps), {Vec4{0.5f, 0.5f, 0, 0}}, 0xFF808080);
    ShaderInterpreter interpreter = Interpreter(ps);
    ShaderRegisters io;
    interpreter.Run(io);
    EXPECT_EQ(pixels[0], (Vec4{io.color[0], io.color[1], io.color[2], io.color[3]}));
    // Compared with fixed numbers as well, since agreement with the interpreter alone would also
    // hold if both gave the same wrong colour.
    EXPECT_EQ(pixels[0], (Vec4{0, 0, 0, 1}));
}

TEST_F(GLTranslatorTest, AModelMixIsRefusedBeforeItReachesGL)
{
    GL_REQUIRE_CONTEXT(made);
    IDirect3DVertexShader9* vs = Vertex("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, v0\n");
    IDirect3DPixelShader9* ps = Pixel("ps_3_0\ndef c0, 0.5, 0.5, 0.5, 1\nmov oC0, c0\n");
    // Repeated so that the refusal is seen to hold for the same pair each time, with the target
    // still at its blue clear colour.
    for (int frame = 0; frame < 3; ++frame) {
        const std::vector<Vec4> pixels = Draw(vs, ps, {Vec4{}}, 0xFF0000FF, D3DERR_INVALIDCALL);
        EXPECT_EQ(pixels[0], (Vec4{0, 0, 1, 1})) << "frame " << frame;
    }
    // Both counters stay at zero because the pair is turned away before the backend counts
    // anything. In AProgramGLRefusesIsNotRetried the refusal does come from GL, and refusedDraws
    // rises.
    EXPECT_EQ(Stats().refusedDraws, 0u);
    EXPECT_EQ(Stats().programsRefused, 0u);
}

// A program GL does not compile is marked once: its draws are refused and
// nothing tries to link it again frame after frame.
TEST_F(GLTranslatorTest, AProgramGLRefusesIsNotRetried)
{
    GL_REQUIRE_CONTEXT(made);
    // Supplies GLSL directly instead of translated tokens. The undeclared name makes the compile
    // fail whatever the driver.
    UseProgram(gltest::Program("void ps_main() { oC0 = no_such_value; }\n"));
    const std::vector<gltest::Vertex> quad = FullQuad(0xFFFFFFFF);
    for (int frame = 0; frame < 3; ++frame) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        DrawList(quad, E_FAIL);
        EXPECT_EQ(gltest::Bgra(Capture(), 10, 10), 0xFF0000FFu) << "frame " << frame;
    }
    // Each of the three draws is counted as refused although the program is marked only once, and
    // no link ever succeeded.
    EXPECT_EQ(Stats().refusedDraws, 3u);
    EXPECT_EQ(Stats().programsLinked, 0u);
}

TEST_F(GLTranslatorTest, ASamplerOfAnotherKindRefusesTheDraw)
{
    GL_REQUIRE_CONTEXT(made);
    IDirect3DTexture9* flat = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &flat, nullptr), D3D_OK);
    Keep(flat);
    device->SetTexture(0, flat);
    // Slot 0 holds a 2D texture while the program declares s0 as a cube. The texture's contents
    // are left unset, as the draw is refused before anything is sampled.
    const std::string ps = "ps_3_0\ndcl_cube s0\ndcl_texcoord v0\ntexld r0, v0, s0\nmov oC0, r0\n";
    const std::vector<Vec4> pixels =
        Draw(Vertex(kPointVs), Pixel(ps), {Vec4{1, 0, 0, 0}}, 0xFF0000FF, D3DERR_INVALIDCALL);
    EXPECT_EQ(pixels[0], (Vec4{0, 0, 1, 1}));
    EXPECT_EQ(Stats().refusedDraws, 0u) << "the core refuses it";
}

// The texts GL compiled above pass the reference compiler too, which holds
// to the letter of GLSL 3.30 where a driver may be lenient.
TEST(GLTranslatorGlslangTest, EveryCaseTranslatesToValidGlsl)
{
    // The shell returns nonzero when it cannot find the tool. In CI that is a failure, so the
    // check cannot drop out unnoticed, while on a developer's machine the test is skipped.
    if (std::system("glslangValidator --version > /dev/null 2>&1") != 0) {
        if (gltest::InCi()) {
            FAIL() << "glslangValidator is missing";
        }
        GTEST_SKIP() << "glslangValidator is missing (glslang-tools)";
    }
    // Goes from text to the validated form that TranslateGLProgram takes, without a device. This
    // is why the test is a plain TEST and needs no GL context.
    auto program = [](const std::string& text) {
        std::vector<uint32_t> tokens;
        sh::ShaderError error;
        sh::Program p;
        EXPECT_TRUE(sh::AssembleShader(text.c_str(), text.size(), tokens, &error)) << sh::FormatShaderError(error);
        EXPECT_TRUE(sh::ValidateShader(tokens.data(), tokens.size(), &p, &error));
        return p;
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const PixelCase& c : kPixelCases) {
        pairs.emplace_back(kPointVs, std::string("ps_3_0\n") + c.body);
    }
    const std::string head = "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\ndcl_texcoord o1\nmov o0, v0\n";
    for (const VertexCase& c : kVertexCases) {
        pairs.emplace_back(head + c.body, "ps_3_0\ndcl_texcoord v0\nmov oC0, v0\n");
    }
    // Covers what the tables above lack: a relative read with a definition inside the file, a
    // constant close to the largest float, samplers of three kinds, projected and biased lookups,
    // and a pixel input that no output feeds. The pair after it does the same for model 2
    // registers.
    pairs.emplace_back("vs_3_0\ndef c5, 3.4e38, -2, 0, 7\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\n"
                       "dcl_texcoord o1\nmov o0, v0\nmova a0.x, v1.x\nmov r0, c[a0.x + 3]\nadd r0.x, r0.x, c5.x\nmov o1, r0\n",
                       "ps_3_0\ndcl_texcoord v0\ndcl_color1 v1\ndcl_cube s1\ndcl_volume s2\ndcl_2d s0\n"
                       "texldp r0, v0, s0\ntexldb r1, v0, s1\ntexld r2, v0, s2\nadd r0, r0, r1\nadd r0, r0, r2\n"
                       "add oC0, r0, v1\n");
    pairs.emplace_back("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD1, v0\nmov oT2, v0\n",
                       "ps_2_0\ndcl t2\ndcl v1\ndcl_2d s3\ntexld r0, t2, s3\nmul r0, r0, v1\nmov oC0, r0\n");
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dunmarch_glsl_cases_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The command changes into the folder first, so the files and out.txt can be given by bare
    // name.
    std::string command = "cd " + folder.string() + " && glslangValidator";
    for (size_t i = 0; i < pairs.size(); ++i) {
        platform::d3d9::GLProgramSource source;
        std::string error;
        ASSERT_TRUE(platform::d3d9::TranslateGLProgram(program(pairs[i].first), program(pairs[i].second), source,
                                                       nullptr, &error))
            << error;
        // Pair i becomes ci.vert and ci.frag, so a name in the validator's output leads back to
        // its entry in `pairs`. The extensions matter, since glslangValidator takes the shader
        // stage from them.
        const std::string base = "c" + std::to_string(i);
        std::ofstream(folder / (base + ".vert")) << platform::d3d9::GLVertexText(source);
        std::ofstream(folder / (base + ".frag")) << platform::d3d9::GLPixelText(source);
        command += " " + base + ".vert " + base + ".frag";
    }
    command += " > out.txt 2>&1";
    // One run checks all the files, and a nonzero status means that at least one was rejected. The
    // output is read before the folder is removed and cut to 4000 characters to keep the failure
    // message readable.
    const int status = std::system(command.c_str());
    std::ifstream in(folder / "out.txt");
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << output.substr(0, 4000);
    std::filesystem::remove_all(folder);
}

}  // namespace
