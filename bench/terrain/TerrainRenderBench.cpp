// One frame of the terrain's final draw on the headless back end (call log
// off): 64 baked patches of 10 x 10 cells, each with the light choice over
// 24 lights the scene list offers, beside the same 64 draws issued directly
// with a fixed set of eight lights and constants prepared beforehand.
// goal: 1.4x BM_TerrainDrawFixedLights for BM_TerrainRender -- each patch ranks the scene's 24 lights and builds its own from the choice (66k instructions a frame) where the fixed draw takes eight: 1.19x the instructions, near 1.3x the time
#include "ShdFamilies.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "math/MatFrustum.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "terrain/TerrainBakeAtlas.h"
#include "terrain/TerrainBuffer.h"
#include "terrain/TerrainMain.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainRender.h"
#include "terrain/TerrainWorld.h"
#include "tools/terrain/ToolTerrainSection.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace PatchGround;

// Builds one small terrain world on first use and times two ways of drawing the patches found
// visible in it. SScene creates the device, physics, grids, terrain, view and lights in the order
// they depend on each other, runs a single update and keeps its draw list. BM_TerrainRender hands
// that list back to the terrain's renderer each frame. BM_TerrainDrawFixedLights copies what it
// needs from the same patches before its loop, then issues state, constants and draws itself. The
// constants below feed both paths, so a change to one moves both results.
constexpr float kCellSize = 5.0f;
constexpr float kHeightScale = 819.175f;
constexpr uint8_t kCells = 10;
// Patches along each edge. BM_TerrainRender expects 8 x 8 = 64 of them to be visible.
constexpr uint32_t kSide = 8;
constexpr uint32_t kLights = 24;

Tools::STerrainSection Section()
{
    Tools::STerrainSection section;
    section.patterns = {{0, 0, 0, 0.0f, 1.0f, 1.0f, "ground"}};
    section.textures = {{false, ""}};
    section.maskImages = {Tools::TerrainMaskImage(8, 8, 3)};
    section.maskEntries = {{0, {0.25f, 0.25f, 0.0f, 0.0f}, 0, 0}};
    section.lightMaps.version = 4;
    Tools::STerrainGrid grid;
    grid.columns = kSide;
    grid.rows = kSide;
    grid.cellsX = kCells;
    grid.cellsZ = kCells;
    // A slope along x with waves over it. At x = 100, z = 0 this gives 8 sin(2) + 5, about 12.3.
    grid.heightAt = [](float x, float z) { return 8.0f * std::sin(x * 0.02f) * std::cos(z * 0.017f) + 0.05f * x; };
    section.patches = Tools::TerrainPatchGrid(grid);
    for (Tools::STerrainPatch& patch : section.patches)
        patch.bakeLevel = 2;
    return section;
}

// Lays the lights out in rows of six, with three heights in turn. Light 8 stands at x = 2 x 70 +
// 10 = 150, y = 30 + 2 x 5 = 40, z = 1 x 100 + 20 = 120. The last of the 24, light 23, is at x =
// 360, z = 320.
SDspSpotLight Light(uint32_t i)
{
    SDspSpotLight light;
    light.color = CMatColor(0.5f + 0.02f * float(i), 0.6f, 0.4f);
    light.position = CMatVector3(float(i % 6) * 70.0f + 10.0f, 30.0f + float(i % 3) * 5.0f, float(i / 6) * 100.0f + 20.0f);
    light.range = 90.0f;
    light.falloff = float(i % 2);
    // A full circle, so the light shines all round; SScene narrows it for the lights it adds as
    // spots.
    light.coneAngle = MatTwoPi;
    return light;
}

