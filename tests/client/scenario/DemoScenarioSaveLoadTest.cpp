// The outpost saved and loaded through the game menu, the way a player does
// it: the status bar's menu button, the save page's new-savegame row, then
// the load page's row of that save. The way in is the shortest one: no
// intro and no hiring, "New game", the squad sent to the outpost and the
// level entered. One case saves in plan mode right after the entry, before
// any fight greys the save button; the other wins the fight first and
// saves once the outpost is quiet again, with the defenders dead on the
// ground.
#include "DemoScenarioFixture.h"

#include "game/Player.h"
#include "game/PlayerAnimator.h"
#include "game/PlayerDisplay.h"
#include "interface/EventLog.h"
#include "interface/OptionsWindow.h"
#include "interface/SavegameList.h"
#include "platform/win32/Win32File.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

namespace {

using namespace demoscenario;
using namespace Client::Interface;
namespace Campaign = Tools::Demo::Campaign;

// A character as the save found it.
struct SCharacterState {
    CMatVector3 position;
    float health = 0.0f;
    int32_t stance = 0;
    bool alive = false;
    // The character's dead flag, and his body as drawn: where it is, how
    // far its tracked bones rise above the lowest of them, and whether it
    // is a dead body (falling, or come to rest).
    bool dead = false;
    CMatVector3 body;
    float rise = -1.0f;
    bool fallen = false;
};

// The most a body's tracked bones may rise above its lowest one for it to
// lie: a man on his feet spans a metre from knee to shoulder; one lying
// against a wall a few hands.
constexpr float kLyingRise = 0.5f * Tools::kWorldUnitsPerMetre;
// How far a dead body may come back from where it lay: it is laid down
// again from where the rules keep it, so within its own length.
constexpr float kBodyPlace = 1.5f * Tools::kWorldUnitsPerMetre;

class DemoScenarioSaveLoadTest : public DemoScenarioTest {
protected:
    COptionsWindow* Options() const { return Overlay<COptionsWindow>(CDesktop::kOptions); }
    COptionsLoadingWindow* List(uint32_t page) const
    {
        return Options() != nullptr ? dynamic_cast<COptionsLoadingWindow*>(Options()->GetPage(page)) : nullptr;
    }
    bool PageShown(uint32_t page) const
    {
        return Desktop()->GetOpenOverlayIndex() == CDesktop::kOptions && Options()->GetCurrentPage() == page &&
               Options()->GetPage(page)->IsVisible();
    }
    const Logic::Kv::CSavegames& Register() const { return Game()->GetKvLogicSystem()->GetSavegames(); }

    // The HUD's event lines of that type, shown or waiting.
    int EventLines(int32_t type) const
    {
        const std::u16string text = Desktop()->GetText(CDesktop::kMainText, CCombatHUD::kEventText + uint32_t(type));
        const CEventLog* log = Hud()->GetEventLog();
        int count = 0;
        for (const CEventLog::SEntry& entry : log->Pending())
            count += entry.text == text ? 1 : 0;
        for (uint32_t i = 0; i < CEventLog::kRows; ++i)
            count += log->Row(i)->active && log->Row(i)->elements.Element(CEventLogWindow::kText)->text == text ? 1 : 0;
        return count;
    }

    std::map<int32_t, SCharacterState> Characters() const
    {
        std::map<int32_t, SCharacterState> states;
        for (const auto& [id, player] : Combat()->GetPlayers())
            if (player != nullptr) {
                SCharacterState& state = states[player->GetId()];
                state.position = player->GetPosition();
                state.health = player->GetCharacter().GetPoints(Logic::Kv::CWorldCharacter::POINTS_HEALTH);
                state.stance = player->GetStance();
                state.alive = player->IsAlive();
                state.dead = player->GetCharacter().HasFlag(Logic::Kv::CWorldCharacter::FLAG_DEAD);
                if (Game::Kv::CPlayer* body = Game()->GetCombat()->FindCharacter(player->GetId()))
                    NoteBody(*body, state);
            }
        return states;
    }

