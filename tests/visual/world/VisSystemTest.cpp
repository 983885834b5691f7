// The visual system on a headless device: the physics material file, the
// services it builds, the level file set, the frame's template requests and
// asset loads, the release of unused templates and the terrain's texture
// budget against the device's video memory.
#include "visual/world/VisSystem.h"

#include "base/BaseExit.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspTexture.h"
#include "effects/EftManager.h"
#include "filesystem/FsFileSystem.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnRenderEnvironment.h"
#include "terrain/TerrainBake.h"
#include "terrain/TerrainBakeAtlas.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainRender.h"
#include "terrain/TerrainWorld.h"
#include "tests/display/DspTestSupport.h"
#include "tests/terrain/TerrainTestSupport.h"
#include "tests/visual/world/VisLevelTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolPhysicMaterials.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolWater.h"
#include "tools/visual/ToolYardVisual.h"
#include "tools/terrain/ToolTerrainSection.h"
#include "visual/VisGroups.h"
#include "visual/world/VisLevel.h"
#include "math/MatFrustum.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"
#include "visual/VisAssetCache.h"
#include "visual/VisPhysicMaterials.h"
#include "visual/VisTemplates.h"
#include "visual/VisWaterTemplates.h"
#include "visual/VolumeFX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Tools::SPhysicMaterialLine;

// Copies the characters without a terminating zero, so a file written from the result holds
// exactly the text.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Returns an empty string when the folder can't be made. SystemTest::SetUp asserts on that before
// any file is written.
std::string MakeFolder()
{
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string of the
    // test's own, and afterwards it holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-vissystem-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    return pattern;
}

// ---------------------------------------------------------------------------
// The physics material text.

struct SExpectedMaterial {
    // The name as the physics service is expected to hold it, in lower case even where the line
    // spells it "Sand" or "Wood".
    std::string name;
    uint32_t id;
    float staticFriction;
    float dynamicFriction;
    float restitution;
    // The six flag columns packed into bits: column 0 is bit 0, column 5 is bit 5. {1, 0, 0, 0, 0,
    // 1} gives 1 + 32 = 33.
    uint32_t flags;
};

// Builds a complete line of eleven values: id, name, two frictions, restitution and six flags.
// Short and Commented then vary a copy of it.
SPhysicMaterialLine Line(int32_t id, const std::string& name, float staticFriction, float dynamicFriction,
                         float restitution, std::array<int32_t, 6> flags)
{
    SPhysicMaterialLine line;
    line.id = id;
    line.name = name;
    line.staticFriction = staticFriction;
    line.dynamicFriction = dynamicFriction;
    line.restitution = restitution;
    line.flags = flags;
    return line;
}

// Takes the line by value, so a shared line such as ice stays complete for the other cases. Of the
// eleven values, a count of 10 is one flag short, and 2 leaves the id and the name.
SPhysicMaterialLine Short(SPhysicMaterialLine line, uint32_t values)
{
    line.valueCount = values;
    return line;
}

// Changes a copy, like Short, so the two can be nested: Commented(Short(ice, 10), ...) is a short
// line whose comment must not pass for the missing value.
SPhysicMaterialLine Commented(SPhysicMaterialLine line, const std::string& comment, char quote = '"')
{
    line.comment = comment;
    line.quote = quote;
    return line;
}

// Gives each test a physics service of its own. Materials are found there by name, so leftovers
// from another reading would change which lines make a new one.
class PhysicMaterialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        physics = PskTestMakeMain();
        ASSERT_TRUE(physics->IsStarted());
    }
    PskTestMainPtr physics;
};

