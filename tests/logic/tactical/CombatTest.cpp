// The combat: its update order, the item sweep, the quiet timer, dropped
// items, linked items, and the lookups and radius queries over its players.
#include "TacticalTestSupport.h"

#include "logic/ai/KnowledgeHuman.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "navigation/NavMoveEntities.h"

#include <gtest/gtest.h>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;
using TacticalTest::CTestItem;

namespace {

// Two different item templates, so a pile that receives both ends up with two slots.
const std::vector<CItemStack> kRifle{CItemStack(LogicTest::kRifle, 1, 50, 0)};
const std::vector<CItemStack> kAmmo{CItemStack(LogicTest::kRifleAmmo, 10, 0, 0)};

// An observation of the character by the observer, made at the place.
CKnowledgePlayer Sighting(int32_t observed, int32_t observer, float certainty, const CMatVector3& at, int32_t faction)
{
    CKnowledgePlayer entry;
    // The pose describes the observed character, and the observer is kept apart in observerId.
    // Neither id has to belong to a player, which lets a test name an unknown observer.
    entry.pose = SPlayerState(observed, at, CMatVector3(), 0);
    entry.observerId = observer;
    entry.certainty = certainty;
    // Just 99 still counts as heard and only a value above it as seen, the same limit the sighting
    // tests probe with 99.0 and 99.5.
    entry.heardOnly = certainty > 99.0f ? 0 : 1;
    entry.age = 0.0f;
    entry.faction = faction;
    return entry;
}

// Runs updates of dt and returns the tick (1-based) at which the listener
// first heard the call, or 0.
int32_t TickOfCall(CTacticalLevel& level, float dt, int32_t ticks, const std::string& call)
{
    for (int32_t tick = 1; tick <= ticks; ++tick) {
        // Clearing before each update ties the answer to a single tick. It also throws away what
        // was recorded earlier, so after the return the listener holds the calls of the last
        // update only.
        level.listener->calls.clear();
        level.combat->Update(dt);
        if (!level.listener->Calls(call).empty())
            return tick;
    }
    return 0;
}

}  // namespace

TEST(CombatQuietTimer, NewLevelStartsOutOfCombatAndStaysSoWhenNothingHappens)
{
    CTacticalLevel level;
    // Slightly more than the 3 seconds after which combat ends. A new level is therefore already
    // out of combat and its first quiet update has no end of combat to report.
    EXPECT_FLOAT_EQ(level.combat->GetQuietTime(), 3.001f);
    EXPECT_TRUE(level.combat->IsOutOfCombat());
    level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    // Five seconds in all, so the 3 second limit is passed once more without anything being told.
    for (int32_t i = 0; i < 10; ++i)
        level.combat->Update(0.5f);
    EXPECT_TRUE(level.combat->IsOutOfCombat());
    EXPECT_TRUE(level.listener->Calls("combat").empty());
}

TEST(CombatQuietTimer, GrenadeKeepsTheLevelBusyAndCombatEndsThreeSecondsAfter)
{
    CTacticalLevel level;
    CTestItem& grenade = CTestItem::Create(*level.combat, COMBAT_ITEM_GRENADE, CTacticalLevel::Floor(0, 0));
    // The hook's result decides whether the item stays: true for the updates 1 to 4, false in the
    // fifth, which makes the sweep remove the grenade.
    int32_t updates = 0;
    // Present for four sweeps, gone in the fifth.
    grenade.hook = [&](CTestItem&) { return ++updates < 5; };

    EXPECT_EQ(TickOfCall(level, 0.5f, 1, "combat started"), 1);
    // While the grenade is there, each update sets the quiet time back to 0 instead of adding to
    // it.
    for (int32_t tick = 2; tick <= 4; ++tick) {
        level.combat->Update(0.5f);
        EXPECT_FALSE(level.combat->IsOutOfCombat()) << tick;
        EXPECT_FLOAT_EQ(level.combat->GetQuietTime(), 0.0f);
    }
    // The fifth sweep removes it; from there the quiet time grows by 0.5 a
    // tick and reaches 3.0 on the sixth quiet tick.
    EXPECT_EQ(TickOfCall(level, 0.5f, 10, "combat ended"), 6);
    EXPECT_TRUE(level.combat->IsOutOfCombat());
    // The helper empties the log before every update, so this covers the tick that ended the
    // combat: it must not report a start as well.
    EXPECT_EQ(level.listener->Calls("combat started").size(), 0u);
}

// The flag given to the level wins over the things that would start combat elsewhere: a grenade,
// an enemy at a high alert level and a reset of the quiet timer.
TEST(CombatQuietTimer, AlwaysQuietLevelNeverEntersCombat)
{
    CTacticalLevel level(true);
    CTestItem::Create(*level.combat, COMBAT_ITEM_GRENADE, CTacticalLevel::Floor(0, 0));
    CPlayer& enemy = level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(10, 0));
    enemy.SetAlertLevel(11);
    level.combat->ResetQuietTimer();
    // Eight updates of 0.5 make 4 seconds, with the state checked after each, so that even a short
    // spell of combat would be noticed.
    for (int32_t i = 0; i < 8; ++i) {
        level.combat->Update(0.5f);
        EXPECT_TRUE(level.combat->IsOutOfCombat());
    }
    EXPECT_TRUE(level.listener->Calls("combat").empty());
}

// The reset puts the level into combat between two updates. The next update finds it already in
// combat and sees no change to tell; only the way out is a change that happens within an update.
TEST(CombatQuietTimer, ResetBetweenUpdatesStartsCombatSilentlyAndEndsItAudibly)
{
    CTacticalLevel level;
    level.combat->ResetQuietTimer();
    EXPECT_FALSE(level.combat->IsOutOfCombat());
    // Two seconds of quiet are not enough to end the combat. The third second, run by the helper
    // below, reaches 3.0, which is why the call is expected at its first tick.
    level.combat->Update(1.0f);
    level.combat->Update(1.0f);
    EXPECT_TRUE(level.listener->Calls("combat").empty());
    EXPECT_EQ(TickOfCall(level, 1.0f, 3, "combat ended"), 1);
}