    static void NoteBody(Game::Kv::CPlayer& body, SCharacterState& state)
    {
        state.body = body.GetPosition();
        state.fallen = body.GetAnimator().HasDeathRagdoll() || body.GetAnimator().IsFrozen();
        float low = 1e30f, high = -1e30f;
        for (const int32_t bone : body.GetTrackedBones()) {
            CMatMatrix43 at;
            if (bone >= 0 && body.GetDisplay().Pose().GetBoneWorldMatrix(uint32_t(bone), at)) {
                low = std::min(low, at.row3.y);
                high = std::max(high, at.row3.y);
            }
        }
        state.rise = high >= low ? high - low : -1.0f;
    }

    // The status bar's menu button: the game menu over the paused game.
    SStep MenuStep(const std::string& name)
    {
        return {name, "the options overlay open, the game paused", 5 * kSecond, ClickNamed("GLOB_Options"),
                [this] {
                    // Its buttons answer once it has faded in.
                    return Desktop()->GetOpenOverlayIndex() == CDesktop::kOptions && Game()->IsPaused() &&
                           Game()->menuOpen != 0 && PageShown(COptionsWindow::kGameMenuPage) &&
                           Options()->fader.state == CUIFader::kShown;
                }};
    }

    // The row of the list whose button carries the slot.
    scenario::Aim Row(uint32_t page, std::function<int32_t()> slot)
    {
        return [this, page, slot]() -> std::optional<SUIPoint> {
            COptionsLoadingWindow* list = List(page);
            if (list == nullptr || !PageShown(page))
                return std::nullopt;
            for (int32_t i = 0; i < COptionsLoadingWindow::kItems; ++i) {
                const COptionsLoadingItemWindow* item = list->GetItem(i);
                if (item->IsVisible() && item->mouseOver != nullptr && item->mouseOver->IsVisible() &&
                    int32_t(item->mouseOver->parameter) == slot())
                    return scenario::Centre(item->mouseOver->rect);
            }
            return std::nullopt;
        };
    }

    // The menu, the save page, its new-savegame row chosen, and saved.
    std::vector<SStep> SaveSteps(const std::string& name, std::function<bool()> done)
    {
        std::vector<SStep> steps;
        steps.push_back(MenuStep(name + ": the menu"));
        steps.push_back({name + ": the save page", "the save list shown", 5 * kSecond, ClickNamed("MMENU_SaveGame"),
                         [this] { return PageShown(COptionsWindow::kSavePage); }});
        steps.push_back({name + ": the new savegame", "its row chosen", 5 * kSecond,
                         scenario::Click(Row(COptionsWindow::kSavePage,
                                             [] { return COptionsLoadingWindow::kNewSavegameSlot; })),
                         [this] {
                             return List(COptionsWindow::kSavePage)->GetSelectedSlot() ==
                                    COptionsLoadingWindow::kNewSavegameSlot;
                         }});
        steps.push_back({name + ": save", "the save's outcome", 5 * kSecond, ClickNamed("LOAD_ButtonLoad"), done});
        return steps;
    }

    // The menu's resume: the overlay closed, plan mode's pause again.
    SStep ResumeStep(const std::string& name)
    {
        return {name, "no overlay", 5 * kSecond, ClickNamed("MMENU_Resume"),
                [this] { return Desktop()->GetOpenOverlayIndex() == CDesktop::kNoOverlay; }};
    }

