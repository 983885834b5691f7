// The terrain's root and its final draw on the headless device: the ground
// material and pages of the visual system's values, worlds replaced and
// unloaded, the frame's bake list under layer filters, budgets and resets,
// the light choice under flat and sloped patches, and the draw of a patch
// as the device holds it afterwards.
#include "terrain/TerrainBake.h"
#include "terrain/TerrainMain.h"
#include "terrain/TerrainPattern.h"
#include "terrain/TerrainRender.h"
#include "tests/terrain/TerrainTestSupport.h"

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "scene/ScnRenderEnvironment.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace terraintest;
using namespace PatchGround;

// Radians in one degree, since the slopes and the tangent in these tests are in radians.
constexpr float kDegree = 3.14159265f / 180.0f;

// Counts the worlds it made that were deleted.
class CCountingWorld : public CWorld {
public:
    // Builds the world from what the main already owns, so it must not run before the main has its
    // ground material, atlas and decal templates.
    CCountingWorld(CMain& main, int& deleted)
        : CWorld(main.GetCellSize(), main.GetHeightScale(), main.GetGroundMaterial(), main.GetAtlas(),
                 main.GetDynamicDecalTemplates()),
          deleted(deleted)
    {
    }
    ~CCountingWorld() override { ++deleted; }
    // Refers to the main's counter and not to one of its own, so that the count can still be read
    // after the world is gone.
    int& deleted;
};

// Overrides only the making of the world, so loading, replacing and unloading run through the real
// CMain code while the deletions are counted.
class CCountingMain : public CMain {
public:
    using CMain::CMain;
    CWorld* CreateWorld() override { return new CCountingWorld(*this, deleted); }
    // Adds up over all worlds of this main: 1 after a first world is replaced, 2 once its
    // successor is unloaded as well.
    int deleted = 0;
};

using Vec4Array = std::array<float, 4>;

// Fixture with a display, a view, the mesh grids and an empty light list. The main is left to each
// test, because some change the ground material or the budget before it is constructed.
class MainTest : public TerrainTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because display_ is used right below.
        TerrainTest::SetUp();
        grids = std::make_unique<CDspMeshGrids>(4096, 8);
        view = display_->CreateView(CDspView::Fog, 1);
        ASSERT_NE(view, nullptr);
        view->SetNearFar(0.5f, 5000.0f);
        view->SetPerspective(CMatMatrix43(), 1.5f);
        list = std::make_unique<CScnList>(100, nullptr, nullptr, 0);
        // Opens the list for lights. Calling Begin again with the same values empties it, which
        // the twenty-light test uses for its second half.
        list->Begin(*view, 1.0f, 0.02f);
    }
    void TearDown() override
    {
        // The main goes first, because it was given the mesh grids as a plain pointer and must not
        // outlive them.
        main.reset();
        list.reset();
        // The view is null when its creation failed: googletest runs TearDown even after a fatal
        // failure in SetUp.
        if (view)
            view->Release();
        grids.reset();
        TerrainTest::TearDown();
    }
    // The budget is the number of atlas pages, then the texels per cell, so the default asks for
    // two pages at 25 texels. A second call would replace the main and its world.
    void MakeMain(STextureBudget budget = {2, 25})
    {
        main = std::make_unique<CCountingMain>(grids.get(), "terrain_test_color", "terrain_test_normal",
                                               "terrain_test_mask", uint8_t(kGroundId), kCellSize, kHeightScale,
                                               budget);
    }
    // columns x rows patches of w x h cells in front of the camera.
    static Tools::STerrainSection Section(uint32_t columns, uint32_t rows, uint8_t w, uint8_t h,
                                          std::function<float(float, float)> heightAt = UnevenHeight)
    {
        // Only the patches of the basic section are replaced; its other contents stay, so the
        // section loads like a complete one.
        Tools::STerrainSection section = BasicSection();
        Tools::STerrainGrid grid;
        grid.columns = columns;
        grid.rows = rows;
        grid.cellsX = w;
        grid.cellsZ = h;
        grid.originX = 12.5f;
        grid.originZ = 40.0f;
        grid.heightAt = std::move(heightAt);
        section.patches = Tools::TerrainPatchGrid(grid);
        return section;
    }
    // One frame's update.
    void Update(uint8_t filter = 255)
    {
        // The bakes need an open device frame. The default filter 255 is also the one a new main
        // starts with, so a plain Update never counts as a filter change.
        display_->BeginFrame();
        main->Update(Everything(), filter);
        display_->EndFrame();
    }
    bool LoadMain(const Tools::STerrainSection& section)
    {
        // Writes the section to its stored form and loads that, so the tests go through the real
        // reader. The buffer is declared outside this function and outlives the call, until the
        // next load overwrites it.
        bytes = Tools::TerrainSectionBytes(section, false);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        return main->Load(in, progress, 0);
    }
    // Needs a loaded world. The slots follow the order of the patches, and a dropped instance
    // leaves a null in its slot. The reference is into the world, so a test that needs the old
    // pointers after an invalidation must copy the vector.
    const std::vector<CPatchInstance*>& Instances() const { return main->GetWorld()->GetInstances(); }
    size_t LiveInstances() const
    {
        size_t n = 0;
        for (const CPatchInstance* instance : Instances())
            n += instance != nullptr;
        return n;
    }
    // Counts taken blocks over all pages, not regions as such. The tests therefore only compare it
    // with zero.
    size_t UsedRegions() const
    {
        size_t n = 0;
        for (uint32_t p = 0; p < main->GetAtlas()->GetPageCount(); ++p)
            n += CBakeAtlasPage::kBlockCount - main->GetAtlas()->GetPage(p)->GetFreeBlocks();
        return n;
    }
    // Marks every live instance, so that a dropped one shows as unmarked.
    void MarkInstances()
    {
        for (CPatchInstance* instance : Instances())
            if (instance)
                instance->textureRect[0] = -77.0f;
    }
    // An instance loses its mark when it is deleted and made anew, or when a bake writes its
    // rectangle again. A full count thus means that nothing was dropped or baked.
    size_t MarkedInstances() const
    {
        size_t n = 0;
        for (const CPatchInstance* instance : Instances())
            n += instance != nullptr && instance->textureRect[0] == -77.0f;
        return n;
    }
    CDspRenderStateCacheDX9& States() const { return *DspEngine().renderStateCache; }
    // A negative register, as a shader entry that does not exist has, gives four zeros and no
    // device call. A missing constant then shows up as a failed comparison.
    Vec4Array VertexConstant(int32_t reg) const
    {
        Vec4Array v{};
        if (reg >= 0)
            display_->Device()->GetVertexShaderConstantF(UINT(reg), v.data(), 1);
        return v;
    }
    // The full-turn cone and zero falloff keep the light's direction out of the tests, so that
    // position and range decide which patches it reaches.
    SDspSpotLight Light(const CMatVector3& position, float range = 200.0f) const
    {
        SDspSpotLight light;
        light.color = CMatColor(0.8f, 0.7f, 0.6f);
        light.position = position;
        light.range = range;
        light.falloff = 0.0f;
        light.coneAngle = MatTwoPi;
        return light;
    }

    std::unique_ptr<CDspMeshGrids> grids;
    // Reference counted, so it is released in TearDown and not deleted.
    CDspView* view = nullptr;
    std::unique_ptr<CScnList> list;
    // Null until MakeMain; the helpers that load, update or count need it set.
    std::unique_ptr<CCountingMain> main;
};

}  // namespace

