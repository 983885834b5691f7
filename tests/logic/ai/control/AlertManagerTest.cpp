// The alert managers: what the knowledge of a character makes of its alert
// state, how long each kind holds a state and what it falls back to, the
// voices of the changes, the child's own judgement and the reach within
// which a character takes on an enemy.
#include "AITestSupport.h"

#include "../../tactical/ShotTestSupport.h"

#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/AlertManager.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacterInventory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace AITest;
using TacticalTest::CTacticalLevel;

namespace {

// Role numbers as CreateAlertManager takes them. Several roles share a kind of manager: 1, 2 and 3
// all get the defender's, 5 and 6 the civilian's, so the tables below also use a bare 3 or 5 where
// one of those kinds is wanted.
constexpr int32_t kRoleAttacker = 0;
constexpr int32_t kRoleDefender = 1;
constexpr int32_t kRoleWanderer = 4;
constexpr int32_t kRoleChild = 7;
constexpr int16_t kKnife = 992;
constexpr int32_t kOther = 900;  // a character nobody placed

// One AI character stands on the floor, and its brain info and knowledge are the input of every
// test on this fixture. The managers under test are made separately with CreateAlertManager and
// handed that info, so the role of the manager decides the outcome and not the role the character
// was placed with. Tests write knowledge entries by hand, then either ask for a single judgement
// or call Update and read the state.
class AlertManagerTest : public ::testing::Test {
protected:
    AlertManagerTest()
        : control(ai.AddAI("guard", FACTION_ARMY, CTacticalLevel::Floor(0.0f, 0.0f), kRoleWanderer))
    {
        ShotTest::RegisterWeapons(ai.level.characters.table);
        // The knife shares the table with the shooting tests' weapons, so its id must stay
        // different from theirs.
        RegisterKnife(ai.level.characters.table, kKnife);
    }

    CBrainInfo& info() { return control.GetBrain()->GetInfo(); }
    CKnowledgeAI& knowledge() { return control.GetKnowledge(); }
    CPlayer& self() { return control.GetPlayer(); }
    // A point this far from where the character stands, along +x.
    CMatVector3 Away(float distance)
    {
        // Only x changes, so the distance between the two points is the given number with no
        // height difference mixed in. The character's position is read at the time of the call.
        const CMatVector3& from = self().GetGroundPosition();
        return CMatVector3(from.x + distance, from.y, from.z);
    }

    // Overwrites the weapon slot directly with a single item and loads no ammunition. That is
    // enough here, since the reach expected of a weapon does not wait for a filled magazine.
    void Hold(int16_t weapon)
    {
        *self().GetCharacter().GetInventory().GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) =
            CItemStack(weapon, 1, 100, 0);
    }

    // Hides the AITest::Known of the support header inside the fixture. The defaults describe a
    // calm character seen by the guard itself half a second ago, which is recent enough to count.
    // Every entry carries the id kOther, so entries in one list differ only in what they say.
    CKnowledgePlayer Known(int32_t faction, float certainty, float distance, bool ownSighting = true,
                           int32_t alertState = ALERT_UNALERTED, float age = 0.5f)
    {
        CKnowledgePlayer entry;
        entry.pose = SPlayerState(kOther, Away(distance), CMatVector3(-1.0f, 0.0f, 0.0f), CPlayer::STANCE_STANDING);
        // A report from someone else is marked by an observer id that is not the guard's own, here
        // 901.
        entry.observerId = ownSighting ? self().GetId() : kOther + 1;
        entry.faction = faction;
        entry.certainty = certainty;
        // Derived from the certainty, so that a row cannot claim a vague noise as a sighting or
        // the reverse.
        entry.heardOnly = certainty > KNOWLEDGE_SEEN_CERTAINTY ? 0 : 1;
        entry.alertState = alertState;
        entry.age = age;
        return entry;
    }

    // Must be declared before control: members are built in this order, and control is bound to a
    // character that ai creates.
    CAILevel ai;
    CPlayerControlAI& control;
};

