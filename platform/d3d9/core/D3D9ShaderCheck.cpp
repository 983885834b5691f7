/*
 * Measures a shader token stream of unknown length, then checks it before a shader is built. The
 * count from the first step includes the end token, which the second expects at its last index.
 * Cheap header checks run before the full validator, which fills the decoded program.
 */
#include "platform/d3d9/core/D3D9ShaderCheck.h"

#include "platform/d3d9/shader/ShaderValidator.h"

namespace platform::d3d9 {

namespace {

constexpr DWORD kEndToken = 0x0000FFFFu;
constexpr DWORD kCommentOpcode = 0xFFFEu;

}  // namespace

size_t ShaderTokenCount(const DWORD* tokens, size_t maxTokens)
{
    if (!tokens || maxTokens == 0) {
        return 0;
    }
    size_t i = 1;  // the version token
    while (i < maxTokens) {
        const DWORD token = tokens[i];
        if (token == kEndToken) {
            return i + 1;
        }
        if ((token & 0xFFFFu) == kCommentOpcode) {
            // Skips the comment's payload, so data in it that equals the end token is not taken
            // for one: 0x0003FFFE advances 4 tokens.
            i += 1 + ((token >> 16) & 0x7FFFu);
        } else {
            // From model 2.0 on, bits 24 to 27 give the parameter tokens.
            i += 1 + ((token >> 24) & 0xFu);
        }
    }
    // No end token within maxTokens, including when a length jumps past the limit.
    return 0;
}

bool ValidateShaderTokens(const DWORD* tokens, size_t count, bool pixel, DWORD deviceVersion,
                          shader::Program& program, std::string& error)
{
    if (!tokens || count < 2) {
        error = "empty token stream";
        return false;
    }
    const DWORD version = tokens[0];
    const DWORD kind = version & 0xFFFF0000u;
    if (kind != (pixel ? 0xFFFF0000u : 0xFFFE0000u)) {
        error = pixel ? "not a pixel shader version token" : "not a vertex shader version token";
        return false;
    }
    const DWORD model = version & 0xFFFFu;
    if (model != 0x0200u && model != 0x0300u) {
        error = "shader model must be 2.0 or 3.0";
        return false;
    }
    // Compares only the low words, major then minor: 0x0300 fails on a 0x0200 device.
    if (model > (deviceVersion & 0xFFFFu)) {
        error = "shader model above the device's";
        return false;
    }
    if (tokens[count - 1] != kEndToken) {
        error = "missing end token";
        return false;
    }
    // The full rules a Direct3D 9 runtime applies at creation.
    shader::ShaderError shaderError;
    if (!shader::ValidateShader(tokens, count, &program, &shaderError)) {
        error = shaderError.message;
        return false;
    }
    return true;
}

}  // namespace platform::d3d9
