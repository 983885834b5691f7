// The combat HUD benchmarks' yard: entered with a squad of six whose
// members each hold eight queued orders, walks and stance changes in turn,
// and the HUD over it in plan mode with the first member selected and the
// pointer on the level. Any failure aborts.
#pragma once

#include "base/BaseProgress.h"
#include "display/DspViewCamera.h"
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "interface/CombatHUD.h"
#include "logic/System.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/world/World.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tests/interface/DesktopTestSupport.h"
#include "tools/navigation/ToolYardParty.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace hudbench {

using Client::Interface::CCombatHUD;
using Client::Interface::CDesktop;
using Logic::Kv::CPlayerControl;

constexpr float kFrame = 0.05f;
constexpr int kQueued = 8;

inline void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "combat HUD bench: %s\n", what);
        std::abort();
    }
}

// The yard entered with a squad of six whose members each hold eight
// orders, the HUD over it in plan mode. Any failure aborts.
struct SHudWorld : systemtest::KvYardSystemTest {
    void TestBody() override {}

    SHudWorld()
    {
        SetUp();
        Require(!HasFatalFailure(), "the yard's system did not start");
        Require(systemtest::RestartWindowlessDisplay(display, 640, 480), "no display");
        StartSilentGame();
        Logic::Kv::CWorld& world = *rules->GetWorld();
        Logic::Kv::CWorldTroopManager& troops = world.GetTroopManager();
        const Logic::Kv::CWorldObjectPlayer* viktor =
            troops.FindEntryByCharacterName(*world.FindCharacterByName("Viktor"));
        Require(!HasFatalFailure() && viktor != nullptr, "no game or no Viktor");
        Require(ToolBringSquadToSouthFarm(world, *troops.GetPlayerSquad(viktor->GetSquadIndex()),
                                          {"Lena", "Doc", "Scout"}),
                "the squad did not come to the farm");
        world.UpdateLevelSite();
        EnterYard();
        Require(!HasFatalFailure() && game->GetMouseControl() != nullptr, "the yard was not entered");
        game->SetPaused(true);

        desktop = dtest::StartHudDesktop(game.get(), {}, SUIRect{0, 0, 1280, 720});
        hud = dynamic_cast<CCombatHUD*>(desktop->GetModule(CDesktop::kCombatHUD));
        squad = game->GetMouseControl()->GetCurrentSquad();
        Require(hud != nullptr && squad != nullptr, "no HUD or no squad");
        Require(squad->members.size() == 6, "not six in the squad");

        // Eight orders each, walks and stance changes in turn.
        for (size_t m = 0; m < squad->members.size(); ++m) {
            CPlayerControl& control = *squad->members[m];
            const CMatVector3 at = control.GetPlayer().GetPosition();
            // Queued behind each other, as the mouse control adds them.
            control.SetQueueMode(true);
            for (int i = 0; i < kQueued; ++i) {
                if (i % 2 == 0)
                    control.PushGotoCommand(CMatVector3(at.x + 10.0f * float(i + 1), at.y, at.z + 5.0f * float(m)));
                else
                    control.PushTakeStanceCommand(i % 3);
            }
            control.SetQueueMode(false);
            Require(control.GetQueue().size() == size_t(kQueued), "orders not queued");
        }
        game->GetMouseControl()->SelectPlayer(0, false, false);
        if (game->planMode == 0)
            game->TogglePlanMode();
        scope.input->Pointer(640, 300);
        for (int i = 0; i < 3; ++i)
            Frame();
        Require(game->planMode != 0, "not in plan mode");
    }
    ~SHudWorld() override
    {
        desktop.reset();
        TearDown();
    }
    // As the client: the game's frame (paused), then the desktop's input.
    void Frame()
    {
        scope.input->Update();
        game->Tick(kFrame, 100000.0f, frame++, 0);
        desktop->Update(kFrame);
    }

    Game::Kv::CSystem& Game() { return *game; }

    // As the view at the end of every frame: it takes the world-view items
    // the frame handed the game, which would otherwise pile up from frame to
    // frame.
    void CollectViewItems()
    {
        viewItems.clear();
        game->CollectWorldViewItems(viewCamera, viewItems);
    }

    cameratest::SInputScope scope;
    std::unique_ptr<dtest::CTestDesktop> desktop;
    CCombatHUD* hud = nullptr;
    Logic::Kv::CPlayerSquad* squad = nullptr;
    int32_t frame = 0;

private:
    CDspViewCamera viewCamera;
    std::vector<Game::CWorldViewItem*> viewItems;
};

}  // namespace hudbench
