// The words of the shader dialect for the dictionaries of the two shader
// targets: its instructions as the opcode table knows them (found by asking
// the table for every opcode and control value), its versions, usages,
// registers and modifiers, as text and as tokens.
#pragma once

#include "fuzz/FuzzSupport.h"
#include "platform/d3d9/shader/ShaderProgram.h"
#include "platform/d3d9/shader/ShaderTokens.h"
#include "platform/d3d9/shader/ShaderValidator.h"

#include <cstdint>
#include <string>
#include <vector>

// Every instruction of the table with its opcode and controls.
inline std::vector<const platform::d3d9::shader::OpcodeInfo*> FuzzShaderInstructions()
{
    namespace shd = platform::d3d9::shader;
    std::vector<const shd::OpcodeInfo*> found;
    for (uint32_t opcode = 0; opcode <= 0xFFFF; ++opcode) {
        for (uint32_t controls = 0; controls < 8; ++controls) {
            if (const shd::OpcodeInfo* info = shd::FindOpcode(uint16_t(opcode), uint8_t(controls)))
                found.push_back(info);
        }
    }
    return found;
}

inline void FuzzShaderTextDictionary(CFuzzDictionary& dictionary)
{
    namespace shd = platform::d3d9::shader;
    dictionary.Comment("Versions, instructions, declarations, registers and modifiers of the dialect.");
    for (const char* version : {"vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0"})
        dictionary.Add(std::string(version));
    for (const shd::OpcodeInfo* info : FuzzShaderInstructions())
        dictionary.Add(std::string(info->name));
    for (uint8_t usage = 0; usage <= shd::UsageSample; ++usage)
        dictionary.Add("dcl_" + std::string(shd::UsageName(usage)));
    for (const char* word : {"dcl_2d", "dcl_cube", "dcl_volume", "def", "oPos", "oFog", "oPts", "oD0", "oT0", "oC0",
                             "o0", "a0", "a0.x", "[a0.x]", "_sat", "_pp", "_centroid", "_abs", ".xyzw", ".x", ".w",
                             ".xy", ".wzyx", "-", "1.5e38", "\n"})
        dictionary.Add(std::string(word));
}

inline void FuzzShaderTokenDictionary(CFuzzDictionary& dictionary)
{
    namespace shd = platform::d3d9::shader;
    namespace token = shd::token;
    dictionary.Comment("Version, end and instruction tokens, little-endian.");
    const auto add = [&](uint32_t value) {
        std::string bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((value >> shift) & 0xFF);
        dictionary.Add(bytes);
    };
    for (const shd::ShaderKind kind : {shd::ShaderKind::Vertex, shd::ShaderKind::Pixel}) {
        for (unsigned major : {2u, 3u})
            add(token::Version(kind, major, 0));
    }
    add(token::End);
    for (const shd::OpcodeInfo* info : FuzzShaderInstructions())
        add(token::Instruction(info->opcode, info->controls, 0));
    for (uint8_t usage = 0; usage <= shd::UsageSample; ++usage)
        add(token::Usage(usage, 0));
    for (const shd::SamplerType type : {shd::Sampler2D, shd::SamplerCube, shd::SamplerVolume})
        add(token::Sampler(type));
}
