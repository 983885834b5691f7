#include "platform/d3d9/shader/ShaderProgram.h"

#include <cstring>

namespace platform::d3d9::shader {

namespace {

constexpr uint8_t ModelVs = ModelVs2 | ModelVs3;
constexpr uint8_t ModelPs = ModelPs2 | ModelPs3;

// Slot counts as the public instruction tables give them for models 2.0
// and 3.0 (macros, nrm, pow, sincos, lrp and crs take several).
const OpcodeInfo kOpcodes[] = {
    {"nop", OpNop, 0, 0, ModelAll, 1, 1, 0},
    {"mov", OpMov, 0, 1, ModelAll, 1, 1, 0},
    {"add", OpAdd, 0, 2, ModelAll, 1, 1, 0},
    {"sub", OpSub, 0, 2, ModelAll, 1, 1, 0},
    {"mad", OpMad, 0, 3, ModelAll, 1, 1, 0},
    {"mul", OpMul, 0, 2, ModelAll, 1, 1, 0},
    {"rcp", OpRcp, 0, 1, ModelAll, 1, 1, OpFlagScalarSources},
    {"rsq", OpRsq, 0, 1, ModelAll, 1, 1, OpFlagScalarSources},
    {"dp3", OpDp3, 0, 2, ModelAll, 1, 1, 0},
    {"dp4", OpDp4, 0, 2, ModelAll, 1, 1, 0},
    {"min", OpMin, 0, 2, ModelAll, 1, 1, 0},
    {"max", OpMax, 0, 2, ModelAll, 1, 1, 0},
    {"slt", OpSlt, 0, 2, ModelVs, 1, 1, 0},
    {"sge", OpSge, 0, 2, ModelVs, 1, 1, 0},
    {"exp", OpExp, 0, 1, ModelAll, 1, 1, OpFlagScalarSources},
    {"log", OpLog, 0, 1, ModelAll, 1, 1, OpFlagScalarSources},
    {"lrp", OpLrp, 0, 3, ModelAll, 2, 2, 0},
    {"frc", OpFrc, 0, 1, ModelAll, 1, 1, OpFlagNoSaturateVs},
    {"m4x4", OpM4x4, 0, 2, ModelAll, 4, 4, OpFlagMacro},
    {"m4x3", OpM4x3, 0, 2, ModelAll, 3, 3, OpFlagMacro},
    {"m3x4", OpM3x4, 0, 2, ModelAll, 4, 4, OpFlagMacro},
    {"m3x3", OpM3x3, 0, 2, ModelAll, 3, 3, OpFlagMacro},
    {"pow", OpPow, 0, 2, ModelAll, 3, 3, OpFlagScalarSources},
    {"crs", OpCrs, 0, 2, ModelAll, 2, 2, 0},
    {"abs", OpAbs, 0, 1, ModelAll, 1, 1, 0},
    {"nrm", OpNrm, 0, 1, ModelAll, 3, 3, 0},
    {"sincos", OpSinCos, 0, 1, ModelAll, 8, 8, OpFlagNoSaturateVs},
    {"mova", OpMova, 0, 1, ModelVs, 1, 1, 0},
    {"texkill", OpTexKill, 0, 0, ModelPs, 1, 1, OpFlagTexture},
    {"texld", OpTex, 0, 2, ModelPs, 1, 1, OpFlagTexture},
    {"texldp", OpTex, TexLdProject, 2, ModelPs, 1, 1, OpFlagTexture},
    {"texldb", OpTex, TexLdBias, 2, ModelPs, 1, 1, OpFlagTexture},
    {"cmp", OpCmp, 0, 3, ModelPs, 1, 1, 0},
    {"dp2add", OpDp2Add, 0, 3, ModelPs, 2, 2, 0},
    {"def", OpDef, 0, 0, ModelAll, 0, 0, 0},
    {"dcl", OpDcl, 0, 0, ModelAll, 0, 0, 0},
};

bool Fail(ShaderError* error, const char* message, uint32_t offset, int instruction)
{
    if (error) {
        error->message = message;
        error->tokenOffset = offset;
        error->instructionIndex = instruction;
    }
    return false;
}

DestOperand ReadDest(uint32_t t)
{
    DestOperand d;
    d.type = token::RegisterTypeOf(t);
    d.index = uint16_t(token::RegisterIndexOf(t));
    d.mask = token::MaskOf(t);
    d.resultModifiers = token::ResultModifiersOf(t);
    d.shift = token::ShiftOf(t);
    d.relative = (t & token::RelativeBit) != 0;
    return d;
}

// Reads one source and its address token; 'next' moves past both.
bool ReadSource(const uint32_t* tokens, size_t& next, size_t end, SourceOperand& s)
{
    const uint32_t t = tokens[next++];
    if (!(t & token::ParameterBit)) {
        return false;
    }
    s.type = token::RegisterTypeOf(t);
    s.index = uint16_t(token::RegisterIndexOf(t));
    s.swizzle = token::SwizzleOf(t);
    s.modifier = token::SourceModifierOf(t);
    s.relative = (t & token::RelativeBit) != 0;
    if (s.relative) {
        if (next >= end) {
            return false;
        }
        const uint32_t a = tokens[next++];
        if (!(a & token::ParameterBit)) {
            return false;
        }
        s.addressType = token::RegisterTypeOf(a);
        s.addressIndex = uint16_t(token::RegisterIndexOf(a));
        const uint8_t swizzle = token::SwizzleOf(a);
        s.addressComponent = swizzle & 3;
        const bool replicate = swizzle == token::ReplicateSwizzle(s.addressComponent);
        s.addressExtra = uint8_t((replicate ? 0 : 1) | (token::SourceModifierOf(a) ? 2 : 0) |
                                 ((a & token::RelativeBit) ? 4 : 0));
    }
    return true;
}

} // namespace

const OpcodeInfo* FindOpcode(uint16_t opcode, uint8_t controls)
{
    for (const OpcodeInfo& info : kOpcodes) {
        if (info.opcode == opcode && info.controls == controls) {
            return &info;
        }
    }
    return nullptr;
}

const OpcodeInfo* FindMnemonic(const std::string& name)
{
    for (const OpcodeInfo& info : kOpcodes) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

const char* RefusedOpcodeReason(uint16_t opcode)
{
    switch (opcode) {
    case OpCall: case OpCallNz: case OpLoop: case OpRet: case OpEndLoop: case OpLabel:
    case OpRep: case OpEndRep: case OpIf: case OpIfC: case OpElse: case OpEndIf:
    case OpBreak: case OpBreakC: case OpBreakP: case OpSetP:
        return "flow control is not supported";
    case OpDefB: case OpDefI:
        return "integer and boolean constants are not supported";
    case OpDsx: case OpDsy: case OpTexLdd: case OpTexLdl:
        return "derivative and explicit-level instructions are not supported";
    case OpTexCoord: case OpTexBem: case OpTexBemL: case OpTexReg2Ar: case OpTexReg2Gb:
    case OpTexM3x2Pad: case OpTexM3x2Tex: case OpTexM3x3Pad: case OpTexM3x3Tex:
    case OpTexM3x3Spec: case OpTexM3x3VSpec: case OpTexReg2Rgb: case OpTexDp3Tex:
    case OpTexM3x2Depth: case OpTexDp3: case OpTexM3x3: case OpTexDepth: case OpBem:
    case OpCnd: case OpPhase:
        return "1.x pixel instructions are not supported";
    case OpLit: case OpDst: case OpSgn: case OpM3x2: case OpExpP: case OpLogP:
        return "instruction is not in the dialect";
    default:
        return nullptr;
    }
}

uint8_t Program::ModelBit() const
{
    if (kind == ShaderKind::Vertex) {
        return major == 3 ? ModelVs3 : ModelVs2;
    }
    return major == 3 ? ModelPs3 : ModelPs2;
}

ModelLimits LimitsOf(const Program& program)
{
    switch (program.ModelBit()) {
    case ModelVs2:
        return {12, 16, 256, 0, 0, 0, 2, 8, 256, 0};
    case ModelVs3:
        return {32, 16, 256, 0, 0, 12, 0, 0, 512, 0};
    case ModelPs2:
        return {12, 2, 32, 8, 16, 0, 1, 0, 64, 32};
    default:
        return {32, 10, 224, 0, 16, 0, 1, 0, 512, 0};
    }
}

bool DecodeProgram(const uint32_t* tokens, size_t count, Program& program, ShaderError* error)
{
    program = Program{};
    if (!tokens || count < 2) {
        return Fail(error, "the stream is too short", 0, -1);
    }
    const uint32_t version = tokens[0];
    const uint32_t prefix = version & 0xFFFF0000u;
    if (prefix != token::VertexVersionPrefix && prefix != token::PixelVersionPrefix) {
        return Fail(error, "the stream does not start with a version token", 0, -1);
    }
    program.kind = prefix == token::VertexVersionPrefix ? ShaderKind::Vertex : ShaderKind::Pixel;
    program.major = uint8_t((version >> 8) & 0xFF);
    program.minor = uint8_t(version & 0xFF);
    if ((program.major != 2 && program.major != 3) || program.minor != 0) {
        return Fail(error, "only models 2.0 and 3.0 are supported", 0, -1);
    }

    size_t pos = 1;
    while (true) {
        const int index = int(program.instructions.size());
        if (pos >= count) {
            return Fail(error, "the stream has no end token", uint32_t(pos), -1);
        }
        const uint32_t t = tokens[pos];
        if (t == token::End) {
            if (pos + 1 != count) {
                return Fail(error, "tokens follow the end token", uint32_t(pos + 1), -1);
            }
            return true;
        }
        const uint16_t opcode = token::OpcodeOf(t);
        if (opcode == OpComment && !(t & token::ParameterBit)) {
            const size_t length = token::CommentLengthOf(t);
            if (length > count - pos - 1) {
                return Fail(error, "a comment runs past the end of the stream", uint32_t(pos), index);
            }
            pos += 1 + length;
            continue;
        }
        if (t & token::ParameterBit) {
            return Fail(error, "a parameter token stands where an instruction was expected", uint32_t(pos), index);
        }
        if (t & 0x70000000u) {
            return Fail(error, "predication and co-issue are not supported", uint32_t(pos), index);
        }
        const size_t length = token::LengthOf(t);
        if (length > count - pos - 1) {
            return Fail(error, "an instruction runs past the end of the stream", uint32_t(pos), index);
        }
        const uint8_t controls = token::ControlsOf(t);
        const OpcodeInfo* info = FindOpcode(opcode, controls);
        if (!info) {
            const char* reason = RefusedOpcodeReason(opcode);
            if (reason) {
                return Fail(error, reason, uint32_t(pos), index);
            }
            return Fail(error, FindOpcode(opcode, 0) ? "unknown instruction controls" : "unknown opcode",
                        uint32_t(pos), index);
        }

        Instruction ins;
        ins.opcode = opcode;
        ins.controls = controls;
        ins.info = info;
        ins.tokenOffset = uint32_t(pos);
        const size_t begin = pos + 1;
        const size_t end = begin + length;
        size_t next = begin;
        bool ok = true;
        if (opcode == OpDef) {
            ok = length == 5 && (tokens[begin] & token::ParameterBit);
            if (ok) {
                ins.hasDest = true;
                ins.dest = ReadDest(tokens[begin]);
                for (int i = 0; i < 4; ++i) {
                    std::memcpy(&ins.literal[i], &tokens[begin + 1 + i], 4);
                }
                next = end;
            }
        } else if (opcode == OpDcl) {
            ok = length == 2 && (tokens[begin] & token::ParameterBit) && (tokens[begin + 1] & token::ParameterBit);
            if (ok) {
                const uint32_t d = tokens[begin];
                ins.declarationToken = d;
                ins.usage = token::UsageOf(d);
                ins.usageIndex = token::UsageIndexOf(d);
                ins.samplerType = token::SamplerTypeOf(d);
                ins.hasDest = true;
                ins.dest = ReadDest(tokens[begin + 1]);
                next = end;
            }
        } else {
            const bool hasDest = opcode != OpNop;
            if (hasDest) {
                ok = next < end && (tokens[next] & token::ParameterBit);
                if (ok) {
                    ins.hasDest = true;
                    ins.dest = ReadDest(tokens[next++]);
                }
            }
            const unsigned most = opcode == OpSinCos ? 3 : info->sources;
            while (ok && next < end && ins.sourceCount < most) {
                ok = ReadSource(tokens, next, end, ins.sources[ins.sourceCount]);
                ++ins.sourceCount;
            }
            if (ok) {
                ok = ins.sourceCount == info->sources || (opcode == OpSinCos && ins.sourceCount == 3);
            }
        }
        if (!ok || next != end) {
            return Fail(error, "the parameter count does not agree with the opcode", uint32_t(pos), index);
        }
        if (ins.hasDest && ins.dest.relative) {
            return Fail(error, "relative addressing of a destination is not supported", uint32_t(pos), index);
        }
        program.instructions.push_back(ins);
        pos = end;
    }
}

} // namespace platform::d3d9::shader
