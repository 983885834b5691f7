// The new campaign on the demo set, in process with the real systems and a
// clock of fixed steps: "New game" clicked on the main menu through the
// input service, the squad at the base, sent to the outpost, the fight
// there and "demo01.lvl" entered by night.
#include <gtest/gtest.h>

#include "ClientTestSupport.h"

#include "client/ClientSystem.h"
#include "game/KvSystem.h"
#include "game/Level.h"
#include "interface/Desktop.h"
#include "interface/LevelLoadingScreen.h"
#include "interface/MainMenu.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/world/World.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectCombat.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/support/ScriptedInput.h"
#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "ui/UIWindowElements.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace ClientTest;

namespace {

namespace Campaign = Tools::Demo::Campaign;
using Client::Interface::CDesktop;

constexpr float kFrame = 0.02f;

class CCampaignApplication : public Client::CApplication {
public:
    bool Update(float dt) override
    {
        ++frames;
        const bool going = Client::CApplication::Update(dt);
        if (script && !script(frames))
            quit = true;
        return going;
    }
    std::function<bool(int)> script;
    int frames = 0;
};

// Over a button, pressed, released: one step a frame; true once released.
class CClick {
public:
    bool Step(const CUIWindowButtonElement& button)
    {
        auto* pointer = dynamic_cast<testinput::CScriptedInput*>(CCntrlMain::GetInstance());
        if (pointer == nullptr)
            return false;
        pointer->Pointer((button.rect.left + button.rect.right) / 2, (button.rect.top + button.rect.bottom) / 2,
                         step == 1);
        return ++step == 3;
    }

private:
    int step = 0;
};

class CampaignDemoTest : public CClientFixture {
protected:
    void SetUp() override
    {
        CClientFixture::SetUp();
        input = new testinput::CScriptedInput;
        clock = std::make_unique<CStepClock>(uint64_t(kFrame * 1e6f));
        CBaseTimer::SetClock(clock.get());
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        SetValue("FerrowindRekindledDemo\\data", "container_key", REG_SZ,
                 std::string(Tools::Demo::kDemoContainerKey) + '\0');
        before = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
        SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    }
    void TearDown() override
    {
        std::filesystem::current_path(before);
        unsetenv("XDG_DATA_HOME");
        CClientFixture::TearDown();
    }
    int Run(CCampaignApplication& application)
    {
        application.PreInit();
        application.workingFolder = folder + "/";
        application.Setup();
        return application.Run("", nullptr);
    }

