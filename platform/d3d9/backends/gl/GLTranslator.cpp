/*
 * Turns a pair of Direct3D vertex and pixel programs into GLSL 3.30 text, then wraps each half in
 * a prelude, a constant block and a main. TranslateGLProgram does the vertex half first, because
 * the set of semantics it really writes decides which pixel inputs are declared and which become
 * zero. Each half drives its own Translator: Body turns instructions into statements, and Globals
 * must come after it, since building the statements records whether a constant is addressed
 * through a0. GLProgramSource carries the results, including the register counts from which
 * GLVertexText and GLPixelText size the constant arrays.
 */
#include "platform/d3d9/backends/gl/GLTranslator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/d3d9/shader/ShaderValidator.h"

namespace platform::d3d9 {

namespace {

using namespace shader;

// The instruction edge cases, as the interpreter computes them. min and max
// select by bits: a compiler turns a selection on a comparison into its own
// min or max, whose NaN and signed-zero rules differ.
const char* const kHelpers = R"(
float dm_inf() { return uintBitsToFloat(0x7F800000u); }
vec4 dm_sat(vec4 x) { return mix(vec4(0.0), min(x, vec4(1.0)), greaterThan(x, vec4(0.0))); }
float dm_rcp(float x) { return x == 0.0 ? dm_inf() : 1.0 / x; }
float dm_rsq(float x) { float a = abs(x); return a == 0.0 ? dm_inf() : inversesqrt(a); }
float dm_log(float x) { float a = abs(x); return a == 0.0 ? -dm_inf() : log2(a); }
float dm_pow(float x, float b)
{
    float a = abs(x);
    if (b == 0.0 || a == 1.0) return 1.0;
    if (isnan(a) || isnan(b)) return a + b;
    if (a == 0.0) return b > 0.0 ? 0.0 : dm_inf();
    if (isinf(a)) return b > 0.0 ? dm_inf() : 0.0;
    return pow(a, b);
}
vec4 dm_select(bvec4 first, vec4 a, vec4 b)
{
    uvec4 m = uvec4(first) * 0xFFFFFFFFu;
    return uintBitsToFloat((floatBitsToUint(a) & m) | (floatBitsToUint(b) & ~m));
}
vec4 dm_min(vec4 a, vec4 b) { return dm_select(lessThan(a, b), a, b); }
vec4 dm_max(vec4 a, vec4 b) { return dm_select(greaterThanEqual(a, b), a, b); }
vec4 dm_cmp(vec4 a, vec4 b, vec4 c) { return dm_select(greaterThanEqual(a, vec4(0.0)), b, c); }
vec4 dm_frc(vec4 x) { return x - floor(x); }
)";

// Rounds to the nearest integer with halves going up: 2.5 gives 3 and -2.5 gives -2. The clamp
// keeps huge values and infinities within what an int can hold, and NaN becomes 0, so the
// conversion to ivec4 is defined for every input.
const char* const kMovaHelper = R"(ivec4 dm_mova(vec4 x)
{
    vec4 r = floor(x + vec4(0.5));
    return ivec4(mix(clamp(r, vec4(-65536.0), vec4(65536.0)), vec4(0.0), isnan(r)));
}
)";

// Both stages build their interpolator names here, which is what makes a vertex output and a pixel
// input link by name. A usage without a name still gives a valid identifier, such as io_UNKNOWN3
// for index 3.
std::string SemanticName(uint8_t usage, unsigned index)
{
    const char* name = UsageName(usage);
    std::string text = "io_";
    for (const char* p = name ? name : "unknown"; *p; ++p) {
        // toupper is undefined for negative values other than EOF, hence the cast where char is
        // signed.
        text += char(std::toupper(static_cast<unsigned char>(*p)));
    }
    return text + std::to_string(index);
}

// Writes the four floats as their bit patterns, so that NaN, infinities, -0.0 and the last bit all
// survive; decimal text could lose them. 1.0 comes out as 0x3F800000u. The text is always 74
// characters, which fits the buffer.
std::string Literal(const float v[4])
{
    char text[96];
    uint32_t bits[4];
    std::memcpy(bits, v, sizeof bits);
    std::snprintf(text, sizeof text, "uintBitsToFloat(uvec4(0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu))", bits[0], bits[1],
                  bits[2], bits[3]);
    return text;
}

