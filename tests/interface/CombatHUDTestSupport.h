// The combat HUD's test fixture: the yard entered through the real rules,
// game system and presentation, under the game desktop built from the demo
// set, input scripted at the input service and run through the desktop as
// the client runs a frame.
#pragma once

#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "game/AudioManager.h"
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "game/WorldView.h"
#include "display/DspView.h"
#include "display/DspViewCamera.h"
#include "interface/CombatHUD.h"
#include "interface/EventLog.h"
#include "interface/GlobalStatusBar.h"
#include "interface/MiniMap.h"
#include "interface/CharacterPreview.h"
#include "interface/CombatHUDWindows.h"
#include "interface/PlayerCharacter.h"
#include "interface/PlayerCommand.h"
#include "interface/PlayerCommandLines.h"
#include "interface/PlayerCommandStack.h"
#include "interface/StrategicMapSatellite.h"
#include "interface/PlayerQuickbar.h"
#include "interface/PlayerTargetInfo.h"
#include "interface/SharedButtons.h"
#include "logic/System.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tests/interface/DesktopTestSupport.h"
#include "tests/interface/InventoryTestSupport.h"
#include "tests/logic/tactical/CommandListTestSupport.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/navigation/ToolYardParty.h"
#include "ui/UIDisplay.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hudtest {

using Client::Interface::CCombatHUD;
using Client::Interface::CDesktop;
using Client::Interface::CPlayerCommand;
using Logic::Kv::CPlayerControl;
using LogicCommand = Logic::Kv::CPlayerCommand;
using ControlTest::Commands;
using ControlTest::Kinds;

constexpr float kFrame = 0.05f;
// Keys of the input service.
constexpr int32_t kKeyE = 14, kKeyI = 18, kKeyQ = 26, kKeyR = 27, kKeyEscape = 48, kKeySpace = 50, kKeyComma = 52, kKeyPeriod = 53, kKeyDelete = 58,
                  kKeyPageUp = 82;

class CombatHUDTest : public systemtest::KvYardSystemTest {
protected:
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(systemtest::RestartWindowlessDisplay(display, 640, 480));
        ASSERT_NO_FATAL_FAILURE(StartSilentGame());
        // A squad of four, and Doc alone in a second one.
        Logic::Kv::CWorld& world = *rules->GetWorld();
        Logic::Kv::CWorldTroopManager& troops = world.GetTroopManager();
        const Logic::Kv::CWorldObjectPlayer* viktor =
            troops.FindEntryByCharacterName(*world.FindCharacterByName("Viktor"));
        ASSERT_NE(viktor, nullptr);
        ASSERT_TRUE(ToolBringSquadToSouthFarm(world, *troops.GetPlayerSquad(viktor->GetSquadIndex()), {"Lena"}));
        ASSERT_TRUE(ToolBringSquadToSouthFarm(world, troops.GetFreePlayerSquad(), {"Doc"}));
        BringMore(world);
        world.UpdateLevelSite();
        ASSERT_NO_FATAL_FAILURE(EnterYard());
        mouse = game->GetMouseControl();
        ASSERT_NE(mouse, nullptr);
        game->keysAllowed = 1;
        // Paused, so that a queued order stays queued until a test runs it.
        game->SetPaused(true);

