// The validator and the interpreter over arbitrary token streams: nothing
// a stream says may read or write outside the interpreter's arrays.
// fuzz max_len: 65536
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "platform/d3d9/shader/ShaderValidator.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/platform/d3d9/FuzzShaders.h"
#include "fuzz/platform/d3d9/FuzzShaderWords.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A 2 x 2 texture whose texels are their own coordinates.
class FuzzTexture : public platform::d3d9::shader::TexelSource {
public:
    explicit FuzzTexture(platform::d3d9::shader::SamplerType type) : type(type) {}
    platform::d3d9::shader::SamplerType Type() const override { return type; }
    unsigned LevelCount() const override { return 2; }
    void LevelSize(unsigned level, unsigned& w, unsigned& h, unsigned& d) const override
    {
        w = h = d = level == 0 ? 2 : 1;
    }
    void Fetch(unsigned face, unsigned level, unsigned x, unsigned y, unsigned z, float rgba[4]) const override
    {
        rgba[0] = float(x);
        rgba[1] = float(y);
        rgba[2] = float(z + face);
        rgba[3] = float(level);
    }

private:
    platform::d3d9::shader::SamplerType type;
};

} // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    namespace shd = platform::d3d9::shader;
    for (size_t i = 0; i < FuzzShaderTexts().size(); ++i) {
        const std::string& text = FuzzShaderTexts()[i];
        std::vector<uint32_t> tokens;
        shd::ShaderError error;
        if (!shd::AssembleShader(text.data(), text.size(), tokens, &error))
            continue;
        std::vector<uint8_t> bytes;
        for (uint32_t token : tokens) {
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(uint8_t(token >> shift));
        }
        seeds.Add("shader" + std::to_string(i), bytes);
    }
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzShaderTokenDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace shd = platform::d3d9::shader;
    if (size > FUZZ_MAX_LEN)
        return 0;
    shd::Program program;
    shd::ShaderError error;
    shd::ValidateShaderBytes(data, size, &program, &error);

    std::vector<uint32_t> tokens(size / 4);
    for (size_t i = 0; i < tokens.size(); ++i) {
        tokens[i] = uint32_t(data[4 * i]) | (uint32_t(data[4 * i + 1]) << 8) | (uint32_t(data[4 * i + 2]) << 16) |
                    (uint32_t(data[4 * i + 3]) << 24);
    }
    std::string text;
    shd::DisassembleShader(tokens.data(), tokens.size(), text, nullptr);

    shd::ShaderInterpreter interpreter;
    if (!interpreter.Load(tokens.data(), tokens.size(), nullptr)) {
        return 0;
    }
    const FuzzTexture flat(shd::Sampler2D);
    const FuzzTexture cube(shd::SamplerCube);
    const FuzzTexture volume(shd::SamplerVolume);
    shd::TextureSamplers samplers;
    shd::SamplerSettings linear;
    linear.magFilter = linear.minFilter = linear.mipFilter = shd::TextureFilter::Linear;
    for (unsigned s = 0; s < shd::TextureSamplers::Count; ++s) {
        const shd::SamplerType type = shd::DeclaredSamplerType(interpreter.GetProgram(), s);
        samplers.Bind(s, type == shd::SamplerCube ? &cube : type == shd::SamplerVolume ? &volume : &flat, linear);
    }
    interpreter.SetSampler(&samplers);
    std::vector<float> constants(4 * shd::MaxConstants);
    for (size_t i = 0; i < constants.size(); ++i) {
        constants[i] = float(int(i % 97) - 48) * 0.37f;
    }
    interpreter.SetConstants(0, constants.data(), shd::MaxConstants);
    shd::ShaderRegisters io;
    for (unsigned i = 0; i < shd::MaxInputs; ++i) {
        for (unsigned c = 0; c < 4; ++c) {
            io.inputs[i][c] = float(i * 4 + c) * 13.5f - 300.0f;
        }
    }
    interpreter.Run(io);
    return 0;
}
