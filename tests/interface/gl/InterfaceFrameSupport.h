// What the interface's picture tests share: the demo set's files written
// where the desktop looks for them, and one frame of a tree captured.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/BaseProgress.h"
#include "base/BaseSystemInfo.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "ui/UIWindowElements.h"

namespace uitest {

// The demo set's interface files (with the start-up files when asked) under
// the folder's "bin_win32/", the interface textures searched there; the data
// folder.
inline std::string WriteDemoInterfaceData(const std::filesystem::path& folder, bool withStartup = false)
{
    Tools::Demo::CDemoSet set;
    if (withStartup)
        Tools::Demo::AddStartupFiles(set);
    Tools::Demo::AddInterfaceFiles(set);
    const std::string data = folder.string() + "/bin_win32/";
    for (const Tools::Demo::SDemoFile& file : set.Files()) {
        std::string relative = file.path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        std::filesystem::create_directories(std::filesystem::path(data + relative).parent_path());
        WriteFile(data + relative, file.bytes);
    }
    DspEngine().textures->SetSearchPath(data + "textures\\interface\\", 15);
    return data;
}

// The reference renderer a picture's draws are repeated into, cleared to
// background and sampling where the OpenGL back end does.
inline platform::d3d9::test::ReferenceRenderer ClearedReference(uint32_t width, uint32_t height, D3DCOLOR background)
{
    platform::d3d9::test::ReferenceRenderer reference(width, height);
    reference.SetSampleOffset((1.0f - platform::d3d9::kGLHalfPixelShare) / 2.0f);
    reference.Clear(background, 1.0f);
    return reference;
}

// One frame into the view cleared to background: draw() fills the display,
// which then renders with the mirror left out; the mirror goes back in,
// skipping what was drawn, for the reference's passes.
template <typename Draw>
void CaptureDrawn(gltest::CFrameDisplay& frame, CUIDisplay& ui, CMirrorElement& mirror, D3DCOLOR background,
                  uint32_t width, uint32_t height, Draw draw, platform::d3d9::test::CapturedImage& actual)
{
    ASSERT_TRUE(frame.display->BeginFrame());
    ASSERT_TRUE(frame.view->Begin(1, true, true));
    frame.view->Clear(3, background);
    ui.RemoveElement(&mirror);
    ui.BeginFrame();
    draw();
    ui.Render(float(width), float(height));
    ASSERT_TRUE(frame.Capture(actual));
    ui.AddElement(&mirror);
    mirror.Skip();
}

// A picture's reference in two passes: every shown element below the root
// with its text taken away, so that only the pictures are drawn; then the
// texts given back with only the elements holding one left shown.
using ElementTexts = std::vector<std::pair<CUIWindowElement*, std::u16string>>;

inline ElementTexts ClearShownTexts(CUIWindow& root)
{
    ElementTexts elements;
    std::vector<CUIWindow*> open = {&root};
    while (!open.empty()) {
        CUIWindow* window = open.back();
        open.pop_back();
        for (CUIWindow* child : window->Children())
            if (child->IsVisible())
                open.push_back(child);
        if (auto* element = dynamic_cast<CUIWindowElement*>(window))
            elements.emplace_back(element, element->text);
    }
    for (auto& [element, text] : elements)
        element->text.clear();
    return elements;
}

inline void ShowTextsAlone(ElementTexts& elements)
{
    for (auto& [element, text] : elements) {
        element->text = text;
        CUIWindow::SetVisible(element, !text.empty());
    }
}

// The game desktop over the data folder with the overlays of the game's
// window creators, its windows built.
inline std::unique_ptr<Client::Interface::CDesktop> MakeOverlayDesktop(Game::Kv::CSystem* game, const std::string& data,
                                                                       std::initializer_list<uint32_t> overlays,
                                                                       uint32_t width, uint32_t height)
{
    Client::Interface::SDesktopCreators creators;
    for (uint32_t overlay : overlays)
        creators.overlays[overlay] = Client::Interface::GameWindowCreators().overlays[overlay];
    auto made = std::make_unique<Client::Interface::CDesktop>(game, nullptr, data,
                                                              SUIRect{0, 0, int16_t(width), int16_t(height)});
    made->creators = creators;
    CBaseProgress progress;
    made->BuildWindows(progress);
    return made;
}

inline std::unique_ptr<Client::Interface::CDesktop> MakeOverlayDesktop(Game::Kv::CSystem* game, const std::string& data,
                                                                       uint32_t overlay, uint32_t width,
                                                                       uint32_t height)
{
    return MakeOverlayDesktop(game, data, {overlay}, width, height);
}

// A picture of the game desktop's windows over a game system, driven by
// scripted input in the language the picture is made in.
class CGameDesktopFrameTest : public CFrameTest {
protected:
    CGameDesktopFrameTest(std::string prefix, int32_t language) : CFrameTest(std::move(prefix)), language_(language) {}
    void SetUp() override
    {
        CFrameTest::SetUp();
        input = new CScriptedInput;
        previousLanguage_ = CBaseSystemInfo::GetInstance().GetLanguageIndex();
        CBaseSystemInfo::GetInstance().SetLanguageIndex(language_);
    }
    void TearDown() override
    {
        // The game's textures go before the display.
        desktop_.reset();
        game.reset();
        CFrameTest::TearDown();
        CBaseSystemInfo::GetInstance().SetLanguageIndex(previousLanguage_);
        input->Release();
    }
    // One frame: a poll of the scripted input and the desktop's input pass.
    void Frame()
    {
        input->Update();
        desktop_->Update(0.05f);
    }
    // The game over the demo set's start-up and interface files, its world
    // made and a user folder of its own; the data folder.
    std::string MakeDemoGame()
    {
        const std::string data = WriteDemoInterfaceData(folder_, true);
        const std::string user = folder_.string() + "/user/";
        std::filesystem::create_directories(user + "saves");
        game = std::make_unique<Game::Kv::CSystem>(data, user, nullptr, nullptr);
        game->CreateWorld(0);
        return data;
    }

