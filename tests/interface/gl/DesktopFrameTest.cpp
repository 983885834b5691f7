// The game desktop's windows drawn on the OpenGL back end from the demo data
// set: a module showing a monitor effect's rolling bands under an overlay at
// half alpha with the tool-tip in the corner, and the status windows (event
// rows at different fades, the bar at night, the quest popup half faded);
// the main menu over a frame of its video with continue and load disabled;
// each picture equals the reference renderer's and its golden one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/EventLog.h"
#include "interface/GlobalStatusBar.h"
#include "interface/QuestUpdateWindow.h"
#include "interface/InterfaceMonitorEffect.h"
#include "interface/LevelLoadingScreen.h"
#include "interface/InterfaceVideo.h"
#include "interface/MainMenu.h"
#include "platform/dshow/dshow_testing.h"
#include "base/BaseCRand.h"
#include "base/BaseRandom.h"
#include "interface/OverlayWindow.h"
#include "interface/SharedButtons.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/ui/ToolFontWriter.h"
#include "ui/UIDesktop.h"
#include "ui/UITemplates.h"

namespace {

namespace d3d = platform::d3d9;
using namespace Client::Interface;
using d3d::test::CapturedImage;
using uitest::CMirrorElement;

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr D3DCOLOR kBackground = 0xFF101418u;

// A module showing the monitor look over part of the screen; it asks for
// the tool-tip every frame.
class CMonitorModule : public CModule {
public:
    static constexpr uint8_t kLayer = 10;

    CMonitorModule(CDesktop& desktop, const SUIRect& rect) : CModule(rect, 0), effect(&desktop, {40, 60, 360, 300})
    {
        effect.templates = desktop.GetTemplates();
        effect.quads = desktop.GetQuadElement();
        effect.active = false;  // bands only: no glitch bars
    }
    void Draw(CUIDisplay& display) override { effect.Draw(nullptr, display, kLayer); }
    bool Update(CUIControls& input, float dt) override
    {
        ShowToolTip(u"Monitor");
        return CModule::Update(input, dt);
    }
    CMonitorEffect effect;
};

class COpenOverlay : public COverlayWindow {
public:
    using COverlayWindow::COverlayWindow;
    void UpdateOverlay(float) override {}
};

class DesktopFrameTest : public uitest::CFrameTest {
protected:
    DesktopFrameTest() : CFrameTest("desktop_frame_") {}
    void SetUp() override
    {
        CFrameTest::SetUp();
        input = new uitest::CScriptedInput;
    }
    void TearDown() override
    {
        CFrameTest::TearDown();
        input->Release();
    }
    CDesktop& MakeDesktop(const SDesktopCreators& creators = {})
    {
        auto made = std::make_unique<CDesktop>(&game, nullptr, uitest::WriteDemoInterfaceData(folder_),
                                               SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)});
        made->creators = creators;
        CBaseProgress progress;
        made->BuildWindows(progress);
        CDesktop& desktop = *made;
        desktop_ = std::move(made);
        return desktop;
    }
    template <typename Draw>
    void Capture(CUIDisplay& ui, CMirrorElement& mirror, Draw draw, CapturedImage& actual)
    {
        uitest::CaptureDrawn(frame_, ui, mirror, kBackground, kWidth, kHeight, draw, actual);
    }

    Game::Kv::CSystem game;
    uitest::CScriptedInput* input = nullptr;
};

