// The validator over hand-built token streams: structure, model rules, the
// constant-table checks and the draw-time pairing checks.
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderValidator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shd = platform::d3d9::shader;
namespace tok = platform::d3d9::shader::token;

namespace {

constexpr uint8_t Identity = shd::SwizzleIdentity;

uint32_t D(uint8_t type, unsigned index, uint8_t mask = shd::MaskAll) { return tok::Destination(type, index, mask, 0); }
uint32_t S(uint8_t type, unsigned index, uint8_t swizzle = Identity) { return tok::Source(type, index, swizzle, 0); }

class Stream {
public:
    Stream(shd::ShaderKind kind, unsigned major) { tokens.push_back(tok::Version(kind, major, 0)); }
    Stream& Op(uint16_t opcode, std::vector<uint32_t> params, uint8_t controls = 0)
    {
        tokens.push_back(tok::Instruction(opcode, controls, unsigned(params.size())));
        tokens.insert(tokens.end(), params.begin(), params.end());
        return *this;
    }
    Stream& Dcl(uint32_t declaration, uint32_t dest) { return Op(shd::OpDcl, {declaration, dest}); }
    Stream& Raw(uint32_t t)
    {
        tokens.push_back(t);
        return *this;
    }
    std::vector<uint32_t> End() const
    {
        std::vector<uint32_t> t = tokens;
        t.push_back(tok::End);
        return t;
    }

private:
    std::vector<uint32_t> tokens;
};

// vs_3_0 reading v0 as position and writing it to o0.
Stream VsHead()
{
    Stream s(shd::ShaderKind::Vertex, 3);
    s.Dcl(tok::Usage(shd::UsagePosition, 0), D(shd::RegInput, 0));
    s.Dcl(tok::Usage(shd::UsagePosition, 0), D(shd::RegOutput, 0));
    s.Op(shd::OpMov, {D(shd::RegOutput, 0), S(shd::RegInput, 0)});
    return s;
}

// ps_2_0 with t0 declared, sampler 0 2D.
Stream Ps2Head()
{
    Stream s(shd::ShaderKind::Pixel, 2);
    s.Dcl(tok::ParameterBit, D(shd::RegTexture, 0));
    s.Dcl(tok::Sampler(shd::Sampler2D), D(shd::RegSampler, 0));
    return s;
}

std::string Refusal(const std::vector<uint32_t>& tokens)
{
    shd::ShaderError error;
    const bool ok = shd::ValidateShader(tokens.data(), tokens.size(), nullptr, &error);
    return ok ? "" : error.message;
}

TEST(ShaderValidator, WellFormedStreamsPass)
{
    EXPECT_EQ("", Refusal(VsHead().End()));
    Stream ps = Ps2Head();
    ps.Op(shd::OpTex, {D(shd::RegTemp, 0), S(shd::RegTexture, 0), S(shd::RegSampler, 0)});
    ps.Op(shd::OpMov, {D(shd::RegColorOut, 0), S(shd::RegTemp, 0)});
    EXPECT_EQ("", Refusal(ps.End()));
    // Comments are skipped wherever they stand.
    Stream commented = VsHead();
    commented.Raw(tok::Comment(2)).Raw(0x12345678u).Raw(0xFFFFFFFFu);
    EXPECT_EQ("", Refusal(commented.End()));
}

TEST(ShaderValidator, RefusesEachFault)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> tokens;
        const char* message;
    };
    std::vector<Case> cases;

    cases.push_back({"temporary read before written",
                     VsHead().Op(shd::OpAdd, {D(shd::RegTemp, 0), S(shd::RegTemp, 1), S(shd::RegInput, 0)}).End(),
                     "r1 is read before it is written"});
    cases.push_back({"one component read before written",
                     VsHead()
                         .Op(shd::OpMov, {D(shd::RegTemp, 1, 0x3), S(shd::RegInput, 0)})
                         .Op(shd::OpMov, {D(shd::RegTemp, 0, 0x1), S(shd::RegTemp, 1, 0xAA)})
                         .End(),
                     "r1 is read before"});
    {
        Stream s(shd::ShaderKind::Vertex, 3);
        s.Dcl(tok::Usage(shd::UsagePosition, 0), D(shd::RegInput, 0));
        s.Dcl(tok::Usage(shd::UsagePosition, 0), D(shd::RegOutput, 0));
        s.Dcl(tok::Usage(shd::UsageTexCoord, 0), D(shd::RegOutput, 1));
        s.Op(shd::OpMov, {D(shd::RegOutput, 1), S(shd::RegInput, 0)});
        cases.push_back({"VS without position", s.End(), "position"});
    }
    {
        Stream s(shd::ShaderKind::Pixel, 3);
        s.Dcl(tok::Usage(shd::UsageTexCoord, 0), D(shd::RegInput, 0));
        s.Op(shd::OpMov, {D(shd::RegTemp, 0), S(shd::RegInput, 0)});
        cases.push_back({"PS without oC0", s.End(), "oC0"});
    }
    cases.push_back({"arbitrary swizzle in ps_2_0",
                     Ps2Head().Op(shd::OpMov, {D(shd::RegColorOut, 0), S(shd::RegTexture, 0, 0xE1)}).End(),
                     "swizzle"});
    {
        Stream s = Ps2Head();
        for (int i = 0; i < 64; ++i) {
            s.Op(shd::OpMov, {D(shd::RegColorOut, 0), S(shd::RegTexture, 0)});
        }
        EXPECT_EQ("", Refusal(s.End())) << "64 arithmetic slots fit ps_2_0";
        s.Op(shd::OpMov, {D(shd::RegColorOut, 0), S(shd::RegTexture, 0)});
        cases.push_back({"65 arithmetic slots in ps_2_0", s.End(), "65 arithmetic instruction slots"});
    }
    {
        Stream s(shd::ShaderKind::Vertex, 2);
        s.Dcl(tok::Usage(shd::UsagePosition, 0), D(shd::RegInput, 0));
        for (int i = 0; i < 64; ++i) {
            s.Op(shd::OpM4x4, {D(shd::RegRastOut, 0), S(shd::RegInput, 0), S(shd::RegConst, 0)});
        }
        EXPECT_EQ("", Refusal(s.End())) << "256 slots fit vs_2_0";
        s.Op(shd::OpMov, {D(shd::RegRastOut, 0), S(shd::RegInput, 0)});
        cases.push_back({"257 slots in vs_2_0", s.End(), "257 instruction slots"});
    }
    {
        Stream s = Ps2Head();
        for (int i = 0; i < 33; ++i) {
            s.Op(shd::OpTex, {D(shd::RegTemp, 0), S(shd::RegTexture, 0), S(shd::RegSampler, 0)});
        }
        s.Op(shd::OpMov, {D(shd::RegColorOut, 0), S(shd::RegTemp, 0)});
        cases.push_back({"33 texture slots in ps_2_0", s.End(), "33 texture instruction slots"});
    }
    {
        Stream s(shd::ShaderKind::Vertex, 3);
        s.Dcl(tok::Usage(shd::UsagePosition, 0), D(shd::RegInput, 0));
        s.Dcl(tok::Usage(shd::UsageTexCoord, 2), D(shd::RegInput, 1));
        s.Dcl(tok::Usage(shd::UsageTexCoord, 2), D(shd::RegInput, 2));
        cases.push_back({"duplicate input semantic", s.End(), "duplicate input semantic texcoord2"});
    }
    {
        Stream s(shd::ShaderKind::Vertex, 3);
        s.Dcl(tok::Usage(shd::UsagePosition, 0), D(shd::RegOutput, 0));
        s.Dcl(tok::Usage(shd::UsagePosition, 0), D(shd::RegOutput, 1));
        cases.push_back({"duplicate output semantic", s.End(), "duplicate output semantic"});
    }
    {
        std::vector<uint32_t> t = VsHead().End();
        t.pop_back();
        cases.push_back({"no end token", t, "end token"});
    }
    {
        std::vector<uint32_t> t = VsHead().End();
        t.push_back(0);
        cases.push_back({"tokens after the end", t, "follow the end"});
    }
    cases.push_back({"wrong parameter count",
                     VsHead().Op(shd::OpMov, {D(shd::RegTemp, 0), S(shd::RegInput, 0), S(shd::RegInput, 0)}).End(),
                     "parameter count"});
    cases.push_back({"missing source", VsHead().Op(shd::OpAdd, {D(shd::RegTemp, 0), S(shd::RegInput, 0)}).End(),
                     "parameter count"});
    cases.push_back({"an if", VsHead().Op(shd::OpIf, {S(shd::RegConstBool, 0)}).End(), "flow control"});
    cases.push_back({"a rep", VsHead().Op(shd::OpRep, {S(shd::RegConstInt, 0)}).End(), "flow control"});
    cases.push_back({"texldl", VsHead().Op(shd::OpTexLdl, {D(shd::RegTemp, 0), S(shd::RegInput, 0), S(shd::RegSampler, 0)}).End(),
                     "not supported"});
    cases.push_back({"unknown opcode", VsHead().Op(200, {D(shd::RegTemp, 0)}).End(), "unknown opcode"});
    cases.push_back({"predicated instruction",
                     VsHead().Raw(tok::Instruction(shd::OpMov, 0, 2) | 0x10000000u).Raw(D(shd::RegTemp, 0)).Raw(S(shd::RegInput, 0)).End(),
                     "predication"});
    cases.push_back({"parameter without its high bit",
                     VsHead().Op(shd::OpMov, {D(shd::RegTemp, 0), S(shd::RegInput, 0) & 0x7FFFFFFFu}).End(),
                     "parameter count"});
    cases.push_back({"instruction past the end", {tok::Version(shd::ShaderKind::Vertex, 3, 0), 0x05000001u, tok::End},
                     "past the end"});
    cases.push_back({"comment past the end", {tok::Version(shd::ShaderKind::Vertex, 3, 0), tok::Comment(9), tok::End},
                     "comment"});
    cases.push_back({"model 1.1", {0xFFFE0101u, tok::End}, "2.0 and 3.0"});
    cases.push_back({"no version", {0x00000001u, tok::End}, "version"});
    cases.push_back({"relative input",
                     VsHead()
                         .Op(shd::OpMova, {D(shd::RegAddr, 0, 1), S(shd::RegInput, 0, 0)})
                         .Op(shd::OpMov, {D(shd::RegTemp, 0), S(shd::RegInput, 0) | tok::RelativeBit,
                                          S(shd::RegAddr, 0, 0)})
                         .End(),
                     "constants only"});
    cases.push_back({"relative through an unwritten a0",
                     VsHead()
                         .Op(shd::OpMov, {D(shd::RegTemp, 0), S(shd::RegConst, 3) | tok::RelativeBit,
                                          S(shd::RegAddr, 0, 0)})
                         .End(),
                     "a0 is read before"});
    cases.push_back({"relative through a temporary",
                     VsHead()
                         .Op(shd::OpMov, {D(shd::RegTemp, 1), S(shd::RegInput, 0)})
                         .Op(shd::OpMov, {D(shd::RegTemp, 0), S(shd::RegConst, 3) | tok::RelativeBit,
                                          S(shd::RegTemp, 1, 0)})
                         .End(),
                     "a0"});
    cases.push_back({"scalar op without a replicate swizzle",
                     VsHead().Op(shd::OpRsq, {D(shd::RegTemp, 0), S(shd::RegInput, 0, 0x04)}).End(),
                     "replicate"});
    cases.push_back({"sincos writing z",
                     VsHead().Op(shd::OpSinCos, {D(shd::RegTemp, 0, 0x4), S(shd::RegInput, 0, 0)}).End(),
                     "sincos writes"});
    cases.push_back({"2.0 sincos form in model 3.0",
                     VsHead()
                         .Op(shd::OpSinCos, {D(shd::RegTemp, 0, 0x3), S(shd::RegInput, 0, 0), S(shd::RegConst, 1),
                                             S(shd::RegConst, 2)})
                         .End(),
                     "one source"});
    cases.push_back({"undeclared sampler",
                     Ps2Head()
                         .Op(shd::OpTex, {D(shd::RegTemp, 0), S(shd::RegTexture, 0), S(shd::RegSampler, 5)})
                         .Op(shd::OpMov, {D(shd::RegColorOut, 0), S(shd::RegTemp, 0)})
                         .End(),
                     "s5"});
    cases.push_back({"sampler of unknown type",
                     Stream(shd::ShaderKind::Pixel, 2).Dcl(tok::Sampler(7), D(shd::RegSampler, 0)).End(),
                     "sampler type"});
    cases.push_back({"undeclared vs_3_0 output",
                     VsHead().Op(shd::OpMov, {D(shd::RegOutput, 4), S(shd::RegInput, 0)}).End(), "o4"});
    cases.push_back({"output outside its declared mask",
                     [] {
                         Stream u(shd::ShaderKind::Vertex, 3);
                         u.Dcl(tok::Usage(shd::UsagePosition, 0), D(shd::RegInput, 0));
                         u.Dcl(tok::Usage(shd::UsagePosition, 0), D(shd::RegOutput, 0));
                         u.Dcl(tok::Usage(shd::UsageTexCoord, 0), D(shd::RegOutput, 1, 0x3));
                         u.Op(shd::OpMov, {D(shd::RegOutput, 0), S(shd::RegInput, 0)});
                         u.Op(shd::OpMov, {D(shd::RegOutput, 1, 0x7), S(shd::RegInput, 0)});
                         return u.End();
                     }(),
                     "declared mask"});
    cases.push_back({"c256 in vs_3_0", VsHead().Op(shd::OpMov, {D(shd::RegTemp, 0), S(shd::RegConst, 256)}).End(),
                     "c256"});
    cases.push_back({"r32 in vs_3_0", VsHead().Op(shd::OpMov, {D(shd::RegTemp, 32), S(shd::RegInput, 0)}).End(),
                     "r32"});
    cases.push_back({"unsupported source modifier",
                     VsHead().Op(shd::OpMov, {D(shd::RegTemp, 0), tok::Source(shd::RegInput, 0, Identity, shd::SrcX2)}).End(),
                     "modifier"});
    cases.push_back({"destination shift",
                     VsHead().Op(shd::OpMov, {D(shd::RegTemp, 0) | (1u << 24), S(shd::RegInput, 0)}).End(),
                     "shift"});
    cases.push_back({"empty write mask",
                     VsHead().Op(shd::OpMov, {D(shd::RegTemp, 0, 0), S(shd::RegInput, 0)}).End(), "mask"});
    cases.push_back({"matrix rows past the file",
                     VsHead().Op(shd::OpM4x4, {D(shd::RegTemp, 0), S(shd::RegInput, 0), S(shd::RegConst, 253)}).End(),
                     "rows"});
    cases.push_back({"texture load into an output",
                     Ps2Head().Op(shd::OpTex, {D(shd::RegColorOut, 0), S(shd::RegTexture, 0), S(shd::RegSampler, 0)}).End(),
                     "temporary"});

    for (const Case& c : cases) {
        const std::string message = Refusal(c.tokens);
        EXPECT_NE(std::string::npos, message.find(c.message)) << c.name << ": \"" << message << "\"";
        EXPECT_FALSE(message.empty()) << c.name;
    }
}

