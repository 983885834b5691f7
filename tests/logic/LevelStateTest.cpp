// The running level's part of a savegame on the fixture level "yard": what
// is written is what a level rebuilt from its data reads back, and a block
// that is damaged or names what the world does not hold is refused.
#include "tests/logic/YardGameFixture.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/AlertManager.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/level/LogicLevel.h"
#include "logic/ai/Knowledge.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemBulletImpact.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemExplosivesSpot.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "navigation/NavMesh.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/navigation/ToolLevelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace LogicTest {
namespace {

using LevelStateTest = YardGameTest;

// The door's doorway, just inside the wall at x = 80.
const CMatVector3 kDoorway(80.0f, 0.0f, 50.0f);

TEST_F(LevelStateTest, ALevelRebuiltFromItsDataReadsBackWhatWasWritten)
{
    EnterYard();
    // What play changed: the door open, a charge planted by a mercenary,
    // a mercenary in a squad of its own, a wounded tank.
    Door().OpenAtOnce();
    CPlayerControlLocal* planter = system->GetControls().GetLocalControls().at(1);
    const int32_t planterId = planter->GetPlayer().GetId();
    CCombatItemExplosivesSpot& spot = Spot();
    spot.SetExplosiveKind(2);
    spot.SetState(CCombatItemExplosivesSpot::STATE_PLANTED, planterId);
    planter->GetPlayer().GetPlantedCharges().push_back(spot.GetId());
    planter->SetSquadId(77);
    ASSERT_FALSE(Combat().GetVehicles().empty());
    Combat().GetVehicles().begin()->second->ApplyDamage(500, planterId, CVehicle::DAMAGE_KIND_PLAIN);

    std::map<int32_t, std::pair<CMatVector3, float>> poses;
    for (const auto& [id, player] : Combat().GetPlayers())
        poses[id] = {player->GetPosition(), player->GetAngle()};
    std::map<int32_t, int32_t> squads;
    for (const CPlayerControlLocal* control : system->GetControls().GetLocalControls())
        squads[control->GetPlayer().GetId()] = control->GetSquadId();
    const auto holders = PostHolders();
    const size_t aiControls = system->GetControls().GetArmy().GetControls().size();
    ASSERT_GE(aiControls, 2u);
    const Block block = Written();
    ASSERT_EQ(block.at(0), CSystem::LEVEL_STATE_FORMAT);

    Rebuild();
    ASSERT_TRUE(Read(block));

    // Written again, the rebuilt level gives the same bytes.
    EXPECT_EQ(Written(), block);
    ASSERT_EQ(Combat().GetPlayers().size(), poses.size());
    for (const auto& [id, player] : Combat().GetPlayers()) {
        ASSERT_EQ(poses.count(id), 1u) << id;
        EXPECT_LT(player->GetPosition().Distance(poses[id].first), 1e-4f) << id;
        EXPECT_FLOAT_EQ(player->GetAngle(), poses[id].second) << id;
    }
    std::map<int32_t, int32_t> squadsAfter;
    for (const CPlayerControlLocal* control : system->GetControls().GetLocalControls())
        squadsAfter[control->GetPlayer().GetId()] = control->GetSquadId();
    EXPECT_EQ(squadsAfter, squads);
    EXPECT_EQ(PostHolders(), holders);
    EXPECT_EQ(system->GetControls().GetArmy().GetControls().size(), aiControls);

    // The door is open now, not on its way; its doorway passable.
    EXPECT_EQ(Door().GetState(), CCombatItemDoor::STATE_OPEN);
    EXPECT_EQ(Door().GetPendingState(), CCombatItemDoor::STATE_NONE);
    EXPECT_EQ(FlagsAt(kDoorway) & CCombatItemDoor::kClosedFlag, 0);
    // The charge is armed again by its planter.
    EXPECT_EQ(Spot().GetState(), CCombatItemExplosivesSpot::STATE_PLANTED);
    EXPECT_EQ(Spot().GetExplosiveKind(), 2);
    EXPECT_EQ(Spot().GetPlanter(), planterId);
}

TEST_F(LevelStateTest, AnAIEntryOfTheHumanSideBecomesALocalControlAndTheNextEntryReadsRight)
{
    EnterYard();
    CAIArmyController& army = system->GetControls().GetArmy();
    ASSERT_GE(army.GetControls().size(), 2u);
    CPlayerControlAI& first = *army.GetControls().begin()->second;
    ASSERT_NE(first.GetBrain(), nullptr);
    first.GetBrain()->GetInfo().assignment.secondValue = 55;
    const int32_t turnedId = first.GetCharacterId();
    ASSERT_TRUE(first.GetPlayer().GetCharacter().SetFaction(0));
    std::vector<int32_t> others;
    for (const auto& [id, control] : army.GetControls()) {
        if (id != turnedId)
            others.push_back(id);
    }
    const size_t locals = system->GetControls().GetLocalControls().size();
    const Block block = Written();

    Rebuild();
    ASSERT_TRUE(Read(block));
    const CPlayerControlLocal* turned = system->GetControls().FindControlByCharacterId(turnedId);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->GetSquadId(), 55);
    EXPECT_EQ(army.FindControl(turnedId), nullptr);
    EXPECT_EQ(system->GetControls().GetLocalControls().size(), locals + 1);
    for (int32_t id : others)
        EXPECT_NE(army.FindControl(id), nullptr) << id;
}

