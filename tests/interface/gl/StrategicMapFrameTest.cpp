// The satellite map's off-screen pass on the OpenGL back end: the combat
// HUD's minimap in world mode over the demo data set's world map tiles,
// turned by 0.5 rad with the outside of the level shaded, rendered into its
// square target; every draw repeated in the reference renderer; the target
// equals the reference's picture and its golden one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspTexturesDX9.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/InterfaceMonitorEffect.h"
#include "interface/MiniMap.h"
#include "interface/StrategicMapSatellite.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/ui/ToolFontWriter.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/ui/UIWindowTestSupport.h"

namespace {

namespace d3d = platform::d3d9;
using namespace Client::Interface;
using d3d::test::CapturedImage;

constexpr uint32_t kSide = 262;

class StrategicMapFrameTest : public uitest::CFrameTest {
protected:
    StrategicMapFrameTest() : CFrameTest("strategic_map_frame_") {}

    std::unique_ptr<CDesktop> MinimapDesktop()
    {
        auto desktop = std::make_unique<CDesktop>(&game, nullptr, uitest::WriteDemoInterfaceData(folder_),
                                                  SUIRect{0, 0, 1280, 1024});
        CBaseProgress progress;
        desktop->BuildWindows(progress);
        return desktop;
    }

    // The view at its target centre and zoom at once, turned by 0.5 rad.
    static void SettleTurned(CStrategicMapSatellite& view)
    {
        view.zoom = view.targetZoom;
        view.centre = view.targetCentre;
        view.viewOffset = view.ComputeViewOffset(view.centre, view.zoom);
        view.rotation = 0.5f;
    }

    // The view's off-screen pass, every draw repeated in the reference; the
    // target read back. Counts the draws in draws_.
    void RenderTarget(CStrategicMapSatellite& view, d3d::test::ReferenceRenderer& reference, CapturedImage& actual)
    {
        IDirect3DDevice9* device = frame_.Device();
        reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
        reference.Clear(0x00000000u, 1.0f);
        gltest::DrawMirror mirror(reference);
        ASSERT_TRUE(frame_.display->BeginFrame());
        draws_ = 0;
        d3d::test::SetDrawHook(device, [&] {
            ++draws_;
            mirror.Repeat(device);
        });
        view.RenderOffscreen();
        d3d::test::SetDrawHook(device, nullptr);
        frame_.display->EndFrame();
        ASSERT_NE(view.GetRenderTarget(), nullptr);
        auto* textures = static_cast<CDspTexturesDX9*>(DspEngine().textures);
        IDirect3DSurface9* surface = textures->GetSurface(view.GetRenderTarget()->GetId(), 0);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(d3d::test::CaptureSurface(device, surface, actual), D3D_OK);
        surface->Release();
        for (const std::string& error : d3d::test::ValidationErrors(device))
            ADD_FAILURE() << error;
        EXPECT_EQ(reference.Skipped(), 0u);
    }

    void CheckLevelOverview(const CMatRect& area, const CMatVector2& camera, const char* golden);

    Game::Kv::CSystem game;
    size_t draws_ = 0;
};

PICTURE_CHECK_F(StrategicMapFrameTest, TheStrategicViewOfTheWorldWithMarkersARouteAndTheCrosshair)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    constexpr uint32_t kWidth = 640, kHeight = 480;
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();
    const std::string data = uitest::WriteDemoInterfaceData(folder_, true);
    std::filesystem::create_directories(folder_.string() + "/user/saves");
    auto system = std::make_unique<Game::Kv::CSystem>(data, folder_.string() + "/user/", nullptr, nullptr);
    system->CreateWorld(0);
    system->StartNewGame(0);
    Logic::Kv::CWorld& world = *system->GetKvLogicSystem()->GetWorld();
    world.StartDeployment2();
    Logic::Kv::CWorldObjectPlayerSquad& squad = *world.GetTroopManager().GetPlayerSquads().front();
    ASSERT_TRUE(squad.TravelToPosition(CMatVector2(squad.GetPosition().x + 60.0f, squad.GetPosition().y - 33.75f), 0,
                                       false));