// Which state the evaluation gives for each known character, judged by the
// manager every role but the child gets and by the child's.
TEST_F(AlertManagerTest, KnownPlayersGiveTheirStates)
{
    struct SCase {
        const char* name;
        CKnowledgePlayer known;
        int32_t expected;
        int32_t childExpected;
    };
    // The flags are not a parameter of Known, so these two are prepared ahead. Without their flag
    // they would give 11 and 6, as any certain enemy at 50 does.
    CKnowledgePlayer dead = Known(FACTION_MERCENARIES, 100.0f, 50.0f);
    dead.flags = KNOWLEDGE_FLAG_DEAD;
    CKnowledgePlayer dying = Known(FACTION_MERCENARIES, 100.0f, 50.0f);
    dying.flags = KNOWLEDGE_FLAG_DYING;
    // For the adult, certainty below 20 gives 2, below 40 gives 3, and from 40 the enemy is taken
    // on: 11 when seen by itself, 8 when reported, 9 when out of reach. The distance 251 lies just
    // beyond the 250 of an unarmed character. The child is still at 3 with 98.9, and at 100 it
    // gives 6 for a mercenary nearer than 150 and 1 from there on.
    const SCase cases[] = {
        {"a second old", Known(FACTION_MERCENARIES, 100.0f, 50.0f, true, 1, 1.0f), 1, 1},
        {"just under a second old", Known(FACTION_MERCENARIES, 100.0f, 50.0f, true, 1, 0.99f), 11, 6},
        {"dead", dead, 1, 1},
        {"dying", dying, 1, 1},
        {"heard at 19.9", Known(FACTION_MERCENARIES, 19.9f, 50.0f), 2, 2},
        {"noticed at 20", Known(FACTION_MERCENARIES, 20.0f, 50.0f), 3, 2},
        {"noticed at 39.9", Known(FACTION_MERCENARIES, 39.9f, 50.0f), 3, 3},
        {"seen by itself in range", Known(FACTION_MERCENARIES, 40.0f, 50.0f), 11, 3},
        {"reported in range", Known(FACTION_MERCENARIES, 40.0f, 50.0f, false), 8, 3},
        {"out of range", Known(FACTION_MERCENARIES, 100.0f, 251.0f), 9, 1},
        {"child sure at 98.9", Known(FACTION_MERCENARIES, 98.9f, 50.0f), 11, 3},
        {"militia in range", Known(FACTION_MILITIA, 100.0f, 50.0f), 11, 1},
        {"militia in a fight out of range", Known(FACTION_MILITIA, 100.0f, 251.0f, true, 11), 9, 7},
        {"mercenary at 149.9", Known(FACTION_MERCENARIES, 100.0f, 149.9f), 11, 6},
        {"mercenary at 150", Known(FACTION_MERCENARIES, 100.0f, 150.0f), 11, 1},
        {"ally in a fight", Known(FACTION_ARMY, 100.0f, 50.0f, true, 11), 7, 7},
        {"ally following a call", Known(FACTION_ARMY, 100.0f, 50.0f, true, 10), 1, 1},
        {"neutral in a fight", Known(FACTION_NEUTRAL, 100.0f, 50.0f, true, 11), 7, 7},
    };
    const std::unique_ptr<CAlertManager> defender = CreateAlertManager(kRoleDefender);
    const std::unique_ptr<CAlertManager> child = CreateAlertManager(kRoleChild);
    for (const SCase& c : cases) {
        // Both managers judge the same entry with the same info, so a difference between the two
        // columns comes from the manager alone.
        EXPECT_EQ(defender->EvaluateKnownPlayer(info(), c.known), c.expected) << c.name;
        EXPECT_EQ(child->EvaluateKnownPlayer(info(), c.known), c.childExpected) << c.name;
    }
}

TEST_F(AlertManagerTest, AChildSeesAMercenaryOfAnySideAsOneToBegFrom)
{
    // A neutral child: the mercenaries are no enemies, only near or far.
    self().GetCharacter().SetFaction(FACTION_NEUTRAL);
    const std::unique_ptr<CAlertManager> child = CreateAlertManager(kRoleChild);
    struct SCase {
        float certainty;
        float distance;
        int32_t expected;
    };
    // Certainty 10 already gives 6 here, while the hostile mercenary of the table above gave 2 at
    // 19.9. For one who is no enemy only the distance counts, with the same limit of 150.
    for (const SCase& c : {SCase{10.0f, 149.9f, 6}, SCase{100.0f, 149.9f, 6}, SCase{100.0f, 150.0f, 1}}) {
        EXPECT_EQ(child->EvaluateKnownPlayer(info(), Known(FACTION_MERCENARIES, c.certainty, c.distance)),
                  c.expected)
            << c.certainty << " at " << c.distance;
    }
    // Whatever it knows, a child never gets to fighting states.
    knowledge().GetPlayers().push_back(Known(FACTION_ARMY, 100.0f, 10.0f, true, 11));
    knowledge().GetPlayers().push_back(Known(FACTION_MERCENARIES, 100.0f, 20.0f));
    // The fighting soldier has to outrank the mercenary at 20, who alone would give 6, and the
    // calm militia member reported at 30 must not raise the state to a fight.
    knowledge().GetPlayers().push_back(Known(FACTION_MILITIA, 100.0f, 30.0f, false));
    // A single Update takes the child from unalerted straight to the highest state its knowledge
    // proposes, with no steps between.
    child->Update(info(), 0.5f);
    EXPECT_EQ(child->GetState(), ALERT_NEAR_COMBAT);
}

