// The new campaign on the demo set, in process with the real systems and a
// clock of fixed steps: "New game" clicked on the main menu through the
// input service, the squad at the base, sent to the outpost, the fight
// there and "demo01.lvl" entered by night.
#include <gtest/gtest.h>

#include "CampaignSteps.h"
#include "ClientTestSupport.h"
#include "DemoSetFixture.h"

#include "client/ClientSystem.h"
#include "game/KvSystem.h"
#include "game/Level.h"
#include "interface/Desktop.h"
#include "interface/LevelLoadingScreen.h"
#include "interface/MainMenu.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/world/Savegames.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/World.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectCombat.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/logic/tactical/PlayerListenerTestSupport.h"
#include "tests/support/ScriptedInput.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "ui/UIWindowElements.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace ClientTest;

namespace {

namespace Campaign = Tools::Demo::Campaign;
using Client::Interface::CDesktop;

// The fixture clock's step.
constexpr float kFrame = 0.02f;

class CampaignDemoTest : public CDemoSetFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the next line writes into the fixture's folder.
        CDemoSetFixture::SetUp();
        // A fatal failure inside the helper would only leave the helper; the macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
        // Stored before the test body builds the application, so the value is there when the
        // program starts.
        SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    }
};

// What the run saw, phase by phase.
struct SSeen {
    // After "New game".
    bool deployed = false;
    // Starting values such as this 99, the true of siteAfterClick and the -1 of doorsClosed differ
    // from what is expected, so a phase that was not reached can't pass by accident.
    uint32_t moduleAfterClick = 99;
    int32_t members = 0;
    CMatVector2 squadAt;
    std::string locationAtSquad;
    std::string clock;
    uint32_t day = 0;
    bool siteAfterClick = true;
    // The way to the outpost.
    bool ordered = false;
    // Times are seconds on the script's own clock, and -1 marks something that has not happened
    // yet.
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
    std::vector<int16_t> crateItems;
    bool planAtEntry = true;
    // The squad's map point as the level came in, the spawn points the
    // placement took, the one the search finds from that point, and where
    // the mercenaries stand.
    CMatVector2 squadAtEntry;
    std::vector<Logic::Kv::SSpawnPoint> spawnPoints;
    bool searchFound = false;
    Logic::Kv::SSpawnPoint searched;
    std::vector<CMatVector3> mercenaries;
    // Shots the defenders fired in the 60 s after the load.
    int defenderShots = 0;
    float quietFrom = -1.0f;
    float quietUntil = -1.0f;
    // The fight's save and the load of it.
    int32_t savedKey = -1;
    int32_t savedSlot = -1;
    std::map<int32_t, CMatVector3> savedPlaces;
    std::map<int32_t, int32_t> savedFactions;
    bool loaded = false;
    std::map<int32_t, CMatVector3> loadedPlaces;
    std::map<int32_t, int32_t> loadedFactions;
};

// Counts the shots of the characters it listens to.
class CShotCounter : public TacticalTest::CQuietPlayerListener {
public:
    void OnFire(int32_t) override { ++fired; }
    int fired = 0;
};

// Where every character of the combat stands, and its side.
void Places(const Logic::Kv::CCombat& combat, std::map<int32_t, CMatVector3>& places, std::map<int32_t, int32_t>& factions)
{
    // Emptied first, so the maps hold one moment only. Keying by character id lets the save's
    // snapshot and the load's be compared entry by entry, whatever the order of the players.
    places.clear();
    factions.clear();
    for (const auto& [id, player] : combat.GetPlayers()) {
        if (player == nullptr)
            continue;
        places[id] = player->GetPosition();
        factions[id] = player->GetFaction();
    }
}