TEST_F(PhysicMaterialTest, LinesMakeOneMaterialPerNameUntilTheFirstMalformedLine)
{
    // These three lines are shared by the cases below. Their flags pack to 4 for sand (bit 2), 0
    // for mud and 3 for ice (bits 0 and 1).
    const SPhysicMaterialLine sand = Line(2, "Sand", 0.9f, 0.7f, 0.05f, {0, 0, 1, 0, 0, 0});
    const SPhysicMaterialLine mud = Line(3, "mud", 0.3f, 0.2f, 0.0f, {0, 0, 0, 0, 0, 0});
    const SPhysicMaterialLine ice = Line(4, "ice", 0.05f, 0.02f, 0.1f, {1, 1, 0, 0, 0, 0});
    struct SCase {
        const char* what;
        std::vector<SPhysicMaterialLine> lines;
        // False leaves the text without a line end after its last line, which must still be read
        // as a complete line.
        bool lastLineEnd;
        // In the order of the lines, since the results are compared by index.
        std::vector<SExpectedMaterial> expected;
    };
    // A malformed line ends the reading but keeps what came before it: with sand, a nine-value ice
    // and mud, sand is made and the valid mud after the break is not. Names are compared without
    // case and ids play no part, so "wood" adds nothing after "Wood", while mud gets its own
    // material although it shares id 3 with it. A flag counts as set when it isn't zero, so {-1,
    // 0, 0, 0, 2, 0} gives 1 + 16 = 17.
    const SCase cases[] = {
        {"six flags to bits 0 to 5, any non-zero value set",
         {Line(7, "stone", 0.8f, 0.6f, 0.1f, {1, 0, 0, 0, 0, 1}), Line(8, "metal", 0.4f, 0.3f, 0.2f, {0, 1, 1, 0, 0, 0}),
          Line(9, "cloth", 0.6f, 0.5f, 0.0f, {-1, 0, 0, 0, 2, 0})},
         true,
         {{"stone", 7, 0.8f, 0.6f, 0.1f, 33}, {"metal", 8, 0.4f, 0.3f, 0.2f, 6}, {"cloth", 9, 0.6f, 0.5f, 0.0f, 17}}},
        {"one name on two lines keeps the first line's values",
         {Line(3, "Wood", 0.7f, 0.4f, 0.2f, {1, 0, 0, 0, 0, 0}), Line(4, "wood", 0.1f, 0.1f, 0.9f, {0, 0, 0, 0, 0, 1}),
          mud},
         true,
         {{"wood", 3, 0.7f, 0.4f, 0.2f, 1}, {"mud", 3, 0.3f, 0.2f, 0.0f, 0}}},
        {"an empty name ends the reading", {sand, Line(5, "", 0.5f, 0.5f, 0.5f, {}), mud}, true,
         {{"sand", 2, 0.9f, 0.7f, 0.05f, 4}}},
        {"nine values end the reading", {sand, Short(ice, 9), mud}, true, {{"sand", 2, 0.9f, 0.7f, 0.05f, 4}}},
        {"ten values and a comment end the reading", {sand, Commented(Short(ice, 10), "// six flags"), mud}, true,
         {{"sand", 2, 0.9f, 0.7f, 0.05f, 4}}},
        {"a name alone ends the reading", {Short(ice, 2), sand}, true, {}},
        {"comments after the values, single quotes, no last line end",
         {Commented(sand, "// beach"), Commented(ice, "/* frozen */", '\''), mud},
         false,
         {{"sand", 2, 0.9f, 0.7f, 0.05f, 4}, {"ice", 4, 0.05f, 0.02f, 0.1f, 3}, {"mud", 3, 0.3f, 0.2f, 0.0f, 0}}},
        {"a name the physics service knows changes nothing",
         {Line(1, "ground", 0.1f, 0.1f, 0.9f, {1, 1, 1, 1, 1, 1}), sand},
         true,
         {{"sand", 2, 0.9f, 0.7f, 0.05f, 4}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh service for each case. Otherwise the sand made by one case would be a known name
        // in the next and would not be listed as made.
        physics = PskTestMakeMain();
        // Exists before the reading, so the last case meets a name that is already taken. Id 11
        // differs from the id 1 on that case's line, which makes an overwrite visible.
        CPskMaterial* ground = physics->CreateMaterial("ground");
        ground->id = 11;
        std::vector<CPskMaterial*> made;
        Visual::ReadPhysicMaterials(Tools::PhysicMaterialText(c.lines, c.lastLineEnd), *physics, made);
        // Has to stop the test on a mismatch, because the loop below uses the index of one list in
        // the other.
        ASSERT_EQ(made.size(), c.expected.size());
        for (size_t i = 0; i < made.size(); ++i) {
            const SExpectedMaterial& e = c.expected[i];
            SCOPED_TRACE(e.name);
            // Compares pointers: the listed material must be the very one the service finds under
            // that name.
            EXPECT_EQ(made[i], physics->FindMaterial(e.name));
            EXPECT_EQ(made[i]->GetName(), e.name);
            EXPECT_EQ(made[i]->id, e.id);
            EXPECT_EQ(made[i]->flags, e.flags);
            EXPECT_FLOAT_EQ(made[i]->staticFriction, e.staticFriction);
            EXPECT_FLOAT_EQ(made[i]->staticFriction2, e.staticFriction) << "the second follows the first";
            EXPECT_FLOAT_EQ(made[i]->dynamicFriction, e.dynamicFriction);
            EXPECT_FLOAT_EQ(made[i]->dynamicFriction2, e.dynamicFriction);
            EXPECT_FLOAT_EQ(made[i]->restitution, e.restitution);
        }
        // The list alone can't show a material that was made but not reported, so the service is
        // asked too. For the nine-value case both names must be unknown; for the case with
        // comments both must be found.
        for (const char* absent : {"ice", "mud"}) {
            const bool expected = std::any_of(c.expected.begin(), c.expected.end(),
                                              [&](const SExpectedMaterial& e) { return e.name == absent; });
            EXPECT_EQ(physics->FindMaterial(absent) != nullptr, expected) << absent;
        }
        // Checked after every case, not just the one that names ground: no reading may touch a
        // material it didn't make.
        EXPECT_EQ(ground->id, 11u);
        EXPECT_EQ(ground->flags, 0u);
        // Released before the next pass replaces the service that made it.
        ground->Release();
    }
}

// The block comment wraps a line that looks complete and names sand, and the last text opens a
// comment that never closes. Neither may make a material or be taken for a malformed line with a
// result.
TEST_F(PhysicMaterialTest, BlankAndCommentOnlyTextsMakeNothing)
{
    for (const char* text : {"", "  \n\t\n", "// none yet\n", "/* 1 \"sand\" 1 1 1 0 0 0 0 0 0 */", "/* open"}) {
        SCOPED_TRACE(text);
        std::vector<CPskMaterial*> made;
        Visual::ReadPhysicMaterials(text, *physics, made);
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(physics->FindMaterial("sand"), nullptr);
    }
}

// ---------------------------------------------------------------------------
// The system.

std::vector<std::string>& FileErrors()
{
    // The file system's callback is a plain function, so its results go to a static list. The list
    // outlives a test, which is why SetUp clears it.
    static std::vector<std::string> errors;
    return errors;
}

// Static for the same reason as FileErrors: the exit hook has no parameter through which a test
// could be reached.
std::vector<int32_t>& ExitCodes()
{
    static std::vector<int32_t> codes;
    return codes;
}

// Joins code and path into one string, so a test can compare a whole list at once: code 0 for
// yard.vtp becomes "0:" followed by the root and "yard.vtp".
void RecordFileError(void*, int32_t code, bool, const std::string& path)
{
    FileErrors().push_back(std::to_string(code) + ":" + path);
}

// Records the code and returns, so the process lives on and the code that asked for the exit
// continues after the call.
void RecordExit(int32_t code)
{
    ExitCodes().push_back(code);
}

// Counts the fog material factories it makes.
class CCountingSystem : public Visual::CSystem {
public:
    using CSystem::CSystem;
    // Counts first and then hands over to the base class, so the tests run with the real factory
    // and can still tell one creation from two.
    Visual::VolumeFX::CMaterialFactory* CreateVolumeFxMaterialFactory() override
    {
        ++factories;
        return CSystem::CreateVolumeFxMaterialFactory();
    }
    int factories = 0;
};

// Records the stage of every report.
class CStageProgress : public CBaseProgress {
public:
    // Notes the name at each report, so one stage can appear several times in a row. The order is
    // what counts: the first entry is the stage that reported first.
    void OnProgress() override { stages.push_back(GetStageName()); }
    std::vector<std::string> stages;
};

// The smallest clip the tests need: one track with a single key at time 0. The duration is set by
// itself, as that key gives it no length.
std::vector<uint8_t> Clip(float duration)
{
    CToolClipWriter writer;
    const uint32_t track = writer.AddTrack("root", 0);
    writer.AddKey(track, 0.0f, {0, 0, 0, 0}, {0, 0, 0, 0});
    writer.SetDuration(duration);
    return writer.Build();
}

// A template with a single state that lists the given clip files. The template counts as loaded
// once those clips are in the asset cache.
Tools::STemplateRecord AnimationRecord(uint32_t id, const std::string& name, std::vector<std::string> files)
{
    Tools::STemplateRecord record;
    record.id = id;
    record.name = name;
    record.states = {{"s", 0, std::move(files)}};
    return record;
}

// Leaves the device and the system to Start, because some tests must act before the system exists:
// they write files its constructor reads or create an effect manager first. SetUp prepares what
// has to be there by then: the physics instance, the data folder and the recording hooks.
class SystemTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        physics = PskTestMakeMain();
        ASSERT_TRUE(physics->IsStarted());
        // The system is not handed a physics service, so this one is registered as the instance
        // before any system is built.
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        folder = MakeFolder();
        // With an empty folder WriteFile would build paths such as "/configs/yard.deg", at the
        // root of the disk, so the test stops here.
        ASSERT_FALSE(folder.empty());
        // The data root ends with a backslash, as the game gives it.
        root = folder + "\\";
        FileErrors().clear();
        ExitCodes().clear();
        CFsFileSystem::GetInstance()->SetErrorCallback(this, &RecordFileError);
        // Keeps the hook that was set before, so TearDown can put it back for the tests that
        // follow.
        previousHook = BaseSetExitHook(&RecordExit);
    }
    // Takes things down in reverse: the system and the environment while the device still exists,
    // then the device, and physics last, since the system's materials belong to it. The recording
    // hooks stay in place until the system is gone.
    void TearDown() override
    {
        system.reset();
        environment.reset();
        BaseSetExitHook(previousHook);
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
        DisplayTest::TearDown();
        physics.reset();
        // The overload with an error code doesn't throw, so a folder that can't be removed doesn't
        // fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The device with that much video memory, then the system.
    void Start(uint64_t videoMemory = dsptest::d3d::Config{}.videoMemoryBytes, bool keepTemplates = false)
    {
        // Set before MakeDevice, which builds the device from this configuration. A later change
        // would not reach the device.
        config_.videoMemoryBytes = videoMemory;
        MakeDevice();
        environment = std::make_unique<CScnRenderEnvironment>();
        system = std::make_unique<CCountingSystem>(root, keepTemplates);
    }
    // Undoes Start within a test, so that it can be called again with another memory size or flag.
    // Physics, the folder and the files written so far stay.
    void Stop()
    {
        system.reset();
        environment.reset();
        display_->Release();
        display_ = nullptr;
        DspClearEngine();
    }
    // Paths here use forward slashes for the disk, while the system builds its own with
    // backslashes on root. Both lead to the same files.
    void WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        TestWriteDiskFile(folder + "/" + relative, bytes);
    }
    // What the device has left at this moment. Tests subtract two readings to learn what something
    // took.
    uint64_t AvailableVideoMemory() const { return display_->Device()->GetAvailableTextureMem(); }
    // Reads the template file into the system's manager.
    void ReadTemplates(const Tools::STemplateFile& file)
    {
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(system->GetTemplateManager()->ReadTemplateFile(stream, progress));
    }
    // One update with no frustums, stamp 0 and no rebuild of the index: enough to resolve template
    // requests and load assets.
    void Frame()
    {
        const std::vector<const CMatFrustum*> frustums;
        system->Update(0.0f, 0.0f, frustums, 0, CMatVector3(), 100000.0f, *environment, false);
    }

    PskTestMainPtr physics;
    std::string folder;
    std::string root;
    BaseExitHook previousHook = nullptr;
    std::unique_ptr<CCountingSystem> system;
    CStageProgress progress;
    std::unique_ptr<CScnRenderEnvironment> environment;
};

