// Interpreter throughput on a skinned vertex program of 40 instructions:
// four bones through packed indices, normal, lighting, specular and fog.
// Decides whether headless vertex capture is usable in tests.
// goal: 5us for InterpreterSkinnedVertex
#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderInterpreter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

namespace shd = platform::d3d9::shader;

// Measures what one run of the interpreter costs for one vertex. The assembly text is turned into
// tokens, the tokens are loaded into a single interpreter, and the constants and 64 register sets
// are filled, all before timing starts. The timed loop then runs the program on one register set
// after another. Text, constants and inputs depend on each other: the program reads bone rows from
// c[a0 + 11] upwards, and the inputs have to keep those below c250, which the text defines itself.
const char kSkinnedVertex[] =
    "vs_3_0\n"
    "dcl_position v0\n"
    "dcl_normal v1\n"
    "dcl_blendweight v2\n"
    "dcl_blendindices v3\n"
    "dcl_texcoord v4\n"
    "dcl_position o0\n"
    "dcl_texcoord o1.xy\n"
    "dcl_color o2\n"
    "dcl_fog o3.x\n"
    "def c250, 765.006, 1, 0, 32\n"
    "mul r0, v3.zyxw, c250.x\n"
    "mova a0, r0\n"
    "m4x3 r1.xyz, v0, c[a0.x + 11]\n"
    "mul r1.xyz, r1, v2.x\n"
    "m4x3 r2.xyz, v0, c[a0.y + 11]\n"
    "mad r1.xyz, r2, v2.y, r1\n"
    "m4x3 r2.xyz, v0, c[a0.z + 11]\n"
    "mad r1.xyz, r2, v2.z, r1\n"
    "add r3.x, v2.x, v2.y\n"
    "add r3.x, r3.x, v2.z\n"
    "add r3.x, c250.y, -r3.x\n"
    "m4x3 r2.xyz, v0, c[a0.w + 11]\n"
    "mad r1.xyz, r2, r3.x, r1\n"
    "mov r1.w, c250.y\n"
    "m3x3 r4.xyz, v1, c[a0.x + 11]\n"
    "mul r4.xyz, r4, v2.x\n"
    "m3x3 r5.xyz, v1, c[a0.y + 11]\n"
    "mad r4.xyz, r5, v2.y, r4\n"
    "m3x3 r5.xyz, v1, c[a0.z + 11]\n"
    "mad r4.xyz, r5, v2.z, r4\n"
    "m3x3 r5.xyz, v1, c[a0.w + 11]\n"
    "mad r4.xyz, r5, r3.x, r4\n"
    "nrm r6.xyz, r4\n"
    "m4x4 o0, r1, c0\n"
    "dp3 r7.x, r6, c4\n"
    "max r7.x, r7.x, c250.z\n"
    "add r8.xyz, c7, -r1\n"
    "nrm r9.xyz, r8\n"
    "add r8.xyz, r9, c4\n"
    "nrm r9.xyz, r8\n"
    "dp3 r7.y, r6, r9\n"
    "max r7.y, r7.y, c250.z\n"
    "pow r7.z, r7.y, c250.w\n"
    "mul r8, r7.x, c5\n"
    "add r8, r8, c6\n"
    "mad r8, r7.z, c9, r8\n"
    "mov_sat o2, r8\n"
    "dp4 r9.w, r1, c2\n"
    "mad o3.x, r9.w, c10.x, c10.y\n"
    "mov o1.xy, v4\n";

// Each iteration is one vertex, so the reported time is the time a vertex. A text that no longer
// assembles or loads skips the benchmark with the error's message.
void InterpreterSkinnedVertex(benchmark::State& state)
{
    std::vector<uint32_t> tokens;
    shd::ShaderError error;
    if (!shd::AssembleShader(kSkinnedVertex, sizeof kSkinnedVertex, tokens, &error)) {
        state.SkipWithError(shd::FormatShaderError(error).c_str());
        return;
    }
    shd::ShaderInterpreter interpreter;
    if (!interpreter.Load(tokens.data(), tokens.size(), &error)) {
        state.SkipWithError(error.message.c_str());
        return;
    }
    // Covers c0 to c249 and stops short of the program's own c250. The values cycle from -0.5 to
    // 0.62.
    std::vector<float> constants(4 * 250);
    for (size_t i = 0; i < constants.size(); ++i) {
        constants[i] = 0.01f * float(i % 113) - 0.5f;
    }
    interpreter.SetConstants(0, constants.data(), 250);

    // 64 distinct vertices, cycled.
    std::vector<shd::ShaderRegisters> vertices(64);
    for (size_t v = 0; v < vertices.size(); ++v) {
        shd::ShaderRegisters& io = vertices[v];
        for (unsigned c = 0; c < 3; ++c) {
            io.inputs[0][c] = float(v) * 0.1f + float(c);
            io.inputs[1][c] = c == 1 ? 1.0f : 0.0f;
        }
        io.inputs[0][3] = 1.0f;
        // The program derives the fourth weight as 1 minus these three: 1 - 0.875 = 0.125.
        io.inputs[2][0] = 0.5f;
        io.inputs[2][1] = 0.25f;
        io.inputs[2][2] = 0.125f;
        for (unsigned c = 0; c < 4; ++c) {
            // An index stored as a fraction of 255. Multiplying by 765.006 gives three registers a
            // bone plus a trace: the highest index, 74, becomes about 222.002, mova rounds it to
            // 222, and m4x3 reads c233 to c235.
            io.inputs[3][c] = float((v * 3 + c * 17) % 75) / 255.0f;
        }
        io.inputs[4][0] = float(v) / 64.0f;
    }
    size_t next = 0;
    for (auto _ : state) {
        shd::ShaderRegisters& io = vertices[next];
        interpreter.Run(io);
        benchmark::DoNotOptimize(io.outputs[0][0]);
        // The mask wraps 63 to 0 and works only while the vertex count is a power of two.
        next = (next + 1) & 63;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    int executable = 0;
    for (const shd::Instruction& ins : interpreter.GetProgram().instructions) {
        // Adds one for each instruction that is neither a declaration nor a constant definition,
        // 40 for this text.
        executable += ins.opcode != shd::OpDcl && ins.opcode != shd::OpDef;
    }
    state.counters["instructions"] = executable;
}
BENCHMARK(InterpreterSkinnedVertex);

} // namespace