PICTURE_CHECK_F(DesktopFrameTest, TheLevelLoadingScreen)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();
    CDesktop& desktop = MakeDesktop();
    CLevelLoadingScreen* screen = desktop.GetLoadingScreen();
    ASSERT_NE(screen, nullptr);
    // Picture 403, the first hint, the ring's first cell.
    uint32_t seed = 1;
    while (CBaseCRand(seed).Next() % 4 != 1)
        ++seed;
    BaseSRand(seed);
    screen->ShowNextHint(u"Tutorial yard");
    screen->ringTimer = -1.0f;
    screen->Redraw();
    ASSERT_EQ(screen->ringFrame, 9999);

    auto reference = uitest::ClearedReference(kWidth, kHeight, kBackground);
    CUIDisplay& ui = desktop.Display();
    CMirrorElement mirror(ui, device, reference, 8);
    CapturedImage actual;
    auto draw = [&] {
        screen->DrawTree(ui, 0);
        ui.Render(float(kWidth), float(kHeight));
    };
    ASSERT_NO_FATAL_FAILURE(Capture(ui, mirror, [&] { screen->DrawTree(ui, 0); }, actual));

    // The reference repeats each layer's draw with the states bound when
    // the next layer begins, and the font pass's shader stays bound: the
    // pictures in one frame, the texts alone in another.
    CUIWindowElement* location = screen->elements.Element(CLevelLoadingScreen::kLocation);
    CUIWindowElement* tip = screen->elements.Element(CLevelLoadingScreen::kTip);
    const std::u16string texts[2] = {location->text, tip->text};
    location->text.clear();
    tip->text.clear();
    draw();
    EXPECT_EQ(mirror.Seen(), 2u) << "picture and ring";
    location->text = texts[0];
    tip->text = texts[1];
    CUIWindow::SetVisible(screen->elements.Element(CLevelLoadingScreen::kPicture), false);
    CUIWindow::SetVisible(screen->elements.Element(CLevelLoadingScreen::kRing), false);
    draw();
    EXPECT_EQ(mirror.Seen(), 4u) << "location and tip";
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);
    uitest::ExpectReferenceAndGolden(actual, reference, "level_loading_screen", "level_loading_screen");
}

PICTURE_CHECK_F(DesktopFrameTest, AModuleWithMonitorBandsUnderAHalfFadedOverlayAndTheToolTipInTheCorner)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();
    SDesktopCreators creators;
    CMonitorModule* module = nullptr;
    COpenOverlay* overlay = nullptr;
    creators.modules[CDesktop::kStrategicMap] = [&](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem*) {
        return module = new CMonitorModule(d, rect);
    };
    creators.overlays[CDesktop::kOptions] = [&](CDesktop& d, const SUIRect&, Game::Kv::CSystem* g) {
        return overlay = new COpenOverlay(&d, SUIRect{300, 200, 560, 400}, g);
    };
    CDesktop& desktop = MakeDesktop(creators);
    desktop.SwitchModule(CDesktop::kStrategicMap, false);

    // The tool-tip asked for long enough to show, the pointer near the corner.
    input->Pointer(int32_t(kWidth) - 10, int32_t(kHeight) - 10);
    for (int i = 0; i < 40; ++i) {
        input->Update();
        desktop.Update(0.05f);
    }
    CToolTipView* toolTip = desktop.GetToolTipView();
    ASSERT_TRUE(toolTip->IsVisible());
    ASSERT_EQ(toolTip->rect.right, int16_t(kWidth) - 5);
    ASSERT_EQ(toolTip->rect.bottom, int16_t(kHeight) - 5);
    std::srand(12);
    module->effect.Update(1.3f, SUIRect{0, 0, 64, 64});
    desktop.OpenOverlay(CDesktop::kOptions);
    overlay->SetAlpha(0.5f, true);

    auto reference = uitest::ClearedReference(kWidth, kHeight, kBackground);
    CUIDisplay& ui = desktop.Display();
    CMirrorElement mirror(ui, device, reference, 120);
    CapturedImage actual;
    auto draw = [&] { desktop.DrawTree(ui, 0); };
    ASSERT_NO_FATAL_FAILURE(Capture(ui, mirror, draw, actual));

    // The reference: everything but the tool-tip's text, then that text
    // alone (the tool-tip's quads left out by an empty rectangle).
    const std::u16string text = toolTip->text;
    toolTip->text.clear();
    draw();
    ui.Render(float(kWidth), float(kHeight));
    const size_t quadDraws = mirror.Seen();
    EXPECT_EQ(quadDraws, 5u) << "bands, tiles, the overlay's background, the tool-tip's background and border";
    toolTip->text = text;
    const SUIRect tipRect = toolTip->rect;
    toolTip->rect = {tipRect.left, tipRect.top, int16_t(tipRect.left - 20), int16_t(tipRect.top - 10)};
    CUIWindow::SetVisible(overlay, false);
    CUIWindow::SetVisible(module, false);
    draw();
    ui.Render(float(kWidth), float(kHeight));
    EXPECT_EQ(mirror.Seen() - quadDraws, 1u) << "the tool-tip's text";
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);
    uitest::ExpectReferenceAndGolden(actual, reference, "desktop_frame", "desktop_frame");
}