// Checks the services straight after construction, before any level. The search paths are checked
// slot by slot, so a slot outside 0, 1, 2 and 15 must be empty and not merely unused.
TEST_F(SystemTest, ConstructionBuildsTheServicesUnderTheRoot)
{
    Start();
    CDspTextures* textures = DspTextures();
    ASSERT_NE(textures, nullptr);
    for (uint32_t slot = 0; slot < CDspTextures::kSearchPaths; ++slot) {
        SCOPED_TRACE(slot);
        const char* expected = slot == 0    ? "textures\\"
                               : slot == 1  ? "textures\\characters\\"
                               : slot == 2  ? "textures\\items\\"
                               : slot == 15 ? "textures\\interface\\"
                                            : nullptr;
        EXPECT_EQ(textures->GetSearchPath(slot), expected ? root + expected : std::string());
    }

    CEftManager* effects = CEftManager::GetInstance();
    ASSERT_NE(effects, nullptr);
    EXPECT_FLOAT_EQ(effects->GetScale(), 10.0f);
    // The empty folder comes first and the root second. The order is part of the comparison.
    EXPECT_EQ(effects->SearchFolders(), (std::vector<std::string>{"", root}));
    EXPECT_NE(effects->GetFdxManager(), nullptr);

    EXPECT_EQ(system->GetMeshGrids()->GetVertexCount(), 4096u);
    EXPECT_EQ(system->GetWaterTemplates()->Folder(), root + "configs\\water\\");
    EXPECT_EQ(system->GetAssetManager()->Resources().GetFolder(), root);
    EXPECT_FALSE(system->GetTemplateManager()->GetKeepTemplates());
    PatchGround::CMain* terrain = system->GetTerrain();
    EXPECT_EQ(terrain->GetAtlas()->GetPageCount(), 20u);
    EXPECT_EQ(terrain->GetTextureBake()->GetTexelsPerCell(), 25u);
    EXPECT_FLOAT_EQ(terrain->GetCellSize(), 5.0f);
    EXPECT_FLOAT_EQ(terrain->GetHeightScale(), 819.175f);
    ASSERT_NE(terrain->GetGroundMaterial(), nullptr);
    EXPECT_EQ(terrain->GetGroundMaterial()->id, 1u);
    EXPECT_EQ(terrain->GetWorld(), nullptr);
    EXPECT_EQ(system->GetLevel(), nullptr);
    EXPECT_EQ(system->GetVolumeFxMaterialFactory(), nullptr) << "made with the first level";
    EXPECT_EQ(system->factories, 0);

    system.reset();
    EXPECT_EQ(CEftManager::GetInstance(), nullptr) << "the effect manager goes with the system";
}