// Assembles text and validates it; the refusal's message, empty when accepted.
std::string TextRefusal(const std::string& text)
{
    std::vector<uint32_t> tokens;
    shd::ShaderError error;
    return shd::AssembleShader(text.c_str(), text.size(), tokens, &error) ? "" : error.message;
}

// The text is refused with a message holding the expected words, or
// accepted when none are expected.
void ExpectTextRefusal(const char* name, const std::string& text, const char* expected)
{
    const std::string refusal = TextRefusal(text);
    if (*expected) {
        EXPECT_NE(std::string::npos, refusal.find(expected)) << name << ": \"" << refusal << "\"";
    } else {
        EXPECT_EQ("", refusal) << name;
    }
}

TEST(ShaderValidator, PackedDeclarationsNeedComponentsOfTheirOwn)
{
    const std::string vs = "vs_3_0\ndcl_position v0\ndcl_position o0\n";
    const std::string vsEnd = "mov o0, v0\n";
    const struct {
        const char* name;
        std::string text;
        const char* refusal; // empty: accepted
    } cases[] = {
        {"two texture coordinates in one output", vs + "dcl_texcoord o1.xy\ndcl_texcoord1 o1.zw\n" + vsEnd +
                                                      "mov o1.xy, v0\nmov o1.zw, v0.yx\n", ""},
        {"four semantics in one output", vs + "dcl_color o2.x\ndcl_texcoord3 o2.yz\ndcl_fog o2.w\n" + vsEnd +
                                             "mov o2, v0\n", ""},
        {"position beside a packed register", vs + "dcl_texcoord o1.x\ndcl_texcoord1 o1.yzw\n" + vsEnd +
                                                  "mov o1, v0\n", ""},
        {"overlapping output masks", vs + "dcl_texcoord o1.xy\ndcl_texcoord1 o1.yz\n" + vsEnd,
         "o1 is declared twice"},
        {"one output semantic twice", vs + "dcl_texcoord o1.xy\ndcl_texcoord o1.zw\n" + vsEnd,
         "duplicate output semantic texcoord0"},
        {"position packed with another semantic",
         "vs_3_0\ndcl_position v0\ndcl_position o0.xy\ndcl_texcoord o0.zw\n" + vsEnd, "position"},
        {"two texture coordinates in one input",
         "ps_3_0\ndcl_texcoord v0.xy\ndcl_texcoord1 v0.zw\nadd oC0, v0.xyxy, v0.zwzw\n", ""},
        {"normal and blend weight in one input",
         "ps_3_0\ndcl_normal v0.xyz\ndcl_blendweight v0.w\nmov oC0, v0\n", ""},
        {"overlapping input masks", "ps_3_0\ndcl_texcoord v0.xy\ndcl_texcoord1 v0.yz\nmov oC0, v0\n",
         "v0 is declared twice"},
        {"one input semantic twice", "ps_3_0\ndcl_texcoord v0.xy\ndcl_texcoord v1.zw\nmov oC0, v0\n",
         "duplicate input semantic texcoord0"},
        {"vertex inputs are declared once", "vs_3_0\ndcl_position v0.xy\ndcl_normal v0.zw\ndcl_position o0\n"
                                            "mov o0, v0\n", "v0 is declared twice"},
        {"ps_2_0 texture registers are declared once", "ps_2_0\ndcl t0.xy\ndcl t0.zw\nmov oC0, t0\n",
         "t0 is declared twice"},
    };
    for (const auto& c : cases) {
        ExpectTextRefusal(c.name, c.text, c.refusal);
    }
}