// A module with an event log and the global status bar.
class CStatusModule : public CModule {
public:
    CStatusModule(CDesktop& desktop, const SUIRect& rect) : CModule(rect, 0)
    {
        log = new CEventLog(desktop, SUIRect{0, 40, int16_t(kWidth), 140});
        AddChild(log);
        bar = new CGlobal(desktop);
        AddChild(bar);
    }
    CEventLog* log;
    CGlobal* bar;
};

PICTURE_CHECK_F(DesktopFrameTest, EventRowsAtDifferentFadesTheBarAtNightAndTheQuestPopupHalfFaded)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();
    SDesktopCreators creators;
    creators.questUpdate = GameWindowCreators().questUpdate;
    CStatusModule* module = nullptr;
    creators.modules[CDesktop::kStrategicMap] = [&](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem*) {
        return module = new CStatusModule(d, rect);
    };
    CDesktop& desktop = MakeDesktop(creators);
    desktop.SwitchModule(CDesktop::kStrategicMap, false);

    // Rows at alpha 1, 0.6 and 0.3, each with the game's picture and
    // category of its message kind (4, 5 and 13).
    CEventLog& log = *module->log;
    log.AddEntry(379, u"Squad under attack", 0);
    log.Update(0.0f);
    log.Update(0.3f);
    log.AddEntry(374, u"Viktor is wounded", 2);
    log.Update(0.0f);
    log.Update(0.18f);
    log.AddEntry(416, u"Sector taken", 1);
    log.Update(0.0f);
    log.Update(0.18f);
    ASSERT_FLOAT_EQ(log.Row(0)->alpha, 1.0f);
    ASSERT_NEAR(log.Row(1)->alpha, 0.6f, 1e-5f);
    ASSERT_NEAR(log.Row(2)->alpha, 0.3f, 1e-5f);

    // The bar at night with unread mail, as the world would leave it.
    CGlobal& bar = *module->bar;
    const CUITemplates& templates = *desktop.GetTemplates();
    bar.elements.SetNarrowText(CGlobal::kDayNumber, "3");
    bar.elements.SetNarrowText(CGlobal::kTime, "23:00");
    bar.elements.SetGroupedNumberText(CGlobal::kBalance, 1000);
    for (const auto& [slot, image] : {std::pair{CGlobal::kDaytimeView, CGlobal::kNightImage},
                                      std::pair{CGlobal::kLaptop, CGlobal::kUnreadMailImage}}) {
        const SUITemplateImage* found = templates.FindImage(image);
        ASSERT_NE(found, nullptr);
        bar.elements.SetImage(slot, found->texture, found->rect);
    }

    auto* popup = dynamic_cast<CQuestUpdateWindow*>(desktop.GetQuestUpdateWindow());
    ASSERT_NE(popup, nullptr);
    popup->AddQuestUpdate(10, 1, false);
    popup->SetAlpha(0.5f, true);

    auto reference = uitest::ClearedReference(kWidth, kHeight, kBackground);
    CUIDisplay& ui = desktop.Display();
    CMirrorElement mirror(ui, device, reference, 60);
    CapturedImage actual;
    auto draw = [&] { desktop.DrawTree(ui, 0); };
    ASSERT_NO_FATAL_FAILURE(Capture(ui, mirror, draw, actual));

    // The reference, one draw a layer: rows at different alphas draw apart,
    // so each row is a pass of its own, after the bar and the popup; in
    // each, the pictures with the texts cleared, then the texts alone. No
    // two rows overlap, so their order does not matter.
    struct SElement {
        CUIWindowElement* element;
        std::u16string text;
        int32_t owner;  // the row, or -1
    };
    std::vector<SElement> elements;
    std::vector<std::pair<CUIWindow*, int32_t>> open = {{&desktop, -1}};
    while (!open.empty()) {
        auto [window, owner] = open.back();
        open.pop_back();
        for (uint32_t row = 0; row < CEventLog::kRows; ++row)
            if (window == log.Row(row))
                owner = int32_t(row);
        for (CUIWindow* child : window->Children())
            if (child->IsVisible())
                open.emplace_back(child, owner);
        if (auto* element = dynamic_cast<CUIWindowElement*>(window))
            elements.push_back({element, element->text, owner});
    }
    size_t draws = 0;
    for (int32_t owner = -1; owner < 3; ++owner) {
        for (bool texts : {false, true}) {
            for (SElement& e : elements) {
                CUIWindow::SetVisible(e.element, e.owner == owner && (!texts || !e.text.empty()));
                e.element->text = texts ? e.text : std::u16string();
            }
            draw();
            ui.Render(float(kWidth), float(kHeight));
            EXPECT_GT(mirror.Seen(), draws) << owner << " " << texts;
            draws = mirror.Seen();
        }
    }
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);
    uitest::ExpectReferenceAndGolden(actual, reference, "status_windows_frame", "status_windows_frame");
}

