// The dialog window drawn by the game desktop on the OpenGL back end from
// the demo data set: an answered video call, Mara's portrait in the call's
// preview under the monitor look, whose bars are seeded. Every draw is
// repeated in the reference renderer; the frame equals it and the golden
// picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/BaseProgress.h"
#include "base/BaseRandom.h"
#include "game/KvSystem.h"
#include "game/PlayerResources.h"
#include "interface/CharacterPreview.h"
#include "interface/Desktop.h"
#include "interface/DialogWindow.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "materials/MtlMaterialCallbacks.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/support/PskTestWorld.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/ui/ToolFontWriter.h"

namespace {

using namespace Client::Interface;

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr D3DCOLOR kBackground = 0xFF203040u;
constexpr float kFrame = 0.05f;

class DialogFrameTest : public uitest::CFrameTest {
protected:
    DialogFrameTest() : CFrameTest("dialog_frame_") {}
    void SetUp() override
    {
        CFrameTest::SetUp();
        input = new uitest::CScriptedInput;
    }
    void TearDown() override
    {
        desktop_.reset();
        resources.reset();
        if (frame_.display != nullptr)
            frame_.display->RemoveMaterialCallbacks(&callbacks);
        physics.reset();
        CFrameTest::TearDown();
        input->Release();
    }
    void Frame(CDesktop& desktop)
    {
        input->Update();
        desktop.Update(kFrame);
        desktop.UpdateActiveWindows();
    }
    // The character set's portraits.
    void BuildPortraits()
    {
        frame_.display->AddMaterialCallbacks(&callbacks);
        physics = std::make_unique<CPskTestWorld>();
        ASSERT_TRUE(physics->IsBuilt());
        const std::string characters = (folder_ / "characters").string() + "/";
        std::filesystem::create_directories(characters);
        ASSERT_TRUE(Tools::WriteCharacterSet(characters));
        CBaseProgress progress;
        resources = std::make_unique<Game::Kv::CPlayerResources>(characters, progress);
    }
    SPortraitCharacter Mara() const
    {
        SPortraitCharacter mara;
        mara.name = "Mara";
        mara.bodyKind = Game::Kv::kBodyFemale;
        mara.valueA = 3;
        mara.portraitModel = Tools::kResourcePortrait + Tools::kFemaleResourceOffset;
        mara.valueC = 5;
        mara.eyeColour = 2;
        mara.defaultItems[Game::Kv::kSlotHead] = Tools::kItemHead;
        return mara;
    }

    Game::Kv::CSystem game;
    Logic::Kv::CCharacterDatabase database;
    uitest::CScriptedInput* input = nullptr;
    CMtlMaterialCallbacks callbacks;
    std::unique_ptr<CPskTestWorld> physics;
    std::unique_ptr<Game::Kv::CPlayerResources> resources;
};

// The portrait's own textures come first; the wrong frame changes the first
// one the window draws with.
PICTURE_CHECK_NTH_F(DialogFrameTest, AnAnsweredVideoCallUnderTheMonitorLook, 6)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    BuildPortraits();
    if (HasFatalFailure())
        return;
    const std::string data = uitest::WriteDemoInterfaceData(folder_);
    auto made = uitest::MakeOverlayDesktop(&game, data, CDesktop::kDialog, kWidth, kHeight);
    CDesktop& desktop = *made;
    desktop_ = std::move(made);
    auto* dialog = dynamic_cast<CDialogWindow*>(desktop.GetOverlay(CDesktop::kDialog));
    ASSERT_NE(dialog, nullptr);

    Logic::Kv::SCharacterTemplate look;
    look.name = "Mara";
    look.values[Logic::Kv::SCharacterTemplate::VALUE_VOICE] = 2;
    const uint32_t clock = 0;
    CBaseRandom random(7);
    Logic::Kv::CWorldCharacter mara(clock, random, look, 2, database.GetItemTable(), nullptr);
    mara.SetName("Mara");
    dialog->OpenHiring(mara);
    desktop.OpenOverlay(CDesktop::kDialog);
    // The call's portrait: Mara, looking into the camera of the call.
    dialog->hiringPreview->SetCharacter(*resources, Mara(), true);
    // Rung twice, then answered; the glitch bars drawn from a seeded generator.
    std::srand(21);
    input->Pointer(1000, 760);
    for (int i = 0; i < 120 && dialog->hiring->phase < 2; ++i)
        Frame(desktop);
    ASSERT_EQ(dialog->hiring->phase, 2);
    for (int i = 0; i < 8; ++i)
        Frame(desktop);
    ASSERT_TRUE(dialog->elements.Element(CDialogWindow::kPortrait)->IsVisible());
    EXPECT_FLOAT_EQ(dialog->monitor->intensity, 0.35f) << "fully faded in";
    IDirect3DDevice9* device = frame_.Device();
    size_t draws = 0;
    ASSERT_TRUE(frame_.display->BeginFrame());
    platform::d3d9::test::SetDrawHook(device, [&] { ++draws; });
    dialog->hiringPreview->Update(*resources, 0.0f);
    platform::d3d9::test::SetDrawHook(device, nullptr);
    ASSERT_TRUE(frame_.display->EndFrame());
    EXPECT_EQ(draws, 3u) << "head, eyes and shoulders";

    uitest::ExpectDesktopLikeReference(frame_, desktop, kBackground, kWidth, kHeight, "dialog_video_call");
}

}  // namespace
