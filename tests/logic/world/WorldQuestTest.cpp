/*
 * Checks quests from their text definitions through progress, time limits, completion and rewards
 * to storing and loading. Small fakes for the world, a player and the tactical simulation feed
 * counts in and record what comes out. ProcessPendingEvents is the driving step: it counts
 * conditions, runs time limits and applies the rewards that CompleteQuest has only queued, so
 * tests call it between changing the world and looking at the result. The chunk tests compare,
 * shorten or hand-build stored bytes, and the closing test loads a level to count visits to its
 * quest areas.
 */
#include "CharacterTestSupport.h"
#include "EconomyTestSupport.h"
#include "WorldMapTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/level/LogicLevel.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldTrader.h"
#include "tools/ToolLogicSectionWriter.h"
#include "tools/ToolQuestFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

// Seconds in a day. Game time is in seconds, and quests work with the whole day number: 10 * kDay
// + 500 is still day 10.
constexpr uint32_t kDay = 86400;

// The world around the quests: squads of given characters, locations,
// finances, traders and named characters.
class CQuestTestWorld : public CQuestWorld {
public:
    // The finances are built from the table and random source inside characters, so characters
    // must stay declared before finances: members are constructed in declaration order, whatever
    // this list says.
    CQuestTestWorld() : finances(nullptr, characters.table, characters.random, nullptr) {}

    uint32_t GetGameTime() const override { return time; }
    // Appends to the vector and leaves what the caller already has in it. Tests fill members
    // themselves; making a character in characters does not put it in a squad.
    void CollectSquadMembers(std::vector<const CWorldCharacter*>& out) const override
    {
        out.insert(out.end(), members.begin(), members.end());
    }
    const CWorldObjectLocation* FindLocation(int32_t id) const override
    {
        const auto found = locations.find(id);
        return found != locations.end() ? found->second.get() : nullptr;
    }
    CWorldFinances* GetFinances() override { return &finances; }
    // Compares names exactly, case included, and gives null when no trader has the name. The
    // returned pointer stays owned by traders.
    CWorldTrader* FindTraderByName(const std::string& name) override
    {
        for (const auto& trader : traders) {
            if (trader->GetName() == name)
                return trader.get();
        }
        return nullptr;
    }
    CWorldCharacter* FindCharacterByName(const std::string& name) override
    {
        for (const auto& character : characters.characters) {
            if (character->GetName() == name)
                return character.get();
        }
        return nullptr;
    }

    // The 10 x 10 area is there to give the location a place; the quest tests care about id and
    // owner. A second call with the same id replaces the first location.
    void AddLocation(int32_t id, int32_t owner)
    {
        SWorldLocationDefinition definition;
        definition.areas.emplace_back(0.0f, 0.0f, 10.0f, 10.0f);
        locations[id] = std::make_unique<CWorldObjectLocation>(id, definition, nullptr, nullptr);
        locations[id]->SetOwner(owner);
    }

    uint32_t time = 10 * kDay;
    CCharacterWorld characters;
    std::vector<const CWorldCharacter*> members;
    std::map<int32_t, std::unique_ptr<CWorldObjectLocation>> locations;
    CWorldFinances finances;
    std::vector<std::unique_ptr<CWorldTrader>> traders;
};

class CQuestTestPlayer : public CQuestPlayer {
public:
    explicit CQuestTestPlayer(CWorldCharacter& character) : character(character) {}
    CWorldCharacter& GetWorldCharacter() override { return character; }
    CMatVector3 GetPosition() const override { return CMatVector3(4.0f, 0.0f, -2.0f); }
    // Takes ownership, so the event is gone when this returns; its id and first value are copied
    // out beforehand for the tests to compare.
    void PostEvent(std::unique_ptr<CPlayerEvent> event) override { events.emplace_back(event->id, event->valueA); }

    CWorldCharacter& character;
    std::vector<std::pair<int32_t, int32_t>> events;  // id, value A
};

class CQuestTestSimulation : public CQuestSimulation {
public:
    // Gives the same number on each call until a test edits kills. An accumulating condition
    // therefore adds it again with each update: one wolf over two updates counts as two.
    int32_t CountKilledNamed(const std::string& name) const override
    {
        const auto found = kills.find(name);
        return found != kills.end() ? found->second : 0;
    }
    void CollectPlayerPositions(std::vector<CMatVector3>& out) const override
    {
        out.insert(out.end(), positions.begin(), positions.end());
    }
    CQuestPlayer* FindPlayer(int32_t characterId) override
    {
        const auto found = players.find(characterId);
        return found != players.end() ? found->second : nullptr;
    }
    // One entry per call, so the size of drops shows how many times items were dropped, not how
    // many items.
    void DropItems(const CMatVector3& position, const std::vector<CItemStack>& stacks) override
    {
        drops.emplace_back(position, stacks);
    }

