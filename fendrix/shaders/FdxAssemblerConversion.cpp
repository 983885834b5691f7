/*
 * Parses shader assembly text and passes it on piece by piece, so that the handlers behind
 * OnInstruction and OnDeclaration need not deal with the raw text. Convert calls Begin, then looks
 * each word up in the opcode table and after that in the usage table, gathers the operands or the
 * register that follow, and finishes with End. The reading methods share the tokenizer's position,
 * so each starts where the last one stopped, and the failed flag ends the loop. The free functions
 * work on strings already read: they split operands, recognise constant registers, rename output
 * registers and normalise def values.
 */
#include "fendrix/shaders/FdxAssemblerConversion.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/BaseStringParser.h"

// Several words may share a code: expp is treated as exp, and the four version words all give
// FdxAsmVersion, so the code alone does not tell which version was named. The row with -1 ends the
// table.
const SBaseKeyword kFdxAsmOpcodeTable[] = {
    {"mov", FdxAsmMov},       {"mova", FdxAsmMova},     {"def", FdxAsmDef},         {"mul", FdxAsmMul},
    {"expp", FdxAsmExp},      {"exp", FdxAsmExp},       {"log", FdxAsmLog},         {"rcp", FdxAsmRcp},
    {"rsq", FdxAsmRsq},       {"add", FdxAsmAdd},       {"mad", FdxAsmMad},         {"slt", FdxAsmSlt},
    {"sge", FdxAsmSge},       {"frc", FdxAsmFrc},       {"min", FdxAsmMin},         {"max", FdxAsmMax},
    {"dp3", FdxAsmDp3},       {"dp4", FdxAsmDp4},       {"dst", FdxAsmDst},         {"abs", FdxAsmAbs},
    {"vs_1_1", FdxAsmVersion}, {"vs_2_0", FdxAsmVersion}, {"ps_1_1", FdxAsmVersion}, {"ps_2_0", FdxAsmVersion},
    {"tex", FdxAsmTex},       {"sincos", FdxAsmSinCos}, {"nrm", FdxAsmNrm},         {"lrp", FdxAsmLrp},
    {"dcl", FdxAsmDcl},       {"dcl_2d", FdxAsmDcl2d},  {"dcl_3d", FdxAsmDcl3d},    {"dcl_cube", FdxAsmDclCube},
    {"texld", FdxAsmTexld},   {"end", -1},
};

// Operands include the destination, so mad has 4 and def has 5: the register and four values. The
// row with code 29 ends the table, so no opcode may use that code.
const SFdxAsmOperandCount kFdxAsmOperandCountTable[] = {
    {FdxAsmMov, 2},  {FdxAsmMova, 2}, {FdxAsmDef, 5},     {FdxAsmMul, 3},    {FdxAsmExp, 2},    {FdxAsmLog, 2},
    {FdxAsmRcp, 2},  {FdxAsmRsq, 2},  {FdxAsmAdd, 3},     {FdxAsmMad, 4},    {FdxAsmSlt, 3},    {FdxAsmSge, 3},
    {FdxAsmFrc, 2},  {FdxAsmMin, 3},  {FdxAsmMax, 3},     {FdxAsmDp3, 3},    {FdxAsmDp4, 3},    {FdxAsmDst, 3},
    {FdxAsmAbs, 2},  {FdxAsmVersion, 0}, {FdxAsmTex, 1},  {FdxAsmSinCos, 4}, {FdxAsmNrm, 2},    {FdxAsmLrp, 4},
    {FdxAsmDcl, 1},  {FdxAsmDcl2d, 1}, {FdxAsmDcl3d, 1},  {FdxAsmDclCube, 1}, {FdxAsmTexld, 3}, {29, 0},
};

