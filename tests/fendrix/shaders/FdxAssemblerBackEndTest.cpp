// The four back ends' texts byte for byte: headers, closing lines, register
// names, named constants, and the instructions each target cannot take.
#include "fendrix/shaders/FdxAssemblerConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tabs and trailing spaces after the ADDRESS line belong to the compared text, so tidying this
// literal breaks every successful ARB vertex case. The declarations also set the limits tested
// below: the temporaries stop at R8, so r9 is refused, and c has 256 entries, so c255 is read as
// c[255] while c256 fails.
const std::string kVpHead =
    "!!ARBvp1.0 \nTEMP R0, R1, R2, R3, R4, R5, R6, R7, R8;\nADDRESS A0; \t\t\t\t\t\t  \n"
    "PARAM c[256] = {program.env[0..255]};\n\n";
// The two ATTRIB lines bind the colours to v0 and v1, so those names pass into the body unchanged
// and v2 is refused. Temporaries stop at R4 and constants at c[15], which is why the table below
// refuses r5 and c16.
const std::string kFpHead =
    "!!ARBfp1.0 \nATTRIB v0 = fragment.color.primary;\nATTRIB v1 = fragment.color.secondary;\n"
    "TEMP R0, R1, R2, R3, R4;\nPARAM c[16] = {program.local[0..15]};\n\n";
// A 1.1 pixel text leaves its colour in r0 and names no output register, so the closing lines have
// to copy R0 to the result before END.
const std::string kFpTail = "MOV result.color, R0;\nEND\n";
// The preamble leaves the brace of main open, so each expected text has to append its statements
// and then "}\n". The address registers are integer vectors, which is why a write to a0 is
// expected as int(floor(x + 0.5)) and not as a plain assignment.
const std::string kVsPreamble =
    "uniform vec4 globalConstTable[256];\nvoid main(void){\nvec4 R0,R1,R2,R3,R4,R5,R6,R7,R8;\nivec4 A0,A1,A2;\n\n";
// No uniform line stands here: samplers and pixelConstTable are expected in front of this
// preamble, and just for the texts that use them.
const std::string kPsPreamble = "void main(void){\nvec4 R0,R1,R2,R3,R4,R5;\nivec4 A0,A1,A2;\n\n";

// One assembly text with the complete output wanted from it, header and closing lines included.
struct SCase {
    const char* text;
    std::string expected;  // empty: the conversion fails
};

// A template, so that the ARB and NV converters can share it; all it needs is Succeeded and
// GetOutput. For a refused text only the flag is checked, and the output is merely printed,
// because a failed converter may still hold the lines it wrote before or after the failure.
template <typename Conversion>
void Check(const SCase& c, const Conversion& conversion)
{
    if (c.expected.empty()) {
        EXPECT_FALSE(conversion.Succeeded()) << c.text << "\n" << conversion.GetOutput();
    } else {
        EXPECT_TRUE(conversion.Succeeded()) << c.text;
        EXPECT_EQ(c.expected, conversion.GetOutput()) << c.text;
    }
}