    testinput::CScriptedInput* input = nullptr;
    std::unique_ptr<CStepClock> clock;
    std::filesystem::path before;
};

const Logic::Kv::CWorldObjectPlayerSquad* DeployedSquad(const Logic::Kv::CWorld& world)
{
    for (const auto& squad : world.GetTroopManager().GetPlayerSquads())
        if (squad->GetMemberCount() != 0)
            return squad.get();
    return nullptr;
}

// What the run saw, phase by phase.
struct SSeen {
    // After "New game".
    bool deployed = false;
    uint32_t moduleAfterClick = 99;
    int32_t members = 0;
    CMatVector2 squadAt;
    std::string locationAtSquad;
    std::string clock;
    uint32_t day = 0;
    bool siteAfterClick = true;
    // The way to the outpost.
    bool ordered = false;
    float sentAt = 0.0f;
    float arrivedAt = -1.0f;
    bool combatAtOutpost = false;
    float enteredAt = -1.0f;
    std::vector<float> endTimers;
    // After the entry.
    bool entered = false;
    std::u16string title;
    std::vector<uint32_t> missingObjects;
    int32_t doorsClosed = -1;
    size_t doors = 0;
    size_t postsTaken = 0;
    size_t defenders = 0;
};

TEST_F(CampaignDemoTest, NewGameDeploysAtTheBaseAndTheOutpostsFightEntersDemo01ByNight)
{
    CCampaignApplication application;
    SSeen seen;
    CClick click;
    int phase = 0;
    float time = 0.0f;
    application.script = [&](int) -> bool {
        time += kFrame;
        Client::CSystem& system = *application.GetSystem();
        Game::Kv::CSystem& game = *system.GetGame();
        CDesktop& desktop = *system.GetDesktop();
        Logic::Kv::CSystem& rules = *game.GetKvLogicSystem();
        switch (phase) {
        case 0: {
            // "New game" on the main menu, once its start window is there.
            auto* menu = dynamic_cast<Client::Interface::CMainMenu*>(desktop.GetModule(CDesktop::kMainMenu));
            if (menu == nullptr || desktop.GetCurrentModule() != CDesktop::kMainMenu || !menu->start->IsVisible())
                return time < 60.0f;
            const CUIWindowButtonElement* button =
                menu->start->elements.Button(Client::Interface::CMainMenuStartWindow::kNewGame);
            if (button == nullptr)
                return false;
            if (click.Step(*button))
                phase = 1;
            return true;
        }
        case 1: {
            Logic::Kv::CWorld* world = rules.GetWorld();
            const Logic::Kv::CWorldObjectPlayerSquad* squad = world != nullptr ? DeployedSquad(*world) : nullptr;
            if (squad == nullptr)
                return time < 60.0f;
            seen.deployed = true;
            seen.moduleAfterClick = desktop.GetCurrentModule();
            seen.members = squad->GetMemberCount();
            seen.squadAt = squad->GetPosition();
            Logic::Kv::CWorldLocations& locations = world->GetWorldMap().GetLocations();
            if (const Logic::Kv::CWorldObjectLocation* at = locations.FindLocationAtPosition(squad->GetPosition()))
                seen.locationAtSquad = at->GetName();
            seen.clock = Logic::Kv::CWorldMap::FormatClockTime(world->GetGameTime());
            seen.day = world->GetGameTime() / Logic::Kv::CWorld::SECONDS_PER_DAY;
            seen.siteAfterClick = world->GetLevelSite() != nullptr;
            // The rules' travel order: to the outpost over the terrain.
            Logic::Kv::CWorldObjectLocation* outpost = locations.FindLocation(Campaign::kOutpostLocationId);
            auto* moving = const_cast<Logic::Kv::CWorldObjectPlayerSquad*>(squad);
            seen.ordered = outpost != nullptr && moving->TravelTo(outpost, Logic::Kv::CWorldObjectSquad::MODE_TERRAIN, false);
            seen.sentAt = time;
            phase = 2;
            return seen.ordered;
        }
        case 2: {
            Logic::Kv::CWorld& world = *rules.GetWorld();
            if (seen.arrivedAt < 0.0f && world.GetLevelSite() != nullptr) {
                seen.arrivedAt = time;
                for (const auto& combat : world.GetCombats())
                    seen.combatAtOutpost = seen.combatAtOutpost ||
                                           world.GetWorldMap().GetLocations().FindLocationAtPosition(
                                               combat->GetPosition()) ==
                                               world.GetWorldMap().GetLocations().FindLocation(Campaign::kOutpostLocationId);
            }
            if (seen.arrivedAt >= 0.0f)
                seen.endTimers.push_back(system.GetEndTimer());
            if (game.GetLevel() == nullptr)
                return time < seen.sentAt + 60.0f;
            seen.entered = true;
            seen.enteredAt = time;
            seen.title =
                desktop.GetLoadingScreen()->elements.Element(Client::Interface::CLevelLoadingScreen::kLocation)->text;
            Game::CLevel& level = *game.GetLevel();
            for (uint32_t key : {Campaign::kWallsKey, Campaign::kRoofKey, Campaign::kDoorLeafKey, Campaign::kCrateKey,
                                 Campaign::kRockKey, Campaign::kLampKey, Campaign::kFenceKey, Campaign::kTreeKeys[0],
                                 Campaign::kTreeKeys[1]})
                if (level.FindEntity(key) == nullptr)
                    seen.missingObjects.push_back(key);
            Logic::Kv::CCombat& combat = rules.GetLevelInstance()->GetCombat();
            std::vector<Logic::Kv::CCombatItemDoor*> doors;
            combat.CollectDoors(doors);
            seen.doors = doors.size();
            seen.doorsClosed = 0;
            for (const Logic::Kv::CCombatItemDoor* door : doors)
                seen.doorsClosed += door->GetState() == 2 ? 1 : 0;
            for (const auto& node : combat.GetRouteNetwork().nodes)
                for (const auto& area : node->areas)
                    for (const auto& post : area->posts[0])
                        seen.postsTaken += post->owner != Logic::Kv::ROUTE_NO_OWNER ? 1 : 0;
            for (const auto& [id, player] : combat.GetPlayers())
                seen.defenders += player != nullptr && player->GetFaction() == 2 ? 1 : 0;
            return false;
        }
        default:
            return false;
        }
    };
    EXPECT_EQ(Run(application), 0);

    ASSERT_TRUE(seen.deployed) << "no squad after New game";
    EXPECT_EQ(seen.moduleAfterClick, uint32_t(CDesktop::kStrategicMap));
    EXPECT_EQ(seen.members, 4);
    EXPECT_FLOAT_EQ(seen.squadAt.x, 1067.0f);
    EXPECT_FLOAT_EQ(seen.squadAt.y, 1786.0f);
    EXPECT_EQ(seen.locationAtSquad, "Base");
    EXPECT_EQ(seen.clock, "04:00");
    EXPECT_EQ(seen.day, 3u);
    EXPECT_FALSE(seen.siteAfterClick);

    ASSERT_TRUE(seen.ordered);
    ASSERT_GE(seen.arrivedAt, 0.0f) << "never arrived";
    EXPECT_LE(seen.arrivedAt - seen.sentAt, 20.0f);
    EXPECT_TRUE(seen.combatAtOutpost);
    ASSERT_TRUE(seen.entered);
    // The arrival's timer ran its 3.0 s before the level came in.
    EXPECT_GE(seen.enteredAt - seen.arrivedAt, Client::CSystem::kArrivalDelay - kFrame / 2);
    EXPECT_LE(seen.enteredAt - seen.arrivedAt, Client::CSystem::kArrivalDelay + 2 * kFrame);
    EXPECT_EQ(CountLogLines("Game: entered the level demo01.lvl at night"), 1u);
    EXPECT_EQ(seen.title, u"Ferrow Ford outpost [eng]");
    EXPECT_TRUE(seen.missingObjects.empty()) << seen.missingObjects.size() << " placed objects missing";
    EXPECT_EQ(seen.doors, 1u);
    EXPECT_EQ(seen.doorsClosed, 1);
    EXPECT_EQ(seen.postsTaken, 3u);
    EXPECT_EQ(seen.defenders, 3u);
}

}  // namespace
