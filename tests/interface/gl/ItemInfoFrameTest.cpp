// The item information panel drawn on the OpenGL back end from the demo
// data set over a test module: a weapon's panel and a piece of clothing's;
// each picture equals the reference renderer's and its golden one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "game/ItemDescriptionSets.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/ItemInfo.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemStack.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "tools/ui/ToolFontWriter.h"
#include "ui/UIDesktop.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

namespace {

namespace d3d = platform::d3d9;
using namespace Client::Interface;
using d3d::test::CapturedImage;
using uitest::CMirrorElement;

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr D3DCOLOR kBackground = 0xFF203040u;
// The panel's elements lie on layers 61 to 88, one each in slot order; the
// texts from the name on.
constexpr uint32_t kLayerBase = 61;
// ExpectPanel sorts elements by comparing their layer with this value, so it relies on the slots
// before kName being pictures and on slot n lying on layer kLayerBase + n. A new picture slot
// placed after kName would be taken for a text.
constexpr uint8_t kFirstTextLayer = kLayerBase + CItemInfo::kName;
// The last slot's layer, not one past it: 28 slots from 61 end at 61 + 28 - 1 = 88. The mirror in
// ExpectPanel sits one layer higher, at 89.
constexpr uint8_t kLastLayer = kLayerBase + CItemInfo::kSlotCount - 1;

// Three roles in one object: the window that receives the template's elements, the visitor told
// about them by name, and the panel whose slots they fill.
class CInfoWindow : public CUIWindow, public CUITemplatesVisitor, public CItemInfo {
public:
    CInfoWindow(CDesktop& desktop, const SUIRect& rect)
        : CUIWindow(rect, 0), CUITemplatesVisitor(&desktop), CItemInfo(&desktop)
    {
        // The bases are complete by now, so the elements table exists when Instantiate reports
        // back through OnElementBound, and the call reaches this class's override.
        desktop.GetTemplates()->Instantiate(CItemInfo::kGroup, *this, this, kLayerBase);
        // Has to follow Instantiate, because the table has nothing to hide until the elements are
        // bound. ShowItemDetails later works from a panel that starts out hidden.
        elements.SetAllVisible(false);
    }
    void OnElementBound(const std::string& name, CUIWindowElement* element) override { elements.Bind(name, element); }
};

// The test window: the panel over a plain module.
class CPanelModule : public CModule {
public:
    CPanelModule(CDesktop& desktop, const SUIRect& rect) : CModule(rect, 0)
    {
        // 536 by 188 pixels, centred in the 640 by 480 frame: 52 pixels stay free left and right,
        // 146 above and below.
        info = new CInfoWindow(desktop, SUIRect{52, 146, 588, 334});
        AddChild(info);
    }
    CInfoWindow* info;
};

class ItemInfoFrameTest : public uitest::CFrameTest {
protected:
    ItemInfoFrameTest() : CFrameTest("item_info_frame_") {}

