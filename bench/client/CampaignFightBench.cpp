// One whole tactical frame of the campaign's fight at the outpost, by
// night on "demo01.lvl", in real time: the input polled, the client
// system's update (the interface, the rules and the defenders' brains, the
// crowd's moves, physics, the characters' presentation, the scene's update
// and the HUD) and its drawing into the headless device with its call log
// off; beside it the same frame's drawing alone. The program starts in
// process on the demo data set; "New game" is clicked on the main menu
// through the scripted pointer, the squad sent from the base to the
// outpost, plan mode left and the squad ordered toward the house's door.
// Each round loads the save the fight's beginning wrote, gives the same
// order and starts timing once the defenders have engaged the squad and the
// entry's fade has gone, so that the rounds time the same stretch of the
// fight. The update's and the drawing's own times are counted beside the
// frame's.
// goal: 8ms for CampaignFightFrame -- a whole frame's cost on one core before it meets a GPU
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "DemoProgram.h"
#include "interface/Desktop.h"
#include "interface/ScreenFade.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/world/Savegames.h"
#include "tests/client/CampaignSteps.h"

namespace {

using benchclient::Fail;
using Clock = std::chrono::steady_clock;

// A minute of game time: the budget of each stage of the way in.
constexpr int kStageFrames = 1800;

// In front of the house's door, past the fence's east end.
const CMatVector3 kTowardTheHouse(100.0f, 0.0f, 80.0f);

struct SCampaignFight : benchclient::CDemoProgram {
    SCampaignFight()
    {
        ClientTest::CClick click;
        if (!FramesUntil(kStageFrames, [&] {
                const CUIWindowButtonElement* button = ClientTest::NewGameButton(*system->GetDesktop());
                return button != nullptr && click.Step(*button);
            }))
            Fail("the main menu's \"New game\" never came");
        const Logic::Kv::CWorldObjectPlayerSquad* squad = nullptr;
        if (!FramesUntil(kStageFrames, [&] {
                squad = Rules().GetWorld() != nullptr ? ClientTest::DeployedSquad(*Rules().GetWorld()) : nullptr;
                return squad != nullptr;
            }))
            Fail("no squad deployed");
        if (!ClientTest::SendToOutpost(*Rules().GetWorld(), *squad))
            Fail("the travel to the outpost refused");
        if (!FramesUntil(kStageFrames, [&] { return InLevel(); }))
            Fail("the outpost's level never entered");

        Engage();
        // The save the fight's beginning wrote, to begin each round from.
        for (const Logic::Kv::SSavegameEntry& entry : Rules().GetSavegames().GetEntries())
            if (entry.key == Client::CSystem::kCombatSaveKey)
                fightSlot = entry.slot;
        if (fightSlot < 0)
            Fail("no save as the fight began");
    }

    // Out of plan mode, the four walk toward the house's door together,
    // until the defenders have engaged them and the entry's fade has gone.
    void Engage()
    {
        if (game->planMode != 0)
            game->TogglePlanMode();
        Logic::Kv::CPlayerControlSet& controls = Rules().GetControls();
        const Logic::Kv::PlayerControlList squadControls(controls.GetLocalControls().begin(),
                                                         controls.GetLocalControls().end());
        if (squadControls.empty() ||
            !controls.GetSquadManager().StartGroupMove(squadControls, kTowardTheHouse, false))
            Fail("the squad's move toward the house refused");
        if (!FramesUntil(kStageFrames, [&] { return Fighting() && system->GetFade().GetAlpha() == 0.0f; }))
            Fail("the defenders never engaged");
    }

    // The fight from its beginning again, loaded from its save: each round
    // times the same stretch of it.
    void Restart()
    {
        system->LoadGame(fightSlot);
        if (!FramesUntil(kStageFrames, [&] { return InLevel(); }))
            Fail("the fight's save never loaded");
        Engage();
    }

    Logic::Kv::CSystem& Rules() { return *game->GetKvLogicSystem(); }

    bool Fighting()
    {
        const Logic::Kv::CSystemLevelInstance* instance = Rules().GetLevelInstance();
        return instance != nullptr && !instance->GetCombat().IsOutOfCombat();
    }

    // What stops the frames from being the fight's: none when they are.
    const char* NotTheFight()
    {
        if (!InLevel())
            return "the level was left";
        if (game->planMode != 0 || game->IsPaused())
            return "the fight stands still";
        if (!Fighting())
            return "the fight is over";
        return nullptr;
    }

    int32_t fightSlot = -1;
};

SCampaignFight& Fight()
{
    // Left to the process's end: the application's end releases what the
    // shared display's other users still hold.
    static SCampaignFight* fight = new SCampaignFight;
    static const benchclient::SRemovedAtExit removed{fight->folder};
    return *fight;
}

double Seconds(Clock::duration span)
{
    return std::chrono::duration<double>(span).count();
}

void CampaignFightFrame(benchmark::State& state)
{
    SCampaignFight& fight = Fight();
    fight.Restart();
    Clock::duration update{}, draw{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        fight.input->Update();
        fight.system->Update(benchclient::kDt);
        const Clock::time_point updated = Clock::now();
        if (fight.display->BeginFrame()) {
            fight.system->Render();
            fight.display->EndFrame();
        }
        update += updated - start;
        draw += Clock::now() - updated;
        // A round longer than the fight goes on with it from its beginning.
        if (fight.NotTheFight() != nullptr) {
            state.PauseTiming();
            fight.Restart();
            state.ResumeTiming();
        }
    }
    state.counters["update_ms"] = benchmark::Counter(Seconds(update) * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["draw_ms"] = benchmark::Counter(Seconds(draw) * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(CampaignFightFrame)->Unit(benchmark::kMillisecond);

// The frame's drawing alone, over the world as the last update left it.
void CampaignFightDrawOnly(benchmark::State& state)
{
    SCampaignFight& fight = Fight();
    fight.Restart();
    for (auto _ : state) {
        if (fight.display->BeginFrame()) {
            fight.system->Render();
            fight.display->EndFrame();
        }
    }
    if (const char* why = fight.NotTheFight())
        state.SkipWithError(why);
}
BENCHMARK(CampaignFightDrawOnly)->Unit(benchmark::kMillisecond);

}  // namespace
