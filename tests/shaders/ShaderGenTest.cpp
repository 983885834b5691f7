/*
 * Runs the shader generator on small templates and manifests written into a temporary directory,
 * and checks the errors and the programs that come back. A test writes its template, turns one
 * manifest line into a family, then builds that family against the directory, so the template must
 * be on disk before the build. Faults are matched by file, line and part of the message.
 * Successful builds are judged by token counts, constant tables or expanded assembly text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/shadergen/ShaderGen.h"

namespace fs = std::filesystem;

namespace {

class ShaderGenTest : public ::testing::Test {
protected:
    // The directory carries the running test's name, so tests do not share files. It is emptied
    // first because a run that died before TearDown may have left templates behind, and include is
    // created here because Write opens files without making directories.
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("shadergen_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "include");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // An existing file of the same name is replaced, which lets a test rewrite families.tbl as
    // often as it needs.
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream out(dir_ / name);
        out << text;
    }
    // Goes through the real manifest reader instead of filling the struct by hand. A rejected line
    // is recorded as a failure but does not stop the test, and the caller then gets a default
    // family, or the first one if any was read.
    shadergen::Family Family(const std::string& line)
    {
        Write("families.tbl", line + "\n");
        std::vector<shadergen::Family> families;
        shadergen::Error error;
        EXPECT_TRUE(shadergen::ReadManifest((dir_ / "families.tbl").string(), families, error)) << error.Text();
        return families.empty() ? shadergen::Family{} : families[0];
    }
    // Builds the family; the error, empty on success.
    shadergen::Error Build(const shadergen::Family& family, shadergen::FamilyOutput* out = nullptr)
    {
        // Callers that only want the error pass no output, and the result lands in this local and
        // is dropped.
        shadergen::FamilyOutput local;
        shadergen::Error error;
        if (shadergen::BuildFamily(family, dir_.string(), out ? *out : local, error)) {
            return {};
        }
        return error;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

const char* kPixelHeader = ".out colour color0\n";

}  // namespace

TEST_F(ShaderGenTest, TemplateFaultsStopWithFileAndLine)
{
    // The family name selects the template: CShdPS_T reads T.psh and CShdVS_T reads T.vsh. In the
    // manifest line, the field after the models lists the table entries that the template's table=
    // names must match, with a dash for none. In the slot limit case the loop unrolls to about
    // seventy adds, past the 64 arithmetic slots of ps_2_0.
    struct Case {
        const char* what;
        const char* manifest;
        const char* file;
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {"unknown flag", "CShdPS_T PS 4 32 2.0/3.0 - -", "T.psh",
         std::string(kPixelHeader) + "mov r0, c0\n#if LOW_QUALITY || SKIN_SOFTT\nmov r0, r0\n#endif\nmov $colour, r0\n",
         3, "unknown flag 'SKIN_SOFTT'"},
        {"register overflow", "CShdVS_T VS 2 0 2.0/3.0 big -", "T.vsh",
         ".const view 11 fixed=c0\n.in pos position0\n.out hpos position0\n.const big 250 table=big\n"
         "add r0, $pos, $big[249]\nm4x4 $hpos, r0, $view[3]\n",
         4, "overflows"},
        {"ps_2_0 slot limit", "CShdPS_T PS 4 32 2.0/3.0 - -", "T.psh",
         std::string(kPixelHeader) + ".literal one 1 1 1 1\nmov r0, $one\n#for i in 1..70\nadd r0, r0, $one\n#endfor\n"
         "mov $colour, r0\n",
         // The slot count is known at the last instruction.
         7, "(flags 0x0, model 2.0)"},
        {"ps_2_0 constants", "CShdPS_T PS 4 32 2.0/3.0 k -", "T.psh",
         std::string(kPixelHeader) + ".const k 33 table=k\nmov $colour, $k[32]\n", 2, "overflows"},
        {"unknown entry", "CShdPS_T PS 4 32 2.0/3.0 k -", "T.psh",
         std::string(kPixelHeader) + ".const q 1 table=kk\nmov $colour, $q\n", 2, "unknown table entry 'kk'"},
        {"unknown register", "CShdPS_T PS 4 32 2.0/3.0 - -", "T.psh",
         std::string(kPixelHeader) + "\nmov $colour, $nothing\n", 3, "unknown register '$nothing'"},
        {"entry never read", "CShdPS_T PS 4 32 2.0/3.0 k,j -", "T.psh",
         std::string(kPixelHeader) + ".const k 1 table=k\n.const j 1 table=j\nmov $colour, $k\n", 4, "never read"},
        {"index outside", "CShdPS_T PS 4 32 2.0/3.0 k -", "T.psh",
         std::string(kPixelHeader) + ".const k 2 table=k\nmov $colour, $k[2]\n", 3, "outside its 2 registers"},
        {"unclosed if", "CShdPS_T PS 4 32 2.0/3.0 - -", "T.psh",
         std::string(kPixelHeader) + "#if CUSTOM\nmov r0, r0\n", 3, "#if without #endif"},
        {"defined without a name", "CShdPS_T PS 4 32 2.0/3.0 - -", "T.psh",
         std::string(kPixelHeader) + "#if defined X\n#endif\n", 2, "defined needs '(NAME)'"},
        {"set without a name", "CShdPS_T PS 4 32 2.0/3.0 - -", "T.psh",
         std::string(kPixelHeader) + "#set 3\n", 2, "#set needs a name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.file, c.text);
        const shadergen::Error error = Build(Family(c.manifest));
        EXPECT_EQ(error.file, Path(c.file));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.Text();
        // Without this, a later case that writes the other template kind would run with this one
        // still in the directory.
        fs::remove(dir_ / c.file);
    }
}

TEST_F(ShaderGenTest, SetNamesReachTheIncludesThatAskForThem)
{
    // An include offers a part that only the programs which set its name get;
    // a name set inside an inactive branch stays unset.
    Write("include/part.inc", "#if defined(EXTRA)\nadd r0, r0, $one\n#endif\n#if defined(NEVER)\nbad\n#endif\n");
    // The word bad is no instruction, so the build itself would fail if the #set under #if 0 took
    // effect. The include comes after both #set lines because it tests the names at that point.
    Write("T.psh", std::string(kPixelHeader) + ".literal one 0.25 0.25 0.25 0.25\nmov r0, $one\n#if CUSTOM\n"
                   "#set EXTRA\n#endif\n#if 0\n#set NEVER\n#endif\n#include \"include/part.inc\"\nmov $colour, r0\n");
    shadergen::FamilyOutput out;
    ASSERT_EQ(Build(Family("CShdPS_T PS 4 96 3.0 - -"), &out).message, "");
    std::vector<size_t> sizes;
    for (const shadergen::Record& r : out.records) {
        sizes.push_back(r.tokens.size());
    }
    // One model and two flag bits give four records: plain, low quality, custom, and both. Index 2
    // is therefore the first one that contains the extra add.
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[0], sizes[1]) << "low quality alone changes nothing";
    EXPECT_GT(sizes[2], sizes[0]) << "custom sets EXTRA";
}

TEST_F(ShaderGenTest, TheSameLongTemplateBuildsForModel3Only)
{
    // Same body as the slot limit case above, but the manifest line names only model 3.0, whose
    // larger instruction budget holds it.
    Write("T.psh", std::string(kPixelHeader) +
                       ".literal one 1 1 1 1\nmov r0, $one\n#for i in 1..70\nadd r0, r0, $one\n#endfor\n"
                       "mov $colour, r0\n");
    EXPECT_EQ(Build(Family("CShdPS_T PS 2 32 3.0 - -")).message, "");
}

TEST_F(ShaderGenTest, ManifestFaultsNameTheirLine)
{
    Write("families.tbl", "# comment\nCShdVS_A VS 12 15 3.0 - -\nCShdVS_B VS 13 15 3.0 - -\n");
    std::vector<shadergen::Family> families;
    shadergen::Error error;
    EXPECT_FALSE(shadergen::ReadManifest(Path("families.tbl"), families, error));
    EXPECT_EQ(error.line, 3);
    EXPECT_NE(error.message.find("record count 13"), std::string::npos) << error.Text();
    Write("families.tbl", "CShdPS_A PS 40 127 3.0 lights bones\n");
    families.clear();
    EXPECT_FALSE(shadergen::ReadManifest(Path("families.tbl"), families, error));
    EXPECT_EQ(error.line, 1);
}

TEST_F(ShaderGenTest, LightsComeFirstAndTheAmbientFollowsThem)
{
    // Both blocks are read further down because a table entry that is never read is an error of
    // its own.
    Write("include/lights.inc", ".const lights {2 * LIGHTS} table=lights\n.const ambient 2 table=ambient\n");
    Write("T.psh", std::string(kPixelHeader) +
                       "#include \"include/lights.inc\"\n"
                       "mov r0, $ambient[1]\n"
                       "#for i in 0..LIGHTS - 1\nadd r0, r0, $lights[2 * i + 1]\n#endfor\n"
                       "mov $colour, r0\n");
    shadergen::FamilyOutput out;
    const shadergen::Error error = Build(Family("CShdPS_T PS 40 127 3.0 ambient,lights ambient,lights"), &out);
    ASSERT_EQ(error.message, "") << error.Text();
    ASSERT_EQ(out.records.size(), 40u);
    for (const shadergen::Record& r : out.records) {
        // The low four flag bits choose the light count, and each light takes two registers. With
        // low bits 7 there are 6 lights in c0 to c11, so ambient starts at c12 and the table is
        // {12, 0}, in the manifest's order of ambient, then lights.
        const int n = (r.flags & 15) == 0 ? 2 : (r.flags & 15) == 1 ? 3 : (r.flags & 15) == 3 ? 4 : (r.flags & 15) == 7 ? 6 : 8;
        EXPECT_EQ(r.table, (std::vector<int32_t>{2 * n, 0})) << r.flags;
    }
    EXPECT_FALSE(out.placeholder);
}

TEST_F(ShaderGenTest, Model2LoweringMapsSemanticsToFixedRegisters)
{
    // The view block is pinned to c0, so $view[3] must come out as c3. Model 2.0 has named
    // outputs, which makes texcoord1 oT1, whereas model 3.0 numbers outputs as declared and ties
    // o1 to its semantic with a dcl line.
    Write("T.vsh", ".const view 11 fixed=c0\n.in pos position0\n.in uv texcoord0\n.out hpos position0\n"
                   ".out tex texcoord1\nm4x4 $hpos, $pos, $view[3]\nmov $tex, $uv\n");
    const shadergen::Family family = Family("CShdVS_T VS 2 0 2.0/3.0 - -");
    std::string text;
    std::vector<int32_t> table;
    shadergen::Error error;
    ASSERT_TRUE(shadergen::ExpandVariant(family, dir_.string(), 0, 0x200, text, table, error)) << error.Text();
    EXPECT_NE(text.find("m4x4 oPos, v0, c3"), std::string::npos) << text;
    EXPECT_NE(text.find("mov oT1, v1"), std::string::npos) << text;
    ASSERT_TRUE(shadergen::ExpandVariant(family, dir_.string(), 0, 0x300, text, table, error)) << error.Text();
    EXPECT_NE(text.find("dcl_texcoord1 o1"), std::string::npos) << text;
    EXPECT_NE(text.find("mov o1, v1"), std::string::npos) << text;
}