TEST_F(LevelStateTest, AnUnknownPathLeavesNoRouteAndAFreeSlotNoWaypoint)
{
    EnterYard();
    CAIArmyController& army = system->GetControls().GetArmy();
    SRouteNode* south = Combat().GetRouteNetwork().FindNodeById(ToolLevelFixture::kSouthLocationId);
    ASSERT_NE(south, nullptr);
    // The militia hold south's posts; the first lets its own go.
    std::vector<int32_t> holders;
    for (const auto& post : south->areas[0]->posts[0]) {
        if (post->owner != ROUTE_NO_OWNER)
            holders.push_back(post->owner);
    }
    ASSERT_EQ(holders.size(), 2u);
    SLevelRouteNetwork::ReleaseEntriesOf(*south->areas[0], 0, holders[0]);
    const Block block = Written();

    {
        SCOPED_TRACE("slot -1");
        Rebuild();
        ASSERT_TRUE(Read(block));
        const CPlayerControlAI* freed = army.FindControl(holders[0]);
        const CPlayerControlAI* holding = army.FindControl(holders[1]);
        ASSERT_NE(freed, nullptr);
        ASSERT_NE(holding, nullptr);
        ASSERT_NE(freed->GetBrain(), nullptr);
        EXPECT_EQ(freed->GetBrain()->GetInfo().target.place, nullptr);
        ASSERT_NE(holding->GetBrain(), nullptr);
        ASSERT_NE(holding->GetBrain()->GetInfo().target.place, nullptr);
        EXPECT_EQ(holding->GetBrain()->GetInfo().target.place->owner, holders[1]);
        south = Combat().GetRouteNetwork().FindNodeById(ToolLevelFixture::kSouthLocationId);
        EXPECT_EQ(south->areas[0]->taken[0], 1);
    }
    {
        SCOPED_TRACE("unknown path");
        Rebuild();
        Combat().GetRouteNetwork().FindNodeById(ToolLevelFixture::kSouthLocationId)->id = 999;
        ASSERT_TRUE(Read(block));
        for (int32_t id : holders) {
            const CPlayerControlAI* control = army.FindControl(id);
            ASSERT_NE(control, nullptr);
            ASSERT_NE(control->GetBrain(), nullptr);
            EXPECT_EQ(control->GetBrain()->GetInfo().target.guardPoint, nullptr) << id;
            EXPECT_EQ(control->GetBrain()->GetInfo().target.place, nullptr) << id;
        }
    }
}

TEST_F(LevelStateTest, DoorsComeBackAsTheyWereLeft)
{
    const struct {
        const char* name;
        std::vector<int32_t> states;  // set in turn before saving
        int32_t expected;
    } cases[] = {
        {"untouched", {}, CCombatItemDoor::STATE_CLOSED},
        {"opened", {CCombatItemDoor::STATE_OPEN}, CCombatItemDoor::STATE_OPEN},
        {"opened and closed again",
         {CCombatItemDoor::STATE_OPEN, CCombatItemDoor::STATE_CLOSED},
         CCombatItemDoor::STATE_CLOSED},
        {"destroyed", {CCombatItemDoor::STATE_DESTROYED}, CCombatItemDoor::STATE_OPEN},
    };
    EnterYard(false);
    Written();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        for (int32_t state : c.states) {
            Door().SetState(state, -1);
            Door().Update(10.0f);  // past any transition
        }
        const Block block = Written();
        Rebuild();
        ASSERT_TRUE(Read(block));
        EXPECT_EQ(Door().GetState(), c.expected);
        EXPECT_EQ(Door().GetPendingState(), CCombatItemDoor::STATE_NONE);
    }
}

