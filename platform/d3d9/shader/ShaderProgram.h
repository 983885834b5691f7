// A token stream decoded once into an instruction list: the one form the
// validator, disassembler, interpreter and the GLSL translator work from.
// The opcode table and the per-model limits of the dialect live here too.
#pragma once

#include "platform/d3d9/shader/ShaderTokens.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::d3d9::shader {

// Models a stream may name; the dialect has 2.0 and 3.0 only.
enum ModelBits : uint8_t { ModelVs2 = 1, ModelVs3 = 2, ModelPs2 = 4, ModelPs3 = 8, ModelAll = 15 };

enum OpcodeFlags : uint16_t {
    OpFlagScalarSources = 1, // every source names a replicate swizzle
    OpFlagTexture = 2,       // counts as a texture slot in ps_2_0
    OpFlagMacro = 4,         // m4x4 and friends: src1 names a block of rows
    OpFlagNoSaturateVs = 8,  // _sat is refused on this vertex instruction
};

struct OpcodeInfo {
    const char* name;
    uint16_t opcode;
    uint8_t controls;
    uint8_t sources; // the sincos 2.0 form has two more
    uint8_t models;
    uint8_t vsSlots;
    uint8_t psSlots;
    uint16_t flags;
};

// The instruction of the dialect with this opcode and controls, or null.
const OpcodeInfo* FindOpcode(uint16_t opcode, uint8_t controls);
// The instruction with this mnemonic (lower case, no modifiers), or null.
const OpcodeInfo* FindMnemonic(const std::string& name);
// Why a known opcode outside the dialect is refused, or null when unknown.
const char* RefusedOpcodeReason(uint16_t opcode);

struct SourceOperand {
    uint8_t type = 0;
    uint16_t index = 0;
    uint8_t swizzle = SwizzleIdentity;
    uint8_t modifier = SrcNone;
    bool relative = false;
    uint8_t addressType = 0;      // register type of the address token
    uint16_t addressIndex = 0;    // its register number (a0 is 0)
    uint8_t addressComponent = 0; // the a0 component the address reads
    uint8_t addressExtra = 0;     // address-token modifier and swizzle
                                  // beyond one component (must be none)
};

struct DestOperand {
    uint8_t type = 0;
    uint16_t index = 0;
    uint8_t mask = MaskAll;
    uint8_t resultModifiers = 0;
    uint8_t shift = 0;
    bool relative = false;
};

struct Instruction {
    uint16_t opcode = OpNop;
    uint8_t controls = 0;
    uint8_t sourceCount = 0;
    bool hasDest = false;
    DestOperand dest;
    SourceOperand sources[4];
    float literal[4] = {0, 0, 0, 0}; // def
    uint8_t usage = 0;               // dcl of an input or output
    uint8_t usageIndex = 0;
    uint8_t samplerType = SamplerUnknown; // dcl of a sampler
    uint32_t declarationToken = 0;
    const OpcodeInfo* info = nullptr;
    uint32_t tokenOffset = 0; // token index of the instruction token
};

struct Program {
    ShaderKind kind = ShaderKind::Vertex;
    uint8_t major = 0;
    uint8_t minor = 0;
    std::vector<Instruction> instructions;

    uint8_t ModelBit() const;
    bool IsVertex() const { return kind == ShaderKind::Vertex; }
};

// Why a stream or text was refused: the message and where.
struct ShaderError {
    std::string message;
    uint32_t tokenOffset = 0;   // token index, for streams
    int instructionIndex = -1;  // index into Program::instructions, -1 for the whole program
    int line = 0;               // text line, for the assembler
};

// Decodes the structure: version token, known opcodes of the dialect,
// parameter counts that agree with the opcode, parameter tokens, and an end
// token with nothing after it. Model rules are the validator's.
bool DecodeProgram(const uint32_t* tokens, size_t count, Program& program, ShaderError* error);

// Register-file sizes of a model, as the dialect allows them.
struct ModelLimits {
    unsigned temps;
    unsigned inputs;
    unsigned constants;
    unsigned textures;  // ps_2_0 t#
    unsigned samplers;
    unsigned outputs;   // vs_3_0 o#
    unsigned colorOutputs;
    unsigned textureOutputs; // vs_2_0 oT#
    unsigned slots;          // instruction slots (arithmetic in ps_2_0)
    unsigned textureSlots;   // ps_2_0 only, 0 = counted with the rest
};
ModelLimits LimitsOf(const Program& program);

// Largest register files of any model; the interpreter's arrays have these sizes.
constexpr unsigned MaxTemps = 32;
constexpr unsigned MaxInputs = 16;
constexpr unsigned MaxConstants = 256;
constexpr unsigned MaxTextures = 8;
constexpr unsigned MaxSamplers = 16;
constexpr unsigned MaxOutputs = 12;

} // namespace platform::d3d9::shader
