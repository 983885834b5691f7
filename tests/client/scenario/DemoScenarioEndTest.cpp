// The campaign's ends played in the outpost: the squad lost to the last
// man, then the game-over screen and its outro, back to the main menu.
#include "DemoScenarioFixture.h"

#include "interface/GameOver.h"

#include <chrono>
#include <iostream>

namespace {

using namespace demoscenario;
using namespace Client::Interface;

// The button pressed again every few frames for as long as the step runs:
// each press shows the next page.
std::function<void(int)> ClickAgain(scenario::Aim aim)
{
    return [aim](int frame) {
        scenario::CScenarioInput* input = scenario::Input();
        const std::optional<SUIPoint> at = aim();
        if (input == nullptr || !at)
            return;
        input->Pointer(at->x, at->y, frame % 6 == 1);
    };
}

class DemoScenarioEndTest : public DemoScenarioTest {
protected:
    int AliveMercenaries() const
    {
        int alive = 0;
        for (const auto& [id, player] : Combat()->GetPlayers())
            alive += player != nullptr && player->GetFaction() == 0 && player->IsAlive() ? 1 : 0;
        return alive;
    }
};

// The squad loads in plan mode, then its riflemen are sent at the nearest
// defender, and again whenever one stands idle, until none stands; then
// the HUD's leave command.
TEST_F(DemoScenarioEndTest, TheFightWonTheHudsLeaveCommandTakesTheSquadToTheMapWithItsMusicAndNoLevel)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    std::vector<SStep> steps = WayIn();
    for (SStep& step : WinTheFightSteps())
        steps.push_back(std::move(step));
    bool rulesLevel = true;
    int32_t track = -1;
    steps.push_back({"end: leave", "module 0, no level", 20 * kSecond, ClickNamed("CMD_LeaveLevel"), [&] {
                         if (Desktop()->GetCurrentModule() != CDesktop::kStrategicMap || Game()->GetLevel() != nullptr)
                             return false;
                         rulesLevel = Game()->GetKvLogicSystem()->GetLevelInstance() != nullptr;
                         track = Game()->GetAudioManager()->MusicPlayer().CurrentTrack();
                         return true;
                     }});
    EXPECT_EQ(Play(std::move(steps)), 0);
    PrintSteps();
    const scenario::CScenario& script = application.script;
    ASSERT_TRUE(script.finished) << script.failure << "; defenders standing: " << fight.standing;
    EXPECT_FALSE(rulesLevel) << "the rules kept the level";
    EXPECT_EQ(track, 1);
}

TEST_F(DemoScenarioEndTest, TheSquadAtOneHealthPointFallsAndSixSecondsLaterTheOutroLeadsToTheMainMenu)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    const auto from = std::chrono::steady_clock::now();
    std::vector<SStep> steps = WayIn();

    // Each mercenary at one health point, and no money left to hire
    // anyone: the campaign is lost once the squad is.
    steps.push_back({"end: one health point", "the squad at one point", 2, scenario::Nothing(), [this] {
                         for (const auto& [id, player] : Combat()->GetPlayers())
                             if (player != nullptr && player->GetFaction() == 0)
                                 player->GetCharacter().SetPoints(Logic::Kv::CWorldCharacter::POINTS_HEALTH, 1.0f);
                         World()->GetFinances()->ChangeMoney(-Money(), Logic::Kv::CWorldFinances::TRANSACTION_HIRE,
                                                             u"");
                         return Money() == 0;
                     }});
    std::vector<SStep> fight = FightSteps();
    for (size_t i : {0, 1, 2, 3, 5, 6})
        steps.push_back(std::move(fight[i]));
    steps.back().screen.clear();

    double fellTime = 0.0, overTime = 0.0;
    int seenAlive = 4;
    steps.push_back({"end: the last one falls", "no mercenary alive", 180 * kSecond,
                     // Up toward the house, into the defenders' fire.
                     scenario::Click(TowardTheHouse(), true), [&] {
                         const int alive = AliveMercenaries();
                         if (alive != seenAlive)
                             std::cout << "  " << alive << " alive at " << application.elapsed << " s, "
                                       << shots->fired << " shots\n";
                         seenAlive = alive;
                         if (seenAlive != 0)
                             return false;
                         fellTime = application.elapsed;
                         return true;
                     }});
    bool lostAtFall = false;
    std::string outro;
    steps.push_back({"end: game over", "module 4", 10 * kSecond,
                     [&](int frame) {
                         if (frame == 0)
                             lostAtFall = World()->IsGameLost();
                     },
                     [&] {
                         if (Desktop()->GetCurrentModule() != CDesktop::kGameOver)
                             return false;
                         overTime = application.elapsed;
                         return true;
                     }});
    steps.push_back({"end: the outro", "its video playing", 5 * kSecond, scenario::Nothing(),
                     [&] {
                         auto* over = Module<CGameOver>(CDesktop::kGameOver);
                         if (over == nullptr || over->outro == CGameOver::kNoOutro || over->video == nullptr)
                             return false;
                         outro = over->videoName;
                         return true;
                     },
                     "game_over"});
    steps.push_back({"end: the main menu", "module 2 after the outro's pages", 30 * kSecond,
                     ClickAgain(Named("GO_Next")),
                     [this] { return Desktop()->GetCurrentModule() == CDesktop::kMainMenu; }});

    EXPECT_EQ(Play(std::move(steps)), 0);
    PrintSteps();
    const scenario::CScenario& script = application.script;
    std::cout << "end (b): " << std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count()
              << " s\n";
    std::cout << "the last one fell at " << fellTime << " s of the game, module 4 came at " << overTime << " s\n";
    ASSERT_TRUE(script.finished) << script.failure << "; mercenaries alive: " << seenAlive;

    EXPECT_TRUE(lostAtFall);
    // Not before 6.0 s of the game's time after the last one fell, and
    // within a frame after: the loop's time, not the frames, as a frame's
    // time is what the clock says between the loop's reads.
    const double delay = overTime - fellTime;
    EXPECT_GE(delay, Client::CSystem::kGameOverDelay - 1e-3);
    EXPECT_LT(delay, Client::CSystem::kGameOverDelay + kFrame);
    EXPECT_FALSE(outro.empty());
}

}  // namespace