// The mul row shows how an operand is rebuilt. In -c4[a0.x] the sign is kept in front and the 4
// moves behind the address register, giving -c[A0.x+4]; v0 is replaced by the name its dcl gave
// it, and the swizzle is put back, giving vertex.position.xyzx. Where v2 is declared twice, the
// first declaration decides the name. A mov to a0 has to become ARL.
TEST(FdxArbVertexProgram, LinesHeaderAndEnd)
{
    // A def turns c2 into a PARAM of its own, apart from the c array. Direct reads after it use
    // the name c2, while c3 stays c[3]. A relative read that starts at c2 cannot reach the named
    // value, so it fails whichever of the two comes first, and a direct read ahead of the def
    // fails too.
    const SCase cases[] = {
        {"vs_1_1\ndcl_position v0\nmov oPos, v0\n", kVpHead + "MOV result.position, vertex.position;\nEND\n"},
        {"vs_1_1\nmov a0.x, r1.w", kVpHead + "ARL A0.x, R1.w;\nEND\n"},
        {"vs_1_1\ndcl_position v0\nmul r0, -c4[a0.x], v0.xyzx",
         kVpHead + "MUL R0, -c[A0.x+4], vertex.position.xyzx;\nEND\n"},
        {"vs_1_1\ndcl_normal v2\ndcl_color v2\nmov r0, v2", kVpHead + "MOV R0, vertex.normal;\nEND\n"},
        {"vs_1_1\nmov oD1, r2\nmov oT7, r8\nmov oFog, r0.x",
         kVpHead + "MOV result.color.secondary, R2;\nMOV result.texcoord[7], R8;\nMOV result.fogcoord, R0.x;\nEND\n"},
        {"vs_1_1\nmov r0, c[a0.y]", kVpHead + "MOV R0, c[A0.y+0];\nEND\n"},
        {"vs_1_1\ndcl_blendweight1 v1\nmov r0, v1", kVpHead + "MOV R0, vertex.weight[4];\nEND\n"},
        // A def is a named constant that later direct reads use.
        {"vs_1_1\ndef c2, 1.5, -1, 0, 0\nadd r0, r1, c2\nadd r0, r0, c3",
         kVpHead + "PARAM c2 = {1.5, -1, 0, 0};\nADD R0, R1, c2;\nADD R0, R0, c[3];\nEND\n"},
        {"vs_1_1\ndef c2, 1, 0, 0, 0\nmov r0, c2[a0.x]", ""},
        {"vs_1_1\nmov r0, c2[a0.x]\ndef c2, 1, 0, 0, 0", ""},
        {"vs_1_1\ndef c2, 1, 0, x, 0", ""},
        {"vs_1_1\ndef c2, 1, 0, 0, 0\ndef c2, 2, 0, 0, 0", ""},
        {"vs_1_1\nmov r0, c2\ndef c2, 1, 0, 0, 0", ""},
        {"vs_1_1\ndef r2, 1, 0, 0, 0", ""},
        // Instructions and declarations without a name here.
        {"vs_1_1\nsincos r0.xy, r1.x, c0, c1", ""},
        {"vs_1_1\nmova a0.x, r0.x", ""},
        {"vs_1_1\ndcl_tangent v3", ""},
        {"vs_1_1\ntex t0", ""},
        // Registers the program does not have.
        {"vs_1_1\nmov r9, r0", ""},
        {"vs_1_1\nmov r0, c256", ""},
        {"vs_1_1\nmov r0, c[r0.x]", ""},
        {"vs_1_1\nmov r0, c256[a0.x]", ""},
        {"vs_1_1\nmov r0, a0.x", ""},
        {"vs_1_1\nmov -r0, r1", ""},
        {"vs_1_1\nmov v0, r1", ""},
        {"vs_1_1\nmov c0, r1", ""},
        // The 256 registers of the later vertex shader models, relative
        // reads from any of them.
        {"vs_1_1\nmov r0, c63[a0.x]", kVpHead + "MOV R0, c[A0.x+63];\nEND\n"},
        {"vs_1_1\nmov r0, c165[a0.x]\nadd r0, r0, c220", kVpHead + "MOV R0, c[A0.x+165];\nADD R0, R0, c[220];\nEND\n"},
        {"vs_1_1\nmov r0, c255[a0.w]\nadd r0, r0, c255", kVpHead + "MOV R0, c[A0.w+255];\nADD R0, R0, c[255];\nEND\n"},
        // A register without a name in the program would be passed on as it is.
        {"vs_1_1\nmov r0, v7", ""},
        {"vs_1_1\ndcl_position v0\nmov oT9, v0", ""},
        {"vs_1_1\nmov oC0, r0", ""},
        {"vs_1_1\nmov r0, t0", ""},
        {"vs_1_1\nmov a1.x, r0.x", ""},
        // The version opens the program once.
        {"mov r0, r1", ""},
        {"vs_1_1\nvs_1_1", ""},
    };
    // The conversion runs inside the constructor, so the temporary handed to Check already holds
    // its final text and flag.
    for (const SCase& c : cases)
        Check(c, CFdxAssemblerConversionOGL_ARB_VP10(c.text));
}

