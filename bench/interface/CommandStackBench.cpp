// Plan mode's command stacks over the yard: a squad of six, each member with
// eight queued orders (walks and stance changes in turn). The stack's Place
// (every member's orders walked over a body snapshot by the rules, each walk
// previewed with its path, the stacks anchored on the screen) beside the same
// walks alone: the rules' ApplyToState over the same snapshots. Items are
// frames.
// goal: 1.5x BM_ApplyToStateWalks for BM_CommandStackPlace
#include <benchmark/benchmark.h>

#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "interface/CombatHUD.h"
#include "interface/PlayerCommandStack.h"
#include "logic/System.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/PlayerState.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldTroopManager.h"
#include "navigation/NavMoveEntities.h"
#include "navigation/NavPath.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tests/interface/DesktopTestSupport.h"
#include "tools/navigation/ToolYardParty.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Client::Interface::CCombatHUD;
using Client::Interface::CDesktop;
using Client::Interface::CPlayerCommandStack;
using Logic::Kv::CPlayerControl;

constexpr float kFrame = 0.05f;
constexpr int kQueued = 8;
constexpr float kStep = 6.0f;  // between a member's walks

void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "command stack bench: %s\n", what);
        std::abort();
    }
}

// The yard entered with a squad of six whose members each hold eight
// orders, the HUD over it in plan mode with its stacks built. Any failure
// aborts.
struct SStackWorld : systemtest::KvYardSystemTest {
    void TestBody() override {}

    SStackWorld()
    {
        SetUp();
        Require(!HasFatalFailure(), "the yard's system did not start");
        systemtest::StopWindowlessDisplay(display);
        SDspDeviceSettings screen;
        screen.fullScreen = true;
        screen.width = 640;
        screen.height = 480;
        Require(systemtest::StartWindowlessDisplay(display, {}, &screen), "no display");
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

        for (size_t m = 0; m < squad->members.size(); ++m) {
            CPlayerControl& control = *squad->members[m];
            const CMatVector3 at = control.GetPlayer().GetPosition();
            // The first way out of four whose walks all find their route:
            // walks the player could queue.
            const CMatVector3 ways[4] = {{kStep, 0.0f, 0.0f}, {-kStep, 0.0f, 0.0f}, {0.0f, 0.0f, kStep},
                                         {0.0f, 0.0f, -kStep}};
            const auto walkEnd = [&](const CMatVector3& way, int walk) {
                return CMatVector3(at.x + way.x * float(walk + 1), at.y, at.z + way.z * float(walk + 1));
            };
            CMatVector3 way = ways[0];
            for (const CMatVector3& candidate : ways) {
                bool found = control.GetPlayer().GetEntity() != nullptr;
                for (int walk = 0; walk < kQueued / 2 && found; ++walk) {
                    CNavPath path(walk == 0 ? at : walkEnd(candidate, walk - 1), walkEnd(candidate, walk));
                    found = control.GetPlayer().GetEntity()->FindPath(path);
                }
                if (found) {
                    way = candidate;
                    break;
                }
            }
            control.SetQueueMode(true);
            for (int i = 0; i < kQueued; ++i) {
                if (i % 2 == 0)
                    control.PushGotoCommand(walkEnd(way, i / 2));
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
        stack = hud->GetCommandStack();
        Require(stack != nullptr && !stack->IsRebuildMarked(), "no stacks built");
        size_t shown = 0;
        for (const auto* element : stack->GetElements())
            shown += element->IsVisible() ? 1 : 0;
        // Each walk starts a stack of its own and shows its route: walks the
        // player could queue.
        Require(shown == squad->members.size() * size_t(kQueued / 2), "not four stacks a member");
        size_t routed = 0;
        for (const auto& path : stack->GetPreviews().GetPaths())
            routed += path->inUse ? 1 : 0;
        Require(routed == shown, "a walk without a route");
    }
    ~SStackWorld() override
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

    Game::Kv::CSystem* Game() { return game.get(); }

    cameratest::SInputScope scope;
    std::unique_ptr<dtest::CTestDesktop> desktop;
    CCombatHUD* hud = nullptr;
    CPlayerCommandStack* stack = nullptr;
    Logic::Kv::CPlayerSquad* squad = nullptr;
    int32_t frame = 0;
};

void BM_CommandStackPlace(benchmark::State& state)
{
    SStackWorld world;
    Logic::Kv::SPlayerState end;
    for (auto _ : state) {
        world.stack->Place(end, 1.0f, world.squad, world.Game(), false);
        benchmark::DoNotOptimize(end);
    }
    Require(!world.stack->IsRebuildMarked(), "the stacks lost their elements");

}

// The same walks, nothing but the rules' simulation of each order.
void BM_ApplyToStateWalks(benchmark::State& state)
{
    SStackWorld world;
    for (auto _ : state) {
        for (const CPlayerControl* control : world.squad->members) {
            Logic::Kv::SPlayerState snapshot(control->GetPlayer());
            for (const Logic::Kv::CPlayerCommand& command : CPlayerCommandStack::CommandSequence(*control))
                Logic::Kv::CPlayerCommand::ApplyToState(control->GetCombat(), command, snapshot);
            benchmark::DoNotOptimize(snapshot);
        }
    }
}

BENCHMARK(BM_CommandStackPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyToStateWalks)->Unit(benchmark::kMicrosecond);

}  // namespace