namespace {

TEST_F(MainTest, ConstructionWithTheVisualSystemsValues)
{
    // These values differ from the expected ones, so the checks below can only pass if the
    // construction wrote the material itself.
    ground->id = 42;
    ground->SetStaticFriction(0.9f, 0.2f);
    ground->restitution = 0.7f;
    MakeMain({20, 25});
    ASSERT_EQ(main->GetGroundMaterial(), ground);
    EXPECT_EQ(ground->GetName(), "ground");
    EXPECT_FLOAT_EQ(ground->staticFriction, 0.5f);
    EXPECT_FLOAT_EQ(ground->staticFriction2, 0.5f);
    EXPECT_FLOAT_EQ(ground->dynamicFriction, 0.5f);
    EXPECT_FLOAT_EQ(ground->dynamicFriction2, 0.5f);
    EXPECT_FLOAT_EQ(ground->restitution, 0.0f);
    EXPECT_EQ(ground->id, 1u);
    EXPECT_EQ(main->GetAtlas()->GetPageCount(), 20u);
    EXPECT_EQ(main->GetTextureBake()->GetTexelsPerCell(), 25u);
    EXPECT_EQ(main->GetLayerFilter(), 255);
    EXPECT_EQ(main->GetWorld(), nullptr);
    // The material's holders: the fixture and the terrain.
    EXPECT_EQ(ground->GetReferenceCount(), 2);
    main.reset();
    // One holder fewer shows that the terrain gives back its reference when it is destroyed, and
    // leaves the fixture's alone.
    EXPECT_EQ(ground->GetReferenceCount(), 1);
}

// The first world has two patches and the second has one, so a list or region left over from the
// first would show in the counts.
TEST_F(MainTest, LoadReplacesTheWorldAndUnloadLeavesNoRegionBehind)
{
    MakeMain();
    ASSERT_TRUE(LoadMain(Section(2, 1, 4, 3)));
    Update();
    ASSERT_EQ(main->GetBakeList().size(), 2u);
    EXPECT_GT(UsedRegions(), 0u);
    ASSERT_TRUE(LoadMain(Section(1, 1, 4, 4)));
    EXPECT_EQ(main->deleted, 1);
    // Checked before the next update, while the new world has baked nothing: what is taken here
    // could only belong to the old world.
    EXPECT_EQ(UsedRegions(), 0u);
    EXPECT_EQ(main->GetWorld()->GetPatches().size(), 1u);
    Update();
    EXPECT_GT(UsedRegions(), 0u);
    EXPECT_EQ(main->GetRender()->GetDrawList().size(), 1u);
    main->Unload();
    // The draw list holds plain instance pointers, so it has to be emptied along with the world
    // that owns them.
    EXPECT_TRUE(main->GetRender()->GetDrawList().empty());
    EXPECT_EQ(main->deleted, 2);
    EXPECT_EQ(main->GetWorld(), nullptr);
    EXPECT_EQ(UsedRegions(), 0u);
    // Without a world update and render do nothing.
    Update(3);
    CDspContext context;
    main->Render(*view, context, *list);
    EXPECT_TRUE(main->GetRender()->GetDrawList().empty());
}

TEST_F(MainTest, ANewLayerFilterDropsEveryInstanceAndBakesTheVisibleOnesAgain)
{
    MakeMain();
    ASSERT_TRUE(LoadMain(Section(2, 2, 4, 3)));
    Update();
    EXPECT_EQ(main->GetBakeList().size(), 4u);
    // The marks go on after the first bake and so tell the two updates below apart: the same
    // filter must keep all four, a new one must keep none.
    MarkInstances();
    Update();
    EXPECT_TRUE(main->GetBakeList().empty());
    EXPECT_EQ(MarkedInstances(), 4u);
    // From 255 to 1 the baked layers differ, so every instance is out of date even though no patch
    // has changed.
    Update(1);
    EXPECT_EQ(main->GetLayerFilter(), 1);
    EXPECT_EQ(MarkedInstances(), 0u);
    EXPECT_EQ(main->GetBakeList().size(), 4u);
    for (const CPatchInstance* instance : Instances())
        EXPECT_GE(instance->region, 0);
    // Updates without a render between them: the draw list holds the last
    // frame's instances only.
    EXPECT_EQ(main->GetRender()->GetDrawList(), main->GetWorld()->GetInstances());
}

// A box invalidated between the update and the render (a dynamic decal
// removed, say): the instances it deletes leave the draw list, the others
// are still drawn.
TEST_F(MainTest, InstancesInvalidatedAfterTheUpdateLeaveTheDrawList)
{
    MakeMain();
    ASSERT_TRUE(LoadMain(Section(3, 1, 4, 3)));
    Update();
    ASSERT_EQ(main->GetRender()->GetDrawList().size(), 3u);
    const CMatBox& second = main->GetWorld()->GetPatches()[1]->GetBox();
    const CMatVector3 centre = second.GetCenter();
    // The box is 0.2 wide around the middle patch's centre and spans its full height, so it
    // touches that patch and neither neighbour.
    main->GetWorld()->InvalidateBox(CMatBox(CMatVector3(centre.x - 0.1f, second.minimum.y, centre.z - 0.1f),
                                            CMatVector3(centre.x + 0.1f, second.maximum.y, centre.z + 0.1f)));
    ASSERT_EQ(LiveInstances(), 2u);
    EXPECT_EQ(main->GetRender()->GetDrawList(),
              (std::vector<CPatchInstance*>{Instances()[0], Instances()[2]}));
    display_->BeginFrame();
    ASSERT_TRUE(view->Begin(1, true, true));
    // Cleared after the view has begun, so that the count below holds only what Render draws.
    platform::d3d9::test::ClearLogs(display_->Device());
    CDspContext context;
    main->Render(*view, context, *list);
    EXPECT_EQ(dsptest::Calls(display_->Device(), "DrawIndexedPrimitive(").size(), 2u);
    view->End(nullptr, false);
    display_->EndFrame();
}

TEST_F(MainTest, ResetTexturesMakesEveryVisiblePatchBakeAgain)
{
    MakeMain();
    ASSERT_TRUE(LoadMain(Section(3, 1, 4, 3)));
    Update();
    // The reset works at once and not at the next update: instances, draw list and regions are
    // already empty before Update runs again.
    main->ResetTextures();
    EXPECT_EQ(LiveInstances(), 0u);
    EXPECT_TRUE(main->GetRender()->GetDrawList().empty());
    EXPECT_EQ(UsedRegions(), 0u);
    Update();
    EXPECT_EQ(main->GetBakeList().size(), 3u);
}

// Each case shows that the density is applied and the instances are dropped whatever
// SetTextureBudget returns, so a caller cannot take false to mean that nothing changed.
TEST_F(MainTest, TextureBudgetFailsOnShortPagesOrAFailedProbeAndAppliesTheDensityEachTime)
{
    CDspTextures* real = DspEngine().textures;
    ASSERT_NE(real, nullptr);
    MakeMain();
    ASSERT_TRUE(LoadMain(Section(2, 1, 4, 3)));
    struct SCase {
        const char* what;
        std::set<uint32_t> refused;  // running numbers of creations
        uint32_t texels;
        bool result;
        uint32_t pages;
    };
    // Three pages take creations 0 to 5; the probe's eight follow.
    const SCase cases[] = {{"a page fails", {2}, 0x10000 + 30, false, 2},
                           {"the probe fails", {6 + 7}, 18, false, 3},
                           {"enough memory", {}, 40, true, 3}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fills both instances again after the previous case dropped them, so the zero at the end
        // of this case means something.
        Update();
        ASSERT_EQ(LiveInstances(), 2u);
        CRefusingTextures refusing(*real, c.refused);
        // Starts as false and is checked again after the call: whatever the budget code does with
        // the flag meanwhile, it must be put back on failure too.
        refusing.quietOutOfVideoMemory = false;
        DspEngine().textures = &refusing;
        // EXPECT and not ASSERT, because an ASSERT would return before the next line and leave the
        // engine pointing at a local object.
        EXPECT_EQ(main->SetTextureBudget({3, c.texels}), c.result);
        DspEngine().textures = real;
        EXPECT_FALSE(refusing.quietOutOfVideoMemory);
        EXPECT_EQ(main->GetAtlas()->GetPageCount(), c.pages);
        // Only the low 16 bits count as the density: 0x10000 + 30 gives 30.
        EXPECT_EQ(main->GetTextureBake()->GetTexelsPerCell(), c.texels & 0xFFFF);
        EXPECT_EQ(LiveInstances(), 0u);
    }
}

TEST_F(MainTest, RenderOfAnEmptyListSetsTheStatesAndDrawsNothing)
{
    MakeMain();
    ASSERT_TRUE(LoadMain(Section(1, 1, 4, 3)));
    display_->BeginFrame();
    // Every state is first set to something other than the expected value, so a Render that
    // returned early on an empty list would fail the checks. No update has run, which is why the
    // list is empty.
    States().SetColorWriteMask(15);
    States().SetCullMode(0);
    States().SetDepthMode(6);
    States().SetBlendMode(5, 1, 0.5f);
    platform::d3d9::test::ClearLogs(display_->Device());
    CDspContext context;
    main->Render(*view, context, *list);
    EXPECT_TRUE(dsptest::Calls(display_->Device(), "DrawIndexedPrimitive(").empty());
    display_->EndFrame();
    EXPECT_EQ(States().colourWriteMask, 14u);
    EXPECT_EQ(States().cullMode, 2u);
    EXPECT_EQ(States().depthPreset, 3u);
    EXPECT_EQ(States().blendPreset, 0u);
    EXPECT_EQ(States().alphaTestMode, 0u);
}

// A light below the patch box: under a flat patch never; under a sloped one
// only within the elevation its steepest slope faces.
TEST_F(MainTest, LightsBelowAPatchReachItOnlyWithinItsSlope)
{
    MakeMain();
    Tools::STerrainSection section = Section(1, 1, 4, 4, [](float, float) { return 12.0f; });
    // x rises by one a unit: every cell is at 45 degrees.
    const Tools::STerrainSection sloped = Section(1, 1, 4, 4, [](float x, float) { return x; });
    section.patches.push_back(sloped.patches[0]);
    // Both patches come from the same grid settings, so the second needs an id and a place of its
    // own. Its bounds are moved by the same 100 as its origin, or the box would stay over the
    // first patch.
    section.patches[1].id = 9;
    section.patches[1].origin[2] += 100.0f;
    // The reference wrappers let the loop change the section's own floats; a plain braced list
    // would hold copies.
    for (float& v : {std::ref(section.patches[1].boundsMin[2]), std::ref(section.patches[1].boundsMax[2])})
        v += 100.0f;
    ASSERT_TRUE(LoadMain(section));
    const CPatch& flat = *main->GetWorld()->GetPatches()[0];
    const CPatch& steep = *main->GetWorld()->GetPatches()[1];
    // The cases below rest on these two slopes, so the test stops here if the loaded patches do
    // not have them.
    ASSERT_LE(flat.GetSteepestSlope(), 0.01f);
    ASSERT_NEAR(steep.GetSteepestSlope(), 45.0f * kDegree, 1e-4f);
    const CMatBox& f = flat.GetBox();
    const CMatBox& s = steep.GetBox();
    const float middleZ = 0.5f * (s.minimum.z + s.maximum.z);
    // Off the box's side by 10 and below its floor at an elevation.
    auto under = [&](float degrees) {
        // At 10 units from the side, 40 degrees is 10 * 0.84 = 8.4 below the floor and 50 degrees
        // is 11.9 below it.
        return CMatVector3(s.maximum.x + 10.0f, s.minimum.y - 10.0f * std::tan(degrees * kDegree), middleZ);
    };
    struct SCase {
        const char* what;
        const CPatch* patch;
        CMatVector3 position;
        bool reaches;
    };
    // A 45 degree slope faces the light at 40 degrees but not the one at 50. The light beside the
    // flat patch lies exactly level with its floor, which still counts as reaching.
    const SCase cases[] = {
        {"1 below a flat patch", &flat, CMatVector3(f.minimum.x + 3.0f, f.minimum.y - 1.0f, f.minimum.z + 4.0f), false},
        {"1 above a flat patch", &flat, CMatVector3(f.minimum.x + 3.0f, f.maximum.y + 1.0f, f.minimum.z + 4.0f), true},
        {"beside a flat patch, above its floor", &flat, CMatVector3(f.maximum.x + 40.0f, f.minimum.y, f.minimum.z),
         true},
        {"40 degrees under a 45 degree patch", &steep, under(40.0f), true},
        {"50 degrees under it", &steep, under(50.0f), false},
        {"right under it", &steep, CMatVector3(s.minimum.x + 1.0f, s.minimum.y - 2.0f, middleZ), false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CRender::Reaches(*c.patch, c.position), c.reaches) << c.what;
    // Through the scene list: the flat patch takes the light above, not the
    // one below.
    list->AddSpotLight(Light(cases[0].position));
    list->AddSpotLight(Light(cases[1].position));
    CDspContext context;
    main->GetRender()->ChooseLights(context, flat, *list);
    ASSERT_EQ(context.lightCount, 1u);
    // The count alone would not tell which light was taken; the height in the context shows that
    // it is the upper one.
    EXPECT_FLOAT_EQ(context.lightsA[0][0].y, cases[1].position.y);
}

// The limit of sixteen applies before the test whether a light reaches the patch. The other way
// round, the four lights above would be found and the first count would be 4.
TEST_F(MainTest, OfTwentyLightsTheSixteenNearestAreConsideredAndEightAdded)
{
    MakeMain();
    ASSERT_TRUE(LoadMain(Section(1, 1, 4, 4, [](float, float) { return 12.0f; })));
    const CPatch& patch = *main->GetWorld()->GetPatches()[0];
    const CMatBox& box = patch.GetBox();
    const CMatVector3 centre = box.GetCenter();
    // Sixteen close under the flat patch; four farther, above it.
    for (int i = 0; i < 16; ++i)
        list->AddSpotLight(Light(CMatVector3(centre.x + 0.1f * float(i), box.minimum.y - 1.0f, centre.z)));
    for (int i = 0; i < 4; ++i)
        list->AddSpotLight(Light(CMatVector3(centre.x + 30.0f + float(i), box.maximum.y + 20.0f, centre.z)));
    CDspContext context;
    main->GetRender()->ChooseLights(context, patch, *list);
    EXPECT_EQ(context.lightCount, 0u);
    // Twenty above it: the context keeps eight.
    list->Begin(*view, 1.0f, 0.02f);
    for (int i = 0; i < 20; ++i)
        list->AddSpotLight(Light(CMatVector3(centre.x + float(i), box.maximum.y + 1.0f, centre.z)));
    main->GetRender()->ChooseLights(context, patch, *list);
    EXPECT_EQ(context.lightCount, 8u);
}

}  // namespace

namespace {

namespace d3dtest = platform::d3d9::test;

// Two patches of 6 x 4 cells: the first lit by light-map entry 0 (maps 3
// and 4 over uneven rectangles), the second by none (-1).
Tools::STerrainSection LightMappedSection(bool present)
{
    // Callers take only the lightMaps from this section; its other contents stay at their
    // defaults.
    Tools::STerrainSection section = Tools::STerrainSection();
    Tools::STerrainLightMapEntry entry;
    entry.present = present;
    entry.idA = 3;
    entry.idB = 4;
    // All eight numbers differ, so a swapped element or a swapped rectangle cannot pass unnoticed.
    const float a[4] = {0.5f, 0.25f, 0.125f, 0.0625f}, b[4] = {0.75f, 0.4f, 0.2f, 0.55f};
    std::copy(std::begin(a), std::end(a), entry.rectA);
    std::copy(std::begin(b), std::end(b), entry.rectB);
    section.lightMaps.sets = {{entry}};
    return section;
}

// Adds the environment with the two light maps and a context to draw with. Draw runs a chosen list
// of instances, and the accessors then read back what the shaders, the state cache and the device
// hold.
class RenderTest : public MainTest {
protected:
    void SetUp() override
    {
        MainTest::SetUp();
        // Slots 3 and 4 are the ids that the light-map entry names, so the draw finds these
        // textures through the context's environment.
        environment.SetTexture(3, &mapA);
        environment.SetTexture(4, &mapB);
        context.environment = &environment;
        MakeMain();
    }
    bool LoadLightMapped(bool present)
    {
        Tools::STerrainSection section = Section(2, 1, 6, 4);
        section.lightMaps = LightMappedSection(present).lightMaps;
        section.patches[0].lightMapEntries = {0};
        // The value with all bits set is the -1 that means no entry.
        section.patches[1].lightMapEntries = {0xFFFFFFFFu};
        if (!LoadMain(section))
            return false;
        Update();
        // The update's list drawn once, so that each case draws its own.
        display_->BeginFrame();
        main->Render(*view, context, *list);
        display_->EndFrame();
        return true;
    }
    // Draws the instances; the device's draw calls.
    std::vector<std::string> Draw(const std::vector<CPatchInstance*>& instances,
                                  const std::function<void()>& before = nullptr)
    {
        // The callback runs after the view has begun, so its states are the last ones before
        // Render. The logs are cleared after it and read before the view ends, so they cover the
        // render alone.
        display_->BeginFrame();
        EXPECT_TRUE(view->Begin(1, true, true));
        if (before)
            before();
        d3dtest::ClearLogs(display_->Device());
        // Adds to what the list still holds, and Render uses the list up. A test that wants only
        // its own instances must therefore render once after an update, while an empty argument
        // draws what the update left.
        main->GetRender()->SetVisible(instances);
        main->Render(*view, context, *list);
        std::vector<std::string> draws = dsptest::Calls(display_->Device(), "DrawIndexedPrimitive(");
        errors = d3dtest::ValidationErrors(display_->Device());
        view->End(nullptr, false);
        display_->EndFrame();
        return draws;
    }
    CShdVS_PGRFinal& VS() const { return main->GetRender()->GetVertexShader(); }
    CShdPS_PGRFinal& PS() const { return main->GetRender()->GetPixelShader(); }
    // Gives null both when the shader has no such sampler and when nothing is bound to it.
    CDspTexture* Bound(uint32_t entry) const
    {
        const int32_t sampler = PS().GetEntry(entry);
        return sampler >= 0 ? States().textures[sampler] : nullptr;
    }
    Vec4Array PixelConstant(int32_t reg) const
    {
        Vec4Array v{};
        if (reg >= 0)
            display_->Device()->GetPixelShaderConstantF(UINT(reg), v.data(), 1);
        return v;
    }
    // The light count and the light and spot registers the device holds.
    std::vector<float> HeldLights() const
    {
        // The count comes first, then two registers of four floats per light from each of the two
        // blocks. With both blocks present one light gives 1 + 16 = 17 values and three give 49,
        // so lists with different counts never compare equal.
        std::vector<float> values{float(PS().GetLightCount())};
        for (int32_t reg : {PS().GetLightRegister(), PS().GetSpotRegister()}) {
            for (uint32_t r = 0; reg >= 0 && r < 2 * PS().GetLightCount(); ++r) {
                const Vec4Array v = PixelConstant(reg + int32_t(r));
                values.insert(values.end(), v.begin(), v.end());
            }
        }
        return values;
    }

