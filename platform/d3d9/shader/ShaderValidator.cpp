#include "platform/d3d9/shader/ShaderValidator.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform::d3d9::shader {

namespace {

const char* const kUsageNames[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                   "texcoord", "tangent", "binormal", "tessfactor", "positiont",
                                   "color", "fog", "depth", "sample"};

// Swizzles ps_2_0 allows besides .xyzw and the replicates: .yzxw, .zxyw, .wzyx.
bool Ps20Swizzle(uint8_t s)
{
    return s == SwizzleIdentity || s == 0x00 || s == 0x55 || s == 0xAA || s == 0xFF || s == 0xC9 || s == 0xD2 ||
           s == 0x1B;
}

bool IsReplicate(uint8_t s) { return s == token::ReplicateSwizzle(s & 3); }

unsigned MacroRows(uint16_t opcode)
{
    return (opcode == OpM4x4 || opcode == OpM3x4) ? 4 : 3;
}

class Checker {
public:
    Checker(const Program& p, ShaderError* e) : program(p), error(e), limits(LimitsOf(p)), model(p.ModelBit()) {}

    bool Run();

private:
    bool Fail(int index, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool Declaration(int index, const Instruction& ins);
    bool Definition(int index, const Instruction& ins);
    bool Source(int index, const Instruction& ins, unsigned slot);
    bool Dest(int index, const Instruction& ins);

    const Program& program;
    ShaderError* error;
    ModelLimits limits;
    uint8_t model;

    uint8_t tempWritten[MaxTemps] = {};
    uint8_t addressWritten = 0;
    // One semantic declared on the components 'mask' of a register.
    struct Semantic {
        uint8_t usage;
        uint8_t usageIndex;
    };
    bool SemanticDeclared(const std::vector<Semantic>& list, const Instruction& ins) const;

    uint8_t inputMask[MaxInputs] = {};
    uint8_t textureMask[MaxTextures] = {};
    uint8_t outputMask[MaxOutputs] = {};
    uint8_t positionMask[MaxOutputs] = {}; // components declared as position0
    uint8_t outputWritten[MaxOutputs] = {};
    std::vector<Semantic> inputSemantics;
    std::vector<Semantic> outputSemantics;
    uint8_t samplerType[MaxSamplers] = {};
    uint8_t positionWritten = 0;
    uint8_t colorWritten = 0;
    bool executableSeen = false;
    unsigned slots = 0;
    unsigned textureSlots = 0;
};

bool Checker::Fail(int index, const char* format, ...)
{
    if (error) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        error->message = text;
        error->instructionIndex = index;
        error->tokenOffset = index >= 0 ? program.instructions[size_t(index)].tokenOffset : 0;
    }
    return false;
}

bool Checker::SemanticDeclared(const std::vector<Semantic>& list, const Instruction& ins) const
{
    for (const Semantic& semantic : list) {
        if (semantic.usage == ins.usage && semantic.usageIndex == ins.usageIndex) {
            return true;
        }
    }
    return false;
}

bool Checker::Declaration(int index, const Instruction& ins)
{
    if (executableSeen) {
        return Fail(index, "declarations must come before the first instruction");
    }
    const DestOperand& d = ins.dest;
    const bool vertex = program.IsVertex();
    const uint8_t allowedModifiers = vertex ? 0 : (ResultPartialPrecision | ResultCentroid);
    if ((d.resultModifiers & ~allowedModifiers) || d.shift) {
        return Fail(index, "modifier not allowed on this declaration");
    }
    if (d.mask == 0) {
        return Fail(index, "a declaration needs a write mask");
    }
    if (d.type == RegSampler && !vertex) {
        if (d.index >= limits.samplers) {
            return Fail(index, "s%u is not a register of this model", d.index);
        }
        if (ins.samplerType != Sampler2D && ins.samplerType != SamplerCube && ins.samplerType != SamplerVolume) {
            return Fail(index, "sampler s%u has no known sampler type", d.index);
        }
        if (samplerType[d.index]) {
            return Fail(index, "s%u is declared twice", d.index);
        }
        samplerType[d.index] = ins.samplerType;
        return true;
    }
    const bool usageDeclaration = program.major == 3 || vertex;
    if (usageDeclaration && ins.usage > UsageSample) {
        return Fail(index, "unknown declaration usage %u", ins.usage);
    }
    // ps_3_0 inputs and vs_3_0 outputs may pack several semantics into one
    // register, each on components of its own.
    const bool packs = program.major == 3 && (vertex ? d.type == RegOutput : d.type == RegInput);
    if (d.type == RegInput) {
        if (d.index >= limits.inputs) {
            return Fail(index, "v%u is not a register of this model", d.index);
        }
        if (packs ? (inputMask[d.index] & d.mask) != 0 : inputMask[d.index] != 0) {
            return Fail(index, "v%u is declared twice", d.index);
        }
        if (usageDeclaration) {
            if (SemanticDeclared(inputSemantics, ins)) {
                return Fail(index, "duplicate input semantic %s%u", UsageName(ins.usage), ins.usageIndex);
            }
            inputSemantics.push_back({ins.usage, ins.usageIndex});
        }
        inputMask[d.index] |= d.mask;
        return true;
    }
    if (d.type == RegTexture && !vertex && program.major == 2) {
        if (d.index >= limits.textures) {
            return Fail(index, "t%u is not a register of this model", d.index);
        }
        if (textureMask[d.index]) {
            return Fail(index, "t%u is declared twice", d.index);
        }
        textureMask[d.index] = d.mask;
        return true;
    }
    if (d.type == RegOutput && vertex && program.major == 3) {
        if (d.index >= limits.outputs) {
            return Fail(index, "o%u is not a register of this model", d.index);
        }
        if (outputMask[d.index] & d.mask) {
            return Fail(index, "o%u is declared twice", d.index);
        }
        if (SemanticDeclared(outputSemantics, ins)) {
            return Fail(index, "duplicate output semantic %s%u", UsageName(ins.usage), ins.usageIndex);
        }
        outputSemantics.push_back({ins.usage, ins.usageIndex});
        outputMask[d.index] |= d.mask;
        if (ins.usage == UsagePosition && ins.usageIndex == 0) {
            positionMask[d.index] = d.mask;
        }
        return true;
    }
    return Fail(index, "this register cannot be declared in this model");
}

bool Checker::Definition(int index, const Instruction& ins)
{
    if (executableSeen) {
        return Fail(index, "def must come before the first instruction");
    }
    const DestOperand& d = ins.dest;
    if (d.type != RegConst || d.index >= limits.constants) {
        return Fail(index, "def names a register that is not a constant of this model");
    }
    if (d.mask != MaskAll || d.resultModifiers || d.shift) {
        return Fail(index, "def takes a plain constant register");
    }
    return true;
}

bool Checker::Source(int index, const Instruction& ins, unsigned slot)
{
    const SourceOperand& s = ins.sources[slot];
    const bool vertex = program.IsVertex();
    const bool texture = ins.opcode == OpTex;

    if (s.modifier == SrcAbs || s.modifier == SrcAbsNeg) {
        if (program.major < 3) {
            return Fail(index, "_abs needs model 3.0");
        }
    } else if (s.modifier != SrcNone && s.modifier != SrcNeg) {
        return Fail(index, "source modifier %u is not supported", s.modifier);
    }
    if (!vertex && program.major == 2 && !Ps20Swizzle(s.swizzle)) {
        return Fail(index, "ps_2_0 does not allow this swizzle");
    }
    if (s.relative) {
        if (s.type != RegConst) {
            return Fail(index, "relative addressing is allowed on constants only");
        }
        if (!vertex) {
            return Fail(index, "relative addressing is not available in pixel shaders");
        }
        if (s.addressType != RegAddr || s.addressIndex != 0 || s.addressExtra) {
            return Fail(index, "relative addressing needs one component of a0");
        }
        if (!(addressWritten & (1u << s.addressComponent))) {
            return Fail(index, "a0 is read before it is written");
        }
    }

    switch (s.type) {
    case RegTemp:
        if (s.index >= limits.temps) {
            return Fail(index, "r%u is not a register of this model", s.index);
        }
        break;
    case RegInput:
        if (s.index >= limits.inputs) {
            return Fail(index, "v%u is not a register of this model", s.index);
        }
        if (!inputMask[s.index]) {
            return Fail(index, "v%u is read but not declared", s.index);
        }
        break;
    case RegConst:
        if (s.index >= limits.constants) {
            return Fail(index, "c%u is not a register of this model", s.index);
        }
        break;
    case RegSampler:
        if (vertex || !texture || slot != 1) {
            return Fail(index, "a sampler can only be the second source of a texture load");
        }
        if (s.index >= limits.samplers || !samplerType[s.index]) {
            return Fail(index, "s%u is sampled but not declared", s.index);
        }
        if (s.modifier != SrcNone) {
            return Fail(index, "a sampler takes no modifier");
        }
        // ps_3_0 swizzles the fetched colour; ps_2_0 has no such form.
        if (s.swizzle != SwizzleIdentity && program.major < 3) {
            return Fail(index, "a sampler takes no swizzle in ps_2_0");
        }
        return true;
    default:
        if (s.type == RegTexture && !vertex && program.major == 2) {
            if (s.index >= limits.textures) {
                return Fail(index, "t%u is not a register of this model", s.index);
            }
            if (!textureMask[s.index]) {
                return Fail(index, "t%u is read but not declared", s.index);
            }
            break;
        }
        return Fail(index, "this register cannot be read");
    }
    if (texture && slot == 1) {
        return Fail(index, "the second source of a texture load must be a sampler");
    }

    // Scalar sources name one component.
    const bool scalar = (ins.info->flags & OpFlagScalarSources) || (ins.opcode == OpSinCos && slot == 0) ||
                        (ins.opcode == OpDp2Add && slot == 2);
    if (scalar && !IsReplicate(s.swizzle)) {
        return Fail(index, "%s needs a replicate swizzle (.x, .y, .z or .w)", ins.info->name);
    }
    if (ins.opcode == OpSinCos && slot > 0 && (s.type != RegConst || s.relative || s.modifier != SrcNone)) {
        return Fail(index, "the sincos constants must be plain constant registers");
    }
    if ((ins.info->flags & OpFlagMacro) && slot == 1) {
        if (s.type != RegConst) {
            return Fail(index, "the matrix rows of %s must be constants", ins.info->name);
        }
        if (!s.relative && s.index + MacroRows(ins.opcode) > limits.constants) {
            return Fail(index, "the matrix rows of %s run past the constant registers", ins.info->name);
        }
    }
    if (s.type == RegTemp) {
        const uint8_t read = SourceReadMask(program, ins, slot);
        if (read & ~tempWritten[s.index]) {
            return Fail(index, "r%u is read before it is written", s.index);
        }
    }
    return true;
}

bool Checker::Dest(int index, const Instruction& ins)
{
    const DestOperand& d = ins.dest;
    const bool vertex = program.IsVertex();
    if (d.shift) {
        return Fail(index, "destination shift is not supported");
    }
    if (d.mask == 0) {
        return Fail(index, "the write mask is empty");
    }
    if (d.resultModifiers & ResultSaturate) {
        if (vertex && (program.major < 3 || (ins.info->flags & OpFlagNoSaturateVs))) {
            return Fail(index, "_sat is not allowed on this vertex instruction");
        }
    }
    if (d.resultModifiers & ~ResultSaturate) {
        if (vertex || (d.resultModifiers & ~(ResultSaturate | ResultPartialPrecision | ResultCentroid))) {
            return Fail(index, "result modifier not allowed here");
        }
    }
    if (ins.opcode == OpMova) {
        if (d.type != RegAddr || d.index != 0) {
            return Fail(index, "mova writes a0");
        }
        addressWritten |= d.mask;
        return true;
    }
    if (ins.opcode == OpSinCos && d.mask != 1 && d.mask != 2 && d.mask != 3) {
        return Fail(index, "sincos writes .x, .y or .xy");
    }
    if (ins.opcode == OpSinCos && d.type != RegTemp) {
        return Fail(index, "sincos writes a temporary register");
    }
    if (ins.opcode == OpCrs && (d.mask & 8)) {
        return Fail(index, "crs cannot write .w");
    }
    if ((ins.opcode == OpM3x3 || ins.opcode == OpM4x3) && d.mask != 7) {
        return Fail(index, "%s writes .xyz", ins.info->name);
    }
    if ((ins.opcode == OpM4x4 || ins.opcode == OpM3x4) && d.mask != MaskAll) {
        return Fail(index, "%s writes all four components", ins.info->name);
    }
    if (ins.opcode == OpTex && d.type != RegTemp) {
        return Fail(index, "a texture load writes a temporary register");
    }
    switch (d.type) {
    case RegTemp:
        if (d.index >= limits.temps) {
            return Fail(index, "r%u is not a register of this model", d.index);
        }
        tempWritten[d.index] |= d.mask;
        return true;
    case RegColorOut:
        if (vertex || d.index >= limits.colorOutputs) {
            return Fail(index, "oC%u is not a register of this model", d.index);
        }
        colorWritten |= d.mask;
        return true;
    default:
        break;
    }
    if (vertex && program.major == 2) {
        if (d.type == RegRastOut && d.index <= RastPointSize) {
            if (d.index == RastPosition) {
                positionWritten |= d.mask;
            }
            return true;
        }
        if (d.type == RegAttrOut && d.index < limits.colorOutputs) {
            return true;
        }
        if (d.type == RegTexCrdOut && d.index < limits.textureOutputs) {
            return true;
        }
    }
    if (vertex && program.major == 3 && d.type == RegOutput) {
        if (d.index >= limits.outputs) {
            return Fail(index, "o%u is not a register of this model", d.index);
        }
        if (!outputMask[d.index]) {
            return Fail(index, "o%u is written but not declared", d.index);
        }
        if (d.mask & ~outputMask[d.index]) {
            return Fail(index, "o%u is written outside its declared mask", d.index);
        }
        outputWritten[d.index] |= d.mask;
        positionWritten |= uint8_t(d.mask & positionMask[d.index]);
        return true;
    }
    if (d.type == RegAddr && vertex) {
        return Fail(index, "a0 is written by mova only");
    }
    return Fail(index, "this register cannot be written");
}

bool Checker::Run()
{
    const int count = int(program.instructions.size());
    for (int i = 0; i < count; ++i) {
        const Instruction& ins = program.instructions[size_t(i)];
        if (!(ins.info->models & model)) {
            return Fail(i, "%s is not available in this model", ins.info->name);
        }
        if (ins.opcode == OpDcl) {
            if (!Declaration(i, ins)) {
                return false;
            }
            continue;
        }
        if (ins.opcode == OpDef) {
            if (!Definition(i, ins)) {
                return false;
            }
            continue;
        }
        executableSeen = true;
        if (program.IsVertex()) {
            slots += ins.info->vsSlots;
        } else if (ins.info->flags & OpFlagTexture) {
            textureSlots += ins.info->psSlots;
        } else {
            slots += ins.info->psSlots;
        }
        if (ins.opcode == OpNop) {
            continue;
        }
        if (ins.opcode == OpSinCos) {
            if (program.major == 3 && ins.sourceCount != 1) {
                return Fail(i, "sincos takes one source in model 3.0");
            }
            if (program.major == 2 && ins.sourceCount != 3) {
                return Fail(i, "sincos takes a source and two constants in model 2.0");
            }
        }
        for (unsigned s = 0; s < ins.sourceCount; ++s) {
            if (!Source(i, ins, s)) {
                return false;
            }
        }
        if (ins.opcode == OpTexKill) {
            // Its operand is encoded as a destination but read.
            const DestOperand& d = ins.dest;
            const bool ok = d.resultModifiers == 0 && d.shift == 0 &&
                            ((d.type == RegTemp && d.index < limits.temps && (tempWritten[d.index] & 7) == 7) ||
                             (d.type == RegTexture && program.major == 2 && d.index < limits.textures &&
                              textureMask[d.index]) ||
                             (d.type == RegInput && d.index < limits.inputs && inputMask[d.index]));
            if (!ok) {
                return Fail(i, "texkill needs a written temporary or a declared input");
            }
            continue;
        }
        if (!Dest(i, ins)) {
            return false;
        }
    }
    if (limits.textureSlots) {
        if (slots > limits.slots) {
            return Fail(-1, "%u arithmetic instruction slots, more than the %u of this model", slots, limits.slots);
        }
        if (textureSlots > limits.textureSlots) {
            return Fail(-1, "%u texture instruction slots, more than the %u of this model", textureSlots,
                        limits.textureSlots);
        }
    } else if (slots + textureSlots > limits.slots) {
        return Fail(-1, "%u instruction slots, more than the %u of this model", slots + textureSlots,
                    limits.slots);
    }
    if (program.IsVertex() && positionWritten != MaskAll) {
        return Fail(-1, "the vertex shader does not write all of the position");
    }
    if (!program.IsVertex() && !colorWritten) {
        return Fail(-1, "the pixel shader does not write oC0");
    }
    return true;
}

bool Failure(ShaderError* error, const std::string& message, int instruction, uint32_t offset)
{
    if (error) {
        error->message = message;
        error->instructionIndex = instruction;
        error->tokenOffset = offset;
    }
    return false;
}

std::string SemanticText(uint8_t usage, uint8_t index)
{
    const char* name = UsageName(usage);
    return std::string(name ? name : "usage") + std::to_string(index);
}

// Whether the vertex shader writes the output a pixel input of this
// semantic reads.
bool WritesSemantic(const Program& vs, uint8_t usage, uint8_t usageIndex)
{
    for (const Instruction& ins : vs.instructions) {
        if (!ins.hasDest || ins.opcode == OpDcl || ins.opcode == OpDef) {
            continue;
        }
        const DestOperand& d = ins.dest;
        if (vs.major == 2) {
            if ((usage == UsageTexCoord && d.type == RegTexCrdOut && d.index == usageIndex) ||
                (usage == UsageColor && d.type == RegAttrOut && d.index == usageIndex)) {
                return true;
            }
            continue;
        }
        if (d.type != RegOutput) {
            continue;
        }
        // A packed register holds several semantics: the write must reach this one's components.
        for (const Instruction& dcl : vs.instructions) {
            if (dcl.opcode == OpDcl && dcl.dest.type == RegOutput && dcl.dest.index == d.index &&
                (dcl.dest.mask & d.mask) && dcl.usage == usage && dcl.usageIndex == usageIndex) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

const char* UsageName(uint8_t usage)
{
    return usage < sizeof kUsageNames / sizeof kUsageNames[0] ? kUsageNames[usage] : nullptr;
}

uint8_t SourceReadMask(const Program& program, const Instruction& ins, unsigned slot)
{
    uint8_t used = ins.hasDest ? ins.dest.mask : MaskAll;
    switch (ins.opcode) {
    case OpRcp: case OpRsq: case OpExp: case OpLog: case OpPow:
        used = 1;
        break;
    case OpSinCos:
        used = slot == 0 ? 1 : MaskAll;
        break;
    case OpDp3: case OpCrs:
        used = 7;
        break;
    case OpNrm: // w is scaled as well
        used = uint8_t(7 | (used & 8));
        break;
    case OpDp4:
        used = MaskAll;
        break;
    case OpDp2Add:
        used = slot == 2 ? 1 : 3;
        break;
    case OpM4x4: case OpM4x3:
        used = MaskAll;
        break;
    case OpM3x3: case OpM3x4:
        used = 7;
        break;
    case OpTex:
        if (slot == 0) {
            const unsigned sampler = ins.sources[1].index;
            used = DeclaredSamplerType(program, sampler) == Sampler2D ? 3 : 7;
            if (ins.controls) {
                used |= 8;
            }
        } else {
            used = MaskAll;
        }
        break;
    default:
        break;
    }
    uint8_t read = 0;
    const uint8_t swizzle = ins.sources[slot].swizzle;
    for (unsigned c = 0; c < 4; ++c) {
        if (used & (1u << c)) {
            read |= uint8_t(1u << token::SwizzleComponent(swizzle, c));
        }
    }
    return read;
}

SamplerType DeclaredSamplerType(const Program& program, unsigned sampler)
{
    for (const Instruction& ins : program.instructions) {
        if (ins.opcode == OpDcl && ins.dest.type == RegSampler && ins.dest.index == sampler) {
            return SamplerType(ins.samplerType);
        }
    }
    return SamplerUnknown;
}

bool ValidateProgram(const Program& program, ShaderError* error)
{
    Checker checker(program, error);
    return checker.Run();
}

bool ValidateShader(const uint32_t* tokens, size_t count, Program* program, ShaderError* error)
{
    Program local;
    Program& target = program ? *program : local;
    if (!DecodeProgram(tokens, count, target, error)) {
        return false;
    }
    if (!ValidateProgram(target, error)) {
        if (error && error->instructionIndex < 0) {
            error->tokenOffset = uint32_t(count - 1);
        }
        return false;
    }
    return true;
}

bool ValidateShaderBytes(const void* data, size_t size, Program* program, ShaderError* error)
{
    if (!data || size % 4 != 0) {
        return Failure(error, "the stream size is not a multiple of 4", -1, 0);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint32_t> tokens(size / 4);
    for (size_t i = 0; i < tokens.size(); ++i) {
        tokens[i] = uint32_t(bytes[4 * i]) | (uint32_t(bytes[4 * i + 1]) << 8) | (uint32_t(bytes[4 * i + 2]) << 16) |
                    (uint32_t(bytes[4 * i + 3]) << 24);
    }
    return ValidateShader(tokens.data(), tokens.size(), program, error);
}

bool CheckConstantTable(const Program& program, const ConstantTable& table, ShaderError* error)
{
    char text[160];
    for (size_t i = 0; i < table.ranges.size(); ++i) {
        for (size_t j = i + 1; j < table.ranges.size(); ++j) {
            const ConstantRange& a = table.ranges[i];
            const ConstantRange& b = table.ranges[j];
            if (a.count && b.count && a.first < b.first + b.count && b.first < a.first + a.count) {
                std::snprintf(text, sizeof text, "constant-table entries at c%u and c%u overlap", a.first, b.first);
                return Failure(error, text, -1, 0);
            }
        }
    }
    bool defined[MaxConstants] = {};
    for (const Instruction& ins : program.instructions) {
        if (ins.opcode == OpDef && ins.dest.index < MaxConstants) {
            defined[ins.dest.index] = true;
        }
    }
    std::vector<bool> rangeRead(table.ranges.size(), false);
    bool samplerUsed[MaxSamplers] = {};
    const int count = int(program.instructions.size());
    for (int i = 0; i < count; ++i) {
        const Instruction& ins = program.instructions[size_t(i)];
        if (ins.opcode == OpDcl || ins.opcode == OpDef) {
            continue;
        }
        for (unsigned s = 0; s < ins.sourceCount; ++s) {
            const SourceOperand& src = ins.sources[s];
            if (src.type == RegSampler && src.index < MaxSamplers) {
                samplerUsed[src.index] = true;
            }
            if (src.type != RegConst) {
                continue;
            }
            const unsigned rows = ((ins.info->flags & OpFlagMacro) && s == 1) ? MacroRows(ins.opcode) : 1;
            for (unsigned r = 0; r < rows; ++r) {
                const unsigned reg = src.index + r;
                if (!src.relative && reg < MaxConstants && defined[reg]) {
                    continue;
                }
                bool found = false;
                for (size_t k = 0; k < table.ranges.size(); ++k) {
                    const ConstantRange& range = table.ranges[k];
                    if (reg >= range.first && reg < range.first + range.count) {
                        rangeRead[k] = true;
                        found = true;
                    }
                }
                if (!found) {
                    std::snprintf(text, sizeof text, "c%u is read but is neither in the constant table nor defined",
                                  reg);
                    return Failure(error, text, i, ins.tokenOffset);
                }
            }
        }
    }
    for (size_t k = 0; k < table.ranges.size(); ++k) {
        if (table.ranges[k].mustBeRead && table.ranges[k].count && !rangeRead[k]) {
            std::snprintf(text, sizeof text, "the constant-table entry at c%u is never read", table.ranges[k].first);
            return Failure(error, text, -1, 0);
        }
    }
    bool inTable[MaxSamplers] = {};
    for (int sampler : table.samplers) {
        if (sampler < 0) {
            continue;
        }
        if (sampler >= int(MaxSamplers) || !samplerUsed[sampler]) {
            std::snprintf(text, sizeof text, "the table's sampler s%d is never sampled", sampler);
            return Failure(error, text, -1, 0);
        }
        inTable[sampler] = true;
    }
    for (unsigned s = 0; s < MaxSamplers; ++s) {
        if (samplerUsed[s] && !inTable[s]) {
            std::snprintf(text, sizeof text, "s%u is sampled but not in the constant table", s);
            return Failure(error, text, -1, 0);
        }
    }
    return true;
}

bool CheckShaderPairing(const Program& vertex, const Program& pixel, std::vector<std::string>* warnings,
                        ShaderError* error)
{
    if (!vertex.IsVertex() || pixel.IsVertex()) {
        return Failure(error, "the pair is not a vertex and a pixel shader", -1, 0);
    }
    if (vertex.major != pixel.major) {
        return Failure(error, "a model 2.0 shader is paired with a model 3.0 shader", -1, 0);
    }
    for (const Instruction& ins : pixel.instructions) {
        if (ins.opcode != OpDcl || ins.dest.type == RegSampler) {
            continue;
        }
        uint8_t usage = ins.usage;
        uint8_t usageIndex = ins.usageIndex;
        if (pixel.major == 2) {
            usage = ins.dest.type == RegTexture ? UsageTexCoord : UsageColor;
            usageIndex = uint8_t(ins.dest.index);
        }
        if (!WritesSemantic(vertex, usage, usageIndex) && warnings) {
            warnings->push_back("pixel input " + SemanticText(usage, usageIndex) +
                                " is not written by the vertex shader and reads 0");
        }
    }
    return true;
}

bool CheckSamplerBinding(const Program& pixel, unsigned sampler, SamplerType bound, ShaderError* error)
{
    const SamplerType declared = DeclaredSamplerType(pixel, sampler);
    if (declared == SamplerUnknown || declared == bound) {
        return true;
    }
    static const char* const kNames[] = {"unknown", "unknown", "2d", "cube", "volume"};
    char text[120];
    std::snprintf(text, sizeof text, "s%u is declared %s but a %s texture is bound", sampler,
                  kNames[declared < 5 ? declared : 0], kNames[bound < 5 ? bound : 0]);
    return Failure(error, text, -1, 0);
}

} // namespace platform::d3d9::shader