TEST_F(SystemTest, AnEffectManagerThatExistsIsKeptAndGetsTheRoot)
{
    // Start would build the device and the system in one go. Here the effect manager has to come
    // between them, so the steps are done by hand.
    MakeDevice();
    CEftManager::CreateInstance(true, 3.0f);
    CEftManager* earlier = CEftManager::GetInstance();
    system = std::make_unique<CCountingSystem>(root, false);
    EXPECT_EQ(CEftManager::GetInstance(), earlier);
    // The scale tells the two outcomes apart: a manager made by the system has 10, the earlier one
    // keeps its 3.
    EXPECT_FLOAT_EQ(earlier->GetScale(), 3.0f);
    EXPECT_EQ(earlier->SearchFolders(), (std::vector<std::string>{"", root}));
}

TEST_F(SystemTest, KeepTemplatesFlagReachesTheTemplateManager)
{
    // The memory size is the default, spelled out only to reach the second parameter.
    Start(dsptest::d3d::Config{}.videoMemoryBytes, true);
    EXPECT_TRUE(system->GetTemplateManager()->GetKeepTemplates());
}

TEST_F(SystemTest, PhysicMaterialFileIsReadWhenPresentAndSkippedSilentlyWhenNot)
{
    // One device serves two systems in this test, the first without the file and the second with
    // it, so Start is not used.
    MakeDevice();
    system = std::make_unique<CCountingSystem>(root, false);
    EXPECT_TRUE(system->GetPhysicMaterials().empty());
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());
    // The first system must be gone before the second is built; assigning over it would construct
    // the new one while the old one still lives.
    system.reset();

    WriteFile("configs/physic_materials.txt",
              Bytes(Tools::PhysicMaterialText({Line(1, "ground", 0.2f, 0.2f, 0.0f, {1, 1, 1, 1, 1, 1}),
                                               Line(6, "Gravel", 0.8f, 0.7f, 0.1f, {1, 0, 0, 0, 0, 1})})));
    system = std::make_unique<CCountingSystem>(root, false);
    // The file has two lines but ground is already known, so Gravel alone is listed.
    ASSERT_EQ(system->GetPhysicMaterials().size(), 1u);
    CPskMaterial* gravel = system->GetPhysicMaterials()[0];
    EXPECT_EQ(gravel, physics->FindMaterial("gravel"));
    EXPECT_EQ(gravel->flags, 33u);
    EXPECT_EQ(gravel->id, 6u);
    EXPECT_EQ(physics->FindMaterial("ground")->id, 1u) << "the terrain's ground material came first";
    // The id is 1 on the line and in the terrain's material alike, so the flags decide: taken from
    // the file they would be 1 + 2 + 4 + 8 + 16 + 32 = 63.
    EXPECT_EQ(physics->FindMaterial("ground")->flags, 0u);
    EXPECT_TRUE(FileErrors().empty());
}

