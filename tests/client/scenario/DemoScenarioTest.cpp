// The demo played end to end in process, from the intro to the outpost's
// fight, the main menu's quit and the refused hiring.
#include "DemoScenarioFixture.h"

namespace {

using namespace demoscenario;
using namespace Client::Interface;
namespace Campaign = Tools::Demo::Campaign;

// A kill in the event log: the shooter's name, the demo set's words and
// their language, beside the kill's picture.
constexpr const char16_t* kKillLine = u" made a kill [eng]";
constexpr uint32_t kKillImage = 370;

TEST_F(DemoScenarioTest, FromTheIntroThroughTheHiringAndTheTravelToTheOutpostsFight)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    std::vector<SStep> steps = StartSteps();
    steps.push_back(NewGameStep());
    // In plan mode after the move each mercenary's reload; once the squad
    // is under way the defender's click, then the two riflemen are sent at
    // the defender too, and the squad fights until one falls.
    std::vector<SStep> fightSteps;
    std::vector<SStep> orders = FightSteps();
    for (size_t i = 0; i < orders.size(); ++i) {
        if (i == 5)
            for (SStep& step : ReloadSteps())
                fightSteps.push_back(std::move(step));
        if (i == 6)
            fightSteps.push_back(std::move(AttackSteps()[0]));
        fightSteps.push_back(std::move(orders[i]));
        if (i == 6)
            for (SStep& step : OrderAttackSteps({0, 1}))
                fightSteps.push_back(std::move(step));
    }
    fightSteps.push_back(DefenderDownStep(60 * kSecond));
    // The shot that felled him is the shooter's kill: a line of the event
    // log with the kill's picture names him.
    std::u16string killLine;
    std::set<std::u16string> linesSeen;
    fightSteps.push_back({"fight: the kill logged", "a mercenary's kill in the event log", 10 * kSecond,
                          ResumeWhenPlanning(), [&] {
                              return LogShows(
                                  [&](const std::u16string& line) {
                                      linesSeen.insert(line);
                                      for (const Logic::Kv::CPlayerControl* control : Members()) {
                                          const std::string& name = control->GetPlayer().GetCharacter().GetName();
                                          if (line == std::u16string(name.begin(), name.end()) + kKillLine) {
                                              killLine = line;
                                              return true;
                                          }
                                      }
                                      return false;
                                  },
                                  kKillImage);
                          }});
    for (std::vector<SStep> part : {HiringSteps(true), TravelSteps(), {EnterStep()}, fightSteps})
        for (SStep& step : part)
            steps.push_back(std::move(step));
    EXPECT_EQ(Play(std::move(steps)), 0);
    const scenario::CScenario& script = application.script;
    std::string seen;
    for (const std::u16string& line : linesSeen)
        seen += "\n  log: \"" + std::string(line.begin(), line.end()) + "\"";
    ASSERT_TRUE(script.finished) << "passed " << script.passed.size() << " steps; " << script.failure << "\n"
                                 << StartUpSeen() << seen;

    // The click skipped the intro's last video within a frame or two. The
    // video plays on the wall clock: on a slow run it may have ended
    // before 0.6 s of the game's time, and there was nothing to skip. It
    // then ended on its own, played to its end: the video's end is found in
    // the frame after the one it ended in, so its length passed between the
    // poll before it started and the intro's last poll.
    if (startUp.pollsAfterClick >= 0) {
        EXPECT_LE(startUp.pollsAfterClick, 2);
    } else {
        RecordProperty("intro", "the video ended before the click");
        EXPECT_GE(std::chrono::duration<double>(startUp.lastIntroPoll - startUp.storyFrom).count(),
                  kStoryVideoSeconds)
            << "the intro ended before its story video had played";
    }

    // Only "story_intro" of the intro's videos is in the set.
    EXPECT_EQ(startUp.videosLeftOut, 6);
    EXPECT_EQ(CountLogLines("story_intro.wmv\" could not be opened"), 0u);

    // The fresh register has no savegame: "Continue" and "Load" are off.
    for (const char* name : kMenuButtons) {
        EXPECT_EQ(mainMenu.shown[name], 1) << name;
        const bool needsASave = std::string(name) == "MAIN_ContinueGame" || std::string(name) == "MAIN_LoadGame";
        EXPECT_EQ(mainMenu.enabled[name], !needsASave) << name;
    }
    EXPECT_EQ(mainMenu.buildLabel.rfind(u"Build ", 0), 0u);
    EXPECT_TRUE(mainMenu.video);