    // Declared before the environment that points to them, so they are destroyed after it.
    CDspStdTexture mapA{8, 4, 10, 0};
    CDspStdTexture mapB{4, 8, 10, 0};
    CScnRenderEnvironment environment;
    CDspContext context;
    std::vector<std::string> errors;
};

void ExpectVec(const Vec4Array& actual, const Vec4Array& expected, const char* what)
{
    // The tolerance is absolute up to a size of 1 and relative above it: an expected 40 allows
    // 0.00004.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f * std::max(1.0f, std::fabs(expected[i]))) << what << " " << i;
}

TEST_F(RenderTest, OneLightMappedPatchAsTheDeviceHoldsIt)
{
    ASSERT_TRUE(LoadLightMapped(true));
    CPatchInstance* instance = Instances()[0];
    ASSERT_GE(instance->region, 0);
    const CPatch& patch = *instance->GetPatch();
    const std::vector<std::string> draws = Draw({instance});
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // 6 x 4 cells have 7 x 5 = 35 vertices and 6 * 4 * 2 = 48 triangles. The leading 4 is
    // Direct3D's triangle list.
    EXPECT_EQ(draws, std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 35, 0, 48) = D3D_OK"});
    EXPECT_TRUE(PS().GetCurrentFlags() & kDspPsCustom);
    // World rows: no turn, the origin moved by the patch's depth in z.
    const CMatVector3& o = patch.GetOrigin();
    ExpectVec(VertexConstant(0), {1, 0, 0, o.x}, "world x");
    ExpectVec(VertexConstant(1), {0, 1, 0, 0}, "world y");
    // The grid's z step is negative, so the rows run back from the far edge: row 0 lies four cells
    // beyond the origin and row 4 on it.
    ExpectVec(VertexConstant(2), {0, 0, 1, o.z + 4 * kCellSize}, "world z");
    const float* r = instance->textureRect;
    // Scale and offset per cell index. Column 6 gives r[0] + r[2]; row 0 gives r[1] + r[3] and row
    // 4 gives r[1], because v runs against the rows.
    ExpectVec(VertexConstant(VS().GetEntry(CShdVS_PGRFinal::kAtlas)), {r[2] / 6, -r[3] / 4, r[0], r[1] + r[3]},
              "atlas");
    const int32_t maps = VS().GetEntry(CShdVS_PGRFinal::kLightmaps);
    // The rectangle's sizes are divided by the cells and its offsets are kept: column 6 of map A
    // ends at 0.5 + 0.125 = 0.625.
    ExpectVec(VertexConstant(maps), {0.5f / 6, 0.25f / 4, 0.125f, 0.0625f}, "map A");
    ExpectVec(VertexConstant(maps + 1), {0.75f / 6, 0.4f / 4, 0.2f, 0.55f}, "map B");
    // The 7 is the six cells of a row plus one, its number of vertices.
    ExpectVec(VertexConstant(VS().GetEntry(CShdVS_PGRFinal::kGrid)), {kCellSize, kHeightScale, -kCellSize, 7},
              "grid");
    ExpectVec(PixelConstant(PS().GetEntry(CShdPS_PGRFinal::kSpecular)), {0.15f, 0.15f, 0.15f, 0.15f}, "specular");
    EXPECT_EQ(Bound(CShdPS_PGRFinal::kLightmapa), &mapA);
    EXPECT_EQ(Bound(CShdPS_PGRFinal::kLightmapb), &mapB);
    EXPECT_EQ(Bound(CShdPS_PGRFinal::kColour), main->GetAtlas()->GetColourTexture(instance->region));
    EXPECT_EQ(Bound(CShdPS_PGRFinal::kNormal), main->GetAtlas()->GetNormalTexture(instance->region));
}

TEST_F(RenderTest, APatchWithoutLightMapEntryIsDrawnWithoutLightMaps)
{
    ASSERT_TRUE(LoadLightMapped(true));
    Draw({Instances()[1]});
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_FALSE(PS().GetCurrentFlags() & kDspPsCustom);
    const int32_t maps = VS().GetEntry(CShdVS_PGRFinal::kLightmaps);
    // Without an entry the constants are those of a full rectangle at zero, still divided by the 6
    // x 4 cells, and not what an earlier patch left there.
    ExpectVec(VertexConstant(maps), {1.0f / 6, 1.0f / 4, 0, 0}, "map A");
    ExpectVec(VertexConstant(maps + 1), {1.0f / 6, 1.0f / 4, 0, 0}, "map B");
}

TEST_F(RenderTest, ALevelWithoutPresentEntriesLeavesTheLightMapSamplersAlone)
{
    // The first patch still names entry 0, but the entry is marked as not present, so both patches
    // must take the path without light maps.
    ASSERT_TRUE(LoadLightMapped(false));
    CDspStdTexture sentinel(2, 2, 10, 0);
    for (CPatchInstance* instance : Instances()) {
        std::vector<CDspTexture*> after;
        EXPECT_EQ(Draw({instance},
                       [&] {
                           // With the sentinel on every sampler, any sampler the draw touches
                           // besides colour and normal shows as changed.
                           for (uint32_t s = 0; s < CDspRenderStateCacheDX9::kSamplers; ++s)
                               States().SetTexture(s, &sentinel);
                       })
                      .size(),
                  1u);
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_FALSE(PS().GetCurrentFlags() & kDspPsCustom);
        const int32_t colour = PS().GetEntry(CShdPS_PGRFinal::kColour);
        const int32_t normal = PS().GetEntry(CShdPS_PGRFinal::kNormal);
        for (int32_t s = 0; s < int32_t(CDspRenderStateCacheDX9::kSamplers); ++s) {
            if (s != colour && s != normal) {
                EXPECT_EQ(States().textures[s], &sentinel) << s;
            }
        }
    }
}

// Three patches in a row, each with lights of its own: one above the
// first, three above the second, one below the third. Drawn in one list,
// each draw holds in its light registers what drawing its patch alone does.
TEST_F(RenderTest, EachPatchOfAListIsDrawnWithTheLightsChosenForIt)
{
    ASSERT_TRUE(LoadMain(Section(1, 3, 4, 4, [](float, float) { return 12.0f; })));
    Update();
    // The update's list drawn once, so that each case draws its own.
    display_->BeginFrame();
    main->Render(*view, context, *list);
    display_->EndFrame();
    // A copy, because the invalidation further down changes the world's own vector while these
    // pointers are still used for comparison.
    const std::vector<CPatchInstance*> instances = Instances();
    ASSERT_EQ(instances.size(), 3u);
    auto lightAt = [&](size_t patch, float dx, float dy, float r) {
        const CMatBox& box = instances[patch]->GetPatch()->GetBox();
        const CMatVector3 centre = box.GetCenter();
        // The sign of dy picks the side: 3 puts the light 3 above the box's top, -3 puts it 3
        // below its floor. The short range of 8 and the differing red keep each light with one
        // patch and recognisable in the registers.
        SDspSpotLight light = Light(CMatVector3(centre.x + dx, (dy > 0 ? box.maximum.y : box.minimum.y) + dy, centre.z),
                                    8.0f);
        light.color = CMatColor(r, 0.5f, 0.25f);
        list->AddSpotLight(light);
    };
    lightAt(0, 1.0f, 3.0f, 0.9f);
    lightAt(1, -2.0f, 2.0f, 0.8f);
    lightAt(1, 0.5f, 4.0f, 0.7f);
    lightAt(1, 2.5f, 1.0f, 0.6f);
    lightAt(2, 0.0f, -3.0f, 0.5f);
    // The third patch is flat and its only light lies below it, so none reaches it.
    const uint32_t expectedCounts[3] = {1, 3, 0};
    for (size_t i = 0; i < 3; ++i) {
        CDspContext chosen;
        main->GetRender()->ChooseLights(chosen, *instances[i]->GetPatch(), *list);
        ASSERT_EQ(chosen.lightCount, expectedCounts[i]) << "patch " << i;
    }
    // Each draw's light count and light and spot registers.
    std::vector<std::vector<float>> held;
    // The hook reads the registers at each draw call, before the next patch overwrites them; after
    // Render only the last patch's lights would be left.
    d3dtest::SetDrawHook(display_->Device(), [&] { held.push_back(HeldLights()); });
    std::vector<std::vector<float>> alone;
    for (CPatchInstance* instance : instances) {
        Draw({instance});
        ASSERT_EQ(held.size(), 1u);
        alone.push_back(held.front());
        held.clear();
    }
    Draw(instances);
    ASSERT_EQ(held.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(held[i], alone[i]) << "patch " << i;
    // If these were equal, the comparison above would also pass with the wrong patch's lights.
    EXPECT_NE(alone[0], alone[1]);
    EXPECT_NE(alone[0], alone[2]);

    // The middle instance invalidated between the update and the render:
    // the other two keep their own lights.
    Update();
    ASSERT_EQ(main->GetRender()->GetDrawList(), instances);
    const CMatVector3 middle = instances[1]->GetPatch()->GetBox().GetCenter();
    main->GetWorld()->InvalidateBox(CMatBox(CMatVector3(middle.x - 0.1f, middle.y - 1.0f, middle.z - 0.1f),
                                            CMatVector3(middle.x + 0.1f, middle.y + 1.0f, middle.z + 0.1f)));
    ASSERT_EQ(LiveInstances(), 2u);
    held.clear();
    // Passes nothing of its own, so the two instances left from the update's list are drawn.
    Draw({});
    d3dtest::SetDrawHook(display_->Device(), nullptr);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0], alone[0]);
    // The third patch is now second in the list. Lights kept by list position without regard to
    // the removed instance would give it those of the middle patch.
    EXPECT_EQ(held[1], alone[2]);
}

// Four patches in a row: one light over the edge of the first two, another
// of another colour over the edge of the last two. Neighbours that chose the
// same lights, and neighbours with as many lights but others, each draw
// with what drawing their patch alone holds.
TEST_F(RenderTest, NeighboursWithTheSameOrAsManyLightsDrawWithTheirOwn)
{
    ASSERT_TRUE(LoadMain(Section(1, 4, 4, 4, [](float, float) { return 12.0f; })));
    Update();
    display_->BeginFrame();
    main->Render(*view, context, *list);
    display_->EndFrame();
    const std::vector<CPatchInstance*> instances = Instances();
    ASSERT_EQ(instances.size(), 4u);
    auto centre = [&](size_t patch) { return instances[patch]->GetPatch()->GetBox().GetCenter(); };
    const CMatVector3 step(centre(1).x - centre(0).x, 0.0f, centre(1).z - centre(0).z);
    const float spacing = step.Length();
    // The lights reach half the spacing and hang 1 above the patches, so the spacing must leave
    // that range well above 1.
    ASSERT_GT(spacing, 4.0f);
    auto lightOver = [&](size_t first, float red) {
        const CMatVector3 c = centre(first);
        // Halfway between two centres with a range of half the spacing, the light reaches the two
        // patches that meet there and stops short of the next.
        SDspSpotLight light = Light(CMatVector3(c.x + 0.5f * step.x, instances[first]->GetPatch()->GetBox().maximum.y + 1.0f,
                                                c.z + 0.5f * step.z),
                                    0.5f * spacing);
        light.color = CMatColor(red, 0.5f, 0.25f);
        list->AddSpotLight(light);
    };
    lightOver(0, 0.9f);
    lightOver(2, 0.3f);
    for (size_t i = 0; i < 4; ++i) {
        CDspContext chosen;
        main->GetRender()->ChooseLights(chosen, *instances[i]->GetPatch(), *list);
        ASSERT_EQ(chosen.lightCount, 1u) << "patch " << i;
    }
    std::vector<std::vector<float>> held;
    d3dtest::SetDrawHook(display_->Device(), [&] { held.push_back(HeldLights()); });
    std::vector<std::vector<float>> alone;
    for (CPatchInstance* instance : instances) {
        Draw({instance});
        ASSERT_EQ(held.size(), 1u);
        alone.push_back(held.front());
        held.clear();
    }
    Draw(instances);
    d3dtest::SetDrawHook(display_->Device(), nullptr);
    ASSERT_EQ(held.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(held[i], alone[i]) << "patch " << i;
    // The first pair shares one light and the second pair another. Between patches 1 and 2 the
    // count stays at 1 while the light changes, so reusing registers because the counts match
    // would fail here.
    EXPECT_EQ(alone[0], alone[1]);
    EXPECT_EQ(alone[2], alone[3]);
    EXPECT_NE(alone[1], alone[2]);
}

TEST_F(RenderTest, AnInstanceWithoutRegionShowsTheFallbacksOnceOverThePatch)
{
    ASSERT_TRUE(LoadLightMapped(true));
    CPatchInstance* instance = Instances()[1];
    // Freed before the number is overwritten, since the region could not be given back without it.
    main->GetAtlas()->Free(instance->region);
    instance->region = -1;
    Draw({instance});
    const CTextureManager* textures = main->GetWorld()->GetTextureManager();
    // Bound returns null for a missing sampler, so a null fallback would make the comparison below
    // pass without a texture.
    ASSERT_NE(textures->GetFallback(ETextureRole::Colour), nullptr);
    EXPECT_EQ(Bound(CShdPS_PGRFinal::kColour), textures->GetFallback(ETextureRole::Colour));
    EXPECT_EQ(Bound(CShdPS_PGRFinal::kNormal), textures->GetFallback(ETextureRole::Normal));
    // The same formula as for a baked patch with the rectangle 0, 0, 1, 1: column 6 gives u = 1,
    // row 0 gives v = 1 and row 4 gives v = 0.
    ExpectVec(VertexConstant(VS().GetEntry(CShdVS_PGRFinal::kAtlas)), {1.0f / 6, -1.0f / 4, 0, 1}, "atlas");
}

}  // namespace
