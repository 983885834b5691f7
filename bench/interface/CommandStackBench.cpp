// Plan mode's command stacks over the yard: the placing pass for a squad of
// six, each member with eight queued orders (the stacks' anchors projected
// and the previews of paths and aims configured), beside the same walks of
// the members' commands through the rules' simulation alone. Items are
// passes.
// goal: 1.5x BM_ApplyToStateWalks for BM_CommandStackPlace
#include <benchmark/benchmark.h>

#include "bench/interface/CombatHUDBenchWorld.h"
#include "interface/PlayerCommandStack.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerState.h"

namespace {

using namespace hudbench;
using Client::Interface::CPlayerCommandStack;

void BM_CommandStackPlace(benchmark::State& state)
{
    SHudWorld world;
    CPlayerCommandStack& stack = *world.hud->GetCommandStack();
    // The plan-mode frames built the stacks for this squad and its orders.
    Require(!stack.IsRebuildMarked() && !stack.GetElements().empty(), "no stacks built");
    Logic::Kv::SPlayerState end;
    float time = 0.0f;
    for (auto _ : state) {
        time += kFrame;
        stack.Place(end, time, world.squad, &world.Game(), true);
        benchmark::DoNotOptimize(end);
    }
    Require(!stack.IsRebuildMarked(), "a stack the rebuild did not make");
}

// The same members' command sequences run on their body snapshots, nothing
// else: the same calls of the rules as the placing makes, the order a click
// would queue after the current mercenary's walk among them.
void BM_ApplyToStateWalks(benchmark::State& state)
{
    SHudWorld world;
    const Game::Kv::CPlayerControlMouse& mouse = *world.Game().GetMouseControl();
    Require(mouse.GetFocusedControl() != nullptr, "no current mercenary");
    std::vector<Logic::Kv::CPlayerCommand> sequence;
    for (auto _ : state) {
        const CPlayerControl* current = mouse.GetFocusedControl();
        for (const CPlayerControl* member : world.squad->members) {
            CPlayerCommandStack::CommandSequence(*member, sequence);
            Logic::Kv::SPlayerState snapshot(member->GetPlayer());
            for (const Logic::Kv::CPlayerCommand& command : sequence)
                benchmark::DoNotOptimize(
                    Logic::Kv::CPlayerCommand::ApplyToState(member->GetCombat(), command, snapshot));
            if (member == current) {
                const Logic::Kv::CPlayerCommand clicked = CPlayerCommandStack::TargetContextCommand(mouse, snapshot);
                if (clicked.kind != Logic::Kv::CPlayerCommand::None)
                    benchmark::DoNotOptimize(
                        Logic::Kv::CPlayerCommand::ApplyToState(member->GetCombat(), clicked, snapshot));
            }
            benchmark::DoNotOptimize(snapshot);
        }
    }
}

BENCHMARK(BM_CommandStackPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyToStateWalks)->Unit(benchmark::kMicrosecond);

}  // namespace
