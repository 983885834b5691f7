// The whole strategic screen on the OpenGL back end: a new campaign on the
// demo data set's world, the screen shown by the desktop, the start squad
// selected by its key and ordered on a route, so that the squad list, the
// squad window with its member rows and their faces, the markers, the
// route, the status bar, the time and path buttons and the event log all
// draw; every draw repeated in the reference renderer, a save's line in the
// event log; the picture equals the reference's and its golden one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/InterfaceMonitorEffect.h"
#include "interface/StrategicMap.h"
#include "interface/StrategicMapSatellite.h"
#include "interface/StrategicMapSquads.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "materials/MtlMaterialCallbacks.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/support/PskTestWorld.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ui/ToolFontWriter.h"

namespace {

using namespace Client::Interface;

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr D3DCOLOR kBackground = 0xFF000000u;

class StrategicScreenFrameTest : public uitest::CFrameTest {
protected:
    StrategicScreenFrameTest() : CFrameTest("strategic_screen_frame_") {}
    void TearDown() override
    {
        if (frame_.display != nullptr)
            frame_.display->RemoveMaterialCallbacks(&callbacks);
        CFrameTest::TearDown();
        physics.reset();
    }

    // The portraits' skin and lit materials as the program registers them;
    // the character set's ragdolls need the physics service.
    CMtlMaterialCallbacks callbacks;
    std::unique_ptr<CPskTestWorld> physics;
};

// Of the pixels inside a portrait's square: how many show the button the
// square lies on (its colour just right of the square), how many the
// portrait's grey ground, and how many neither: the face.
struct SPortraitPixels {
    size_t button = 0;
    size_t ground = 0;
    size_t face = 0;
    size_t all = 0;
};

SPortraitPixels CountPortraitPixels(const platform::d3d9::test::CapturedImage& image, const SUIRect& rect)
{
    SPortraitPixels counts;
    const auto near = [](const uint8_t* p, const uint8_t* q, int tolerance) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(p[c]) - int(q[c])) > tolerance)
                return false;
        return true;
    };
    const uint8_t grey[3] = {80, 80, 80};
    const uint8_t* button = image.Pixel(UINT(rect.right + 1), UINT(rect.top + 1));
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const uint8_t* p = image.Pixel(UINT(x), UINT(y));
            ++counts.all;
            if (near(p, button, 12))
                ++counts.button;
            else if (near(p, grey, 3))
                ++counts.ground;
            else
                ++counts.face;
        }
    return counts;
}