TEST_F(LevelStateTest, WithoutAnAISideTheSectionIsACountOfZero)
{
    EnterYardWithoutAISide();
    ASSERT_TRUE(system->GetControls().GetArmy().GetControls().empty());
    const Block block = Written();
    // Format, humans..., AI count, vehicles..., door count and one door.
    const uint32_t tail = VehicleSectionSize() + 4 + 1;
    ASSERT_GT(block.size(), tail + 4);
    const size_t aiCount = block.size() - tail - 4;
    EXPECT_EQ(Block(block.begin() + long(aiCount), block.begin() + long(aiCount) + 4), Block(4, 0));
}

TEST_F(LevelStateTest, OlderFormatsLeaveVehiclesAndDoorsAsBuilt)
{
    EnterYardWithoutAISide();
    Door().OpenAtOnce();
    const Block block = Written();
    const uint32_t doors = 4 + 1;
    const size_t vehiclesAt = block.size() - doors - VehicleSectionSize();

    // Format 1: the block ends after the AI side.
    Block first(block.begin(), block.begin() + long(vehiclesAt));
    first[0] = 1;
    // Format 4 with a door count the level does not have: the bytes are
    // read and ignored.
    Block otherDoors(block.begin(), block.begin() + long(block.size() - doors));
    for (uint8_t b : {2, 0, 0, 0, 1, 1})
        otherDoors.push_back(b);

    for (const Block* variant : {&first, &otherDoors}) {
        Rebuild();
        const int32_t builtDoor = Door().GetState();
        const size_t builtVehicles = Combat().GetVehicles().size();
        if (variant == &first) {
            // The rebuilt level places no vehicles; one of its own stays.
            ASSERT_TRUE(Combat().AddVehicle(new CVehicleTargetDummy(900, CMatVector3(5.0f, 0.0f, 5.0f), 0.0f)));
        }
        ASSERT_TRUE(Read(*variant));
        EXPECT_EQ(Door().GetState(), builtDoor);
        if (variant == &first) {
            EXPECT_EQ(Combat().GetVehicles().size(), builtVehicles + 1);
            EXPECT_NE(Combat().FindVehicle(900), nullptr);
        } else {
            EXPECT_GT(Combat().GetVehicles().size(), builtVehicles);
        }
    }
}