    std::map<std::string, int32_t> kills;
    std::vector<CMatVector3> positions;
    // Not owned: the players live in the test body and must outlast the calls that look them up by
    // character id.
    std::map<int32_t, CQuestPlayer*> players;
    std::vector<std::pair<CMatVector3, std::vector<CItemStack>>> drops;
};

// Any level: the tactical counts here come from the simulation alone.
const Logic::CLevel* AnyLevel()
{
    // Built on the first call and shared by the tests after that, so none of them may change it.
    static Logic::CLevel level(nullptr, 10);
    return &level;
}

CQuestDefinitionMap Definitions(const std::string& text)
{
    CQuestDefinitionMap definitions;
    ReadQuestText(text, definitions);
    return definitions;
}

// Each test gets a fresh fixture. The manager is constructed from the communication and the
// definitions, so both must stay declared above it. The definitions come from the shared fixture
// text with quests 10, 20, 30 and 40.
class WorldQuestTest : public ::testing::Test {
protected:
    WorldQuestTest() : definitions(Definitions(ToolQuestFileText())), manager(&communication, definitions) {}

    // Dereferences the result unchecked, and an unknown id gives null, so this is for ids the
    // fixture text defines. Tests of unknown ids call FindQuestById themselves.
    CQuestState& Quest(int32_t id) { return *manager.FindQuestById(id); }

    CQuestDefinitionMap definitions;
    CWorldCommunication communication{nullptr};
    CWorldQuestManager manager;
    CQuestTestWorld world;
    CEconomyNetwork network;
};

}  // namespace

TEST(WorldQuestFileTest, TheFixtureGivesItsQuests)
{
    const CQuestDefinitionMap definitions = Definitions(ToolQuestFileText());
    ASSERT_EQ(definitions.size(), 4u);

    const SQuestDefinition& hunt = *definitions.at(10);
    EXPECT_EQ(hunt.name, "Hunt");
    EXPECT_EQ(hunt.thirdValue, 1);
    EXPECT_EQ(hunt.destinationNpc, "Ranger");
    EXPECT_TRUE(hunt.locked);
    EXPECT_TRUE(hunt.activeByDefault);
    EXPECT_EQ(hunt.timeLimit, 3);
    EXPECT_EQ(hunt.reportFile, 4);
    ASSERT_EQ(hunt.conditions.size(), 1u);
    // The definition holds conditions by their base type, so the cast is itself the check that the
    // right kind was read; it gives null for another kind.
    const auto* wolves = dynamic_cast<const CWorldQuestConditionNPCKilled*>(hunt.conditions[0].get());
    ASSERT_NE(wolves, nullptr);
    EXPECT_EQ(wolves->GetType(), "Wolf");
    EXPECT_EQ(wolves->GetRequiredCount(), 3);
    EXPECT_TRUE(wolves->Accumulates());
    EXPECT_TRUE(wolves->IsEarly());
    // The kill type is compared as a whole name without regard to case, so other spellings of
    // "Wolf" match but a longer word does not.
    EXPECT_TRUE(wolves->Matches("wOLF"));
    EXPECT_FALSE(wolves->Matches("Wolves"));
    EXPECT_EQ(hunt.rewards, (std::vector<CQuestReward>{{CQuestReward::KIND_MONEY, 750},
                                                       {CQuestReward::KIND_UNLOCK_QUEST, 30},
                                                       {CQuestReward::KIND_EMAIL, 55}}));

    const SQuestDefinition& delivery = *definitions.at(20);
    EXPECT_EQ(delivery.destinationNpc, "Delivery");
    EXPECT_FALSE(delivery.locked);
    EXPECT_FALSE(delivery.activeByDefault);
    EXPECT_EQ(delivery.timeLimit, 0);
    EXPECT_EQ(delivery.reportFile, -1);
    ASSERT_EQ(delivery.conditions.size(), 1u);
    const auto* vests = dynamic_cast<const CWorldQuestConditionItems*>(delivery.conditions[0].get());
    ASSERT_NE(vests, nullptr);
    EXPECT_EQ(vests->GetItemId(), 10);
    EXPECT_EQ(vests->GetRequiredCount(), 2);
    EXPECT_FALSE(vests->Accumulates());
    EXPECT_FALSE(vests->IsEarly());
    // An item reward has several slots of id and count. Just the first is filled here, so the
    // comparison also covers the unused slots and the order of the three rewards.
    CQuestReward items(CQuestReward::KIND_ITEMS);
    items.itemIds[0] = 20;
    items.counts[0] = 5;
    EXPECT_EQ(delivery.rewards,
              (std::vector<CQuestReward>{items, CQuestReward(CQuestReward::KIND_JOIN), CQuestReward("Smith")}));

    const SQuestDefinition& mill = *definitions.at(30);
    ASSERT_EQ(mill.conditions.size(), 2u);
    const auto* location = dynamic_cast<const CWorldQuestConditionOwnLocation*>(mill.conditions[0].get());
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->GetLocationId(), 7);
    EXPECT_EQ(location->GetRequiredCount(), 1);
    EXPECT_NE(dynamic_cast<const CWorldQuestConditionNPCKilled*>(mill.conditions[1].get()), nullptr);
    EXPECT_EQ(mill.rewards, (std::vector<CQuestReward>{{CQuestReward::KIND_ACHIEVEMENT, 3}}));

    // Quest 40 has neither conditions nor rewards and still gets its entry.
    EXPECT_EQ(definitions.at(40)->name, "New");
    EXPECT_TRUE(definitions.at(40)->conditions.empty());
    EXPECT_TRUE(definitions.at(40)->rewards.empty());
}