TEST_F(AlertManagerTest, NoisesOfFightingAndMines)
{
    // A rifle of reach 10 with Perception 0: the sight of 50 bounds it.
    Hold(ShotTest::kRifle);
    self().GetCharacter().SetAttribute(CWorldCharacter::ATTRIBUTE_PERCEPTION, 0);
    // The rows below rest on this reach: the thrower at 30 is inside it and the one at 80 outside.
    // If it changed, they would fail for a reason that has nothing to do with noises.
    ASSERT_FLOAT_EQ(CAlertManager::GetEngagementRange(info()), 50.0f);
    const int32_t near = ai.AddCharacter("near", FACTION_MERCENARIES, CTacticalLevel::Floor(30.0f, 0.0f)).GetId();
    const int32_t far = ai.AddCharacter("far", FACTION_MERCENARIES, CTacticalLevel::Floor(0.0f, 80.0f)).GetId();
    struct SCase {
        const char* name;
        int32_t type;
        float age;
        float distance;
        int32_t owner;
        int32_t faction;
        int32_t expected;
    };
    // Two distances are at work. The item's own decides whether a grenade concerns the guard: at
    // 39 it does, at 41 it is only fighting nearby, 7. The owner's position in the level then
    // chooses between 8 within reach and 9 beyond, and an owner who cannot be found leaves 7.
    // Noises count for less than a second, whereas a mine still counts after five and is judged by
    // its faction.
    const SCase cases[] = {
        {"grenade, thrower within reach", COMBAT_ITEM_GRENADE, 0.9f, 39.0f, near, 0, 8},
        {"grenade, thrower beyond reach", COMBAT_ITEM_GRENADE, 0.9f, 39.0f, far, 0, 9},
        {"grenade 41 away", COMBAT_ITEM_GRENADE, 0.9f, 41.0f, near, 0, 7},
        {"grenade of nobody in the level", COMBAT_ITEM_GRENADE, 0.9f, 39.0f, kOther, 0, 7},
        {"grenade a second old", COMBAT_ITEM_GRENADE, 1.0f, 39.0f, near, 0, 1},
        {"shot impact", COMBAT_ITEM_BULLET_IMPACT, 0.1f, 10.0f, far, 0, 9},
        {"explosion far off", COMBAT_ITEM_EXPLOSION, 0.1f, 90.0f, near, 0, 7},
        {"gas", COMBAT_ITEM_GAS, 0.1f, 10.0f, near, 0, 8},
        {"door", COMBAT_ITEM_DOOR, 0.1f, 10.0f, near, 0, 1},
        {"hostile mine", COMBAT_ITEM_MINE, 5.0f, 10.0f, near, FACTION_MERCENARIES, 3},
        {"mine of nobody", COMBAT_ITEM_MINE, 5.0f, 10.0f, -1, KNOWLEDGE_NO_FACTION, 3},
        {"allied mine", COMBAT_ITEM_MINE, 5.0f, 10.0f, -1, FACTION_ARMY, 1},
        {"no item", KNOWLEDGE_NO_ITEM, 0.1f, 10.0f, near, 0, 1},
    };
    const std::unique_ptr<CAlertManager> manager = CreateAlertManager(kRoleAttacker);
    for (const SCase& c : cases) {
        CKnowledgeItem item;
        item.type = c.type;
        item.age = c.age;
        // Places the item along x; the owners keep the places they were given above, so the two
        // distances vary independently.
        item.position = Away(c.distance);
        item.itemOwnerId = c.owner;
        item.itemFaction = c.faction;
        EXPECT_EQ(manager->EvaluateKnownItem(info(), item), c.expected) << c.name;
    }
}

