// Includes the later members take: the lighting library's light-map term
// and the compressed vertices' tangent frame, each in a program of the
// includes themselves, built by the build tool, against the C++ reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "tests/shaders/ShdReference.h"
#include "tools/shadergen/ShaderGen.h"

using namespace shdtest;

namespace fs = std::filesystem;

TEST(LightMapTerm, MapACapsTheLightsAndMapBIsAddedTwice)
{
    // The directory is cleared before use because a failed assertion leaves the test before the
    // later remove_all, and copy_file reports an error if the target already exists.
    const fs::path dir = fs::temp_directory_path() / "shd_lightmap_term";
    fs::remove_all(dir);
    fs::create_directories(dir / "include");
    // The program names its includes relative to its own directory, so they are copied into the
    // same layout there.
    for (const char* name : {"lighting.inc", "lightbegin.inc", "lightend.inc", "lightmap.inc"}) {
        fs::copy_file(fs::path(SHADER_SOURCE_DIR) / "programs/include" / name, dir / "include" / name);
    }
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before ExpandVariant reads it. The program loads map A into r5 and map B
    // into r6 ahead of lightmap.inc and takes the result from r4.
    std::ofstream(dir / "LightMapCheck.psh") << ".in tex texcoord0\n"
                                                ".out out color0\n"
                                                ".const lights {2 * LIGHTS} table=lights\n"
                                                ".const ambient 2 table=ambient\n"
                                                ".sampler mapa 2d table=mapa\n"
                                                ".sampler mapb 2d table=mapb\n"
                                                "#include \"include/lighting.inc\"\n"
                                                "#for i in 0..LIGHTS - 1\n"
                                                "#include \"include/lightbegin.inc\"\n"
                                                "#include \"include/lightend.inc\"\n"
                                                "#endfor\n"
                                                "texld r5, $tex, $mapa\n"
                                                "texld r6, $tex, $mapb\n"
                                                "#include \"include/lightmap.inc\"\n"
                                                "mov r4.w, $light.y\n"
                                                "mov $out, r4\n";
    shadergen::Family family;
    family.name = "CShdPS_LightMapCheck";
    family.program = "LightMapCheck";
    family.kind = 1;
    family.records = 40;
    family.flags = 127;
    family.models = {0x300};
    // The order here fixes the indices into table below: 0 is lights, 1 ambient, 2 mapa and 3
    // mapb. Reordering the names means changing the SetConstants and Bind calls too.
    family.entries = {"lights", "ambient", "mapa", "mapb"};
    family.queries = {"ambient", "lights"};
    std::string text;
    std::vector<int32_t> table;
    std::vector<uint32_t> tokens;
    shadergen::Error error;
    ASSERT_TRUE(shadergen::ExpandVariant(family, dir.string(), 16, 0x300, text, table, error, &tokens))
        << error.Text();
    // The tokens are in memory by now, so the sources are no longer needed.
    fs::remove_all(dir);
    sh::ShaderInterpreter interpreter;
    sh::ShaderError shaderError;
    ASSERT_TRUE(interpreter.Load(tokens.data(), tokens.size(), &shaderError)) << shaderError.message;

    // A bright light that map A caps on red and green, not on blue; map B
    // adds where its alpha lets it.
    const SPixelInputs in = {{1.0f, 0.5f, -2.0f}, {0.2f, 0.9f, 0.3f}, {2.0f, 8.5f, -12.0f}, {}};
    SLightArrays a;
    a.lights = {{2.0f, 3.0f, -1.0f, 1.0f / 36.0f}, {1.5f, 1.2f, 0.1f, 1.0f}, {0, 0, 0, 1000}, {0, 0, 0, 0}};
    a.ambient[0] = {0.3f, 0.3f, 0.3f, 0};
    a.ambient[1] = {0.3f, 0.3f, 0.3f, 0};
    const CTestTexture mapA(1, 1, {{0.4f, 0.9f, 0.8f, 0.5f}});
    const CTestTexture mapB(1, 1, {{0.2f, 0.1f, 0.6f, 0.25f}});
    // The count is in vectors of four floats, not in floats: four for two lights at two vectors
    // each, read in one run from the array.
    interpreter.SetConstants(unsigned(table[0]), a.lights[0].data(), 4);
    interpreter.SetConstants(unsigned(table[1]), a.ambient[0].data(), 2);
    sh::TextureSamplers samplers;
    samplers.Bind(unsigned(table[2]), &mapA, Settings(sh::TextureFilter::Point));
    samplers.Bind(unsigned(table[3]), &mapB, Settings(sh::TextureFilter::Point));
    interpreter.SetSampler(&samplers);
    sh::ShaderRegisters io;
    float* tex = interpreter.Input(io, sh::UsageTexCoord, 0);
    ASSERT_TRUE(tex);
    tex[0] = tex[1] = 0.5f;
    // The program text declares only texture coordinate set 0. Sets 1 to 3 come from the includes,
    // and the null check stops the test if one is missing.
    float* wpos = interpreter.Input(io, sh::UsageTexCoord, 1);
    float* wnormal = interpreter.Input(io, sh::UsageTexCoord, 2);
    float* eye = interpreter.Input(io, sh::UsageTexCoord, 3);
    ASSERT_TRUE(wpos && wnormal && eye);
    for (int c = 0; c < 3; ++c) {
        wpos[c] = in.world[size_t(c)];
        wnormal[c] = in.normal[size_t(c)];
        eye[c] = in.eye[size_t(c)];
    }
    interpreter.Run(io);
    const SLightSums sums = Lighting(a, in, false, false);
    // The maps are single texels read with point sampling, so the reference can take their values
    // directly.
    const Vec3 expected = LightMapTerm(sums.diffuse, {0.4f, 0.9f, 0.8f, 0.5f}, {0.2f, 0.1f, 0.6f, 0.25f});
    ExpectClose({io.color[0], io.color[1], io.color[2], io.color[3]}, {expected[0], expected[1], expected[2], 1.0f},
                "term");
    // Red and green are capped by map A, blue by the lights.
    EXPECT_GT(sums.diffuse[0], 0.2f);
    // The bounds are map A's colour times its alpha, 0.4 * 0.5 = 0.2 for red and 0.8 * 0.5 = 0.4
    // for blue. If the light data changed so that red was no longer above its cap or blue no
    // longer below, one side of the cap would go untested.
    EXPECT_LT(sums.diffuse[2], 0.4f);
}