TEST_F(WorldQuestTest, QuestsStartActiveAvailableOrLocked)
{
    struct SCase {
        int32_t id;
        int32_t state;
    };
    const SCase cases[] = {
        {10, CQuestState::STATE_ACTIVE},     // ActiveByDefault wins over the lock
        {20, CQuestState::STATE_AVAILABLE},  // UnlockedByDefault
        {30, CQuestState::STATE_LOCKED},
        {40, CQuestState::STATE_AVAILABLE},
    };
    ASSERT_EQ(manager.GetStates().size(), 4u);
    for (const SCase& c : cases)
        EXPECT_EQ(Quest(c.id).GetState(), c.state) << c.id;
    EXPECT_EQ(manager.FindQuestById(50), nullptr);
    EXPECT_EQ(Quest(10).GetDaysLeft(), 3);
    // A start day of -1 means the time has not begun to run. Being active from the start does not
    // set it; the first update does.
    EXPECT_EQ(Quest(10).GetStartDay(), -1);
}

TEST_F(WorldQuestTest, EarlyConditionsCountWhileLockedTheOthersOnlyOnceActive)
{
    world.AddLocation(7, FACTION_MERCENARIES);
    CQuestTestSimulation simulation;
    simulation.kills["Bandit"] = 1;
    simulation.kills["Wolf"] = 1;
    // Two updates with one kill each bring both accumulating counts to 2. The location is held
    // from the beginning, but its condition is not an early one and stays at 0 while the quest is
    // locked.
    for (int32_t i = 0; i < 2; ++i)
        manager.ProcessPendingEvents(world, AnyLevel(), &simulation, &network);
    // Locked: the kills count (early), the held location does not.
    EXPECT_EQ(Quest(30).GetProgress(), (std::vector<CQuestState::SProgress>{{0, false}, {2, false}}));
    EXPECT_FALSE(Quest(30).IsFulfilled());
    // Without a level, the tactical count is not taken.
    manager.ProcessPendingEvents(world, nullptr, &simulation, &network);
    EXPECT_EQ(Quest(30).GetProgress()[1].value, 2);

    // With the kills cleared, this update adds nothing to the 2 bandits, yet their flag turns
    // true: a count gathered under the lock is judged once the quest is active. The held location
    // now counts 1, which completes the quest.
    Quest(30).SetState(CQuestState::STATE_ACTIVE);
    simulation.kills.clear();
    manager.ProcessPendingEvents(world, AnyLevel(), &simulation, &network);
    EXPECT_EQ(Quest(30).GetProgress(), (std::vector<CQuestState::SProgress>{{1, true}, {2, true}}));
    EXPECT_TRUE(Quest(30).IsFulfilled());
    // The hunt accumulated its two wolves while active.
    EXPECT_EQ(Quest(10).GetProgress(), (std::vector<CQuestState::SProgress>{{2, false}}));
}