    // The squad of four at the base at 04:00 of day 3, no level.
    EXPECT_EQ(newGame.members, 4);
    EXPECT_EQ(newGame.at, "Base");
    EXPECT_EQ(newGame.clock, "04:00");
    EXPECT_EQ(newGame.day, 3u);
    EXPECT_FALSE(newGame.levelLoaded);
    EXPECT_FALSE(newGame.balance.empty());
    EXPECT_EQ(newGame.listedSquads, 1u);

    // Karel hired for his fee while the laptop held the clock.
    EXPECT_TRUE(hiring.hired);
    EXPECT_EQ(hiring.troopAfter, hiring.troopBefore + 1);
    EXPECT_EQ(hiring.moneyAfter, hiring.moneyBefore - hiring.fee);
    EXPECT_EQ(hiring.clockInLaptop, hiring.clockAtLaptop) << "the clock ran in the laptop";

    // East to the outpost; 3.0 s from the arrival to the entry.
    EXPECT_GT(travel.movedEast, 0) << "the squad never moved east";
    EXPECT_FLOAT_EQ(travel.zoomAtArrival, 5.0f);
    EXPECT_NEAR((travel.enteredAt - travel.arrivedAt) * kFrame, Client::CSystem::kArrivalDelay, 2 * kFrame);
    // The squad arrived into a fight at the outpost: the arrival's
    // interface sound plays.
    EXPECT_EQ(travel.arrivalKind, Logic::Kv::CWorldObject::KIND_COMBAT);
    EXPECT_TRUE(travel.arrivalSound) << "sound " << Client::CSystem::kArrivalSound << " not playing at the arrival";

    // The level's loading screen titled with the sector's text, a hint,
    // the ring turning; then the outpost by night under the combat HUD,
    // four portraits lit for the night, plan mode on.
    EXPECT_EQ(levelLoading.title, u"Ferrow Ford outpost [eng]");
    EXPECT_FALSE(levelLoading.hint.empty());
    EXPECT_GE(levelLoading.rings.size(), 2u) << "the ring never turned";
    EXPECT_EQ(CountLogLines("Game: entered the level demo01.lvl at night"), 1u);
    EXPECT_EQ(entered.portraits, 4);
    EXPECT_EQ(entered.nightPortraits, entered.portraits);
    EXPECT_TRUE(entered.planMode);
    EXPECT_EQ(entered.mercenaries, 4u);
    EXPECT_EQ(entered.defenders, 3u);

    // Reloads and orders queued in plan mode; the fight on with its save
    // and effect; a defender down within a minute of the first shot.
    EXPECT_TRUE(fight.planOnAfterOrders);
    EXPECT_GE(fight.armed, 3);
    EXPECT_EQ(fight.reloading, fight.armed);
    EXPECT_GE(fight.queuedInPlan, 1);
    EXPECT_TRUE(fight.combatSave);
    EXPECT_TRUE(fight.effect);
    EXPECT_EQ(fight.musicTrack, fight.combatTrack) << "the combat music did not start with the fight";
    // The order queued in plan mode walked its mercenary once time ran: the
    // point lies about a metre from the nearest of the squad.
    EXPECT_GE(fight.movedMost, 0.5f * Tools::kWorldUnitsPerMetre) << "no mercenary went half a metre";
    EXPECT_GE(shots->fired, 1) << "the defenders never fired";
    EXPECT_LE((fight.firedAt - fight.fightFrom) * kFrame, 60.0f);
    EXPECT_GT(fight.downAt, 0) << "no defender fell";
    EXPECT_LE((fight.downAt - fight.firedAt) * kFrame, 60.0f);
    std::cout << "  log: \"" << std::string(killLine.begin(), killLine.end()) << "\"\n";

    // Every named screen compared, and over a level kept as the player saw
    // it, the last one too.
    EXPECT_EQ(application.screens, (std::vector<std::string>{"main_menu", "laptop", "hiring_call", "strategic_map",
                                                              "route", "outpost_by_night", "fight", "shots"}));
    for (const char* shown : {"outpost_by_night", "fight", "shots"})
        EXPECT_EQ(std::count(application.kept.begin(), application.kept.end(), shown), 1) << shown;
}