// The raw pointers display, physics and view are released by hand. The destructor also resets the
// smart pointers itself, because plain member destruction would run after the display had gone.
struct SScene {
    SScene()
    {
        display = new CDspMainDX9(nullptr, nullptr, false);
        // The global pointer is set before the device and all that is built on it, and cleared as
        // the last step of the destructor.
        DspEngine().display = display;
        SDspDeviceSettings settings;
        settings.fullScreen = false;
        display->CreateDevice(settings);
        physics = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
        CPskMain::SetInstance(physics);
        grids = std::make_unique<CDspMeshGrids>(4096, 8);
        // The terrain is given a plain pointer to the grids, so the grids are destroyed after it.
        main = std::make_unique<CMain>(grids.get(), "c", "n", "m", uint8_t(1), kCellSize, kHeightScale,
                                       STextureBudget{4, 25});
        const auto bytes = Tools::TerrainSectionBytes(Section(), false);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        main->Load(in, progress, 0);
        view = display->CreateView(CDspView::Fog, 1);
        view->SetNearFar(0.5f, 5000.0f);
        view->SetPerspective(CMatMatrix43(), 1.5f);
        list = std::make_unique<CScnList>(100, nullptr, nullptr, 0);
        // Begun and filled once. Each timed frame gets the same list, so the lights to choose from
        // stay the same.
        list->Begin(*view, 1.0f, 0.02f);
        // Point lights, and every fourth a spot.
        for (uint32_t i = 0; i < kLights; ++i) {
            // Takes 3, 7, 11, 15, 19 and 23: six spots beside eighteen point lights.
            if (i % 4 == 3) {
                SDspSpotLight spot = Light(i);
                spot.coneAngle = 1.2f;
                spot.edgeWidth = 0.2f;
                spot.direction = CMatVector3(0.0f, -1.0f, 0.0f);
                list->AddSpotLight(spot);
            } else {
                list->AddPointLight(Light(i));
            }
        }
        // With row vectors this is a box seen from above: x and z are scaled by 1/1000, and height
        // by 1/10000 plus 0.5, with w left at 1. Points within 1000 units in x and z fall inside,
        // while the terrain's side is 8 x 10 x 5 = 400 units.
        const CMatMatrix44 m(1e-3f, 0, 0, 0, 0, 0, 1e-4f, 0, 0, 1e-3f, 0, 0, 0, 0, 0.5f, 1);
        display->BeginFrame();
        main->Update(CMatFrustum(m), 255);
        display->EndFrame();
        // Taken before ClearVisible. The timed frames reuse this list, so the cost of finding
        // visible patches stays out of the measurement.
        visible = main->GetRender()->GetDrawList();
        main->GetRender()->ClearVisible();
        context.ambient[0] = CMatVector4(0.2f, 0.2f, 0.25f, 0.0f);
        context.ambient[1] = CMatVector4(0.4f, 0.4f, 0.5f, 0.0f);
        context.SetDirectionalLight(SDspDirectionalLight(CMatVector3(0.3f, -0.8f, 0.5f)));
    }
    // Undoes the constructor in exact reverse order. Keep the two in step when adding a member.
    ~SScene()
    {
        list.reset();
        view->Release();
        main.reset();
        grids.reset();
        physics->Release();
        display->Release();
        DspEngine().display = nullptr;
    }

    CDspMainDX9* display;
    CPskMain* physics;
    std::unique_ptr<CDspMeshGrids> grids;
    std::unique_ptr<CMain> main;
    CDspView* view;
    std::unique_ptr<CScnList> list;
    std::vector<CPatchInstance*> visible;
    CDspContext context;
};

// The scene is built by whichever benchmark calls first, ahead of its timing loop, and lives until
// the program exits.
SScene& Scene()
{
    static SScene scene;
    return scene;
}

void BM_TerrainRender(benchmark::State& state)
{
    SScene& s = Scene();
    // With fewer patches the frame would be cheaper, and its ratio to the direct draws would mean
    // nothing.
    if (s.visible.size() != kSide * kSide) {
        state.SkipWithError("not every patch is visible");
        return;
    }
    for (auto _ : state) {
        s.display->BeginFrame();
        s.view->Begin(1, true, true);
        s.main->GetRender()->SetVisible(s.visible);
        s.main->Render(*s.view, s.context, *s.list);
        s.view->End(nullptr, false);
        s.display->EndFrame();
    }
}
BENCHMARK(BM_TerrainRender)->Unit(benchmark::kMicrosecond);

// What one draw needs, prepared once.
struct SDirectDraw {
    CMatMatrix43 world;
    float atlas[4];
    float maps[2][4];
    float grid[4];
    CDspTexture* colour;
    CDspTexture* normal;
    int32_t heights;
};