TEST_F(WorldQuestTest, ATimeLimitedQuestStartedOnDayTenFailsOnDayThirteen)
{
    struct SStep {
        uint32_t day;
        int32_t daysLeft;
        int32_t state;
    };
    const SStep steps[] = {
        {10, 3, CQuestState::STATE_ACTIVE},
        {12, 1, CQuestState::STATE_ACTIVE},
        {13, 0, CQuestState::STATE_FAILED},
    };
    for (const SStep& step : steps) {
        // The extra 500 seconds show that the part of a day is dropped. Days left are the limit
        // less the days since the start: on day 12 that is 3 - (12 - 10) = 1, and on day 13 it is
        // 0, which fails the quest.
        world.time = step.day * kDay + 500;
        // Emptied before each step so that the list checked after the loop holds the change of day
        // 13 and nothing left over from earlier days.
        manager.ClearChangedQuests();
        manager.ProcessPendingEvents(world, nullptr, nullptr, &network);
        EXPECT_EQ(Quest(10).GetStartDay(), 10) << "day " << step.day;
        EXPECT_EQ(Quest(10).GetDaysLeft(), step.daysLeft) << "day " << step.day;
        EXPECT_EQ(Quest(10).GetState(), step.state) << "day " << step.day;
    }
    EXPECT_EQ(manager.GetChangedQuests(), std::vector<CQuestState*>({&Quest(10)}));
}

// Three wolves in one update meet the condition at once. Conditions are counted before the time
// limit is looked at, so even this first update leaves the start day at -1, and the jump from day
// 10 to day 30 costs the quest nothing.
TEST_F(WorldQuestTest, AFulfilledQuestDoesNotRunItsTimeDown)
{
    CQuestTestSimulation simulation;
    simulation.kills["Wolf"] = 3;
    manager.ProcessPendingEvents(world, AnyLevel(), &simulation, &network);
    EXPECT_TRUE(Quest(10).IsFulfilled());
    EXPECT_EQ(manager.GetChangedQuests(), std::vector<CQuestState*>({&Quest(10)}));
    world.time = 30 * kDay;
    manager.ProcessPendingEvents(world, nullptr, nullptr, &network);
    EXPECT_EQ(Quest(10).GetState(), CQuestState::STATE_ACTIVE);
    EXPECT_EQ(Quest(10).GetStartDay(), -1);
    EXPECT_EQ(Quest(10).GetDaysLeft(), 3);
}

TEST_F(WorldQuestTest, CompletingAnItemsQuestTakesExactlyItsCount)
{
    CWorldCharacter& courier = world.characters.Make(MakeTemplate("Courier", 0));
    for (int32_t i = 0; i < 3; ++i)
        courier.GetInventory().AddItem(kVest, false);
    // Items are counted over the squad members the world reports, so the courier has to be listed
    // here before the update can see his three vests.
    world.members.push_back(&courier);
    // The answer is no in four different ways here: the quest is not active yet, no character is
    // given, or the id is unknown; after fulfilment with a real character it turns to yes.
    EXPECT_FALSE(manager.AreConditionsMet(20, &courier)) << "not active yet";
    Quest(20).SetState(CQuestState::STATE_ACTIVE);
    manager.ProcessPendingEvents(world, nullptr, nullptr, &network);
    ASSERT_TRUE(Quest(20).IsFulfilled());
    EXPECT_TRUE(manager.AreConditionsMet(20, &courier));
    EXPECT_FALSE(manager.AreConditionsMet(20, nullptr));
    EXPECT_FALSE(manager.AreConditionsMet(99, &courier));

    // Takes 2 of the 3 vests from the character handed in, posts one event to him, and queues the
    // three rewards with the quest and his id. Nothing is paid out until the next update.
    manager.CompleteQuest(20, &courier);
    EXPECT_EQ(Quest(20).GetState(), CQuestState::STATE_COMPLETED);
    EXPECT_EQ(courier.GetInventory().CountItems(kVest), 1);
    ASSERT_EQ(courier.GetEvents().GetPending().size(), 1u);
    EXPECT_EQ(courier.GetEvents().GetPending()[0]->id, CWorldQuestManager::EVENT_ITEMS_HANDED_IN);
    ASSERT_EQ(manager.GetPendingRewards().size(), 3u);
    for (const auto& entry : manager.GetPendingRewards()) {
        EXPECT_EQ(entry.questId, 20);
        EXPECT_EQ(entry.characterId, courier.GetId());
    }
    // A quest whose conditions take nothing posts no event.
    manager.CompleteQuest(10, &courier);
    EXPECT_EQ(courier.GetEvents().GetPending().size(), 1u);
    manager.CompleteQuest(77, &courier);
    EXPECT_EQ(manager.GetPendingRewards().size(), 6u);
}

