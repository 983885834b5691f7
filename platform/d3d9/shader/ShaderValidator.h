// The validator: what a Direct3D 9 runtime refuses in a token stream, plus
// the dialect's own limits. It also checks a program against its constant
// table, and a vertex and pixel shader pair and sampler bindings at draw time.
//
// Rules stricter than Direct3D 9, on purpose. A program Direct3D 9 takes may
// be refused here (by the device's Create*Shader, by D3DXAssembleShader and
// by the build tool alike) when it:
// - names a model other than vs_2_0, vs_3_0, ps_2_0 or ps_3_0 (no 1.x, 2_x
//   or software models);
// - uses flow control (if, loop, rep, call, label, break, ret), predication
//   (setp, predicated instructions), integer or boolean constants (defi,
//   defb), dsx, dsy, texldd, texldl (so no vertex texture fetch), lit, dst,
//   sgn, m3x2, expp, logp or the 1.x pixel instructions;
// - uses a register outside the dialect's files: no oDepth, oC1 to oC3,
//   vPos, vFace, aL, p0, i# or b#;
// - reads any component of a temporary that no earlier instruction wrote,
//   texkill included (it reads x, y and z), or reads through a0 before mova
//   wrote that component: each component is followed on its own;
// - does not write all four components of position0 (vertex shaders) or
//   does not write oC0 (pixel shaders);
// - gives a scalar source (rcp, rsq, exp, log, pow, the angle of sincos, the
//   third source of dp2add) no replicate swizzle (.x, .y, .z or .w), even
//   where Direct3D 9 would take a component by default;
// - addresses anything but a constant relatively, or through anything but
//   one component of a0;
// - declares a vertex-shader input register more than once (ps_3_0 inputs
//   and vs_3_0 outputs may pack semantics on distinct components; vertex
//   inputs are not packed here);
// - writes a vs_3_0 output outside the components its declarations give it;
// - needs more than 512 instruction slots in a 3.0 model: the floor every
//   3.0 device offers, not the device's own MaxVertexShader30InstructionSlots
//   or MaxPixelShader30InstructionSlots.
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
