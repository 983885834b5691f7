// The world view on a headless device over the yard's visual level: what its
// construction sets up, the reflection target by quality, the level's lights
// and fog, the water reflection chosen by the camera and the passes of one
// frame as the device's call log shows them.
#include "game/WorldView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/BaseExit.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProfiler.h"
#include "base/BaseProgress.h"
#include "base/BaseThread.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "effects/EftManager.h"
#include "fendrix/core/FdxManager.h"
#include "filesystem/FsFileSystem.h"
#include "game/WorldViewItem.h"
#include "math/MatMatrix.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "materials/DspMaterial.h"
#include "display/DspMesh.h"
#include "scene/ScnList.h"
#include "scene/ScnNode.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolLevelStream.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolWater.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/LightScene.h"
#include "visual/VisViewContext.h"
#include "visual/WaterScene.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

namespace {

namespace Yard = ToolYardVisual;
using Game::CWorldView;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A function's static rather than a fixture member, because the exit hook is a plain function with
// no fixture to reach. SetUp clears the list and TearDown expects it to be still empty, so a test
// during which the code asks for an exit fails.
std::vector<int32_t>& ExitCodes()
{
    static std::vector<int32_t> codes;
    return codes;
}

void RecordExit(int32_t code)
{
    ExitCodes().push_back(code);
}

// Installed as the file system's error callback from SetUp to TearDown, so that a file error
// reported there is dropped.
void IgnoreFileError(void*, int32_t, bool, const std::string&) {}

// The effect library behind the effect manager, for its settings.
const CFdxManager& EffectLibrary()
{
    // The cast is unchecked and needs the effect manager's instance to exist, so call this only
    // while the display fixture is up.
    return *static_cast<const CFdxManager*>(CEftManager::GetInstance()->GetFdxManager());
}

// The pool's water with a surface offset: its mean, low and offset levels
// all differ, so each of the water's three heights shows where it went.
std::string PoolText()
{
    Tools::SWaterTemplateText text;
    text.colours = {{0.08f, 0.18f, 0.2f, 0.3f}, {0.2f, 0.4f, 0.38f, 0.7f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    text.waves = {{0.2f, 10.0f, 0.0f, 1.0f}, {-0.2f, 10.0f, 0.0f, 1.0f}};
    text.fadeDeep = 10.0f;
    text.yOffset = 0.25f;
    return Tools::WaterTemplateText(text);
}

// Notes what the world view asks of it, with the place in the device's call
// log where it was asked.
class CRecordingItem : public Game::CWorldViewItem {
public:
    // Both device and events are kept by reference: they must outlive the item, and several
    // recorders can share one list of events, which then holds them in the order they happened.
    CRecordingItem(std::string name, IDirect3DDevice9*& device, std::vector<std::pair<size_t, std::string>>& events)
        : name(std::move(name)), device(device), events(events)
    {
    }
    void AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                    const Visual::SViewContext& view) override
    {
        // Cameras and lists are kept as addresses, only to be compared with the world view's own.
        // No node is added to the list, so whatever is logged under this item's name comes from
        // Render.
        cameras.push_back(&camera);
        lists.push_back(&list);
        passIds.push_back(passId);
        reflections.push_back(view.IsReflection());
        contextPasses.push_back({view.contexts[0].renderPass, view.contexts[1].renderPass});
    }
    // Notes the mode and, while the clip flag is on, the clip plane.
    void Render(CDspView& view, CDspContext&) override
    {
        std::string event = name + " mode " + std::to_string(view.renderMode);
        if (view.flags & CDspView::ClipPlane) {
            // The plane is written with %g, six significant digits; a test that expects this text
            // has to format its height the same way.
            char plane[96];
            std::snprintf(plane, sizeof(plane), " clip (%g, %g, %g, %g)", view.clipPlane[0], view.clipPlane[1],
                          view.clipPlane[2], view.clipPlane[3]);
            event += plane;
        }
        // The number of calls logged so far is the event's place: an event noted at 3 came after
        // calls 0 to 2 and before call 3. MergedLog depends on this, so the log must not be
        // cleared between the first event and the merge.
        events.push_back({dsptest::Calls(device).size(), event});
    }

    std::string name;
    IDirect3DDevice9*& device;
    std::vector<std::pair<size_t, std::string>>& events;
    std::vector<const CDspViewCamera*> cameras;
    std::vector<const CScnList*> lists;
    std::vector<uint32_t> passIds;
    std::vector<bool> reflections;
    std::vector<std::pair<int32_t, int32_t>> contextPasses;
};

// Gives each test a headless device, a physics instance, a temporary folder with the yard's files
// and a visual system that has read them. A test then loads a level, makes the world view and sets
// quality and camera itself, in the order it needs.
class WorldViewTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        device = display_->Device();
        physics = PskTestMakeMain();
        // Registered by raw pointer while the fixture keeps it; TearDown lets it go only after the
        // visual system and the display are gone.
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-worldview-XXXXXX").string();
        // mkdtemp replaces the six X in place, which is why it gets the string's own buffer and
        // the folder's name is read from pattern only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The same folder in the form the visual system and LoadLevelVisuals are given, ending in
        // a backslash. Files are written through folder with forward slashes.
        root = folder + "\\";
        ExitCodes().clear();
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, &IgnoreFileError);
        previousHook = BaseSetExitHook(&RecordExit);
        // Fixes the processor count the light maps see at 2, whatever machine runs the test.
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
        // All files have to be on disk before LoadLevelFiles at the end of SetUp looks for the
        // yard's.
        TestWriteDiskFile(folder + "/configs/yard.deg", Tools::DynamicDecalTemplateBytes({}, false));
        TestWriteDiskFile(folder + "/configs/water/pool.txt", Bytes(PoolText()));
        TestWriteDiskFile(folder + "/configs/water/yard.txt", Bytes(Yard::WaterListText()));
        TestWriteDiskFile(folder + "/yard.vtp", Tools::WriteTemplateFile(Tools::STemplateFile{}));
        // The light environments' textures, each of a size of its own.
        const struct {
            const char* name;
            // light_two at 8 by 4 and light_three at 4 by 8 hold equally many pixels and differ
            // only in orientation, so a check of both width and height also notices the two being
            // swapped.
            uint32_t width, height;
            bool cube;
        } textures[] = {{"cube_sky", 16, 16, true}, {"light_one", 2, 2, false}, {"light_two", 8, 4, false},
                        {"light_three", 4, 8, false}};
        for (const auto& t : textures) {
            tools::d3dx::DdsShape shape = dsptest::DdsShapeOf(D3DFMT_A8R8G8B8, t.width, t.height, 1);
            shape.cube = t.cube;
            TestWriteDiskFile(folder + "/textures/" + t.name + ".dds", tools::d3dx::DdsFile(shape));
        }
        // The sky is required: an empty model.
        TestWriteDiskFile(folder + "/environment/environment_sky_01.crf",
                          tool::MeshDescriptorBytes(tool::SMeshDescriptor{}));
        visual = std::make_unique<Visual::CSystem>(root, false);
        visual->LoadLevelFiles("yard", progress);
    }
    void TearDown() override
    {
        // The world view was made from the visual system, so it goes first, and both go while the
        // display's device still exists.
        worldView.reset();
        visual.reset();
        Visual::CLightMaps::SetProcessorCountSource(nullptr);
        BaseSetExitHook(previousHook);
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
        DisplayTest::TearDown();
        physics.reset();
        // The overload with an error code does not throw when the folder cannot be removed, so
        // leftovers do not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        // Checked at the very end, so that exits asked for while the world view and the visual
        // system are destroyed count as well; the hook is still in place at that point.
        EXPECT_TRUE(ExitCodes().empty());
    }

    // The yard's visual level of that record and variant, its light maps in.
    Visual::CLevel* LoadYard(int32_t variant, const Tools::SLevelVisualRecord& record = Yard::Level())
    {
        // Written to bytes and read back, so that a test can change the record and load the level
        // through the same Load path as any other. The variant picks the set of lights and light
        // maps, for instance 0 for the day and 1 for the night.
        Visual::CLevel* level = visual->CreateLevel(progress);
        const std::vector<uint8_t> bytes = Tools::LevelStreamBytes(Yard::kLevelVersion, record, {});
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        uint8_t version = 0;
        // The version byte is taken off here, and Load gets the stream from just behind it.
        stream.Read(&version, 1);
        level->Load(stream, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, variant, progress);
        Visual::CLightMaps& maps = level->GetLightScene()->LightMaps(uint32_t(variant));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        uint32_t stamp = 0;
        // Each round runs one frame step under a new stamp, sleeps 5 ms and asks again, until the
        // requested maps are in or 60 s have passed. After a timeout the expectation below fails,
        // but the level is still returned.
        while (!maps.AreRequestedLoaded() && std::chrono::steady_clock::now() < until) {
            Update(stamp++);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(maps.AreRequestedLoaded());
        return level;
    }
    void MakeWorldView()
    {
        // Left to the tests rather than done in SetUp, because a level is mostly loaded first, and
        // Update has to manage without a view until then.
        worldView = std::make_unique<CWorldView>(*visual);
        ASSERT_NE(worldView->GetView(), nullptr);
    }
    // The visual system's frame step for the main view (none yet: no view).
    void Update(uint32_t stamp)
    {
        std::vector<const CMatFrustum*> frustums;
        CMatVector3 at(100.0f, 50.0f, 100.0f);
        // With a world view the step gets its main view's frustum and camera position. Without one
        // it gets no frustum at all and a fixed point above the yard.
        if (worldView) {
            frustums.push_back(&worldView->GetView()->frustum);
            at = worldView->GetView()->camera.camera.row3;
        }
        // Takes what the step writes while there is no world view, and is dropped on return.
        CScnRenderEnvironment scratch;
        CScnRenderEnvironment& environment = worldView ? worldView->GetRenderEnvironment() : scratch;
        // The last argument is true for stamp 2 alone, the third round of LoadYard's wait; the
        // steps Look makes, 100 to 102, pass false.
        visual->Update(0.0f, 0.0f, frustums, stamp, at, 100000.0f, environment, stamp == 2);
    }
    // The camera at eye looking at target, then the frame steps that let the
    // water see it, then the camera again as the next frame gives it.
    void Look(const CMatVector3& eye, const CMatVector3& target)
    {
        CMatMatrix43 camera;
        // The argument order is target, result, eye, up, unlike Look's own order of eye and then
        // target.
        MatMatrix43LookAt(target, camera, eye, CMatVector3(0.0f, 1.0f, 0.0f));
        worldView->SetCamera(camera, 1.0f);
        for (uint32_t stamp = 100; stamp < 103; ++stamp)
            Update(stamp);
        // The first call came before the water was stepped with this camera's frustum. The tests
        // read the reflection view and the water heights after this second one.
        worldView->SetCamera(camera, 1.0f);
    }
    const SScnEnvironmentSlot& Slot(uint32_t slot) const { return worldView->GetRenderEnvironment().Slot(slot); }

    IDirect3DDevice9* device = nullptr;
    PskTestMainPtr physics;
    std::string folder;
    std::string root;
    BaseExitHook previousHook = nullptr;
    CBaseProgress progress;
    std::unique_ptr<Visual::CSystem> visual;
    // Declared after visual, so that it would also be destroyed before it, the order TearDown
    // follows.
    std::unique_ptr<CWorldView> worldView;
};