TEST_F(WorldQuestTest, RewardsApplyByKind)
{
    CWorldCharacter& ranger = world.characters.Make(MakeTemplate("Ranger", 5));
    CWorldCharacter& delivery = world.characters.Make(MakeTemplate("Delivery", 5));
    world.traders.push_back(std::make_unique<CWorldTrader>("Smith", world.characters.table));
    CQuestTestPlayer player(ranger);
    CQuestTestSimulation simulation;
    // Rewards are queued with a character id, and the player is looked up by that id when they are
    // applied. Without this entry the ranger would not be found as a player in the level.
    simulation.players[ranger.GetId()] = &player;
    world.time = 11 * kDay;

    // The three quests are completed before any reward is applied. Quest 30 is thus already
    // completed when the hunt's unlock reward reaches it, and must not fall back to available.
    // Completing it with no character still lets its achievement through.
    manager.CompleteQuest(10, &ranger);  // money 750, unlock 30, e-mail 55
    manager.CompleteQuest(20, &ranger);  // five boxes, join, open "Smith"
    manager.CompleteQuest(30, nullptr);  // achievement 3
    manager.ProcessPendingEvents(world, AnyLevel(), &simulation, &network);
    EXPECT_TRUE(manager.GetPendingRewards().empty());

    // Money, booked under the destination NPC's name.
    EXPECT_EQ(world.finances.GetMoney(), 40750);
    const CTransactions::SRecord& record = world.finances.GetTransactions().GetRecords().back();
    EXPECT_EQ(record.kind, CWorldFinances::TRANSACTION_QUEST);
    EXPECT_EQ(record.amount, 750);
    EXPECT_EQ(record.text, u"Ranger");
    // The unlocked quest and the e-mail.
    EXPECT_EQ(Quest(30).GetState(), CQuestState::STATE_COMPLETED) << "completed stays completed";
    ASSERT_EQ(communication.GetMessages().size(), 1u);
    EXPECT_EQ(communication.GetMessages()[0], (CWorldCommunication::SMessage{1, 55, 11 * kDay, 0, u"none", 1}));
    // Five boxes of rifle ammunition merge into the backpack.
    EXPECT_EQ(ranger.GetInventory().CountItems(kRifleAmmo), 50);
    EXPECT_EQ(player.events, (std::vector<std::pair<int32_t, int32_t>>{{46, 750}, {47, kRifleAmmo}}));
    // The one named like the quest joins; the trader opens; the achievement
    // is reported one lower.
    EXPECT_NE(delivery.GetFlags() & 0x100u, 0u);
    EXPECT_EQ(ranger.GetFlags() & 0x100u, 0u);
    EXPECT_FALSE(world.traders[0]->IsLocked());
    EXPECT_EQ(network.achievements, std::vector<int32_t>({2}));
}

TEST_F(WorldQuestTest, UnlockingAQuestOnlyOpensALockedOne)
{
    const CQuestDefinitionMap local = Definitions("Quest(1, \"A\", 0) { RewardUnlockQuest 2 RewardUnlockQuest 3 "
                                                  "RewardUnlockQuest 4 RewardUnlockQuest 99 }\n"
                                                  "Quest(2, \"B\", 0) { }\n"
                                                  "Quest(3, \"C\", 0) { UnlockedByDefault }\n"
                                                  "Quest(4, \"D\", 0) { ActiveByDefault }\n");
    // Null for the communication and, below, for the network is enough here, because unlocking a
    // quest uses neither.
    CWorldQuestManager quests(nullptr, local);
    quests.CompleteQuest(1, nullptr);
    // The four unlocks meet a locked quest, an available one, an active one and an id that does
    // not exist. Just the first changes state; the missing quest 99 is passed over.
    quests.ProcessPendingEvents(world, nullptr, nullptr, nullptr);
    EXPECT_EQ(quests.FindQuestById(2)->GetState(), CQuestState::STATE_AVAILABLE);
    EXPECT_EQ(quests.FindQuestById(3)->GetState(), CQuestState::STATE_AVAILABLE);
    EXPECT_EQ(quests.FindQuestById(4)->GetState(), CQuestState::STATE_ACTIVE);
}