// Each row sets up a level of its own and runs one update. An enemy counts from alert 5 upwards,
// militia and neutrals do not count even at 11, and among the items the missile keeps the level
// busy while the mine and the explosion do not.
TEST(CombatQuietTimer, WhatKeepsALevelBusy)
{
    struct SCase {
        const char* name;
        std::function<void(CTacticalLevel&)> setup;
        bool busy;
    };
    const SCase cases[] = {
        {"nothing", [](CTacticalLevel&) {}, false},
        {"enemy at alert 5",
         [](CTacticalLevel& l) { l.AddPlayer("S", FACTION_ARMY, CTacticalLevel::Floor(0, 0)).SetAlertLevel(5); },
         true},
        {"enemy at alert 4",
         [](CTacticalLevel& l) { l.AddPlayer("S", FACTION_ARMY, CTacticalLevel::Floor(0, 0)).SetAlertLevel(4); },
         false},
        {"faction 4 enemy at alert 8",
         [](CTacticalLevel& l) { l.AddPlayer("S", 4, CTacticalLevel::Floor(0, 0)).SetAlertLevel(8); }, true},
        {"alerted militia", [](CTacticalLevel& l) {
             l.AddPlayer("M", FACTION_MILITIA, CTacticalLevel::Floor(0, 0)).SetAlertLevel(11);
         }, false},
        {"alerted neutral", [](CTacticalLevel& l) {
             l.AddPlayer("N", FACTION_NEUTRAL, CTacticalLevel::Floor(0, 0)).SetAlertLevel(11);
         }, false},
        {"alerted enemy whose alive bit is clear",
         [](CTacticalLevel& l) {
             CPlayer& p = l.AddPlayer("S", FACTION_ARMY, CTacticalLevel::Floor(0, 0));
             p.SetAlertLevel(11);
             // The character itself is not flagged dead; the player's cleared state flags are
             // enough to leave it out.
             p.SetStateFlags(0);
         },
         false},
        {"dying merc",
         [](CTacticalLevel& l) {
             CWorldCharacter& c = l.AddPlayer("M", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0)).GetCharacter();
             // Adds the dying flag to those already set. A dying mercenary keeps the level busy
             // without any enemy around.
             c.SetFlags(c.GetFlags() | CWorldCharacter::FLAG_DYING);
         },
         true},
        {"missile", [](CTacticalLevel& l) { CTestItem::Create(*l.combat, COMBAT_ITEM_MISSILE, {}); }, true},
        {"mine", [](CTacticalLevel& l) { CTestItem::Create(*l.combat, COMBAT_ITEM_MINE, {}); }, false},
        {"explosion", [](CTacticalLevel& l) { CTestItem::Create(*l.combat, COMBAT_ITEM_EXPLOSION, {}); }, false},
        {"tank with a mercenary in sight",
         [](CTacticalLevel& l) {
             // The tank needs a target with a body at a suitable distance. At 150 the mercenary
             // counts, while the same setup at 90 in the next row is too near and leaves the level
             // quiet.
             l.AddPlayerWithBody("M", FACTION_MERCENARIES, CTacticalLevel::Floor(0, -150));
             l.combat->AddVehicle(new CVehicleTank(1, CTacticalLevel::Floor(0, 0), 0.0f));
         },
         true},
        {"tank with a mercenary too close",
         [](CTacticalLevel& l) {
             l.AddPlayerWithBody("M", FACTION_MERCENARIES, CTacticalLevel::Floor(0, -90));
             l.combat->AddVehicle(new CVehicleTank(1, CTacticalLevel::Floor(0, 0), 0.0f));
         },
         false},
        {"idle tank", [](CTacticalLevel& l) { l.combat->AddVehicle(new CVehicleTank(1, {}, 0.0f)); }, false},
    };
    for (const SCase& c : cases) {
        CTacticalLevel level;
        c.setup(level);
        // A level starts with a quiet time of 3.001, so a single update shows the result: it stays
        // out of combat unless that update found a reason to be busy.
        level.combat->Update(0.25f);
        EXPECT_EQ(!level.combat->IsOutOfCombat(), c.busy) << c.name;
        // The start of combat must be told exactly once in a busy level and not at all in a quiet
        // one.
        EXPECT_EQ(level.listener->Calls("combat started").size(), c.busy ? 1u : 0u) << c.name;
    }
}

// The sweep goes through the items by rising id. An item created on the way gets the next higher
// id, so the same sweep still reaches it, and the sweep has to cope with the collection growing
// while it runs.
TEST(CombatItemSweep, RunsInIdOrderAndUpdatesItemsCreatedDuringTheSweep)
{
    CTacticalLevel level;
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 3; ++i)
        CTestItem::Create(*level.combat, COMBAT_ITEM_BULLET_IMPACT, CTacticalLevel::Floor(float(i), 0)).log = &order;
    auto& middle = static_cast<CTestItem&>(*level.combat->FindCombatItem(1));
    // The middle item creates a new one and then returns false, so one update both adds and
    // removes an item at the point the sweep has reached.
    middle.hook = [&](CTestItem& self) {
        CTestItem::Create(self.GetCombat(), COMBAT_ITEM_BULLET_IMPACT, CTacticalLevel::Floor(5, 5)).log = &order;
        return false;
    };
    level.listener->calls.clear();
    level.combat->Update(0.1f);

    // Item 3 was born during the update of item 1 and yet has its first update in the same sweep,
    // after item 2.
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3}));
    // The word present records that the item could still be looked up when the listener was told,
    // so listeners may read it during the call.
    EXPECT_EQ(level.listener->Calls("removed"), (std::vector<std::string>{"removed 1 present"}));
    EXPECT_EQ(level.combat->FindCombatItem(1), nullptr);
    EXPECT_NE(level.combat->FindCombatItem(3), nullptr);
    // Removing item 1 does not free its id: the counter stands at 4 after four creations.
    EXPECT_EQ(level.combat->GetNextItemId(), 4);
}