TEST_F(LevelStateTest, ADamagedOrForeignBlockIsRefused)
{
    EnterYard();
    const Block block = Written();
    // The first human entry's id follows the format byte and the count.
    const size_t firstId = 1 + 4;
    auto withId = [&](uint32_t id) {
        Block changed = block;
        for (int i = 0; i < 4; ++i)
            changed[firstId + size_t(i)] = uint8_t(id >> (8 * i));
        return changed;
    };
    auto withHumanCount = [&](uint32_t count) {
        Block changed = block;
        for (int i = 0; i < 4; ++i)
            changed[1 + size_t(i)] = uint8_t(count >> (8 * i));
        return changed;
    };
    Block format5 = block;
    format5[0] = 5;
    Block format0 = block;
    format0[0] = 0;
    const uint32_t secondHuman = system->GetControls().GetLocalControls().at(1)->GetPlayer().GetId();

    const struct {
        const char* name;
        Block data;
    } cases[] = {
        {"an id the world does not know", withId(999999)},
        {"the same character twice", withId(secondHuman)},
        {"a count past the end", withHumanCount(0x10000000)},
        {"an unknown format", format5},
        {"format 0", format0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        EXPECT_FALSE(Read(c.data));
    }
}

TEST_F(LevelStateTest, EveryCutShortBlockIsRefused)
{
    EnterYard();
    const Block block = Written();
    for (size_t size = 0; size < block.size(); ++size) {
        Rebuild();
        EXPECT_FALSE(Read(Block(block.begin(), block.begin() + long(size)))) << size;
    }
}

TEST_F(LevelStateTest, ASavedLevelLoadsIntoAFreshSystemAndSavesTheSame)
{
    EnterYard();
    Door().OpenAtOnce();
    CPlayerControlLocal* planter = system->GetControls().GetLocalControls().at(0);
    CCombatItemExplosivesSpot& spot = Spot();
    spot.SetExplosiveKind(2);
    spot.SetState(CCombatItemExplosivesSpot::STATE_PLANTED, planter->GetPlayer().GetId());
    planter->GetPlayer().GetPlantedCharges().push_back(spot.GetId());
    const Block saved = SavedAndStartedAsLoaded(*system);
    ASSERT_GT(saved.size(), 6u);

    std::unique_ptr<CSystem> loaded = MakeSystem();
    ASSERT_TRUE(LoadSaved(*loaded, saved));
    ASSERT_NE(loaded->GetLevelInstance(), nullptr);
    EXPECT_NE(loaded->GetLevelInstance()->GetLevelSide(), nullptr);
    EXPECT_EQ(loaded->GetLevelInstance()->GetCombat().GetPlayers().size(), Combat().GetPlayers().size());
    // Both continue the same sequence and save the same bytes.
    EXPECT_EQ(NextDraws(loaded->GetRandom()), NextDraws(system->GetRandom()));
    EXPECT_EQ(Saved(*loaded), Saved(*system));
}

// Where every character of a game stands and faces.
std::map<int32_t, std::vector<float>> Poses(CSystem& game)
{
    std::map<int32_t, std::vector<float>> poses;
    for (const auto& [id, player] : game.GetLevelInstance()->GetCombat().GetPlayers())
        poses[id] = {player->GetPosition().x, player->GetPosition().y, player->GetPosition().z, player->GetAngle()};
    return poses;
}

TEST_F(LevelStateTest, ASavedLevelAndTheLoadedOneGoOnAlike)
{
    EnterYard();
    constexpr float kTick = 1.0f / 60.0f;
    int step = 0;
    for (; step < 60; ++step)
        system->Update(kTick, false, step);
    const auto settled = Poses(*system);
    const Block saved = SavedAndStartedAsLoaded(*system);
    std::unique_ptr<CSystem> loaded = MakeSystem();
    ASSERT_TRUE(LoadSaved(*loaded, saved));

    // Five seconds left alone: the AI side decides and everyone looks about
    // as the generator has them, and nobody is pushed off their place.
    for (; step < 360; ++step) {
        system->Update(kTick, false, step);
        loaded->Update(kTick, false, step);
        ASSERT_EQ(NextDraws(loaded->GetRandom()), NextDraws(system->GetRandom())) << "step " << step;
        ASSERT_EQ(Poses(*loaded), Poses(*system)) << "step " << step;
    }
    EXPECT_EQ(Poses(*system), settled);
}

// What an AI character holds that a savegame does not keep, per character:
// its alert state and how long that is held yet, what its sensor saw since
// it last thought, and its brain's followed groups, grenade flag and call
// for help.
struct SUnkept {
    int32_t alertState;
    float holdTimer;
    size_t pendingPlayers;
    size_t pendingItems;
    size_t followedGroups = 0;
    bool grenadeThrown = false;
    int32_t helpCaller = -1;
    float helpCooldown = 0.0f;
    bool operator==(const SUnkept&) const = default;
    friend void PrintTo(const SUnkept& u, std::ostream* os)
    {
        *os << "state " << u.alertState << " held " << u.holdTimer << " s, seen " << u.pendingPlayers << " players "
            << u.pendingItems << " items, " << u.followedGroups << " groups followed, grenade "
            << u.grenadeThrown << ", help from " << u.helpCaller << " cooling " << u.helpCooldown;
    }
};

// Each mine, by its place to a hundredth: its planter and whether it is
// armed.
std::map<std::pair<long, long>, std::pair<int32_t, bool>> Mines(CSystem& game)
{
    std::map<std::pair<long, long>, std::pair<int32_t, bool>> mines;
    for (const auto& [id, item] : game.GetLevelInstance()->GetCombat().GetItems()) {
        if (const auto* mine = dynamic_cast<const CCombatItemMine*>(item)) {
            const CMatVector3& at = mine->GetPosition();
            mines[{std::lround(at.x * 100.0f), std::lround(at.z * 100.0f)}] = {mine->GetOwner(), mine->IsArmed()};
        }
    }
    return mines;
}

std::map<int32_t, SUnkept> Unkept(CSystem& game)
{
    std::map<int32_t, SUnkept> unkept;
    for (const auto& [id, control] : game.GetControls().GetArmy().GetControls()) {
        const CAlertManager& manager = control->GetBrain()->GetAlertManager();
        const CKnowledge& seen = control->GetPlayer().GetSensor()->GetKnowledge();
        const CBrainInfo& info = control->GetBrain()->GetInfo();
        unkept[id] = {manager.GetState(),
                      manager.GetHoldTimer(),
                      seen.GetPlayers().size(),
                      seen.GetItems().size(),
                      info.assignment.followedGroups.size(),
                      info.grenadeThrown,
                      info.helpRequest.callerId,
                      info.helpCooldown};
    }
    return unkept;
}

// Saving leaves the running game as it was. The loaded game starts what
// the savegame does not keep as the game's list of those values has it,
// and the game that went on, given that list, goes on alike: the alert
// state the player keeps, held anew for its whole time; no sight waiting
// for the next thought; the brain's followed groups, grenade flag and call
// for help as built; new items numbered on from those in play, whatever
// was made and removed before; a mine nobody's and unarmed.
TEST_F(LevelStateTest, WhatASavegameDoesNotKeepStartsAlikeInBothGames)
{
    EnterYard();
    auto& controls = system->GetControls().GetArmy().GetControls();
    ASSERT_GE(controls.size(), 2u);
    CPlayerControlAI& wary = *controls.begin()->second;
    CPlayerControlAI& watcher = *std::next(controls.begin())->second;
    // Noticed something four seconds ago: six of its ten seconds are left.
    CBrainInfo& info = wary.GetBrain()->GetInfo();
    wary.GetBrain()->GetAlertManager().SetState(ALERT_NOTICED_STH, info);
    wary.GetBrain()->GetAlertManager().Update(info, 4.0f);
    ASSERT_FLOAT_EQ(wary.GetBrain()->GetAlertManager().GetHoldTimer(), 6.0f);
    // It has thrown its grenade, been called to help and is to call again
    // in a while, and follows a group's shared commands.
    info.grenadeThrown = true;
    info.helpRequest.callerId = watcher.GetPlayer().GetId();
    info.helpRequest.kind = 0;
    info.helpCooldown = 3.5f;
    info.assignment.followedGroups.push_back({0, 30.0f});
    CPlayer& mercenary = system->GetControls().GetLocalControls().at(0)->GetPlayer();
    // A mercenary's mine, armed, none of his side within reach of it: the
    // setting keeps neither who laid it nor that it is armed.
    CCombatItemMine* mine = CCombatItemMine::Create(Combat(), FACTION_MERCENARIES, mercenary.GetId(),
                                                    CSystemLevelInstance::kMineDefinition,
                                                    CMatVector3(170.0f, 0.0f, 60.0f));
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mine->Update(0.0f));
    ASSERT_TRUE(mine->IsArmed());
    // The watcher's sensor has seen a mercenary and an impact it has not
    // thought about yet.
    CCombatItemBulletImpact* impact = CCombatItemBulletImpact::Create(
        Combat(), 0, mercenary.GetId(), false, watcher.GetPlayer().GetPosition(), 0, CMatVector3(0.0f, 1.0f, 0.0f));
    ASSERT_NE(impact, nullptr);
    CPlayerSensor& sensor = *watcher.GetPlayer().GetSensor();
    sensor.AddPlayerKnowledge(true, mercenary);
    sensor.AddItemKnowledge(*impact);
    ASSERT_EQ(sensor.GetKnowledge().GetPlayers().size(), 1u);
    // A shot's mark made and gone before saving.
    Combat().RemoveCombatItem(impact->GetId());
    const int32_t highest = Combat().GetItems().rbegin()->first;

    const auto before = Unkept(*system);
    const std::vector<uint32_t> draws = NextDraws(system->GetRandom());
    const int32_t nextItemId = Combat().GetNextItemId();
    ASSERT_GT(nextItemId, highest + 1);
    const uint32_t seed = system->SaveSeed();
    const Block saved = Saved(*system);
    EXPECT_EQ(Unkept(*system), before);
    EXPECT_EQ(NextDraws(system->GetRandom()), draws);
    EXPECT_EQ(Combat().GetNextItemId(), nextItemId);
    std::unique_ptr<CSystem> loaded = MakeSystem();
    ASSERT_TRUE(LoadSaved(*loaded, saved));

    system->StartUnsaved(seed);
    const auto unkept = Unkept(*system);
    EXPECT_EQ(Unkept(*loaded), unkept);
    const SUnkept& held = unkept.at(wary.GetPlayer().GetId());
    EXPECT_EQ(held.alertState, ALERT_NOTICED_STH);
    EXPECT_EQ(held.holdTimer, wary.GetBrain()->GetAlertManager().GetStateEntry(ALERT_NOTICED_STH).holdTime);
    EXPECT_EQ(held.followedGroups, 0u);
    EXPECT_FALSE(held.grenadeThrown);
    EXPECT_EQ(held.helpCaller, -1);
    EXPECT_EQ(held.helpCooldown, 0.0f);
    EXPECT_EQ(unkept.at(watcher.GetPlayer().GetId()), (SUnkept{ALERT_UNALERTED, 100000.0f, 0, 0}));
    EXPECT_EQ(Combat().GetNextItemId(), highest + 1);
    EXPECT_EQ(loaded->GetLevelInstance()->GetCombat().GetNextItemId(), highest + 1);
    const auto mines = Mines(*system);
    EXPECT_EQ(Mines(*loaded), mines);
    EXPECT_EQ(mines.size(), 2u);
    for (const auto& [place, state] : mines)
        EXPECT_EQ(state, std::make_pair(-1, false));
    // And they carry on alike: the wary one still wary after its thoughts.
    constexpr float kTick = 1.0f / 60.0f;
    for (int step = 0; step < 120; ++step) {
        system->Update(kTick, false, step);
        loaded->Update(kTick, false, step);
        ASSERT_EQ(NextDraws(loaded->GetRandom()), NextDraws(system->GetRandom())) << "step " << step;
        ASSERT_EQ(Unkept(*loaded), Unkept(*system)) << "step " << step;
        ASSERT_EQ(Mines(*loaded), Mines(*system)) << "step " << step;
    }
    EXPECT_EQ(wary.GetPlayer().GetAlertLevel(), ALERT_NOTICED_STH);
}