TEST_F(WorldQuestTest, ItemsThatDoNotFitAreDroppedInTheLevelOrSentByAirmail)
{
    CWorldCharacter& carrier = world.characters.Make(MakeTemplate("Carrier", 0));
    // Twelve vests leave three free slots for things other than weapons.
    for (int32_t i = 0; i < 12; ++i)
        ASSERT_NE(carrier.GetInventory().AddItem(kVest, false), -1);
    CQuestReward reward(CQuestReward::KIND_ITEMS);
    // The second slot is used and the first left empty, so an empty slot must be skipped and must
    // not end the search.
    reward.itemIds[1] = kVest;
    reward.counts[1] = 5;
    const CItemStack vest(kVest, 1, 100, 0);

    CQuestTestPlayer player(carrier);
    CQuestTestSimulation simulation;
    // Three of the five vests fit, 12 + 3 = 15, and are announced with their id. The other two are
    // dropped at the player's position as two stacks of one, and a second event with -1 tells him
    // of the leftovers.
    CQuestState::ApplyReward(&network, "Q", reward, world, &player, &simulation);
    EXPECT_EQ(carrier.GetInventory().CountItems(kVest), 15);
    EXPECT_EQ(player.events, (std::vector<std::pair<int32_t, int32_t>>{{47, kVest}, {49, -1}}));
    ASSERT_EQ(simulation.drops.size(), 1u);
    EXPECT_EQ(simulation.drops[0].first.x, 4.0f);
    EXPECT_EQ(simulation.drops[0].first.z, -2.0f);
    EXPECT_EQ(simulation.drops[0].second, std::vector<CItemStack>(2, vest));
    EXPECT_TRUE(world.finances.GetDeliveredStacks().empty());

    // In a level, but no room at all and no simulation: the rest waits for
    // the next delivery instead of being lost.
    player.events.clear();
    // The backpack is full from the call before, so none of the five fits and the event for
    // received items is absent. With no simulation to drop them in, they go to the delivery as
    // five stacks.
    CQuestState::ApplyReward(&network, "Q", reward, world, &player, nullptr);
    EXPECT_EQ(player.events, (std::vector<std::pair<int32_t, int32_t>>{{49, -1}}));
    EXPECT_EQ(world.finances.GetDeliveredStacks(), std::vector<CItemStack>(5, vest));
    // On the strategic map there is no player: everything goes by airmail.
    CQuestState::ApplyReward(&network, "Q", reward, world, nullptr, nullptr);
    // Another five stacks on top of the five from before. No inventory is tried in this case.
    EXPECT_EQ(world.finances.GetDeliveredStacks().size(), 10u);
}

TEST_F(WorldQuestTest, AMoneyRewardOfNothingBooksAndSaysNothing)
{
    CWorldCharacter& ranger = world.characters.Make(MakeTemplate("Ranger", 0));
    CQuestTestPlayer player(ranger);
    // A zero amount makes neither a transaction record nor a player event, so the player is not
    // told about money he did not get.
    CQuestState::ApplyReward(&network, "Q", CQuestReward(CQuestReward::KIND_MONEY, 0), world, &player, nullptr);
    EXPECT_TRUE(world.finances.GetTransactions().GetRecords().empty());
    EXPECT_TRUE(player.events.empty());
    // Nothing happens without a trader or character of the name either.
    CQuestState::ApplyReward(&network, "Nobody", CQuestReward("Nobody"), world, &player, nullptr);
    CQuestState::ApplyReward(&network, "Nobody", CQuestReward(CQuestReward::KIND_JOIN), world, &player, nullptr);
    // The join reward looks for the quest's name and does not fall back on the player when nobody
    // has it.
    EXPECT_EQ(ranger.GetFlags() & 0x100u, 0u);
}

TEST_F(WorldQuestTest, QuestsAreFoundByWhoSpeaks)
{
    const CQuestDefinitionMap local = Definitions("Quest(1, \"Ranger\", 0) { UnlockedByDefault }\n"
                                                  "Quest(2, \"Errand\", 0) { ActiveByDefault "
                                                  "SetDestinationNPC \"Ranger\" }\n"
                                                  "Quest(3, \"Bounty\", 0) { ActiveByDefault "
                                                  "ConditionKillType \"Boar\" 1 }\n");
    CWorldQuestManager quests(nullptr, local);
    // Before the errand is fulfilled the available quest of his name is found.
    EXPECT_EQ(quests.FindQuestByName("Ranger"), quests.FindQuestById(1));
    // The errand has no conditions, so one update fulfils it. From then on it comes before the
    // available quest 1 for the same speaker, although quest 1 is still available.
    quests.ProcessPendingEvents(world, nullptr, nullptr, nullptr);
    ASSERT_TRUE(quests.FindQuestById(2)->IsFulfilled());
    EXPECT_EQ(quests.FindQuestByName("Ranger"), quests.FindQuestById(2));
    EXPECT_EQ(quests.FindQuestByName("Bounty"), quests.FindQuestById(3));
    // A quest with a destination NPC answers to that name in place of its own. The bounty sets no
    // destination and is found under its own name.
    EXPECT_EQ(quests.FindQuestByName("Errand"), nullptr);

    EXPECT_TRUE(quests.AnyActiveQuestMatches("boar"));
    EXPECT_FALSE(quests.AnyActiveQuestMatches("Wolf"));
    std::vector<std::string> names;
    // Names are appended, so the two calls together list both active quests, the fulfilled errand
    // first and under its destination "Ranger".
    quests.ListQuestNames(names, CQuestState::STATE_ACTIVE, true);
    quests.ListQuestNames(names, CQuestState::STATE_ACTIVE, false);
    EXPECT_EQ(names, std::vector<std::string>({"Ranger", "Bounty"}));
}