TEST(ShaderValidator, SamplerSwizzleAndSinCosDestinationPerModel)
{
    const struct {
        const char* name;
        const char* text;
        const char* refusal; // empty: accepted
    } cases[] = {
        {"ps_3_0 sampler swizzle", "ps_3_0\ndcl_texcoord v0\ndcl_2d s0\ntexld r0, v0, s0.wzyx\nmov oC0, r0\n", ""},
        {"ps_3_0 sampler replicate", "ps_3_0\ndcl_texcoord v0\ndcl_2d s0\ntexldp r0, v0, s0.w\nmov oC0, r0\n",
         ""},
        {"ps_2_0 sampler swizzle", "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0.wzyx\nmov oC0, r0\n",
         "no swizzle in ps_2_0"},
        {"negated sampler", "ps_3_0\ndcl_texcoord v0\ndcl_2d s0\ntexld r0, v0, -s0\nmov oC0, r0\n",
         "no modifier"},
        {"vs_3_0 sincos into a temporary",
         "vs_3_0\ndcl_position v0\ndcl_position o0\nsincos r0.xy, v0.x\nmov o0, v0\n", ""},
        {"vs_3_0 sincos into an output",
         "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord o1.xy\nsincos o1.xy, v0.x\nmov o0, v0\n",
         "sincos writes a temporary register"},
        {"vs_2_0 sincos into a texture coordinate",
         "vs_2_0\ndcl_position v0\nsincos oT0.xy, v0.x, c0, c1\nmov oPos, v0\n",
         "sincos writes a temporary register"},
        {"ps_3_0 sincos into the colour",
         "ps_3_0\ndcl_texcoord v0\nsincos oC0.xy, v0.x\nmov oC0.zw, v0\n", "sincos writes a temporary register"},
    };
    for (const auto& c : cases) {
        ExpectTextRefusal(c.name, c.text, c.refusal);
    }
}