TEST(CompressedVertices, TheFrameDecodesFromItsThreeColours)
{
    // For the tangent-space members: normal, tangent and binormal of a
    // compressed vertex as the include leaves them.
    const fs::path dir = fs::temp_directory_path() / "shd_compressed_frame";
    fs::remove_all(dir);
    fs::create_directories(dir / "include");
    fs::copy_file(fs::path(SHADER_SOURCE_DIR) / "programs/include/compressed.inc", dir / "include/compressed.inc");
    // TANGENT_FRAME has to be set before the include is read, since the include acts on it. The
    // last lines copy the registers the include leaves, r10, r4 and r5, to outputs where the test
    // can read them.
    std::ofstream(dir / "FrameCheck.vsh") << ".in pos position0\n"
                                             ".out hpos position0\n"
                                             "#set TANGENT_FRAME\n"
                                             "#include \"include/compressed.inc\"\n"
                                             ".out n texcoord2\n"
                                             ".out t texcoord5\n"
                                             ".out b texcoord6\n"
                                             "mov $hpos, $pos\n"
                                             "mov $n.xyz, r10\n"
                                             "mov $t.xyz, r4\n"
                                             "mov $b.xyz, r5\n";
    shadergen::Family family;
    family.name = "CShdVS_FrameCheck";
    family.program = "FrameCheck";
    family.kind = 0;
    family.records = 1;
    family.models = {0x300};
    family.entries = {"uvtransforms"};
    std::string text;
    std::vector<int32_t> table;
    std::vector<uint32_t> tokens;
    shadergen::Error error;
    ASSERT_TRUE(shadergen::ExpandVariant(family, dir.string(), 0, 0x300, text, table, error, &tokens)) << error.Text();
    fs::remove_all(dir);
    sh::ShaderInterpreter interpreter;
    sh::ShaderError shaderError;
    ASSERT_TRUE(interpreter.Load(tokens.data(), tokens.size(), &shaderError)) << shaderError.message;
    // Each vector is a scale in x, y and an offset in z, w, one for each of the two input
    // coordinate sets.
    const Vec4 transforms[2] = {{0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.0f, 0.5f}};
    interpreter.SetConstants(unsigned(table[0]), transforms[0].data(), 2);
    sh::ShaderRegisters io;
    const struct {
        uint8_t usage;
        unsigned index;
        Vec4 value;
    } inputs[] = {{sh::UsagePosition, 0, {1, 2, 3, 1}},        {sh::UsageColor, 0, {0.8f, 0.5f, 0.1f, 1}},
                  {sh::UsageColor, 1, {0.5f, 1.0f, 0.25f, 1}}, {sh::UsageBlendWeight, 1, {0.0f, 0.5f, 0.6f, 1}},
                  {sh::UsageTexCoord, 0, {-1, 0.5f, 0, 1}},    {sh::UsageTexCoord, 1, {1, -0.5f, 0, 1}}};
    for (const auto& in : inputs) {
        float* v = interpreter.Input(io, in.usage, in.index);
        ASSERT_TRUE(v);
        // 16 bytes are the four floats of one register.
        std::memcpy(v, in.value.data(), 16);
    }
    interpreter.Run(io);
    // The program writes only x, y and z of these outputs, so w is set to 0 here instead of being
    // read.
    auto out = [&](unsigned index) {
        const float* v = interpreter.Output(io, sh::UsageTexCoord, index);
        return Vec4{v[0], v[1], v[2], 0};
    };
    // Each component unpacks as c * 2 - 1: the colour 0.8, 0.5, 0.1 gives 0.6, 0, -0.8. The
    // expected tangent is longer than 1, so the include must not normalise it.
    ExpectClose(out(2), {0.6f, 0.0f, -0.8f, 0}, "normal");
    ExpectClose(out(5), {0.0f, 1.0f, -0.5f, 0}, "tangent");
    ExpectClose(out(6), {-1.0f, 0.0f, 0.2f, 0}, "binormal");
    const float* tex = interpreter.Output(io, sh::UsageTexCoord, 0);
    // Both coordinate sets are packed into one output: -1 * 0.5 + 0.5 = 0 and 0.5 * 0.5 + 0.5 =
    // 0.75 from set 0, then 1 * 0.25 + 0 = 0.25 and -0.5 * 0.25 + 0.5 = 0.375 from set 1.
    ExpectClose({tex[0], tex[1], tex[2], tex[3]}, {0.0f, 0.75f, 0.25f, 0.375f}, "coordinates");
}