// Letters follow the bit order, x from bit 0 to w from bit 3, so mask 0xB gives "xyw".
std::string MaskText(uint8_t mask)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (mask & (1u << i)) {
            text += "xyzw"[i];
        }
    }
    return text;
}

// Always gives four letters, repeats included, so a swizzled source is still a vec4 and fits every
// expression that Statement builds.
std::string SwizzleText(uint8_t swizzle)
{
    std::string text;
    for (unsigned i = 0; i < 4; ++i) {
        text += "xyzw"[token::SwizzleComponent(swizzle, i)];
    }
    return text;
}

// Translates one program. It keeps a reference to the program and pointers to its def literals, so
// the program must outlive it and stay unchanged. Call Body before Globals: Source sets `relative`
// as a side effect, and Globals reads it to decide whether dm_c is needed.
class Translator {
public:
    // Gathers the defs before anything is translated, so that Register and ConstantsRead can tell
    // a literal from a block register.
    explicit Translator(const Program& p) : program(p), vertex(p.IsVertex())
    {
        for (const Instruction& ins : p.instructions) {
            if (ins.opcode == OpDef) {
                // When a register is defined twice, the later def wins.
                defined[ins.dest.index] = ins.literal;
            }
        }
        constantCount = LimitsOf(p).constants;
    }

    // The statements of the body, one per instruction.
    std::string Body()
    {
        // Also finds out, through Source, whether any operand is addressed relatively; Globals
        // depends on that.
        std::string body;
        for (const Instruction& ins : program.instructions) {
            body += Statement(ins);
        }
        return body;
    }

    // Registers from c0 the block must hold for this program: past the
    // highest direct read, or the whole file when an address picks one.
    unsigned ConstantsRead(unsigned blockSize) const
    {
        // One past the highest register read from the block: a lone read of c5 gives 6, and a
        // matrix at c10 covers c10 to c13 and gives 14.
        unsigned end = 0;
        for (const Instruction& ins : program.instructions) {
            if (ins.opcode == OpDcl || ins.opcode == OpDef) {
                continue;
            }
            const bool macro = ins.info && (ins.info->flags & OpFlagMacro);
            for (unsigned s = 0; s < ins.sourceCount && s < 4; ++s) {
                const SourceOperand& src = ins.sources[s];
                if (src.type != RegConst) {
                    continue;
                }
                if (src.relative) {
                    // The index is known only when the shader runs, so any register of the file
                    // may be asked for.
                    return std::min(constantCount, blockSize);
                }
                // A macro's second source names the first of several consecutive registers. Four
                // are counted even for a three-row matrix, which can reserve one register more
                // than is read.
                const unsigned rows = (macro && s == 1) ? 4 : 1;
                for (unsigned row = 0; row < rows; ++row) {
                    // A def is read through its own function, not the block, so it takes no room:
                    // a matrix over c4 to c7 with c7 defined gives 7.
                    if (!defined.count(src.index + row)) {
                        end = std::max(end, unsigned(src.index + row + 1));
                    }
                }
            }
        }
        // May be 0 when no constant is read; WithConstantBlock raises that to 1.
        return std::min(end, blockSize);
    }

