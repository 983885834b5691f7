// Built with -ffp-contract=off: a fused multiply-add would round differently
// from the hardware the results are compared with.
#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "platform/d3d9/shader/ShaderSemantics.h"
#include "platform/d3d9/shader/ShaderValidator.h"

#include <cstring>

namespace platform::d3d9::shader {

namespace {

constexpr unsigned kRegisterTypes = 20;
const float kZero[4] = {0, 0, 0, 0};

float Dot3(const float a[4], const float b[4]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Dot4(const float a[4], const float b[4]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

} // namespace

bool ShaderInterpreter::Load(const uint32_t* tokens, size_t count, ShaderError* error)
{
    loaded = false;
    operations.clear();
    std::memset(isDefined, 0, sizeof isDefined);
    std::memset(constants, 0, sizeof constants);
    if (!ValidateShader(tokens, count, &program, error)) {
        return false;
    }
    constantCount = LimitsOf(program).constants;
    for (const Instruction& ins : program.instructions) {
        if (ins.opcode == OpDef) {
            isDefined[ins.dest.index] = true;
            std::memcpy(defined[ins.dest.index], ins.literal, sizeof ins.literal);
            std::memcpy(constants[ins.dest.index], ins.literal, sizeof ins.literal);
            continue;
        }
        if (ins.opcode == OpDcl || ins.opcode == OpNop) {
            continue;
        }
        Operation op{};
        op.opcode = ins.opcode;
        op.controls = ins.controls;
        op.sourceCount = ins.sourceCount;
        op.dest = ins.dest;
        for (unsigned s = 0; s < 4; ++s) {
            op.sources[s] = ins.sources[s];
        }
        op.samplerType = ins.opcode == OpTex ? uint8_t(DeclaredSamplerType(program, ins.sources[1].index)) : 0;
        operations.push_back(op);
    }
    loaded = true;
    return true;
}

void ShaderInterpreter::SetConstants(unsigned first, const float* values, unsigned registers)
{
    for (unsigned i = 0; i < registers; ++i) {
        const unsigned reg = first + i;
        if (reg >= constantCount || reg < first) {
            break;
        }
        if (!isDefined[reg]) {
            std::memcpy(constants[reg], values + 4 * size_t(i), 4 * sizeof(float));
        }
    }
}

void ShaderInterpreter::Fetch(const SourceOperand& s, int offset, const float* const* bases, const int32_t* address,
                              float out[4]) const
{
    const float* p;
    if (s.relative) {
        const int64_t index = int64_t(s.index) + offset + address[s.addressComponent & 3];
        p = (index >= 0 && index < int64_t(constantCount)) ? constants[index] : kZero;
    } else {
        p = bases[s.type] + 4 * (size_t(s.index) + size_t(offset));
    }
    const uint8_t sw = s.swizzle;
    float v[4] = {p[sw & 3], p[(sw >> 2) & 3], p[(sw >> 4) & 3], p[(sw >> 6) & 3]};
    switch (s.modifier) {
    case SrcNeg:
        for (float& x : v) {
            x = -x;
        }
        break;
    case SrcAbs:
        for (float& x : v) {
            x = std::fabs(x);
        }
        break;
    case SrcAbsNeg:
        for (float& x : v) {
            x = -std::fabs(x);
        }
        break;
    default:
        break;
    }
    std::memcpy(out, v, sizeof v);
}

void ShaderInterpreter::Run(ShaderRegisters& io) const
{
    namespace sem = semantics;
    io.killed = false;
    if (!loaded) {
        return;
    }
    float temps[MaxTemps][4] = {};
    int32_t address[4] = {0, 0, 0, 0};
    const bool vertex = program.IsVertex();

    const float* bases[kRegisterTypes] = {};
    bases[RegTemp] = &temps[0][0];
    bases[RegInput] = &io.inputs[0][0];
    bases[RegConst] = &constants[0][0];
    if (!vertex) {
        bases[RegTexture] = &io.textures[0][0];
    }
    float* dests[kRegisterTypes] = {};
    dests[RegTemp] = &temps[0][0];
    dests[RegRastOut] = &io.rast[0][0];
    dests[RegAttrOut] = &io.colors[0][0];
    dests[RegOutput] = &io.outputs[0][0];
    dests[RegColorOut] = &io.color[0];

    for (const Operation& op : operations) {
        float a[4];
        float b[4];
        float c[4];
        float r[4] = {0, 0, 0, 0};
        if (op.sourceCount > 0 && op.opcode != OpTex) {
            Fetch(op.sources[0], 0, bases, address, a);
        }
        if (op.sourceCount > 1 && !(op.opcode == OpTex || op.opcode == OpM4x4 || op.opcode == OpM4x3 ||
                                    op.opcode == OpM3x3 || op.opcode == OpM3x4)) {
            Fetch(op.sources[1], 0, bases, address, b);
        }
        if (op.sourceCount > 2 && op.opcode != OpSinCos) {
            Fetch(op.sources[2], 0, bases, address, c);
        }
        switch (op.opcode) {
        case OpMov:
            std::memcpy(r, a, sizeof r);
            break;
        case OpAdd:
            for (int i = 0; i < 4; ++i) r[i] = a[i] + b[i];
            break;
        case OpSub:
            for (int i = 0; i < 4; ++i) r[i] = a[i] - b[i];
            break;
        case OpMul:
            for (int i = 0; i < 4; ++i) r[i] = a[i] * b[i];
            break;
        case OpMad:
            for (int i = 0; i < 4; ++i) r[i] = a[i] * b[i] + c[i];
            break;
        case OpMin:
            for (int i = 0; i < 4; ++i) r[i] = sem::Min(a[i], b[i]);
            break;
        case OpMax:
            for (int i = 0; i < 4; ++i) r[i] = sem::Max(a[i], b[i]);
            break;
        case OpSlt:
            for (int i = 0; i < 4; ++i) r[i] = sem::Slt(a[i], b[i]);
            break;
        case OpSge:
            for (int i = 0; i < 4; ++i) r[i] = sem::Sge(a[i], b[i]);
            break;
        case OpLrp:
            for (int i = 0; i < 4; ++i) r[i] = sem::Lrp(a[i], b[i], c[i]);
            break;
        case OpCmp:
            for (int i = 0; i < 4; ++i) r[i] = sem::Cmp(a[i], b[i], c[i]);
            break;
        case OpFrc:
            for (int i = 0; i < 4; ++i) r[i] = sem::Frc(a[i]);
            break;
        case OpAbs:
            for (int i = 0; i < 4; ++i) r[i] = std::fabs(a[i]);
            break;
        case OpDp3:
            r[0] = r[1] = r[2] = r[3] = Dot3(a, b);
            break;
        case OpDp4:
            r[0] = r[1] = r[2] = r[3] = Dot4(a, b);
            break;
        case OpDp2Add:
            r[0] = r[1] = r[2] = r[3] = a[0] * b[0] + a[1] * b[1] + c[0];
            break;
        case OpRcp:
            r[0] = r[1] = r[2] = r[3] = sem::Rcp(a[0]);
            break;
        case OpRsq:
            r[0] = r[1] = r[2] = r[3] = sem::Rsq(a[0]);
            break;
        case OpExp:
            r[0] = r[1] = r[2] = r[3] = sem::Exp(a[0]);
            break;
        case OpLog:
            r[0] = r[1] = r[2] = r[3] = sem::Log(a[0]);
            break;
        case OpPow:
            r[0] = r[1] = r[2] = r[3] = sem::Pow(a[0], b[0]);
            break;
        case OpCrs:
            r[0] = a[1] * b[2] - a[2] * b[1];
            r[1] = a[2] * b[0] - a[0] * b[2];
            r[2] = a[0] * b[1] - a[1] * b[0];
            break;
        case OpNrm: {
            const float f = sem::Rsq(Dot3(a, a));
            for (int i = 0; i < 4; ++i) r[i] = a[i] * f;
            break;
        }
        case OpSinCos:
            r[0] = std::cos(a[0]);
            r[1] = std::sin(a[0]);
            break;
        case OpMova:
            for (int i = 0; i < 4; ++i) {
                if (op.dest.mask & (1u << i)) {
                    address[i] = sem::Mova(a[i]);
                }
            }
            continue;
        case OpM4x4:
        case OpM4x3:
        case OpM3x3:
        case OpM3x4: {
            const bool four = op.opcode == OpM4x4 || op.opcode == OpM4x3;
            const int rows = (op.opcode == OpM4x4 || op.opcode == OpM3x4) ? 4 : 3;
            for (int row = 0; row < rows; ++row) {
                float m[4];
                Fetch(op.sources[1], row, bases, address, m);
                r[row] = four ? Dot4(a, m) : Dot3(a, m);
            }
            break;
        }
        case OpTex: {
            float coord[4];
            Fetch(op.sources[0], 0, bases, address, coord);
            float lod = 0.0f;
            if (op.controls & TexLdProject) {
                for (int i = 0; i < 3; ++i) coord[i] = coord[i] / coord[3];
            } else if (op.controls & TexLdBias) {
                lod = coord[3];
            }
            float texel[4] = {0, 0, 0, 1};
            if (sampler) {
                sampler->Sample(op.sources[1].index, SamplerType(op.samplerType), coord, lod, texel);
            }
            // A swizzle on the sampler (ps_3_0) rearranges the fetched colour.
            const uint8_t sw = op.sources[1].swizzle;
            for (int i = 0; i < 4; ++i) {
                r[i] = texel[(sw >> (2 * i)) & 3];
            }
            break;
        }
        case OpTexKill: {
            const float* p = (op.dest.type == RegTemp ? &temps[0][0] : bases[op.dest.type]) + 4 * op.dest.index;
            if (p[0] < 0.0f || p[1] < 0.0f || p[2] < 0.0f) {
                io.killed = true;
                return;
            }
            continue;
        }
        default:
            continue;
        }
        float* target = dests[op.dest.type] + 4 * size_t(op.dest.index);
        const bool saturate = (op.dest.resultModifiers & ResultSaturate) != 0;
        for (int i = 0; i < 4; ++i) {
            if (op.dest.mask & (1u << i)) {
                target[i] = saturate ? sem::Saturate(r[i]) : r[i];
            }
        }
    }
    if (vertex && program.major == 2) {
        for (auto& colour : io.colors) {
            for (float& x : colour) {
                x = sem::Saturate(x);
            }
        }
    }
}

float* ShaderInterpreter::Input(ShaderRegisters& io, uint8_t usage, unsigned index, uint8_t* mask) const
{
    if (mask) {
        *mask = MaskAll;
    }
    if (!program.IsVertex() && program.major == 2) {
        if (usage == UsageTexCoord && index < MaxTextures) {
            return io.textures[index];
        }
        if (usage == UsageColor && index < 2) {
            return io.inputs[index];
        }
        return nullptr;
    }
    for (const Instruction& ins : program.instructions) {
        if (ins.opcode == OpDcl && ins.dest.type == RegInput && ins.usage == usage && ins.usageIndex == index) {
            if (mask) {
                *mask = ins.dest.mask;
            }
            return io.inputs[ins.dest.index];
        }
    }
    return nullptr;
}

const float* ShaderInterpreter::Output(const ShaderRegisters& io, uint8_t usage, unsigned index, uint8_t* mask) const
{
    if (mask) {
        *mask = MaskAll;
    }
    if (!program.IsVertex()) {
        return usage == UsageColor && index == 0 ? io.color : nullptr;
    }
    if (program.major == 2) {
        switch (usage) {
        case UsagePosition:
            return index == 0 ? io.rast[RastPosition] : nullptr;
        case UsageFog:
            return index == 0 ? io.rast[RastFog] : nullptr;
        case UsagePSize:
            return index == 0 ? io.rast[RastPointSize] : nullptr;
        case UsageColor:
            return index < 2 ? io.colors[index] : nullptr;
        case UsageTexCoord:
            return index < 8 ? io.outputs[index] : nullptr;
        default:
            return nullptr;
        }
    }
    for (const Instruction& ins : program.instructions) {
        if (ins.opcode == OpDcl && ins.dest.type == RegOutput && ins.usage == usage && ins.usageIndex == index) {
            if (mask) {
                *mask = ins.dest.mask;
            }
            return io.outputs[ins.dest.index];
        }
    }
    return nullptr;
}

} // namespace platform::d3d9::shader
