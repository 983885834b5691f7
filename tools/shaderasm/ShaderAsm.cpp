// shaderasm: assembles a shader text through D3DXAssembleShader and prints
// the assembler's message on failure.
//   shaderasm [-o tokens.bin] [-l] input.vsh   assemble; -l prints the normalised listing
//   shaderasm -d tokens.bin                     disassemble a token file
#include "platform/d3d9/d3dx/D3DXShader.h"
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderValidator.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps token files byte for byte, with no line-end translation. Reaching the end of
// the file is normal here, so only a bad stream counts as a read error; an empty file reads as an
// empty string.
bool ReadFile(const char* path, std::string& data)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Exit code 2 means a wrong command line, while 1 means the work itself failed.
int Usage()
{
    std::fprintf(stderr, "usage: shaderasm [-o tokens.bin] [-l] input\n       shaderasm -d tokens.bin\n");
    return 2;
}

// Builds little-endian words byte by byte, so the input needs no alignment: bytes 00 02 FE FF give
// 0xFFFE0200. One to three bytes left at the end are dropped.
std::vector<uint32_t> Tokens(const uint8_t* bytes, size_t size)
{
    std::vector<uint32_t> tokens(size / 4);
    for (size_t i = 0; i < tokens.size(); ++i) {
        tokens[i] = uint32_t(bytes[4 * i]) | (uint32_t(bytes[4 * i + 1]) << 8) | (uint32_t(bytes[4 * i + 2]) << 16) |
                    (uint32_t(bytes[4 * i + 3]) << 24);
    }
    return tokens;
}

int Disassemble(const char* path)
{
    namespace shd = platform::d3d9::shader;
    std::string data;
    if (!ReadFile(path, data)) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return 1;
    }
    // This has to be tested before Tokens, which would drop the odd bytes silently.
    if (data.size() % 4 != 0) {
        std::fprintf(stderr, "%s: size is not a multiple of 4\n", path);
        return 1;
    }
    const std::vector<uint32_t> tokens = Tokens(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::string text;
    shd::ShaderError error;
    if (!shd::DisassembleShader(tokens.data(), tokens.size(), text, &error)) {
        std::fprintf(stderr, "%s: token %u: %s\n", path, error.tokenOffset, error.message.c_str());
        return 1;
    }
    // The text goes out before validation, so a shader that disassembles but breaks a rule still
    // shows its listing, followed by the error and exit code 1.
    std::fputs(text.c_str(), stdout);
    if (!shd::ValidateShader(tokens.data(), tokens.size(), nullptr, &error)) {
        std::fprintf(stderr, "%s: token %u: %s\n", path, error.tokenOffset, error.message.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* input = nullptr;
    const char* output = nullptr;
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        // Disassembly starts as soon as -d is met, and arguments after its file name are not
        // looked at. A -d with nothing after it falls through to the usage text.
        if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
            return Disassemble(argv[i + 1]);
        }
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            // The extra step over i keeps the file name from being taken as the input.
            output = argv[++i];
        } else if (std::strcmp(argv[i], "-l") == 0) {
            listing = true;
        } else if (argv[i][0] != '-' && !input) {
            input = argv[i];
        } else {
            // Unknown options and a second input file both end here.
            return Usage();
        }
    }
    if (!input) {
        return Usage();
    }
    std::string text;
    if (!ReadFile(input, text)) {
        std::fprintf(stderr, "%s: cannot read\n", input);
        return 1;
    }
    LPD3DXBUFFER code = nullptr;
    LPD3DXBUFFER messages = nullptr;
    const HRESULT hr = D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, D3DXSHADER_DEBUG, &code,
                                          &messages);
    if (FAILED(hr)) {
        // The assembler may fail without giving a message buffer, so there is a fallback text; the
        // buffer is released only after printing, because message points into it.
        const char* message = messages ? static_cast<const char*>(messages->GetBufferPointer()) : "assembly failed\n";
        std::fprintf(stderr, "%s: %s", input, message);
        if (messages) {
            messages->Release();
        }
        return 1;
    }
    const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
    const size_t size = code->GetBufferSize();
    if (output) {
        std::ofstream file(output, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
        // A file that could not be opened leaves the stream failed, and the write keeps it so,
        // which means that case is caught here too.
        if (!file) {
            std::fprintf(stderr, "%s: cannot write\n", output);
            code->Release();
            return 1;
        }
    }
    // The listing is made from the assembled tokens, not from the source text, and can be combined
    // with -o. With neither option the tokens are printed as hex words, one per line; with -o
    // alone nothing is printed.
    if (listing) {
        const std::vector<uint32_t> tokens = Tokens(bytes, size);
        std::string disassembly;
        platform::d3d9::shader::DisassembleShader(tokens.data(), tokens.size(), disassembly, nullptr);
        std::fputs(disassembly.c_str(), stdout);
    } else if (!output) {
        for (size_t i = 0; i + 4 <= size; i += 4) {
            const uint32_t t = uint32_t(bytes[i]) | (uint32_t(bytes[i + 1]) << 8) | (uint32_t(bytes[i + 2]) << 16) |
                               (uint32_t(bytes[i + 3]) << 24);
            std::printf("0x%08x\n", t);
        }
    }
    // Both bytes and the token copies above come from this buffer, so it is let go last.
    code->Release();
    return 0;
}