// An item may remove others and itself from inside its own update. The sweep therefore can't rely
// on the item it had planned to visit next, nor on the present one once its update has returned.
TEST(CombatItemSweep, AnItemThatRemovesALaterOneDuringTheSweepDoesNotBreakIt)
{
    CTacticalLevel level;
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 4; ++i)
        CTestItem::Create(*level.combat, COMBAT_ITEM_BULLET_IMPACT, {}).log = &order;
    // Item 1 takes away item 2 before the sweep gets there and then itself. Its false result asks
    // for a removal that has already happened.
    static_cast<CTestItem&>(*level.combat->FindCombatItem(1)).hook = [](CTestItem& self) {
        self.GetCombat().RemoveCombatItem(2);
        self.GetCombat().RemoveCombatItem(1);  // itself: the sweep must not touch it again
        return false;
    };
    level.combat->Update(0.1f);
    // Item 2 is never updated, and the sweep goes on with item 3 as if nothing had happened.
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 3}));
    // Item 1 shows up once, though it was removed by the call and also returned false.
    EXPECT_EQ(level.listener->Calls("removed"),
              (std::vector<std::string>{"removed 2 present", "removed 1 present"}));
    EXPECT_EQ(level.combat->GetItems().size(), 2u);
}

TEST(CombatItems, ExplicitRemovalIsToldBeforeDeletionAndUnknownIdsAreIgnored)
{
    CTacticalLevel level;
    CTestItem::Create(*level.combat, COMBAT_ITEM_BULLET_IMPACT, {});
    // No item ever had the id 7. The repeated removal of item 0 below is the other unknown id, one
    // that was valid before.
    level.combat->RemoveCombatItem(7);
    level.combat->RemoveCombatItem(0);
    level.combat->RemoveCombatItem(0);
    EXPECT_EQ(level.listener->Calls("removed"), (std::vector<std::string>{"removed 0 present"}));
    EXPECT_EQ(level.combat->FindCombatItem(0), nullptr);
}

// Items are linked when the idLists[0] of their templates share an id other than 0. Once a
// destructible item reaches state 3, the items linked to it are removed; a lower state leaves them
// alone.
TEST(CombatItems, DestroyingAnItemRemovesTheItemsLinkedToItsTemplate)
{
    CTacticalLevel level;
    Logic::CObject doorTemplate;
    doorTemplate.idLists[0] = {0, 21};
    Logic::CObject linked;  // shares 21
    linked.idLists[0] = {21};
    Logic::CObject zeroOnly;  // shares only the 0, which links nothing
    zeroOnly.idLists[0] = {0, 5};
    Logic::CObject other;
    other.idLists[0] = {22};

    // The creations below fix the ids: the door is 0, the linked item 1, the one sharing only the
    // zero 2, the unrelated one 3 and the one without a template 4.
    CCombatItem& door = *CCombatItemDoor::Create(*level.combat, 0, {}, &doorTemplate, 1);
    CTestItem::Create(*level.combat, COMBAT_ITEM_EXPLOSIVES_SPOT, {}, &linked);
    CTestItem::Create(*level.combat, COMBAT_ITEM_CONTAINER, {}, &zeroOnly);
    CTestItem::Create(*level.combat, COMBAT_ITEM_LADDER, {}, &other);
    CTestItem::Create(*level.combat, COMBAT_ITEM_BULLET_IMPACT, {});

    // A change to state 1 does not destroy the door, so all five items remain.
    level.combat->NotifyDestructibleStateChanged(door, 2, 1);
    EXPECT_EQ(level.combat->GetItems().size(), 5u);
    level.listener->calls.clear();
    level.combat->NotifyDestructibleStateChanged(door, 2, 3);
    // Listeners hear of the door's change first and of the removal that follows from it
    // afterwards.
    EXPECT_EQ(level.listener->calls, (std::vector<std::string>{"destructible 0 2>3", "removed 1 present"}));
    EXPECT_EQ(level.combat->FindCombatItem(1), nullptr);
    // The door's own template holds 21 as well, but the door is not removed along with the items
    // linked to it.
    EXPECT_NE(level.combat->FindCombatItem(0), nullptr);
    EXPECT_EQ(level.combat->GetItems().size(), 4u);
}

// DropItems adds to a pile within 10 of the spot or starts a new one. Its third argument decides
// whether the human side knows of the pile, its fourth whether the pile is set to the holding
// state or to state 0.
TEST(CombatDropItems, PilesGrowWithinTenAndNewOnesStartFartherOrBesideACrate)
{
    CTacticalLevel level;
    // Without any stacks no pile is made, whatever the two flags say.
    level.combat->DropItems(CTacticalLevel::Floor(0, 0), {}, true, true);
    EXPECT_TRUE(level.combat->GetItems().empty());

    // Dropped from above: the pile lies on the floor.
    level.combat->DropItems(CMatVector3(0.0f, 20.0f, 0.0f), kRifle, false, true);
    ASSERT_EQ(level.combat->GetItems().size(), 1u);
    auto* pile = static_cast<CCombatItemContainer*>(level.combat->FindCombatItem(0));
    EXPECT_EQ(pile->GetContainerKind(), CCombatItemContainer::KIND_PILE);
    // The drop began at a height of 20, so the height must come from the floor below and not from
    // the position passed in.
    EXPECT_NEAR(pile->GetPosition().y, CPskTestWorld::kFloorHeight, 0.5f);
    EXPECT_EQ(pile->GetState(), CCombatItemContainer::STATE_HOLDING);
    EXPECT_EQ(pile->GetObjectNumber(), -1);
    // The third argument was false: the pile exists, but the human side has to discover it.
    EXPECT_FALSE(level.combat->GetHumanKnowledge().KnowsItem(0));

    // 6 away: the same pile, set back to state 0 (mark-state clear).
    level.combat->DropItems(CTacticalLevel::Floor(6, 0), kAmmo, true, false);
    // The distance of 6 is within 10, so the ammunition goes into the existing pile and no second
    // item appears.
    EXPECT_EQ(level.combat->GetItems().size(), 1u);
    EXPECT_EQ(pile->GetContainer().GetSlots().size(), 2u);
    // The later drop also rewrites the state of a pile that was already holding, so a drop with
    // the flag clear takes the pile back from holding to the initial state.
    EXPECT_EQ(pile->GetState(), CCombatItemContainer::STATE_INITIAL);
    // The third argument was true this time, and the knowledge is about the old pile, since that
    // is where the items went.
    EXPECT_TRUE(level.combat->GetHumanKnowledge().KnowsItem(0));

    // 12 away: a new pile; with mark-state clear it keeps state 0.
    level.combat->DropItems(CTacticalLevel::Floor(-12, 0), kAmmo, false, false);
    ASSERT_EQ(level.combat->GetItems().size(), 2u);
    EXPECT_EQ(level.combat->FindCombatItem(1)->GetState(), CCombatItemContainer::STATE_INITIAL);

    // Beside a crate: a new pile, the crate untouched.
    CCombatItemContainer* crate = CCombatItemContainer::Create(*level.combat, CTacticalLevel::Floor(50, 50),
                                                               CCombatItemContainer::KIND_FRONT, {}, false, 2, 7,
                                                               -1, nullptr);
    // No time passes, but the crate gets an update before the next drop.
    level.combat->Update(0.0f);
    level.combat->DropItems(CTacticalLevel::Floor(52, 50), kRifle, false, true);
    // The crate is only 2 away, but dropped items do not go into it. With two piles, the crate and
    // the new pile there are four items, and the new one has the id 3.
    EXPECT_EQ(level.combat->GetItems().size(), 4u);
    EXPECT_TRUE(crate->GetContainer().IsEmpty());
    EXPECT_EQ(level.combat->FindCombatItem(3)->GetType(), COMBAT_ITEM_CONTAINER);
}