PICTURE_CHECK_F(DesktopFrameTest, TheMainMenuOverAFrameOfItsVideoWithContinueAndLoadDisabled)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();
    // The video's first frame, held there by the stream clock.
    DShowTestSetClock(0.0);
    const std::string data = uitest::WriteDemoInterfaceData(folder_);
    SetDataFolder(data);
    SDesktopCreators creators;
    creators.modules[CDesktop::kMainMenu] = GameWindowCreators().modules[CDesktop::kMainMenu];
    CDesktop& desktop = MakeDesktop(creators);
    desktop.SwitchModule(CDesktop::kMainMenu, false);
    auto* menu = dynamic_cast<CMainMenu*>(desktop.GetModule(CDesktop::kMainMenu));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->background->video->player, nullptr);
    ASSERT_TRUE(menu->start->elements.Button(CMainMenuStartWindow::kContinue)->HasFlag(WF_DISABLED));

    auto reference = uitest::ClearedReference(kWidth, kHeight, kBackground);
    CUIDisplay& ui = desktop.Display();
    CMirrorElement mirror(ui, device, reference, 8);
    CapturedImage actual;
    // The desktop's input pass draws the video's frame, as every frame.
    auto frame = [&] {
        input->Update();
        desktop.Update(0.0f);
        desktop.DrawTree(ui, 0);
    };
    ASSERT_NO_FATAL_FAILURE(Capture(ui, mirror, frame, actual));

    // The reference: the video and every picture with the texts cleared,
    // then the texts alone without the video.
    uitest::ElementTexts elements = uitest::ClearShownTexts(*menu);
    frame();
    ui.Render(float(kWidth), float(kHeight));
    const size_t pictureDraws = mirror.Seen();
    EXPECT_EQ(pictureDraws, 3u) << "the video, the panel, the buttons";
    uitest::ShowTextsAlone(elements);
    desktop.DrawTree(ui, 0);
    ui.Render(float(kWidth), float(kHeight));
    EXPECT_GT(mirror.Seen(), pictureDraws) << "the captions, the label and the makers' line";
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);
    uitest::ExpectReferenceAndGolden(actual, reference, "main_menu_frame", "main_menu_frame");
    DShowTestClearClock();
    SetDataFolder("");
}

}  // namespace