// The orders given through the desktop's input: the four portraits with
// Shift, a move toward the house and each mercenary's reload in plan mode,
// Space, then the rifleman chosen and a defender right-clicked: the squad
// walks, and fires at him within a minute.
TEST_F(DemoScenarioTest, TheSquadOrderedWithTheMouseWalksAfterSpaceAndFiresAtTheDefenderRightClicked)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    std::vector<SStep> steps = WayIn();
    std::vector<SStep> fightSteps = FightSteps();
    // The portraits, the move, each mercenary's reload and Space.
    for (size_t i = 0; i < 5; ++i)
        steps.push_back(std::move(fightSteps[i]));
    for (SStep& step : ReloadSteps())
        steps.push_back(std::move(step));
    steps.push_back(std::move(fightSteps[5]));
    for (SStep& step : AttackSteps())
        steps.push_back(std::move(step));
    EXPECT_EQ(Play(std::move(steps)), 0);
    PrintSteps();
    const scenario::CScenario& script = application.script;
    ASSERT_TRUE(script.finished) << script.failure << "; moved at most " << fight.movedMost << ", attacking "
                                 << fight.attacking;
    EXPECT_TRUE(fight.planOnAfterOrders);
    EXPECT_EQ(fight.reloading, fight.armed);
    EXPECT_GE(fight.movedMost, 0.5f * Tools::kWorldUnitsPerMetre) << "no mercenary went half a metre";
    EXPECT_GE(fight.attacking, 1);
    EXPECT_GE(squadShots->fired, 1);
    EXPECT_LE((fight.squadFiredAt - fight.attackFrom) * kFrame, 60.0f);
}

TEST_F(DemoScenarioTest, TheMainMenusQuitButtonEndsTheProgramWithItsSettingsHintAndRegisterWritten)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    std::vector<SStep> steps = StartSteps();
    uint32_t hint = 0;
    std::function<void(int)> quit = ClickNamed("MAIN_BackToWindows");
    steps.push_back({"quit", "the program asked to end", 5 * kSecond,
                     [this, &hint, quit](int frame) {
                         if (frame == 0)
                             hint = Desktop()->hintIndex;
                         quit(frame);
                     },
                     [this] { return application.quitRequested; }});
    EXPECT_EQ(Play(std::move(steps)), 0);
    // The program ends within the step, asked to by the button: the loop
    // stops polling.
    EXPECT_TRUE(application.script.finished || (application.script.at + 1 == application.script.steps.size() &&
                                                 !application.script.failed))
        << application.script.failure;
    EXPECT_TRUE(application.quitRequested) << "the program ended, but not through the main menu's quit";

    // The eight settings in the registry.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tovarin\\FerrowindRekindledDemo\\gamesettings", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(Game::Kv::CSystem::SETTING_COUNT, 8);
    for (const char* name : Game::Kv::CSystem::kSettingNames) {
        DWORD type = 0, size = 4;
        BYTE data[4] = {};
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, data, &size), ERROR_SUCCESS) << name;
        EXPECT_EQ(type, DWORD(REG_DWORD)) << name;
    }
    RegCloseKey(key);

    // "interface.dat" with the hint the next level shows.
    const std::string interfaceData = FindFile(folder, "interface.dat");
    ASSERT_FALSE(interfaceData.empty()) << "no interface.dat";
    Client::Interface::CInterfaceData data;
    uint32_t written = 99;
    EXPECT_TRUE(Client::Interface::ReadInterfaceDataFile(interfaceData, data, written));
    EXPECT_EQ(written, hint);

    // The savegame register.
    EXPECT_FALSE(FindFile(folder, "register.dat").empty()) << "no register.dat";
}

// With less money than his fee, Karel's call ends in a refusal: nobody
// hired, nothing paid.
TEST_F(DemoScenarioTest, HiringWithTheBalanceBelowHisFeeEndsInARefusalAndHiresNobody)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    std::vector<SStep> steps = StartSteps();
    steps.push_back(NewGameStep());
    // The balance brought below his fee before the laptop opens.
    steps.push_back({"too little money", "the balance below his fee", 2, scenario::Nothing(), [this] {
                         const int32_t spend = Money() - KarelsFee() + 1;
                         World()->GetFinances()->ChangeMoney(-spend, Logic::Kv::CWorldFinances::TRANSACTION_HIRE, u"");
                         return Money() < KarelsFee();
                     }});
    std::vector<SStep> hiringSteps = HiringSteps(false);
    // The call ends without a contract: its last answer closes it.
    hiringSteps.erase(hiringSteps.begin() + 4);
    hiringSteps[3].until = "the call's end without an offer";
    hiringSteps[3].done = [this] {
        return Desktop()->GetOpenOverlayIndex() == CDesktop::kDialog && Dialog()->hiring->phase == 3 && Offered(1);
    };
    for (SStep& step : hiringSteps)
        steps.push_back(std::move(step));
    EXPECT_EQ(Play(std::move(steps)), 0);
    PrintSteps();
    ASSERT_TRUE(application.script.finished) << application.script.failure;
    EXPECT_FALSE(hiring.hired);
    EXPECT_EQ(hiring.troopAfter, hiring.troopBefore);
    EXPECT_EQ(hiring.moneyAfter, hiring.moneyBefore);
}

}  // namespace