// Both containers check their contents in their own update. An empty pile asks to be removed,
// while a crate stays and only switches between empty and holding.
TEST(CombatDropItems, AnEmptiedPileGoesAtItsNextUpdateAndAnEmptiedCrateTurnsEmpty)
{
    CTacticalLevel level;
    level.combat->DropItems(CTacticalLevel::Floor(0, 0), kRifle, false, true);
    CCombatItemContainer* crate = CCombatItemContainer::Create(*level.combat, CTacticalLevel::Floor(30, 0),
                                                               CCombatItemContainer::KIND_FRONT, kAmmo, false, 0, 7,
                                                               -1, nullptr);
    level.combat->Update(0.1f);
    // The crate was created in state 0 and has contents, so the update leaves its state alone.
    EXPECT_EQ(crate->GetState(), 0);

    auto* pile = static_cast<CCombatItemContainer*>(level.combat->FindCombatItem(0));
    CItemStack taken;
    // Slots are addressed by key and not by index, so the key is taken from the first entry. Each
    // container held a single stack, so taking one slot empties it.
    ASSERT_TRUE(pile->GetContainer().TakeSlot(pile->GetContainer().GetSlots().begin()->first, taken));
    ASSERT_TRUE(crate->GetContainer().TakeSlot(crate->GetContainer().GetSlots().begin()->first, taken));
    level.listener->calls.clear();
    level.combat->Update(0.1f);
    // The pile was removed in the update above, so the pointer to it must not be used from here
    // on.
    EXPECT_EQ(level.combat->FindCombatItem(0), nullptr);
    EXPECT_EQ(level.listener->Calls("removed"), (std::vector<std::string>{"removed 0 present"}));
    EXPECT_EQ(crate->GetState(), CCombatItemContainer::STATE_EMPTY);

    // A crate that has turned empty is not finished: with a stack put back in, the next update
    // sets it to holding again.
    crate->GetContainer().AddStack(CItemStack(LogicTest::kRifle, 1, 50, 0));
    level.combat->Update(0.1f);
    EXPECT_EQ(crate->GetState(), CCombatItemContainer::STATE_HOLDING);
}