    // Declarations the statements need: defs, the relative reader, samplers.
    std::string Globals(uint32_t& samplerMask) const
    {
        // GLSL wants a function declared before it is called, so the order matters: helpers, then
        // the dm_d functions, then dm_c, which calls them.
        std::string text = kHelpers;
        if (vertex) {
            text += kMovaHelper;
        }
        for (const auto& [index, literal] : defined) {
            // A function: a GLSL 3.30 constant may not be initialised from bits.
            text += "vec4 dm_d" + std::to_string(index) + "() { return " + Literal(literal) + "; }\n";
        }
        // True only if Body has already met a relative operand; otherwise the statements would
        // call a dm_c that is not there.
        if (relative) {
            // Outside the file the read answers 0; a def overrides its register.
            text += "vec4 dm_c(int i)\n{\n    if (i < 0 || i >= " + std::to_string(constantCount) +
                    ") return vec4(0.0);\n";
            // The index arrives at run time, so each def is tested in turn, and before the block
            // is read. A def of c5 adds "if (i == 5) return dm_d5();".
            for (const auto& [index, literal] : defined) {
                text += "    if (i == " + std::to_string(index) + ") return dm_d" + std::to_string(index) + "();\n";
            }
            text += std::string("    return ") + (vertex ? "vc" : "pc") + "[i];\n}\n";
        }
        // Bit n stands for sampler n: declaring s0 and s2 gives 5.
        samplerMask = 0;
        for (const Instruction& ins : program.instructions) {
            if (ins.opcode == OpDcl && ins.dest.type == RegSampler) {
                // Any type other than cube or volume is declared as sampler2D.
                const char* type = ins.samplerType == SamplerCube     ? "samplerCube"
                                   : ins.samplerType == SamplerVolume ? "sampler3D"
                                                                      : "sampler2D";
                text += std::string("uniform ") + type + " s" + std::to_string(ins.dest.index) + ";\n";
                samplerMask |= 1u << ins.dest.index;
            }
        }
        return text;
    }

    // Locals every program starts with: temporaries and a0 at 0.
    std::string Locals() const
    {
        // GLSL leaves an uninitialised local undefined, so every temporary the model allows gets a
        // value, used or not.
        const ModelLimits limits = LimitsOf(program);
        std::string text;
        for (unsigned i = 0; i < limits.temps; ++i) {
            text += "    vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
        }
        if (vertex) {
            text += "    ivec4 a0 = ivec4(0);\n";
        }
        return text;
    }

private:
    // The GLSL name of a whole register, without swizzle or modifier. It serves sources and
    // destinations alike, so every name it gives must be declared by Locals, Globals, the
    // Translate functions or the prelude.
    std::string Register(uint8_t type, unsigned index) const
    {
        switch (type) {
        case RegTemp:
            return "r" + std::to_string(index);
        case RegInput:
            return "v" + std::to_string(index);
        case RegConst:
            // A def hides whatever the constant block holds for the same register.
            if (defined.count(index)) {
                return "dm_d" + std::to_string(index) + "()";
            }
            return std::string(vertex ? "vc[" : "pc[") + std::to_string(index) + "]";
        case RegTexture:  // t# of ps_2_0; a0 never appears as a source
            return "t" + std::to_string(index);
        case RegRastOut:
            return index == RastPosition ? "oPos" : index == RastFog ? "oFog" : "oPts";
        case RegAttrOut:
            return "oD" + std::to_string(index);
        case RegOutput:  // o# of vs_3_0, oT# of vs_2_0
            // The same register type is spelled oT in model 2 and o in model 3; TranslateVertex
            // declares its locals to match.
            return (program.major == 2 ? "oT" : "o") + std::to_string(index);
        case RegColorOut:
            return "oC0";
        default:
            return "vec4(0.0)";
        }
    }

    // Text of one operand, applying the swizzle first and the modifier last. `row` steps through
    // the registers of a matrix: c3 addressed by a0.x, at row 1, gives "dm_c(4 + a0.x)".
    std::string Source(const SourceOperand& s, unsigned row = 0)
    {
        std::string text;
        if (s.relative) {
            relative = true;
            text = "dm_c(" + std::to_string(s.index + row) + " + a0." + "xyzw"[s.addressComponent & 3] + ")";
        } else {
            text = Register(s.type, s.index + row);
        }
        if (s.swizzle != SwizzleIdentity) {
            text += "." + SwizzleText(s.swizzle);
        }
        switch (s.modifier) {
        case SrcNeg:
            return "(-" + text + ")";
        case SrcAbs:
            return "abs(" + text + ")";
        case SrcAbsNeg:
            return "(-abs(" + text + "))";
        default:
            return text;
        }
    }