TEST(ShaderValidator, BytesMustBeWholeTokens)
{
    const std::vector<uint32_t> tokens = VsHead().End();
    std::vector<uint8_t> bytes;
    for (uint32_t t : tokens) {
        for (int b = 0; b < 4; ++b) {
            bytes.push_back(uint8_t(t >> (8 * b)));
        }
    }
    EXPECT_TRUE(shd::ValidateShaderBytes(bytes.data(), bytes.size(), nullptr, nullptr));
    bytes.push_back(0);
    shd::ShaderError error;
    EXPECT_FALSE(shd::ValidateShaderBytes(bytes.data(), bytes.size(), nullptr, &error));
    EXPECT_NE(std::string::npos, error.message.find("multiple of 4"));
}

shd::Program Program(const std::string& text)
{
    std::vector<uint32_t> tokens;
    shd::ShaderError error;
    EXPECT_TRUE(shd::AssembleShader(text.c_str(), text.size(), tokens, &error)) << shd::FormatShaderError(error);
    shd::Program program;
    EXPECT_TRUE(shd::ValidateShader(tokens.data(), tokens.size(), &program, nullptr));
    return program;
}

TEST(ShaderValidator, ConstantTable)
{
    // View block c0..c3 fixed; table entries at c20 (2 registers) and c30;
    // bones from c11, read through a0.
    const shd::Program program = Program(
        "vs_3_0\ndcl_position v0\ndcl_blendindices v1\ndcl_position o0\ndcl_texcoord o1\n"
        "def c40, 1, 2, 3, 4\n"
        "mova a0.x, v1.x\nm4x4 o0, v0, c0\nadd r0, c20, c21\nmul r0, r0, c30\nadd r0, r0, c40\n"
        "add o1, r0, c[a0.x + 11]\n");
    shd::ConstantTable table;
    table.ranges = {{0, 4, false}, {11, 225, false}};
    table.ranges.push_back({20, 2, true});
    table.ranges.push_back({30, 1, true});
    shd::ShaderError error;
    // The bones run into c20: overlapping entries.
    EXPECT_FALSE(shd::CheckConstantTable(program, table, &error));
    EXPECT_NE(std::string::npos, error.message.find("overlap"));

    table.ranges = {{0, 4, false}, {11, 3, false}, {20, 2, true}, {30, 1, true}};
    EXPECT_TRUE(shd::CheckConstantTable(program, table, &error)) << error.message;

    shd::ConstantTable missing = table;
    missing.ranges.pop_back();
    EXPECT_FALSE(shd::CheckConstantTable(program, missing, &error));
    EXPECT_NE(std::string::npos, error.message.find("c30"));

    shd::ConstantTable unread = table;
    unread.ranges.push_back({50, 1, true});
    EXPECT_FALSE(shd::CheckConstantTable(program, unread, &error));
    EXPECT_NE(std::string::npos, error.message.find("c50 is never read"));

    // Samplers: the table names exactly the sampled ones.
    const shd::Program ps = Program("ps_2_0\ndcl t0\ndcl_2d s2\ntexld r0, t0, s2\nmov oC0, r0\n");
    shd::ConstantTable samplers;
    samplers.samplers = {2, -1};
    EXPECT_TRUE(shd::CheckConstantTable(ps, samplers, &error)) << error.message;
    samplers.samplers = {-1};
    EXPECT_FALSE(shd::CheckConstantTable(ps, samplers, &error));
    samplers.samplers = {2, 3};
    EXPECT_FALSE(shd::CheckConstantTable(ps, samplers, &error));
}