    // The demo set's interface files and item files under the folder.
    std::string WriteData()
    {
        // Goes first because it creates the data folder the item files are written into.
        const std::string data = uitest::WriteDemoInterfaceData(folder_);
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(ToolWriteTextFiles(data, Tools::Demo::DemoItemFiles()));
        // Reads the files written just above and works with the fixture's database, whose item
        // table ExpectPanel hands to ShowItemDetails.
        sets = Game::Kv::LoadItemDescriptions(data, database);
        return data;
    }
    CDesktop& MakeDesktop()
    {
        SDesktopCreators creators;
        // The lambda also stores the new module in the fixture, which is how ExpectPanel gets at
        // the panel without searching the desktop's windows.
        creators.modules[CDesktop::kStrategicMap] = [this](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem*) {
            return module = new CPanelModule(d, rect);
        };
        // WriteData runs while the arguments are evaluated, so the files are on disk before the
        // desktop is constructed over them.
        auto made = std::make_unique<CDesktop>(&game, nullptr, WriteData(),
                                               SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)});
        // Set before BuildWindows, so that the windows are built with the test's creator in place.
        made->creators = creators;
        CBaseProgress progress;
        made->BuildWindows(progress);
        // Moving the unique_ptr hands over the pointer and leaves the desktop where it is, so this
        // reference stays valid after the move.
        CDesktop& desktop = *made;
        desktop_ = std::move(made);
        desktop.SwitchModule(CDesktop::kStrategicMap, false);
        return desktop;
    }

    // The stack's panel, opaque at once; the picture of the frame against
    // the reference's, which draws the pictures and then the texts alone.
    void ExpectPanel(const Logic::Kv::CItemStack& stack, const std::string& golden)
    {
        GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
        IDirect3DDevice9* device = frame_.Device();
        CDesktop& desktop = MakeDesktop();
        ASSERT_NE(module, nullptr);
        ShowItemDetails(stack, database.GetItemTable(), *module->info, true);
        CItemInfo& panel = *module->info;
        // Stops here if the item's picture was not found, rather than failing later on a draw
        // count or a picture comparison.
        ASSERT_NE(panel.elements.Element(CItemInfo::kPicture)->image, nullptr);

        auto reference = uitest::ClearedReference(kWidth, kHeight, kBackground);
        CUIDisplay& ui = desktop.Display();
        // The mirror repeats a layer once the next one begins.
        CMirrorElement mirror(ui, device, reference, uint8_t(kLastLayer + 1));
        CapturedImage actual;
        auto draw = [&] { desktop.DrawTree(ui, 0); };
        // A failed ASSERT inside the helper returns from the helper alone; the wrapper ends this
        // method too. The view is still open afterwards and the mirror is back in the display,
        // ready for the two reference passes.
        ASSERT_NO_FATAL_FAILURE(uitest::CaptureDrawn(frame_, ui, mirror, kBackground, kWidth, kHeight, draw, actual));

        std::vector<std::pair<CUIWindowElement*, std::u16string>> texts;
        size_t shownTexts = 0;
        for (uint32_t slot = 0; slot < CItemInfo::kSlotCount; ++slot) {
            CUIWindowElement* element = panel.elements.Element(slot);
            ASSERT_NE(element, nullptr);
            if (element->layer >= kFirstTextLayer) {
                // Counted before the text is cleared: a hidden element or an empty text adds
                // nothing, and the second pass must make exactly this many draws.
                shownTexts += element->IsVisible() && !element->text.empty() ? 1 : 0;
                texts.emplace_back(element, element->text);
                element->text.clear();
            }
        }
        draw();
        ui.Render(float(kWidth), float(kHeight));
        const size_t pictures = mirror.Seen();
        // 1 + 3 + 1 + 1 draws. With the texts cleared, a higher number means a text or an extra
        // element slipped into the picture pass.
        EXPECT_EQ(pictures, 6u) << "the plate, three frames, the picture's plate and the picture";
        for (auto& [element, text] : texts)
            element->text = text;
        // Hides the picture layers so that the second pass adds texts alone. The text layers lie
        // above the picture layers, so pictures first and texts second keeps the frame's stacking.
        for (uint32_t slot = 0; slot < CItemInfo::kSlotCount; ++slot) {
            CUIWindowElement* element = panel.elements.Element(slot);
            if (element->layer < kFirstTextLayer)
                CUIWindow::SetVisible(element, false);
        }
        draw();
        ui.Render(float(kWidth), float(kHeight));
        // Seen keeps counting across both passes, so the first pass's draws are subtracted.
        EXPECT_EQ(mirror.Seen() - pictures, shownTexts) << "the texts";
        frame_.view->End(nullptr, true);
        frame_.display->EndFrame();
        EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
        EXPECT_EQ(reference.Skipped(), 0u);
        uitest::ExpectReferenceAndGolden(actual, reference, golden, golden);
    }

    Game::Kv::CSystem game;
    Logic::Kv::CCharacterDatabase database;
    Game::Kv::SItemDescriptionSets sets;
    // Null until the creator in MakeDesktop runs; ExpectPanel asserts it before use.
    CPanelModule* module = nullptr;
};

PICTURE_CHECK_F(ItemInfoFrameTest, AWeaponsPanel)
{
    // Checked before any data is written, so a machine without the font skips the picture.
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    // The demo set's assault rifle at condition 40.
    ExpectPanel(Logic::Kv::CItemStack(1, 1, 40, 0), "item_info_weapon");
}

PICTURE_CHECK_F(ItemInfoFrameTest, AClothingPanel)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    // The demo set's vest at condition 85.
    ExpectPanel(Logic::Kv::CItemStack(10, 1, 85, 0), "item_info_clothing");
}

}  // namespace