TEST_F(SystemTest, LevelFilesAreReadFromTheirThreePlaces)
{
    Start();
    Tools::SDynamicDecalTemplateRecord footprint;
    footprint.name = "footprint";
    Tools::SDynamicDecalTemplateRecord crater;
    crater.name = "crater";
    WriteFile("configs/yard.deg", Tools::DynamicDecalTemplateBytes({footprint, crater}, false));
    Tools::SWaterTemplateText pond;
    pond.waves = {{1, 10, 0, 1}};
    WriteFile("configs/water/pond.txt", Bytes(Tools::WaterTemplateText(pond)));
    // The list ties id 4 to pond.txt, so finding water 4 below needs both the list and the
    // template file it names.
    WriteFile("configs/water/yard.txt", Bytes(Tools::WaterListText({{4, "Pond", "pond.txt"}})));
    Tools::STemplateFile templates;
    templates.blocks = {{Visual::kTemplateAnimation, {AnimationRecord(12, "walker", {"walk.caf"})}}};
    WriteFile("yard.vtp", Tools::WriteTemplateFile(templates));

    system->LoadLevelFiles("yard", progress);
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_EQ(system->GetTerrain()->GetDynamicDecalTemplates()->GetCount(), 2u);
    ASSERT_NE(system->GetTerrain()->GetDynamicDecalTemplates()->FindByName("crater"), nullptr);
    EXPECT_NE(system->GetWaterTemplates()->FindWater(4), nullptr);
    EXPECT_NE(system->GetTemplateManager()->FindAnimationTemplate(12), nullptr);
    // Stops the test on an empty list, because front() may not be called on one.
    ASSERT_FALSE(progress.stages.empty());
    EXPECT_EQ(progress.stages.front(), "Water Templates") << "no stage of its own before the readers'";
}

TEST_F(SystemTest, EachLevelFileIsRequired)
{
    Start();
    Tools::STemplateFile templates;
    templates.blocks = {{Visual::kTemplateAnimation, {AnimationRecord(12, "walker", {"walk.caf"})}}};
    // The decal file and the water list have no entries but are well formed, so the one error
    // expected in each pass comes from the missing file.
    const std::vector<uint8_t> deg = Tools::DynamicDecalTemplateBytes({}, false);
    const std::vector<uint8_t> list = Bytes(Tools::WaterListText({}));
    const std::vector<uint8_t> vtp = Tools::WriteTemplateFile(templates);
    struct SCase {
        const char* missing;
        const char* reported;
    };
    const SCase cases[] = {{"configs/yard.deg", "configs\\yard.deg"},
                           {"configs/water/yard.txt", "configs\\water\\yard.txt"},
                           {"yard.vtp", "yard.vtp"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.missing);
        // All three are written again in each pass, which brings back the file the previous pass
        // removed. Exactly one is missing at a time.
        WriteFile("configs/yard.deg", deg);
        WriteFile("configs/water/yard.txt", list);
        WriteFile("yard.vtp", vtp);
        std::filesystem::remove(folder + "/" + c.missing);
        FileErrors().clear();
        ExitCodes().clear();
        system->LoadLevelFiles("yard", progress);
        // Compares the whole list, so a second error would fail too: the two files that are
        // present must not report anything.
        EXPECT_EQ(FileErrors(), (std::vector<std::string>{"0:" + root + c.reported}));
        EXPECT_EQ(ExitCodes(), (std::vector<int32_t>{1}));
    }
}

TEST_F(SystemTest, UpdateWithoutALevelResolvesRequestsAndLoadsAssets)
{
    Start();
    WriteFile("walk.caf", Clip(1.5f));
    Tools::STemplateFile file;
    file.blocks = {{Visual::kTemplateAnimation, {AnimationRecord(1, "walker", {"walk.caf"})}}};
    ReadTemplates(file);
    Visual::CTemplateManager* templates = system->GetTemplateManager();
    Visual::CAnimationTemplate* walker = templates->FindAnimationTemplate(1);
    // Puts the template among the requests. Reading the template file makes it known but asks for
    // none of its clips.
    templates->OnTemplateUsed(walker);
    const auto& clips = system->GetAssetManager()->Animations();

    Frame();
    ASSERT_NE(clips.Find("walk.caf"), nullptr) << "the request reached the cache";
    EXPECT_EQ(clips.Find("walk.caf")->state, Visual::kAssetLoaded) << "and was loaded in the same frame";
    EXPECT_EQ(clips.GetPendingCount(), 0);
    // The first frame brings the clip into the cache. The template is looked at after a second
    // one, when it has moved from the requested list to the loaded list.
    Frame();
    EXPECT_TRUE(walker->IsLoaded());
    EXPECT_EQ(templates->GetLoaded(), (std::vector<Visual::CTemplate*>{walker}));
    EXPECT_TRUE(templates->GetRequested().empty());
}