    auto desktop = std::make_unique<CDesktop>(system.get(), nullptr, data, SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)});
    CBaseProgress progress;
    desktop->BuildWindows(progress);
    // The view over the top-left part of the frame (the set's locations lie
    // above and left of the squad, off the frame) at the zoom the strategic
    // screen opens with.
    auto* view = new CStrategicMapSatellite(*desktop, SUIRect{0, 0, 480, 360}, system.get(),
                                            CStrategicMapSatellite::kStrategicMapBits & ~uint32_t(CStrategicMapSatellite::kFog));
    desktop->AddChild(view);
    view->SetZoom(1.5f);
    view->SetCentre(squad.GetPosition());
    view->zoom = view->targetZoom;
    view->centre = view->targetCentre;
    view->viewOffset = view->ComputeViewOffset(view->centre, view->zoom);
    auto* input = new uitest::CScriptedInput;
    desktop->Controls().device = input;
    input->Pointer(400, 90);
    input->Update();
    desktop->Update(0.0f);
    view->SelectObjectById(squad.GetId());
    ASSERT_EQ(view->selected, &squad);
    for (int i = 0; i < 20; ++i) {
        input->Update();
        desktop->Update(0.05f);
    }
    ASSERT_TRUE(view->HasFlag(WF_MOUSE_OVER));
    // The monitor effect's bars and bands from a known seed, advanced alone
    // so that nothing else draws from the generator between.
    CMonitorEffect& monitor = view->GetMonitorEffect();
    monitor.bars.clear();
    monitor.time = 0.0f;
    std::srand(7);
    for (int i = 0; i < 20; ++i)
        monitor.Update(0.05f, SUIRect{0, 0, 1, 1});

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(0xFF000000u, 1.0f);
    gltest::DrawMirror mirror(reference);
    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(frame_.view->Begin(1, true, true));
    frame_.view->Clear(3, 0xFF000000u);
    size_t draws = 0;
    d3d::test::SetDrawHook(device, [&] {
        ++draws;
        mirror.Repeat(device);
    });
    desktop->Display().BeginFrame();
    desktop->Render(float(kWidth), float(kHeight));
    d3d::test::SetDrawHook(device, nullptr);
    CapturedImage actual;
    ASSERT_TRUE(frame_.Capture(actual));
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_GT(draws, 16u);
    for (const std::string& error : d3d::test::ValidationErrors(device))
        ADD_FAILURE() << error;
    EXPECT_EQ(reference.Skipped(), 0u);
    uitest::ExpectReferenceAndGolden(actual, reference, "strategic_map_view", "strategic_map_view");
    desktop.reset();
    input->Release();
    system.reset();
}

// The pass draws all 16 tiles in grid order, but at this zoom the target
// sees only the tile of row 1, column 0 (the fifth drawn): the wrong frame
// changes that one, the tiles before it being clipped away whole.
PICTURE_CHECK_NTH_F(StrategicMapFrameTest, TheMinimapsOffScreenPassInWorldModeTurnedWithShading, 4)
{
    GL_REQUIRE_CONTEXT(frame_.Make(kSide, kSide));
    auto desktop = MinimapDesktop();
    auto* minimap = new CMiniMap(*desktop, SUIRect{0, 836, 262, 1024}, &game);
    desktop->AddChild(minimap);
    // The level's place on the map: the road crosses its left part.
    minimap->SetWorldMode(CMatRect(280.0f, 1100.0f, 480.0f, 1260.0f));
    CStrategicMapSatellite& view = minimap->GetView();
    // Near enough that the level fills most of the target, its turned
    // corners showing the shaded outside.
    view.SetZoom(17.0f);
    SettleTurned(view);

    d3d::test::ReferenceRenderer reference(kSide, kSide);
    CapturedImage actual;
    ASSERT_NO_FATAL_FAILURE(RenderTarget(view, reference, actual));
    EXPECT_EQ(draws_, 17u) << "16 tiles and the shading";
    uitest::ExpectReferenceAndGolden(actual, reference, "minimap_offscreen", "minimap_offscreen");
    desktop.reset();
}

// Level mode over the tutorial yard's overview picture, the yard lying at
// the given area of the world map (far from the map's origin), the camera at
// a point over it, turned by 0.5 rad: the picture fills the target's middle
// rather than being drawn at the map's origin.
void StrategicMapFrameTest::CheckLevelOverview(const CMatRect& area, const CMatVector2& camera, const char* golden)
{
    GL_REQUIRE_CONTEXT(frame_.Make(kSide, kSide));
    auto desktop = MinimapDesktop();
    auto* minimap = new CMiniMap(*desktop, SUIRect{0, 836, 262, 1024}, &game);
    desktop->AddChild(minimap);
    ASSERT_TRUE(minimap->SetLevelMode(area, "map_tutorial_rekindled"));
    CStrategicMapSatellite& view = minimap->GetView();
    ASSERT_NE(view.GetOverviewTexture(), nullptr);
    view.SetCentre(camera);
    SettleTurned(view);

    d3d::test::ReferenceRenderer reference(kSide, kSide);
    CapturedImage actual;
    ASSERT_NO_FATAL_FAILURE(RenderTarget(view, reference, actual));
    EXPECT_EQ(draws_, 2u) << "the overview and the shading";
    // The target's middle shows the camera's place: the yard's picture, not
    // the black of a target the picture missed.
    const uint8_t* middle = actual.Pixel(kSide / 2, kSide / 2);
    EXPECT_GT(uint32_t(middle[0]) + middle[1] + middle[2], 150u);
    uitest::ExpectReferenceAndGolden(actual, reference, golden, golden);
    desktop.reset();
}

PICTURE_CHECK_F(StrategicMapFrameTest, TheMinimapsOffScreenPassInLevelModeShowsTheOverviewWhereTheLevelLies)
{
    CheckLevelOverview(CMatRect(400.0f, 100.0f, 420.0f, 120.0f), CMatVector2(414.0f, 112.0f),
                       "minimap_offscreen_level");
}

// A level wider than high: a picture placed or sized with its sides swapped
// would leave the camera's place or differ from the golden.
PICTURE_CHECK_F(StrategicMapFrameTest, TheMinimapsLevelOverviewKeepsAWideLevelsSides)
{
    CheckLevelOverview(CMatRect(400.0f, 100.0f, 430.0f, 120.0f), CMatVector2(424.0f, 114.0f),
                       "minimap_offscreen_level_wide");
}

}  // namespace
