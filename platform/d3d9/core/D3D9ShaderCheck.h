// The check every shader token stream passes at creation. One function, so
// that a fuller validator can take its place.
#pragma once

#include <cstddef>
#include <string>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

namespace shader {
struct Program;
}

// Counts the tokens up to and including the end token, walking instruction
// lengths and comments; 0 when no end token comes within `maxTokens`.
size_t ShaderTokenCount(const DWORD* tokens, size_t maxTokens);

// Accepts a stream whose version token is vs_2_0/vs_3_0 (pixel false) or
// ps_2_0/ps_3_0 (pixel true) and not above `deviceVersion`, and decodes it
// into `program`. On refusal, `error` says why.
bool ValidateShaderTokens(const DWORD* tokens, size_t count, bool pixel, DWORD deviceVersion,
                          shader::Program& program, std::string& error);

}  // namespace platform::d3d9