// Two templates share walk.caf, and run.caf belongs to the unused one alone. That makes the
// reference count of run.caf show whether the unused template let go of its clips.
TEST_F(SystemTest, UnloadLevelWithoutALevelReleasesUnusedTemplates)
{
    WriteFile("walk.caf", Clip(1.0f));
    WriteFile("run.caf", Clip(2.0f));
    Tools::STemplateFile file;
    file.blocks = {{Visual::kTemplateAnimation,
                    {AnimationRecord(1, "used", {"walk.caf"}), AnimationRecord(2, "unused", {"walk.caf", "run.caf"})}}};
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "released");
        Start(dsptest::d3d::Config{}.videoMemoryBytes, keep);
        ReadTemplates(file);
        Visual::CTemplateManager* templates = system->GetTemplateManager();
        Visual::CAnimationTemplate* used = templates->FindAnimationTemplate(1);
        Visual::CAnimationTemplate* unused = templates->FindAnimationTemplate(2);
        // The use count is what protects a template on unloading. OnTemplateUsed below only
        // requests loading and is called for both, so both are loaded and they differ in the count
        // alone.
        used->SetUseCount(1);
        templates->OnTemplateUsed(used);
        templates->OnTemplateUsed(unused);
        // Two frames, as a request needs one to load its clips and the template is expected to be
        // loaded after the next.
        Frame();
        Frame();
        ASSERT_EQ(templates->GetLoaded().size(), 2u);

        system->UnloadLevel();
        EXPECT_EQ(system->GetLevel(), nullptr);
        EXPECT_TRUE(used->IsLoaded());
        EXPECT_EQ(unused->IsLoaded(), keep);
        // Releasing the template drops its reference to the clip, but the clip's entry stays in
        // the cache with a count of 0.
        EXPECT_EQ(system->GetAssetManager()->Animations().Find("run.caf")->referenceCount, keep ? 1 : 0);
        Stop();
    }
}

// Sizes are measured and not written down, so the test holds for whatever a page costs on the
// device. The second device then gets just enough memory for the limit to fall between the cases.
TEST_F(SystemTest, TextureBudgetThatDoesNotFitFailsAndASmallerOneSucceeds)
{
    // What a page, a probe target and everything else take, measured on a
    // device with room to spare.
    Start();
    const uint64_t total = dsptest::d3d::Config{}.videoMemoryBytes;
    const uint64_t withTwenty = AvailableVideoMemory();
    // One page more than the 20 the system starts with, at the same 25 texels, so the drop in free
    // memory is the price of one page.
    ASSERT_TRUE(system->SetTerrainTextureBudget({21, 25}));
    const uint64_t page = withTwenty - AvailableVideoMemory();
    // What is in use besides the 20 pages. With a total of 1000, 700 left and pages of 10, the
    // rest is 1000 - 700 - 200 = 100.
    const uint64_t rest = total - withTwenty - 20 * page;
    const uint64_t beforeProbe = AvailableVideoMemory();
    uint64_t probe = 0;
    {
        const CDspRendertargetTexture target(PatchGround::CMain::kProbeSize, PatchGround::CMain::kProbeSize, 0, false,
                                             false);
        // Read while the target is alive, since the end of the block frees it again. One target's
        // cost times the number of targets is the room the probe needs.
        probe = PatchGround::CMain::kProbeTargets * (beforeProbe - AvailableVideoMemory());
    }
    // A page size of 0 would make the division in the first case below invalid, and a probe of 0
    // would leave nothing to tell a fit from a failure.
    ASSERT_GT(page, 0u);
    ASSERT_GT(probe, 0u);
    Stop();

    // Room for 24 pages and, beside them, the probe's render targets.
    Start(rest + 24 * page + probe);
    // The starting budget of 20 pages must fit, which leaves four pages and the probe's room free
    // before the first case.
    ASSERT_EQ(system->GetTerrain()->GetAtlas()->GetPageCount(), 20u);
    struct SCase {
        PatchGround::STextureBudget budget;
        bool fits;
        uint32_t pages;
        uint32_t texels;
    };
    // A budget fits when the probe's targets still find room beside the pages. {40, 50} takes
    // pages until memory is full, using the probe's room too: if the probe were worth 2.5 pages,
    // that would be 24 + 2 = 26. {25, ...} gets all its pages, but one of them lies in the probe's
    // room, so it fails as well. {20, 25} leaves four pages to spare. Of the texel count the low
    // 16 bits are kept, so 0x10000 + 30 becomes 30.
    const SCase cases[] = {{{40, 50}, false, 24 + uint32_t(probe / page), 50},
                           {{25, 0x10000 + 30}, false, 25, 30},
                           {{20, 25}, true, 20, 25}};
    // The cases run on one system in this order, so the last also shows that a smaller budget
    // works after two failures.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.budget.bufferCount);
        EXPECT_EQ(system->SetTerrainTextureBudget(c.budget), c.fits);
        // A budget that fails is not rolled back: the pages it got and its texel count stay in
        // force until the next call.
        EXPECT_EQ(system->GetTerrain()->GetAtlas()->GetPageCount(), c.pages);
        EXPECT_EQ(system->GetTerrain()->GetTextureBake()->GetTexelsPerCell(), c.texels);
        EXPECT_FALSE(DspTextures()->quietOutOfVideoMemory) << "the quiet flag is restored";
    }
}

// Notes, at every report of a load, what the system held then.
class CWatchingProgress : public CBaseProgress {
public:
    // Keeps references, so both the system and the counter must outlive this object, and each
    // report reads the counter's value at that moment.
    CWatchingProgress(const Visual::CSystem& system, const int& deleted) : system(system), deleted(deleted) {}
    void OnProgress() override
    {
        levels.push_back(system.GetLevel());
        deletedCounts.push_back(deleted);
        worlds.push_back(system.GetTerrain()->GetWorld());
    }
    const Visual::CSystem& system;
    const int& deleted;
    // These pointers are kept for comparison only. A level or world noted here may be gone by the
    // time the test looks at it.
    std::vector<Visual::CLevel*> levels;
    std::vector<int> deletedCounts;
    std::vector<PatchGround::CWorld*> worlds;
};