TEST_F(AlertManagerTest, EngagementRangeIsTheFirearmsReachWithinSight)
{
    struct SCase {
        int16_t weapon;  // -1 none
        int32_t perception;
        float range;
    };
    // The rows where sight is the limit fit 50 + 3.5 x Perception: 190 at 40, 330 at 80, 400 at
    // 100. At 60 that would be 260, so the rifle's own 200 is the shorter and wins. A knife or an
    // empty hand gives 250.
    const SCase cases[] = {
        {ShotTest::kRifle, 60, 200.0f},       {ShotTest::kRifle, 40, 190.0f}, {ShotTest::kRangeRifle, 80, 330.0f},
        {ShotTest::kRangeRifle, 100, 400.0f}, {kKnife, 60, 250.0f},           {-1, 60, 250.0f},
    };
    // Each row sets both the weapon slot and Perception, writing an empty stack for no weapon, so
    // nothing carries over from the row before.
    for (const SCase& c : cases) {
        *self().GetCharacter().GetInventory().GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) =
            c.weapon >= 0 ? CItemStack(c.weapon, 1, 100, 0) : CItemStack();
        self().GetCharacter().SetAttribute(CWorldCharacter::ATTRIBUTE_PERCEPTION, c.perception);
        EXPECT_FLOAT_EQ(CAlertManager::GetEngagementRange(info()), c.range) << c.weapon << " " << c.perception;
        // One unit to either side of the range, which leaves the exact limit untested and keeps
        // rounding out of the result.
        EXPECT_TRUE(CAlertManager::IsWithinEngagementRange(info(), Away(c.range - 1.0f))) << c.weapon;
        EXPECT_FALSE(CAlertManager::IsWithinEngagementRange(info(), Away(c.range + 1.0f))) << c.weapon;
    }
}

TEST_F(AlertManagerTest, RecentAgesProposeTheirStates)
{
    // 0-11 by item type, 12-23 by an ally's alert state, 24 a fallen ally.
    const int32_t proposed[KNOWLEDGE_CATEGORY_COUNT] = {3, 1, 3, 3, 3, 3, 3, 1, 3, 1, 1, 1, 1,
                                                        1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1, 5};
    const std::unique_ptr<CAlertManager> manager = CreateAlertManager(kRoleWanderer);
    for (int32_t category = 0; category < KNOWLEDGE_CATEGORY_COUNT; ++category) {
        // An age counts below 1.5, so 1.4 is the last to propose a state and 1.5 already gives 1.
        // Category 16, an ally in alert state 4, thus gives 4, 4, 4 and 1.
        for (const float age : {0.0f, 1.0f, 1.4f, 1.5f}) {
            knowledge().SetCategoryAge(category, age);
            EXPECT_EQ(manager->EvaluateKnowledge(info()), age < 1.5f ? proposed[category] : 1)
                << category << " at " << age;
        }
        // Puts the category back to the age limit, so that each category is judged with the others
        // silent.
        knowledge().SetCategoryAge(category, KNOWLEDGE_AGE_LIMIT);
    }
    // The largest proposal wins, with the known characters and items.
    knowledge().SetCategoryAge(0, 1.4f);
    // Category 0 proposes 3 and the fallen ally 5. The enemy heard at certainty 10 adds only a 2
    // and changes nothing; the one at 300, beyond the unarmed reach, adds a 9 and wins.
    knowledge().SetCategoryAge(KNOWLEDGE_CATEGORY_FALLEN, 1.0f);
    EXPECT_EQ(manager->EvaluateKnowledge(info()), 5);
    knowledge().GetPlayers().push_back(Known(FACTION_MERCENARIES, 10.0f, 50.0f));
    EXPECT_EQ(manager->EvaluateKnowledge(info()), 5);
    knowledge().GetPlayers().push_back(Known(FACTION_MERCENARIES, 100.0f, 300.0f));
    EXPECT_EQ(manager->EvaluateKnowledge(info()), 9);
}