    // The load: the menu, the load page, the save's row, load, yes. The
    // characters are taken as the yes is clicked and once the loaded level
    // shows.
    std::vector<SStep> LoadSteps(const std::string& name, std::function<int32_t()> slot, std::function<bool()> done,
                                 std::map<int32_t, SCharacterState>& before, std::map<int32_t, SCharacterState>& after)
    {
        std::vector<SStep> load;
        load.push_back(MenuStep(name + ": the menu"));
        load.push_back({name + ": the load page", "the load list shown", 5 * kSecond, ClickNamed("MMENU_LoadGame"),
                        [this] { return PageShown(COptionsWindow::kLoadPage); }});
        load.push_back({name + ": the entry", "the save's row chosen", 5 * kSecond,
                        scenario::Click(Row(COptionsWindow::kLoadPage, slot)),
                        [this, slot] { return List(COptionsWindow::kLoadPage)->GetSelectedSlot() == slot(); }});
        load.push_back({name + ": load", "the question", 5 * kSecond, ClickNamed("LOAD_ButtonLoad"),
                        [this] { return PageShown(COptionsWindow::kLoadQuestion); }});
        load.push_back({name + ": yes", "the load's outcome", 60 * kSecond,
                        [this, before = &before, yes = ClickNamed("CONFIRM_Yes")](int frame) {
                            if (frame == 0) {
                                *before = Characters();
                                levelLoading = {};
                            }
                            yes(frame);
                        },
                        [this, done, after = &after] {
                            if (Desktop()->GetCurrentModule() != CDesktop::kCombatHUD || Game()->GetLevel() == nullptr ||
                                Combat() == nullptr || System()->GetFade().state != Client::CFadeQuad::kOff ||
                                !done())
                                return false;
                            *after = Characters();
                            return true;
                        }});
        return load;
    }

    // After the save one mercenary takes a wound and another changes his
    // stance: the load must bring back what the save held.
    SStep WoundAndStanceStep(const std::map<int32_t, SCharacterState>& atSave, int32_t& wounded, int32_t& lying)
    {
        return {"after the save: a wound and a stance", "both changed", 2, scenario::Nothing(),
                [this, atSave = &atSave, wounded = &wounded, lying = &lying] {
                    for (const auto& [id, player] : Combat()->GetPlayers()) {
                        if (player == nullptr || player->GetFaction() != 0 || !player->IsAlive())
                            continue;
                        if (*wounded == -1) {
                            Logic::Kv::CWorldCharacter& character = player->GetCharacter();
                            const auto health = Logic::Kv::CWorldCharacter::POINTS_HEALTH;
                            character.SetPoints(health, character.GetPoints(health) / 2);
                            *wounded = id;
                        } else if (*lying == -1) {
                            const auto saved = atSave->find(id);
                            player->SetStance(saved != atSave->end() && saved->second.stance == 3 ? 1 : 3);
                            *lying = id;
                        }
                    }
                    return *wounded != -1 && *lying != -1;
                }};
    }
};

// Wall-clock seconds from a named moment, for the run's note.
class CStopwatch {
public:
    void Start(const std::string& name)
    {
        if (!current.empty())
            Stop();
        current = name;
        from = std::chrono::steady_clock::now();
    }
    void Stop()
    {
        if (current.empty())
            return;
        std::cout << current << ": " << std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count()
                  << " s\n";
        current.clear();
    }

private:
    std::string current;
    std::chrono::steady_clock::time_point from;
};

// The step's input, with something done first at its first frame.
std::function<void(int)> First(std::function<void()> first, std::function<void(int)> act)
{
    return [first, act](int frame) {
        if (frame == 0)
            first();
        act(frame);
    };
}

TEST_F(DemoScenarioSaveLoadTest, TheOutpostSavedFromTheMenuAndLoadedBackAsItWas)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    CStopwatch watch;
    watch.Start("way in");
    std::vector<SStep> steps = WayIn();

    // The save button waits for a quiet outpost: nobody busy for 3.0 s
    // after the entry.
    steps.push_back({"plan mode: the outpost quiet", "out of combat, plan mode on", 10 * kSecond,
                     scenario::Nothing(), [this] { return Combat()->IsOutOfCombat() && Game()->planMode != 0; }});