// The portraits' twelve textures (heads, eyes, shoulders) come first; the
// wrong frame changes the first one the desktop draws with.
PICTURE_CHECK_NTH_F(StrategicScreenFrameTest, TheScreenAfterANewCampaignWithTheSquadSelectedOnItsRoute, 12)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    const std::string data = uitest::WriteDemoInterfaceData(folder_, true);
    std::filesystem::create_directories(folder_.string() + "/user/saves");
    physics = std::make_unique<CPskTestWorld>();
    ASSERT_TRUE(physics->IsBuilt());
    frame_.display->AddMaterialCallbacks(&callbacks);
    auto system = std::make_unique<Game::Kv::CSystem>(data, folder_.string() + "/user/", nullptr, nullptr);
    system->CreateWorld(0);

    SDesktopCreators creators;
    creators.modules[CDesktop::kStrategicMap] = GameWindowCreators().modules[CDesktop::kStrategicMap];
    auto made = std::make_unique<CDesktop>(system.get(), nullptr, data,
                                           SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)});
    made->creators = creators;
    CBaseProgress progress;
    made->BuildWindows(progress);
    // The definitions with the character resources, read at start-up as
    // the client reads them: the squad window's faces stand on them.
    ASSERT_TRUE(system->LoadDefinitions("main", progress, true));
    ASSERT_NE(system->GetPlayerResources(), nullptr);
    CDesktop& desktop = *made;
    desktop_ = std::move(made);
    auto* input = new uitest::CScriptedInput;
    desktop.Controls().device = input;
    // Over the status bar: no route is planned towards the pointer.
    input->Pointer(130, 18);

    // A new campaign as the desktop starts one: the start kit deployed and
    // the screen shown, framing the squad.
    system->StartNewGame(0);
    system->GetKvLogicSystem()->GetWorld()->StartDeployment2();
    desktop.SwitchModule(CDesktop::kStrategicMap, true);
    auto* module = dynamic_cast<CStrategicMap*>(desktop.GetModule(CDesktop::kStrategicMap));
    ASSERT_NE(module, nullptr);
    CStrategicMapSatellite& map = *module->GetWindow()->GetSatellite();
    Logic::Kv::CWorld& world = *system->GetKvLogicSystem()->GetWorld();
    Logic::Kv::CWorldObjectPlayerSquad& squad = *world.GetTroopManager().GetPlayerSquads().front();
    world.GetEventLog().TakeEvents();
    // A short route down and to the right; the camera at once where the
    // screen aimed it (zoom 5 on the squad).
    ASSERT_TRUE(squad.TravelToPosition(CMatVector2(squad.GetPosition().x + 90.0f, squad.GetPosition().y + 50.0f), 0,
                                       false));
    ASSERT_FLOAT_EQ(map.targetZoom, 5.0f);
    map.zoom = map.targetZoom;
    map.centre = map.targetCentre;
    map.viewOffset = map.ComputeViewOffset(map.centre, map.zoom);

    // The squad selected by its key once the markers are placed.
    for (int i = 0; i < 2; ++i) {
        input->Update();
        desktop.Update(0.05f);
    }
    input->keyDown[1] = true;
    input->Update();
    desktop.Update(0.05f);
    input->keyDown[1] = false;
    // The player's save's line in the event log, as the client posts it.
    module->AddEventLogEntry(21, u"");
    for (int i = 0; i < 10; ++i) {
        input->Update();
        desktop.Update(0.05f);
        desktop.UpdateActiveWindows();
    }
    ASSERT_EQ(map.selected, &squad);
    ASSERT_TRUE(module->GetWindow()->GetSquadWindow()->IsVisible());

    // The monitor effect's bars and bands from a known seed, advanced alone
    // so that nothing else draws from the generator between.
    CMonitorEffect& monitor = map.GetMonitorEffect();
    monitor.bars.clear();
    monitor.time = 0.0f;
    std::srand(7);
    for (int i = 0; i < 20; ++i)
        monitor.Update(0.05f, SUIRect{0, 0, 1, 1});

    // The pre-render pass inside the display's frame, as the client runs
    // it: the member rows' portraits are drawn there.
    ASSERT_TRUE(frame_.display->BeginFrame());
    module->PreRender();
    frame_.display->EndFrame();

    desktop.Display().BeginFrame();
    platform::d3d9::test::CapturedImage picture;
    uitest::ExpectDesktopLikeReference(frame_, desktop, kBackground, kWidth, kHeight, "strategic_screen", &picture);
    // Every member's square shows a head on the portrait's grey, not the
    // window through an empty square.
    CStrategicMapSquadWindow& squadWindow = *module->GetWindow()->GetSquadWindow();
    ASSERT_EQ(picture.width, kWidth);
    for (int32_t row = 0; row < int32_t(squad.GetMembers().size()); ++row) {
        const CUIWindowElement* portrait = squadWindow.Row(row)->Element(CStrategicMapSquadMemberItem::kPortrait);
        ASSERT_NE(portrait, nullptr);
        const SUIRect square = portrait->rect;
        const SPortraitPixels pixels = CountPortraitPixels(picture, square);
        ASSERT_GT(pixels.all, 0u);
        EXPECT_LT(pixels.button * 10, pixels.all) << "row " << row << ": the button shows through";
        EXPECT_GT(pixels.ground, 0u) << "row " << row << ": no portrait ground";
        EXPECT_GT(pixels.face * 2, pixels.all) << "row " << row << ": no face";
    }
    desktop_.reset();
    input->Release();
    system.reset();
}

}  // namespace