    // Builds the texture call. The sampler's declared type decides how many coordinate components
    // are used, and the fourth component serves as the divisor or the bias, depending on the
    // controls.
    std::string Sample(const Instruction& ins)
    {
        const std::string coord = Source(ins.sources[0]);
        const unsigned sampler = ins.sources[1].index;
        const std::string name = "s" + std::to_string(sampler);
        const SamplerType type = DeclaredSamplerType(program, sampler);
        std::string fetch;
        if (ins.controls & TexLdProject) {
            // Given a vec4, textureProj on a sampler2D divides x and y by w. There is no such
            // overload for samplerCube, so the other types divide by hand.
            fetch = type == Sampler2D ? "textureProj(" + name + ", " + coord + ")"
                                      : "texture(" + name + ", (" + coord + ").xyz / (" + coord + ").w)";
        } else {
            const std::string c = "(" + coord + (type == Sampler2D ? ").xy" : ").xyz");
            fetch = (ins.controls & TexLdBias) ? "texture(" + name + ", " + c + ", (" + coord + ").w)"
                                               : "texture(" + name + ", " + c + ")";
        }
        // A swizzle on the sampler operand reorders the fetched colour, not the coordinate.
        if (ins.sources[1].swizzle != SwizzleIdentity) {
            fetch += "." + SwizzleText(ins.sources[1].swizzle);
        }
        return fetch;
    }

    // Gives one line of GLSL. Each case that reaches the end leaves a vec4 expression in `value`,
    // which the shared code there saturates and writes through the mask; mova and texkill return
    // their own text.
    std::string Statement(const Instruction& ins)
    {
        std::string a, b, c, value;
        // A texture load's operands are left to Sample, since its second one names a sampler and
        // not a value.
        if (ins.sourceCount > 0 && ins.opcode != OpTex) {
            a = Source(ins.sources[0]);
        }
        const bool macro = ins.info && (ins.info->flags & OpFlagMacro);
        // A matrix's second source is fetched row by row in its case below.
        if (ins.sourceCount > 1 && ins.opcode != OpTex && !macro) {
            b = Source(ins.sources[1]);
        }
        if (ins.sourceCount > 2 && ins.opcode != OpSinCos) {
            c = Source(ins.sources[2]);
        }
        // Source returns a name, a call or a parenthesised expression, with at most a swizzle
        // after it, so operands can be joined by operators without more brackets: subtracting a
        // negated r1 gives "r0 - (-r1)".
        switch (ins.opcode) {
        case OpMov: value = a; break;
        case OpAdd: value = a + " + " + b; break;
        case OpSub: value = a + " - " + b; break;
        case OpMul: value = a + " * " + b; break;
        case OpMad: value = a + " * " + b + " + " + c; break;
        case OpMin: value = "dm_min(" + a + ", " + b + ")"; break;
        case OpMax: value = "dm_max(" + a + ", " + b + ")"; break;
        case OpSlt: value = "vec4(lessThan(" + a + ", " + b + "))"; break;
        case OpSge: value = "vec4(greaterThanEqual(" + a + ", " + b + "))"; break;
        // With a = 0.25, b = 8 and c = 4 this gives 0.25 * 4 + 4 = 5.
        case OpLrp: value = a + " * (" + b + " - " + c + ") + " + c; break;
        case OpCmp: value = "dm_cmp(" + a + ", " + b + ", " + c + ")"; break;
        case OpFrc: value = "dm_frc(" + a + ")"; break;
        case OpAbs: value = "abs(" + a + ")"; break;
        case OpDp3: value = "vec4(dot((" + a + ").xyz, (" + b + ").xyz))"; break;
        case OpDp4: value = "vec4(dot(" + a + ", " + b + "))"; break;
        case OpDp2Add:
            value = "vec4((" + a + ").x * (" + b + ").x + (" + a + ").y * (" + b + ").y + (" + c + ").x)";
            break;
        // The swizzle has already been applied, so x is the component the instruction selected: a
        // source r1.wwww passes r1.w. The scalar result is then copied to all four components.
        case OpRcp: value = "vec4(dm_rcp((" + a + ").x))"; break;
        case OpRsq: value = "vec4(dm_rsq((" + a + ").x))"; break;
        case OpExp: value = "vec4(exp2((" + a + ").x))"; break;
        case OpLog: value = "vec4(dm_log((" + a + ").x))"; break;
        case OpPow: value = "vec4(dm_pow((" + a + ").x, (" + b + ").x))"; break;
        case OpCrs: value = "vec4(cross((" + a + ").xyz, (" + b + ").xyz), 0.0)"; break;
        // The length comes from x, y and z, but w is scaled too: (3, 0, 4, 10) becomes (0.6, 0,
        // 0.8, 2).
        case OpNrm: value = "(" + a + ") * dm_rsq(dot((" + a + ").xyz, (" + a + ").xyz))"; break;
        case OpSinCos: value = "vec4(cos((" + a + ").x), sin((" + a + ").x), 0.0, 0.0)"; break;
        case OpMova:
            // Returns early because a0 is an ivec4, which the float path below could not assign.
            return "    a0." + MaskText(ins.dest.mask) + " = dm_mova(" + a + ")." + MaskText(ins.dest.mask) + ";\n";
        case OpM4x4:
        case OpM4x3:
        case OpM3x3:
        case OpM3x4: {
            // The first digit of the opcode's name is the width of each dot product, the second
            // the number of rows. The whole matrix becomes a single vec4 expression, so a
            // destination that is also the source is not changed between rows.
            const bool four = ins.opcode == OpM4x4 || ins.opcode == OpM4x3;
            const unsigned rows = (ins.opcode == OpM4x4 || ins.opcode == OpM3x4) ? 4 : 3;
            value = "vec4(";
            for (unsigned row = 0; row < 4; ++row) {
                if (row) {
                    value += ", ";
                }
                if (row >= rows) {
                    // Fills the constructor up to four components when there are three rows.
                    value += "0.0";
                } else if (four) {
                    value += "dot(" + a + ", " + Source(ins.sources[1], row) + ")";
                } else {
                    value += "dot((" + a + ").xyz, (" + Source(ins.sources[1], row) + ").xyz)";
                }
            }
            value += ")";
            break;
        }
        case OpTex: value = Sample(ins); break;
        case OpTexKill:
            // The tested register sits in the destination slot. Only x, y and z count, and a NaN
            // does not discard, since it is not less than 0.
            return "    if (any(lessThan(" + Register(ins.dest.type, ins.dest.index) +
                   ".xyz, vec3(0.0)))) discard;\n";
        default:
            return std::string();  // dcl, def, nop
        }
        // Done before the mask is applied, because dm_sat takes a full vec4.
        if (ins.dest.resultModifiers & ResultSaturate) {
            value = "dm_sat(" + value + ")";
        }
        const std::string mask = MaskText(ins.dest.mask);
        const std::string dest = Register(ins.dest.type, ins.dest.index);
        if (ins.dest.mask == MaskAll) {
            return "    " + dest + " = " + value + ";\n";
        }
        // The same mask on both sides pairs each component with its own, as in "r0.xz =
        // (value).xz", and the components left out keep their old values.
        return "    " + dest + "." + mask + " = (" + value + ")." + mask + ";\n";
    }

