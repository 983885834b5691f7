#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderValidator.h"

#include <charconv>

namespace platform::d3d9::shader {

namespace {

const char kComponents[] = "xyzw";

std::string RegisterName(const Program& program, uint8_t type, unsigned index)
{
    const std::string n = std::to_string(index);
    switch (type) {
    case RegTemp:
        return "r" + n;
    case RegInput:
        return "v" + n;
    case RegConst:
        return "c" + n;
    case RegAddr:
        return program.IsVertex() ? "a" + n : "t" + n;
    case RegRastOut:
        return index == RastPosition ? "oPos" : index == RastFog ? "oFog" : index == RastPointSize ? "oPts" : "oRast" + n;
    case RegAttrOut:
        return "oD" + n;
    case RegOutput:
        return program.major == 3 ? "o" + n : "oT" + n;
    case RegColorOut:
        return "oC" + n;
    case RegDepthOut:
        return "oDepth";
    case RegSampler:
        return "s" + n;
    default:
        return "x" + std::to_string(type) + "_" + n;
    }
}

std::string MaskText(uint8_t mask)
{
    if (mask == MaskAll) {
        return "";
    }
    std::string text = ".";
    for (unsigned c = 0; c < 4; ++c) {
        if (mask & (1u << c)) {
            text += kComponents[c];
        }
    }
    return text;
}

std::string SwizzleText(uint8_t swizzle)
{
    if (swizzle == SwizzleIdentity) {
        return "";
    }
    unsigned length = 4;
    while (length > 1 &&
           token::SwizzleComponent(swizzle, length - 1) == token::SwizzleComponent(swizzle, length - 2)) {
        --length;
    }
    std::string text = ".";
    for (unsigned c = 0; c < length; ++c) {
        text += kComponents[token::SwizzleComponent(swizzle, c)];
    }
    return text;
}

std::string ModifierText(uint8_t modifiers)
{
    std::string text;
    if (modifiers & ResultSaturate) {
        text += "_sat";
    }
    if (modifiers & ResultPartialPrecision) {
        text += "_pp";
    }
    if (modifiers & ResultCentroid) {
        text += "_centroid";
    }
    return text;
}

std::string SourceText(const Program& program, const SourceOperand& s)
{
    std::string text;
    if (s.modifier == SrcNeg || s.modifier == SrcAbsNeg) {
        text += "-";
    }
    if (s.relative) {
        text += "c[a0.";
        text += kComponents[s.addressComponent & 3];
        if (s.index) {
            text += " + " + std::to_string(s.index);
        }
        text += "]";
    } else {
        text += RegisterName(program, s.type, s.index);
    }
    if (s.modifier == SrcAbs || s.modifier == SrcAbsNeg) {
        text += "_abs";
    }
    return text + SwizzleText(s.swizzle);
}

std::string FloatText(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string DisassembleProgram(const Program& program)
{
    std::string text = program.IsVertex() ? "vs_" : "ps_";
    text += std::to_string(program.major) + "_" + std::to_string(program.minor) + "\n";
    for (const Instruction& ins : program.instructions) {
        const DestOperand& d = ins.dest;
        const std::string dest = RegisterName(program, d.type, d.index) + MaskText(d.mask);
        if (ins.opcode == OpDcl) {
            text += "dcl";
            if (d.type == RegSampler) {
                text += ins.samplerType == Sampler2D     ? "_2d"
                        : ins.samplerType == SamplerCube ? "_cube"
                        : ins.samplerType == SamplerVolume ? "_volume"
                                                           : "_unknown";
            } else if (program.IsVertex() || program.major == 3) {
                const char* usage = UsageName(ins.usage);
                text += "_" + (usage ? std::string(usage) : "usage" + std::to_string(ins.usage));
                if (ins.usageIndex) {
                    text += std::to_string(ins.usageIndex);
                }
            }
            text += ModifierText(d.resultModifiers) + " " + dest + "\n";
            continue;
        }
        if (ins.opcode == OpDef) {
            text += "def " + dest;
            for (float value : ins.literal) {
                text += ", " + FloatText(value);
            }
            text += "\n";
            continue;
        }
        text += ins.info->name;
        if (ins.hasDest) {
            text += ModifierText(d.resultModifiers) + " " + dest;
        }
        for (unsigned s = 0; s < ins.sourceCount; ++s) {
            text += ", " + SourceText(program, ins.sources[s]);
        }
        text += "\n";
    }
    return text;
}

bool DisassembleShader(const uint32_t* tokens, size_t count, std::string& text, ShaderError* error)
{
    Program program;
    if (!DecodeProgram(tokens, count, program, error)) {
        text.clear();
        return false;
    }
    text = DisassembleProgram(program);
    return true;
}

std::string FormatShaderError(const ShaderError& error)
{
    if (error.line > 0) {
        return "line " + std::to_string(error.line) + ": " + error.message;
    }
    return error.message;
}

} // namespace platform::d3d9::shader
