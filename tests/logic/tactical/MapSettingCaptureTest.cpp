// What a level's setting keeps of the combat when the level is left: doors,
// explosives spots, the level's crates, dropped piles and mines, each with
// whether the human side knows it, ready for the next visit.
#include "TacticalTestSupport.h"
#include "../world/WorldMapTestSupport.h"

#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemExplosivesSpot.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldMapSetting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

// The two sets differ in content and in number of stacks, so a test can tell what was captured now
// from what an earlier visit left.
const std::vector<CItemStack> kKit{CItemStack(LogicTest::kMedikit, 1, 0, 3)};
const std::vector<CItemStack> kTools{CItemStack(LogicTest::kLockPick, 1, 0, 0), CItemStack(LogicTest::kToolKit, 1, 0, 0)};

// The position is the box's corner on the floor, and the extents are half its size. The boxes
// stand 30 or more apart, so a search by position cannot mix them up.
Logic::CObject Box(float x, float z)
{
    Logic::CObject object;
    object.position = CTacticalLevel::Floor(x, z);
    object.extents = CMatVector3(2.0f, 4.0f, 2.0f);
    return object;
}

// The setting starts out filled, as if the level had been visited before, and Capture then writes
// the present combat over it. The kinds of record differ in how they take that: piles and mines
// are replaced as a whole, doors and crates are updated by number and otherwise left alone, and a
// spot without an item in the combat is marked gone. Each test puts some items into the combat,
// captures, and checks the setting against them.
class MapSettingCaptureTest : public ::testing::Test {
protected:
    MapSettingCaptureTest()
        : doorObject(Box(-40, 0)),
          lockedObject(Box(-40, 30)),
          plainObject(Box(-40, 60)),
          crateObject(Box(40, 0)),
          lockerObject(Box(40, 30)),
          rackObject(Box(40, 60)),
          spotObject(Box(0, 60))
    {
        // What an earlier visit left behind: a pile, a mine, door 1 closed
        // with its lock and extra value, two spots standing.
        SWorldDoorState& door = setting.GetDoor(1);
        // GetDoor adds the record if the number is new. The values differ from the -1 the tests
        // expect for no lock, so an overwritten field can be told from one left alone.
        door.lockValue = 7;
        door.extraValue = 3;
        setting.GetItemPiles().push_back(SWorldItemPile{CMatVector3(1, 2, 3), kKit, 4, true});
        setting.GetMines().push_back(SWorldMineState{CMatVector3(4, 5, 6), true, 2});
        // In these records 0 means standing and 1 means gone.
        setting.GetExplosivesSpot(5) = 0;
        setting.GetExplosivesSpot(6) = 0;
        // Crate 2 begins with tools in it, so finding it empty after a capture proves that the old
        // contents were overwritten.
        setting.GetContainer(2).stacks = kTools;
    }

    CCombat& Combat() { return *level.combat; }
    // A door asked to open swings for a while first.
    static void Settle(CCombatItemDoor& door)
    {
        // At most 100 steps of 0.1, ten seconds in all, so a door that never finishes fails the
        // check below instead of hanging the test.
        for (int i = 0; i < 100 && door.GetState() == CCombatItemDoor::STATE_MOVING; ++i)
            door.Update(0.1f);
        EXPECT_EQ(door.GetState(), CCombatItemDoor::STATE_OPEN);
    }

    CTacticalLevel level;
    CWorldMapSetting setting;
    // The doors, crates and spot are created with pointers to these objects, which is why they are
    // members and not temporaries.
    Logic::CObject doorObject, lockedObject, plainObject, crateObject, lockerObject, rackObject, spotObject;
};