    // The savegame folder's path taken by a plain file: the save fails
    // with a log line and no event line, and the level goes on.
    std::string userFolder, aside;
    size_t entriesBefore = 0;
    int refusedEvents = -1;
    bool levelAfterRefusal = false;
    Append(steps, SaveSteps("refused save", [&] {
        if (CountLogLines("could not be written into") == 0)
            return false;
        refusedEvents = EventLines(Client::CSystem::kPlayerSaveEvent);
        levelAfterRefusal = Desktop()->GetCurrentModule() == CDesktop::kCombatHUD && Game()->GetLevel() != nullptr;
        return true;
    }));
    steps[steps.size() - 4].act = First(
        [&] {
            watch.Start("refused save");
            entriesBefore = Register().GetEntries().size();
            userFolder = Win32NativePath(Register().GetFolder());
            while (!userFolder.empty() && userFolder.back() == '/')
                userFolder.pop_back();
            aside = userFolder + ".aside";
            std::error_code ignored;
            if (std::filesystem::exists(userFolder))
                std::filesystem::rename(userFolder, aside, ignored);
            std::ofstream(userFolder) << "in the way";
        },
        ClickNamed("GLOB_Options"));
    steps.push_back(ResumeStep("refused save: resume"));
    const auto giveFolderBack = [&] {
        std::error_code ignored;
        std::filesystem::remove(userFolder, ignored);
        if (std::filesystem::exists(aside))
            std::filesystem::rename(aside, userFolder, ignored);
    };

    // The save: plan mode's pause right after the entry.
    int32_t savedSlot = -1;
    std::string savedFile;
    std::map<int32_t, SCharacterState> atSave;
    bool savedInPlanMode = false;
    size_t entriesAfterRefusal = 0, entriesAfterSave = 0;
    std::set<int32_t> slotsBefore;
    int savedEvents = 0;
    uintmax_t savedFileSize = 0;
    // The register as the disk holds it after the save: its entries, and
    // the key of the new slot's (-1 when it has none).
    size_t entriesOnDisk = 0;
    int32_t keyOnDisk = -1;
    Append(steps, SaveSteps("save", [&] {
        savedEvents = EventLines(Client::CSystem::kPlayerSaveEvent);
        if (Register().GetEntries().size() == entriesAfterRefusal || savedEvents == 0)
            return false;
        for (const Logic::Kv::SSavegameEntry& entry : Register().GetEntries())
            if (slotsBefore.count(entry.slot) == 0)
                savedSlot = entry.slot;
        savedFile = Win32NativePath(Register().GetSavegamePath(savedSlot));
        std::error_code ignored;
        savedFileSize = std::filesystem::file_size(savedFile, ignored);
        const Logic::Kv::CSavegames onDisk(Register().GetFolder());
        entriesOnDisk = onDisk.GetEntries().size();
        for (const Logic::Kv::SSavegameEntry& entry : onDisk.GetEntries())
            if (entry.slot == savedSlot)
                keyOnDisk = entry.key;
        atSave = Characters();
        savedInPlanMode = Game()->planMode != 0;
        entriesAfterSave = Register().GetEntries().size();
        return true;
    }));
    steps[steps.size() - 4].act = First(
        [&] {
            watch.Start("save");
            giveFolderBack();
            entriesAfterRefusal = Register().GetEntries().size();
            for (const Logic::Kv::SSavegameEntry& entry : Register().GetEntries())
                slotsBefore.insert(entry.slot);
        },
        ClickNamed("GLOB_Options"));
    steps.push_back(ResumeStep("save: resume"));

    // After the save one mercenary takes a wound and another changes his
    // stance.
    int32_t wounded = -1, lying = -1;
    steps.push_back(WoundAndStanceStep(atSave, wounded, lying));

