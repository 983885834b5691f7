// The options window's load list on the OpenGL back end from the demo data
// set: two savegames of a register written by the register tool, the
// second chosen by a click; the picture equals the reference renderer's
// and its golden one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/DspView.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/OptionsWindow.h"
#include "interface/SavegameList.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ToolSavegameFiles.h"
#include "tools/ui/ToolFontWriter.h"
#include "ui/UIWindowElements.h"

namespace {

namespace d3d = platform::d3d9;
using namespace Client::Interface;
using d3d::test::CapturedImage;
using uitest::CMirrorElement;

// Drives the options window over a demo game through scripted clicks and judges what it draws. The
// fixture builds the game and its desktop with the options overlay; a test fills the data and user
// folders first, opens the overlay, then finds buttons by command and parameter and clicks their
// centres. One test draws the load list by itself and compares it with a reference image rebuilt
// in two passes, pictures then texts. The other walks through the video and gameplay pages and
// counts the chosen mark's points on each button after every click.
constexpr uint32_t kWidth = 640, kHeight = 680;
constexpr D3DCOLOR kBackground = 0xFF101418u;
// The list page's elements lie at 61 to 63, its rows' at 63 to 69.
constexpr uint8_t kLastLayer = 70;

// The GL context and the files in both folders come before OpenOptions, and OpenOptions before any
// use of desktop, which is null until then.
class OptionsFrameTest : public uitest::CGameDesktopFrameTest {
protected:
    OptionsFrameTest() : CGameDesktopFrameTest("options_frame_", 1) {}
    void Click(const SUIRect& at)
    {
        const int32_t x = (at.left + at.right) / 2, y = (at.top + at.bottom) / 2;
        // One frame each for hover, press and release, so the desktop sees every change of the
        // pointer as a separate update.
        for (const bool down : {false, true, false}) {
            input->Pointer(x, y, down);
            Frame();
        }
        // The pointer leaves for the corner and one more frame runs, so no hover remains on the
        // clicked button in a later picture.
        input->Pointer(0, 0, false);
        Frame();
    }
    // The game over the data and user folders, its desktop with the options
    // overlay opened and faded in; the overlay, null when it is not one.
    COptionsWindow* OpenOptions(const std::string& data, const std::string& user)
    {
        // The game must exist before the desktop, which is built from its pointer.
        game = std::make_unique<Game::Kv::CSystem>(data, user, nullptr, nullptr);
        game->CreateWorld(0);
        auto made = uitest::MakeOverlayDesktop(game.get(), data, CDesktop::kOptions, kWidth, kHeight);
        // The raw pointer is taken before the move, as made is empty afterwards; desktop_ keeps
        // the ownership.
        desktop = made.get();
        desktop_ = std::move(made);
        auto* options = dynamic_cast<COptionsWindow*>(desktop->GetOverlay(CDesktop::kOptions));
        if (options == nullptr)
            return nullptr;
        desktop->OpenOverlay(CDesktop::kOptions);
        // Frames for the fade to run out; the load list test checks that alpha has reached 1 after
        // them.
        for (int i = 0; i < 10; ++i)
            Frame();
        return options;
    }
    // The game desktop OpenOptions made (owned by the frame test).
    CDesktop* desktop = nullptr;
};

PICTURE_CHECK_F(OptionsFrameTest, TheLoadListWithTwoSavegamesTheSecondChosen)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();