// GetInteractionPoints gives pairs of a place to stand and a point to reach for. For a crate with
// a template it finds the front from the template's rotation and yields nothing if nobody can
// stand there. For a pile both points are its own spot.
TEST(CombatContainers, ACrateStandsBeforeItsFrontAndAPileOnItsOwnSpot)
{
    CTacticalLevel level;
    // Uneven half extents so that a mixed-up axis moves the points.
    Logic::CObject ahead;
    ahead.position = CTacticalLevel::Floor(20.0f, 30.0f);
    ahead.extents = CMatVector3(3.0f, 5.0f, 2.0f);
    // A half turn about the vertical axis. Position plus turned extents now is (20 - 3, 30 - 2) =
    // (17, 28), and the standing place moves to the other side, from z = 32 - 6 = 26 to z = 28 + 6
    // = 34.
    Logic::CObject turned = ahead;
    turned.rotation = CMatMatrix33(CMatVector3(-1.0f, 0.0f, 0.0f), CMatVector3(0.0f, 1.0f, 0.0f),
                                   CMatVector3(0.0f, 0.0f, -1.0f));
    Logic::CObject outside = ahead;
    // At 150 there is no navigation mesh, so the crate is there but has no place to stand.
    outside.position = CTacticalLevel::Floor(150.0f, 150.0f);
    const float y = CPskTestWorld::kFloorHeight;

    struct SCase {
        const char* name;
        int32_t kind;
        const Logic::CObject* object;
        CMatVector3 position;
        std::vector<SInteractionSegment> expected;
    };
    // In the crate rows the target lies 5 above the floor, which is the template's extent in y.
    // Four rows expect no segment: two off the mesh, a crate without a template and a container of
    // another kind that has a good template and place.
    const SCase cases[] = {
        {"crate", CCombatItemContainer::KIND_FRONT, &ahead, CTacticalLevel::Floor(23, 32),
         {{CMatVector3(23.0f, y, 26.0f), CMatVector3(23.0f, y + 5.0f, 32.0f)}}},
        {"turned crate", CCombatItemContainer::KIND_FRONT, &turned, CTacticalLevel::Floor(17, 28),
         {{CMatVector3(17.0f, y, 34.0f), CMatVector3(17.0f, y + 5.0f, 28.0f)}}},
        {"crate off the mesh", CCombatItemContainer::KIND_FRONT, &outside, CTacticalLevel::Floor(153, 152), {}},
        {"crate without its record", CCombatItemContainer::KIND_FRONT, nullptr, CTacticalLevel::Floor(0, 40), {}},
        {"other kind", 2, &ahead, CTacticalLevel::Floor(23, 32), {}},
        {"pile", CCombatItemContainer::KIND_PILE, nullptr, CTacticalLevel::Floor(-30, 10),
         {{CTacticalLevel::Floor(-30, 10), CTacticalLevel::Floor(-30, 10)}}},
        {"pile off the mesh", CCombatItemContainer::KIND_PILE, nullptr, CTacticalLevel::Floor(150, 150), {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCombatItemContainer* item =
            CCombatItemContainer::Create(*level.combat, c.position, c.kind, kAmmo, false, 0, 7, -1, c.object);
        std::vector<SInteractionSegment> segments;
        item->GetInteractionPoints(segments);
        // Stops here if the counts differ, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(segments.size(), c.expected.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            // The tolerance is tight in x and z, where a mixed-up axis would show, and wider in y,
            // where the height found may differ a little from the nominal floor.
            EXPECT_NEAR(segments[i].stand.x, c.expected[i].stand.x, 0.01f);
            EXPECT_NEAR(segments[i].stand.y, c.expected[i].stand.y, 0.5f);
            EXPECT_NEAR(segments[i].stand.z, c.expected[i].stand.z, 0.01f);
            EXPECT_NEAR(segments[i].target.x, c.expected[i].target.x, 0.01f);
            EXPECT_NEAR(segments[i].target.y, c.expected[i].target.y, 0.5f);
            EXPECT_NEAR(segments[i].target.z, c.expected[i].target.z, 0.01f);
        }
    }
}

// A capacity of -1 keeps the one that belongs to the container's kind, and any other tested value
// replaces it, 0 included.
TEST(CombatContainers, AGivenCapacityReplacesTheKindsOwnAndTheHumanSideMayLearnOfIt)
{
    CTacticalLevel level;
    // Read from a plain container of the same kind, so the test holds whatever capacity the item
    // table gives it.
    const int32_t own = CContainer(CCombatItemContainer::KIND_FRONT, level.combat->GetItemTable()).GetCapacity();
    // If the kind's own capacity were 0, the row with capacity 0 could not show whether the given
    // value had been used.
    ASSERT_NE(own, 0);
    struct SCase {
        int32_t capacity;
        bool giveKnowledge;
        int32_t expectedCapacity;
    };
    const SCase cases[] = {{-1, false, own}, {0, true, 0}, {own + 7, false, own + 7}};
    for (const SCase& c : cases) {
        CCombatItemContainer* crate =
            CCombatItemContainer::Create(*level.combat, CTacticalLevel::Floor(0, 0), CCombatItemContainer::KIND_FRONT,
                                         {}, c.giveKnowledge, 2, 7, c.capacity, nullptr);
        EXPECT_EQ(crate->GetContainer().GetCapacity(), c.expectedCapacity) << c.capacity;
        // The knowledge flag is false for both crates whose capacity differs from 0, so the
        // knowledge must come from the flag and not from the creation itself.
        EXPECT_EQ(level.combat->GetHumanKnowledge().KnowsItem(crate->GetId()), c.giveKnowledge) << c.capacity;
        // The 2 and the 7 passed to Create are the starting state and the object number, and both
        // must come back unchanged.
        EXPECT_EQ(crate->GetState(), CCombatItemContainer::STATE_EMPTY);
        EXPECT_EQ(crate->GetObjectNumber(), 7);
    }
}

TEST(CombatListeners, RegisteredOnceAndToldInOrder)
{
    CTacticalLevel level;
    // The level's own listener is already registered. A second entry would make each call arrive
    // twice and break the exact list below.
    level.combat->AddListener(level.listener.get());
    TacticalTest::CRecordingListener second;
    level.combat->AddListener(&second);
    CTestItem::Create(*level.combat, COMBAT_ITEM_BULLET_IMPACT, {});
    level.combat->Update(0.1f);
    EXPECT_EQ(level.listener->calls, (std::vector<std::string>{"created 0", "activated 0", "effects 0"}));
    // A listener added later hears the same calls in the same order.
    EXPECT_EQ(second.calls, level.listener->calls);
}

TEST(CombatPlayers, LookupsByIdAndName)
{
    CTacticalLevel level;
    CPlayer& anna = level.AddPlayer("Anna", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    // Differs from the first name in case only. Both can be present, because the lookup by name
    // respects upper and lower case.
    level.AddPlayer("anna", FACTION_ARMY, CTacticalLevel::Floor(5, 0));
    EXPECT_EQ(level.combat->FindPlayer(-1), nullptr);
    EXPECT_EQ(level.combat->FindPlayer(anna.GetId()), &anna);
    EXPECT_EQ(level.combat->FindPlayerByName("Anna"), &anna);
    EXPECT_EQ(level.combat->FindPlayerByName("ANNA"), nullptr);
    // A null player is refused and reported by the result.
    EXPECT_FALSE(level.combat->AddPlayer(nullptr));

    level.combat->GetKilledNames() = {"Boris", "boris", "Bor"};
    // This count ignores case, unlike FindPlayerByName, but it compares whole names: Boris and
    // boris count, Bor does not.
    EXPECT_EQ(level.combat->CountKilledNamed("BORIS"), 2);
    EXPECT_EQ(level.combat->CountKilledNamed("Anna"), 0);

    // Copied beforehand, because the player must not be read after its removal and the id is
    // needed twice.
    const int32_t annaId = anna.GetId();
    level.combat->RemovePlayer(annaId);
    // The second removal finds nobody and is not told to the listeners.
    level.combat->RemovePlayer(annaId);
    EXPECT_EQ(level.listener->Calls("player removed"),
              (std::vector<std::string>{"player removed " + std::to_string(1)}));
    // The player named anna is still there but must not be found in place of Anna.
    EXPECT_EQ(level.combat->FindPlayerByName("Anna"), nullptr);
}

// The lookup by id follows every way a character enters and leaves: a
// removed one is not found, the same character entered again is found as
// its new player, a second entry under a taken id is refused and leaves the
// first one found, and across many entries and removals the lookup agrees
// with the players the combat holds.
TEST(CombatPlayers, LookupByIdFollowsEntriesAndRemovals)
{
    CTacticalLevel level;
    CPlayer& anna = level.AddPlayer("Anna", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    CPlayer& boris = level.AddPlayer("Boris", FACTION_ARMY, CTacticalLevel::Floor(5, 0));
    // The character does not belong to the player that stands for it. Keeping the reference and
    // the id allows it to enter again after its first player has been removed.
    CWorldCharacter& annaCharacter = anna.GetCharacter();
    const int32_t annaId = anna.GetId();

    level.combat->RemovePlayer(annaId);
    EXPECT_EQ(level.combat->FindPlayer(annaId), nullptr);
    // A new player object for the same character carries the same id, so the lookup must return
    // the new object and not the old pointer.
    auto* again = new CPlayer(*level.combat, annaCharacter, CTacticalLevel::Floor(1, 1), 0.0f);
    ASSERT_TRUE(level.combat->AddPlayer(again));
    EXPECT_EQ(level.combat->FindPlayer(annaId), again);

    // The test keeps ownership, since AddPlayer is expected to refuse the twin and a refused
    // player stays with the caller.
    auto twin = std::make_unique<CPlayer>(*level.combat, boris.GetCharacter(), CTacticalLevel::Floor(9, 9), 0.0f);
    EXPECT_FALSE(level.combat->AddPlayer(twin.get()));
    EXPECT_EQ(level.combat->FindPlayer(boris.GetId()), &boris);

    std::vector<int32_t> ids{annaId, boris.GetId()};
    for (int32_t i = 0; i < 40; ++i)
        ids.push_back(level.AddPlayer("Extra" + std::to_string(i), FACTION_ARMY, CTacticalLevel::Floor(0, 0)).GetId());
    // Takes out every third of the 42 ids, 14 in all, beginning with Anna, who has already left
    // and come back once.
    for (size_t i = 0; i < ids.size(); i += 3)
        level.combat->RemovePlayer(ids[i]);
    for (const int32_t id : ids) {
        // The players held by the combat are the reference. A removed id is missing there, so the
        // lookup must give null for it, and the remaining ids must give the very same object.
        const auto held = level.combat->GetPlayers().find(id);
        const CPlayer* expected = held == level.combat->GetPlayers().end() ? nullptr : held->second;
        EXPECT_EQ(level.combat->FindPlayer(id), expected) << id;
    }
}

TEST(CombatPlayers, CollectionsAndRadiusQueriesFilterByFactionRelationAndFlags)
{
    CTacticalLevel level;
    CPlayer& merc = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    CPlayer& militia = level.AddPlayer("Militia", FACTION_MILITIA, CTacticalLevel::Floor(5, 0));
    CPlayer& soldier = level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(10, 0));
    CPlayer& dead = level.AddPlayer("Dead", FACTION_ARMY, CTacticalLevel::Floor(0, 10));
    dead.GetCharacter().SetFlags(dead.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DEAD);
    // The dead player is marked in both places: the flag on the character, which the radius mask
    // tests, and the player's state flags without the alive bit.
    dead.SetStateFlags(0);
    CPlayer& dying = level.AddPlayer("Dying", FACTION_NEUTRAL, CTacticalLevel::Floor(0, -10));
    dying.GetCharacter().SetFlags(dying.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DYING);
    CPlayer& far = level.AddPlayer("Far", FACTION_MERCENARIES, CTacticalLevel::Floor(80, 0));
    level.combat->Update(0.1f);

    const auto names = [](const std::vector<CPlayer*>& players) {
        std::vector<std::string> out;
        for (const CPlayer* p : players)
            out.push_back(p->GetCharacter().GetName());
        return out;
    };
    // The list starts with an entry to show that the collecting call empties it first: Far must
    // appear once, in its place at the end, and not in front as well.
    std::vector<CPlayer*> out{&far};
    level.combat->CollectAlivePlayers(out);
    // The dying player still counts as alive; only the dead one is left out.
    EXPECT_EQ(names(out), (std::vector<std::string>{"Merc", "Militia", "Soldier", "Dying", "Far"}));
    level.combat->CollectAliveMercs(out);
    EXPECT_EQ(names(out), (std::vector<std::string>{"Merc", "Far"}));
    level.combat->CollectPlayersByRelation(out, FACTION_MERCENARIES, RELATION_HOSTILE);
    // The dead soldier belongs to the same hostile faction but is not collected.
    EXPECT_EQ(names(out), (std::vector<std::string>{"Soldier"}));
    EXPECT_TRUE(level.combat->IsEnemyPresent());

    struct SCase {
        SPlayerFilter filter;
        uint32_t mask;
        int32_t excluded;
        std::vector<std::string> expected;
    };
    // A filter names a faction and the relation wanted to it; with relation 3 it lets everyone
    // pass, just as kAnyPlayer does. The mask leaves out characters that carry one of its flags,
    // and the mask 4 keeps the dead soldier out of the last row. Far stands at 80 and is outside
    // the radius of 30 in each row.
    const SCase cases[] = {
        {kAnyPlayer, 0, CProximityGrid::kNoExclusion, {"Merc", "Militia", "Soldier", "Dead", "Dying"}},
        {{FACTION_ARMY, 3}, 0, CProximityGrid::kNoExclusion, {"Merc", "Militia", "Soldier", "Dead", "Dying"}},
        {kAnyPlayer, CWorldCharacter::FLAG_DEAD, merc.GetId(), {"Militia", "Soldier", "Dying"}},
        {kAnyPlayer, CWorldCharacter::FLAG_DEAD | CWorldCharacter::FLAG_DYING, CProximityGrid::kNoExclusion,
         {"Merc", "Militia", "Soldier"}},
        {{FACTION_MERCENARIES, RELATION_FRIENDLY}, 0, CProximityGrid::kNoExclusion, {"Merc", "Militia"}},
        {{FACTION_MERCENARIES, RELATION_HOSTILE}, 4, CProximityGrid::kNoExclusion, {"Soldier"}},
    };
    for (const SCase& c : cases) {
        std::vector<CPlayer*> found{&far};  // not cleared
        level.combat->FindPlayersInRadius(CTacticalLevel::Floor(0, 0), 30.0f, found, c.excluded, c.filter, c.mask);
        std::vector<std::string> expected{"Far"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        std::vector<std::string> got = names(found);
        // The first entry stays where it is, which proves that the results are appended behind
        // what was there. The rest is sorted because the query promises no order.
        std::sort(got.begin() + 1, got.end());
        std::sort(expected.begin() + 1, expected.end());
        EXPECT_EQ(got, expected) << c.filter.faction << "/" << c.filter.relation << " mask " << c.mask;
    }
    (void)militia;
    (void)soldier;
}

// The ids follow the creation: mine 0 at distance 3, impact 1 at distance 1, door 2 at distance 2
// and mine 3 at distance 3.
TEST(CombatItems, NearestItemByTypeAndLookupsByTemplateAndDoor)
{
    CTacticalLevel level;
    Logic::CObject doorTemplate;
    doorTemplate.id = 40;
    CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(3, 0));
    CTestItem::Create(*level.combat, COMBAT_ITEM_BULLET_IMPACT, CTacticalLevel::Floor(1, 0));
    CCombatItemDoor::Create(*level.combat, 0, CTacticalLevel::Floor(-2, 0), &doorTemplate, 9);
    CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(0, 3));  // ties with item 0
    level.combat->Update(0.0f);

    const CMatVector3 origin = CTacticalLevel::Floor(0, 0);
    EXPECT_EQ(level.combat->FindNearestCombatItem(origin, 10.0f, COMBAT_ITEM_ANY)->GetId(), 1);
    // Both mines are exactly 3 away, and the one with the lower id wins.
    EXPECT_EQ(level.combat->FindNearestCombatItem(origin, 10.0f, COMBAT_ITEM_MINE)->GetId(), 0);
    // The nearest mine lies beyond 2.5, so there is no result, though items of other types are
    // within that radius.
    EXPECT_EQ(level.combat->FindNearestCombatItem(origin, 2.5f, COMBAT_ITEM_MINE), nullptr);
    // The form without a radius searches at any distance.
    EXPECT_EQ(level.combat->FindNearestCombatItem(origin, COMBAT_ITEM_DOOR)->GetId(), 2);
    EXPECT_EQ(level.combat->FindCombatItemByTemplateId(40)->GetId(), 2);
    EXPECT_EQ(level.combat->FindCombatItemByTemplateId(41), nullptr);
    // FindDoor takes the item id 2, not the object number 9. In the next line the id 0 exists but
    // belongs to a mine, so the result is null.
    EXPECT_EQ(level.combat->FindDoor(2)->GetObjectNumber(), 9);
    EXPECT_EQ(level.combat->FindDoor(0), nullptr);

    std::vector<CCombatItem*> items;
    level.combat->CollectCombatItems(items, COMBAT_ITEM_ANY);
    EXPECT_EQ(items.size(), 4u);
    level.combat->CollectCombatItemsOfType(items, COMBAT_ITEM_MINE);
    // The list held four items before the call, so it must have been emptied and not extended.
    EXPECT_EQ(items.size(), 2u);
    std::vector<CCombatItemDoor*> doors;
    level.combat->CollectDoors(doors);
    EXPECT_EQ(doors.size(), 1u);
    // One entry for each item type, indexed by the type: 7 is the mine and 9 the door.
    const uint8_t minesAndDoors[12] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0};
    items.clear();
    level.combat->CollectCombatItemsInRadius(origin, 3.5f, minesAndDoors, items);
    // The door at 2 and both mines at 3 are within 3.5. The impact at 1 is nearer still, but its
    // type is not marked in the table.
    EXPECT_EQ(items.size(), 3u);
}

