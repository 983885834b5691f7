// The character sheet drawn by the game desktop on the OpenGL back end from
// the demo data set: worn, half worn and worn-out clothing, a medikit with
// three of five charges in the wide kit slot, a stack with its count box
// and an item dragged over a place that refuses it. Every draw is repeated
// in the reference renderer; the frame equals it and the golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/BaseProgress.h"
#include "base/BaseRandom.h"
#include "display/DspView.h"
#include "game/ItemDescriptionSets.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/InventorySlots.h"
#include "interface/PlayerCharacter.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ToolItemFiles.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "tools/ui/ToolFontWriter.h"

namespace {

namespace d3d = platform::d3d9;
using namespace Client::Interface;
using d3d::test::CapturedImage;
using Logic::Kv::CItemStack;
using Inventory = Logic::Kv::CWorldCharacterInventory;

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr D3DCOLOR kBackground = 0xFF203040u;
constexpr int16_t kVest = 10, kMedikit = 128, kRifle = 1123, kRounds = 911;

class PlayerCharacterFrameTest : public uitest::CFrameTest {
protected:
    PlayerCharacterFrameTest() : CFrameTest("character_sheet_frame_") {}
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

    CDesktop& MakeDesktop()
    {
        const std::string data = uitest::WriteDemoInterfaceData(folder_);
        EXPECT_TRUE(ToolWriteTextFiles(data, Tools::Demo::DemoItemFiles()));
        sets = Game::Kv::LoadItemDescriptions(data, database);
        auto made = uitest::MakeOverlayDesktop(&game, data, CDesktop::kCharacter, kWidth, kHeight);
        CDesktop& desktop = *made;
        desktop_ = std::move(made);
        return desktop;
    }
    void Frame(CDesktop& desktop)
    {
        input->Update();
        desktop.Update(0.05f);
    }
    SUIRect SlotRect(CPlayerCharacter& sheet, int32_t kind, int32_t index)
    {
        for (const auto& pair : sheet.Slots())
            if (pair.slot->slotKind == kind && (kind != kSlotKindBackpack || pair.slot->slotIndex == index))
                return pair.slot->rect;
        ADD_FAILURE() << "no slot " << kind << " " << index;
        return {0, 0, 1, 1};
    }

    Game::Kv::CSystem game;
    Logic::Kv::CCharacterDatabase database;
    Game::Kv::SItemDescriptionSets sets;
    uitest::CScriptedInput* input = nullptr;
};

PICTURE_CHECK_F(PlayerCharacterFrameTest, TheSheetWithWornItemsACountAndARefusedDrag)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    CDesktop& desktop = MakeDesktop();
    auto* sheet = dynamic_cast<CPlayerCharacter*>(desktop.GetOverlay(CDesktop::kCharacter));
    ASSERT_NE(sheet, nullptr);

    Logic::Kv::SCharacterTemplate look;
    look.name = "Viktor";
    const uint32_t clock = 0;
    CBaseRandom random(7);
    Logic::Kv::CWorldCharacter merc(clock, random, look, 1, database.GetItemTable(), nullptr);
    merc.SetName("Viktor");
    Inventory& inventory = merc.GetInventory();
    // Vests at 90, 50 and 49 of 100; the medikit with 3 of its 5 charges in
    // the wide kit slot; 20 rounds in the backpack and 10 loaded.
    *inventory.GetSlot(Inventory::SLOT_BACKPACK, 3) = CItemStack(kVest, 1, 90, 0);
    *inventory.GetSlot(Inventory::SLOT_BACKPACK, 4) = CItemStack(kVest, 1, 50, 0);
    *inventory.GetSlot(Inventory::SLOT_BACKPACK, 5) = CItemStack(kVest, 1, 49, 0);
    *inventory.GetSlot(Inventory::SLOT_BACKPACK, 6) = CItemStack(kRounds, 20, 100, 0);
    *inventory.GetSlot(Inventory::SLOT_HAND, 0) = CItemStack(kMedikit, 1, 100, 3);
    *inventory.GetSlot(Inventory::SLOT_WEAPON, 0) = CItemStack(kRifle, 1, 80, 0);
    *inventory.GetSlot(Inventory::SLOT_AMMUNITION, 0) = CItemStack(kRounds, 10, 100, 0);
    inventory.UpdateTotalWeight();
    sheet->ShowCharacter(&merc, CMatVector3(0.0f, 0.0f, 0.0f));
    desktop.OpenOverlay(CDesktop::kCharacter);
    input->Pointer(1000, 760);
    for (int i = 0; i < 12; ++i)
        Frame(desktop);

    // The vest at 90 taken and held over backpack place 0, which takes
    // weapons only.
    const SUIRect from = SlotRect(*sheet, kSlotKindBackpack, 3);
    const SUIRect over = SlotRect(*sheet, kSlotKindBackpack, 0);
    const int32_t x0 = (from.left + from.right) / 2, y0 = (from.top + from.bottom) / 2;
    const int32_t x1 = (over.left + over.right) / 2, y1 = (over.top + over.bottom) / 2;
    input->Pointer(x0, y0);
    Frame(desktop);
    input->Pointer(x0, y0, true);
    Frame(desktop);
    for (int step = 1; step <= 4; ++step) {
        input->Pointer(x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4, true);
        Frame(desktop);
    }
    CUIDragDropItem* dragged = desktop.Controls().dragItem;
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->overTarget, 0) << "place 0 refuses the vest";

    uitest::ExpectDesktopLikeReference(frame_, desktop, kBackground, kWidth, kHeight, "character_sheet");
}

}  // namespace