// Looking down at the pool (x 150..170, z 40..60) and away from it.
const CMatVector3 kPoolEye(160.0f, 40.0f, 10.0f);
// From the eye this is 39.5 down over 40 forward, a look at the water of about 45 degrees.
const CMatVector3 kPool(160.0f, 0.5f, 50.0f);
const CMatVector3 kHouseEye(50.0f, 40.0f, 150.0f);
// The eye stands at z 150 and looks towards z 190, so the pool, ending at z 60, lies behind it.
const CMatVector3 kHouse(50.0f, 0.0f, 190.0f);

TEST(WorldViewWorkers, StencilWorkersFollowTheProcessorCount)
{
    // The pairs 2 and 3 and 5 and 6 sit on the steps of the rule: below three processors one
    // worker, from three to five two, from six on four. A count of 0 still gives one worker, and
    // 64 shows that four is the top.
    const struct {
        int32_t processors;
        uint32_t workers;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 2}, {6, 4}, {7, 4}, {64, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(CWorldView::StencilWorkerCount(c.processors), c.workers) << c.processors;
}

TEST_F(WorldViewTest, ConstructionWiresTheListsContextAndEnvironment)
{
    MakeWorldView();
    const CDspView& view = *worldView->GetView();
    EXPECT_FLOAT_EQ(view.nearZ, 7.0f);
    EXPECT_FLOAT_EQ(view.farZ, 1500.0f);
    EXPECT_EQ(worldView->GetMainList().Capacity(), 10000u);
    // Compared through the same function with this machine's own count, since the 2 fixed in SetUp
    // is given to the light maps.
    EXPECT_EQ(worldView->GetMainList().WorkerCount(), CWorldView::StencilWorkerCount(BaseGetProcessorCount()));
    EXPECT_EQ(worldView->GetReflectionList().Capacity(), 10000u);
    EXPECT_EQ(worldView->GetReflectionList().WorkerCount(), 0u) << "no renderer, no workers";
    const float* shade = worldView->GetVolumeRenderer().ShadowColor();
    EXPECT_FLOAT_EQ(shade[3], 0.3f);
    EXPECT_FLOAT_EQ(shade[0] + shade[1] + shade[2], 0.0f);

    const CDspContext& context = worldView->GetContext();
    EXPECT_EQ(context.environment, &worldView->GetRenderEnvironment());
    EXPECT_EQ(context.sunCount, 1);
    EXPECT_FLOAT_EQ(context.sunDirection.x, 1.0f);
    EXPECT_FLOAT_EQ(context.sunColor.y, 0.72f);
    // 153/256 and, in the next line, 65/256: fractions that a float holds exactly.
    EXPECT_FLOAT_EQ(context.ambient[0].z, 0.59765625f);
    EXPECT_FLOAT_EQ(context.ambient[1].z, 0.25390625f);
    // Bit 0 means that shaders are off, as the test of the reflection target shows; a new view
    // starts with them on.
    EXPECT_EQ(context.qualityFlags & 1, 0);
    EXPECT_NE(Slot(0).texture, nullptr);
    EXPECT_NE(Slot(1).texture, nullptr);
    EXPECT_EQ(Slot(3).texture, nullptr) << "no reflection target before the quality says so";

    EXPECT_FALSE(worldView->IsReflectionVisible());
    EXPECT_FALSE(worldView->IsPlanMode());
    // No level has been loaded and no camera set yet, so the clear colour, the water height and
    // the sky are still at their empty values.
    EXPECT_EQ(worldView->GetClearColor(), 0u);
    EXPECT_EQ(worldView->GetWaterSurfaceHeight(), CWorldView::kNoWater);
    EXPECT_EQ(worldView->GetSky(), nullptr);

    // The option must reach the main list only; the reflection's flags stay 0.
    worldView->EnableMainListOption();
    EXPECT_EQ(worldView->GetMainList().ListFlags(), uint32_t(CScnList::NoShadowLights));
    EXPECT_EQ(worldView->GetReflectionList().ListFlags(), 0u);
}

TEST_F(WorldViewTest, ClocksSumTheirStepsAndKeepTheLastRealOne)
{
    MakeWorldView();
    // The first argument is the game step, the second the real one. Game time sums to 0 + 0.25 and
    // real time to 0.1 + 0.5 = 0.6, while the last real step is replaced by 0.5, not summed.
    worldView->AdvanceClocks(0.0f, 0.1f);
    worldView->AdvanceClocks(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(worldView->GetGameClock(), 0.25f);
    EXPECT_FLOAT_EQ(worldView->GetRealClock(), 0.6f);
    EXPECT_FLOAT_EQ(worldView->GetLastRealStep(), 0.5f);
}

TEST_F(WorldViewTest, ReflectionTargetIsMadeOnlyWhenTheLevelChangesToANonZeroOne)
{
    MakeWorldView();
    const uint32_t width = worldView->GetView()->width;
    const uint32_t height = worldView->GetView()->height;
    // Half of the width must differ from the whole and not be zero, or the steps could not tell
    // the two sizes apart.
    ASSERT_GT(width, 2u);
    // One world view runs through all steps, so each starts from what the last one left. Level 2
    // makes a target of full size and 1 one of half size; 0 leaves the full one in place, and a
    // repeated 1 makes nothing new.
    const struct {
        bool shaders;
        int32_t level;
        bool newTarget;
        uint32_t width, height;
    } steps[] = {
        {true, 2, true, width, height},
        {false, 0, false, width, height},  // kept
        {true, 1, true, width / 2, height / 2},
        {false, 1, false, width / 2, height / 2},
        {true, 2, true, width, height},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.level);
        // Cleared for each step, so that the CreateTexture calls counted below are this step's
        // alone.
        dsptest::d3d::test::ClearLogs(device);
        worldView->SetQuality(step.shaders, step.level);
        EXPECT_EQ(worldView->GetReflectionLevel(), step.level);
        // The shader flag goes its own way: the fourth step turns shaders off at an unchanged
        // level 1, which flips the bit but must not make a target.
        EXPECT_EQ(worldView->GetContext().qualityFlags & 1, step.shaders ? 0 : 1);
        const CDspTexture* target = Slot(3).texture;
        ASSERT_NE(target, nullptr);
        ASSERT_NE(Slot(3).view, nullptr);
        EXPECT_EQ(dsptest::Calls(device, "CreateTexture(").size(), step.newTarget ? 1u : 0u);
        EXPECT_EQ(target->GetWidth(), step.width);
        EXPECT_EQ(target->GetHeight(), step.height);
    }
}

TEST_F(WorldViewTest, FirstWorkMakesATargetAndAViewOnItAndLeavesNeither)
{
    MakeWorldView();
    // Read before the work and again after it: equal counts show that the target and the view made
    // in between were both released.
    const uint32_t surfaces = DspStatistics().surfaceCount;
    dsptest::d3d::test::ClearLogs(device);
    worldView->DoFirstWork();
    const std::vector<std::string> made = dsptest::Calls(device, "CreateTexture(");
    ASSERT_EQ(made.size(), 1u);
    // 22 is the length of the literal, so only the size is checked and the remaining arguments
    // stay open.
    EXPECT_EQ(made[0].compare(0, 22, "CreateTexture(64, 64, "), 0) << made[0];
    EXPECT_NE(made[0].find("= D3D_OK"), std::string::npos) << made[0];
    EXPECT_EQ(DspStatistics().surfaceCount, surfaces);
}

TEST_F(WorldViewTest, LevelVisualsTakeTheLightEnvironmentAndItsFog)
{
    const float kWhite[3] = {1.0f, 1.0f, 1.0f};
    struct SCase {
        const char* what;
        int32_t variant;
        // Bit 0 gives the set a sun and bit 1 its fog, so the four cases cover both bits in every
        // combination.
        uint32_t flags;  // of the loaded set's environment
        float fogEnd;
        // Expected:
        float far;
        float effectNear, effectFar;  // 0: as before
        float effectFogStart, effectFogEnd;
        bool fogColour;  // the effect fog and the clear colour the level's, else white and 0
        bool sun;
    };
    // With fog, the distances follow from its end: the far plane is 1.05 times it (1000 gives
    // 1050, 400 gives 420), and the effects' distances are 1 and 1.1 times it (1000 and 1100, 400
    // and 440). Without fog the far plane is the 1500 the view was constructed with, and the
    // effect fog runs from 10000 to 11000, far beyond that plane.
    const SCase cases[] = {
        {"day, sun and fog ending at 1000", 0, 0x3, 1000.0f, 1050.0f, 1000.0f, 1100.0f, 300.0f, 1000.0f, true,
         true},
        {"day without fog", 0, 0x1, 1000.0f, 1500.0f, 0.0f, 0.0f, 10000.0f, 11000.0f, false, true},
        {"night, fog without sun", 1, 0x2, 400.0f, 420.0f, 400.0f, 440.0f, 50.0f, 400.0f, true, false},
        {"night, neither", 1, 0x0, 400.0f, 1500.0f, 0.0f, 0.0f, 10000.0f, 11000.0f, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, changed only in the environment of the variant that is
        // loaded.
        Tools::SLevelVisualRecord record = Yard::Level();
        Tools::SLightEnvironmentRecord& environment = record.lightScene.environments[size_t(c.variant)];
        environment.flags = c.flags;
        environment.vectors[1][1] = c.fogEnd;
        // The limits of the second fog range. The ramp checked below is the upper one over their
        // span: 70 / (70 + 30) = 0.7.
        environment.vectors[2][0] = -30.0f;
        environment.vectors[2][1] = 70.0f;
        environment.textureNames[0] = "cube_sky";
        environment.textureNames[1] = "light_one";
        environment.textureNames[2] = "light_two";
        environment.textureNames[3] = "light_three";
        Visual::CLevel* level = LoadYard(c.variant, record);
        MakeWorldView();
        // The effect library is not made anew with the world view and may still hold the distances
        // of the case before, so the cases without fog compare with what is there now, not with
        // fixed numbers.
        const float before[2] = {EffectLibrary().GetDistanceNear(), EffectLibrary().GetDistanceFar()};
        CDspView& view = *worldView->GetView();
        // A clear colour and fog left from a level before.
        worldView->LoadLevelVisuals(root, level, progress);
        // Everything below has to come out as after a single load. A value scaled from its old
        // state instead of set from the record would show: a far plane of 1050 scaled again would
        // be 1102.5.
        worldView->LoadLevelVisuals(root, level, progress);

        const Tools::SLightEnvironmentRecord& e = environment;
        const CDspContext& context = worldView->GetContext();
        EXPECT_EQ(context.environment, &worldView->GetRenderEnvironment());
        EXPECT_FLOAT_EQ(view.nearZ, 7.0f);
        EXPECT_FLOAT_EQ(view.farZ, c.far);
        EXPECT_EQ((view.flags & CDspView::Fog) != 0, (c.flags & 2) != 0);
        const CFdxManager& library = EffectLibrary();
        EXPECT_FLOAT_EQ(library.GetDistanceNear(), c.effectNear ? c.effectNear : before[0]);
        EXPECT_FLOAT_EQ(library.GetDistanceFar(), c.effectFar ? c.effectFar : before[1]);
        EXPECT_FLOAT_EQ(library.GetDistanceScale(), 1.0f);
        EXPECT_FLOAT_EQ(library.GetFogStart(), c.effectFogStart);
        EXPECT_FLOAT_EQ(library.GetFogEnd(), c.effectFogEnd);
        const float* fog = c.fogColour ? e.colours[3] : kWhite;
        EXPECT_FLOAT_EQ(library.GetFogColor().x, fog[0]);
        EXPECT_FLOAT_EQ(library.GetFogColor().y, fog[1]);
        EXPECT_FLOAT_EQ(library.GetFogColor().z, fog[2]);
        // Each part from 0 to 1 becomes a byte, rounded by the added half (0.5 gives 127.5 + 0.5 =
        // 128), and is packed with red highest and blue lowest; the top byte stays 0.
        const uint32_t clear = c.fogColour ? (uint32_t(e.colours[3][0] * 255.0f + 0.5f) << 16 |
                                              uint32_t(e.colours[3][1] * 255.0f + 0.5f) << 8 |
                                              uint32_t(e.colours[3][2] * 255.0f + 0.5f))
                                           : 0u;
        EXPECT_EQ(worldView->GetClearColor(), clear);
        if (c.flags & 2) {
            EXPECT_FLOAT_EQ(view.fogStart, e.vectors[1][0]);
            // The end over the length of the ramp: a start of 300 and an end of 1000 give 1000 /
            // 700, about 1.43.
            EXPECT_FLOAT_EQ(view.fogRamps[1], c.fogEnd / (c.fogEnd - e.vectors[1][0]));
            EXPECT_FLOAT_EQ(view.fogRamps[3], 70.0f / 100.0f) << "the second range from the fog limits";
            EXPECT_FLOAT_EQ(view.fogColor[2], e.colours[3][2]);
        }

        // The lights: the sun only when the set has one, else none.
        EXPECT_EQ(context.sunCount, c.sun ? 1 : 0);
        if (c.sun) {
            const float* d = e.vectors[0];
            // The record's sun vector may have any length, while the context holds a direction of
            // length 1, so the expected value is normalised here.
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            EXPECT_FLOAT_EQ(context.sunDirection.y, d[1] / length);
            EXPECT_FLOAT_EQ(context.sunColor.x, e.colours[2][0]);
        }
        EXPECT_FLOAT_EQ(context.ambient[0].y, e.colours[0][1]);
        EXPECT_FLOAT_EQ(context.ambient[1].z, e.colours[1][2]);

        // The textures by their sizes: names 0, 2 and 3 to slots 4, 10 and
        // 11; the water's; the sky.
        const struct {
            uint32_t slot, width, height;
        } textures[] = {{4, 16, 16}, {10, 8, 4}, {11, 4, 8}};
        for (const auto& t : textures) {
            ASSERT_NE(Slot(t.slot).texture, nullptr) << t.slot;
            EXPECT_EQ(Slot(t.slot).texture->GetWidth(), t.width) << t.slot;
            EXPECT_EQ(Slot(t.slot).texture->GetHeight(), t.height) << t.slot;
        }
        EXPECT_EQ(Slot(5).texture, level->GetWaterScene()->SceneTexture());
        EXPECT_TRUE(Slot(5).external) << "the water keeps its texture";
        EXPECT_NE(worldView->GetSky(), nullptr);
        // The next case needs a view with its constructed values, such as the far plane of 1500,
        // and its LoadYard then runs its steps without a view.
        worldView.reset();
    }
}

TEST_F(WorldViewTest, WithoutWaterInViewTheReflectionViewTakesTheMainCamera)
{
    LoadYard(0);
    MakeWorldView();
    worldView->SetQuality(true, 2);
    CDspView* reflection = Slot(3).view;
    ASSERT_NE(reflection, nullptr);

    Look(kPoolEye, kPool);
    ASSERT_TRUE(worldView->IsReflectionVisible());
    float mean = 0.0f, low = 0.0f, offset = 0.0f;
    // These checks come first because with equal heights the ones below could not tell which of
    // the three was used for what.
    ASSERT_GT(visual->GetLevel()->GetWaterScene()->GetAverageHeights(mean, low, offset), 0u);
    ASSERT_NE(mean, low);
    ASSERT_NE(mean, offset);
    EXPECT_FLOAT_EQ(worldView->GetWaterLowValue(), mean);
    EXPECT_FLOAT_EQ(worldView->GetWaterSurfaceHeight(), offset);
    // The reflection clips below halfway between the mean and the low level
    // and looks from the camera mirrored at the mean level.
    EXPECT_FLOAT_EQ(reflection->clipPlane[1], 1.0f);
    // The plane (0, 1, 0, d) keeps points with y + d at or above 0. With a mean of 1 and a low of
    // 0.5, d is -0.75 and only what lies at 0.75 or higher is drawn into the reflection.
    EXPECT_FLOAT_EQ(reflection->clipPlane[3], -(mean + low) / 2.0f);
    // Mirroring at height m turns y into 2m - y: with a mean of 1 the eye at 40 would go to -38.
    EXPECT_FLOAT_EQ(reflection->camera.camera.row3.y, 2.0f * mean - kPoolEye.y);

    Look(kHouseEye, kHouse);
    EXPECT_FALSE(worldView->IsReflectionVisible());
    EXPECT_EQ(worldView->GetWaterLowValue(), CWorldView::kNoWater);
    EXPECT_EQ(worldView->GetWaterSurfaceHeight(), CWorldView::kNoWater);
    const CDspView& view = *worldView->GetView();
    // All sixteen entries are compared, so that nothing set up for the pool a moment ago may
    // remain in the reflection view.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(reflection->projection.m[r][c], view.projection.m[r][c]) << r << c;
    EXPECT_FLOAT_EQ(reflection->camera.camera.row3.x, kHouseEye.x);
    // The height is the eye's own again, not its mirrored one.
    EXPECT_FLOAT_EQ(reflection->camera.camera.row3.y, kHouseEye.y);
    EXPECT_FLOAT_EQ(reflection->camera.camera.row2.z, view.camera.camera.row2.z);

    // The frame then has no reflection pass: every item is asked once, for
    // the main list.
    std::vector<std::pair<size_t, std::string>> events;
    CRecordingItem item("a", device, events);
    ASSERT_TRUE(display_->BeginFrame());
    worldView->Render(nullptr, {&item}, 3);
    display_->EndFrame();
    ASSERT_EQ(item.lists.size(), 1u);
    EXPECT_EQ(item.lists[0], &worldView->GetMainList());
    EXPECT_FALSE(item.reflections[0]);
    // Nor, without plan mode, a plan pass; no clip without water.
    std::vector<std::string> drawn;
    for (const auto& event : events)
        drawn.push_back(event.second);
    // The fourth pass sets its plane here too, with the no-water height of about -3.4e38 as its
    // last number. A plane facing down keeps what lies at or below that height, which no point of
    // the level does.
    EXPECT_EQ(drawn, (std::vector<std::string>{"a mode 1", "a mode 2", "a mode 3",
                                               "a mode 4 clip (0, -1, 0, -3.40282e+38)", "a mode 5", "a mode 6",
                                               "a mode 7"}));
}

// Reflection quality 0 from the start: no target, so no view to draw the
// reflection into; the frame goes on without its reflection pass.
TEST_F(WorldViewTest, WaterInViewWithoutAReflectionTargetSkipsTheReflectionPass)
{
    LoadYard(0);
    MakeWorldView();
    worldView->SetQuality(true, 0);
    Look(kPoolEye, kPool);
    // This tells that water is in view, not that a reflection gets drawn: it holds although slot 3
    // has no view. Render has to check for the view itself.
    ASSERT_TRUE(worldView->IsReflectionVisible());
    ASSERT_EQ(Slot(3).view, nullptr);

    std::vector<std::pair<size_t, std::string>> events;
    CRecordingItem item("a", device, events);
    ASSERT_TRUE(display_->BeginFrame());
    worldView->Render(nullptr, {&item}, 1);
    display_->EndFrame();
    ASSERT_EQ(item.lists.size(), 1u);
    EXPECT_EQ(item.lists[0], &worldView->GetMainList());
    // One item notes one event for each of the modes 1 to 7.
    EXPECT_EQ(events.size(), 7u) << "the main pass and the six mode passes";
}

// A material of a blend class and nothing else: the node draws itself.
class CClassMaterial final : public CDspMaterial {
public:
    explicit CClassMaterial(uint32_t blend) : CDspMaterial(blend) {}
    uint16_t GetTypeId() const override { return 1; }
    uint32_t Begin(CDspView&, const CDspContext&, const void*) override { return 0; }
};

// A node in view of any camera that draws itself, once as an opaque draw
// (mode 1) and once as a blended one of the blended pass (mode 7), and notes
// the mode of each draw.
class CModeNode final : public CScnNode {
public:
    CModeNode(IDirect3DDevice9*& device, std::vector<std::pair<size_t, std::string>>& events)
        : device(device), events(events)
    {
        // The bounds are set up before the node can enter a list. A virtual call made from this
        // constructor already reaches the overrides below, as no class derives from this one.
        flags = kScnNodeDrawn | kScnNodeDrawsItself | kScnNodeBlendedPass | kScnNodeUnlit;
        RefreshBounds();
    }
    void UpdateLocalBounds() override
    {
        // A million units each way, far more than the view's far plane of 1500, so no camera of
        // these tests culls the node.
        SetLocalBounds(CMatBox(CMatVector3(-1.0e6f, -1.0e6f, -1.0e6f), CMatVector3(1.0e6f, 1.0e6f, 1.0e6f)));
    }
    bool GetViewDistance(const CMatVector3&, float, float& distance) override
    {
        // A constant distance of 1 stays within the maximum view distance of either list, 1000 for
        // the reflection's and 1500 for the main one.
        distance = 1.0f;
        return true;
    }
    void AddRenderItems(CScnList& list, CDspContext*, SScnRenderItem* item) override
    {
        // Both entries share the item and the mesh; only the materials' blend classes send them to
        // different passes.
        list.AddMaterialItem(opaque, item, mesh, nullptr, nullptr);
        list.AddMaterialItem(blended, item, mesh, nullptr, nullptr);
    }
    void Draw(CDspView& view, CDspContext&) override
    {
        // The mode is read from the view at the moment of drawing, so the event shows in which
        // pass the list really called the node.
        events.push_back({dsptest::Calls(device).size(), "node mode " + std::to_string(view.renderMode)});
    }

    IDirect3DDevice9*& device;
    std::vector<std::pair<size_t, std::string>>& events;
    // The blend class decides the pass: class 0 is drawn in mode 1, class 3 in mode 7.
    CClassMaterial opaque{0};
    CClassMaterial blended{3};
    // Never drawn: the node draws itself.
    struct SNoMesh final : CDspMesh {
        CDspVertices* GetVertices(uint32_t) const override { return nullptr; }
        CDspIndices* GetIndices() const override { return nullptr; }
    } mesh;
};

// Puts the node into the reflection's list only.
class CReflectedItem : public Game::CWorldViewItem {
public:
    explicit CReflectedItem(CModeNode& node) : node(node) {}
    void AddToScene(const CDspViewCamera&, CScnList& list, uint32_t, const Visual::SViewContext& view) override
    {
        if (view.IsReflection())
            list.AddNode(node, nullptr);
    }
    // Kept by reference; the node must live until the frame is drawn, since the reflection's list
    // calls it during Render.
    CModeNode& node;
};

// Notes when the view runs its post-render hooks.
class CRecordingPostRender : public CDspPostRender {
public:
    CRecordingPostRender(IDirect3DDevice9*& device, std::vector<std::pair<size_t, std::string>>& events)
        : device(device), events(events)
    {
    }
    void CollectSnapshotItems(std::vector<CDspPostEffect*>&) override
    {
        // The list of effects stays empty, so nothing is drawn after the scene but the plan pass.
        // This event and the one from RenderOverlay bracket that pass in the merged log.
        events.push_back({dsptest::Calls(device).size(), "post begin"});
    }
    void RenderOverlay(uint32_t, uint32_t) override { events.push_back({dsptest::Calls(device).size(), "post end"}); }

    IDirect3DDevice9*& device;
    std::vector<std::pair<size_t, std::string>>& events;
};

// The device calls that show the passes (clears, targets, colour write
// masks, clip planes), with the items' and the post-render hooks' events
// where they happened.
std::vector<std::string> MergedLog(IDirect3DDevice9* device, const std::vector<std::pair<size_t, std::string>>& events)
{
    const std::vector<std::string> log = dsptest::Calls(device);
    // 168 and 152 are D3DRS_COLORWRITEENABLE and D3DRS_CLIPPLANEENABLE in Direct3D 9, the two
    // states the frame test looks up by name.
    const std::vector<std::string> kept = {"Clear(", "SetRenderTarget(", "SetRenderState(168,",
                                           "SetRenderState(152,"};
    std::vector<std::string> merged;
    size_t next = 0;
    // Runs one step past the last call, so that events noted after it are merged too; the break
    // below then keeps log from being read at its end. The events must be in the order they
    // happened, as a single index walks through them.
    for (size_t i = 0; i <= log.size(); ++i) {
        while (next < events.size() && events[next].first <= i)
            merged.push_back(events[next++].second);
        if (i == log.size())
            break;
        for (const std::string& prefix : kept) {
            if (log[i].compare(0, prefix.size(), prefix) == 0) {
                merged.push_back(log[i]);
                break;
            }
        }
    }
    return merged;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix)
{
    // The matching lines keep their order, so that a test can compare a whole sequence, for
    // instance of write masks.
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line)
            return i;
    // A line that is not found gives the size, one past the last index, so callers have to compare
    // with the size before they use the result as a place.
    return lines.size();
}

// The frame with water in view and plan mode on, item by item and state by
// state: the reflection drawn into its target, the main pass, the six mode
// passes with the water clip in the fourth, and the plan pass inside the
// post-render hooks.
TEST_F(WorldViewTest, OneFrameWithWaterInViewAndPlanModeDrawsEveryPassInOrder)
{
    Visual::CLevel* level = LoadYard(0);
    MakeWorldView();
    worldView->LoadLevelVisuals(root, level, progress);
    const uint32_t fogColour = worldView->GetClearColor();
    // With a fog colour of 0 the two clears of the frame would read the same and could not be told
    // apart in the log.
    ASSERT_NE(fogColour, 0u) << "the day's fog gives the main pass a clear colour of its own";
    // Needed before Look: only a level other than 0 makes the target and the view that the
    // reflection is drawn into.
    worldView->SetQuality(true, 1);
    worldView->AdvanceClocks(2.0f, 3.0f);
    Look(kPoolEye, kPool);
    ASSERT_TRUE(worldView->IsReflectionVisible());
    const float water = worldView->GetWaterSurfaceHeight();
    worldView->SetPlanMode(true);

    std::vector<std::pair<size_t, std::string>> events;
    CRecordingItem first("a", device, events);
    CRecordingItem second("b", device, events);
    CRecordingPostRender post(device, events);
    auto node = std::make_unique<CModeNode>(device, events);
    CReflectedItem reflected(*node);
    ASSERT_TRUE(display_->BeginFrame());
    // Cleared just before Render, while events is still empty, so that each event's place counts
    // calls of this same log.
    dsptest::d3d::test::ClearLogs(device);
    worldView->Render(&post, {&first, &second, &reflected}, 7);
    display_->EndFrame();

    // Each item is asked for its nodes twice: the reflection's list with
    // the reflection view's camera and flag 1, then the main list.
    const CDspView* reflection = Slot(3).view;
    for (const CRecordingItem* item : {&first, &second}) {
        ASSERT_EQ(item->lists.size(), 2u);
        EXPECT_EQ(item->lists[0], &worldView->GetReflectionList());
        EXPECT_EQ(item->cameras[0], &reflection->camera);
        EXPECT_TRUE(item->reflections[0]);
        EXPECT_EQ(item->lists[1], &worldView->GetMainList());
        EXPECT_EQ(item->cameras[1], &worldView->GetView()->camera);
        EXPECT_FALSE(item->reflections[1]);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(item->passIds[i], 7u);
            EXPECT_EQ(item->contextPasses[i], std::make_pair(10, 11));
        }
    }
    EXPECT_FLOAT_EQ(worldView->GetContext().gameTime, 2.0f);
    EXPECT_FLOAT_EQ(worldView->GetContext().realTime, 3.0f);
    EXPECT_FLOAT_EQ(worldView->GetReflectionList().maximumViewDistance, 1000.0f);
    EXPECT_FLOAT_EQ(worldView->GetMainList().maximumViewDistance, 1500.0f);

    const std::vector<std::string> merged = MergedLog(device, events);
    SCOPED_TRACE(::testing::PrintToString(merged));
    const std::string mask15 = dsptest::RS(D3DRS_COLORWRITEENABLE, 15);
    // Mask 14 (no alpha) is red, green and blue on the device.
    const std::string mask14 = dsptest::RS(D3DRS_COLORWRITEENABLE, 7);

    // Two clears: the reflection's with 0, then the main view's with the
    // fog colour; both with colour, depth and stencil, both accepted.
    const std::vector<std::string> clears = Matching(merged, "Clear(0, NULL, 0x00000007");
    char mainClear[96];
    // Flags 7 are target, depth and stencil together (1 + 2 + 4); the depth is cleared to 1 and
    // the stencil to 128. The result at the end of the line is part of the comparison.
    std::snprintf(mainClear, sizeof(mainClear), "Clear(0, NULL, 0x00000007, 0x%08X, 1, 128) = D3D_OK", fogColour);
    ASSERT_EQ(clears, (std::vector<std::string>{"Clear(0, NULL, 0x00000007, 0x00000000, 1, 128) = D3D_OK",
                                                mainClear}));
    const size_t reflectionClear = IndexOf(merged, clears[0]);
    // Searched from behind the reflection's clear, as the main view may only start after it.
    const size_t mainClearAt = IndexOf(merged, clears[1], reflectionClear + 1);
    // Reflection: mask 15, the list in mode 1, mode 7 (its mask 14), the
    // list again, then mask 14; nothing of the items draws there.
    size_t reflectionEnd = reflectionClear + 1;
    while (reflectionEnd < mainClearAt && merged[reflectionEnd].compare(0, 16, "SetRenderTarget(") != 0)
        ++reflectionEnd;
    ASSERT_LT(reflectionEnd, mainClearAt) << "the main view takes the back buffer again";
    const std::vector<std::string> reflectionMasks(merged.begin() + long(reflectionClear) + 1,
                                                   merged.begin() + long(reflectionEnd));
    EXPECT_EQ(Matching(reflectionMasks, "SetRenderState(168,"), (std::vector<std::string>{mask15, mask14, mask14}));
    EXPECT_EQ(Matching(reflectionMasks, "node mode"), (std::vector<std::string>{"node mode 1", "node mode 7"}));
    EXPECT_EQ(Matching(std::vector<std::string>(merged.begin(), merged.begin() + long(mainClearAt)), "a mode").size(),
              0u);

    // Main: the items after the first pass and after each mode pass, in
    // order; the fourth clipped at the water looking down; the plan pass
    // between the post-render hooks.
    std::vector<std::string> expected;
    for (uint32_t mode = 1; mode <= 7; ++mode) {
        if (mode == 4) {
            char clip[64];
            // The plane (0, -1, 0, water) keeps points with y at or below the water. Formatted
            // with %g like the items' own events, so that both texts round alike.
            std::snprintf(clip, sizeof(clip), " clip (0, -1, 0, %g)", water);
            expected.push_back("a mode 4" + std::string(clip));
            expected.push_back("b mode 4" + std::string(clip));
        } else {
            expected.push_back("a mode " + std::to_string(mode));
            expected.push_back("b mode " + std::to_string(mode));
        }
    }
    expected.insert(expected.end(), {"post begin", "a mode 8", "b mode 8", "post end"});
    std::vector<std::string> hooks;
    // Events are told from device calls by their first letter: a and b for the items and p for the
    // post-render hooks, while the kept calls begin with C or S and the node's events with n.
    for (size_t i = mainClearAt; i < merged.size(); ++i)
        if (merged[i][0] == 'a' || merged[i][0] == 'b' || merged[i][0] == 'p')
            hooks.push_back(merged[i]);
    EXPECT_EQ(hooks, expected);

    // The clip goes off on the device after the fourth pass's items.
    const size_t afterClipped = IndexOf(merged, expected[7]);
    const size_t fifth = IndexOf(merged, "a mode 5");
    ASSERT_LT(afterClipped, fifth);
    // First that the call is there at all, since a missing line gives the size, then that it comes
    // before the fifth pass draws. The view's own flag is checked after it, as device and view
    // each keep the clip state.
    EXPECT_NE(IndexOf(merged, dsptest::RS(D3DRS_CLIPPLANEENABLE, 0), afterClipped), merged.size());
    EXPECT_LT(IndexOf(merged, dsptest::RS(D3DRS_CLIPPLANEENABLE, 0), afterClipped), fifth);
    EXPECT_EQ(worldView->GetView()->flags & CDspView::ClipPlane, 0u);

    // Plan pass: mask 14 last before its items, mask 15 after them.
    const size_t plan = IndexOf(merged, "a mode 8");
    // From the last item of mode 7 up to the plan pass's first, so that only the last mask set
    // before the plan pass counts.
    const std::vector<std::string> beforePlan = Matching(
        std::vector<std::string>(merged.begin() + long(IndexOf(merged, "b mode 7")), merged.begin() + long(plan)),
        "SetRenderState(168,");
    ASSERT_FALSE(beforePlan.empty());
    EXPECT_EQ(beforePlan.back(), mask14);
    // Exactly one change of the mask may follow: a second one, or none, would fail here.
    EXPECT_EQ(Matching(std::vector<std::string>(merged.begin() + long(plan), merged.end()), "SetRenderState(168,"),
              std::vector<std::string>{mask15});
    const CDspRenderStateCacheDX9& cache = *DspEngine().renderStateCache;
    // What the frame leaves behind for whatever draws next, with the full mask 15 instead of the
    // plan pass's 14.
    EXPECT_EQ(cache.blendPreset, 0u);
    EXPECT_EQ(cache.alphaTestMode, 0u);
    EXPECT_FLOAT_EQ(cache.alphaReference, 0.5f);
    EXPECT_EQ(cache.cullMode, 2u);
    EXPECT_EQ(cache.depthPreset, 2u);
    EXPECT_EQ(cache.colourWriteMask, 15u);

    // The six mode passes under their profiler names.
    for (const char* name : {"CScnList::RenderPAss Second", "CScnList::RenderPass TranslucentStencil",
                             "CScnList::RenderPass BlendedBehindTranslucent", "CScnList::RenderPass TranslucentMask",
                             "CScnList::RenderPass TranslucentRender", "CScnList::RenderPass Blended"})
        EXPECT_NE(CBaseProfiler::GetInstance()->FindSection(name), nullptr) << name;
}

}  // namespace
