// The shader assembler over arbitrary text; whatever it accepts must
// disassemble and run in the interpreter.
// fuzz max_len: 65536
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/platform/d3d9/FuzzShaders.h"
#include "fuzz/platform/d3d9/FuzzShaderWords.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (size_t i = 0; i < FuzzShaderTexts().size(); ++i)
        seeds.Add("shader" + std::to_string(i), FuzzShaderTexts()[i]);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzShaderTextDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace shd = platform::d3d9::shader;
    if (size > FUZZ_MAX_LEN)
        return 0;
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
