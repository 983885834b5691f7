// The validator: what a Direct3D 9 runtime refuses in a token stream, plus
// the dialect's own limits (no flow control, replicate swizzles on scalar
// sources). It also checks a program against its constant table, and a
// vertex and pixel shader pair and sampler bindings at draw time.
#pragma once

#include "platform/d3d9/shader/ShaderProgram.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::d3d9::shader {

// Decodes and validates; 'program' (optional) receives the instruction list.
bool ValidateShader(const uint32_t* tokens, size_t count, Program* program, ShaderError* error);
// The same over bytes as a device receives them: little-endian tokens, a
// size that is a multiple of 4.
bool ValidateShaderBytes(const void* data, size_t size, Program* program, ShaderError* error);
// The model rules over a decoded program.
bool ValidateProgram(const Program& program, ShaderError* error);

// A block of constant registers a program may read. Blocks marked
// 'mustBeRead' are table entries the program must use; the others are
// fixed blocks (the view block, bones, fog and lights) it may use.
struct ConstantRange {
    unsigned first = 0;
    unsigned count = 0;
    bool mustBeRead = true;
};

struct ConstantTable {
    std::vector<ConstantRange> ranges;
    std::vector<int> samplers; // sampler numbers of the table; -1 = absent
};

// Every constant read is a def or lies in a block, every entry is read,
// entries do not overlap; table samplers are the ones the program samples.
bool CheckConstantTable(const Program& program, const ConstantTable& table, ShaderError* error);

// Draw-time pairing: a 2.0/3.0 mix is an error; a pixel input the vertex
// shader does not write is a warning (the input reads 0).
bool CheckShaderPairing(const Program& vertex, const Program& pixel, std::vector<std::string>* warnings,
                        ShaderError* error);

// The texture kind bound to a sampler must be the kind it is declared with.
bool CheckSamplerBinding(const Program& pixel, unsigned sampler, SamplerType bound, ShaderError* error);

// The declared type of a sampler, SamplerUnknown when not declared.
SamplerType DeclaredSamplerType(const Program& program, unsigned sampler);

// The lower-case name of a usage ("texcoord"), or null.
const char* UsageName(uint8_t usage);

// Components of the register named by source 'slot' that the instruction
// reads, after the swizzle (bit 0 = x). Samplers of 'program' decide how
// much of a texture coordinate is read.
uint8_t SourceReadMask(const Program& program, const Instruction& ins, unsigned slot);

} // namespace platform::d3d9::shader
