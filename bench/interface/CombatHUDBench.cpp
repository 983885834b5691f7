// One combat HUD frame over the yard in plan mode: a squad of six, each
// member with eight queued orders, the pointer on the
// level. The HUD's Update (status bar, refresh of the plan layout, action
// bar, command hash of the current member and his predicted pose, the six
// quick bars with their portraits, voices and the children's update) beside
// the rules' and presentation calls that frame comes down to, made directly:
// the status figures, the queue's serialisation into the checksum, the
// predicted pose, the six members' values, visibility and actions, and their
// presentations looked up. Items are frames.
// goal: 1.3x BM_DirectHudCalls for BM_CombatHUDFrame
#include <benchmark/benchmark.h>

#include "base/BaseChecksum.h"
#include "bench/interface/CombatHUDBenchWorld.h"
#include "game/Combat.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerState.h"
#include "logic/world/FileObject.h"
#include "logic/world/WorldCharacter.h"

namespace {

using namespace hudbench;

void BM_CombatHUDFrame(benchmark::State& state)
{
    SHudWorld world;
    CUIControls& controls = world.desktop->Controls();
    for (auto _ : state) {
        world.hud->Update(controls, kFrame);
        benchmark::DoNotOptimize(world.hud->GetCommandHash());
    }
}

// The same frame's calls into the rules and the presentation, nothing else.
void BM_DirectHudCalls(benchmark::State& state)
{
    SHudWorld world;
    Logic::Kv::CSystem& rules = *world.Game().GetKvLogicSystem();
    Game::Kv::CCombat& presentation = *world.Game().GetCombat();
    Game::Kv::CPlayerControlMouse& mouse = *world.Game().GetMouseControl();
    for (auto _ : state) {
        // The status bar's figures.
        benchmark::DoNotOptimize(rules.GetWorld()->GetGameTime());
        // The current member's queue into the checksum and his pose after it.
        CPlayerControl& current = *world.squad->members[0];
        CBaseChecksum32 stream(0);
        for (const Logic::Kv::CPlayerCommand& command : current.GetQueue()) {
            stream.WriteUInt32(command.GetTag());
            stream.WriteUInt16(command.GetVersion());
            command.Save(stream);
        }
        Logic::Kv::CFileObject::WriteChunk(stream, current.GetCurrentCommand());
        benchmark::DoNotOptimize(stream.GetValue());
        benchmark::DoNotOptimize(mouse.GetTargetContext());
        Logic::Kv::SPlayerState end;
        current.PredictFinalState(end);
        benchmark::DoNotOptimize(end);
        // The six members' values and their presentations.
        for (CPlayerControl* member : world.squad->members) {
            Logic::Kv::CPlayer& player = member->GetPlayer();
            const Logic::Kv::CWorldCharacter& character = player.GetCharacter();
            benchmark::DoNotOptimize(character.GetPoints(Logic::Kv::CWorldCharacter::POINTS_HEALTH));
            benchmark::DoNotOptimize(player.GetVisibility(false));
            benchmark::DoNotOptimize(player.noiseLevel);
            benchmark::DoNotOptimize(player.GetAction());
            benchmark::DoNotOptimize(presentation.FindCharacter(character.GetId()));
        }
    }
}

BENCHMARK(BM_CombatHUDFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectHudCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