TEST_F(WorldQuestTest, TheQuestChunkRoundTrips)
{
    CQuestTestSimulation simulation;
    simulation.kills["Bandit"] = 1;
    simulation.kills["Wolf"] = 2;
    world.time = 12 * kDay;
    manager.ProcessPendingEvents(world, AnyLevel(), &simulation, &network);
    // No update follows, so the rewards are still waiting and the chunk has to carry them along
    // with the states, the progress and the start day of 12.
    manager.CompleteQuest(20, nullptr);

    const std::vector<uint8_t> bytes = WorldChunk(manager);
    CWorldQuestManager loaded(&communication, definitions);
    ASSERT_TRUE(ReadWorldChunk(bytes, loaded));
    // Writing the loaded manager again must give the same bytes, which also covers stored values
    // that the comparisons below do not look at.
    EXPECT_EQ(WorldChunk(loaded), bytes);
    EXPECT_EQ(loaded.GetPendingRewards(), manager.GetPendingRewards());
    for (const int32_t id : {10, 20, 30, 40}) {
        const CQuestState& a = *manager.FindQuestById(id);
        const CQuestState& b = *loaded.FindQuestById(id);
        EXPECT_EQ(b.GetState(), a.GetState()) << id;
        EXPECT_EQ(b.GetStartDay(), a.GetStartDay()) << id;
        EXPECT_EQ(b.GetDaysLeft(), a.GetDaysLeft()) << id;
        EXPECT_EQ(b.GetProgress(), a.GetProgress()) << id;
    }
    EXPECT_EQ(loaded.FindQuestById(10)->GetStartDay(), 12);
    ExpectEveryCutRefused(bytes, [this] { return std::make_unique<CWorldQuestManager>(&communication, definitions); });
}

TEST_F(WorldQuestTest, AStoredQuestIdWithoutADefinitionFailsTheLoad)
{
    // One state record for quest 12, which the file does not define.
    CBaseMemoryStreamOut out;
    out.WriteUInt32(CWorldQuestManager::TAG).WriteUInt16(CWorldQuestManager::VERSION);
    out.WriteUInt32(1).WriteUInt32(12);
    // After the id a record holds the state, the days left, the start day (0xFFFFFFFF reads as
    // -1), three flag bytes and the number of progress entries. The zero written next is the
    // number of pending rewards.
    out.WriteUInt8(1).WriteUInt32(0).WriteUInt32(0xFFFFFFFF).WriteUInt8(3).WriteUInt8(0).WriteUInt8(0).WriteUInt32(0);
    out.WriteUInt32(0);
    const std::vector<uint8_t> unknownState(out.GetBuffer(), out.GetBuffer() + out.Tell());
    // Set away from its default so that a reset would show. A successful load resets quests the
    // chunk does not mention; a refused one must leave the manager untouched.
    Quest(20).SetState(CQuestState::STATE_ACTIVE);
    EXPECT_FALSE(ReadWorldChunk(unknownState, manager));
    EXPECT_EQ(Quest(20).GetState(), CQuestState::STATE_ACTIVE) << "kept as it was";

    // A pending reward of an unknown quest fails it too.
    CBaseMemoryStreamOut rewards;
    rewards.WriteUInt32(CWorldQuestManager::TAG).WriteUInt16(CWorldQuestManager::VERSION);
    // No state records, then one pending reward: quest 12, a character id of -1, and the reward
    // itself.
    rewards.WriteUInt32(0).WriteUInt32(1).WriteUInt32(12).WriteUInt32(0xFFFFFFFF);
    WriteQuestReward(rewards, CQuestReward(CQuestReward::KIND_MONEY, 5));
    const std::vector<uint8_t> unknownReward(rewards.GetBuffer(), rewards.GetBuffer() + rewards.Tell());
    EXPECT_FALSE(ReadWorldChunk(unknownReward, manager));
}