// The second CreateLevel must clear away the first level before it loads anything. The watcher
// proves the order, as it sees the system at each report during the load, where the state
// afterwards would show only the result.
TEST_F(SystemTest, CreatingALevelTwiceDeletesTheFirstBeforeTheSecondAndMakesOneFogFactory)
{
    Start();
    WriteFile("walk.caf", Clip(1.0f));
    Tools::STemplateFile file;
    file.blocks = {{Visual::kTemplateAnimation, {AnimationRecord(2, "unused", {"walk.caf"})}}};
    ReadTemplates(file);
    Visual::CTemplateManager* templates = system->GetTemplateManager();
    Visual::CAnimationTemplate* unused = templates->FindAnimationTemplate(2);
    // Requested without a frame in between, so it falls to CreateLevel to load the clip.
    templates->OnTemplateUsed(unused);

    int deleted = 0;
    CWatchingProgress first(*system, deleted);
    Visual::CLevel* level = system->CreateLevel(first);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(system->GetLevel(), level);
    EXPECT_EQ(system->factories, 1);
    Visual::VolumeFX::CMaterialFactory* factory = system->GetVolumeFxMaterialFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_NE(dynamic_cast<Visual::VolumeFX::CDefaultMaterialFactory*>(factory), nullptr);
    EXPECT_EQ(system->GetAssetManager()->Animations().Find("walk.caf")->state, Visual::kAssetLoaded)
        << "requested assets are loaded, reporting to the load's progress";
    EXPECT_FALSE(first.levels.empty());
    // The clip is already in the cache, so one frame is enough for the template to count as
    // loaded.
    Frame();
    ASSERT_TRUE(unused->IsLoaded());

    // The first level holds a terrain world and an entity of its own.
    const std::vector<uint8_t> section = Tools::TerrainSectionBytes(ToolYardVisual::Level().terrain, false);
    CBaseMemoryStreamIn in(section.data(), uint32_t(section.size()), false, false);
    CBaseProgress plain;
    ASSERT_TRUE(system->GetTerrain()->Load(in, plain, 0));
    auto* entity = new leveltest::CRecordingEntity(7, CMatVector3(1.0f, 2.0f, 3.0f), &deleted);
    level->GetStaticEntityScene().Add(entity);
    // Gives up the test's own reference, which leaves the scene as the owner. From here on the
    // counter rises when the level lets go of the entity.
    entity->Release();

    CWatchingProgress second(*system, deleted);
    Visual::CLevel* next = system->CreateLevel(second);
    // Without a single report the loop below would check nothing and pass.
    ASSERT_FALSE(second.levels.empty());
    for (size_t i = 0; i < second.levels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second.levels[i], nullptr) << "no level while the assets load";
        EXPECT_EQ(second.deletedCounts[i], 1) << "the first level is gone";
        EXPECT_EQ(second.worlds[i], nullptr) << "and its terrain unloaded";
    }
    EXPECT_EQ(system->GetLevel(), next);
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(unused->IsLoaded()) << "the first level's end released the unused template";
    EXPECT_EQ(system->factories, 1);
    // The factory belongs to the system and not to a level, so the second level gets the same
    // object.
    EXPECT_EQ(system->GetVolumeFxMaterialFactory(), factory);
}

