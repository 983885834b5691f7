// What the status windows' tests share: a desktop over a game system whose
// rules run on the demo data set's world, voices of chosen lengths on the
// test's clock, and a module that owns an event log and a global status bar
// and advances both in its input pass, as the strategic map and the combat
// HUD do.
#pragma once

#include "tests/interface/DesktopTestSupport.h"

#include "interface/EventLog.h"
#include "interface/GameVoices.h"
#include "interface/GlobalStatusBar.h"
#include "logic/System.h"
#include "logic/world/World.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

namespace dtest {

// Voices with chosen lengths, on the test's clock.
class CFakeVoices : public Client::Interface::CGameVoices {
public:
    // One record serves four lists, which put different things into category, message and variant;
    // the notes at the lists say which. The time is the clock's value at the call.
    struct SPlayed {
        int32_t category;
        int32_t message;
        float time;
        int32_t variant = -1;
        int32_t quest = -1;  // a quest line's quest
    };
    float PlayTutorialMessage(int32_t category, int32_t message) override
    {
        tutorial.push_back({category, message, clock});
        return category == 0 && message == 0 ? introLength : 2.0f;
    }
    void StopTutorial() override { ++stops; }
    // An entry in lengths decides who has a voice: a mercenary without one gets -1 and leaves no
    // record. A call while an earlier voice still plays starts the time left over again.
    float PlayMercVoice(int32_t mercenary, int32_t event) override
    {
        const auto length = lengths.find(mercenary);
        if (length == lengths.end())
            return -1.0f;
        mercs.push_back({mercenary, event, clock});
        remaining[mercenary] = length->second;
        return length->second;
    }
    // Advance lets the time left run below zero and keeps the entry. A voice of 1.5 s still plays
    // after 1 s, with 0.5 left, but not after 2 s, at -0.5.
    bool IsMercVoicePlaying(int32_t mercenary) const override
    {
        const auto left = remaining.find(mercenary);
        return left != remaining.end() && left->second > 0.0f;
    }
    float PlayMercEvent(int32_t mercenary, int32_t event, int32_t variant) override
    {
        const float length = PlayMercVoice(mercenary, event);
        // With -1 nothing was recorded, so back() would be the record of an older voice or, in an
        // empty list, not exist.
        if (length >= 0.0f)
            mercs.back().variant = variant;
        return length;
    }
    // The call is recorded even when the mercenary had no voice playing; erasing a missing entry
    // does nothing.
    void StopMercVoice(int32_t mercenary) override
    {
        stoppedMercs.push_back(mercenary);
        remaining.erase(mercenary);
    }
    void CreateMercVoice(int32_t mercenary) override { created.push_back(mercenary); }
    bool HasMercVoice(int32_t mercenary) const override
    {
        return std::find(created.begin(), created.end(), mercenary) != created.end();
    }
    // The record is filled by position: the quest goes into message and not into the field named
    // quest, which stays -1.
    void LoadQuestVoices(int32_t mercenary, int32_t quest, int32_t lines) override
    {
        questLoads.push_back({mercenary, quest, clock, lines});
    }
    // Uses the same lengths as PlayMercVoice but sets no time left, so IsMercVoicePlaying does not
    // report a quest line.
    float PlayQuestLine(int32_t mercenary, int32_t quest, int32_t line, int32_t variant) override
    {
        const auto length = lengths.find(mercenary);
        if (length == lengths.end())
            return -1.0f;
        questLines.push_back({mercenary, line, clock, variant, quest});
        return length->second;
    }
    // Time passes through this call alone, for the clock and the voices alike.
    void Advance(float dt)
    {
        clock += dt;
        for (auto& [id, left] : remaining)
            left -= dt;
    }
    int Count(int32_t category, int32_t message) const
    {
        return int(std::count_if(tutorial.begin(), tutorial.end(), [&](const SPlayed& p) {
            return p.category == category && p.message == message;
        }));
    }
    // Gives the earliest match. The pointer leads into tutorial, and recording another message may
    // invalidate it.
    const SPlayed* Find(int32_t category, int32_t message) const
    {
        for (const SPlayed& p : tutorial)
            if (p.category == category && p.message == message)
                return &p;
        return nullptr;
    }

    float clock = 0.0f;
    // Applies to message 0 of category 0; other tutorial messages last 2 s.
    float introLength = 4.0f;
    std::vector<SPlayed> tutorial;
    std::vector<SPlayed> mercs;  // category holds the mercenary, message the event
    // Keyed by mercenary. Left empty, it makes PlayMercVoice and PlayQuestLine answer -1 for
    // everyone.
    std::map<int32_t, float> lengths;
    std::map<int32_t, float> remaining;
    int stops = 0;
    std::vector<int32_t> stoppedMercs;
    std::vector<int32_t> created;
    std::vector<SPlayed> questLoads;  // variant holds the line count
    std::vector<SPlayed> questLines;  // message holds the line index
};

class CStatusModule : public Client::Interface::CModule {
public:
    // 100 pixels high, room for five lines of 20.
    static constexpr SUIRect kLogRect{0, 40, 1280, 140};

    // AddChild puts both windows into the module's tree; log and bar stay as plain pointers for
    // Update and the tests.
    CStatusModule(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game) : CModule(rect, 0), game(game)
    {
        log = new Client::Interface::CEventLog(desktop, kLogRect);
        AddChild(log);
        bar = new Client::Interface::CGlobal(desktop);
        AddChild(bar);
    }
    // The log and the bar move on before the base class handles the input, so a click meets their
    // current state. Without a game the bar is given null. The using line below keeps the base's
    // other Update overloads, which this override would hide.
    bool Update(CUIControls& input, float dt) override
    {
        log->Update(dt);
        bar->UpdateStatus(game != nullptr ? game->GetKvLogicSystem() : nullptr);
        return CModule::Update(input, dt);
    }
    using CModule::Update;

    Game::Kv::CSystem* game;
    Client::Interface::CEventLog* log;
    Client::Interface::CGlobal* bar;
};

class StatusWindowsTest : public DesktopTest {
protected:
    // The saves folder is made before the game system that is given the user folder. The rules are
    // borrowed from the game and live no longer than it does.
    void SetUp() override
    {
        DesktopTest::SetUp();
        userFolder = DemoFolder().root + "/user/";
        std::filesystem::create_directories(userFolder + "saves");
        game = std::make_unique<Game::Kv::CSystem>(dataFolder, userFolder, nullptr, nullptr);
        game->CreateWorld(0);
        rules = game->GetKvLogicSystem();
        ASSERT_NE(rules, nullptr);
    }
    // Test modules and overlays everywhere, status modules on the strategic
    // map and the combat HUD.
    Client::Interface::SDesktopCreators StatusCreators()
    {
        // The two entries are replaced after Creators has filled the table. The functions capture
        // the fixture and write statusModules when they are called, so the fixture has to outlive
        // the creators.
        Client::Interface::SDesktopCreators creators = Creators({}, {});
        for (uint32_t index : {CDesktop::kStrategicMap, CDesktop::kCombatHUD}) {
            creators.modules[index] = [this, index](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem* g) {
                auto* module = new CStatusModule(d, rect, g);
                statusModules[index] = module;
                return module;
            };
        }
        return creators;
    }
    Logic::Kv::CWorld& World() { return *rules->GetWorld(); }

    std::string userFolder;
    Logic::Kv::CSystem* rules = nullptr;
    // Null for modules other than the strategic map and the combat HUD, and for those two until
    // their creators have run.
    CStatusModule* statusModules[CDesktop::kModuleCount] = {};
};

}  // namespace dtest