    // Two savegames: an ordinary one and the fight's, of different days
    // and balances.
    const std::string data = uitest::WriteDemoInterfaceData(folder_, true);
    const std::string user = folder_.string() + "/user/";
    std::vector<SToolRegisterEntry> entries(2);
    entries[0].year = 2026, entries[0].month = 3, entries[0].day = 14, entries[0].hour = 21, entries[0].minute = 7;
    // The slot ties a register entry to its file: 4 goes with savegame0004.dat, 7 with
    // savegame0007.dat.
    entries[0].slot = 4;
    const int32_t first[6] = {12, 48250, 1200, 4, 1, 35};
    std::copy(std::begin(first), std::end(first), entries[0].summary);
    entries[1].year = 2026, entries[1].month = 11, entries[1].day = 2, entries[1].hour = 8, entries[1].minute = 30;
    entries[1].key = 2;
    entries[1].slot = 7;
    const int32_t second[6] = {3, 0, 0, 2, 0, 8};
    std::copy(std::begin(second), std::end(second), entries[1].summary);
    std::filesystem::create_directories(user);
    // Register and savegame files are on disk before OpenOptions hands the user folder to the
    // game.
    uitest::WriteFile(user + "register.dat", ToolRegisterBytes(1, 8, entries));
    for (const char* name : {"savegame0004.dat", "savegame0007.dat"})
        uitest::WriteFile(user + name, {1, 1, 0});
    COptionsWindow* options = OpenOptions(data, user);
    ASSERT_NE(options, nullptr);
    ASSERT_FLOAT_EQ(options->alpha, 1.0f);
    CUIWindowButtonElement* load = nullptr;
    // The button is sought by its command alone, among the page's direct children.
    for (CUIWindow* child : options->GetPage(COptionsWindow::kGameMenuPage)->Children()) {
        auto* button = dynamic_cast<CUIWindowButtonElement*>(child);
        if (button != nullptr && button->command == 3201)
            load = button;
    }
    ASSERT_NE(load, nullptr);
    Click(load->rect);
    auto& list = *dynamic_cast<COptionsLoadingWindow*>(options->GetPage(COptionsWindow::kLoadPage));
    ASSERT_TRUE(list.IsVisible());
    ASSERT_TRUE(list.GetItem(1)->IsVisible());
    // Row 2 hidden while row 1 shows: the list has exactly as many rows as the register has
    // entries.
    ASSERT_FALSE(list.GetItem(2)->IsVisible());
    Click(list.GetItem(1)->rect);
    // The selection is reported as the savegame's slot, not the row: row 1 holds the second entry,
    // whose slot is 7.
    ASSERT_EQ(list.GetSelectedSlot(), 7);

    // The list alone: its buttons go, the rows, their frame and the title
    // stay.
    for (CUIWindow* child : list.Children()) {
        if (dynamic_cast<CUIWindowButtonElement*>(child) != nullptr)
            CUIWindow::SetVisible(child, false);
    }

    auto reference = uitest::ClearedReference(kWidth, kHeight, kBackground);
    CUIDisplay& ui = desktop->Display();
    CMirrorElement mirror(ui, device, reference, kLastLayer);
    CapturedImage actual;
    // Draws the list's own tree instead of the whole desktop, so the rest of the options window
    // stays out of the picture. The same call serves the capture and both reference passes.
    auto draw = [&] { list.DrawTree(ui, 0); };
    ASSERT_NO_FATAL_FAILURE(uitest::CaptureDrawn(frame_, ui, mirror, kBackground, kWidth, kHeight, draw, actual));

    // The reference: the frames with the texts cleared, then the texts alone.
    uitest::ElementTexts elements = uitest::ClearShownTexts(list);
    draw();
    ui.Render(float(kWidth), float(kHeight));
    // Seen is a running count, so the first pass's total is kept and subtracted later: 5 after
    // both passes less 3 leaves the 2 text draws.
    const size_t pictures = mirror.Seen();
    EXPECT_EQ(pictures, 3u) << "the list's frame, the rows' frames, the selection mark";
    uitest::ShowTextsAlone(elements);
    draw();
    ui.Render(float(kWidth), float(kHeight));
    EXPECT_EQ(mirror.Seen() - pictures, 2u) << "the title, the rows' texts";
    // Closed only after the second pass, the view before the display's frame, since both passes
    // draw within it.
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    // A draw left out of the reference would make the comparison below meaningless.
    EXPECT_EQ(reference.Skipped(), 0u);
    uitest::ExpectReferenceAndGolden(actual, reference, "options_load_list", "options_load_list");
}

// Looks at direct children only and returns the first match, or null. The parameter is needed
// because buttons share commands, as a quality's low and high do. Visibility is not checked, so a
// hidden page's button is found as well.
CUIWindowButtonElement* FindButton(const CUIWindow& page, uint32_t command, uint32_t parameter)
{
    for (CUIWindow* child : page.Children()) {
        auto* button = dynamic_cast<CUIWindowButtonElement*>(child);
        if (button != nullptr && button->command == command && button->parameter == parameter)
            return button;
    }
    return nullptr;
}

