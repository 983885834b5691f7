// The assembler-style back ends: ARB vertex program, ARB fragment program and
// NV vertex program 1.1, one instruction per line.
#include <algorithm>
#include <cstdlib>

#include "fendrix/shaders/FdxAssemblerConversion.h"

namespace {

// The form and flags columns stay 0 here because the line writer reads only the name. The last row
// carries no comma, so a table that uses the macro supplies it.
#define FDX_ASM_ARB_INSTRUCTIONS                                                                                    \
    {FdxAsmMov, "MOV", 0, 0}, {FdxAsmDef, "DEF", 0, 0}, {FdxAsmMul, "MUL", 0, 0}, {FdxAsmExp, "EXP", 0, 0},        \
        {FdxAsmLog, "LOG", 0, 0}, {FdxAsmRsq, "RSQ", 0, 0}, {FdxAsmRcp, "RCP", 0, 0}, {FdxAsmAdd, "ADD", 0, 0},    \
        {FdxAsmMad, "MAD", 0, 0}, {FdxAsmSlt, "SLT", 0, 0}, {FdxAsmSge, "SGE", 0, 0}, {FdxAsmFrc, "FRC", 0, 0},    \
        {FdxAsmMin, "MIN", 0, 0}, {FdxAsmMax, "MAX", 0, 0}, {FdxAsmDp3, "DP3", 0, 0}, {FdxAsmDp4, "DP4", 0, 0},    \
        {FdxAsmDst, "DST", 0, 0}, {FdxAsmAbs, "ABS", 0, 0}

// An opcode without a row, such as sincos, nrm or lrp, makes OnInstruction fail the conversion.
// The version row's name is the program's opening line itself.
const SFdxAsmNameRow kArbVpInstructions[] = {
    FDX_ASM_ARB_INSTRUCTIONS,
    {FdxAsmVersion, "!!ARBvp1.0", 0, 0},
    {-1, "", 0, 0},
};

// ARB fragment programs have no EXP or LOG: their full-precision forms are
// EX2 and LG2, which is what Direct3D's exp and log compute.
const SFdxAsmNameRow kArbFpInstructions[] = {
    {FdxAsmMov, "MOV", 0, 0}, {FdxAsmDef, "DEF", 0, 0}, {FdxAsmMul, "MUL", 0, 0}, {FdxAsmExp, "EX2", 0, 0},
    {FdxAsmLog, "LG2", 0, 0}, {FdxAsmRsq, "RSQ", 0, 0}, {FdxAsmRcp, "RCP", 0, 0}, {FdxAsmAdd, "ADD", 0, 0},
    {FdxAsmMad, "MAD", 0, 0}, {FdxAsmSlt, "SLT", 0, 0}, {FdxAsmSge, "SGE", 0, 0}, {FdxAsmFrc, "FRC", 0, 0},
    {FdxAsmMin, "MIN", 0, 0}, {FdxAsmMax, "MAX", 0, 0}, {FdxAsmDp3, "DP3", 0, 0}, {FdxAsmDp4, "DP4", 0, 0},
    {FdxAsmDst, "DST", 0, 0}, {FdxAsmAbs, "ABS", 0, 0}, {FdxAsmTex, "TEX", 0, 0}, {FdxAsmVersion, "!!ARBfp1.0", 0, 0},
    {-1, "", 0, 0},
};

// NV vertex program 1.1 has no FRC and no constant definitions.
const SFdxAsmNameRow kNvInstructions[] = {
    {FdxAsmMov, "MOV", 0, 0}, {FdxAsmMul, "MUL", 0, 0}, {FdxAsmExp, "EXP", 0, 0}, {FdxAsmLog, "LOG", 0, 0},
    {FdxAsmRsq, "RSQ", 0, 0}, {FdxAsmRcp, "RCP", 0, 0}, {FdxAsmAdd, "ADD", 0, 0}, {FdxAsmMad, "MAD", 0, 0},
    {FdxAsmSlt, "SLT", 0, 0}, {FdxAsmSge, "SGE", 0, 0}, {FdxAsmMin, "MIN", 0, 0}, {FdxAsmMax, "MAX", 0, 0},
    {FdxAsmDp3, "DP3", 0, 0}, {FdxAsmDp4, "DP4", 0, 0}, {FdxAsmDst, "DST", 0, 0}, {FdxAsmAbs, "ABS", 0, 0},
    {FdxAsmVersion, "!!VP1.1", 0, 0}, {-1, "", 0, 0},
};

// Keyed by the usage code OnDeclaration receives. Codes 2 and 3 have no row, so declaring them
// fails. A weight binding names a group of four weights, hence the index steps of 4.
const SFdxAsmNameRow kArbAttributes[] = {
    {0, "vertex.position", 0, 0},      {1, "vertex.normal", 0, 0},        {4, "vertex.color.primary", 0, 0},
    {5, "vertex.color.secondary", 0, 0}, {6, "vertex.texcoord[0]", 0, 0}, {7, "vertex.texcoord[1]", 0, 0},
    {8, "vertex.texcoord[2]", 0, 0},   {9, "vertex.texcoord[3]", 0, 0},   {10, "vertex.texcoord[4]", 0, 0},
    {11, "vertex.texcoord[5]", 0, 0},  {12, "vertex.texcoord[6]", 0, 0},  {13, "vertex.texcoord[7]", 0, 0},
    {14, "vertex.weight[0]", 0, 0},    {15, "vertex.weight[4]", 0, 0},    {16, "vertex.weight[8]", 0, 0},
    {17, "vertex.weight[12]", 0, 0},   {-1, "", 0, 0},
};

const SFdxAsmNameRow kArbOutputs[] = {
    {0, "result.position", 0, 0},       {1, "result.color.primary", 0, 0}, {2, "result.color.secondary", 0, 0},
    {3, "result.texcoord[0]", 0, 0},    {4, "result.texcoord[1]", 0, 0},   {5, "result.texcoord[2]", 0, 0},
    {6, "result.texcoord[3]", 0, 0},    {7, "result.texcoord[4]", 0, 0},   {8, "result.texcoord[5]", 0, 0},
    {9, "result.texcoord[6]", 0, 0},    {10, "result.texcoord[7]", 0, 0},  {11, "result.fogcoord", 0, 0},
    {-1, "", 0, 0},
};

// Stops at texture coordinate 7: the weight usages 14 to 17 that the ARB table names fail in an NV
// program.
const SFdxAsmNameRow kNvAttributes[] = {
    {0, "v[OPOS]", 0, 0},  {1, "v[NRML]", 0, 0},  {4, "v[COL0]", 0, 0},  {5, "v[COL1]", 0, 0},
    {6, "v[TEX0]", 0, 0},  {7, "v[TEX1]", 0, 0},  {8, "v[TEX2]", 0, 0},  {9, "v[TEX3]", 0, 0},
    {10, "v[TEX4]", 0, 0}, {11, "v[TEX5]", 0, 0}, {12, "v[TEX6]", 0, 0}, {13, "v[TEX7]", 0, 0},
    {-1, "", 0, 0},
};

const SFdxAsmNameRow kNvOutputs[] = {
    {0, "o[HPOS]", 0, 0}, {1, "o[COL0]", 0, 0}, {2, "o[COL1]", 0, 0},  {3, "o[TEX0]", 0, 0},
    {4, "o[TEX1]", 0, 0}, {5, "o[TEX2]", 0, 0}, {6, "o[TEX3]", 0, 0},  {7, "o[TEX4]", 0, 0},
    {8, "o[TEX5]", 0, 0}, {9, "o[TEX6]", 0, 0}, {10, "o[TEX7]", 0, 0}, {11, "o[FOGC]", 0, 0},
    {-1, "", 0, 0},
};

// Starts with a newline because it is appended straight to the version line. The nine temporaries
// and the 256 constants must agree with temps and constants in kFdxAsmArbVpTables, which
// WriteOperand checks registers against.
const char kArbVpHeader[] =
    "\nTEMP R0, R1, R2, R3, R4, R5, R6, R7, R8;\nADDRESS A0; \t\t\t\t\t\t  \nPARAM c[256] = {program.env[0..255]};\n";
// Declares v0 and v1 under their Direct3D names, so WriteOperand can pass them through unchanged.
// R0 to R4 and c[16] must agree with the 5 and 16 in kFdxAsmArbFpTables.
const char kArbFpHeader[] =
    "\nATTRIB v0 = fragment.color.primary;\nATTRIB v1 = fragment.color.secondary;\n"
    "TEMP R0, R1, R2, R3, R4;\nPARAM c[16] = {program.local[0..15]};\n";

bool IsDigits(const std::string& text, size_t from)
{
    // A bare letter such as "r" has no digits after it and is refused here.
    if (from >= text.size())
        return false;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// The huge result for a long number exceeds every limit in the tables, so the caller's range check
// refuses it, and atoi never sees a value that could overflow.
int Number(const std::string& text, size_t from)
{
    // Callers check the digits; more than three never name a register.
    return text.size() - from > 3 ? 1 << 20 : std::atoi(text.c_str() + from);
}

}  // namespace

// The vertex programs read the 256 registers of vertex shader models 2.0
// and 3.0, relative reads included; NV programs have 96 constants and, like
// fragment programs, take relative offsets up to 63.
const CFdxAssemblerConversionLines::STables kFdxAsmArbVpTables = {kArbVpInstructions, kArbAttributes, kArbOutputs,
                                                                  kArbVpHeader, true, false, 9, 256, 256};
const CFdxAssemblerConversionLines::STables kFdxAsmArbFpTables = {kArbFpInstructions, kArbAttributes, kArbOutputs,
                                                                  kArbFpHeader, true, true, 5, 16, 64};
// NV programs have R0 to R11, A0 and c[] built in, so there is no header to write. With namedDefs
// false, a def fails the conversion.
const CFdxAssemblerConversionLines::STables kFdxAsmNvTables = {kNvInstructions, kNvAttributes, kNvOutputs,
                                                               nullptr, false, false, 12, 96, 64};

// Keeps a reference to the tables, so they must outlive the converter; the derived classes pass
// namespace-level constants. Convert is left to the derived constructors, because a virtual call
// made from here could not reach their End.
CFdxAssemblerConversionLines::CFdxAssemblerConversionLines(const char* text, const STables& tables)
    : CFdxAssemblerConversion(text, nullptr, 0), tables(tables)
{
    FdxAsmBuildRegisterMap(tables.outputs, registers);
}

// Rewrites one operand for the target program, or returns false for a register the target lacks.
// In a vertex program "-c5[a0.x].yz" splits into "-", "c5[a0.x]" and ".yz" and comes out as
// "-c[A0.x+5].yz". It also records relative and direct constant reads, which OnInstruction later
// checks against defs. The out string is set only on success.
bool CFdxAssemblerConversionLines::WriteOperand(const std::string& operand, std::string& out)
{
    std::string reg;
    std::string negation;
    std::string swizzle;
    FdxAsmSplitOperand(operand, reg, negation, swizzle);
    if (reg.empty())
        return false;
    bool relative = false;
    if (reg[0] == 'r') {
        if (!IsDigits(reg, 1) || Number(reg, 1) >= tables.temps)
            return false;
        reg[0] = 'R';
    } else if (reg[0] == 'a') {
        if (reg != "a0")
            return false;
        reg[0] = 'A';
    } else if (reg[0] == 'c') {
        if (!FdxAsmIsConstantRegister(reg, relative))
            return false;
        if (relative) {
            // "c5[a0.x]" leaves "c5", whose 5 is checked against relativeBases; "c[a0.x]" leaves
            // just "c", which has no offset to check.
            const std::string base = reg.substr(0, reg.find('['));
            if (base.size() > 1 && Number(base, 1) >= tables.relativeBases)
                return false;
            hasRelative = true;
            std::string index = FdxAsmConstantIndex(reg);
            // A read without a base, "c[a0.x]", gives the index "A0.x+"; the added 0 completes it
            // to "A0.x+0".
            if (index.back() == '+')
                index += '0';
            reg = "c[" + index + "]";
        } else if (std::find(defined.begin(), defined.end(), reg) == defined.end()) {
            // Reached only for a constant that no def has named. A defined one skips this branch
            // and keeps its own name, which is the one its PARAM line declared, so the array limit
            // does not apply to it.
            if (Number(reg, 1) >= tables.constants)
                return false;
            // Remembered so that a def of the same register further down is refused.
            readConstants.push_back(reg);
            reg = "c[" + FdxAsmConstantIndex(reg) + "]";
        }
    } else if (tables.texture && reg.size() == 2 && reg[0] == 't' && reg[1] >= '0' && reg[1] <= '7') {
        // A texture register is a temporary its tex line declares.
        if ((declaredTextures & (1u << (reg[1] - '0'))) == 0)
            return false;
    } else if (tables.texture && (reg == "v0" || reg == "v1")) {
        // The colour attributes the header declares.
    } else {
        // The lookup hands back its own argument when the map has no entry, so the test below
        // compares addresses, not text.
        const std::string& named = FdxAsmLookupRegister(registers, reg);
        // A register without a name here would reach the program as it is.
        if (&named == &reg)
            return false;
        reg = named;
    }
    out = negation + reg + swizzle;
    return true;
}

// Turns one instruction into one output line. Version, def and tex have forms of their own;
// everything else is a name followed by its operands through WriteOperand. A line is appended only
// once it is complete, and after a failure further instructions are ignored.
void CFdxAssemblerConversionLines::OnInstruction(int32_t code, const std::vector<std::string>& operands)
{
    if (HasFailed())
        return;
    // The version line opens the program, once.
    if (code == FdxAsmVersion) {
        // Anything already written, even a def, means the version line came too late to open the
        // program.
        if (sawVersion || !output.empty()) {
            Fail();
            return;
        }
        sawVersion = true;
    }
    if (code == FdxAsmDef) {
        // A named constant that later direct reads of the register use; a
        // relative read could not see it.
        bool relative = false;
        std::string values[4];
        // Refuses a def that follows a relative read; the opposite order is caught by the check
        // near the end of this method.
        if (!tables.namedDefs || hasRelative || !FdxAsmIsConstantRegister(operands[0], relative) || relative) {
            Fail();
            return;
        }
        // Direct3D loads a def before the program runs: earlier reads saw it.
        if (std::find(defined.begin(), defined.end(), operands[0]) != defined.end() ||
            std::find(readConstants.begin(), readConstants.end(), operands[0]) != readConstants.end()) {
            Fail();
            return;
        }
        // All four values must convert before the register is recorded or anything is written.
        for (int i = 0; i < 4; ++i) {
            if (!FdxAsmDefValue(operands[1 + i], values[i])) {
                Fail();
                return;
            }
        }
        hasDef = true;
        defined.push_back(operands[0]);
        output += "PARAM " + operands[0] + " = {" + values[0] + ", " + values[1] + ", " + values[2] + ", " +
                  values[3] + "};\n";
        return;
    }
    const SFdxAsmNameRow* row = FdxAsmFindRow(tables.instructions, code);
    if (!row) {
        Fail();
        return;
    }
    std::string name = row->name;
    // The address register is loaded by an opcode of its own: "mov a0.x, c1.x" becomes "ARL A0.x,
    // c[1].x;".
    if (code == FdxAsmMov && !operands.empty() && !operands[0].empty() && operands[0][0] == 'a')
        name = "ARL";
    std::string line;
    if (code == FdxAsmTex) {
        const std::string& t = operands[0];
        if (!tables.texture || t.size() != 2 || t[0] != 't' || t[1] < '0' || t[1] > '7') {
            Fail();
            return;
        }
        // "tex t0" becomes "TEMP t0;" and then "TEX t0, fragment.texcoord[0], texture[0], 2D",
        // with the last semicolon added below. The register number selects both the coordinate set
        // and the texture unit.
        const std::string d(1, t[1]);
        // From here on WriteOperand accepts this register; a read before its tex line fails.
        declaredTextures |= 1u << (t[1] - '0');
        line = "TEMP t" + d + ";\n" + name + " t" + d + ", fragment.texcoord[" + d + "], texture[" + d + "], 2D";
    } else {
        // Only temporaries, outputs (texture registers in a fragment
        // program) and the address register take results; a0 is read only
        // through relative addressing.
        if (!operands.empty()) {
            const char target = operands[0][0];
            const bool writable = target == 'r' || (tables.texture ? target == 't' : (target == 'o' || target == 'a'));
            if (!writable) {
                Fail();
                return;
            }
            for (size_t i = 1; i < operands.size(); ++i) {
                // Skips the minus sign so that "-a0.x" is caught like "a0.x". A relative read such
                // as "c[a0.x]" starts with c and passes.
                const size_t at = operands[i].find_first_not_of('-');
                if (at != std::string::npos && operands[i][at] == 'a') {
                    Fail();
                    return;
                }
            }
        }
        line = name + " ";
        for (size_t i = 0; i < operands.size(); ++i) {
            std::string text;
            if (!WriteOperand(operands[i], text)) {
                Fail();
                return;
            }
            line += text;
            if (i + 1 < operands.size())
                line += ", ";
        }
    }
    // Has to come after the operands, since WriteOperand may have set hasRelative for this very
    // line.
    if (hasDef && hasRelative) {
        Fail();
        return;
    }
    // The version line takes no semicolon, and the header must follow it before any instruction.
    if (code == FdxAsmVersion) {
        if (tables.header)
            line += tables.header;
    } else {
        line += ";";
    }
    output += line + "\n";
}

// Adds the declared input to the map that WriteOperand searches, so a declaration has to precede
// the first use of its register. With usage 0, reads of v0 become vertex.position in an ARB vertex
// program.
void CFdxAssemblerConversionLines::OnDeclaration(int32_t usage, const std::string& reg)
{
    const SFdxAsmNameRow* row = FdxAsmFindRow(tables.attributes, usage);
    if (!row) {
        Fail();
        return;
    }
    registers.emplace_back(reg, row->name);
}

CFdxAssemblerConversionOGL_ARB_VP10::CFdxAssemblerConversionOGL_ARB_VP10(const char* text)
    : CFdxAssemblerConversionLines(text, kFdxAsmArbVpTables)
{
    // Called from this constructor's body, when virtual calls already reach this class's End.
    Convert();
}

void CFdxAssemblerConversionOGL_ARB_VP10::End()
{
    if (!sawVersion)
        Fail();
    output += "END\n";
}

CFdxAssemblerConversionOGL_ARB_FP10::CFdxAssemblerConversionOGL_ARB_FP10(const char* text)
    : CFdxAssemblerConversionLines(text, kFdxAsmArbFpTables)
{
    Convert();
}

void CFdxAssemblerConversionOGL_ARB_FP10::End()
{
    if (!sawVersion)
        Fail();
    // A Direct3D pixel shader of these models leaves its colour in r0, so the final R0 is copied
    // to the result before the program closes.
    output += "MOV result.color, R0;\nEND\n";
}

CFdxAssemblerConversionOGL_VP11::CFdxAssemblerConversionOGL_VP11(const char* text)
    : CFdxAssemblerConversionLines(text, kFdxAsmNvTables)
{
    Convert();
}

void CFdxAssemblerConversionOGL_VP11::End()
{
    if (!sawVersion)
        Fail();
    output += "END\n";
}
