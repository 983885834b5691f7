// 64 characters walking Goto actions over one crowd: the actions' ticks
// against the crowd's step of the same 64 agents, each timed alone in the
// same frames.
// goal: 0.5x BM_CrowdUpdate/manual_time for BM_GotoActionTicks/manual_time

#include "bench/logic/BenchFloorLevel.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Grid.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/world/PerceptionNoise.h"
#include "navigation/NavMeshRECAST.h"
#include "navigation/NavMoveEntitiesQuillo.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace Logic::Kv;

namespace {

constexpr int kWalkers = 64;
constexpr float kDt = 1.0f / 30.0f;
constexpr float kHalf = 100.0f;

class CWalkingLevel : public CBenchFloorLevel {
public:
    CWalkingLevel() : CBenchFloorLevel(kHalf)
    {
        const float y = CPskTestWorld::kFloorHeight;
        mover = std::make_unique<CNavMoveEntitiesQuillo>(*navMesh);
        for (int i = 0; i < kWalkers; ++i) {
            const CMatVector3 at(-80.0f + float(i % 8) * 20.0f, y, -80.0f + float(i / 8) * 20.0f);
            CWorldCharacter& character = characters.Make(LogicTest::MakeTemplate("Walker", FACTION_MERCENARIES));
            auto* player = new CPlayer(*combat, character, at, 0.0f, mover->AddEntity(0, at));
            combat->AddPlayer(player);
            players.push_back(player);
        }
        // One full update hands every agent its speed.
        combat->Update(kDt);
    }
    // The combat's players hold agents of the mover, which goes before the
    // level's own parts.
    ~CWalkingLevel() { combat.reset(); }

    // Across the floor and back: a walker without a walk gets the next one.
    void KeepWalking()
    {
        for (size_t i = 0; i < players.size(); ++i) {
            CPlayer& player = *players[i];
            if (player.GetAction() != nullptr)
                continue;
            const float sign = (legs[i] & 1) == 0 ? 1.0f : -1.0f;
            ++legs[i];
            const CMatVector3 goal(sign * 80.0f, CPskTestWorld::kFloorHeight, -80.0f + float(i / 8) * 20.0f);
            player.SetAction(new CPlayerActionGoto(*combat, player, goal, 0, 1.5f));
        }
    }

    // The actions' share of a frame.
    void TickActions()
    {
        for (CPlayer* player : players) {
            CPlayerAction* action = player->GetAction();
            if (action == nullptr)
                continue;
            const int32_t result = action->Tick(kDt, player->GetCharacter().GetEvents(), player->GetListeners());
            if (result != CPlayerAction::RESULT_RUNNING)
                player->SetAction(nullptr);
        }
    }

    std::unique_ptr<CNavMoveEntitiesQuillo> mover;
    std::vector<CPlayer*> players;
    int legs[kWalkers] = {};
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Both parts run in every frame; each benchmark reports the time of one.
void RunFrames(benchmark::State& state, bool timeActions)
{
    CWalkingLevel level;
    for (int i = 0; i < 30; ++i) {
        level.KeepWalking();
        level.mover->Update(kDt, 0.0f);
        level.TickActions();
    }
    for (auto _ : state) {
        level.KeepWalking();
        const auto start = std::chrono::steady_clock::now();
        level.mover->Update(kDt, 0.0f);
        const auto moved = std::chrono::steady_clock::now();
        level.TickActions();
        const auto ticked = std::chrono::steady_clock::now();
        state.SetIterationTime(timeActions ? Seconds(moved, ticked) : Seconds(start, moved));
    }
    state.counters["walkers"] = kWalkers;
}

void BM_GotoActionTicks(benchmark::State& state)
{
    RunFrames(state, true);
}
void BM_CrowdUpdate(benchmark::State& state)
{
    RunFrames(state, false);
}

BENCHMARK(BM_GotoActionTicks)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
