// The AI's share of a battle's ticks: the battle of the farm's militia
// against an attacking party (4 against 6, and 24 against 24), fought to an
// end, with the control set's update and the crowd mover that walks its
// orders (the AI) timed beside the combat's update of the same tick.
// Counters: the totals over the battle in milliseconds (the mover's also
// alone), their ratio, and the worst tick of each.
// goal: 1.5x for BattleTicks/0/iterations:3 on ai_per_combat
// goal: 1.5x for BattleTicks/24/iterations:3 on ai_per_combat

#include "tests/logic/ai/AIBattleGame.h"
#include "tests/logic/world/CharacterTestSupport.h"

#include "logic/LevelSide.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "navigation/NavMoveEntities.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/ToolPakWriter.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/navigation/ToolYardKit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

constexpr uint32_t kSeed = 48;
constexpr int32_t kLongestBattle = 20 * 60 * 30;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

class CBattleData {
public:
    CBattleData()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-battlebench-XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr);
        root = pattern + "/";
        std::filesystem::create_directories(root + "saves/");
        const std::string perception = ToolPerceptionFileText();
        const std::vector<uint8_t> grid = ToolBattleFixture::GridData();
        Check(ToolLevelFixture::WriteFiles(root) &&
              ToolWriteFile(root + "configs/perception.txt", std::vector<uint8_t>(perception.begin(), perception.end())) &&
              ToolWriteFile(root + "levels/yard.ngrid", grid));
    }
    ~CBattleData()
    {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    std::string root;
};

void BattleTicks(benchmark::State& state)
{
    const size_t sideSize = size_t(state.range(0));
    const size_t militia = sideSize == 0 ? 4 : sideSize;
    const size_t army = sideSize == 0 ? 6 : sideSize;
    CBattleData data;
    CPskTestWorld physics;
    Check(physics.IsBuilt());
    using Clock = std::chrono::steady_clock;
    double aiTotal = 0.0;
    double moverTotal = 0.0;
    double combatTotal = 0.0;
    double aiWorst = 0.0;
    double combatWorst = 0.0;
    int64_t ticks = 0;
    for (auto _ : state) {
        auto system = std::make_unique<CSystem>(data.root, data.root + "saves/", true, nullptr);
        // The items of the battle test: the first registration of an id
        // holds, so the rifle is the character table's (best range 16).
        LogicTest::FillCharacterItemTable(system->GetCharacterDatabase().GetItemTable());
        ToolRegisterYardKit(system->GetCharacterDatabase().GetItemTable());
        system->GetCharacterDatabase().PriceTemplates();
        system->NewGame(false);
        {
            LogicTest::CAIBattle battle(*system, physics);
            Check(battle.Start(kSeed, militia, army));
            CCombat& combat = battle.Combat();
            CPlayerControlSet& controls = system->GetControls();
            for (int32_t tick = 0; tick < kLongestBattle; ++tick) {
                // The system's tick by hand, in its order, timing the two
                // sides compared.
                battle.FollowBodies();
                BaseFixClockSeed(LogicTest::CAIBattle::TickClock(kSeed, tick));
                combat.PreUpdate();
                const auto a0 = Clock::now();
                controls.Update(false, LogicTest::CAIBattle::kTick, combat);
                const auto m0 = Clock::now();
                if (CNavMoveEntities* mover = system->GetMover())
                    mover->Update(LogicTest::CAIBattle::kTick, float(tick));
                const auto a1 = Clock::now();
                combat.Update(LogicTest::CAIBattle::kTick);
                const auto c1 = Clock::now();
                if (CLevelSide* side = system->GetLevelInstance()->GetLevelSide())
                    side->Synchronise();
                const double ai = std::chrono::duration<double, std::milli>(a1 - a0).count();
                moverTotal += std::chrono::duration<double, std::milli>(a1 - m0).count();
                const double fight = std::chrono::duration<double, std::milli>(c1 - a1).count();
                aiTotal += ai;
                combatTotal += fight;
                aiWorst = std::max(aiWorst, ai);
                combatWorst = std::max(combatWorst, fight);
                ++ticks;
                if (battle.Active(LogicTest::CAIBattle::kMilitia) == 0 ||
                    battle.Active(LogicTest::CAIBattle::kArmy) == 0)
                    break;
            }
        }
        system.reset();
    }
    BaseUnfixClockSeed();
    state.counters["ticks"] = double(ticks) / double(state.iterations());
    state.counters["ai_ms"] = aiTotal / double(state.iterations());
    state.counters["mover_ms"] = moverTotal / double(state.iterations());
    state.counters["combat_ms"] = combatTotal / double(state.iterations());
    state.counters["ai_per_combat"] = combatTotal > 0.0 ? aiTotal / combatTotal : 0.0;
    state.counters["ai_worst_ms"] = aiWorst;
    state.counters["combat_worst_ms"] = combatWorst;
}

// 0: the battle of the test, 4 militia against 6 attackers.
BENCHMARK(BattleTicks)->Arg(0)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