TEST(ShaderValidator, PairingAtDrawTime)
{
    const shd::Program vs3 = Program(
        "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord3 o1.xy\nmov o0, v0\nmov o1.xy, v0\n");
    const shd::Program ps3 = Program(
        "ps_3_0\ndcl_texcoord3 v0.xy\ndcl_color v1\nadd oC0, v0.xyyy, v1\n");
    const shd::Program vs2 = Program("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oT1, v0\n");
    const shd::Program ps2 = Program("ps_2_0\ndcl t1\ndcl t2\nadd oC0, t1, t2\n");

    std::vector<std::string> warnings;
    shd::ShaderError error;
    EXPECT_TRUE(shd::CheckShaderPairing(vs3, ps3, &warnings, &error));
    ASSERT_EQ(1u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find("color0"));

    warnings.clear();
    EXPECT_TRUE(shd::CheckShaderPairing(vs2, ps2, &warnings, &error));
    ASSERT_EQ(1u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find("texcoord2"));

    EXPECT_FALSE(shd::CheckShaderPairing(vs2, ps3, &warnings, &error));
    EXPECT_NE(std::string::npos, error.message.find("2.0"));
    EXPECT_FALSE(shd::CheckShaderPairing(vs3, ps2, &warnings, &error));

    // A packed output register: only the components written reach their semantic.
    const shd::Program packedVs = Program(
        "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord o1.xy\ndcl_texcoord1 o1.zw\n"
        "mov o0, v0\nmov o1.zw, v0\n");
    const shd::Program packedPs = Program(
        "ps_3_0\ndcl_texcoord v0.xy\ndcl_texcoord1 v0.zw\nadd oC0, v0.xyxy, v0.zwzw\n");
    warnings.clear();
    EXPECT_TRUE(shd::CheckShaderPairing(packedVs, packedPs, &warnings, &error));
    ASSERT_EQ(1u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find("texcoord0"));
}

TEST(ShaderValidator, SamplerBindingMatchesDeclaration)
{
    const shd::Program ps = Program(
        "ps_2_0\ndcl t0\ndcl_cube s0\ndcl_2d s1\ntexld r0, t0, s0\ntexld r1, t0, s1\nadd oC0, r0, r1\n");
    shd::ShaderError error;
    EXPECT_FALSE(shd::CheckSamplerBinding(ps, 0, shd::Sampler2D, &error));
    EXPECT_NE(std::string::npos, error.message.find("cube"));
    EXPECT_TRUE(shd::CheckSamplerBinding(ps, 0, shd::SamplerCube, &error));
    EXPECT_TRUE(shd::CheckSamplerBinding(ps, 1, shd::Sampler2D, &error));
    EXPECT_FALSE(shd::CheckSamplerBinding(ps, 1, shd::SamplerVolume, &error));
    EXPECT_TRUE(shd::CheckSamplerBinding(ps, 7, shd::SamplerCube, &error)); // not declared: unused
}

} // namespace