// Being noticed replaces the activation that an update would give an item without concealment. If
// the noticing character is a known player, it also gets an event with the item's place.
TEST(CombatItems, NoticedItemIsActivatedAndTheNoticingCharacterHearsOfIt)
{
    CTacticalLevel level;
    CPlayer& merc = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    CTestItem& mine = CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(4, 0));
    CTestItem& pile = CTestItem::Create(*level.combat, COMBAT_ITEM_CONTAINER, CTacticalLevel::Floor(8, 0));
    level.combat->Update(0.1f);
    EXPECT_FALSE(mine.IsActivated());
    EXPECT_TRUE(level.listener->Calls("activated").empty());

    level.combat->OnHumanSideNoticedItem(CKnowledgeItem(merc.GetId(), mine, 0.0f));
    // Nobody is named as the one who noticed, so the pile is activated but no character gets an
    // event.
    level.combat->OnHumanSideNoticedItem(CKnowledgeItem(-1, pile, 0.0f));
    CKnowledgeItem gone(merc.GetId(), pile, 0.0f);
    // Made from a valid record by changing the id to one that no item has; the report must be
    // dropped without a trace.
    gone.itemId = 99;
    level.combat->OnHumanSideNoticedItem(gone);
    EXPECT_TRUE(mine.IsActivated());
    EXPECT_TRUE(pile.IsActivated());
    const auto& pending = merc.GetCharacter().GetEvents().GetPending();
    // Three reports went in, but only the one about the mine named both an existing item and a
    // player.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]->id, 10);
    EXPECT_FLOAT_EQ(pending[0]->position.x, 4.0f);
}