// Convert searches this table only for words the opcode table lacks; dcl, dcl_2d, dcl_3d and
// dcl_cube are therefore handled as instructions with one operand.
const SBaseKeyword kFdxAsmUsageTable[] = {
    {"dcl_position", 0},      {"dcl_normal", 1},        {"dcl_binormal", 2},      {"dcl_tangent", 3},
    {"dcl_color", 4},         {"dcl_color1", 5},        {"dcl_texcoord", 6},      {"dcl_texcoord1", 7},
    {"dcl_texcoord2", 8},     {"dcl_texcoord3", 9},     {"dcl_texcoord4", 10},    {"dcl_texcoord5", 11},
    {"dcl_texcoord6", 12},    {"dcl_texcoord7", 13},    {"dcl_blendweight", 14},  {"dcl_blendweight1", 15},
    {"dcl_blendweight2", 16}, {"dcl_blendweight3", 17}, {"dcl_blendindices", 18}, {"dcl_blendindices1", 19},
    {"dcl_blendindices2", 20}, {"dcl_blendindices3", 21}, {"end", -1},
};

const SBaseKeyword kFdxAsmOutputRegisterTable[] = {
    {"oPos", 0}, {"oD0", 1}, {"oD1", 2}, {"oT0", 3}, {"oT1", 4},  {"oT2", 5},  {"oT3", 6},  {"oT4", 7},
    {"oT5", 8},  {"oT6", 9}, {"oT7", 10}, {"oFog", 11}, {"oC0", 12}, {"oC1", 13}, {"end", -1},
};

// An unknown code gives 0, the same result as a version word, so the count cannot serve as a test
// for a valid opcode.
uint32_t FdxAsmOperandCount(int32_t code)
{
    for (const SFdxAsmOperandCount* row = kFdxAsmOperandCountTable; row->code != 29; ++row) {
        if (row->code == code)
            return row->count;
    }
    return 0;
}

// Leaves name as it was when the code has no row.
bool FdxAsmOutputRegisterName(int32_t code, std::string& name)
{
    for (const SBaseKeyword* row = kFdxAsmOutputRegisterTable; row->code != -1; ++row) {
        if (row->code == code) {
            name = row->name;
            return true;
        }
    }
    return false;
}

// The table must end with a row whose code is -1, or the search runs past its end. The result
// points into the table.
const SFdxAsmNameRow* FdxAsmFindRow(const SFdxAsmNameRow* table, int32_t code)
{
    for (const SFdxAsmNameRow* row = table; row->code != -1; ++row) {
        if (row->code == code)
            return row;
    }
    return nullptr;
}

// Splits at the first dot outside brackets, because the dot in an address such as a0.x belongs to
// the register. "-c12[a0.x].xyz" gives reg "c12[a0.x]", negation "-" and swizzle ".xyz"; the
// swizzle keeps its dot and is empty when there is none.
void FdxAsmSplitOperand(const std::string& operand, std::string& reg, std::string& negation, std::string& swizzle)
{
    // The outputs are cleared before operand is read, so operand must not be the same string as
    // one of them.
    reg.clear();
    negation.clear();
    swizzle.clear();
    int depth = 0;
    for (size_t i = 0; i < operand.size(); ++i) {
        const char c = operand[i];
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        if (c == '.' && depth == 0) {
            swizzle = operand.substr(i);
            return;
        }
        if (c == '-')
            negation = "-";
        else
            reg += c;
    }
}

// Expects a register that FdxAsmIsConstantRegister accepted and skips its first letter unchecked.
// "c5" gives "5"; "c12[a0.x]" gives "A0.x+12", with the address register in upper case and the
// offset moved behind it.
std::string FdxAsmConstantIndex(const std::string& reg)
{
    size_t i = 1;
    std::string number;
    while (i < reg.size() && reg[i] >= '0' && reg[i] <= '9')
        number += reg[i++];
    std::string address;
    if (i < reg.size() && reg[i] == '[') {
        for (++i; i < reg.size() && reg[i] != ']'; ++i)
            address += reg[i] == 'a' ? 'A' : reg[i];
        address += "+";
    }
    return address + number;
}

