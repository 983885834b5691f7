// The CPU interpreter: runs a validated program on one vertex or one pixel
// in float32 without fused multiply-add, with the semantics table of
// ShaderSemantics.h. Nothing a stream says reads or writes outside the
// register arrays here.
#pragma once

#include "platform/d3d9/shader/ShaderProgram.h"
#include "platform/d3d9/shader/ShaderSampler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::d3d9::shader {

// The registers one run reads and writes.
struct ShaderRegisters {
    float inputs[MaxInputs][4] = {};   // v#
    float textures[MaxTextures][4] = {}; // ps_2_0 t#
    float rast[3][4] = {};             // vs_2_0 oPos, oFog, oPts
    float colors[2][4] = {};           // vs_2_0 oD#
    float outputs[MaxOutputs][4] = {}; // vs_3_0 o#, vs_2_0 oT#
    float color[4] = {};               // ps oC0
    bool killed = false;               // texkill discarded the pixel
};

class ShaderInterpreter {
public:
    // Validates and prepares the program; false (with 'error') when the
    // stream is refused.
    bool Load(const uint32_t* tokens, size_t count, ShaderError* error);
    bool IsLoaded() const { return loaded; }
    const Program& GetProgram() const { return program; }

    // Constant registers from 'first', 4 floats each; registers beyond the
    // model's file are dropped. A def in the program overrides its register.
    void SetConstants(unsigned first, const float* values, unsigned registers);
    void SetSampler(SamplerCallback* callback) { sampler = callback; }

    // Runs the program once. Unsampled textures read (0, 0, 0, 1).
    void Run(ShaderRegisters& io) const;

    // The register holding an input or output semantic, or null:
    // vertex and ps_3_0 inputs by their declarations, ps_2_0 texcoord n as
    // t n and color n as v n; vs_2_0 outputs by their fixed registers.
    // 'mask' (optional) receives the components the semantic occupies: a
    // packed ps_3_0 input or vs_3_0 output shares its register with others.
    float* Input(ShaderRegisters& io, uint8_t usage, unsigned index, uint8_t* mask = nullptr) const;
    const float* Output(const ShaderRegisters& io, uint8_t usage, unsigned index, uint8_t* mask = nullptr) const;

private:
    struct Operation {
        uint16_t opcode;
        uint8_t controls;
        uint8_t sourceCount;
        DestOperand dest;
        SourceOperand sources[4];
        uint8_t samplerType;
    };

    void Fetch(const SourceOperand& s, int offset, const float* const* bases, const int32_t* address,
               float out[4]) const;

    Program program;
    std::vector<Operation> operations;
    float constants[MaxConstants][4] = {};
    float defined[MaxConstants][4] = {};
    bool isDefined[MaxConstants] = {};
    unsigned constantCount = 0;
    SamplerCallback* sampler = nullptr;
    bool loaded = false;
};

} // namespace platform::d3d9::shader