// ReportPlayerSighting is about a hostile character: the observer gets event 9 if it was only
// heard and 8 if it was seen, and in the second case the observed one gets 13. ReportHumanSighting
// posts only for a character that was seen, 11 to the observer and 14 to the observed one.
TEST(CombatReports, SightingsPostTheirEventsToTheRightCharacters)
{
    CTacticalLevel level;
    CPlayer& merc = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    CPlayer& soldier = level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(30, 0));
    CPlayer& militia = level.AddPlayer("Militia", FACTION_MILITIA, CTacticalLevel::Floor(0, 30));
    const auto pending = [](CPlayer& p) {
        std::vector<int32_t> ids;
        for (const auto& event : p.GetCharacter().GetEvents().GetPending())
            ids.push_back(event->id);
        // Clearing after each reading makes every check cover only the reports since the one
        // before.
        p.GetCharacter().GetEvents().Clear();
        return ids;
    };
    const CMatVector3 seenAt = CTacticalLevel::Floor(28, 1);

    level.combat->ReportPlayerSighting(Sighting(soldier.GetId(), merc.GetId(), 40.0f, seenAt, FACTION_ARMY));
    EXPECT_EQ(pending(merc), (std::vector<int32_t>{9}));
    // Being heard is not noticed by the one who was heard.
    EXPECT_TRUE(pending(soldier).empty());

    // Seen: the one who saw it says so, the one seen learns it was spotted.
    level.combat->ReportPlayerSighting(Sighting(soldier.GetId(), merc.GetId(), 100.0f, seenAt, FACTION_ARMY));
    EXPECT_EQ(pending(merc), (std::vector<int32_t>{8}));
    const auto& spotted = soldier.GetCharacter().GetEvents().GetPending();
    ASSERT_EQ(spotted.size(), 1u);
    EXPECT_EQ(spotted[0]->id, 13);
    EXPECT_FLOAT_EQ(spotted[0]->position.x, 0.0f);  // where the one who saw it stands
    // Called only to empty the soldier's queue. The entries behind the reference above are gone
    // afterwards, so it must not be read any more.
    pending(soldier);

    // Not hostile; an unknown knower; a dead observed player.
    level.combat->ReportPlayerSighting(Sighting(militia.GetId(), merc.GetId(), 40.0f, seenAt, FACTION_MILITIA));
    // The observer 77 is not a player, so nobody can be told, and the mercenary must not hear of
    // it as the observed one either.
    level.combat->ReportPlayerSighting(Sighting(merc.GetId(), 77, 40.0f, seenAt, FACTION_MERCENARIES));
    soldier.GetCharacter().SetFlags(soldier.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DEAD);
    level.combat->ReportPlayerSighting(Sighting(soldier.GetId(), merc.GetId(), 40.0f, seenAt, FACTION_ARMY));
    EXPECT_TRUE(pending(merc).empty());
    EXPECT_TRUE(pending(militia).empty());

    // Exactly 99 is still a character heard, not seen, so no event is posted to either side.
    level.combat->ReportHumanSighting(Sighting(soldier.GetId(), merc.GetId(), 99.0f, seenAt, FACTION_ARMY));
    EXPECT_TRUE(pending(merc).empty());
    level.combat->ReportHumanSighting(Sighting(soldier.GetId(), merc.GetId(), 99.5f, seenAt, FACTION_ARMY));
    const auto& human = merc.GetCharacter().GetEvents().GetPending();
    ASSERT_EQ(human.size(), 1u);
    EXPECT_EQ(human[0]->id, 11);
    // The event for the observer names the character that was seen.
    EXPECT_EQ(human[0]->valueA, soldier.GetId());
    // The soldier is still flagged dead from above. That stops ReportPlayerSighting, but this
    // report goes to both sides all the same.
    EXPECT_EQ(pending(soldier), (std::vector<int32_t>{14}));
}