// A state reached and then left alone, thought about every half second.
TEST_F(AlertManagerTest, StatesAreHeldThenFallBackOneStepAtATime)
{
    struct SChange {
        float time;
        int32_t state;
        bool operator==(const SChange&) const = default;
    };
    struct SCase {
        const char* name;
        int32_t role;
        int32_t start;
        float seconds;
        std::vector<SChange> changes;
    };
    // A state falls back on the first step after its hold time has been exceeded, not on the step
    // that reaches it. Role 3 holds state 2 for 7.5 seconds, so it is still there at 7.5 and drops
    // at 8.0. The clock restarts with each state: the civilian leaves 9 at 10.5 and 3 at 16.0,
    // which is 5.5 later. The defender comes to rest at 4 and stays there to the end.
    const SCase cases[] = {
        {"attacker at 11", kRoleAttacker, 11, 1000.0f, {{4.5f, 3}, {10.0f, 1}}},
        {"defender at 11", kRoleDefender, 11, 1000.0f, {{4.5f, 4}}},
        {"attacker at 4", kRoleAttacker, 4, 100.0f, {{0.5f, 1}}},
        {"wanderer at 4", kRoleWanderer, 4, 100.0f, {{50.5f, 1}}},
        {"civilian at 9", 5, 9, 100.0f, {{10.5f, 3}, {16.0f, 1}}},
        {"child at 6", kRoleChild, 6, 100.0f, {{5.5f, 3}, {16.0f, 1}}},
        {"defender at 2", 3, 2, 100.0f, {{8.0f, 1}}},
        {"unalerted", kRoleAttacker, 1, 1000.0f, {}},
    };
    for (const SCase& c : cases) {
        const std::unique_ptr<CAlertManager> manager = CreateAlertManager(c.role);
        // Puts the manager into the state directly. The knowledge is empty, so only the hold time
        // keeps it there.
        manager->SetState(c.start, info());
        std::vector<SChange> changes;
        // Counting whole steps and multiplying by 0.5 keeps the times exact even over 1000
        // seconds, where a sum of inexact steps could drift.
        for (int32_t step = 1; 0.5f * float(step) <= c.seconds; ++step) {
            const int32_t before = manager->GetState();
            manager->Update(info(), 0.5f);
            if (manager->GetState() != before)
                changes.push_back({0.5f * float(step), manager->GetState()});
        }
        EXPECT_EQ(changes.size(), c.changes.size()) << c.name;
        // A wrong number of changes does not end the test, so the loop stops at the shorter list
        // and still shows which changes differ.
        for (size_t i = 0; i < std::min(changes.size(), c.changes.size()); ++i) {
            EXPECT_FLOAT_EQ(changes[i].time, c.changes[i].time) << c.name << " change " << i;
            EXPECT_EQ(changes[i].state, c.changes[i].state) << c.name << " change " << i;
        }
        // The character's own alert level has to follow its manager, both after SetState and after
        // each fall back.
        EXPECT_EQ(self().GetAlertLevel(), manager->GetState()) << c.name;
    }
}

TEST_F(AlertManagerTest, AStimulusReturningWithinTheHoldTimeKeepsTheState)
{
    struct SCase {
        float period;
        bool kept;
    };
    // A sighting is fresh for under a second, so only the updates at 0 and 0.5 see it. With 3.9
    // the next fresh one comes at 4.0, before the attacker's state 11 runs out. With 5.1 it comes
    // at 5.5, while the state, last renewed at 0.5, runs out 4.5 seconds later at 5.0.
    for (const SCase& c : {SCase{3.9f, true}, SCase{5.1f, false}}) {
        knowledge().GetPlayers().clear();
        knowledge().GetPlayers().push_back(Known(FACTION_MERCENARIES, 100.0f, 50.0f, true, 1, 0.0f));
        const std::unique_ptr<CAlertManager> manager = CreateAlertManager(kRoleAttacker);
        manager->Update(info(), 0.5f);
        ASSERT_EQ(manager->GetState(), ALERT_ENEMY_CONTACT);
        bool stayed = true;
        for (int32_t step = 1; step <= 120; ++step) {
            const double now = 0.5 * step;
            // Seen again at every multiple of the period, aged since.
            const double seen = std::floor(now / c.period) * c.period;
            // The age is set by hand at each step, since no level time runs here.
            knowledge().GetPlayers().back().age = float(now - seen);
            manager->Update(info(), 0.5f);
            // Remembers any drop. Looking only at the final state would miss one, because the next
            // sighting brings the manager back to 11.
            stayed = stayed && manager->GetState() == ALERT_ENEMY_CONTACT;
        }
        EXPECT_EQ(stayed, c.kept) << c.period;
    }
}

