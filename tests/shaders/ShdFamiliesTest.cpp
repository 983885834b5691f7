/*
 * Checks the generated shader families in three ways: their metadata against a hand-typed table,
 * their bytecode against the validator and the recorded constant layout, and the behaviour of
 * placeholder programs in the interpreter. The tests walk gShdFamilies by index, create the family
 * object by name and fetch its records until the index runs out. Each record is inflated to tokens
 * before it is validated or run. Families still marked as placeholders are executed, or skipped
 * when none is left, and finally listed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "platform/d3d9/shader/ShaderValidator.h"
#include "shaders/ShdManifest.h"
#include "tests/shaders/ShdTestSupport.h"

using namespace shdtest;
namespace sh = platform::d3d9::shader;

namespace {

// One row per family. Kind is 0 for vertex and 1 for pixel, flags is the mask of supported bits,
// and records counts every flag word once per model. The count cannot be worked out from the mask
// alone: mask 127 appears here with 20, 40 and 80 records. Models and queries are compared as
// whole strings, so their order and separators matter.
struct SExpected {
    const char* name;
    uint32_t kind;
    uint32_t records;
    uint32_t flags;
    const char* models;
    const char* queries;
};

// The family table of the renderer's design, typed out.
const SExpected kExpected[] = {
    {"CShdVS_Standard", 0, 12, 15, "3.0", "bones,fog,shadow"},
    {"CShdPS_Standard", 1, 40, 127, "3.0", "ambient,lights"},
    {"CShdVS_SingleColor", 0, 12, 15, "3.0", "bones"},
    {"CShdPS_SingleColor", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdVS_MonoColor", 0, 24, 15, "2.0/3.0", "bones,fog"},
    {"CShdPS_MonoColor", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_VertexColor", 0, 24, 15, "2.0/3.0", "bones"},
    {"CShdPS_VertexColor", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_Textured", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_Textured", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_HeatHaze", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_Perturpation", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_TangentNormalLayered", 0, 24, 31, "3.0", "bones,fog"},
    {"CShdPS_TangentNormal", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdPS_TangentNormalLayered", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdPS_TangentNormalSpecular", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdPS_TangentNormalSpecularLayered", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdVS_Skin", 0, 24, 31, "3.0", "bones,fog"},
    {"CShdPS_Skin", 1, 40, 127, "3.0", "ambient,lights"},
    {"CShdPS_SkinTinted", 1, 40, 127, "3.0", "ambient,lights"},
    {"CShdVS_OverlayFX", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_OverlayFX", 1, 8, 96, "2.0/3.0", ""},
    {"CShdVS_Glow", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_Glow", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_Alpha", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_GlowBlur", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_AddToScreen", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_Blur", 0, 1, 0, "3.0", ""},
    {"CShdPS_Blur", 1, 2, 32, "3.0", ""},
    {"CShdPS_BlurCopy", 1, 4, 96, "3.0", ""},
    {"CShdVS_ColorMatrix", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_ColorMatrix", 1, 4, 96, "3.0", ""},
    {"CShdVS_Slide", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_Slide", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_GammaRamp", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_GammaRamp", 1, 8, 96, "2.0/3.0", ""},
    {"CShdVS_ShowMip", 0, 12, 15, "3.0", "bones,fog"},
    {"CShdPS_ShowMip", 1, 40, 127, "3.0", ""},
    {"CShdVS_DiffuseSpecular", 0, 12, 15, "3.0", "bones,fog"},
    {"CShdPS_DiffuseSpecular", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdPS_DiffuseSpecularOverlay", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdPS_DiffuseSpecularReflection", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdPS_DiffuseSpecularReflectionOverlay", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdVS_TransparentDiffuseMonoColor", 0, 24, 15, "2.0/3.0", "bones,fog"},
    {"CShdPS_TransparentDiffuseMonoColor", 1, 8, 96, "2.0/3.0", ""},
    {"CShdVS_MPDiffuseSpecular", 0, 24, 15, "2.0/3.0", "bones,fog"},
    {"CShdPS_MPDiffuse", 1, 4, 32, "2.0/3.0", "ambient,lights"},
    {"CShdPS_MPDiffuseSpecular", 1, 4, 32, "2.0/3.0", "ambient,lights"},
    {"CShdPS_MPDiffuseSpecularAlpha", 1, 4, 32, "2.0/3.0", "ambient,lights"},
    {"CShdPS_MPDiffuseBlended", 1, 4, 32, "2.0/3.0", "ambient,lights"},
    {"CShdPS_MPDiffuseSpecularFade", 1, 4, 32, "2.0/3.0", "ambient,lights"},
    {"CShdVS_MPDiffuseUnshaded", 0, 24, 15, "2.0/3.0", "bones,fog"},
    {"CShdPS_MPDiffuseUnshaded", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_MPDiffuseUnshadedLayered", 0, 24, 15, "2.0/3.0", "bones,fog"},
    {"CShdPS_MPDiffuseUnshadedLayered", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_MPDiffuseUnshadedLayeredBlended", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_MPDiffuseUnshadedSpecularLayered", 0, 24, 15, "2.0/3.0", "bones,fog"},
    {"CShdPS_MPDiffuseUnshadedSpecularLayered", 1, 4, 32, "2.0/3.0", "lights"},
    {"CShdVS_Translucent", 0, 12, 15, "3.0", "bones,fog"},
    {"CShdVS_TranslucentTN", 0, 12, 15, "3.0", "bones,fog"},
    {"CShdPS_Translucent2D", 1, 40, 127, "3.0", "lights,spots"},
    {"CShdPS_TranslucentCube", 1, 40, 127, "3.0", "lights,spots"},
    {"CShdPS_TranslucentReflCubeRefr2D", 1, 40, 127, "3.0", "lights,spots"},
    {"CShdPS_Translucent2DTN", 1, 40, 127, "3.0", "lights,spots"},
    {"CShdPS_TranslucentCubeTN", 1, 40, 127, "3.0", "lights,spots"},
    {"CShdPS_TranslucentReflCubeRefr2DTN", 1, 40, 127, "3.0", "lights,spots"},
    {"CShdVS_MultiFunctional", 0, 12, 15, "3.0", "bones,fog"},
    {"CShdPS_MultiFunctional", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdVS_TransparentNormal", 0, 24, 31, "3.0", "bones,fog"},
    {"CShdPS_TransparentNormal", 1, 40, 127, "3.0", "ambient,lights,spots"},
    {"CShdVS_SpecularObjectNormal", 0, 12, 15, "3.0", "bones,fog"},
    {"CShdPS_SpecularObjectNormalAO", 1, 20, 127, "3.0", "ambient,lights"},
    {"CShdPS_SpecularObjectNormalAOLacquer", 1, 20, 127, "3.0", "ambient,lights"},
    {"CShdVS_SpecularTangentNormals", 0, 12, 15, "3.0", "bones,fog"},
    {"CShdPS_SpecularTangentNormalsAO", 1, 20, 127, "3.0", ""},
    {"CShdVS_Ghostly", 0, 24, 31, "3.0", "bones"},
    {"CShdPS_Ghostly", 1, 4, 96, "3.0", ""},
    {"CShdVS_WaterSpecularNormalReflection", 0, 24, 31, "3.0", "fog"},
    {"CShdVS_WaterSpecularNormalReflectionPosVertex", 0, 24, 31, "3.0", "fog"},
    {"CShdPS_WaterSpecularNormalReflection", 1, 4, 96, "3.0", ""},
    {"CShdVS_WaterMask", 0, 1, 0, "3.0", ""},
    {"CShdVS_WaterMaskPosVertex", 0, 1, 0, "3.0", ""},
    {"CShdPS_WaterMask", 1, 2, 32, "3.0", ""},
    {"CShdVS_ShadowVolume", 0, 4, 12, "3.0", ""},
    {"CShdVS_ShadowVolumeClipNear", 0, 4, 12, "3.0", ""},
    {"CShdPS_ShadowVolume", 1, 2, 32, "3.0", ""},
    {"CShdVS_ShadowScreenQuad", 0, 4, 12, "3.0", ""},
    {"CShdPS_ShadowScreenQuad", 1, 2, 32, "3.0", ""},
    {"CShdVS_ShadowCaster", 0, 24, 15, "2.0/3.0", "bones"},
    {"CShdPS_ShadowCaster", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_TextureQuad_Standard", 0, 2, 0, "2.0/3.0", ""},
    {"CShdVS_TextureQuad_MonoColor", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_TextureQuad_Standard", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_TextureQuad_MonoColor", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_Font", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_Font", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_Line", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_Line", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_TextureQuad3D_Standard", 0, 2, 0, "2.0/3.0", ""},
    {"CShdVS_TextureQuad3D_MonoColor", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_TextureQuad3D_Standard", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_TextureQuad3D_MonoColor", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_TextureQuad3D_Trans", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_FogOfWar", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_FogOfWar", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_Blended", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_WorldCursor", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_WorldCursor", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_CurveDisplay", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_CurveDisplay", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_Aiming", 0, 1, 0, "3.0", ""},
    {"CShdPS_Aiming", 1, 2, 32, "3.0", ""},
    {"CShdVS_ArrowDisplay", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_ArrowDisplay", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_VideoQuad", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_VideoQuad", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_YUVQuad", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_YUVQuad", 1, 80, 127, "2.0/3.0", ""},
    {"CShdVS_RGBQuad", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_RGBQuad", 1, 80, 127, "2.0/3.0", ""},
    {"CShdVS_BakeColor", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_BakeColor", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_BakeSingleLayerColor", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_BakeNormal", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_BakeNormal", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_BakeEdgeDilation", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_BakeEdgeDilation", 1, 4, 32, "2.0/3.0", ""},
    {"CShdVS_BakeOverlayColor", 0, 2, 0, "2.0/3.0", ""},
    {"CShdVS_BakeOverlayNormal", 0, 2, 0, "2.0/3.0", ""},
    {"CShdPS_BakeOverlayColor", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_BakeOverlayNormal", 1, 4, 32, "2.0/3.0", ""},
    {"CShdPS_BakeOverlayDirectLightScale", 1, 4, 32, "2.0/3.0", ""},

    {"CShdVS_VolumeFXColorMaterialVS", 0, 4, 12, "3.0", "fog"},
    {"CShdPS_VolumeFXColorMaterialPS", 1, 40, 127, "3.0", ""},
    {"CShdVS_VolumeFXTexture2DMaterialVS", 0, 4, 12, "3.0", "fog"},
    {"CShdPS_VolumeFXTexture2DMaterialPS", 1, 40, 127, "3.0", ""},
    {"CShdVS_PGRFinal", 0, 4, 12, "3.0", "fog"},
    {"CShdPS_PGRFinal", 1, 40, 127, "3.0", "ambient,lights,spots"},
};

// Exact, case-sensitive match on the full name; null when the table has no such family.
const SShdFamilyInfo* Find(const std::string& name)
{
    for (uint32_t i = 0; i < gShdFamilyCount; ++i) {
        if (name == gShdFamilies[i].name) {
            return &gShdFamilies[i];
        }
    }
    return nullptr;
}

}  // namespace

TEST(ShaderFamilies, TheManifestMatchesTheFamilyTable)
{
    // The loop below only looks up names listed here, so this comparison is what notices a family
    // that was added to the manifest but not to the table.
    EXPECT_EQ(gShdFamilyCount, std::size(kExpected));
    uint32_t records = 0;
    for (const SExpected& e : kExpected) {
        SCOPED_TRACE(e.name);
        const SShdFamilyInfo* f = Find(e.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, e.kind);
        EXPECT_EQ(f->records, e.records);
        EXPECT_EQ(f->flags, e.flags);
        EXPECT_STREQ(f->models, e.models);
        EXPECT_STREQ(f->queries, e.queries);
        // Summed from the manifest, not from the typed rows. As an example of the total below, the
        // video quads give 2 + 4 for video, 2 + 80 for YUV and 2 + 80 for RGB, which is 170. A new
        // family has to be added to that sum as well as to the table.
        records += f->records;
    }
    // The volume fog families add 88, the terrain draw 44, the video quads 170,
    // the fog of war 10, the order previews 21.
    EXPECT_EQ(records, 1575u + 88u + 44u + 170u + 10u + 21u);
}

TEST(ShaderFamilies, EveryRecordInflatesValidatesAndNamesItsModel)
{
    // Maps each inflated stream to the first data pointer seen for it. It lives outside the family
    // loop so that sharing is checked across families, not just within one.
    std::map<std::vector<uint32_t>, const uint8_t*> streams;
    for (uint32_t i = 0; i < gShdFamilyCount; ++i) {
        const SShdFamilyInfo& info = gShdFamilies[i];
        SCOPED_TRACE(info.name);
        // The factory hands back a raw pointer that the caller owns.
        std::unique_ptr<CDspGeneratedShader> family(ShdCreateFamily(info.name));
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(family->GetRecordCount(), info.records);
        EXPECT_EQ(family->GetSupportedFlags(), info.flags);
        EXPECT_EQ(family->GetKind(), info.kind);
        SDspBytecodeRecord record;
        // Valid indices end at records - 1. Other tests here loop until this call returns false,
        // so the refusal is also what ends them.
        EXPECT_FALSE(family->GetBytecodeRecord(info.records, record));
        std::map<uint32_t, int> perWord;
        for (uint32_t r = 0; r < info.records; ++r) {
            ASSERT_TRUE(family->GetBytecodeRecord(r, record));
            SCOPED_TRACE(r);
            // No record may use a bit outside the family's mask; with mask 15, a word of 16 would
            // fail.
            EXPECT_EQ(record.flags & ~info.flags, 0u);
            // Fitting the mask is not enough, since some combinations of supported bits are not
            // variants. The lookup for the family's kind has to give an index of zero or more.
            EXPECT_GE(info.kind == 0 ? DspVertexVariant(record.flags) : DspPixelVariant(record.flags), 0);
            ++perWord[record.flags];
            const std::vector<uint32_t> tokens = Inflate(record);
            // The recorded size is that of the inflated stream in bytes, and a token is four
            // bytes. A mismatch stops the test, because the lines below depend on the tokens.
            ASSERT_EQ(tokens.size() * 4, record.size);
            // A Direct3D 9 stream opens with a version token whose high half tells vertex from
            // pixel and whose low half is the model. A pixel record of model 0x300 must start with
            // 0xFFFF0300.
            const uint32_t version = (info.kind == 0 ? 0xFFFE0000u : 0xFFFF0000u) | record.model;
            EXPECT_EQ(tokens[0], version);
            sh::Program program;
            sh::ShaderError error;
            // Besides giving a verdict, validation fills program, which the constant table check
            // below needs.
            EXPECT_TRUE(sh::ValidateShader(tokens.data(), tokens.size(), &program, &error)) << error.message;
            // Equal streams are shared.
            const auto found = streams.emplace(tokens, record.data);
            // emplace leaves an existing entry alone, so for a repeated stream this compares the
            // earlier record's pointer with the current one. Two copies of the same bytecode at
            // different addresses fail here.
            EXPECT_EQ(found.first->second, record.data);
            // The program reads what its table and fixed blocks give it, and
            // every table entry is the start of a block it reads or a
            // sampler it samples.
            const int32_t* table = family->GetConstantTable(r);
            ASSERT_NE(table, nullptr);
            // The check data is a parallel array indexed by family and then record, so it must
            // stay in the same order as gShdFamilies.
            const SShdRecordCheck& check = gShdRecordChecks[i][r];
            sh::ConstantTable blocks;
            // Ranges are stored flat, three integers per block: the first register leads and the
            // must-be-read flag closes the triple. Block 2, for instance, sits at indices 6 to 8.
            for (uint32_t k = 0; k < check.rangeCount; ++k) {
                blocks.ranges.push_back({unsigned(check.ranges[3 * k]), unsigned(check.ranges[3 * k + 1]),
                                         check.ranges[3 * k + 2] != 0});
            }
            blocks.samplers.assign(check.samplers, check.samplers + check.samplerCount);
            EXPECT_TRUE(sh::CheckConstantTable(program, blocks, &error)) << error.message;
            // Counts names in a comma-separated list as commas plus one, so "ambient,lights" gives
            // 2. The empty list needs its own case because it would otherwise count as one entry.
            const size_t entries = std::string(info.entries).empty()
                                       ? 0
                                       : size_t(std::count(info.entries, info.entries + std::strlen(info.entries), ',')) + 1;
            for (size_t e = 0; e < entries; ++e) {
                // A negative value means the entry has no register in this record, so there is
                // nothing to match.
                if (table[e] < 0) {
                    continue;
                }
                // The value may be a sampler number or the first register of a block. Blocks that
                // are not marked must-be-read do not count, so an entry cannot point at something
                // the program is free to ignore. This bool hides the emplace result of the same
                // name from the outer scope.
                bool found = std::find(blocks.samplers.begin(), blocks.samplers.end(), table[e]) != blocks.samplers.end();
                for (const sh::ConstantRange& range : blocks.ranges) {
                    found = found || (range.mustBeRead && int32_t(range.first) == table[e]);
                }
                EXPECT_TRUE(found) << "entry " << e << " = " << table[e];
            }
        }
        // Each word once per model.
        const size_t models = std::strlen(info.models) > 3 ? 2 : 1;
        // Catches duplicate and missing variants that the plain record count would let through. A
        // family with 24 records over two models must show 12 words, each counted twice.
        for (const auto& [word, count] : perWord) {
            EXPECT_EQ(size_t(count), models) << word;
        }
    }
}

TEST(ShaderFamilies, VertexFamiliesOfMaskFifteenCarryTwelveWordsPerModel)
{
    for (uint32_t i = 0; i < gShdFamilyCount; ++i) {
        const SShdFamilyInfo& info = gShdFamilies[i];
        if (info.kind != 0 || info.flags != 15) {
            continue;
        }
        SCOPED_TRACE(info.name);
        std::unique_ptr<CDspGeneratedShader> family(ShdCreateFamily(info.name));
        // Words are grouped by model, as a set, so a repeated word cannot make up for a missing
        // one.
        std::map<uint16_t, std::set<uint32_t>> words;
        SDspBytecodeRecord record;
        for (uint32_t r = 0; family->GetBytecodeRecord(r, record); ++r) {
            // The two lowest bits exclude each other. Four bits give 16 words, and the 4 with both
            // low bits set drop out, which leaves the 12 expected below.
            EXPECT_NE(record.flags & 3u, 3u);
            words[record.model].insert(record.flags);
        }
        for (const auto& [model, set] : words) {
            EXPECT_EQ(set.size(), 12u) << model;
        }
    }
}

// The first family of a kind still drawing its placeholder.
const char* PlaceholderFamily(const char* prefix)
{
    for (uint32_t i = 0; i < gShdFamilyCount; ++i) {
        // rfind with position 0 can only match at the start, so this is a prefix test. The prefix
        // selects the kind, since names begin with CShdVS_ or CShdPS_.
        if (gShdFamilies[i].placeholder && std::string(gShdFamilies[i].name).rfind(prefix, 0) == 0) {
            return gShdFamilies[i].name;
        }
    }
    return nullptr;
}

TEST(ShaderFamilies, APlaceholderPixelProgramAnswersMagenta)
{
    const char* name = PlaceholderFamily("CShdPS_");
    if (!name) {
        // The skip returns from the test, so the null name never reaches the factory. Once no
        // pixel family is a placeholder, this is the normal outcome.
        GTEST_SKIP() << "every pixel family has its program";
    }
    std::unique_ptr<CDspGeneratedShader> family(ShdCreateFamily(name));
    ASSERT_NE(family, nullptr);
    SDspBytecodeRecord record;
    // Runs every record of the family, so all flag words and models have to give the same colour.
    for (uint32_t r = 0; family->GetBytecodeRecord(r, record); ++r) {
        const std::vector<uint32_t> tokens = Inflate(record);
        sh::ShaderInterpreter interpreter;
        sh::ShaderError error;
        ASSERT_TRUE(interpreter.Load(tokens.data(), tokens.size(), &error)) << error.message;
        // Fresh registers for each record, with no inputs or constants set: the placeholder has to
        // produce its colour from nothing but its own code.
        sh::ShaderRegisters io;
        interpreter.Run(io);
        // Magenta as red, green, blue and alpha. The comparison is exact, which works because 0
        // and 1 have exact float values.
        EXPECT_EQ(std::vector<float>(io.color, io.color + 4), (std::vector<float>{1, 0, 1, 1}));
        const int32_t* table = family->GetConstantTable(r);
        (void)table;
    }
}

TEST(ShaderFamilies, APlaceholderVertexProgramTransformsByTheViewBlock)
{
    const char* name = PlaceholderFamily("CShdVS_");
    if (!name) {
        GTEST_SKIP() << "every vertex family has its program";
    }
    std::unique_ptr<CDspGeneratedShader> family(ShdCreateFamily(name));
    ASSERT_NE(family, nullptr);
    SDspBytecodeRecord record;
    // Only the first record is run here, unlike the pixel test, which goes through them all.
    ASSERT_TRUE(family->GetBytecodeRecord(0, record));
    const std::vector<uint32_t> tokens = Inflate(record);
    sh::ShaderInterpreter interpreter;
    sh::ShaderError error;
    ASSERT_TRUE(interpreter.Load(tokens.data(), tokens.size(), &error)) << error.message;
    // World: translate by (1, 2, 3); view-projection: scale x by 2.
    const float view[7][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3},
                              {2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Loads seven registers from c0: three world rows, then four view-projection rows from c3.
    // Each row is dotted with the position, which is why the translation sits in the fourth
    // column.
    interpreter.SetConstants(0, &view[0][0], 7);
    sh::ShaderRegisters io;
    float* position = interpreter.Input(io, 0, 0);
    ASSERT_NE(position, nullptr);
    position[0] = 5;
    position[1] = 6;
    position[2] = 7;
    // With w at 1 the translation column takes effect: (5, 6, 7) moves by (1, 2, 3) to (6, 8, 10).
    position[3] = 1;
    interpreter.Run(io);
    const float* out = interpreter.Output(io, 0, 0);
    ASSERT_NE(out, nullptr);
    // Scaling x by 2 turns (6, 8, 10, 1) into (12, 8, 10, 1). Applying the two matrices in the
    // wrong order would give 11 for x instead. All values are small whole numbers, so exact float
    // comparison holds.
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{12, 8, 10, 1}));
}

// A progress report with no expectations: it prints the remaining placeholders and passes whatever
// their number.
TEST(ShaderFamilies, FamiliesStillOnPlaceholders)
{
    std::string list;
    uint32_t count = 0;
    for (uint32_t i = 0; i < gShdFamilyCount; ++i) {
        if (gShdFamilies[i].placeholder) {
            // Each name brings its own leading space, so the format string below has none after
            // the colon, and an empty list prints nothing there.
            list += std::string(" ") + gShdFamilies[i].name;
            ++count;
        }
    }
    std::printf("%u of %u families draw placeholders:%s\n", count, gShdFamilyCount, list.c_str());
}