    CScriptedInput* input = nullptr;
    std::unique_ptr<Game::Kv::CSystem> game;

private:
    int32_t language_;
    int32_t previousLanguage_ = 0;
};

// One frame of the desktop over the background, each draw repeated in the
// reference renderer: the frame equals it and the golden picture. The frame
// drawn goes to captured when given.
inline void ExpectDesktopLikeReference(gltest::CFrameDisplay& frame, CUIDesktop& desktop, D3DCOLOR background,
                                       uint32_t width, uint32_t height, const std::string& golden,
                                       platform::d3d9::test::CapturedImage* captured = nullptr)
{
    namespace d3d = platform::d3d9;
    IDirect3DDevice9* device = frame.Device();
    auto reference = ClearedReference(width, height, background);
    gltest::DrawMirror mirror(reference);
    d3d::test::CapturedImage actual;
    ASSERT_TRUE(frame.display->BeginFrame());
    ASSERT_TRUE(frame.view->Begin(1, true, true));
    frame.view->Clear(3, background);
    d3d::test::SetDrawHook(device, [&] { mirror.Repeat(device); });
    desktop.Render(float(width), float(height));
    d3d::test::SetDrawHook(device, nullptr);
    ASSERT_TRUE(frame.Capture(actual));
    frame.view->End(nullptr, true);
    frame.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);
    ExpectReferenceAndGolden(actual, reference, golden, golden);
    if (captured != nullptr)
        *captured = std::move(actual);
}

// One frame of the desktop over the background, captured as drawn (no
// reference: for checks of a few pixels).
inline void CaptureDesktopFrame(gltest::CFrameDisplay& frame, CUIDesktop& desktop, D3DCOLOR background,
                                uint32_t width, uint32_t height, platform::d3d9::test::CapturedImage& actual)
{
    ASSERT_TRUE(frame.display->BeginFrame());
    ASSERT_TRUE(frame.view->Begin(1, true, true));
    frame.view->Clear(3, background);
    desktop.Render(float(width), float(height));
    ASSERT_TRUE(frame.Capture(actual));
    frame.view->End(nullptr, true);
    frame.display->EndFrame();
}

// How many of eight points along a button's foot (3 pixels above its
// bottom, off its sides) show the chosen mark's amber, which neither the
// button's picture nor its frame comes near.
inline uint32_t ChosenMarkPoints(const platform::d3d9::test::CapturedImage& image, const SUIRect& button)
{
    uint32_t marked = 0;
    const int32_t y = button.bottom - 3;
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t x = button.left + 8 + (button.right - button.left - 16) * i / 7;
        const uint8_t* p = image.Pixel(uint32_t(x), uint32_t(y));  // blue, green, red, alpha
        marked += p[2] >= 220 && p[1] >= 120 && p[1] <= 200 && p[0] <= 60 ? 1u : 0u;
    }
    return marked;
}

}  // namespace uitest