    // And one walks off: a portrait, a move toward the house, time let run
    // until he is a metre away, plan mode's pause again.
    std::vector<SStep> walk = FightSteps();
    for (size_t i : {0, 4, 5})
        steps.push_back(std::move(walk[i]));
    steps.push_back({"after the save: the walk", "a mercenary a metre from where time ran", 20 * kSecond,
                     scenario::Nothing(), [this] {
                         NoteMoves();
                         return fight.movedMost >= Tools::kWorldUnitsPerMetre;
                     }});
    steps.push_back({"after the save: plan mode", "plan mode on", 3 * kSecond, scenario::Tap(int32_t(CCombatHUD::kPlanModeKey)),
                     [this] { return Game()->planMode != 0; }});

    // The load: the menu, the load page, the save's row, load, yes.
    std::map<int32_t, SCharacterState> beforeLoad, afterLoad;
    const auto loadSteps = [&](const std::string& name, std::function<bool()> done) {
        return LoadSteps(name, [&] { return savedSlot; }, done, beforeLoad, afterLoad);
    };
    Append(steps, loadSteps("load", [&] { return CountLogLines("Game: loaded the savegame ") == 1; }));
    steps[steps.size() - 5].act = First([&] { watch.Start("load"); }, ClickNamed("GLOB_Options"));
    size_t ringsAtLoad = 0;
    std::map<int32_t, SCharacterState> loaded, movedOff, keptAfterRefusal;

    // The same savegame cut short: refused, the running level kept.
    std::vector<SStep> refused = loadSteps("refused load", [this] {
        return CountLogLines("was refused, the game goes on") == 1;
    });
    refused[0].act = First(
        [&] {
            watch.Start("refused load");
            loaded = afterLoad;
            movedOff = beforeLoad;
            ringsAtLoad = levelLoading.rings.size();
            std::error_code ignored;
            std::filesystem::resize_file(savedFile, std::filesystem::file_size(savedFile) / 2, ignored);
        },
        ClickNamed("GLOB_Options"));
    Append(steps, std::move(refused));
    steps.push_back({"refused load: done", "a frame", 2, scenario::Nothing(), [&] {
                         keptAfterRefusal = afterLoad;
                         watch.Stop();
                         return true;
                     }});

    EXPECT_EQ(Play(std::move(steps)), 0);
    giveFolderBack();
    PrintSteps();
    ASSERT_TRUE(application.script.finished) << application.script.failure;

    // The refused save: a log line, no event line, no entry; the level on.
    EXPECT_EQ(refusedEvents, 0);
    EXPECT_EQ(entriesAfterRefusal, entriesBefore);
    EXPECT_TRUE(levelAfterRefusal);

    // The save: event line 21 once, the register's new entry, in memory
    // and on disk, and its file.
    EXPECT_TRUE(savedInPlanMode);
    EXPECT_EQ(savedEvents, 1);
    EXPECT_EQ(entriesAfterRefusal + 1, entriesAfterSave);
    ASSERT_NE(savedSlot, -1);
    EXPECT_EQ(entriesOnDisk, entriesAfterSave);
    EXPECT_EQ(keyOnDisk, 0) << "the new entry is not in the register's file";
    EXPECT_GT(savedFileSize, 0u) << savedFile;
    EXPECT_EQ(CountLogLines("Game: saved the game into " + savedFile), 1u);
    EXPECT_EQ(atSave.size(), 7u);