TEST_F(WorldQuestTest, StoredProgressBeyondTheConditionsIsReadAndDropped)
{
    // Quest 10 has one condition; three entries are stored, and the flags
    // read as set only when their byte is 1.
    CBaseMemoryStreamOut out;
    out.WriteUInt32(CWorldQuestManager::TAG).WriteUInt16(CWorldQuestManager::VERSION);
    out.WriteUInt32(1).WriteUInt32(10);
    out.WriteUInt8(7).WriteUInt32(2).WriteUInt32(9).WriteUInt8(0).WriteUInt8(2).WriteUInt8(1).WriteUInt32(3);
    // Three entries of a value and a flag. The two beyond the quest's single condition must still
    // be read, or the count of pending rewards after them would be taken from the wrong bytes and
    // the chunk would not end where it should.
    out.WriteUInt32(4).WriteUInt8(1).WriteUInt32(5).WriteUInt8(1).WriteUInt32(6).WriteUInt8(0);
    out.WriteUInt32(0);
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
    // Quest 40 is not in the chunk, so this state must be gone after the load and its default back
    // in place.
    Quest(40).SetState(CQuestState::STATE_FAILED);
    ASSERT_TRUE(ReadWorldChunk(bytes, manager));
    EXPECT_EQ(Quest(10).GetProgress(), (std::vector<CQuestState::SProgress>{{4, true}}));
    EXPECT_EQ(Quest(10).GetDaysLeft(), 2);
    EXPECT_EQ(Quest(10).GetStartDay(), 9);
    EXPECT_TRUE(Quest(10).IsFulfilled());
    // Records not stored are reset.
    EXPECT_EQ(Quest(40).GetState(), CQuestState::STATE_AVAILABLE);
}

TEST_F(WorldQuestTest, AVisitCountsEachPlayerOncePerQuestAreaHoldingHim)
{
    // Two overlapping "Cellar" boxes of category 7, one "Attic", and a
    // "cellar" box of another category that is no quest area.
    auto box = [](const char* name, uint16_t category, float x, float width) {
        SToolLogicObject object;
        object.name = name;
        object.category = category;
        object.position.Set(x, 0.0f, 0.0f);
        // Extents are half sizes around the position, so the width is halved: "Cellar" at 5 with
        // width 10 spans 0..10.
        object.extents.Set(width / 2, 5.0f, 5.0f);
        return object;
    };
    SToolLogicSection section;
    section.objects = {box("Cellar", 7, 0.0f, 10.0f), box("Cellar", 7, 5.0f, 10.0f), box("Attic", 7, 30.0f, 4.0f),
                       box("cellar", 2, 40.0f, 10.0f)};
    const std::vector<uint8_t> bytes = ToolMakeLogicSection(section);
    Logic::CLevel level(nullptr, 10);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CBaseProgress progress;
    // The boxes go through the level's own loader, so the test covers the way from stored object
    // to quest area.
    ASSERT_TRUE(level.Load(in, progress));

    CQuestTestSimulation simulation;
    simulation.positions = {
        {7.0f, 1.0f, 1.0f},   // in both cellar boxes
        {2.0f, 1.0f, 1.0f},   // in the first
        {31.0f, 1.0f, 1.0f},  // in the attic
        {42.0f, 1.0f, 1.0f},  // in the box of another category
        {20.0f, 1.0f, 1.0f},  // nowhere
    };
    const CWorldQuestConditionAreaEntered cellar("cellar", 4);
    // The cellars span -5..5 and 0..10. The player at x = 2 stands in both and counts twice, the
    // one at x = 7 stands in the second and counts once: 3 in all. The name matches without regard
    // to case, but the box of category 2 at 35..45 adds nothing for the player at 42.
    EXPECT_EQ(cellar.CountTactical(level, simulation), 3);
    EXPECT_EQ(CWorldQuestConditionAreaEntered("Attic", 1).CountTactical(level, simulation), 1);
    EXPECT_EQ(CWorldQuestConditionAreaEntered("Cave", 1).CountTactical(level, simulation), 0);
    // Nothing strategic; visits add up over updates.
    EXPECT_EQ(cellar.CountStrategic(world), 0);
    EXPECT_TRUE(cellar.Accumulates());
    EXPECT_FALSE(cellar.IsEarly());
}