TEST_F(MapSettingCaptureTest, KeepsWhatThePlayerChangedAndWhatTheSideKnows)
{
    CCombat& combat = Combat();
    // Door 1 opened; door 4 locked with 9 and known; a door without number.
    CCombatItemDoor& opened = *CCombatItemDoor::Create(combat, 0, doorObject.position, &doorObject, 1, true, -1, 0);
    // The capture must see the door fully open, not still swinging.
    Settle(opened);
    CCombatItemDoor& locked = *CCombatItemDoor::Create(combat, 0, lockedObject.position, &lockedObject, 4, false, 9, 0);
    // Number 0 gives the capture nothing to file the door under; if it were kept, the count of
    // doors below would be 3.
    CCombatItemDoor::Create(combat, 0, plainObject.position, &plainObject, 0, false, 2, 0);
    // Being known is not a property of the door: the capture takes it from the human side's
    // knowledge, so storing the item there is what sets the flag.
    combat.GetHumanKnowledge().StoreItem(CKnowledgeItem(-1, locked));
    // Crate 2 (object kind 0) emptied, locker 3 (kind 1) holding the kit and
    // known, a rack 8 of a kind that is not kept.
    CCombatItemContainer* crate = CCombatItemContainer::Create(combat, crateObject.position, 0, {}, false,
                                                               CCombatItemContainer::STATE_EMPTY, 2, -1, &crateObject);
    CCombatItemContainer* locker = CCombatItemContainer::Create(
        combat, lockerObject.position, 1, kKit, false, CCombatItemContainer::STATE_HOLDING, 3, -1, &lockerObject);
    // It differs from the locker in its kind, 4 instead of 1. It holds the same kit and has a
    // number, so the kind is what keeps it out.
    CCombatItemContainer::Create(combat, rackObject.position, 4, kKit, false, 0, 8, -1, &rackObject);
    combat.GetHumanKnowledge().StoreItem(CKnowledgeItem(-1, *locker));
    // A dropped pile, known; a mine of the army and a known one of the player.
    combat.DropItems(CTacticalLevel::Floor(0, -40), kTools, true, true);
    // No knowledge is stored for this one, so it must come out as unknown.
    CCombatItemMine* armyMine = CCombatItemMine::Create(combat, FACTION_ARMY, -1, LogicTest::kMine,
                                                        CTacticalLevel::Floor(10, 10));
    CCombatItemMine* ownMine = CCombatItemMine::Create(combat, FACTION_MERCENARIES, -1, LogicTest::kMine,
                                                       CTacticalLevel::Floor(-10, 10));
    combat.GetHumanKnowledge().StoreItem(CKnowledgeItem(-1, *ownMine));
    // Spot 5 stands; spot 6 was blown.
    auto* spot = new CCombatItemExplosivesSpot(combat, spotObject.position, &spotObject, 5, CMatMatrix33::Identity);
    combat.InsertCombatItem(spot);
    combat.NotifyCombatItemCreated(*spot);

    setting.Capture(combat);

    // Door 1 was there before and is updated, door 4 is added.
    ASSERT_EQ(setting.GetDoors().size(), 2u);
    const SWorldDoorState& open = setting.GetDoors().at(1);
    EXPECT_FALSE(open.known);
    EXPECT_TRUE(open.startOpen);
    // The old lock value 7 gives way to the combat's -1.
    EXPECT_EQ(open.lockValue, -1);
    EXPECT_EQ(open.extraValue, 3);  // not the combat's to change
    const SWorldDoorState& lockedState = setting.GetDoors().at(4);
    EXPECT_TRUE(lockedState.known);
    EXPECT_FALSE(lockedState.startOpen);
    EXPECT_EQ(lockedState.lockValue, 9);
    // A door recorded for the first time has no earlier extra value, so it keeps the default.
    EXPECT_EQ(lockedState.extraValue, -1);

    EXPECT_EQ(setting.GetExplosivesSpots(), (CWorldMapSetting::SpotMap{{5, 0}, {6, 1}}));

    ASSERT_EQ(setting.GetContainers().size(), 2u);
    const SWorldContainerState& emptied = setting.GetContainers().at(2);
    // The tools from the earlier visit are gone: an empty crate is recorded as empty, not skipped.
    EXPECT_TRUE(emptied.stacks.empty());
    EXPECT_EQ(emptied.state, crate->GetState());
    EXPECT_FALSE(emptied.known);
    const SWorldContainerState& holding = setting.GetContainers().at(3);
    EXPECT_EQ(holding.stacks, kKit);
    EXPECT_EQ(holding.state, CCombatItemContainer::STATE_HOLDING);
    EXPECT_TRUE(holding.known);

    // The earlier pile and mine are replaced by what lies there now.
    ASSERT_EQ(setting.GetItemPiles().size(), 1u);
    const SWorldItemPile& pile = setting.GetItemPiles()[0];
    EXPECT_EQ(pile.stacks, kTools);
    EXPECT_TRUE(pile.known);
    EXPECT_EQ(pile.state, CCombatItemContainer::STATE_HOLDING);
    // Looks the pile up again by its recorded position, which also shows that the position is
    // right. It has no template object, unlike the level's crates, which were created with one.
    const CCombatItem* dropped = combat.FindNearestCombatItem(pile.position, 1.0f, COMBAT_ITEM_CONTAINER);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->GetTemplate(), nullptr);
    ASSERT_EQ(setting.GetMines().size(), 2u);
    // The order of the mines is not part of what is promised, so they are told apart by faction.
    const SWorldMineState& first = setting.GetMines()[0].faction == FACTION_ARMY ? setting.GetMines()[0]
                                                                                 : setting.GetMines()[1];
    // Comparing addresses picks whichever of the two records was not chosen above.
    const SWorldMineState& second = &first == &setting.GetMines()[0] ? setting.GetMines()[1] : setting.GetMines()[0];
    EXPECT_EQ(first.faction, FACTION_ARMY);
    EXPECT_FALSE(first.known);
    // A distance of exactly 0 means the position is copied without rounding or snapping.
    EXPECT_EQ(first.position.Distance(armyMine->GetPosition()), 0.0f);
    EXPECT_EQ(second.faction, FACTION_MERCENARIES);
    EXPECT_TRUE(second.known);
    EXPECT_EQ(second.position.Distance(ownMine->GetPosition()), 0.0f);
}

