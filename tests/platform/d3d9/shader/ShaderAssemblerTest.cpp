// The assembler against the token format field by field, the disassembler's
// round trip over a corpus of every instruction and modifier, and the errors
// with their lines.
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderValidator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace shd = platform::d3d9::shader;

namespace {

std::vector<uint32_t> Assemble(const std::string& text)
{
    std::vector<uint32_t> tokens;
    shd::ShaderError error;
    EXPECT_TRUE(shd::AssembleShader(text.c_str(), text.size(), tokens, &error)) << shd::FormatShaderError(error)
                                                                                 << "\n" << text;
    return tokens;
}

shd::ShaderError AssembleError(const std::string& text)
{
    std::vector<uint32_t> tokens;
    shd::ShaderError error;
    EXPECT_FALSE(shd::AssembleShader(text.c_str(), text.size(), tokens, &error)) << text;
    EXPECT_TRUE(tokens.empty());
    return error;
}

// The tokens of the instruction that starts at 'first' (its token included).
std::vector<uint32_t> InstructionAt(const std::vector<uint32_t>& tokens, size_t first)
{
    const size_t length = (tokens[first] >> 24) & 0xF;
    return std::vector<uint32_t>(tokens.begin() + long(first), tokens.begin() + long(first + 1 + length));
}

// Finds the first instruction with this opcode; empty when none.
std::vector<uint32_t> FindInstruction(const std::vector<uint32_t>& tokens, uint16_t opcode, int skip = 0)
{
    size_t pos = 1;
    while (pos < tokens.size() && tokens[pos] != shd::token::End) {
        if ((tokens[pos] & 0xFFFF) == shd::OpComment) {
            pos += 1 + ((tokens[pos] >> 16) & 0x7FFF);
            continue;
        }
        if ((tokens[pos] & 0xFFFF) == opcode && skip-- == 0) {
            return InstructionAt(tokens, pos);
        }
        pos += 1 + ((tokens[pos] >> 24) & 0xF);
    }
    return {};
}

const char* const kVsHead = "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n";

TEST(ShaderAssembler, VersionTokens)
{
    struct Case {
        const char* text;
        uint32_t version;
    } cases[] = {
        {"vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n", 0xFFFE0300u},
        {"vs_2_0\ndcl_position v0\nmov oPos, v0\n", 0xFFFE0200u},
        {"ps_2_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0\n", 0xFFFF0200u},
        {"ps_3_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0\n", 0xFFFF0300u},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> tokens = Assemble(c.text);
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(c.version, tokens.front()) << c.text;
        EXPECT_EQ(0x0000FFFFu, tokens.back()) << c.text;
    }
}

TEST(ShaderAssembler, DeclarationTokens)
{
    const std::vector<uint32_t> vs =
        Assemble("vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord3 o2.xy\nmov o0, v0\nmov o2.xy, v0\n");
    // dcl_position v0: usage 0 index 0, input register 0 with a full mask.
    EXPECT_EQ((std::vector<uint32_t>{0x0200001Fu, 0x80000000u, 0x900F0000u}), FindInstruction(vs, shd::OpDcl, 0));
    // dcl_texcoord3 o2.xy: usage 5 index 3; output type 6, mask 0x3.
    const std::vector<uint32_t> texcoord = FindInstruction(vs, shd::OpDcl, 2);
    ASSERT_EQ(3u, texcoord.size());
    EXPECT_EQ(5u, texcoord[1] & 0x1F);
    EXPECT_EQ(3u, (texcoord[1] >> 16) & 0xF);
    EXPECT_EQ(0x3u, (texcoord[2] >> 16) & 0xF);
    EXPECT_EQ(shd::RegOutput, shd::token::RegisterTypeOf(texcoord[2]));
    EXPECT_EQ(2u, texcoord[2] & 0x7FF);

    const std::vector<uint32_t> ps =
        Assemble("ps_2_0\ndcl t0.xy\ndcl_2d s1\ndcl_cube s2\ntexld r0, t0, s1\nmov oC0, r0\n");
    // dcl_2d s1: sampler type 2 in bits 27 to 30; sampler register type 10
    // split over bits 28 to 30 and 11 to 12.
    EXPECT_EQ((std::vector<uint32_t>{0x0200001Fu, 0x90000000u, 0xA00F0801u}), FindInstruction(ps, shd::OpDcl, 1));
    EXPECT_EQ(0x98000000u, FindInstruction(ps, shd::OpDcl, 2)[1]);
    // A ps_2_0 texture-coordinate declaration has no usage.
    EXPECT_EQ((std::vector<uint32_t>{0x0200001Fu, 0x80000000u, 0xB0030000u}), FindInstruction(ps, shd::OpDcl, 0));
}

TEST(ShaderAssembler, RelativeConstantSpellingsGiveIdenticalTokens)
{
    const std::string head = "vs_2_0\ndcl_position v0\ndcl_blendindices v1\nmova a0.x, v1.x\nmov oPos, v0\n";
    const std::vector<uint32_t> a = Assemble(head + "mov r0, c[a0.x + 11]\nmov oD0, r0\n");
    const std::vector<uint32_t> b = Assemble(head + "mov r0, c11[a0.x]\nmov oD0, r0\n");
    const std::vector<uint32_t> c = Assemble(head + "mov r0, c[ 11 + a0.x ]\nmov oD0, r0\n");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    // mov r0, c11 with the relative bit, then the address token of a0.x.
    EXPECT_EQ((std::vector<uint32_t>{0x03000001u, 0x800F0000u, 0xA0E4200Bu, 0xB0000000u}),
              FindInstruction(a, shd::OpMov, 1));
    const std::vector<uint32_t> w = Assemble(head + "mova a0.w, v1.w\nmov r0, c[a0.w + 2]\nmov oD0, r0\n");
    EXPECT_EQ((std::vector<uint32_t>{0x03000001u, 0x800F0000u, 0xA0E42002u, 0xB0FF0000u}),
              FindInstruction(w, shd::OpMov, 1));
}

TEST(ShaderAssembler, ModifiersMaskSwizzleAndNegation)
{
    const std::vector<uint32_t> tokens =
        Assemble(std::string(kVsHead) + "mov r1, v0\nmul_sat r0.xy, -r1.yzwx, c2\nmov o0.x, r0.y\n");
    const std::vector<uint32_t> mul = FindInstruction(tokens, shd::OpMul);
    ASSERT_EQ(4u, mul.size());
    EXPECT_EQ(0x03000005u, mul[0]);
    EXPECT_EQ(0x3u, shd::token::MaskOf(mul[1]));
    EXPECT_EQ(shd::ResultSaturate, shd::token::ResultModifiersOf(mul[1]));
    EXPECT_EQ(shd::SrcNeg, shd::token::SourceModifierOf(mul[2]));
    EXPECT_EQ(0x39u, shd::token::SwizzleOf(mul[2]));
    EXPECT_EQ(0x81390001u, mul[2]);
    EXPECT_EQ(0xA0E40002u, mul[3]);

    // _abs, _pp and _centroid in the pixel models.
    const std::vector<uint32_t> ps = Assemble(
        "ps_3_0\ndcl_texcoord_centroid v0\nmov_pp r0, -v0_abs.x\nmov_sat_pp oC0, r0\n");
    const std::vector<uint32_t> dcl = FindInstruction(ps, shd::OpDcl);
    EXPECT_EQ(shd::ResultCentroid, shd::token::ResultModifiersOf(dcl[2]));
    const std::vector<uint32_t> mov = FindInstruction(ps, shd::OpMov);
    EXPECT_EQ(shd::ResultPartialPrecision, shd::token::ResultModifiersOf(mov[1]));
    EXPECT_EQ(shd::SrcAbsNeg, shd::token::SourceModifierOf(mov[2]));
    EXPECT_EQ(0x00u, shd::token::SwizzleOf(mov[2]));
    EXPECT_EQ(shd::ResultSaturate | shd::ResultPartialPrecision,
              shd::token::ResultModifiersOf(FindInstruction(ps, shd::OpMov, 1)[1]));
}

TEST(ShaderAssembler, SinCosFormsPerModel)
{
    const std::vector<uint32_t> three = Assemble(std::string(kVsHead) + "mov r0, v0\nsincos r1.xy, r0.x\n");
    const std::vector<uint32_t> sc3 = FindInstruction(three, shd::OpSinCos);
    ASSERT_EQ(3u, sc3.size()); // one source
    EXPECT_EQ(0x02000025u, sc3[0]);
    EXPECT_EQ(0x3u, shd::token::MaskOf(sc3[1]));

    const std::vector<uint32_t> two =
        Assemble("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov r0, v0\nsincos r1.xy, r0.x, c1, c2\n");
    const std::vector<uint32_t> sc2 = FindInstruction(two, shd::OpSinCos);
    ASSERT_EQ(5u, sc2.size()); // three sources
    EXPECT_EQ(0x04000025u, sc2[0]);
    EXPECT_EQ(0xA0E40001u, sc2[3]);
    EXPECT_EQ(0xA0E40002u, sc2[4]);

    EXPECT_EQ(6, AssembleError(std::string(kVsHead) + "mov r0, v0\nsincos r1.xy, r0.x, c1, c2\n").line);
    EXPECT_EQ(5, AssembleError("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov r0, v0\nsincos r1.xy, r0.x\n").line);
}

TEST(ShaderAssembler, DefCarriesRawFloatBits)
{
    const std::vector<uint32_t> tokens =
        Assemble("ps_2_0\ndef c5, 1, 0.5, -1, 0\ndef c6, 1e-3, +2, -0, 3.4028235e38\nmov oC0, c5\n");
    EXPECT_EQ((std::vector<uint32_t>{0x05000051u, 0xA00F0005u, 0x3F800000u, 0x3F000000u, 0xBF800000u, 0x00000000u}),
              FindInstruction(tokens, shd::OpDef));
    const std::vector<uint32_t> second = FindInstruction(tokens, shd::OpDef, 1);
    float expected = 1e-3f;
    uint32_t bits = 0;
    std::memcpy(&bits, &expected, 4);
    EXPECT_EQ(bits, second[2]);
    EXPECT_EQ(0x40000000u, second[3]);
    EXPECT_EQ(0x80000000u, second[4]);
    EXPECT_EQ(0x7F7FFFFFu, second[5]);
}

TEST(ShaderAssembler, CommentsAndBlankLines)
{
    const std::vector<uint32_t> plain = Assemble(kVsHead);
    const std::vector<uint32_t> commented = Assemble(
        "// a comment line\n\n  vs_3_0   ; the model\r\n\tdcl_position v0 // input\n; another\n"
        "dcl_position o0\n   mov  o0 ,  v0   \n");
    EXPECT_EQ(plain, commented);
}

// A corpus per model in normalised form, covering every instruction,
// modifier and register kind of the dialect.
const char* const kCorpus[] = {
    "vs_2_0\n"
    "dcl_position v0\n"
    "dcl_normal v1\n"
    "dcl_blendweight v2\n"
    "dcl_blendindices v3\n"
    "dcl_texcoord v4\n"
    "dcl_texcoord1 v5\n"
    "dcl_tangent v6\n"
    "dcl_binormal v7\n"
    "dcl_color v8\n"
    "dcl_color1 v9\n"
    "dcl_fog v10\n"
    "dcl_psize v11\n"
    "def c200, 1, 0.5, -1, 0\n"
    "def c201, -1.5e-08, 3.25, 1e+10, -0\n"
    "mul r0, v3.zyxw, c200.y\n"
    "mova a0, r0\n"
    "mova a0.x, r0.w\n"
    "mov r1, c[a0.x + 11]\n"
    "mov r2, c[a0.w]\n"
    "mad r3, r1.xy, v1.wzyx, c[a0.y + 200]\n"
    "add r4, r3, -r2\n"
    "sub r5, r4, c1\n"
    "dp3 r6.x, r5, v1\n"
    "dp4 r6.y, r5, v2\n"
    "rcp r6.z, r6.x\n"
    "rsq r6.w, r6.y\n"
    "min r7, r6, c3\n"
    "max r8, r7, -c4\n"
    "slt r9, r8, r6\n"
    "sge r10, r9, r8.w\n"
    "exp r11.x, r10.z\n"
    "log r11.y, r10.w\n"
    "lrp r11.zw, r10, r9, r8\n"
    "frc r0, r11\n"
    "pow r1.x, r0.x, r0.y\n"
    "crs r2.xyz, r0, r1\n"
    "abs r3, -r2\n"
    "nrm r4, r3\n"
    "sincos r5.xy, r4.x, c5, c6\n"
    "m4x4 oPos, v0, c0\n"
    "m4x3 r6.xyz, v0, c7\n"
    "m3x3 r7.xyz, v1, c10\n"
    "m3x4 r8, v1, c12\n"
    "mov oD0, r4\n"
    "mov oD1, r5.xyxy\n"
    "mov oT0, r6.xyz\n"
    "mov oT7.xy, r7\n"
    "mov oFog, r8.x\n"
    "mov oPts, r8.y\n"
    "nop\n",

    "vs_3_0\n"
    "dcl_position v0\n"
    "dcl_normal v1\n"
    "dcl_blendindices v2\n"
    "dcl_texcoord v3\n"
    "dcl_position o0\n"
    "dcl_texcoord o1.xy\n"
    "dcl_texcoord3 o2.xyz\n"
    "dcl_color o3\n"
    "dcl_fog o4.x\n"
    "dcl_texcoord2 o4.yzw\n"
    "dcl_psize o5.x\n"
    "def c250, 765.006, 0.5, 1, 0\n"
    "mul r0, v2.zyxw, c250.x\n"
    "mova a0, r0\n"
    "m4x3 r1.xyz, v0, c[a0.x + 11]\n"
    "mov r1.w, c250.z\n"
    "m4x4 o0, r1, c0\n"
    "add_sat r2, v1_abs, -v1_abs.y\n"
    "mul_sat r3.xy, -r2.yzwx, c2\n"
    "sincos r4.xy, r3.x\n"
    "sincos r5.y, r3.y\n"
    "mov o1.xy, r3\n"
    "mov o2.xyz, r4.xy\n"
    "mov o3, r2\n"
    "mov o4.x, r5.y\n"
    "mov o4.yzw, r2\n"
    "mov o5.x, c250.y\n",

    "ps_2_0\n"
    "dcl t0.xy\n"
    "dcl t1\n"
    "dcl_centroid t2.xyz\n"
    "dcl v0\n"
    "dcl v1\n"
    "dcl_2d s0\n"
    "dcl_cube s1\n"
    "dcl_volume s2\n"
    "def c0, 0.5, 0.25, 2, 1\n"
    "texld r0, t0, s0\n"
    "texldp r1, t1, s0\n"
    "texldb_pp r2, t1, s0\n"
    "texld r3, t2, s1\n"
    "texld_centroid r4, t2, s2\n"
    "texkill t1\n"
    "texkill r0\n"
    "add r5, r0, r1\n"
    "mul_pp r6, r5, v0\n"
    "mad_sat r7, r6, c0.x, r2\n"
    "cmp r8, r7, r3, -r4\n"
    "dp2add r9, r8, c1, c0.w\n"
    "lrp r10, c0.x, r9, r8\n"
    "dp3 r11.x, r10, v1.yzxw\n"
    "dp4 r11.y, r10.zxyw, c2\n"
    "rcp r11.z, r11.x\n"
    "rsq r11.w, r11.y\n"
    "min r0, r11, c3\n"
    "max r1, r0.wzyx, c4\n"
    "frc r2, r1\n"
    "exp r3.x, r2.w\n"
    "log r3.y, r2.z\n"
    "pow r3.zw, r2.x, r2.y\n"
    "abs r4, r3\n"
    "nrm r5, r4\n"
    "crs r6.xyz, r5, r4\n"
    "sincos r7.xy, r6.z, c5, c6\n"
    "m4x4 r8, r5, c7\n"
    "m3x3 r9.xyz, r5, c11\n"
    "m4x3 r10.xyz, r5, c14\n"
    "m3x4 r11, r5, c17\n"
    "mov oC0, r11\n",

    "ps_3_0\n"
    "dcl_texcoord v0.xy\n"
    "dcl_texcoord1_centroid v1\n"
    "dcl_color v2\n"
    "dcl_color1_pp v3.xyz\n"
    "dcl_fog v4.x\n"
    "dcl_texcoord2 v4.yz\n"
    "dcl_2d s0\n"
    "dcl_cube s15\n"
    "def c223, 0, 0.5, 1, 2\n"
    "texld r0, v0, s0\n"
    "texld r1, v1, s15\n"
    "texldb r2, v1, s0\n"
    "texldp r3, v1, s0\n"
    "texld r10, v4.yzyz, s0.wzyx\n"
    "mul r4, r0, v2\n"
    "add_sat r5, r4_abs, -r1_abs\n"
    "mad_sat_pp r6, r5, c223.y, v3.xyz\n"
    "cmp r7, -r6.w, r2, r3\n"
    "texkill r7\n"
    "lrp r8, c223.y, r7, r6\n"
    "dp2add r9.x, r8, r8.yx, c223.z\n"
    "mov_sat oC0, r8\n",
};

TEST(ShaderAssembler, DisassemblyOfTheCorpusIsTheCorpus)
{
    for (const char* text : kCorpus) {
        const std::vector<uint32_t> tokens = Assemble(text);
        std::string listing;
        shd::ShaderError error;
        ASSERT_TRUE(shd::DisassembleShader(tokens.data(), tokens.size(), listing, &error)) << error.message;
        EXPECT_EQ(std::string(text), listing);
        // And the listing assembles to the same tokens.
        EXPECT_EQ(tokens, Assemble(listing));
    }
}

TEST(ShaderAssembler, DisassemblyNormalisesSpellings)
{
    const std::string head = "vs_2_0\ndcl_position v0\ndcl_texcoord0 v1\nmova a0.x, v1.x\nmov oPos, v0\n";
    const std::vector<uint32_t> tokens =
        Assemble(head + "mov r0.xyzw, c11[a0.x].xyzw\nmov oD0.rgba, -r0.rgbb // note\nmov oT0, r0.xxxx\n");
    std::string listing;
    ASSERT_TRUE(shd::DisassembleShader(tokens.data(), tokens.size(), listing, nullptr));
    EXPECT_EQ("vs_2_0\ndcl_position v0\ndcl_texcoord v1\nmova a0.x, v1.x\nmov oPos, v0\n"
              "mov r0, c[a0.x + 11]\nmov oD0, -r0.xyz\nmov oT0, r0.x\n",
              listing);
}

TEST(ShaderAssembler, ErrorsCarryTheirLine)
{
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {"unknown opcode", std::string(kVsHead) + "\nfoo r0, v0\n", 6, "unknown instruction"},
        {"upper-case mnemonic", std::string(kVsHead) + "MOV r0, v0\n", 5, "unknown instruction"},
        {"r40 in vs_2_0", "vs_2_0\ndcl_position v0\nmov oPos, v0\nmov r40, v0\n", 4, "r40"},
        {"o0 in vs_2_0", "vs_2_0\ndcl_position v0\nmov oPos, v0\nmov o0, v0\n", 4, "o0"},
        {"oPos in vs_3_0", "vs_3_0\ndcl_position v0\nmov oPos, v0\n", 3, "oPos"},
        {"relative addressing on a temporary",
         "vs_2_0\ndcl_position v0\nmov oPos, v0\nmova a0.x, v0.x\nmov r1, v0\nmov r0, r1[a0.x]\n", 6,
         "constants only"},
        {"relative addressing in a pixel shader", "ps_3_0\ndcl_texcoord v0\nmov oC0, c[a0.x + 1]\n", 3, "pixel shaders"},
        {"c224 in ps_3_0", "ps_3_0\ndcl_texcoord v0\nmov r0, v0\nadd oC0, r0, c224\n", 4, "c224"},
        {"c32 in ps_2_0", "ps_2_0\nmov oC0, c32\n", 2, "c32"},
        {"undeclared sampler", "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s3\nmov oC0, r0\n", 4, "s3"},
        {"undeclared input", "vs_3_0\ndcl_position o0\nmov o0, v3\n", 3, "v3"},
        {"no version", "mov r0, v0\n", 1, "version"},
        {"empty text", "", 0, "no shader version"},
        {"_abs in model 2.0", "ps_2_0\ndcl t0\nmov oC0, t0_abs\n", 3, "_abs"},
        {"_sat in vs_2_0", "vs_2_0\ndcl_position v0\nmov_sat oPos, v0\n", 3, "_sat"},
        {"slt in a pixel shader", "ps_2_0\ndcl t0\nslt r0, t0, c0\nmov oC0, r0\n", 3, "slt"},
        {"mova in a pixel shader", "ps_3_0\ndcl_texcoord v0\nmova a0.x, v0.x\nmov oC0, v0\n", 3, "register"},
        {"scalar source without replicate", std::string(kVsHead) + "rcp r0, v0.xy\n", 5, "replicate"},
        {"bad swizzle letter", std::string(kVsHead) + "mov r0, v0.xq\n", 5, "unexpected"},
        {"bad mask order", std::string(kVsHead) + "mov r0.yx, v0\n", 5, "mask"},
        {"def with a word", "ps_2_0\ndef c0, 1, one, 0, 0\nmov oC0, c0\n", 2, "not a number"},
        {"def with three numbers", "ps_2_0\ndef c0, 1, 1, 0\nmov oC0, c0\n", 2, "def"},
        {"operand count", std::string(kVsHead) + "add r0, v0\n", 5, "add takes 3 operands"},
        {"flow control", std::string(kVsHead) + "if b0\n", 5, "unknown instruction"},
        {"duplicate semantic", "vs_3_0\ndcl_texcoord v0\ndcl_texcoord v1\ndcl_position o0\nmov o0, v0\n", 3,
         "duplicate"},
        {"declaration after an instruction", "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\ndcl_normal v1\n",
         5, "before"},
        {"read before written", std::string(kVsHead) + "add r0, r1, v0\n", 5, "r1"},
        {"position never written", "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0.xy, v0\n\n// end\n", 4,
         "position"},
        {"register number too large", std::string(kVsHead) + "mov r0, c99999\n", 5, "too large"},
        {"unknown modifier", std::string(kVsHead) + "mov_x2 r0, v0\n", 5, "modifier"},
        {"sampler type missing", "ps_2_0\ndcl s0\nmov oC0, c0\n", 2, "sampler"},
    };
    for (const Case& c : cases) {
        const shd::ShaderError error = AssembleError(c.text);
        EXPECT_EQ(c.line, error.line) << c.name << ": " << error.message;
        EXPECT_NE(std::string::npos, error.message.find(c.message)) << c.name << ": " << error.message;
        if (c.line > 0) {
            EXPECT_EQ(0u, shd::FormatShaderError(error).find("line " + std::to_string(c.line) + ": ")) << c.name;
        }
    }
}

TEST(ShaderAssembler, StopsAtTheLengthAndAtAZero)
{
    const std::string text = std::string(kVsHead) + "garbage that is never read";
    std::vector<uint32_t> tokens;
    EXPECT_TRUE(shd::AssembleShader(text.c_str(), std::strlen(kVsHead), tokens, nullptr));
    std::string withZero = std::string(kVsHead);
    withZero.push_back('\0');
    withZero += "garbage";
    EXPECT_TRUE(shd::AssembleShader(withZero.data(), withZero.size(), tokens, nullptr));
    EXPECT_FALSE(shd::AssembleShader(nullptr, 10, tokens, nullptr));
}

} // namespace