TEST_F(LevelStateTest, ARefusedLevelStateGivesBackTheGameItReplaced)
{
    EnterYard();
    const Block saved = Saved(*system);
    // The first human entry's id follows the level state's format byte and
    // count, at the end of the level information.
    const Block state = Written();
    const size_t stateAt = saved.size() - state.size();
    ASSERT_EQ(Block(saved.begin() + long(stateAt), saved.end()), state);

    Block unknown = saved;
    for (int i = 0; i < 4; ++i)
        unknown[stateAt + 5 + size_t(i)] = 0xEE;
    const Block cases[] = {unknown, Block(saved.begin(), saved.begin() + long(stateAt) + 9),
                           Block(saved.begin(), saved.end() - 1)};
    for (const Block& damaged : cases) {
        std::unique_ptr<CSystem> other = MakeSystem();
        other->NewGame(false);
        other->GetWorld()->SetTimeCompression(4);
        other->GetRandom().Seed(1234);
        const CWorld* before = other->GetWorld();
        const std::vector<uint32_t> draws = NextDraws(other->GetRandom());
        EXPECT_FALSE(LoadSaved(*other, damaged));
        EXPECT_EQ(other->GetWorld(), before);
        EXPECT_EQ(other->GetWorld()->GetTimeCompression(), 4u);
        EXPECT_EQ(other->GetLevelInstance(), nullptr);
        EXPECT_EQ(other->GetLevelInfo(), nullptr);
        EXPECT_EQ(NextDraws(other->GetRandom()), draws);
    }
}

}  // namespace
}  // namespace LogicTest