    const Program& program;
    bool vertex;
    // Register number to def literal; the sorted order keeps the generated text the same from run
    // to run.
    std::map<unsigned, const float*> defined;
    unsigned constantCount = 0;
    // Set by Source and read by Globals.
    bool relative = false;
};

// Identifies an interpolator by usage and index; the ordering lets it be a std::set key.
struct Semantic {
    uint8_t usage;
    uint8_t index;
    bool operator<(const Semantic& o) const { return std::make_pair(usage, index) < std::make_pair(o.usage, o.index); }
};

// True if an instruction writes at least one component in `mask`; a declaration or def does not
// count. One written component is enough, and the rest then carry the 0 their local started with.
bool Writes(const Program& p, uint8_t type, unsigned index, uint8_t mask)
{
    for (const Instruction& ins : p.instructions) {
        if (ins.hasDest && ins.opcode != OpDcl && ins.opcode != OpDef && ins.dest.type == type &&
            ins.dest.index == index && (ins.dest.mask & mask)) {
            return true;
        }
    }
    return false;
}

// Gives the text up to and including vs_main, and fills the vertex fields of `out`. Output
// registers are plain locals, which an epilogue copies to the real outputs after the body.
// `written` receives only semantics that get an `out` variable, so that the pixel half can match
// them.
std::string TranslateVertex(const Program& p, GLProgramSource& out, std::set<Semantic>& written)
{
    Translator t(p);
    // Must precede t.Globals below, which relies on what this discovers.
    const std::string body = t.Body();
    std::string text;
    std::string epilogue;
    for (const Instruction& ins : p.instructions) {
        if (ins.opcode != OpDcl) {
            continue;
        }
        if (ins.dest.type == RegInput) {
            // The attribute location is the register number; `out.inputs` records which semantic
            // belongs there.
            text += "layout(location = " + std::to_string(ins.dest.index) + ") in vec4 v" +
                    std::to_string(ins.dest.index) + ";\n";
            out.inputs.push_back({int(ins.dest.index), ins.usage, ins.usageIndex});
        } else if (ins.dest.type == RegOutput && p.major == 3) {
            const std::string reg = "o" + std::to_string(ins.dest.index);
            if (ins.usage == UsagePosition && ins.usageIndex == 0) {
                epilogue += "    gl_Position = " + reg + ";\n";
            } else if (Writes(p, RegOutput, ins.dest.index, ins.dest.mask)) {
                // A declared output that no instruction writes gets no variable, so the pixel
                // program reads it as 0.
                const std::string name = SemanticName(ins.usage, ins.usageIndex);
                text += "out vec4 " + name + ";\n";
                epilogue += "    " + name + " = " + reg + ";\n";
                written.insert({ins.usage, ins.usageIndex});
            }
        }
    }
    std::string locals = t.Locals();
    const ModelLimits limits = LimitsOf(p);
    if (p.major == 3) {
        // All outputs the model allows are declared, because the statements may write any of them,
        // including ones that are not passed on.
        for (unsigned i = 0; i < limits.outputs; ++i) {
            locals += "    vec4 o" + std::to_string(i) + " = vec4(0.0);\n";
        }
    } else {
        locals += "    vec4 oPos = vec4(0.0);\n    vec4 oFog = vec4(0.0);\n    vec4 oPts = vec4(0.0);\n";
        epilogue += "    gl_Position = oPos;\n";
        for (unsigned i = 0; i < limits.colorOutputs; ++i) {
            locals += "    vec4 oD" + std::to_string(i) + " = vec4(0.0);\n";
            // Model 2 outputs need no declaration, so the writes themselves show which are in use.
            if (Writes(p, RegAttrOut, i, MaskAll)) {
                // Colour outputs of model 2.0 reach the pixel clamped.
                const std::string name = SemanticName(UsageColor, i);
                text += "out vec4 " + name + ";\n";
                epilogue += "    " + name + " = dm_sat(oD" + std::to_string(i) + ");\n";
                written.insert({UsageColor, uint8_t(i)});
            }
        }
        for (unsigned i = 0; i < limits.textureOutputs; ++i) {
            locals += "    vec4 oT" + std::to_string(i) + " = vec4(0.0);\n";
            if (Writes(p, RegTexCrdOut, i, MaskAll)) {
                const std::string name = SemanticName(UsageTexCoord, i);
                text += "out vec4 " + name + ";\n";
                epilogue += "    " + name + " = oT" + std::to_string(i) + ";\n";
                written.insert({UsageTexCoord, uint8_t(i)});
            }
        }
    }
    uint32_t samplers = 0;
    // The limit must agree with the one GLVertexText passes when it declares the array.
    out.vertexConstantsRead = t.ConstantsRead(256);
    return text + t.Globals(samplers) + "void vs_main()\n{\n" + locals + body + epilogue + "}\n";
}