bool FdxAsmIsConstantRegister(const std::string& reg, bool& relative)
{
    relative = false;
    if (reg.empty() || reg[0] != 'c')
        return false;
    size_t i = 1;
    while (i < reg.size() && reg[i] >= '0' && reg[i] <= '9')
        ++i;
    // Three digits at most keeps the index well inside every constant array check.
    if (i - 1 > 3)
        return false;
    if (i == reg.size())
        return i > 1;
    // The length test comes before reg[i + 5] is read, which keeps that index inside the string.
    // For "c12[a0.x]" i is 3 and the size must be 9.
    if (reg.compare(i, 4, "[a0.") != 0 || i + 6 != reg.size() || reg[i + 5] != ']')
        return false;
    const char c = reg[i + 4];
    if (c != 'x' && c != 'y' && c != 'z' && c != 'w')
        return false;
    relative = true;
    return true;
}

// A register without an entry stands for itself. The result refers to the map's string or to reg,
// so it must not be used after either is gone.
const std::string& FdxAsmLookupRegister(const FdxAsmRegisterMap& map, const std::string& reg)
{
    for (const auto& pair : map) {
        if (pair.first == reg)
            return pair.second;
    }
    return reg;
}

// Pairs each assembly output name with the back end's name for the same code; a code missing from
// either table adds nothing, and FdxAsmLookupRegister then returns that register unchanged.
void FdxAsmBuildRegisterMap(const SFdxAsmNameRow* outputs, FdxAsmRegisterMap& map)
{
    for (int32_t code = 0; code <= 14; ++code) {
        std::string name;
        const SFdxAsmNameRow* row = FdxAsmFindRow(outputs, code);
        if (FdxAsmOutputRegisterName(code, name) && row)
            map.emplace_back(name, row->name);
    }
}

// Rewrites a number in a uniform form that still gives the same float when read back, which nine
// significant digits ensure: "1e2" becomes "100" and "0.1" becomes "0.100000001". On failure value
// is untouched.
bool FdxAsmDefValue(const std::string& operand, std::string& value)
{
    if (operand.empty())
        return false;
    // strtod would also take "inf", "nan" and hexadecimal numbers; the character test keeps them
    // out.
    for (char c : operand) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    }
    char* end = nullptr;
    const double v = std::strtod(operand.c_str(), &end);
    // Text such as "1-2" passes the character test but stops strtod early, so end shows the
    // leftover. The size limit keeps the conversion to float finite.
    if (end != operand.c_str() + operand.size() || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return false;
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", float(v));
    value = text;
    return true;
}

CFdxAssemblerConversion::CFdxAssemblerConversion(const char* text, const SFdxShaderConstantDef* constants,
                                                 uint32_t constantCount)
    : constants(constants), constantCount(constantCount), source(text ? text : "")
{
    output.reserve(1000);
    tokenizer = std::make_unique<CBaseStringParser>(source, false);
}

CFdxAssemblerConversion::~CFdxAssemblerConversion() = default;

namespace {

// The signed comparison makes bytes from 0x80 up negative, so they count as blank along with
// spaces, control characters and line ends.
bool IsBlank(char c)
{
    return static_cast<signed char>(c) < '!';
}

}  // namespace

// Stops on the line end without consuming it; Convert's blank skipping takes it on the next pass.
void CFdxAssemblerConversion::SkipLine()
{
    CBaseStringParser& p = *tokenizer;
    while (!p.AtEnd() && p.GetChar() != '\n')
        p.Advance();
}

// Leaves word empty when the next character that is not blank cannot be part of an identifier; the
// position then stays on that character.
void CFdxAssemblerConversion::ReadWord(std::string& word)
{
    CBaseStringParser& p = *tokenizer;
    word.clear();
    while (!p.AtEnd() && IsBlank(p.GetChar()))
        p.Advance();
    while (!p.AtEnd() && CBaseStringParser::IsIdentifierChar(p.GetChar())) {
        word += p.GetChar();
        p.Advance();
    }
}