// The header is written when the version word is met, while END is written at the end of the text.
// Without a version the output is therefore non-empty but has no header, so a caller must ask
// Succeeded and not look for an empty output.
TEST(FdxArbVertexProgram, TextWithoutVersionKeepsItsLinesButFails)
{
    CFdxAssemblerConversionOGL_ARB_VP10 conversion("mov r0, r1");
    EXPECT_EQ("MOV R0, R1;\nEND\n", conversion.GetOutput());
    EXPECT_FALSE(conversion.Succeeded());
}

// One "tex t0" gives two lines: a TEMP for t0 and a TEX that uses the register's number both as
// texture coordinate set and as texture unit, so t3 reads fragment.texcoord[3] through texture[3].
// From then on t0 is an ordinary temporary that may be written again, as the last row does. A t
// register that no tex has loaded is refused.
TEST(FdxArbFragmentProgram, TextureLinesHeaderAndClosing)
{
    const SCase cases[] = {
        {"ps_1_1\ntex t0\nmul r0, t0, v0\n",
         kFpHead + "TEMP t0;\nTEX t0, fragment.texcoord[0], texture[0], 2D;\nMUL R0, t0, v0;\n" + kFpTail},
        {"ps_1_1\nmad r0, c3, v1, -r1.a", kFpHead + "MAD R0, c[3], v1, -R1.a;\n" + kFpTail},
        {"ps_1_1\ntex t3\nexp r0.x, t3.y\nlog r1.x, r0.x",
         kFpHead + "TEMP t3;\nTEX t3, fragment.texcoord[3], texture[3], 2D;\nEX2 R0.x, t3.y;\nLG2 R1.x, R0.x;\n" +
             kFpTail},
        {"ps_1_1\ndef c1, 0.5, 0.25, 0, 1\nmul r0, v0, c1",
         kFpHead + "PARAM c1 = {0.5, 0.25, 0, 1};\nMUL R0, v0, c1;\n" + kFpTail},
        {"ps_1_1\ntex t", ""},
        {"ps_1_1\ntex t12", ""},
        {"ps_1_1\ntex r0", ""},
        {"ps_1_1\nmov r5, v0", ""},
        {"ps_1_1\nmov r0, c16", ""},
        {"ps_1_1\ntexld r0, t0, s0", ""},
        {"ps_1_1\nlrp r0, v0, v1, r1", ""},
        {"ps_1_1\nmov oPos, r0", ""},
        {"ps_1_1\nmov r0, t1", ""},
        {"ps_1_1\ntex t0\nmov r0, t1", ""},
        {"ps_1_1\nmov r0, v2", ""},
        {"ps_1_1\ntex t0\nmul t0, t0, v0\nmov r0, t0", kFpHead + "TEMP t0;\nTEX t0, fragment.texcoord[0], texture[0], 2D;\nMUL t0, t0, v0;\nMOV R0, t0;\n" + kFpTail},
    };
    for (const SCase& c : cases)
        Check(c, CFdxAssemblerConversionOGL_ARB_FP10(c.text));
}

// NV programs declare nothing, so the output is the opening line, the statements and END. Their
// limits differ from ARB: r11 is the last temporary, c95 the last constant, and def and frc are
// refused. A relative read from c12 passes while one from c64 does not.
TEST(FdxNvVertexProgram, LinesWithoutHeader)
{
    const SCase cases[] = {
        {"vs_1_1\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\n",
         "!!VP1.1 \nMOV o[HPOS], v[OPOS];\nMOV o[COL0], v[COL0];\nEND\n"},
        {"vs_1_1\nmov a0.x, r0.x\nmov r1, c12[a0.x]", "!!VP1.1 \nARL A0.x, R0.x;\nMOV R1, c[A0.x+12];\nEND\n"},
        {"vs_1_1\nmov r11, r0", "!!VP1.1 \nMOV R11, R0;\nEND\n"},
        {"vs_1_1\ndcl_blendweight v1", ""},
        {"vs_1_1\ndef c2, 1, 0, 0, 0", ""},
        {"vs_1_1\nfrc r0, r1", ""},
        {"vs_1_1\nmov r12, r0", ""},
        {"vs_1_1\nmov r0, v3", ""},
        // NV programs keep their 96 constants and short relative offsets.
        {"vs_1_1\nmov r0, c95", "!!VP1.1 \nMOV R0, c[95];\nEND\n"},
        {"vs_1_1\nmov r0, c96", ""},
        {"vs_1_1\nmov r0, c64[a0.x]", ""},
    };
    for (const SCase& c : cases)
        Check(c, CFdxAssemblerConversionOGL_VP11(c.text));
}

