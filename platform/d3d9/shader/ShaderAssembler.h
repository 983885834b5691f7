// The shader assembler and disassembler of the one dialect: Direct3D 9
// shader assembly of models vs_2_0, ps_2_0, vs_3_0 and ps_3_0 without flow
// control, to and from the standard token stream.
#pragma once

#include "platform/d3d9/shader/ShaderProgram.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::d3d9::shader {

// Assembles 'length' characters of text (stopping early at a zero) and
// validates the result, with the rules ShaderValidator.h lists as stricter
// than Direct3D 9. On failure 'error' holds the message and its line, and
// 'tokens' is left empty.
bool AssembleShader(const char* text, size_t length, std::vector<uint32_t>& tokens, ShaderError* error);

// The normalised text of a token stream: one instruction per line, no
// comments, full masks and identity swizzles left out, trailing repeated
// swizzle components dropped, relative constants as c[a0.x + n]. Decodes
// the structure only; false (with 'error') when that fails.
bool DisassembleShader(const uint32_t* tokens, size_t count, std::string& text, ShaderError* error);
std::string DisassembleProgram(const Program& program);

// "line N: message", as the build tool and the front end print it.
std::string FormatShaderError(const ShaderError& error);

} // namespace platform::d3d9::shader