// Reads up to a comma, blank, line end or comment and consumes one following comma, so the next
// call starts at the next operand. Signs, brackets and swizzles stay in the text for
// FdxAsmSplitOperand. False means that no operand text was found.
bool CFdxAssemblerConversion::ReadOperand(std::string& operand)
{
    CBaseStringParser& p = *tokenizer;
    operand.clear();
    while (!p.AtEnd() && IsBlank(p.GetChar()))
        p.Advance();
    if (p.AtEnd())
        return false;
    while (!p.AtEnd()) {
        const char c = p.GetChar();
        char next = 0;
        if (c == ',' || c == '\n' || c == ';' || (c == '/' && p.PeekNext(next) && next == '/'))
            break;
        if (!IsBlank(c))
            operand += c;
        else if (!operand.empty())
            break;
        p.Advance();
    }
    // Blanks before the comma belong to no operand: "mov r0 , r1" keeps r1.
    while (!p.AtEnd() && p.GetChar() != '\n' && IsBlank(p.GetChar()))
        p.Advance();
    if (p.IsChar(','))
        p.Advance();
    return !operand.empty();
}

void CFdxAssemblerConversion::Convert()
{
    CBaseStringParser& p = *tokenizer;
    Begin();
    std::string word;
    std::vector<std::string> operands;
    // Every pass either consumes text or fails, so the loop always ends.
    while (!failed) {
        while (!p.AtEnd() && IsBlank(p.GetChar()))
            p.Advance();
        if (p.AtEnd())
            break;
        // A leading plus sign, which pairs an instruction with the one before it, is dropped, and
        // the instruction is handled like any other.
        if (p.IsChar('+')) {
            p.Advance();
            if (p.AtEnd())
                break;
        }
        char next = 0;
        if (p.IsChar(';') || (p.IsChar('/') && p.PeekNext(next) && next == '/')) {
            SkipLine();
            continue;
        }
        ReadWord(word);
        // A character that starts no word would leave the position unchanged and repeat this pass
        // forever.
        if (word.empty()) {
            failed = true;
            break;
        }
        const int32_t code = BaseLookupKeyword(kFdxAsmOpcodeTable, word);
        if (code != -1) {
            const uint32_t count = FdxAsmOperandCount(code);
            // Clears the text of the previous instruction and sizes the list, so OnInstruction
            // gets exactly as many operands as the count table gives.
            operands.assign(count, std::string());
            for (uint32_t i = 0; i < count; ++i) {
                // A missing operand would shift every later one.
                if (!ReadOperand(operands[i])) {
                    failed = true;
                    break;
                }
            }
            if (!failed)
                OnInstruction(code, operands);
            continue;
        }
        const int32_t usage = BaseLookupKeyword(kFdxAsmUsageTable, word);
        if (usage == -1) {
            // An unknown word or a modified instruction (mad_sat) would
            // otherwise drop an instruction without a trace.
            failed = true;
            break;
        }
        // The register stands on the declaration's line.
        while (!p.AtEnd() && p.GetChar() != '\n' && IsBlank(p.GetChar()))
            p.Advance();
        // Without this test ReadWord would skip the line end and take the next line's first word
        // as the register.
        if (p.IsChar('\n'))
            word.clear();
        else
            ReadWord(word);
        if (word.empty()) {
            failed = true;
            break;
        }
        // The write mask of a declared register says nothing the back ends use.
        if (p.IsChar('.')) {
            p.Advance();
            while (!p.AtEnd() && CBaseStringParser::IsIdentifierChar(p.GetChar()))
                p.Advance();
        }
        OnDeclaration(usage, word);
    }
    // Runs after a failure too, so End can be reached with failed set and only part of the text
    // handled.
    End();
}
