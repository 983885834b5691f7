// Validated shader programs to GLSL 3.30: one statement per instruction,
// the instruction edge cases of ShaderSemantics.h written out, constants in
// the shared blocks, stage inputs and outputs named by semantic. A pixel
// program is translated for the vertex program it is paired with, since an
// input nothing writes reads 0.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/shader/ShaderProgram.h"

namespace platform::d3d9 {

// The sources of a pair in the form the back end links (vs_main, ps_main).
// False with 'error' when the pair cannot be translated: not a vertex and a
// pixel program, or a 2.0/3.0 mix. 'warnings' receives the pixel inputs
// that read 0.
bool TranslateGLProgram(const shader::Program& vertex, const shader::Program& pixel, GLProgramSource& out,
                        std::vector<std::string>* warnings, std::string* error);

// The whole texts GL compiles: prelude, program source, main with the epilogues.
std::string GLVertexText(const GLProgramSource& source);
std::string GLPixelText(const GLProgramSource& source);

}  // namespace platform::d3d9