// The script runs after each update and works as a state machine: 0 clicks "New game", 1 records
// the deployed squad and sends it off, 2 waits for arrival and level entry, 3 waits for the save,
// 4 clicks a load button, 5 waits for the load, 6 counts shots. It only records into seen; the
// checks follow once the loop has ended. The waits for the program have time limits after which
// the script returns false, so a phase that doesn't come about shows up as a failed check below
// instead of an endless run.
TEST_F(CampaignDemoTest, NewGameDeploysAtTheBaseAndTheOutpostsFightEntersDemo01ByNight)
{
    // Outlives the application, whose players call it.
    CShotCounter shots;
    CScriptedApplication application;
    SSeen seen;
    CClick click;
    CClick loadClick;
    CUIWindowTextButton* loadButton = nullptr;
    size_t loadsBefore = 0;
    int phase = 0;
    float time = 0.0f;
    application.script = [&](int) -> bool {
        // Advances by the fixed step per update, not by real time, so the limits below count
        // simulated seconds and don't depend on the machine's speed. 60 s is about 3000 updates.
        time += kFrame;
        Client::CSystem& system = *application.GetSystem();
        Game::Kv::CSystem& game = *system.GetGame();
        CDesktop& desktop = *system.GetDesktop();
        Logic::Kv::CSystem& rules = *game.GetKvLogicSystem();
        switch (phase) {
        case 0: {
            // "New game" on the main menu, once its start window is there.
            const CUIWindowButtonElement* button = NewGameButton(desktop);
            if (button == nullptr)
                return time < 60.0f;
            // A click takes three frames: pointer over the button, pressed, released. The phase
            // moves on in the frame of the release.
            if (click.Step(*button))
                phase = 1;
            return true;
        }
        case 1: {
            Logic::Kv::CWorld* world = rules.GetWorld();
            const Logic::Kv::CWorldObjectPlayerSquad* squad = world != nullptr ? DeployedSquad(*world) : nullptr;
            // A world that doesn't exist yet and a squad still without members are waited for
            // alike.
            if (squad == nullptr)
                return time < 60.0f;
            seen.deployed = true;
            seen.moduleAfterClick = desktop.GetCurrentModule();
            seen.members = squad->GetMemberCount();
            seen.squadAt = squad->GetPosition();
            Logic::Kv::CWorldLocations& locations = world->GetWorldMap().GetLocations();
            // With no location under the squad the name stays empty and the later comparison with
            // "Base" fails.
            if (const Logic::Kv::CWorldObjectLocation* at = locations.FindLocationAtPosition(squad->GetPosition()))
                seen.locationAtSquad = at->GetName();
            seen.clock = Logic::Kv::CWorldMap::FormatClockTime(world->GetGameTime());
            // Integer division drops the part of the day that has passed: three whole days and
            // four hours give 3, and the clock text shows the 04:00.
            seen.day = world->GetGameTime() / Logic::Kv::CWorld::SECONDS_PER_DAY;
            seen.siteAfterClick = world->GetLevelSite() != nullptr;
            // Ordered only after the values above are recorded, so they describe the squad at the
            // base before it moves.
            seen.ordered = SendToOutpost(*world, *squad);
            seen.sentAt = time;
            phase = 2;
            // A refused order ends the run at once, since nothing later could happen.
            return seen.ordered;
        }
        case 2: {
            Logic::Kv::CWorld& world = *rules.GetWorld();
            // The first frame with a level site counts as the arrival; the negative start value
            // makes this block run once.
            if (seen.arrivedAt < 0.0f && world.GetLevelSite() != nullptr) {
                seen.arrivedAt = time;
                // Compares location objects by address. The outpost is known to exist, because the
                // order in phase 1 is refused without it, so a combat that lies at no location
                // can't match.
                for (const auto& combat : world.GetCombats())
                    seen.combatAtOutpost = seen.combatAtOutpost ||
                                           world.GetWorldMap().GetLocations().FindLocationAtPosition(
                                               combat->GetPosition()) ==
                                               world.GetWorldMap().GetLocations().FindLocation(Campaign::kOutpostLocationId);
            }
            if (seen.arrivedAt >= 0.0f)
                seen.endTimers.push_back(system.GetEndTimer());
            // Until the level exists, the squad's position is overwritten each frame, which leaves
            // the last one from before the entry.
            if (game.GetLevel() == nullptr) {
                // Where the squad stands as the level is built: once in,
                // the squad follows its members' mean.
                if (const Logic::Kv::CWorldObjectPlayerSquad* squad = DeployedSquad(world))
                    seen.squadAtEntry = squad->GetPosition();
                return time < seen.sentAt + 60.0f;
            }
            seen.entered = true;
            seen.enteredAt = time;
            seen.title =
                desktop.GetLoadingScreen()->elements.Element(Client::Interface::CLevelLoadingScreen::kLocation)->text;
            Game::CLevel& level = *game.GetLevel();
            // Looks up each placed object by its key and keeps the keys that aren't found, so the
            // check can demand an empty list.
            for (uint32_t key : {Campaign::kWallsKey, Campaign::kRoofKey, Campaign::kDoorLeafKey, Campaign::kCrateKey,
                                 Campaign::kRockKey, Campaign::kLampKey, Campaign::kFenceKey, Campaign::kTreeKeys[0],
                                 Campaign::kTreeKeys[1]})
                if (level.FindEntity(key) == nullptr)
                    seen.missingObjects.push_back(key);
            Logic::Kv::CCombat& combat = rules.GetLevelInstance()->GetCombat();
            std::vector<Logic::Kv::CCombatItemDoor*> doors;
            combat.CollectDoors(doors);
            seen.doors = doors.size();
            // Replaces the -1 with a real count, now that there is a combat to count in.
            seen.doorsClosed = 0;
            for (const Logic::Kv::CCombatItemDoor* door : doors)
                seen.doorsClosed += door->GetState() == 2 ? 1 : 0;
            // Walks nodes, areas and the first of each area's post lists, and counts the posts
            // that have an owner. The check expects three, as many as there are defenders.
            for (const auto& node : combat.GetRouteNetwork().nodes)
                for (const auto& area : node->areas)
                    for (const auto& post : area->posts[0])
                        seen.postsTaken += post->owner != Logic::Kv::ROUTE_NO_OWNER ? 1 : 0;
            // In this test faction 2 is the defenders' side and faction 0 the mercenaries'.
            for (const auto& [id, player] : combat.GetPlayers())
                seen.defenders += player != nullptr && player->GetFaction() == 2 ? 1 : 0;
            // The cast yields null for items that aren't containers, and the object number then
            // picks the demo's crate out of the containers. The stack ids come in slot order, and
            // the check expects exactly one.
            for (const auto& [id, item] : combat.GetItems())
                if (auto* crate = dynamic_cast<const Logic::Kv::CCombatItemContainer*>(item);
                    crate != nullptr && crate->GetObjectNumber() == int32_t(Campaign::kCrateNumber))
                    for (const auto& [slot, stack] : crate->GetContainer().GetSlots())
                        seen.crateItems.push_back(stack.id);
            Logic::Kv::CSystemLevelInstance& instance = *rules.GetLevelInstance();
            seen.spawnPoints = instance.GetSpawnPoints();
            {
                std::vector<Logic::Kv::CCombatItem*> items;
                // The search takes the positions of the mines, so they are gathered from the
                // combat first.
                combat.CollectCombatItemsOfType(items, Logic::Kv::COMBAT_ITEM_MINE);
                std::vector<CMatVector3> mines;
                for (const Logic::Kv::CCombatItem* item : items)
                    mines.push_back(item->GetPosition());
                Logic::Kv::SSpawnPoint best;
                float bestScore = -1.0f;
                // Repeats the spawn search from the squad's last map point, converted to level
                // coordinates, to have an independent result to hold against the placement's. The
                // best candidate and its score are needed for the call only and are not checked.
                seen.searchFound = instance.FindSpawnPoint(
                    Logic::Kv::WorldMapToLevelPosition(seen.squadAtEntry, instance.GetMapPlacement()), 4, mines,
                    seen.searched, best, bestScore);
            }
            for (const auto& [id, player] : combat.GetPlayers())
                if (player != nullptr && player->GetFaction() == 0)
                    seen.mercenaries.push_back(player->GetPosition());
            seen.planAtEntry = game.planMode != 0;
            // The call is a toggle, so it is made only while plan mode is on; otherwise it would
            // switch the mode on.
            if (game.planMode != 0)
                game.TogglePlanMode();
            phase = 3;
            return true;
        }
        case 3: {
            // The fight's first frame saves under key 2.
            for (const Logic::Kv::SSavegameEntry& entry : rules.GetSavegames().GetEntries())
                if (entry.key == 2) {
                    // Key and slot are different numbers: the key identifies the fight's save, the
                    // slot is what the load button has to send.
                    seen.savedKey = entry.key;
                    seen.savedSlot = entry.slot;
                }
            if (seen.savedKey != 2)
                return time < seen.enteredAt + 60.0f;
            // Taken in the frame in which the entry is first seen, to keep the characters close to
            // where the save has them; the later comparison allows only a thousandth of a unit.
            Places(rules.GetLevelInstance()->GetCombat(), seen.savedPlaces, seen.savedFactions);
            // A test button on the desktop sending 3231 with the save's slot,
            // clear of the combat HUD's portraits, panels and event log.
            loadButton = new CUIWindowTextButton(SUIRect{400, 150, 500, 190},
                                                 desktop.GetFontOutput("ButtonPlayerStatus"), 3231, u"Load");
            // Set before the button is added, so a click can't go out without the slot.
            loadButton->parameter = uint32_t(seen.savedSlot);
            desktop.AddChild(loadButton);
            phase = 4;
            return true;
        }
        case 4:
            // Needs a click object of its own: the step count in CClick isn't reset, so a used one
            // would neither press nor report a release again. It aims at the middle of the
            // button's rect, here 450, 170.
            if (loadClick.Step(*loadButton)) {
                phase = 5;
                // The release has only just been handed to the input and takes effect in a later
                // update, so this count is still the one from before the load.
                loadsBefore = CountLogLines("Game: loaded the savegame ");
            }
            return true;
        case 5: {
            // Waits for a new log line and for a level instance, because the next lines use the
            // combat of the level entered again.
            if (CountLogLines("Game: loaded the savegame ") == loadsBefore || rules.GetLevelInstance() == nullptr)
                return time < seen.enteredAt + 120.0f;
            seen.loaded = true;
            Logic::Kv::CCombat& combat = rules.GetLevelInstance()->GetCombat();
            Places(combat, seen.loadedPlaces, seen.loadedFactions);
            // 60 s of the fight with plan mode off: the defenders' shots.
            if (game.planMode != 0)
                game.TogglePlanMode();
            // Listeners are added after the load, to the players of the newly entered level, so
            // shots fired before it don't count.
            for (const auto& [id, player] : combat.GetPlayers())
                if (player != nullptr && player->GetFaction() == 2)
                    player->AddListener(&shots);
            seen.quietFrom = time;
            phase = 6;
            return true;
        }
        case 6:
            // Checked each frame, so that plan mode coming on during the minute is switched off
            // again.
            if (game.planMode != 0)
                game.TogglePlanMode();
            // Overwritten each frame, so the values of the last frame remain when the minute is
            // over and the script ends the loop.
            seen.defenderShots = shots.fired;
            seen.quietUntil = time;
            return time < seen.quietFrom + 60.0f;
        default:
            return false;
        }
    };
    EXPECT_EQ(Run(application), 0);

    // The fatal checks follow the order of the phases: the first phase that failed stops the test
    // before checks that would depend on it.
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
    // Kept in the test report, to follow the travel time even while it stays under the limit.
    RecordProperty("travel_seconds", std::to_string(seen.arrivedAt - seen.sentAt));
    EXPECT_TRUE(seen.combatAtOutpost);
    ASSERT_TRUE(seen.entered);
    // The arrival's timer ran its 3.0 s before the level came in.
    EXPECT_GE(seen.enteredAt - seen.arrivedAt, Client::CSystem::kArrivalDelay - kFrame / 2);
    // The delay can only be seen in whole frames, so the range is half a frame below to two frames
    // above: with 3.0 s and a step of 0.02 s, from 2.99 to 3.04 s.
    EXPECT_LE(seen.enteredAt - seen.arrivedAt, Client::CSystem::kArrivalDelay + 2 * kFrame);
    EXPECT_EQ(seen.title, u"Ferrow Ford outpost [eng]");
    EXPECT_TRUE(seen.missingObjects.empty()) << seen.missingObjects.size() << " placed objects missing";
    EXPECT_EQ(seen.doors, 1u);
    EXPECT_EQ(seen.doorsClosed, 1);
    EXPECT_EQ(seen.postsTaken, 3u);
    EXPECT_EQ(seen.defenders, 3u);
    EXPECT_EQ(seen.crateItems, std::vector<int16_t>{int16_t(Campaign::kCrateItem)});

    // The squad's one spawn point is the one the search finds from the
    // squad's own map point: on the side it came from, the west, not
    // somewhere the random fallback drew. Every mercenary stands inside
    // its clearance.
    ASSERT_EQ(seen.spawnPoints.size(), 1u);
    // Without a find, searched would hold only its starting values and the comparison below would
    // mean nothing.
    ASSERT_TRUE(seen.searchFound);
    EXPECT_NEAR(seen.spawnPoints[0].position.x, seen.searched.position.x, 1e-3f);
    EXPECT_NEAR(seen.spawnPoints[0].position.z, seen.searched.position.z, 1e-3f);
    EXPECT_FLOAT_EQ(seen.spawnPoints[0].clearance, seen.searched.clearance);
    // West is the smaller x on the world map but the smaller z inside the level, which is why this
    // check and the next use different components.
    EXPECT_LT(seen.squadAtEntry.x, Campaign::kOutpostRect[0]) << "the squad arrives from the base's side";
    EXPECT_LT(seen.spawnPoints[0].position.z, Campaign::kHouseMin[1]) << "the spawn point lies west of the house";
    ASSERT_EQ(seen.mercenaries.size(), 4u);
    for (const CMatVector3& at : seen.mercenaries) {
        const float dx = at.x - seen.spawnPoints[0].position.x;
        const float dz = at.z - seen.spawnPoints[0].position.z;
        // Distance over the ground only; height is left out. The small addition absorbs rounding
        // for someone standing right on the edge.
        EXPECT_LE(std::sqrt(dx * dx + dz * dz), seen.spawnPoints[0].clearance + 1e-3f);
    }
    RecordProperty("spawn_point", std::to_string(seen.spawnPoints[0].position.x) + " " +
                                      std::to_string(seen.spawnPoints[0].position.z) + " clearance " +
                                      std::to_string(seen.spawnPoints[0].clearance));

    // The fight's first frame saved under key 2; loading that save entered
    // the level again with every character where and as it was saved.
    EXPECT_EQ(seen.savedKey, 2);
    ASSERT_TRUE(seen.loaded);
    // One line from the first entry and one from the entry that the load caused.
    EXPECT_EQ(CountLogLines("Game: entered the level demo01.lvl at night"), 2u);
    // Equal sizes, together with each saved id being found below, mean that both snapshots hold
    // the same characters. Fatal, because the loop indexes the loaded map by the saved ids.
    ASSERT_EQ(seen.loadedPlaces.size(), seen.savedPlaces.size());
    EXPECT_EQ(seen.loadedFactions, seen.savedFactions);
    for (const auto& [id, place] : seen.savedPlaces) {
        SCOPED_TRACE("character " + std::to_string(id));
        ASSERT_EQ(seen.loadedPlaces.count(id), 1u);
        EXPECT_NEAR(seen.loadedPlaces[id].x, place.x, 1e-3f);
        EXPECT_NEAR(seen.loadedPlaces[id].z, place.z, 1e-3f);
    }

    // The defenders fight back within a minute of the fight.
    EXPECT_GE(seen.quietUntil - seen.quietFrom, 60.0f - kFrame);
    EXPECT_GE(seen.defenderShots, 1);
}

}  // namespace
