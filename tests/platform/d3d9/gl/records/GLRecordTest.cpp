// Every record of the generated shader families, translated to GLSL:
// checked by glslangValidator and linked by the driver in a pairing with a
// companion program that writes (or reads) what the record needs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/DspInflatedData.h"
#include "platform/d3d9/backends/gl/GLTranslator.h"
#include "platform/d3d9/shader/ShaderValidator.h"
#include "shaders/DspGeneratedShader.h"
#include "shaders/ShdManifest.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"

namespace {

namespace sh = platform::d3d9::shader;

// One shader of a family: `tokens` is the raw bytecode for the device, `program` its decoded form
// for the translator, and `name` joins family and record index, as in "Family#3", for failure
// messages.
struct Record {
    std::string name;
    std::vector<uint32_t> tokens;
    sh::Program program;
};

// The distinct token streams of every family's records.
std::vector<Record> DistinctRecords()
{
    std::vector<Record> records;
    // Whole token streams serve as keys. The first record with a given stream lends its name to
    // the result and later copies are skipped.
    std::set<std::vector<uint32_t>> seen;
    for (uint32_t f = 0; f < gShdFamilyCount; ++f) {
        std::unique_ptr<CDspGeneratedShader> family(ShdCreateFamily(gShdFamilies[f].name));
        // A family, record or stream that cannot be made, inflated or validated is reported and
        // passed over, so one bad entry does not hide the others.
        if (!family) {
            ADD_FAILURE() << gShdFamilies[f].name;
            continue;
        }
        SDspBytecodeRecord record;
        for (uint32_t r = 0; family->GetBytecodeRecord(r, record); ++r) {
            CDspInflatedData data(record.data, record.compressedSize, record.size);
            if (!data.IsValid()) {
                ADD_FAILURE() << gShdFamilies[f].name << " record " << r << " does not inflate";
                continue;
            }
            Record out;
            out.name = std::string(gShdFamilies[f].name) + "#" + std::to_string(r);
            out.tokens.resize(data.GetSize() / 4);
            for (size_t i = 0; i < out.tokens.size(); ++i) {
                const uint8_t* p = data.GetData() + 4 * i;
                out.tokens[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            }
            // Inserted before validation, so a faulty stream shared by several records is reported
            // once.
            if (!seen.insert(out.tokens).second) {
                continue;
            }
            sh::ShaderError error;
            if (!sh::ValidateShader(out.tokens.data(), out.tokens.size(), &out.program, &error)) {
                ADD_FAILURE() << out.name << ": " << error.message;
                continue;
            }
            records.push_back(std::move(out));
        }
    }
    return records;
}

// Usages that have no name are declared as texcoord, which keeps the assembly text well formed.
std::string UsageText(uint8_t usage) { return sh::UsageName(usage) ? sh::UsageName(usage) : "texcoord"; }

// A vertex program of the pixel record's model writing every input it reads.
std::string VertexCompanion(const sh::Program& pixel)
{
    // Model 3 declares its outputs itself, including the position in o0, while model 2 has fixed
    // output registers such as oPos. Declarations and instructions are collected in separate
    // strings because the declarations have to come first.
    std::string text = pixel.major == 3 ? "vs_3_0\ndcl_position v0\ndcl_position o0\n" : "vs_2_0\ndcl_position v0\n";
    std::string body = pixel.major == 3 ? "mov o0, v0\n" : "mov oPos, v0\n";
    // o0 is taken by the position, so the other model 3 outputs start at o1.
    unsigned next = 1;
    for (const sh::Instruction& ins : pixel.instructions) {
        // Only declarations of inputs matter here. A sampler is declared with the same opcode but
        // receives nothing from the vertex program.
        if (ins.opcode != sh::OpDcl || ins.dest.type == sh::RegSampler) {
            continue;
        }
        if (pixel.major == 2) {
            // In model 2 the register number links the stages: a pixel program's t3 is fed by oT3
            // and its v1 by oD1.
            const std::string reg = (ins.dest.type == sh::RegTexture ? "oT" : "oD") + std::to_string(ins.dest.index);
            body += "mov " + reg + ", v0\n";
        } else {
            // In model 3 usage and index link the stages, not the register number. A pixel input
            // declared as dcl_texcoord2 v0 is fed by dcl_texcoord2 o1 if it is the first one
            // found.
            const std::string reg = "o" + std::to_string(next++);
            text += "dcl_" + UsageText(ins.usage) + std::to_string(ins.usageIndex) + " " + reg + "\n";
            body += "mov " + reg + ", v0\n";
        }
    }
    return text + body;
}

// Writes a constant colour and reads no inputs, so it fits whatever the vertex record outputs. The
// major version follows the record, because Direct3D 9 does not mix model 3 with an older model in
// one pairing.
std::string PixelCompanion(const sh::Program& vertex)
{
    return vertex.major == 3 ? "ps_3_0\nmov oC0, c0\n" : "ps_2_0\nmov oC0, c0\n";
}

// True only when the text both assembles and validates. `tokens` then holds the bytecode for the
// device and `program` the decoded form for the translator.
bool Assemble(const std::string& text, std::vector<uint32_t>& tokens, sh::Program& program)
{
    sh::ShaderError error;
    if (!sh::AssembleShader(text.c_str(), text.size(), tokens, &error)) {
        ADD_FAILURE() << text << sh::FormatShaderError(error);
        return false;
    }
    return sh::ValidateShader(tokens.data(), tokens.size(), &program, &error);
}

// `vertex` and `pixel` are the bytecode of a complete pairing, one of them the record and the
// other its companion. `source` is the GLSL made from both together.
struct Pair {
    std::string name;
    std::vector<uint32_t> vertex, pixel;
    platform::d3d9::GLProgramSource source;
};

// Builds a pairing for each distinct record. The measured time covers everything in the loop, with
// inflating, validating and assembling the companions, not just the translation.
std::vector<Pair> TranslatedPairs(double& milliseconds)
{
    std::vector<Pair> pairs;
    const auto start = std::chrono::steady_clock::now();
    for (Record& r : DistinctRecords()) {
        Pair pair;
        pair.name = r.name;
        sh::Program companion;
        std::vector<uint32_t> tokens;
        const bool vertex = r.program.IsVertex();
        if (!Assemble(vertex ? PixelCompanion(r.program) : VertexCompanion(r.program), tokens, companion)) {
            continue;
        }
        std::string error;
        std::vector<std::string> warnings;
        // The vertex program is the first argument and the pixel program the second, so the record
        // changes places with its companion depending on its kind.
        const bool ok = vertex ? platform::d3d9::TranslateGLProgram(r.program, companion, pair.source, &warnings, &error)
                               : platform::d3d9::TranslateGLProgram(companion, r.program, pair.source, &warnings,
                                                                    &error);
        // Fatal assertions need a function returning void, so these only record the failure and
        // the pair is still added to the result.
        EXPECT_TRUE(ok) << r.name << ": " << error;
        EXPECT_TRUE(warnings.empty()) << r.name << ": " << (warnings.empty() ? "" : warnings[0]);
        pair.vertex = vertex ? r.tokens : tokens;
        pair.pixel = vertex ? tokens : r.tokens;
        pairs.push_back(std::move(pair));
    }
    milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return pairs;
}

TEST(GLRecordTest, EveryRecordTranslatesAndPassesGlslang)
{
    // The shell reports a missing tool with a non-zero status. That fails the test in CI, where
    // the tool is expected, and merely skips it elsewhere.
    if (std::system("glslangValidator --version > /dev/null 2>&1") != 0) {
        if (gltest::InCi()) {
            FAIL() << "glslangValidator is missing";
        }
        GTEST_SKIP() << "glslangValidator is missing (glslang-tools)";
    }
    double translating = 0;
    const std::vector<Pair> pairs = TranslatedPairs(translating);
    // Guards against a pass with nothing checked, should the family table come out empty or nearly
    // so.
    ASSERT_GT(pairs.size(), 50u);
    // The process id keeps test processes running side by side out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dunmarch_glsl_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // One validator run per batch: its start-up costs more than a program.
    const auto start = std::chrono::steady_clock::now();
    constexpr size_t kBatch = 200;
    // With 450 pairs the runs would cover 200, 200 and 50 pairs; std::min cuts the last one short.
    // Files are named by the index in the whole list, so batches do not overwrite each other's.
    for (size_t first = 0; first < pairs.size(); first += kBatch) {
        std::string command = "cd " + folder.string() + " && glslangValidator";
        for (size_t i = first; i < std::min(pairs.size(), first + kBatch); ++i) {
            const std::string base = "p" + std::to_string(i);
            // The temporary streams are destroyed at the end of their statements, which flushes
            // and closes the files before the validator reads them.
            std::ofstream(folder / (base + ".vert")) << platform::d3d9::GLVertexText(pairs[i].source);
            std::ofstream(folder / (base + ".frag")) << platform::d3d9::GLPixelText(pairs[i].source);
            command += " " + base + ".vert " + base + ".frag";
        }
        command += " > out.txt 2>&1";
        const int status = std::system(command.c_str());
        if (status != 0) {
            std::ifstream in(folder / "out.txt");
            // The output names the refused files, and the number in pN is the index of the pair.
            // Only the first 4000 characters are shown, to keep the message readable.
            const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ADD_FAILURE() << "glslangValidator refused a program of pairs " << first << " on:\n"
                          << output.substr(0, 4000);
        }
    }
    const double validating =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Failures above are recorded without leaving the test, so the folder is removed after a
    // refusal too.
    std::filesystem::remove_all(folder);
    std::printf("%zu distinct records translated in %.1f ms, validated in %.1f ms\n", pairs.size(), translating,
                validating);
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F to share a suite name.
class GLRecordLinkTest : public gltest::GLDeviceTest {};

TEST_F(GLRecordLinkTest, EveryRecordLinksAndDrawsInAPairing)
{
    GL_REQUIRE_CONTEXT(made);
    double translating = 0;
    const std::vector<Pair> pairs = TranslatedPairs(translating);
    ASSERT_GT(pairs.size(), 50u);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    Keep(decl);
    const float point[4] = {0, 0, 0.5f, 1};
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof point, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    Keep(vb);
    void* memory = nullptr;
    vb->Lock(0, 0, &memory, 0);
    std::memcpy(memory, point, sizeof point);
    vb->Unlock();
    device->SetVertexDeclaration(decl);
    device->SetStreamSource(0, vb, 0, sizeof point);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (const Pair& pair : pairs) {
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        // No length is passed: the device finds the end of the shader by the end token in the
        // stream.
        ASSERT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(pair.vertex.data()), &vs), D3D_OK)
            << pair.name;
        ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(pair.pixel.data()), &ps), D3D_OK)
            << pair.name;
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        // One point in the middle of the viewport is enough to make the backend use the pairing.
        EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK) << pair.name;
        const platform::d3d9::GLBackendStats stats =
            platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device));
        EXPECT_EQ(stats.refusedDraws, 0u) << pair.name;
        // The counter is not reset between pairs, so after one refusal the check would fail for
        // the following pairs as well, whatever their own result.
        if (stats.refusedDraws) {
            break;
        }
        // Unbound first so that the device gives up its references, then released, so shaders do
        // not pile up over the run.
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        vs->Release();
        ps->Release();
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const platform::d3d9::GLBackendStats stats = platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device));
    // Each pair contains a record with a token stream of its own, so one linked program per pair
    // is expected, even where companions are alike.
    EXPECT_EQ(stats.programsLinked, pairs.size());
    const double linking = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu pairs translated and linked in %.1f ms\n", pairs.size(), linking);
}

}  // namespace