// Gives the text up to and including ps_main for one particular set of vertex outputs. Inputs are
// copied into locals named after their registers before the body runs, so the statements need not
// know which of them are really fed.
std::string TranslatePixel(const Program& p, const std::set<Semantic>& written, GLProgramSource& out)
{
    Translator t(p);
    const std::string body = t.Body();
    std::string text;
    std::string locals = t.Locals();
    std::set<Semantic> declared;
    // Returns the expression for one input and declares its variable on first use. Two registers
    // may share a semantic, and a second declaration would not compile; an `in` with no matching
    // `out` would fail to link, so an unwritten one becomes a zero vector.
    auto input = [&](uint8_t usage, uint8_t index) {
        if (!written.count({usage, index})) {
            return std::string("vec4(0.0)");
        }
        const std::string name = SemanticName(usage, index);
        if (declared.insert({usage, index}).second) {
            text += "in vec4 " + name + ";\n";
        }
        return "dm_centre(" + name + ")";
    };
    // A model 3 declaration may cover only some components, so the registers start at 0 and the
    // loop below fills in the declared ones.
    if (p.major == 3) {
        for (unsigned i = 0; i < LimitsOf(p).inputs; ++i) {
            locals += "    vec4 v" + std::to_string(i) + " = vec4(0.0);\n";
        }
    }
    for (const Instruction& ins : p.instructions) {
        if (ins.opcode != OpDcl || ins.dest.type == RegSampler) {
            continue;
        }
        const std::string reg = (ins.dest.type == RegTexture ? "t" : "v") + std::to_string(ins.dest.index);
        // Model 2 fixes the meaning by register: t# is texture coordinate # and v# is colour #.
        // The whole vector is taken, so the local is declared and filled in one line.
        if (p.major == 2) {
            const bool texture = ins.dest.type == RegTexture;
            locals += "    vec4 " + reg + " = " + input(texture ? UsageTexCoord : UsageColor, uint8_t(ins.dest.index)) +
                      ";\n";
        } else {
            const std::string mask = MaskText(ins.dest.mask);
            locals += "    " + reg + "." + mask + " = " + input(ins.usage, ins.usageIndex) + "." + mask + ";\n";
        }
    }
    uint32_t samplers = 0;
    const std::string globals = t.Globals(samplers);
    out.samplerMask = samplers;
    // The limit must agree with the one GLPixelText passes.
    out.pixelConstantsRead = t.ConstantsRead(224);
    // Clearing oC0 first gives a defined value to any component the body leaves unwritten.
    return text + globals + "void ps_main()\n{\n    oC0 = vec4(0.0);\n" + locals + body + "}\n";
}

}  // namespace

