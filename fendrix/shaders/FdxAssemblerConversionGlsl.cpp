// The GLSL back end: one statement per instruction inside main, in the
// desktop 1.10 dialect with the fixed-function built-ins. Every statement
// computes what Direct3D computes for the instruction (the interpreter's
// semantics), widening scalar results and replicated sources to the
// destination's write mask.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fendrix/shaders/FdxAssemblerConversion.h"

namespace {

// Form 0: operator between the sources; 1: function call; 2: declaration.
const SFdxAsmNameRow kGlslInstructions[] = {
    {FdxAsmMov, "=", 0, 0x1},
    {FdxAsmMova, "int", 1, 0},
    {FdxAsmMul, "*", 0, 0x1},
    {FdxAsmAdd, "+", 0, 0x1},
    {FdxAsmMad, "*", 0, 0x1},
    {FdxAsmAbs, "abs", 1, 0},
    {FdxAsmDef, "const vec4", 1, 0},
    {FdxAsmExp, "exp2", 1, 0},
    {FdxAsmLog, "log2", 1, 0},
    {FdxAsmRsq, "inversesqrt", 1, 0},
    {FdxAsmRcp, "1.0/", 1, 0},
    {FdxAsmSlt, "<", 0, 0},
    {FdxAsmSge, ">=", 0, 0},
    {FdxAsmFrc, "fract", 1, 0x1},
    {FdxAsmMin, "min", 1, 0x1},
    {FdxAsmMax, "max", 1, 0x1},
    {FdxAsmDp3, "dot", 1, 0x2},
    {FdxAsmDp4, "dot", 1, 0},
    {FdxAsmDst, "vec4", 1, 0},
    {FdxAsmSinCos, "cos", 1, 0},
    {FdxAsmNrm, "inversesqrt", 1, 0x1},
    {FdxAsmLrp, "mix", 1, 0},
    {FdxAsmVersion, "", 1, 0},
    {FdxAsmDcl2d, "uniform sampler2D", 2, 0},
    {FdxAsmDcl3d, "uniform sampler3D", 2, 0},
    {FdxAsmDclCube, "uniform samplerCube", 2, 0},
    {FdxAsmTexld, "texture2D", 1, 0},
    {-1, "", 0, 0},
};

// Has no weight rows, so usages 14 to 17 fail here although the ARB table accepts them.
const SFdxAsmNameRow kGlslAttributes[] = {
    {0, "gl_Vertex", 0, 0},          {1, "gl_Normal", 0, 0},          {4, "gl_Color", 0, 0},
    {5, "gl_SecondaryColor", 0, 0},  {6, "gl_MultiTexCoord0", 0, 0},  {7, "gl_MultiTexCoord1", 0, 0},
    {8, "gl_MultiTexCoord2", 0, 0},  {9, "gl_MultiTexCoord3", 0, 0},  {10, "gl_MultiTexCoord4", 0, 0},
    {11, "gl_MultiTexCoord5", 0, 0}, {12, "gl_MultiTexCoord6", 0, 0}, {13, "gl_MultiTexCoord7", 0, 0},
    {-1, "", 0, 0},
};

// Two rows get special care in Statement: gl_FogFragCoord is a float and takes no write mask, and
// gl_FragColor is the only output a pixel shader may write.
const SFdxAsmNameRow kGlslOutputs[] = {
    {0, "gl_Position", 0, 0},       {1, "gl_FrontColor", 0, 0},     {2, "gl_FrontSecondaryColor", 0, 0},
    {3, "gl_TexCoord[0]", 0, 0},    {4, "gl_TexCoord[1]", 0, 0},    {5, "gl_TexCoord[2]", 0, 0},
    {6, "gl_TexCoord[3]", 0, 0},    {7, "gl_TexCoord[4]", 0, 0},    {8, "gl_TexCoord[5]", 0, 0},
    {9, "gl_TexCoord[6]", 0, 0},    {10, "gl_TexCoord[7]", 0, 0},   {11, "gl_FogFragCoord", 0, 0},
    {12, "gl_FragColor", 0, 0},     {-1, "", 0, 0},
};

// Must match the R registers that Begin declares: R0 to R8 for a vertex shader and R0 to R5 for a
// pixel shader.
constexpr int kVertexTemps = 9;
constexpr int kPixelTemps = 6;
// The registers of vertex shader models 2.0 and 3.0.
constexpr int kVertexConstants = 256;
// Must match the size of pixelConstTable that End declares.
constexpr int kPixelConstants = 32;

bool IsDigits(const std::string& text, size_t from)
{
    // The limit of three digits also keeps the later atoi calls in range.
    if (from >= text.size() || text.size() - from > 3)
        return false;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// ".yz" or ".rg" to "yz"; false for anything that is not a swizzle.
bool Components(const std::string& swizzle, std::string& out)
{
    // No swizzle is valid and leaves the result empty, which callers take to mean all four
    // components in order.
    out.clear();
    if (swizzle.empty())
        return true;
    if (swizzle.size() < 2 || swizzle.size() > 5 || swizzle[0] != '.')
        return false;
    for (size_t i = 1; i < swizzle.size(); ++i) {
        static const char kFrom[] = "xyzwrgba";
        const char* at = std::strchr(kFrom, swizzle[i]);
        // strchr also finds the terminating zero of kFrom, so a zero character in the text has to
        // be refused separately.
        if (!at || swizzle[i] == '\0')
            return false;
        // Folds colour letters onto position letters: g stands at index 5, and 5 % 4 = 1 gives y,
        // so ".rg" becomes "xy".
        out += "xyzw"[(at - kFrom) % 4];
    }
    return true;
}

// The four components a source delivers: Direct3D repeats the last one.
std::string Full(const std::string& comps)
{
    if (comps.empty())
        return "xyzw";
    std::string full = comps;
    // ".xy" becomes "xyyy" and ".y" becomes "yyyy".
    while (full.size() < 4)
        full += full.back();
    return full;
}

std::string VecType(size_t n)
{
    return n == 1 ? "float" : "vec" + std::to_string(n);
}

}  // namespace

// One operand taken apart by ReadSource. Destinations use it as well, and there comps is the write
// mask.
struct CFdxAssemblerConversionOGL_GLSL::SSource {
    std::string negation;
    std::string reg;    // rewritten
    std::string comps;  // as written, in xyzw; empty for none
    std::string written;  // the swizzle text as written, dot included
};

CFdxAssemblerConversionOGL_GLSL::CFdxAssemblerConversionOGL_GLSL(const char* text, bool vertex,
                                                                 const SFdxShaderConstantDef* constants,
                                                                 uint32_t constantCount)
    : CFdxAssemblerConversion(text, constants, constantCount), vertex(vertex)
{
    FdxAsmBuildRegisterMap(kGlslOutputs, registers);
    // A pixel shader's colour inputs are mapped up front, because OnDeclaration refuses every
    // declaration in a pixel shader.
    if (!vertex) {
        registers.emplace_back("v0", "gl_Color");
        registers.emplace_back("v1", "gl_SecondaryColor");
    }
    // Has to be last: the map must be filled first, and virtual calls from here reach the
    // overrides of this class.
    Convert();
}

// Opens main and leaves it open for the statements; End writes the closing brace.
void CFdxAssemblerConversionOGL_GLSL::Begin()
{
    if (vertex)
        output += "uniform vec4 globalConstTable[256];\nvoid main(void){\nvec4 R0,R1,R2,R3,R4,R5,R6,R7,R8;\nivec4 A0,A1,A2;\n";
    else
        output += "void main(void){\nvec4 R0,R1,R2,R3,R4,R5;\nivec4 A0,A1,A2;\n";
}

void CFdxAssemblerConversionOGL_GLSL::End()
{
    // Pixel constants have an array of their own: a uniform of the vertex
    // shader's name but another size would not link.
    if (readsConstants)
        declarations += "uniform vec4 pixelConstTable[32];\n";
    // Samplers and the pixel constant array are found only while main is being written, but GLSL
    // needs uniforms declared at global scope before their use, so they are put in front at the
    // end.
    output = declarations + output + "}\n";
}

void CFdxAssemblerConversionOGL_GLSL::OnDeclaration(int32_t usage, const std::string& reg)
{
    const SFdxAsmNameRow* row = FdxAsmFindRow(kGlslAttributes, usage);
    if (!row || !vertex) {
        Fail();
        return;
    }
    registers.emplace_back(reg, row->name);
}

// Splits an operand and rewrites its register to the GLSL name, returning false if this shader
// kind has no such register. In a vertex shader "-c5.x" gives the negation "-", the register
// "globalConstTable[5]" and the components "x", unless a def named c5. Statement also passes
// destinations through it, so success does not mean the register is writable.
bool CFdxAssemblerConversionOGL_GLSL::ReadSource(const std::string& operand, SSource& source)
{
    std::string reg;
    FdxAsmSplitOperand(operand, reg, source.negation, source.written);
    if (reg.empty() || !Components(source.written, source.comps))
        return false;
    bool relative = false;
    switch (reg[0]) {
    case 'r':
        if (!IsDigits(reg, 1) || std::atoi(reg.c_str() + 1) >= (vertex ? kVertexTemps : kPixelTemps))
            return false;
        source.reg = "R" + reg.substr(1);
        return true;
    case 'a':
        // Accepted so that Statement can recognise a0 as a destination; as a plain source it is
        // refused there. Relative reads arrive through the constant case instead.
        if (reg != "a0" || !vertex)
            return false;
        source.reg = "A0";
        return true;
    case 'c':
        if (!FdxAsmIsConstantRegister(reg, relative))
            return false;
        if (relative) {
            // A base beyond the table would leave every index outside it.
            if (!vertex || (reg[1] != '[' && std::atoi(reg.c_str() + 1) >= kVertexConstants))
                return false;
            hasRelative = true;
            std::string index = FdxAsmConstantIndex(reg);
            // "c[a0.x]" gives "A0.x+", which needs the 0 to be a complete expression.
            if (index.back() == '+')
                index += '0';
            source.reg = "globalConstTable[" + index + "]";
            return true;
        }
        // A def writes a local constant under the register's own name, so later reads keep that
        // name and skip the table and its limit.
        if (std::find(defined.begin(), defined.end(), reg) != defined.end()) {
            source.reg = reg;
            return true;
        }
        if (std::atoi(reg.c_str() + 1) >= (vertex ? kVertexConstants : kPixelConstants))
            return false;
        // Lets a later def of the same register be refused, since this statement already reads the
        // table instead.
        readConstants.push_back(reg);
        if (vertex) {
            source.reg = "globalConstTable[" + FdxAsmConstantIndex(reg) + "]";
        } else {
            // Makes End declare pixelConstTable; a shader that reads no such constant gets no
            // declaration.
            readsConstants = true;
            source.reg = "pixelConstTable[" + FdxAsmConstantIndex(reg) + "]";
        }
        return true;
    case 't':
        if (vertex || reg.size() != 2 || reg[1] < '0' || reg[1] > '7')
            return false;
        source.reg = "gl_TexCoord[" + reg.substr(1) + "]";
        return true;
    case 's':
        if (vertex || !IsDigits(reg, 1))
            return false;
        // Only the form of the name is checked here; whether a dcl introduced the sampler is
        // checked at texld.
        source.reg = reg;
        return true;
    default:
        source.reg = FdxAsmLookupRegister(registers, reg);
        // The built-in normal is a vec3; Direct3D fills the missing w with 1.
        if (source.reg == "gl_Normal")
            source.reg = "vec4(gl_Normal, 1.0)";
        // An input or output without a name would be read as an undeclared variable.
        return source.reg != reg;
    }
}

void CFdxAssemblerConversionOGL_GLSL::OnInstruction(int32_t code, const std::vector<std::string>& operands)
{
    if (HasFailed())
        return;
    if (!Statement(code, operands))
        Fail();
    // Tested after each statement, so a def and a relative read conflict in whichever order they
    // come: the def's constant is a separate variable that an index into the table cannot reach.
    if (hasDef && hasRelative)
        Fail();
}

// Appends the GLSL for one instruction and returns false if it has no conversion. Version, sampler
// declarations and defs return early. The rest resolve the destination and mask, then the sources,
// then build a right-hand side whose width matches the mask. Only sincos writes its own
// assignments; the others share the one at the end.
bool CFdxAssemblerConversionOGL_GLSL::Statement(int32_t code, const std::vector<std::string>& operands)
{
    if (code == FdxAsmDcl)
        return true;
    if (code == FdxAsmVersion) {
        output += "\n";
        return true;
    }
    const SFdxAsmNameRow* row = FdxAsmFindRow(kGlslInstructions, code);
    if (!row)
        return false;
    if (row->form == 2) {
        const std::string& reg = operands[0];
        if (vertex || reg.size() < 2 || reg[0] != 's' || !IsDigits(reg, 1))
            return false;
        // A second declaration of the same sampler would define the uniform twice.
        for (const auto& sampler : samplers) {
            if (sampler.first == reg)
                return false;
        }
        // The dcl code is kept because texld chooses its texture function and coordinate count
        // from it.
        samplers.emplace_back(reg, code);
        declarations += std::string(row->name) + " " + reg + ";\n";
        return true;
    }
    if (code == FdxAsmDef) {
        bool relative = false;
        std::string values[4];
        if (!FdxAsmIsConstantRegister(operands[0], relative) || relative)
            return false;
        // Direct3D loads a def before the program runs: earlier reads saw it.
        if (std::find(defined.begin(), defined.end(), operands[0]) != defined.end() ||
            std::find(readConstants.begin(), readConstants.end(), operands[0]) != readConstants.end())
            return false;
        for (int i = 0; i < 4; ++i) {
            if (!FdxAsmDefValue(operands[1 + i], values[i]))
                return false;
        }
        hasDef = true;
        defined.push_back(operands[0]);
        // Written inside main at the point of the def, so only statements after it can use the
        // name.
        output += "const vec4 " + operands[0] + " = vec4(" + values[0] + ", " + values[1] + ", " + values[2] + ", " +
                  values[3] + ");\n";
        return true;
    }

    // The destination and its write mask.
    SSource dest;
    if (!ReadSource(operands[0], dest) || !dest.negation.empty())
        return false;
    const std::string& mask = dest.comps;
    // A write mask names each component once, in order.
    for (size_t i = 1; i < mask.size(); ++i) {
        if (std::strchr("xyzw", mask[i]) <= std::strchr("xyzw", mask[i - 1]))
            return false;
    }
    // A mov into a0 is handled as mova, and the test after it then allows mova only with a0 and a0
    // only with mova.
    const bool address = dest.reg == "A0";
    if (code == FdxAsmMov && address)
        code = FdxAsmMova;
    if ((code == FdxAsmMova) != address)
        return false;
    const char kind = operands[0][0];
    if (kind != 'r' && kind != 'a' && kind != 'o')
        return false;
    // Refuses gl_FragColor in a vertex shader and every other output in a pixel shader with a
    // single comparison.
    if (kind == 'o' && (dest.reg == "gl_FragColor") == vertex)
        return false;
    const bool fog = dest.reg == "gl_FogFragCoord";
    // n is the number of components written, and each expression below must have that width: ".xz"
    // gives 2, no mask gives 4, and the fog float is always 1.
    const size_t n = fog ? 1 : (mask.empty() ? 4 : mask.size());
    const std::string writtenMask = mask.empty() ? std::string() : "." + mask;
    const std::string target = fog ? dest.reg : dest.reg + writtenMask;

    // Entry 0 stays empty so that sources and operands share their indexes.
    std::vector<SSource> sources(operands.size());
    for (size_t i = 1; i < operands.size(); ++i) {
        // sincos's constant operands serve Direct3D's series only.
        if (code == FdxAsmSinCos && i > 1)
            break;
        // The second source of texld must be a sampler without a minus sign; in other source
        // positions a sampler is refused.
        if (code == FdxAsmTexld && i == 2) {
            if (!ReadSource(operands[i], sources[i]) || sources[i].reg[0] != 's' || !sources[i].negation.empty())
                return false;
            continue;
        }
        if (!ReadSource(operands[i], sources[i]) || sources[i].reg[0] == 's' || sources[i].reg == "A0")
            return false;
    }

    // A source read component by component under the write mask: the
    // components the mask's positions pick; a lone component stays a scalar
    // where GLSL widens it itself.
    auto picked = [&](const SSource& s, bool scalarAllowed, size_t& width) {
        // Reports width 1 so that the caller can tell when all its sources stayed scalar and the
        // result still needs widening.
        if (scalarAllowed && s.comps.size() == 1) {
            width = 1;
            return s.negation + s.reg + "." + s.comps;
        }
        width = n;
        const std::string full = Full(s.comps);
        std::string comps;
        // The mask picks by position: with mask ".yz" and source ".xxyz", positions 1 and 2 hold x
        // and y, so the source is read as ".xy". The fog output takes the first component.
        if (mask.empty() || fog)
            comps = fog ? full.substr(0, 1) : full;
        else
            for (char m : mask)
                comps += full[std::string("xyzw").find(m)];
        if (comps == "xyzw" && s.comps.empty())
            return s.negation + s.reg;
        return s.negation + s.reg + "." + comps;
    };
    // One component for the scalar instructions: Direct3D reads the first
    // the swizzle delivers.
    auto scalar = [&](const SSource& s) { return s.negation + s.reg + "." + Full(s.comps).substr(0, 1); };
    // With three components written, a scalar expression e becomes "vec3(e)"; GLSL does not assign
    // a float to a vector.
    auto widen = [&](const std::string& expr) { return n == 1 ? expr : VecType(n) + "(" + expr + ")"; };
    // Cuts a four-component result down to the written components, for expressions that are built
    // whole and not picked per source.
    auto masked = [&](const std::string& vec4expr) {
        return n == 4 ? vec4expr : vec4expr + (fog ? std::string(".x") : writtenMask);
    };

    std::string expr;
    size_t w1 = 0;
    size_t w2 = 0;
    size_t w3 = 0;
    switch (code) {
    case FdxAsmMov:
        expr = picked(sources[1], false, w1);
        break;
    case FdxAsmAdd:
    case FdxAsmMul: {
        const std::string a = picked(sources[1], true, w1);
        const std::string b = picked(sources[2], true, w2);
        expr = a + " " + row->name + " " + b;
        // One vector operand is enough for GLSL to spread the other; two scalars give a scalar,
        // which must be widened explicitly.
        if (w1 == 1 && w2 == 1)
            expr = widen(expr);
        break;
    }
    case FdxAsmMad: {
        const std::string a = picked(sources[1], true, w1);
        const std::string b = picked(sources[2], true, w2);
        const std::string c = picked(sources[3], true, w3);
        // A negated third source brings its own minus sign, which then serves as the operator: "R1
        // * R2-R3".
        expr = a + " * " + b + (c[0] == '-' ? "" : "+") + c;
        if (w1 == 1 && w2 == 1 && w3 == 1)
            expr = widen(expr);
        break;
    }
    case FdxAsmMin:
    case FdxAsmMax:
        // The GLSL forms of min and max take a lone float only as the second argument, so the
        // first is always picked at full width.
        expr = std::string(row->name) + "(" + picked(sources[1], false, w1) + ", " + picked(sources[2], true, w2) + ")";
        break;
    case FdxAsmAbs:
    case FdxAsmFrc:
        expr = std::string(row->name) + "(" + picked(sources[1], false, w1) + ")";
        break;
    case FdxAsmNrm: {
        const SSource& s = sources[1];
        const std::string v = s.negation + s.reg + (s.comps.empty() ? "" : "." + Full(s.comps));
        // The length comes from x, y and z alone, but the scale applies to all four components
        // before the mask cuts the result.
        expr = masked("(" + v + " * inversesqrt(abs(dot((" + v + ").xyz, (" + v + ").xyz))))");
        break;
    }
    case FdxAsmLrp:
        // Direct3D weights the second source by the first, while mix weights its second argument,
        // so the order is reversed. With sources 0.25, 8 and 4 this is mix(4, 8, 0.25) = 4 * 0.75
        // + 8 * 0.25 = 5.
        expr = "mix(" + picked(sources[3], false, w3) + ", " + picked(sources[2], false, w2) + ", " +
               picked(sources[1], true, w1) + ")";
        break;
    case FdxAsmExp:
        expr = widen("exp2(" + scalar(sources[1]) + ")");
        break;
    case FdxAsmLog:
        // Direct3D takes the logarithm of the magnitude, so a negative source needs the abs.
        expr = widen("log2(abs(" + scalar(sources[1]) + "))");
        break;
    case FdxAsmRsq:
        expr = widen("inversesqrt(abs(" + scalar(sources[1]) + "))");
        break;
    case FdxAsmRcp:
        expr = widen("1.0/(" + scalar(sources[1]) + ")");
        break;
    case FdxAsmDp3:
    case FdxAsmDp4: {
        // A dot product reads its first three or four swizzled components whatever the write mask
        // is: ".x" in a dp3 becomes ".xxx". The scalar result is then widened to the mask.
        const size_t k = code == FdxAsmDp3 ? 3 : 4;
        auto operand = [&](const SSource& s) {
            if (s.comps.empty())
                return s.negation + s.reg + (k == 3 ? ".xyz" : "");
            const std::string comps = Full(s.comps).substr(0, k);
            return s.negation + s.reg + "." + comps;
        };
        expr = widen("dot(" + operand(sources[1]) + ", " + operand(sources[2]) + ")");
        break;
    }
    case FdxAsmSlt:
    case FdxAsmSge: {
        const std::string a = picked(sources[1], false, w1);
        const std::string b = picked(sources[2], false, w2);
        // GLSL's < and >= compare scalars only. Wider results need lessThan or greaterThanEqual,
        // whose booleans the vector constructor turns into 1.0 and 0.0.
        if (n == 1)
            expr = "(" + a + " " + row->name + " " + b + ") ? 1.0 : 0.0";
        else
            expr = VecType(n) + "(" + (code == FdxAsmSlt ? "lessThan(" : "greaterThanEqual(") + a + ", " + b + "))";
        break;
    }
    case FdxAsmDst: {
        // Applies the operand's swizzle first and then takes one component of the result, so ".yz"
        // asked for w reads ".yzzz.w", which is z.
        auto part = [&](const SSource& s, char c) {
            return s.negation + s.reg + (s.comps.empty() ? "" : "." + Full(s.comps)) + "." + c;
        };
        expr = masked("vec4(1.0, " + part(sources[1], 'y') + " * " + part(sources[2], 'y') + ", " +
                      part(sources[1], 'z') + ", " + part(sources[2], 'w') + ")");
        break;
    }
    case FdxAsmMova: {
        const std::string a = picked(sources[1], false, w1);
        // Rounds to the nearest integer: 1.7 gives floor(2.2) = 2 and -1.2 gives floor(-0.7) = -1.
        // The floor must come before the conversion, which on its own would cut towards zero.
        expr = (n == 1 ? std::string("int") : "ivec" + std::to_string(n)) + "(floor(" + a + " + 0.5))";
        break;
    }
    case FdxAsmSinCos: {
        // Direct3D writes the cosine into x and the sine into y, whatever
        // its series constants hold.
        if (fog || mask.empty() || mask.find_first_of("zw") != std::string::npos)
            return false;
        const std::string s = scalar(sources[1]);
        // Two statements: the one overwriting the angle goes last.
        std::string order = mask;
        // For "sincos r0.xy, r0.x", writing x first would destroy the angle before the sine is
        // taken, so y goes first. An angle in r0.y already suits the normal order, where y is
        // written last.
        if (order == "xy" && sources[1].reg == dest.reg && Full(sources[1].comps)[0] == 'x')
            order = "yx";
        std::string text;
        for (char m : order)
            text += dest.reg + "." + m + " = " + (m == 'x' ? "cos(" : "sin(") + s + ");\n";
        output += text;
        // Returns directly because the assignments are already complete and the shared one below
        // must not follow.
        return true;
    }
    case FdxAsmTexld: {
        const SSource& coord = sources[1];
        const SSource& sampler = sources[2];
        int32_t kind = -1;
        for (const auto& s : samplers) {
            if (s.first == sampler.reg)
                kind = s.second;
        }
        // Fails for a sampler that no earlier dcl introduced, and for one written with a swizzle.
        if (kind == -1 || !sampler.comps.empty())
            return false;
        const size_t k = kind == FdxAsmDcl2d ? 2 : 3;
        const char* call = kind == FdxAsmDcl2d ? "texture2D" : kind == FdxAsmDcl3d ? "texture3D" : "textureCube";
        // A 2D lookup takes two coordinates, a volume or cube lookup three. A short swizzle
        // repeats its last component, so ".xy" on a cube sampler reads "xyy".
        const std::string comps = coord.comps.empty() ? (k == 2 ? "st" : "stp") : Full(coord.comps).substr(0, k);
        expr = masked(std::string(call) + "(" + sampler.reg + ", " + coord.negation + coord.reg + "." + comps + ")");
        break;
    }
    default:
        return false;
    }
    output += target + " = " + expr + ";\n";
    return true;
}
