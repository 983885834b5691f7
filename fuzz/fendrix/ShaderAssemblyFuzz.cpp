// Shader-assembly texts from outside through the reader and all four back
// ends. Every conversion ends within a time bound whatever the text holds,
// and a conversion that reports success has written a whole program.
// fuzz max_len: 8192
#include "fendrix/shaders/FdxAssemblerConversion.h"
#include "fuzz/FuzzSupport.h"

#include <ctime>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool EndsWith(const std::string& text, const char* end)
{
    const std::string tail(end);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool StartsWith(const std::string& text, const char* start)
{
    return text.rfind(start, 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    // The host hands the converters a text that ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Processor time, so that a busy machine does not make a finding.
    const std::clock_t start = std::clock();
    {
        const CFdxAssemblerConversionOGL_ARB_VP10 vp(text.c_str());
        FuzzCheck(!vp.Succeeded() || (StartsWith(vp.GetOutput(), "!!ARBvp1.0 ") && EndsWith(vp.GetOutput(), "END\n")));
    }
    {
        const CFdxAssemblerConversionOGL_ARB_FP10 fp(text.c_str());
        FuzzCheck(!fp.Succeeded() || (StartsWith(fp.GetOutput(), "!!ARBfp1.0 ") &&
                                      EndsWith(fp.GetOutput(), "MOV result.color, R0;\nEND\n")));
    }
    {
        const CFdxAssemblerConversionOGL_VP11 nv(text.c_str());
        FuzzCheck(!nv.Succeeded() || (StartsWith(nv.GetOutput(), "!!VP1.1 ") && EndsWith(nv.GetOutput(), "END\n")));
    }
    const SFdxShaderConstantDef constants[2] = {{10, 1, 2, 3, 4}, {11, -1, 0, 0.5f, 1}};
    for (bool vertex : {true, false}) {
        const CFdxAssemblerConversionOGL_GLSL glsl(text.c_str(), vertex, constants, 2);
        FuzzCheck(!glsl.Succeeded() || EndsWith(glsl.GetOutput(), "}\n"));
        // One statement per instruction: the output stays in proportion to the text.
        FuzzCheck(glsl.GetOutput().size() < 400 + 64 * (size + 1));
    }
    FuzzCheck(double(std::clock() - start) / CLOCKS_PER_SEC < 2.0);
    return 0;
}

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("vs11", std::string("vs_1_1\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\n"
                                  "mov a0.x, v0.x\nmul r0, -c4[a0.x], v0.xyzx\nfrc r1, r0\nexpp r2, r0.x\n"));
    seeds.Add("ps11", std::string("ps_1_1\ntex t0\ndef c1, 0.5, 0.25, 0, 1\nmad r0, c3, v1, -r1.a\n+mul r0, t0, v0\n"));
    seeds.Add("vs20", std::string("vs_2_0\ndcl_position v0\ndcl_texcoord1 v3\nmova a0.x, v0.x\n"
                                  "sincos r0.xy, v0.w, c10, c11\ndst r1, r0, v3\nslt r2, v0, c1\nlog r3.x, r2.y\n"
                                  "lrp r4, r1, r2, r3\nmov oPos, r4\nmov oT0, c5[a0.x]\n"));
    seeds.Add("ps20", std::string("ps_2_0\ndcl t0\ndcl_2d s0\ndcl_cube s1\ntexld r0, t0, s0\ntexld r1, r0, s1\n"
                                  "mul r0, r0, c3\n// comment\nmov oC0, r0\n"));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("instruction and version words");
    dictionary.AddKeywords(kFdxAsmOpcodeTable);
    dictionary.Comment("declaration words");
    dictionary.AddKeywords(kFdxAsmUsageTable);
    dictionary.Comment("output registers");
    dictionary.AddKeywords(kFdxAsmOutputRegisterTable);
}