// Follows a level from its files to the end of the system: level files, CreateLevel, the version
// byte, Load, updates until the light maps are in, and destruction. The order matters, as each
// step uses what the one before it set up.
TEST_F(SystemTest, ALevelStartsThroughTheSystemAsTheGameStartsIt)
{
    namespace Yard = ToolYardVisual;
    // Fixes the processor count the light maps see, so the test doesn't depend on the machine. The
    // source is static and is taken back at the end of the test.
    Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
    Start();
    WriteFile("configs/yard.deg", Tools::DynamicDecalTemplateBytes({}, false));
    WriteFile("configs/water/pool.txt", Bytes(Yard::PoolTemplateText()));
    WriteFile("configs/water/yard.txt", Bytes(Yard::WaterListText()));
    // Holds no templates, but the file must exist, because a missing one is reported as an error
    // and asks for an exit.
    WriteFile("yard.vtp", Tools::WriteTemplateFile(Tools::STemplateFile{}));

    system->LoadLevelFiles("yard", progress);
    Visual::CLevel* level = system->CreateLevel(progress);
    const std::vector<uint8_t> bytes = Yard::LevelBytes();
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    uint8_t version = 0;
    // The version byte stands before the level's visual part and is not read by Load. Left in the
    // stream, it would shift everything after it by one byte.
    stream.Read(&version, 1);
    level->Load(stream, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, 1, progress);
    // Load must consume the visual part to its last byte, as the stream holds nothing behind it.
    EXPECT_TRUE(stream.IsEnd());
    ASSERT_NE(level->GetWaterScene(), nullptr);
    int deleted = 0;
    // Takes the id under which the yard's house group lists its walls, so the group can find its
    // one entity when it is resolved.
    auto* walls = new leveltest::CRecordingEntity(Yard::kHouseWallsId, CMatVector3(50.0f, 10.0f, 50.0f), &deleted);
    level->GetStaticEntityScene().Add(walls);
    walls->Release();

    // Stamps 0, 1 and 2 (the index rebuilt in the last), then 3 every
    // 10 ms until the light maps are in.
    const std::vector<const CMatFrustum*> frustums;
    const CMatVector3 viewPoint(100.0f, 50.0f, 100.0f);
    for (uint32_t stamp = 0; stamp < 3; ++stamp)
        system->Update(0.0f, 0.0f, frustums, stamp, viewPoint, 100000.0f, *environment, stamp == 2);
    ASSERT_TRUE(level->GetGroups()->IsResolved()) << "the level is updated through the system";
    // Index 1 is the variant passed to Load above, and its maps are the night ones checked below.
    Visual::CLightMaps& maps = level->GetLightScene()->LightMaps(1);
    // The maps arrive outside the updates, so the test waits for them, for 60 seconds at most. A
    // steady clock keeps a change of the system time from stretching or cutting the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!maps.AreRequestedLoaded() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        system->Update(0.0f, 0.0f, frustums, 3, viewPoint, 100000.0f, *environment, false);
    }
    // The loop also ends when the time is up, so this tells the two endings apart.
    EXPECT_TRUE(maps.AreRequestedLoaded());
    for (int32_t id : Yard::kNightLightMaps)
        EXPECT_NE(maps.Entries().at(id).texture, nullptr) << id;
    std::vector<Visual::SGroup*> house;
    level->GetGroups()->FindByNames({Yard::kHouseGroup}, house);
    ASSERT_EQ(house.size(), 1u);
    EXPECT_EQ(house[0]->entities.size(), 1u);

    // The system goes with its level: the level first, while the terrain
    // it unloads is still there.
    house.clear();
    ASSERT_NE(system->GetTerrain()->GetWorld(), nullptr);
    system.reset();
    EXPECT_EQ(deleted, 1);
    environment->ClearTextures();
    Visual::CLightMaps::SetProcessorCountSource(nullptr);
}

// The entity and the terrain world each show one half of the unloading: the level's scene lets go
// of its entity, and the terrain, which belongs to the system, loses its world.
TEST_F(SystemTest, UnloadLevelDeletesTheLevelAndUnloadsTheTerrain)
{
    Start();
    Visual::CLevel* level = system->CreateLevel(progress);
    const std::vector<uint8_t> section = Tools::TerrainSectionBytes(ToolYardVisual::Level().terrain, false);
    CBaseMemoryStreamIn in(section.data(), uint32_t(section.size()), false, false);
    CBaseProgress plain;
    ASSERT_TRUE(system->GetTerrain()->Load(in, plain, 0));
    int deleted = 0;
    auto* entity = new leveltest::CRecordingEntity(7, CMatVector3(1.0f, 2.0f, 3.0f), &deleted);
    level->GetStaticEntityScene().Add(entity);
    entity->Release();
    system->UnloadLevel();
    EXPECT_EQ(system->GetLevel(), nullptr);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(system->GetTerrain()->GetWorld(), nullptr);
    // A second call finds neither a level nor a world and must leave things as they are.
    system->UnloadLevel();
    EXPECT_EQ(system->GetLevel(), nullptr);
}

// Dropping the instances must also empty the draw list, which would otherwise refer to instances
// that are gone. The next frame then builds them anew.
TEST_F(SystemTest, TerrainTextureResetDropsThePatchInstancesOfALoadedWorld)
{
    Start();
    system->ResetTerrainTextures();
    EXPECT_EQ(system->GetTerrain()->GetWorld(), nullptr) << "nothing to drop without a world";

    Visual::CLevel* level = system->CreateLevel(progress);
    const std::vector<uint8_t> section = Tools::TerrainSectionBytes(ToolYardVisual::Level().terrain, false);
    CBaseMemoryStreamIn in(section.data(), uint32_t(section.size()), false, false);
    CBaseProgress plain;
    ASSERT_TRUE(system->GetTerrain()->Load(in, plain, 0));
    PatchGround::CMain& terrain = *system->GetTerrain();
    // Counts the slots that are in use. The list can hold null entries, so its size says nothing
    // about how many instances live.
    auto live = [&] {
        const std::vector<PatchGround::CPatchInstance*>& instances = terrain.GetWorld()->GetInstances();
        return size_t(std::count_if(instances.begin(), instances.end(), [](auto* i) { return i != nullptr; }));
    };
    // Updates the terrain alone, between the display's begin and end of a frame, with a view that
    // takes in every patch.
    auto frame = [&] {
        display_->BeginFrame();
        level->UpdateTerrain(terraintest::Everything());
        display_->EndFrame();
    };
    frame();
    // One instance for each patch before the reset, so the 0 after it is a real change.
    ASSERT_EQ(live(), size_t(ToolYardVisual::kPatchCount));
    ASSERT_FALSE(terrain.GetRender()->GetDrawList().empty());

    system->ResetTerrainTextures();
    EXPECT_EQ(live(), 0u);
    EXPECT_TRUE(terrain.GetRender()->GetDrawList().empty()) << "nothing left to draw from the dropped instances";
    frame();
    // The bake list must name all patches again, as the new instances have no baked texture to
    // reuse.
    EXPECT_EQ(terrain.GetBakeList().size(), size_t(ToolYardVisual::kPatchCount)) << "every patch is baked again";
}

}  // namespace