    // The load: the level's loading screen, then every character where,
    // as healthy and in the stance the save had him; one had been wounded
    // and another had changed his stance in between.
    EXPECT_GE(ringsAtLoad, 1u) << "no level loading screen";
    ASSERT_NE(wounded, -1);
    EXPECT_LT(movedOff[wounded].health, atSave[wounded].health);
    ASSERT_NE(lying, -1);
    EXPECT_NE(movedOff[lying].stance, atSave[lying].stance);
    float walked = 0.0f;
    for (const auto& [id, saved] : atSave)
        walked = std::max(walked, movedOff[id].position.Distance(saved.position));
    EXPECT_GE(walked, Tools::kWorldUnitsPerMetre) << "nobody walked between the save and the load";
    ASSERT_EQ(loaded.size(), atSave.size());
    for (const auto& [id, saved] : atSave) {
        SCOPED_TRACE("character " + std::to_string(id));
        ASSERT_EQ(loaded.count(id), 1u);
        const SCharacterState& back = loaded[id];
        EXPECT_LT(back.position.Distance(saved.position), 0.05f * Tools::kWorldUnitsPerMetre);
        EXPECT_FLOAT_EQ(back.health, saved.health);
        EXPECT_EQ(back.stance, saved.stance);
        EXPECT_EQ(back.alive, saved.alive);
    }

    // The file cut short: refused, and the level as it ran before.
    ASSERT_EQ(keptAfterRefusal.size(), loaded.size());
    for (const auto& [id, before] : loaded) {
        SCOPED_TRACE("character " + std::to_string(id));
        const SCharacterState& kept = keptAfterRefusal[id];
        EXPECT_LT(kept.position.Distance(before.position), 0.05f * Tools::kWorldUnitsPerMetre);
        EXPECT_FLOAT_EQ(kept.health, before.health);
        EXPECT_EQ(kept.stance, before.stance);
    }
}