// One GLSL converter class serves both kinds of shader, so each row has to say which it is. The
// choice decides the preamble, the constant table and which output registers are allowed.
struct SGlslCase {
    bool vertex;
    const char* text;
    std::string expected;  // empty: the conversion fails
};

// GLSL needs equal component counts on both sides, so sources are cut to the write mask: "mov
// r0.xy, r1" reads R1.xy. A short swizzle repeats its last letter first, so in "abs r0.zw, r1.xy"
// the source counts as xyyy, and its z and w places give R1.yy. Colour letters are turned into
// xyzw, so .bgra under the mask .rgb becomes .zyx.
TEST(FdxGlsl, StatementsAsTheInterpreterComputesThem)
{
    // Some statements change shape with the mask. The GLSL operator < compares scalars only, so
    // slt on one component uses ?: and on several uses lessThan inside a vec constructor. A dot
    // product is one number and has to be widened, as in vec2(dot(...)) for .zw. For lrp the
    // operands are reversed, since mix(x, y, a) takes its weight last: lrp r0, r1, r2, r3 becomes
    // mix(R3, R2, R1).
    const SGlslCase cases[] = {
        {true, "vs_2_0\ndcl_position v0\nmov oPos, v0", kVsPreamble + "gl_Position = gl_Vertex;\n}\n"},
        {true, "vs_2_0\nmov r0.xy, r1", kVsPreamble + "R0.xy = R1.xy;\n}\n"},
        {true, "vs_2_0\nadd r0.xy, r1, c3", kVsPreamble + "R0.xy = R1.xy + globalConstTable[3].xy;\n}\n"},
        {true, "vs_2_0\nmad r0.xy, r1, r2, r3", kVsPreamble + "R0.xy = R1.xy * R2.xy+R3.xy;\n}\n"},
        {true, "vs_2_0\nmad r0, r1, r2, -r3", kVsPreamble + "R0 = R1 * R2-R3;\n}\n"},
        {true, "vs_2_0\nslt r0.x, r1.y, r2.z", kVsPreamble + "R0.x = (R1.y < R2.z) ? 1.0 : 0.0;\n}\n"},
        {true, "vs_2_0\nrcp r0.x, r1.w", kVsPreamble + "R0.x = 1.0/(R1.w);\n}\n"},
        {true, "vs_2_0\ndp3 r0.x, r1, r2", kVsPreamble + "R0.x = dot(R1.xyz, R2.xyz);\n}\n"},
        {true, "vs_2_0\nlrp r0, r1, r2, r3", kVsPreamble + "R0 = mix(R3, R2, R1);\n}\n"},
        {true, "vs_2_0\nmin r0.xyz, r1.xyzw, r2.w", kVsPreamble + "R0.xyz = min(R1.xyz, R2.w);\n}\n"},
        {true, "vs_2_0\nmov r0, c0[a0.x]", kVsPreamble + "R0 = globalConstTable[A0.x+0];\n}\n"},
        {true, "vs_2_0\nmov r0, c165[a0.y]\nadd r0, r0, c255",
         kVsPreamble + "R0 = globalConstTable[A0.y+165];\nR0 = R0 + globalConstTable[255];\n}\n"},
        // Mended statements.
        {true, "vs_2_0\nlog r0.x, r1.y", kVsPreamble + "R0.x = log2(abs(R1.y));\n}\n"},
        {true, "vs_2_0\nrsq r0, r1.x", kVsPreamble + "R0 = vec4(inversesqrt(abs(R1.x)));\n}\n"},
        {true, "vs_2_0\ndst r0, r1, r2", kVsPreamble + "R0 = vec4(1.0, R1.y * R2.y, R1.z, R2.w);\n}\n"},
        {true, "vs_2_0\ndst r0.xy, r1, -r2.zzzw",
         kVsPreamble + "R0.xy = vec4(1.0, R1.y * -R2.zzzw.y, R1.z, -R2.zzzw.w).xy;\n}\n"},
        {true, "vs_2_0\nslt r0, r1, r2", kVsPreamble + "R0 = vec4(lessThan(R1, R2));\n}\n"},
        {true, "vs_2_0\nsge r0.yz, r1, r2.x", kVsPreamble + "R0.yz = vec2(greaterThanEqual(R1.yz, R2.xx));\n}\n"},
        {true, "vs_2_0\ndp3 r0, r1, r2", kVsPreamble + "R0 = vec4(dot(R1.xyz, R2.xyz));\n}\n"},
        {true, "vs_2_0\ndp4 r0.zw, r1, c2", kVsPreamble + "R0.zw = vec2(dot(R1, globalConstTable[2]));\n}\n"},
        {true, "vs_2_0\nmova a0.x, r1.w", kVsPreamble + "A0.x = int(floor(R1.w + 0.5));\n}\n"},
        {true, "vs_2_0\nmov a0.x, r1.w", kVsPreamble + "A0.x = int(floor(R1.w + 0.5));\n}\n"},
        {true, "vs_2_0\nsincos r0.xy, r1.x, c10, c11", kVsPreamble + "R0.x = cos(R1.x);\nR0.y = sin(R1.x);\n}\n"},
        {true, "vs_2_0\nsincos r0.y, r1.z, c10, c11", kVsPreamble + "R0.y = sin(R1.z);\n}\n"},
        // The angle read from the register the pair lands in is read before it is written.
        {true, "vs_2_0\nsincos r0.xy, r0.x, c10, c11", kVsPreamble + "R0.y = sin(R0.x);\nR0.x = cos(R0.x);\n}\n"},
        {true, "vs_2_0\nsincos r0.xy, -r0.xw, c10, c11",
         kVsPreamble + "R0.y = sin(-R0.x);\nR0.x = cos(-R0.x);\n}\n"},
        {true, "vs_2_0\nsincos r0.xy, r0.y, c10, c11", kVsPreamble + "R0.x = cos(R0.y);\nR0.y = sin(R0.y);\n}\n"},
        // The normal has three components; the fourth reads as 1.
        {true, "vs_2_0\ndcl_normal v1\nmov oT1, v1",
         kVsPreamble + "gl_TexCoord[1] = vec4(gl_Normal, 1.0);\n}\n"},
        {true, "vs_2_0\ndcl_normal v1\ndp3 r0.x, -v1, r1",
         kVsPreamble + "R0.x = dot(-vec4(gl_Normal, 1.0).xyz, R1.xyz);\n}\n"},
        {true, "vs_2_0\ndef c2, 1.5, -1, 0, 0\nadd r0, r1, c2",
         kVsPreamble + "const vec4 c2 = vec4(1.5, -1, 0, 0);\nR0 = R1 + c2;\n}\n"},
        {true, "vs_2_0\nfrc r0.y, r1", kVsPreamble + "R0.y = fract(R1.y);\n}\n"},
        {true, "vs_2_0\nmov r0, r1.x", kVsPreamble + "R0 = R1.xxxx;\n}\n"},
        {true, "vs_2_0\nadd r0.xy, r1.x, c1.y", kVsPreamble + "R0.xy = vec2(R1.x + globalConstTable[1].y);\n}\n"},
        {true, "vs_2_0\nabs r0.zw, r1.xy", kVsPreamble + "R0.zw = abs(R1.yy);\n}\n"},
        {true, "vs_2_0\nmov oFog, r0.w", kVsPreamble + "gl_FogFragCoord = R0.w;\n}\n"},
        {true, "vs_2_0\nmov r0.rgb, r1.bgra", kVsPreamble + "R0.xyz = R1.zyx;\n}\n"},
        // Texts a GLSL shader could not hold.
        {true, "vs_2_0\nsincos r0, r1.x, c10, c11", ""},
        {true, "vs_2_0\ndef c2, 1, 0, 0, 0\nmov r0, c2[a0.x]", ""},
        // A def holds for the whole program: a second one, or one after a read
        // of the register, has no statement that keeps that meaning.
        {true, "vs_2_0\ndef c2, 1, 0, 0, 0\ndef c2, 2, 0, 0, 0", ""},
        {true, "vs_2_0\nmov r0, c2\ndef c2, 1, 0, 0, 0", ""},
        {false, "ps_2_0\nmov r0, c2\ndef c2, 1, 0, 0, 0", ""},
        {true, "vs_2_0\ndcl_blendweight v1", ""},
        {true, "vs_2_0\ndcl_tangent v1", ""},
        {true, "vs_2_0\nmov r0, v7", ""},
        {true, "vs_2_0\nmov r9, r0", ""},
        {true, "vs_2_0\nmov r0, c256", ""},
        {true, "vs_2_0\nmov r0, c256[a0.x]", ""},
        {true, "vs_2_0\nmov r0.yx, r1", ""},
        {true, "vs_2_0\nmov r0.q, r1", ""},
        {true, "vs_2_0\nmov -r0, r1", ""},
        {true, "vs_2_0\nmov oC0, r1", ""},
        {true, "vs_2_0\nmov c0, r1", ""},
        {true, "vs_2_0\nmova r0.x, r1", ""},
        {true, "vs_2_0\nmov r0, a0", ""},
        {true, "vs_2_0\ntex t0", ""},
        {false, "ps_2_0\nmov oPos, r0", ""},
        {false, "ps_2_0\ntexld r0, t0, s0", ""},
        {false, "ps_2_0\nmov r0, c0[a0.x]", ""},
        {false, "ps_2_0\ndcl_2d s0\ndcl_2d s0", ""},
    };
    for (const SGlslCase& c : cases) {
        const CFdxAssemblerConversionOGL_GLSL conversion(c.text, c.vertex, nullptr, 0);
        if (c.expected.empty()) {
            EXPECT_FALSE(conversion.Succeeded()) << c.text << "\n" << conversion.GetOutput();
        } else {
            EXPECT_TRUE(conversion.Succeeded()) << c.text;
            EXPECT_EQ(c.expected, conversion.GetOutput()) << c.text;
        }
    }
}