TEST_F(AlertManagerTest, ChangesCallOutAndStayingIsQuiet)
{
    const std::unique_ptr<CAlertManager> manager = CreateAlertManager(kRoleWanderer);
    struct SStep {
        const char* name;
        std::vector<CKnowledgePlayer> known;
        float dt;
        int32_t state;
        std::vector<int32_t> events;
    };
    // The steps run on one manager, so their order matters and the times add up: state 11 is held
    // after 2.5 quiet seconds and gone after 3.5, state 3 is held after 9.5 and gone after 10.5.
    // Entering 2, 9, 11 and finally 1 each posts one event; the drop from 11 to 3 is silent.
    const std::vector<SStep> steps = {
        {"heard", {Known(FACTION_MERCENARIES, 10.0f, 50.0f)}, 0.5f, 2, {71}},
        {"still heard", {Known(FACTION_MERCENARIES, 10.0f, 50.0f)}, 0.5f, 2, {}},
        {"reported far off", {Known(FACTION_MERCENARIES, 100.0f, 300.0f, false)}, 0.5f, 9, {74}},
        {"seen near", {Known(FACTION_MERCENARIES, 100.0f, 50.0f)}, 0.5f, 11, {72}},
        {"gone, held", {}, 2.5f, 11, {}},
        {"gone, to 3", {}, 1.0f, 3, {}},
        {"quiet, held", {}, 9.5f, 3, {}},
        {"quiet, to 1", {}, 1.0f, 1, {73}},
        {"quiet, staying", {}, 1.0f, 1, {}},
    };
    for (const SStep& step : steps) {
        // Replaces the whole list, so an empty one means that the guard knows of nobody any more.
        knowledge().GetPlayers() = step.known;
        // Posted events stay pending through the whole test, so only those behind the earlier
        // count belong to this step.
        const size_t before = PostedEvents(self()).size();
        manager->Update(info(), step.dt);
        EXPECT_EQ(manager->GetState(), step.state) << step.name;
        const std::vector<int32_t> events = PostedEvents(self());
        EXPECT_EQ(std::vector<int32_t>(events.begin() + std::ptrdiff_t(before), events.end()), step.events)
            << step.name;
    }
}

TEST(AlertManagerFactoryTest, EachRoleGetsItsKind)
{
    struct SCase {
        int32_t role;
        // Held by pointer because a std::type_info cannot be copied.
        const std::type_info* kind;
        float heardHold;  // state 2
        float farHold;    // state 9
    };
    // The two hold times tell the kinds apart by their data as well: far-off contact is held for 5
    // seconds by an attacker but 60 by a defender.
    const SCase cases[] = {
        {0, &typeid(CAlertManagerBuildingAttacker), 5.0f, 5.0f},
        {1, &typeid(CAlertManagerBuildingDefender), 7.5f, 60.0f},
        {2, &typeid(CAlertManagerBuildingDefender), 7.5f, 60.0f},
        {3, &typeid(CAlertManagerBuildingDefender), 7.5f, 60.0f},
        {4, &typeid(CAlertManagerWanderer), 5.0f, 40.0f},
        {5, &typeid(CAlertManagerCivilian), 3.0f, 10.0f},
        {6, &typeid(CAlertManagerCivilian), 3.0f, 10.0f},
        {7, &typeid(CAlertManagerChild), 4.0f, 40.0f},
    };
    for (const SCase& c : cases) {
        const std::unique_ptr<CAlertManager> manager = CreateAlertManager(c.role);
        ASSERT_NE(manager, nullptr) << c.role;
        // typeid gives the actual class only for an object of a polymorphic type, not for a
        // pointer to it. The reference names that object without a call inside typeid.
        const CAlertManager& made = *manager;
        EXPECT_EQ(typeid(made), *c.kind) << c.role;
        EXPECT_EQ(manager->GetState(), ALERT_UNALERTED);
        EXPECT_FLOAT_EQ(manager->GetStateEntry(2).holdTime, c.heardHold) << c.role;
        EXPECT_FLOAT_EQ(manager->GetStateEntry(9).holdTime, c.farHold) << c.role;
    }
    // Roles outside 0 to 7 get no manager at all, so a caller with an unchecked role has to test
    // for null.
    EXPECT_EQ(CreateAlertManager(8), nullptr);
    EXPECT_EQ(CreateAlertManager(-1), nullptr);
    // Outside the table a state reads as Invalid.
    const std::unique_ptr<CAlertManager> manager = CreateAlertManager(1);
    // 12 is the first index past the last state and -1 lies before the first; both read as an
    // entry with no hold time that falls back to 0, instead of reaching outside the table.
    EXPECT_EQ(manager->GetStateEntry(12).fallBack, 0);
    EXPECT_FLOAT_EQ(manager->GetStateEntry(-1).holdTime, 0.0f);
}

}  // namespace
