// The shader assembler over arbitrary text; whatever it accepts must
// disassemble and run in the interpreter.
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderInterpreter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace shd = platform::d3d9::shader;
    std::vector<uint32_t> tokens;
    shd::ShaderError error;
    if (!shd::AssembleShader(reinterpret_cast<const char*>(data), size, tokens, &error)) {
        return 0;
    }
    std::string text;
    shd::DisassembleShader(tokens.data(), tokens.size(), text, nullptr);
    shd::ShaderInterpreter interpreter;
    if (interpreter.Load(tokens.data(), tokens.size(), nullptr)) {
        shd::ShaderRegisters io;
        interpreter.Run(io);
    }
    return 0;
}