// GLSL takes uniforms outside main only, so the lines made from dcl_2d, dcl_cube and dcl_3d must
// go ahead of the preamble, in the order of declaration: s2 before s1 in the third row. The
// sampler's type sets the coordinate count, .st for 2D and three components for cube and 3D. A
// masked texld cuts the fetched value, as in texture3D(...).xy.
TEST(FdxGlsl, PixelShadersDeclareSamplersAndConstantsBeforeMain)
{
    const SGlslCase cases[] = {
        {false, "ps_2_0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0",
         "uniform sampler2D s0;\n" + kPsPreamble + "R0 = texture2D(s0, gl_TexCoord[0].st);\ngl_FragColor = R0;\n}\n"},
        {false, "ps_2_0\nmul r0, v0, v1\nmov oC0, r0", kPsPreamble + "R0 = gl_Color * gl_SecondaryColor;\ngl_FragColor = R0;\n}\n"},
        {false, "ps_2_0\ndcl_cube s2\ndcl_3d s1\ntexld r1, r0, s2\ntexld r2.xy, t1.zyx, s1",
         "uniform samplerCube s2;\nuniform sampler3D s1;\n" + kPsPreamble +
             "R1 = textureCube(s2, R0.stp);\nR2.xy = texture3D(s1, gl_TexCoord[1].zyx).xy;\n}\n"},
        {false, "ps_2_0\nmul r0, v0, c3\nmov oC0, r0",
         "uniform vec4 pixelConstTable[32];\n" + kPsPreamble +
             "R0 = gl_Color * pixelConstTable[3];\ngl_FragColor = R0;\n}\n"},
    };
    // Unlike the table above, an empty expected text has no special meaning in this loop; a row
    // that should be refused belongs up there.
    for (const SGlslCase& c : cases) {
        const CFdxAssemblerConversionOGL_GLSL conversion(c.text, c.vertex, nullptr, 0);
        EXPECT_TRUE(conversion.Succeeded()) << c.text;
        EXPECT_EQ(c.expected, conversion.GetOutput()) << c.text;
    }
}

}  // namespace