// The video page's quality set and the gameplay switches that are on wear
// the chosen mark, their other buttons none, after each click.
TEST_F(OptionsFrameTest, TheChosenQualitiesAndTheSwitchesOnShowTheChosenMark)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    const std::string data = uitest::WriteDemoInterfaceData(folder_, true);
    const std::string user = folder_.string() + "/user/";
    // Creates the user folder along with saves; no register is written, as this test never opens
    // the load list.
    std::filesystem::create_directories(user + "saves");
    COptionsWindow* options = OpenOptions(data, user);
    ASSERT_NE(options, nullptr);
    // Returns the image, so it cannot use the ASSERT macros, which need a function returning void.
    const auto shot = [&] {
        CapturedImage image;
        uitest::CaptureDesktopFrame(frame_, *desktop, kBackground, kWidth, kHeight, image);
        return image;
    };
    // A page's button, or the window's own (back) with kNoPage.
    const auto clickOn = [&](uint32_t page, uint32_t command, uint32_t parameter) {
        const CUIWindow& holder =
            page == COptionsWindow::kNoPage ? static_cast<const CUIWindow&>(*options) : *options->GetPage(page);
        CUIWindowButtonElement* button = FindButton(holder, command, parameter);
        EXPECT_NE(button, nullptr) << command << " " << parameter;
        if (button != nullptr)
            Click(button->rect);
        return button;
    };
    constexpr uint32_t kSettings = 3212, kVideo = 3215, kBack = 3213, kGameplay = 3216, kSwitch = 3217,
                       kKillCamera = 3224;
    clickOn(COptionsWindow::kGameMenuPage, kSettings, 0);
    clickOn(COptionsWindow::kSettingsPage, kVideo, 0);
    ASSERT_TRUE(options->GetPage(COptionsWindow::kVideoPage)->IsVisible());

    // Quality commands 3220 to 3222 by pair, parameter 0 low, 1 high.
    const struct {
        uint32_t pair, value;
    } qualities[] = {{0, 0}, {1, 1}, {0, 1}, {0, 1}, {2, 0}};
    // For {1, 1} the click goes to command 3221 with parameter 1; that button must then show 8
    // points and its partner with parameter 0 none. The repeated {0, 1} shows that clicking the
    // chosen value again keeps it chosen, unlike a switch.
    for (const auto& quality : qualities) {
        clickOn(COptionsWindow::kVideoPage, 3220 + quality.pair, quality.value);
        const CUIWindow& page = *options->GetPage(COptionsWindow::kVideoPage);
        const CapturedImage image = shot();
        for (uint32_t value : {0u, 1u})
            EXPECT_EQ(uitest::ChosenMarkPoints(image, FindButton(page, 3220 + quality.pair, value)->rect),
                      value == quality.value ? 8u : 0u)
                << "pair " << quality.pair << " set to " << quality.value << ", button " << value;
    }

    // Back to the settings page first, because the gameplay button lies there and a click only
    // reaches what is shown at that place.
    clickOn(COptionsWindow::kNoPage, kBack, 0);
    clickOn(COptionsWindow::kSettingsPage, kGameplay, 0);
    const CUIWindow& gameplay = *options->GetPage(COptionsWindow::kGameplayPage);
    ASSERT_TRUE(gameplay.IsVisible());
    // Every switch starts off, the kill camera on.
    const struct {
        uint32_t command, parameter;  // none (0): as the page opens
        bool switch3, switch7, killCamera;
    } steps[] = {{0, 0, false, false, true},
                 {kSwitch, 3, true, false, true},
                 {kSwitch, 7, true, true, true},
                 {kKillCamera, 0, true, true, false},
                 {kSwitch, 3, false, true, false}};
    // The steps build on each other: switch 3 goes on, 7 joins it, the kill camera goes off, then
    // a second click on 3 turns it off while 7 stays on.
    for (const auto& step : steps) {
        if (step.command != 0)
            clickOn(COptionsWindow::kGameplayPage, step.command, step.parameter);
        const CapturedImage image = shot();
        const std::string after = "after " + std::to_string(step.command) + " " + std::to_string(step.parameter);
        EXPECT_EQ(uitest::ChosenMarkPoints(image, FindButton(gameplay, kSwitch, 3)->rect), step.switch3 ? 8u : 0u)
            << after;
        EXPECT_EQ(uitest::ChosenMarkPoints(image, FindButton(gameplay, kSwitch, 7)->rect), step.switch7 ? 8u : 0u)
            << after;
        // Switch 0 is never clicked, so it must stay unmarked through every step, showing that a
        // click does not spill over to another switch.
        EXPECT_EQ(uitest::ChosenMarkPoints(image, FindButton(gameplay, kSwitch, 0)->rect), 0u) << after;
        EXPECT_EQ(uitest::ChosenMarkPoints(image, FindButton(gameplay, kKillCamera, 0)->rect),
                  step.killCamera ? 8u : 0u)
            << after;
    }
}

}  // namespace