void BM_TerrainDrawFixedLights(benchmark::State& state)
{
    SScene& s = Scene();
    CShdVS_PGRFinal vs;
    CShdPS_PGRFinal ps;
    // A copy, so that the eight lights added here do not end up in the shared scene's context.
    CDspContext context = s.context;
    for (uint32_t i = 0; i < 8; ++i)
        context.AddLight(Light(i));
    std::vector<SDirectDraw> draws;
    for (const CPatchInstance* instance : s.visible) {
        const CPatch& patch = *instance->GetPatch();
        SDirectDraw d{};
        // Places the patch at its far z edge, 10 x 5 = 50 units beyond the origin. The grid
        // constant's negative cell size then steps the rows back towards the origin.
        d.world = CMatMatrix43(CMatMatrix33(), CMatVector3(patch.GetOrigin().x, 0.0f,
                                                           patch.GetOrigin().z + kCells * kCellSize));
        const float* r = instance->textureRect;
        const float w = kCells;
        // Two scales, then two offsets, with the second axis flipped. For a rectangle at (0.5,
        // 0.25) of size 0.125 this is {0.0125, -0.0125, 0.5, 0.375}: row 0 maps to 0.375 and row
        // 10 to 0.25.
        const float atlas[4] = {r[2] / w, -r[3] / w, r[0], r[1] + r[3]};
        std::copy(atlas, atlas + 4, d.atlas);
        // Both light map rows span the whole patch: 10 cells x 0.1 = 1, with no offset.
        for (auto& map : d.maps)
            map[0] = map[1] = 1.0f / w, map[2] = map[3] = 0.0f;
        const float grid[4] = {kCellSize, kHeightScale, -kCellSize, w + 1.0f};
        std::copy(grid, grid + 4, d.grid);
        d.colour = s.main->GetAtlas()->GetColourTexture(instance->region);
        d.normal = s.main->GetAtlas()->GetNormalTexture(instance->region);
        d.heights = instance->GetHeightVertices()->BufferId();
        draws.push_back(d);
    }
    CDspStdIndices* indices = s.grids->FindGrid(kCells, kCells);
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    // For 10 x 10 cells, 11 x 11 = 121 vertices and 200 triangles.
    const uint32_t vertexCount = (kCells + 1) * (kCells + 1), triangles = 2u * kCells * kCells;
    for (auto _ : state) {
        s.display->BeginFrame();
        s.view->Begin(1, true, true);
        // These states and the shared buffer are set once a frame, outside the patch loop.
        states->SetColorWriteMask(14);
        states->SetDepthMode(3);
        states->SetCullMode(2);
        states->SetBlendMode(0, 0, 0.5f);
        s.main->GetBuffer()->BindDraw(*s.view);
        for (const SDirectDraw& d : draws) {
            s.view->SetWorldMatrix(d.world);
            // The context is the same for each draw, so the lights do not vary from patch to
            // patch.
            vs.Select(context, 0);
            ps.Select(0, &context);
            DspSetPixelConstant(ps.GetEntry(CShdPS_PGRFinal::kSpecular), 0.15f, 0.15f, 0.15f, 0.15f);
            s.view->SetIndices(indices->BufferId());
            DspSetVertexConstants(vs.GetEntry(CShdVS_PGRFinal::kAtlas), d.atlas, 1);
            // maps is one block of eight floats, so a pointer to its first row with a count of 2
            // sends both rows.
            DspSetVertexConstants(vs.GetEntry(CShdVS_PGRFinal::kLightmaps), d.maps[0], 2);
            DspSetVertexConstants(vs.GetEntry(CShdVS_PGRFinal::kGrid), d.grid, 1);
            s.view->SetStream(1, d.heights, 0, 4);
            DspSetMaterialSampler(ps.GetEntry(CShdPS_PGRFinal::kColour), 0, 1);
            DspBindOrClearMaterialTexture(ps.GetEntry(CShdPS_PGRFinal::kColour), d.colour);
            DspSetMaterialSampler(ps.GetEntry(CShdPS_PGRFinal::kNormal), 0, 1);
            DspBindOrClearMaterialTexture(ps.GetEntry(CShdPS_PGRFinal::kNormal), d.normal);
            s.view->DrawIndexed(vertexCount, triangles, 0, 0, 0, 0);
        }
        s.view->End(nullptr, false);
        s.display->EndFrame();
    }
}
BENCHMARK(BM_TerrainDrawFixedLights)->Unit(benchmark::kMicrosecond);

}  // namespace