// Checks the pair before touching `out`, so a failure leaves the caller's earlier result as it
// was. Both `warnings` and `error` are handed on or tested as pointers, and `error` may be null.
bool TranslateGLProgram(const Program& vertex, const Program& pixel, GLProgramSource& out,
                        std::vector<std::string>* warnings, std::string* error)
{
    ShaderError failure;
    if (!CheckShaderPairing(vertex, pixel, warnings, &failure)) {
        if (error) {
            *error = failure.message;
        }
        return false;
    }
    // The inputs are appended, so a reused `out` would otherwise keep those of the previous pair.
    out = GLProgramSource{};
    std::set<Semantic> written;
    // Fills `written`, which the pixel translation on the next line needs complete.
    out.vertex = TranslateVertex(vertex, out, written);
    out.pixel = TranslatePixel(pixel, written, out);
    return true;
}

namespace {

// The prelude with the program's constant block after its version line:
// as many registers as the program reads, one at least.
std::string WithConstantBlock(const char* prelude, const char* block, const char* name, unsigned registers,
                              unsigned file)
{
    std::string text(prelude);
    // GLSL allows nothing but comments and blanks before #version, so the block goes in after the
    // first line.
    const size_t line = text.find('\n') + 1;
    // GLSL has no zero-length arrays, so 0 registers still declare one, and a count above `file`
    // is cut to it. Under std140 each vec4 element takes 16 bytes, the same as four packed floats.
    text.insert(line, std::string("layout(std140) uniform ") + block + " { vec4 " + name + "[" +
                          std::to_string(std::clamp(registers, 1u, file)) + "]; };\n");
    return text;
}

}  // namespace

// vs_main has already copied its registers to gl_Position and the outputs when dm_vertex_epilogue
// runs; swapping the calls would let vs_main overwrite the epilogue's work on them.
std::string GLVertexText(const GLProgramSource& source)
{
    return WithConstantBlock(kGLVertexPrelude, "VertexConstants", "vc", source.vertexConstantsRead, 256) +
           source.vertex +
           "\nvoid main()\n{\n    vs_main();\n    dm_vertex_epilogue();\n}\n";
}

// dm_alpha_test comes after ps_main so that oC0 holds the program's final colour by then.
std::string GLPixelText(const GLProgramSource& source)
{
    return WithConstantBlock(kGLPixelPrelude, "PixelConstants", "pc", source.pixelConstantsRead, 224) +
           source.pixel + "\nvoid main()\n{\n    ps_main();\n    dm_alpha_test();\n}\n";
}

}  // namespace platform::d3d9