// The fight won through the player's input, saved from the menu once the
// outpost is quiet again and loaded back: the fallen defenders come back
// dead, lying where they fell, the squad where, as healthy and in the
// stance the save had it.
TEST_F(DemoScenarioSaveLoadTest, TheFightWonSavedAndLoadedBringsTheFallenDefendersBackDownWhereTheyLay)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    CStopwatch watch;
    watch.Start("way in and the fight");
    std::vector<SStep> steps = WayIn();
    const size_t fightFrom = steps.size();
    Append(steps, WinTheFightSteps());
    // Kept for the run's note: plan mode with the squad's orders and sight.
    steps[fightFrom + 4].screen = "plan_orders";

    // The save button comes back once nobody has been busy for a while;
    // the bodies have come to rest by then.
    std::string quiet;
    steps.push_back({"after the fight: quiet", "out of combat, every dead body at rest", 60 * kSecond,
                     scenario::Nothing(), [&] {
                         quiet = Combat()->IsOutOfCombat() ? "" : "the fight goes on";
                         for (const auto& [id, body] : Game()->GetCombat()->GetCharacters())
                             if (!body->GetLogicPlayer().IsAlive() && !body->GetAnimator().IsFrozen())
                                 quiet += "; the body of " + std::to_string(id) + " still moving";
                             else if (body->GetLogicPlayer().GetCharacter().HasFlag(
                                          Logic::Kv::CWorldCharacter::FLAG_DYING))
                                 quiet += "; " + std::to_string(id) + " dying";
                         return quiet.empty();
                     },
                     "fight_won"});

    int32_t savedSlot = -1;
    std::set<int32_t> slotsBefore;
    std::map<int32_t, SCharacterState> atSave;
    Append(steps, SaveSteps("save", [&] {
        if (EventLines(Client::CSystem::kPlayerSaveEvent) == 0)
            return false;
        for (const Logic::Kv::SSavegameEntry& entry : Register().GetEntries())
            if (slotsBefore.count(entry.slot) == 0)
                savedSlot = entry.slot;
        atSave = Characters();
        return savedSlot != -1;
    }));
    steps[steps.size() - 4].act = First(
        [&] {
            watch.Start("save");
            for (const Logic::Kv::SSavegameEntry& entry : Register().GetEntries())
                slotsBefore.insert(entry.slot);
        },
        ClickNamed("GLOB_Options"));
    steps.push_back(ResumeStep("save: resume"));
    int32_t wounded = -1, lying = -1;
    steps.push_back(WoundAndStanceStep(atSave, wounded, lying));

    std::map<int32_t, SCharacterState> beforeLoad, afterLoad, later;
    Append(steps, LoadSteps("load", [&] { return savedSlot; },
                  [this] { return CountLogLines("Game: loaded the savegame ") == 1; }, beforeLoad, afterLoad));
    steps[steps.size() - 5].act = First([&] { watch.Start("load"); }, ClickNamed("GLOB_Options"));
    size_t rings = 0;
    // Two seconds on, as the level runs: nobody gets up.
    steps.push_back({"after the load: two seconds", "two seconds of the loaded level", 2 * kSecond + 1,
                     [&](int frame) {
                         if (frame == 0)
                             rings = levelLoading.rings.size();
                     },
                     [&, frames = std::make_shared<int>(0)] {
                         if (++*frames < 2 * kSecond)
                             return false;
                         later = Characters();
                         watch.Stop();
                         return true;
                     },
                     "fight_won_loaded"});

    EXPECT_EQ(Play(std::move(steps)), 0);
    PrintSteps();
    ASSERT_TRUE(application.script.finished) << application.script.failure << "; defenders standing: " << fight.standing
                                             << "; after the fight: " << quiet;

    // The save: the three defenders dead and down, the squad on its feet.
    ASSERT_EQ(atSave.size(), 7u);
    int deadAtSave = 0;
    for (const auto& [id, saved] : atSave) {
        SCOPED_TRACE("character " + std::to_string(id) + " at the save");
        std::cout << "  " << id << (saved.alive ? " alive" : " dead") << ", body rising " << saved.rise << "\n";
        deadAtSave += saved.alive ? 0 : 1;
        EXPECT_EQ(saved.dead, !saved.alive);
        EXPECT_EQ(saved.fallen, !saved.alive);
        if (!saved.alive) {
            EXPECT_GE(saved.rise, 0.0f);
            EXPECT_LT(saved.rise, kLyingRise);
        }
    }
    EXPECT_EQ(deadAtSave, 3);

    // In between a mercenary was wounded and another changed his stance.
    ASSERT_NE(wounded, -1);
    EXPECT_LT(beforeLoad[wounded].health, atSave[wounded].health);
    ASSERT_NE(lying, -1);
    EXPECT_NE(beforeLoad[lying].stance, atSave[lying].stance);

    // The load: the level's loading screen, then everyone as saved, the
    // dead dead and lying at their places, and still so two seconds on.
    EXPECT_GE(rings, 1u) << "no level loading screen";
    for (const auto* loaded : {&afterLoad, &later}) {
        ASSERT_EQ(loaded->size(), atSave.size());
        for (const auto& [id, saved] : atSave) {
            SCOPED_TRACE("character " + std::to_string(id) + (loaded == &later ? " two seconds on" : " at the load"));
            ASSERT_EQ(loaded->count(id), 1u);
            const SCharacterState& back = loaded->at(id);
            if (saved.alive) {
                EXPECT_LT(back.position.Distance(saved.position), 0.05f * Tools::kWorldUnitsPerMetre);
            }
            EXPECT_FLOAT_EQ(back.health, saved.health);
            EXPECT_EQ(back.stance, saved.stance);
            EXPECT_EQ(back.alive, saved.alive);
            EXPECT_EQ(back.dead, saved.dead);
            EXPECT_EQ(back.fallen, saved.fallen);
            if (saved.alive)
                continue;
            std::cout << "  " << id << " back rising " << back.rise << ", body "
                      << back.body.Distance(saved.body) / Tools::kWorldUnitsPerMetre << " m from where it lay\n";
            EXPECT_GE(back.rise, 0.0f);
            EXPECT_LT(back.rise, kLyingRise);
            EXPECT_LT(back.body.Distance(saved.body), kBodyPlace);
            EXPECT_LT(back.position.Distance(saved.position), kBodyPlace);
        }
    }
}

}  // namespace