TEST_F(MapSettingCaptureTest, AnEmptiedCrateOfKindZeroStaysACrateNotAPile)
{
    CCombatItemContainer* crate = CCombatItemContainer::Create(Combat(), crateObject.position, 0, kKit, false,
                                                               CCombatItemContainer::STATE_HOLDING, 2, -1, &crateObject);
    // The kit is a single stack, so removing slot 0 empties the crate, and the state is then set
    // to match.
    crate->GetContainer().RemoveSlot(0);
    crate->SetState(CCombatItemContainer::STATE_EMPTY, -1);

    setting.Capture(Combat());

    EXPECT_TRUE(setting.GetItemPiles().empty());
    // The crate is still recorded under its number, with its emptiness, so the next visit does not
    // find it full again.
    ASSERT_EQ(setting.GetContainers().count(2), 1u);
    EXPECT_TRUE(setting.GetContainers().at(2).stacks.empty());
    EXPECT_EQ(setting.GetContainers().at(2).state, CCombatItemContainer::STATE_EMPTY);
}

TEST_F(MapSettingCaptureTest, AnEmptyLevelLeavesNoPilesOrMinesAndEverySpotGone)
{
    setting.Capture(Combat());
    EXPECT_TRUE(setting.GetItemPiles().empty());
    EXPECT_TRUE(setting.GetMines().empty());
    // Both spots go from 0 to 1 although nothing was blown up here: no item for them in the combat
    // is enough.
    EXPECT_EQ(setting.GetExplosivesSpots(), (CWorldMapSetting::SpotMap{{5, 1}, {6, 1}}));
    // Doors and crates the level did not hold stay as they were.
    EXPECT_EQ(setting.GetDoors().at(1).lockValue, 7);
    EXPECT_EQ(setting.GetContainers().at(2).stacks, kTools);
}

// The captured setting travels in the savegame and comes back whole.
TEST_F(MapSettingCaptureTest, ACapturedSettingSurvivesTheSavegame)
{
    CCombat& combat = Combat();
    CCombatItemDoor& door = *CCombatItemDoor::Create(combat, 0, doorObject.position, &doorObject, 1, true, -1, 0);
    Settle(door);
    combat.GetHumanKnowledge().StoreItem(CKnowledgeItem(-1, door));
    combat.DropItems(CTacticalLevel::Floor(0, -40), kTools, true, true);
    CCombatItemMine::Create(combat, FACTION_MERCENARIES, -1, LogicTest::kMine, CTacticalLevel::Floor(-10, 10));
    setting.Capture(combat);

    // Starts out empty, so whatever the checks find in it came through the saved chunk.
    CWorldMapSetting loaded;
    ASSERT_TRUE(LogicTest::ReadWorldChunk(LogicTest::WorldChunk(setting), loaded));
    EXPECT_TRUE(loaded.GetDoors().at(1).known);
    EXPECT_TRUE(loaded.GetDoors().at(1).startOpen);
    // Compares the whole map, so spot 5, which has no item in this combat, must come back as gone
    // as well.
    EXPECT_EQ(loaded.GetExplosivesSpots(), setting.GetExplosivesSpots());
    ASSERT_EQ(loaded.GetItemPiles().size(), 1u);
    EXPECT_EQ(loaded.GetItemPiles()[0].stacks, kTools);
    // Exact again: the coordinates must pass through the savegame without any loss.
    EXPECT_EQ(loaded.GetItemPiles()[0].position.Distance(setting.GetItemPiles()[0].position), 0.0f);
    ASSERT_EQ(loaded.GetMines().size(), 1u);
    EXPECT_EQ(loaded.GetMines()[0].position.Distance(setting.GetMines()[0].position), 0.0f);
    EXPECT_EQ(loaded.GetMines()[0].faction, FACTION_MERCENARIES);
}

}  // namespace