        Client::Interface::SDesktopCreators creators;
        // The windows the squad's interactions and the sheet's hot key open are
        // the game's own.
        for (uint32_t overlay : {CDesktop::kExchange, CDesktop::kLooting, CDesktop::kTrade, CDesktop::kMilitia,
                                 CDesktop::kDialog, CDesktop::kCharacter})
            creators.overlays[overlay] = Client::Interface::GameWindowCreators().overlays[overlay];
        creators.overlays[CDesktop::kOptions] = [this](CDesktop& d, const SUIRect&, Game::Kv::CSystem* g) {
            options = new dtest::CTestOverlay(d, SUIRect{900, 600, 1100, 700}, g, 416);
            return options;
        };
        desktop = dtest::StartHudDesktop(game.get(), creators, SUIRect{0, 0, 1280, 720});
        hud = dynamic_cast<CCombatHUD*>(desktop->GetModule(CDesktop::kCombatHUD));
        ASSERT_NE(hud, nullptr);
        ASSERT_EQ(desktop->GetWindowSlot(12), hud);
        squad = mouse->GetCurrentSquad();
        ASSERT_NE(squad, nullptr);
        ASSERT_EQ(squad->members.size(), 4u);
        scope.input->Pointer(rest.x, rest.y);
        Frame();
    }
    void TearDown() override
    {
        desktop.reset();
        KvYardSystemTest::TearDown();
    }

    // More mercenaries for the tests that need more characters than one
    // squad holds.
    virtual void BringMore(Logic::Kv::CWorld& /*world*/) {}

    // As the client: the game's frame, then the desktop's input pass with
    // Escape offered while no menu holds the game; with followWorldCamera the
    // desktop projects through the world view's camera as the client's does.
    void Frame(float dt = kFrame)
    {
        scope.input->Update();
        game->Tick(dt, 100000.0f, frame++, 0);
        if (followWorldCamera && game->GetWorldView() != nullptr && game->GetWorldView()->GetView() != nullptr)
            DspCopyCameraState(desktop->camera, game->GetWorldView()->GetView()->camera);
        desktop->Controls().backKeyArmed = game->menuOpen == 0 ? 1 : 0;
        desktop->Update(dt);
    }
    // A hot key's command is handled after the HUD's refresh of its frame:
    // one frame more shows it.
    void TapAndShow(int32_t key)
    {
        Tap(key);
        Frame();
    }
    void Tap(int32_t key)
    {
        scope.input->keyDown[key] = true;
        Frame();
        scope.input->keyDown[key] = false;
        Frame();
    }
    void Click(const SUIRect& at)
    {
        dtest::ScriptClick(*scope.input, at, rest, [this] { Frame(); });
    }
    // A click of the secondary button, the pointer taken away after it.
    void RightClick(const SUIRect& at)
    {
        const int32_t x = (at.left + at.right) / 2, y = (at.top + at.bottom) / 2;
        scope.input->Pointer(x, y);
        Frame();
        scope.input->Pointer(x, y, false, true);
        Frame();
        scope.input->Pointer(x, y);
        Frame();
        scope.input->Pointer(rest.x, rest.y);
        Frame();
    }
    CUIWindowButtonElement* Button(uint32_t slot) const
    {
        return dynamic_cast<CUIWindowButtonElement*>(hud->GetActionBar()->elements.Element(slot));
    }
    bool Enabled(uint32_t slot) const
    {
        CUIWindowButtonElement* button = Button(slot);
        return button != nullptr && !button->HasFlag(WF_DISABLED);
    }
    CPlayerControl& Member(size_t index) const { return *squad->GetMember(index); }
    void Select(std::vector<int32_t> members)
    {
        mouse->SelectPlayer(members[0], false, false);
        for (size_t i = 1; i < members.size(); ++i)
            mouse->SelectPlayer(members[i], true, false);
        Frame();
    }
    // Rounds loaded into the weapon in hand.
    void SetRounds(CPlayerControl& control, int16_t rounds)
    {
        Logic::Kv::CItemStack* loaded = control.GetPlayer().GetCharacter().GetInventory().GetSlot(
            Logic::Kv::CWorldCharacterInventory::SLOT_AMMUNITION, 0);
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->id, Logic::Kv::CItemStack::EMPTY_ID);
        loaded->count = rounds;
    }
    int16_t Capacity(const CPlayerControl& control) const
    {
        const Logic::Kv::SItemWeaponData* weapon = control.GetPlayer().GetCharacter().GetInventory().GetWeaponData();
        return weapon != nullptr ? int16_t(weapon->clipSize) : int16_t(0);
    }

    // Where the pointer rests between clicks, clear of the HUD's windows.
    SUIPoint rest{640, 300};
    bool followWorldCamera = false;
    cameratest::SInputScope scope;
    std::unique_ptr<dtest::CTestDesktop> desktop;
    CCombatHUD* hud = nullptr;
    dtest::CTestOverlay* options = nullptr;
    Game::Kv::CPlayerControlMouse* mouse = nullptr;
    Logic::Kv::CPlayerSquad* squad = nullptr;
    int32_t frame = 0;
};

}  // namespace hudtest