namespace {

// A crowd entity that only counts the boundary resets.
class CCountingEntity : public TacticalTest::CStillEntity {
public:
    // The counter lives outside the entity, so the test can read it without reaching into the
    // player that holds the entity. It has to outlive the level's last reset.
    CCountingEntity(const CMatVector3& position, int32_t* resets) : CStillEntity(position), resets(resets) {}
    void ResetBoundary() override { ++*resets; }

    int32_t* resets;
};

}  // namespace

// The combat looks for players around the changed object and resets the boundary of their crowd
// entities, so that they don't go on steering by the old polygons.
TEST(CombatNavigation, ADoorChangingItsPolygonsMakesNearbyLivingCharactersSteerAnew)
{
    CTacticalLevel level;
    // A door 4 x 2 x 1 half extents at the origin: radius 2 |(4, 2, 1)| + 20 = 29.17.
    Logic::CObject door;
    door.position = CTacticalLevel::Floor(0, 0);
    door.extents = CMatVector3(4.0f, 2.0f, 1.0f);
    struct SCase {
        float x;
        bool dead;
        int32_t resets;
    };
    // Two players stand just inside and just outside the radius of 29.17. The dead one at 5 is
    // well within it and must still be left alone.
    const SCase cases[] = {{10.0f, false, 1}, {29.0f, false, 1}, {29.5f, false, 0}, {5.0f, true, 0}};
    // Sized in full before the loop: the entities keep pointers to its elements, and a vector
    // growing later would leave them dangling.
    std::vector<int32_t> resets(std::size(cases), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CMatVector3 at = CTacticalLevel::Floor(cases[i].x, 0);
        CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate("C", FACTION_ARMY));
        if (cases[i].dead)
            character.SetFlags(character.GetFlags() | CWorldCharacter::FLAG_DEAD);
        level.combat->AddPlayer(new CPlayer(*level.combat, character, at, 0.0f, new CCountingEntity(at, &resets[i])));
    }
    level.combat->Update(0.1f);
    level.combat->OnObjectAreaFlagsChanged(door, 16);  // a lock: not handled
    level.combat->OnObjectAreaFlagsChanged(door, 8);
    // Exactly one reset for the near living ones, so the call with 16 above has added none.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(resets[i], cases[i].resets) << cases[i].x;
}

TEST(CombatNavigation, DoorOnPolygonAndTheCombatLeavesTheNavMeshListeners)
{
    CTacticalLevel level;
    Logic::CObject area;
    area.position = CTacticalLevel::Floor(40, 40);
    area.extents = CMatVector3(3.0f, 2.0f, 3.0f);
    CCombatItemDoor* door = CCombatItemDoor::Create(*level.combat, 0, area.position, &area, 1);
    // It has the same place and template as the door, so only its type can keep it from being the
    // answer.
    CTestItem::Create(*level.combat, COMBAT_ITEM_CONTAINER, area.position, &area);  // not a door

    // The corner of the area, its position plus the extents of 3, to test the edge and not just
    // the middle.
    CMatVector3 inside = CTacticalLevel::Floor(43, 43);
    CMatVector3 far = CTacticalLevel::Floor(-90, -90);
    uint32_t insideRef = 0;
    uint32_t farRef = 0;
    ASSERT_TRUE(level.navMesh->FindNearestPolyWithExtents(inside, insideRef, 0, 3));
    ASSERT_TRUE(level.navMesh->FindNearestPolyWithExtents(far, farRef, 0, 3));
    // Both points must lie on different polygons, otherwise the two lookups below could not give
    // different results.
    ASSERT_NE(insideRef, farRef);
    EXPECT_EQ(level.combat->FindDoorOnPolygon(insideRef), door);
    EXPECT_EQ(level.combat->FindDoorOnPolygon(farRef), nullptr);

    // Registered as the level instance does; after the combat is gone the
    // mesh tells nobody.
    level.navMesh->AddListener(level.combat.get());
    // Destroying the combat has to take it off the mesh's listener list, because the mesh lives on
    // and keeps only a pointer.
    level.combat.reset();
    // There is nothing to compare here: the call has to return without reaching the combat that
    // was just destroyed.
    level.navMesh->NotifyListeners(area, 8);
}
