// Door handling with real crowd agents: walking to the door, the leaf's
// timing by side, locks, keys, forcing and picking.

#include "ControlTestSupport.h"
#include "PlayerListenerTestSupport.h"
#include "TacticalTestSupport.h"

#include "logic/ai/KnowledgeHuman.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/PlayerActionDoor.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "navigation/NavMoveEntitiesQuillo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

// The doorway object's base sits at this floor height, so tests that shift the doorway along x
// leave its y alone.
const float kFloor = CPskTestWorld::kFloorHeight;
// Item type ids registered by the fixture: two keys, a bar and a pick. They are non-negative on
// purpose, because AddWalker takes a negative id to mean an empty hand.
enum : int16_t { kKey = 905, kOtherKey = 906, kBar = 907, kPick = 908 };

// Records what a walker's listener hears, in order of arrival. One log serves all the walkers of a
// fixture, so a test running several cases clears it before each one to get exact counts.
class CEventLog : public TacticalTest::CQuietPlayerListener {
public:
    // Packs mode and side into one number, so a single comparison checks both: mode 0 on side 2 is
    // stored as 2, mode 1 on side 0 as 10. Sides run from 0 to 2 and cannot spill into the tens.
    void OnHandleDoor(float, int32_t mode, int32_t side, bool) override
    {
        handled.push_back(mode * 10 + side);
    }
    // Keeps the id alone and drops the rest of the event; the order is kept because one test
    // compares the whole sequence.
    void OnEvent(const CPlayerEvent& event) override { events.push_back(event.id); }

    int Count(int32_t id) const { return int(std::count(events.begin(), events.end(), id)); }

    std::vector<int32_t> events;
    std::vector<int32_t> handled;
};

// Rotation about the vertical axis. A yaw of 0 gives the identity matrix, which is the facing the
// bound door receives.
CMatMatrix33 Facing(float yaw)
{
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    return CMatMatrix33(CMatVector3(c, 0.0f, s), CMatVector3(0.0f, 1.0f, 0.0f), CMatVector3(-s, 0.0f, c));
}

// Fixture that puts a door in a walled doorway and sends crowd agents at it. The crowd mover moves
// the agents, the combat runs their actions and the door, and Step advances both by one tick.
// Tests place the doorway, make a door, add a walker, give it an action, step until the action
// ends, then read the door, the log and the character. Time is simulated, so tick counts are exact
// and limits such as 20 seconds do not depend on the machine.
class DoorActionTest : public ::testing::Test {
protected:
    DoorActionTest() : level(TacticalTest::WalledDoorwayTile())
    {
        // The crowd works on the level's navigation mesh, so it sees the same doorway polygon
        // whose flags the door changes.
        mover = std::make_unique<CNavMoveEntitiesQuillo>(*level.navMesh);
        doorway.id = 30;
        // Position plus extents gives x = 0 and z = 0, the middle of the doorway. Tests that move
        // the doorway write x - 7 to keep the middle at x.
        doorway.position = CMatVector3(-7.0f, kFloor, -2.0f);
        doorway.extents = CMatVector3(7.0f, 10.0f, 2.0f);
        // Both keys get identical data, so the type id is all that can decide which one fits the
        // door; MakeDoor names kKey.
        for (int16_t id : {kKey, kOtherKey}) {
            SItemToolData key = SItemToolData::Defaults(5);
            key.subType = 1;
            key.charges = 1;
            level.characters.table.Register(id, CreateToolDefinition(id, 0, key));
        }
        // Bar and pick share this data apart from the subtype, so each starts with five charges,
        // the figure the charge checks count down from.
        SItemToolData bar = SItemToolData::Defaults(5);
        bar.subType = 2;
        bar.charges = 5;
        level.characters.table.Register(kBar, CreateToolDefinition(kBar, 0, bar));
        bar.subType = 3;
        level.characters.table.Register(kPick, CreateToolDefinition(kPick, 0, bar));
    }
    // Members are destroyed in reverse order, so the log, the doorway and the mover would go
    // before the level. The combat's players and door hold pointers to these, so the combat has to
    // be torn down first.
    ~DoorActionTest() override { level.combat.reset(); }

    // Creates a door and makes it the fixture's current one. A lock of -1 means unlocked, while 0
    // already counts as locked. The doorway must be in its place before this call, since the door
    // is given its address.
    CCombatItemDoor& MakeDoor(int32_t lock = -1, bool open = false)
    {
        door = CCombatItemDoor::Create(*level.combat, 0, CTacticalLevel::Floor(0, 0), &doorway, 1, open, lock, kKey);
        // Runs 20 x 0.05 = 1 second of door time, well over the 0.4 seconds a leaf takes, so the
        // door is at rest in its starting state when the test begins.
        for (int i = 0; i < 20; ++i)
            door->Update(0.05f);
        return *door;
    }

    // A closed door in a combat of its own, bound to side 0 of an object or
    // to nothing.
    void MakeDoorInFreshCombat(bool bound)
    {
        // Destroys the old combat before the new one is built. Plain assignment would construct
        // the new one first, and two combats would briefly share the same grid and navigation
        // mesh. From here until MakeDoor the door pointer is stale.
        level.combat.reset();
        level.combat = std::make_unique<CCombat>(level.characters.table, *level.grid, *level.navMesh,
                                                 level.characters.random, nullptr, nullptr, false, level.noiseTable,
                                                 &level.characters.clock, nullptr);
        // The doorway object outlives the combat, so an id left by a bound case has to be cleared
        // or the unbound case would inherit it.
        doorway.idLists[0].clear();
        if (bound)
            doorway.idLists[0] = {50};
        MakeDoor();
        // One facing is passed for the one id in the list. A door left unbound reports side 2
        // instead of 0.
        if (bound)
            door->BindSides({Facing(0.0f)});
    }

    // Adds a character with a crowd agent to the combat. The value feeds the character's
    // attributes: the default of 60 gives Agility 60, on which the timing tests rest. Checks in
    // here are EXPECT because ASSERT needs a function that returns void.
    CPlayer& AddWalker(const CMatVector3& at, int32_t faction = FACTION_MERCENARIES, int16_t hand = -1,
                       int32_t value = 60)
    {
        CWorldCharacter& character =
            level.characters.Make(LogicTest::MakeTemplate("Walker", faction, value));
        // The item has to be in the inventory before it can be equipped. With a negative id the
        // walker stays empty-handed.
        if (hand >= 0) {
            character.GetInventory().AddItem(hand, false);
            EXPECT_TRUE(character.GetInventory().EquipItemOfType(5, 3));
        }
        // The agent comes from the mover and is handed to the player, so mover updates carry this
        // player through the level.
        CNavMoveEntity* entity = mover->AddEntity(1, at);
        EXPECT_NE(entity, nullptr);
        auto* player = new CPlayer(*level.combat, character, at, 0.0f, entity);
        EXPECT_TRUE(level.combat->AddPlayer(player));
        player->AddListener(&log);
        return *player;
    }

    // The mover goes first, so the combat's actions see the positions of this tick and not those
    // of the one before. Both get the same dt and stay in step.
    void Step(float dt = 1.0f / 30.0f)
    {
        mover->Update(dt, 0.0f);
        level.combat->Update(dt);
    }

    // Runs the door action to its end; the result as the player saw it.
    bool Run(CPlayer& player, int32_t mode, float seconds = 20.0f)
    {
        // The action is handed over to the player, which deletes it when it ends, so this pointer
        // must not be used after the loop.
        auto* action = new CPlayerActionHandleDoor(*level.combat, player, mode, door->GetId());
        player.SetAction(action);
        float t = 0.0f;
        // Stops when the player has no action left or when the time is up; the default of 20
        // seconds is about 600 ticks.
        for (; t < seconds && player.GetAction() != nullptr; t += 1.0f / 30.0f)
            Step();
        for (int i = 0; i < 10; ++i)
            Step();  // deliver the events
        // True means that the action ended in time, whether it was done or failed. Callers tell
        // the two apart by the logged events and the state of the door.
        return player.GetAction() == nullptr;
    }

    // Declared first because the mover is built on its navigation mesh; members are constructed in
    // this order.
    CTacticalLevel level;
    std::unique_ptr<CNavMoveEntitiesQuillo> mover;
    // Shared by successive doors of a test, each of which is created with its address.
    Logic::CObject doorway;
    // Points to the door made last and does not own it. It is valid as long as the combat in which
    // that door was made.
    CCombatItemDoor* door = nullptr;
    CEventLog log;
};

// Walks a Goto through the closed doorway and watches from outside: how many door actions it
// inserts, how far the first had run when the leaf started to move, and how long the leaf then
// took.
TEST_F(DoorActionTest, AWalkThroughAClosedDoorOpensItOnceAtTheTimeOfItsSide)
{
    struct SCase {
        bool bound;
        float trigger;
    };
    // The trigger times are those for opening: 0.7 on side 0, and 0.5 on side 2, which stands for
    // an unbound door.
    for (const SCase c : {SCase{true, 0.7f}, SCase{false, 0.5f}}) {
        MakeDoorInFreshCombat(c.bound);
        EXPECT_EQ(door->GetSharedSide(), c.bound ? 0 : 2);

        CPlayer& walker = AddWalker(CTacticalLevel::Floor(0, -30));
        auto* go = new CPlayerActionGoto(*level.combat, walker, CTacticalLevel::Floor(0, 30), 0, 1.5f);
        walker.SetAction(go);
        int pushed = 0;
        const CPlayerAction* last = nullptr;
        float elapsedAtMove = -1.0f;
        float openedAt = -1.0f;
        float movedAt = -1.0f;
        float t = 0.0f;
        for (; t < 30.0f && walker.GetAction() != nullptr; t += 1.0f / 30.0f) {
            Step();
            // The step may have ended the Goto and deleted it, so its queue must not be read after
            // this point.
            if (walker.GetAction() == nullptr)
                break;
            // The Goto places the door action in its pre-queue. Comparing the front with the last
            // one seen counts an action once, although it stays there for many ticks.
            const auto& queue = go->GetPreQueue();
            if (!queue.empty() && queue.front() != last) {
                last = queue.front();
                if (dynamic_cast<const CPlayerActionHandleDoor*>(last) != nullptr) {
                    ++pushed;
                    EXPECT_EQ(last->GetActionDetail(), CPlayerActionHandleDoor::MODE_OPEN);
                }
            }
            // Catches the first tick in which the leaf moves, while the door action is still at
            // the front and its elapsed time can be read.
            if (movedAt < 0.0f && door->GetState() == CCombatItemDoor::STATE_MOVING) {
                movedAt = t;
                if (!queue.empty())
                    elapsedAtMove = queue.front()->GetElapsed();
            }
            if (openedAt < 0.0f && door->GetState() == CCombatItemDoor::STATE_OPEN)
                openedAt = t;
        }
        EXPECT_EQ(pushed, 1) << c.bound;
        EXPECT_GE(elapsedAtMove, c.trigger) << c.bound;
        // One tick adds 0.88 / 30 = 0.0293 to the action's time, so the first value at or past the
        // trigger lies less than one such step above it: for 0.7, between 0.7 and about 0.7293.
        EXPECT_LT(elapsedAtMove, c.trigger + 0.88f / 30.0f + 1e-4f) << c.bound;
        // The leaf runs on real time, not on the walker's scaled time; both moments are sampled
        // once per tick, hence the tolerance of one tick.
        EXPECT_NEAR(openedAt - movedAt, 0.4f, 1.0f / 30.0f + 1e-4f) << c.bound;
        EXPECT_EQ(door->GetState(), CCombatItemDoor::STATE_OPEN);
        EXPECT_EQ(walker.GetAction(), nullptr);
        EXPECT_GT(walker.GetPosition().z, 15.0f);
        walker.SetAction(nullptr);
        // Shut again, so that the doorway is marked closed for the next case.
        door->SetState(CCombatItemDoor::STATE_CLOSED, -1);
        for (int i = 0; i < 20; ++i)
            door->Update(0.05f);
    }
}

// A click to move beyond the doorway, through the control: the entity comes
// from the crowd as a level makes it, so its kind follows the faction.
// Every walker paths through closed (unlocked) doors and opens them on the
// way, the player's own mercenaries too; a locked door leaves the target
// unreachable.
TEST_F(DoorActionTest, AGotoCommandBeyondADoorwayIsWalkedByTheCrowd)
{
    struct SCase {
        const char* name;
        int32_t faction;
        bool doorOpen;
        int32_t lock;
        bool walks;
        int32_t doorsHandled;
    };
    constexpr int32_t kUnlocked = CCombatItemDoor::kUnlocked;
    const SCase cases[] = {
        {"army, closed door", FACTION_ARMY, false, kUnlocked, true, 1},
        {"mercenary, closed door", FACTION_MERCENARIES, false, kUnlocked, true, 1},
        {"mercenary, open door", FACTION_MERCENARIES, true, kUnlocked, true, 0},
        {"mercenary, locked door", FACTION_MERCENARIES, false, 2, false, 0},
        {"army, locked door", FACTION_ARMY, false, 2, false, 0},
    };
    const CMatVector3 start = CTacticalLevel::Floor(-3.0f, -30.0f);
    const CMatVector3 goal = CTacticalLevel::Floor(4.0f, 30.0f);
    MakeDoor();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The lock is set for each case, since the door carries over from the one before.
        door->SetLock(c.lock);
        if (c.doorOpen) {
            // Opening takes time, so the door is updated for a second until it rests; the
            // assertion below would otherwise meet a moving leaf.
            door->SetState(CCombatItemDoor::STATE_OPEN, -1);
            for (int i = 0; i < 20; ++i)
                door->Update(0.05f);
        }
        ASSERT_EQ(door->GetState(), c.doorOpen ? CCombatItemDoor::STATE_OPEN : CCombatItemDoor::STATE_CLOSED);
        CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate("Clicked", c.faction, 60));
        auto* walker = new CPlayer(mover.get(), SPlayerPlacement{start, 0.0f}, *level.combat, character, nullptr);
        ASSERT_TRUE(level.combat->AddPlayer(walker));
        ControlTest::CTestControl control(*walker, *level.combat, 0);
        control.PushGotoCommand(goal);
        // Pushing the command only queues it. This update turns it into the walker's Goto, so the
        // action can be fetched only afterwards.
        control.Update(1.0f / 30.0f, *level.combat);
        const auto* go = dynamic_cast<const CPlayerActionGoto*>(walker->GetAction());
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(go->GetTolerance(), 1.5f);

        int32_t handled = 0;
        const CPlayerAction* last = nullptr;
        CMatVector3 velocity;
        // The loop compares pointers and reads the Goto only while it is still the current action.
        // After that, the address serves for comparison alone.
        for (float t = 0.0f; t < 40.0f && walker->GetAction() == go; t += 1.0f / 30.0f) {
            Step();
            if (walker->GetAction() != go)
                break;
            const auto& queue = go->GetPreQueue();
            if (!queue.empty() && queue.front() != last) {
                last = queue.front();
                if (dynamic_cast<const CPlayerActionHandleDoor*>(last) != nullptr)
                    ++handled;
            }
        }
        EXPECT_EQ(handled, c.doorsHandled);
        EXPECT_NE(walker->GetAction(), go);
        walker->GetEntity()->GetVelocity(velocity);
        // Stopping distance v² / (2a) plus the Goto's tolerance of 1.5. A walker at rest gives
        // 1.5, so the check below allows 2.5 from the goal.
        const float braking =
            velocity.Length() * velocity.Length() / (2.0f * walker->GetMaxAcceleration()) + 1.5f;
        if (c.walks) {
            // Done, not failed: it stopped within the braking distance and
            // the slack of the target.
            EXPECT_LE(walker->GetPosition().Distance(goal), braking + 1.0f);
            EXPECT_EQ(door->GetState(), CCombatItemDoor::STATE_OPEN);
        } else {
            // Unreachable: refused before a single step.
            EXPECT_LT(walker->GetPosition().Distance(start), 1.0f);
            EXPECT_EQ(door->GetState(), CCombatItemDoor::STATE_CLOSED);
        }
        walker->SetAction(nullptr);
        level.combat->RemovePlayer(walker->GetId());
        // The next case expects a closed door at rest, so the leaf is shut and given its second of
        // updates.
        door->SetState(CCombatItemDoor::STATE_CLOSED, -1);
        for (int i = 0; i < 20; ++i)
            door->Update(0.05f);
    }
}

// Asking for the state the door already has is done on the first update, even though the walker
// stands 20 units away and has not approached.
TEST_F(DoorActionTest, ADoorAlreadyAsWantedEndsAtTheFirstUpdate)
{
    struct SCase {
        bool open;
        int32_t mode;
    };
    for (const SCase c : {SCase{true, CPlayerActionHandleDoor::MODE_OPEN}, SCase{false, CPlayerActionHandleDoor::MODE_CLOSE}}) {
        MakeDoor(-1, c.open);
        CPlayer& walker = AddWalker(CTacticalLevel::Floor(0, -20));
        // The action lives on the stack and is called directly. It is not given to the player,
        // which would delete it.
        CPlayerActionHandleDoor action(*level.combat, walker, c.mode, door->GetId());
        EXPECT_EQ(action.Update(0.03f, walker.GetCharacter().GetEvents(), {}), CPlayerAction::RESULT_DONE);
    }
    // Not a door: nothing to begin with.
    CPlayer& walker = AddWalker(CTacticalLevel::Floor(0, -25));
    auto& box = TacticalTest::CTestItem::Create(*level.combat, COMBAT_ITEM_CONTAINER, CTacticalLevel::Floor(20, -20));
    // The id belongs to a container, so Begin has to fail on the kind of item and not on a missing
    // id.
    CPlayerActionHandleDoor wrong(*level.combat, walker, 0, box.GetId());
    EXPECT_EQ(wrong.Begin(walker.GetCharacter().GetEvents()), CPlayerAction::RESULT_FAILED);
}

// The same locked door meets two attempts. The first walker does not know of the lock, walks up
// and tries; that attempt puts the door into the human side's knowledge, and the second is refused
// from there.
TEST_F(DoorActionTest, ALockedDoorUnknownIsTriedKnownIsRefused)
{
    MakeDoor(5);
    CPlayer& walker = AddWalker(CTacticalLevel::Floor(0, -30));
    EXPECT_TRUE(Run(walker, CPlayerActionHandleDoor::MODE_OPEN));
    EXPECT_EQ(log.Count(CPlayerActionHandleDoor::EVENT_STAYS_SHUT), 1);
    // The spot 10 units before the doorway is where a walker coming from this side stands to
    // handle the door.
    EXPECT_LT(walker.GetPosition().Distance(CTacticalLevel::Floor(0, -10)), 3.0f);
    EXPECT_TRUE(level.combat->GetHumanKnowledge().KnowsItem(door->GetId()));

    // Now known: refused at once, without walking.
    log.events.clear();
    // Taken before the second attempt, to show that the refusal moves nobody. The log is cleared
    // above so that the first attempt's events do not count.
    const CMatVector3 before = walker.GetPosition();
    CPlayerActionHandleDoor again(*level.combat, walker, CPlayerActionHandleDoor::MODE_OPEN, door->GetId());
    EXPECT_EQ(again.Begin(walker.GetCharacter().GetEvents()), CPlayerAction::RESULT_FAILED);
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(log.Count(CPlayerActionHandleDoor::EVENT_CANNOT), 1);
    EXPECT_LT(walker.GetPosition().Distance(before), 0.5f);
}

// Tries locked doors with an empty hand, the right key, the wrong key and a bar. Lock 0 and lock 3
// behave alike here: the right key alone changes the lock, to -1.
TEST_F(DoorActionTest, LockZeroAndKeys)
{
    struct SCase {
        int32_t lock;
        int32_t mode;
        int16_t hand;
        bool done;
        int32_t lockAfter;
        int32_t event;
    };
    const SCase cases[] = {
        {0, CPlayerActionHandleDoor::MODE_OPEN, -1, false, 0, CPlayerActionHandleDoor::EVENT_STAYS_SHUT},
        {0, CPlayerActionHandleDoor::MODE_UNLOCK, kKey, true, -1, CPlayerActionHandleDoor::EVENT_LOCK_OPENED},
        {3, CPlayerActionHandleDoor::MODE_UNLOCK, kOtherKey, false, 3, CPlayerActionHandleDoor::EVENT_STAYS_SHUT},
        {0, CPlayerActionHandleDoor::MODE_UNLOCK, kBar, false, 0, CPlayerActionHandleDoor::EVENT_STAYS_SHUT},
    };
    float x = -40.0f;
    for (const SCase& c : cases) {
        // Each case gets its own stretch of the wall, at x = -25, -10, 5 and 20, so its walker
        // approaches a doorway that has moved along with it.
        x += 15.0f;
        doorway.position = CMatVector3(x - 7.0f, kFloor, -2.0f);
        MakeDoor(c.lock);
        log.events.clear();
        // Not of the player's side, so that the door stays unknown.
        CPlayer& walker = AddWalker(CTacticalLevel::Floor(x, -25), FACTION_ARMY, c.hand);
        const bool ended = Run(walker, c.mode);
        EXPECT_TRUE(ended);
        EXPECT_EQ(door->GetDifficulty(), c.lockAfter) << c.lock << " " << c.mode << " " << c.hand;
        EXPECT_EQ(log.Count(c.event), 1) << c.lock << " " << c.mode << " " << c.hand;
        // Holds for the unlocking case as well: turning the key changes the lock and leaves the
        // leaf shut.
        EXPECT_EQ(door->GetState(), CCombatItemDoor::STATE_CLOSED);
        walker.SetAction(nullptr);
        level.combat->RemovePlayer(walker.GetId());
    }
}

// A failed try does not end the action; it starts again by itself. The test makes success
// impossible until two failures are counted, then lowers the lock and expects the same action to
// finish.
TEST_F(DoorActionTest, ForcingAndPickingTryUntilTheySucceedAndPayForEachTry)
{
    struct SCase {
        int32_t mode;
        int16_t tool;
        int32_t failedCounter;
        int32_t doneCounter;
    };
    const SCase cases[] = {{CPlayerActionHandleDoor::MODE_FORCE, kBar, 35, 34},
                           {CPlayerActionHandleDoor::MODE_PICK, kPick, 33, 32}};
    float x = -30.0f;
    for (const SCase& c : cases) {
        x += 30.0f;
        doorway.position = CMatVector3(x - 7.0f, kFloor, -2.0f);
        MakeDoor(1000);  // beyond any chance
        log.events.clear();
        CPlayer& forcer = AddWalker(CTacticalLevel::Floor(x, -25), FACTION_ARMY, c.tool, 100);
        auto* action = new CPlayerActionHandleDoor(*level.combat, forcer, c.mode, door->GetId());
        forcer.SetAction(action);
        // A reference to the equipped stack, so later reads show the charges as they are used up.
        const CItemStack& hand = forcer.GetCharacter().GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_HAND);
        CWorldCharacterStatistics& statistics = forcer.GetCharacter().GetStatistics();
        // Waits for failures instead of a fixed time, because the walk to the door comes first and
        // its length is not part of the check.
        for (float t = 0.0f; t < 30.0f && statistics.GetCounter(c.failedCounter) < 2; t += 1.0f / 30.0f)
            Step();
        ASSERT_EQ(statistics.GetCounter(c.failedCounter), 2) << c.mode;
        // Two failed tries took one charge each: 5 - 2 = 3. The successful one below takes another
        // and leaves 2.
        EXPECT_EQ(hand.charges, 3);
        // The pointer is unchanged, so the player still runs the action it was given and not a
        // replacement.
        EXPECT_EQ(forcer.GetAction(), action);
        door->SetLock(0);  // now the next try succeeds
        for (float t = 0.0f; t < 10.0f && forcer.GetAction() != nullptr; t += 1.0f / 30.0f)
            Step();
        for (int i = 0; i < 10; ++i)
            Step();
        EXPECT_EQ(forcer.GetAction(), nullptr);
        EXPECT_EQ(hand.charges, 2) << c.mode;
        EXPECT_EQ(statistics.GetCounter(c.doneCounter), 1) << c.mode;
        EXPECT_EQ(statistics.GetCounter(c.failedCounter), 2) << c.mode;
        // A forced or picked lock ends as -1, the same unlocked value that a key leaves.
        EXPECT_EQ(door->GetDifficulty(), -1);
        EXPECT_EQ(log.Count(CPlayerActionHandleDoor::EVENT_LOCK_FAILED), 2) << c.mode;
        EXPECT_EQ(log.Count(CPlayerActionHandleDoor::EVENT_LOCK_OPENED), 1) << c.mode;
        EXPECT_GT(forcer.GetCharacter().GetExperience().GetPoints(), 0) << c.mode;
    }
}

// With an empty hand the action ends with EVENT_CANNOT instead of repeating, and the counter of
// failed picks stays at 0, since no try was made.
TEST_F(DoorActionTest, ATryWithoutAToolEndsTheAction)
{
    MakeDoor(1000);
    CPlayer& forcer = AddWalker(CTacticalLevel::Floor(0, -25), FACTION_ARMY);
    EXPECT_TRUE(Run(forcer, CPlayerActionHandleDoor::MODE_PICK, 10.0f));
    EXPECT_EQ(log.Count(CPlayerActionHandleDoor::EVENT_CANNOT), 1);
    EXPECT_EQ(forcer.GetCharacter().GetStatistics().GetCounter(33), 0);
}

// Pins the static tables by mode, and for the triggers also by side. Side 2 is the unbound door,
// and modes 2 to 4 have a trigger time of 0 on each side.
TEST(DoorActionTables, DurationsAndTriggerTimes)
{
    const float durations[] = {1.01f, 0.9f, 1.4f, 2.83f, 2.77f};
    for (int32_t mode = 0; mode < 5; ++mode)
        EXPECT_FLOAT_EQ(CPlayerActionHandleDoor::GetModeDuration(mode), durations[mode]);
    const float triggers[5][3] = {{0.7f, 0.7f, 0.5f}, {0.6f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int32_t mode = 0; mode < 5; ++mode) {
        for (int32_t side = 0; side < 3; ++side)
            EXPECT_FLOAT_EQ(CPlayerActionHandleDoor::GetTriggerTime(mode, side), triggers[mode][side]);
    }
}

}  // namespace

namespace {

// The doorway polygon's flags, under the door's centre.
uint16_t DoorwayFlags(CTacticalLevel& level)
{
    // Looks up the polygon at the origin, so it suits tests that leave the doorway at x = 0. The
    // lookup is an EXPECT because this function returns a value.
    CMatVector3 at = CTacticalLevel::Floor(0, 0);
    uint32_t ref = 0;
    EXPECT_TRUE(level.navMesh->FindNearestPolyWithExtents(at, ref, 0, 3));
    return level.navMesh->GetPolyFlags(ref);
}

// The door action that keeps what its own work ended with: 0 failed, 2
// done (the player deletes the action when it ends).
class CRecordedHandleDoor : public CPlayerActionHandleDoor {
public:
    // Keeps the address of the caller's variable, which must therefore outlive the action.
    CRecordedHandleDoor(CCombat& combat, CPlayer& player, int32_t mode, int32_t doorId, int32_t& result)
        : CPlayerActionHandleDoor(combat, player, mode, doorId), result(&result)
    {
    }
    // Overwrites the result on each tick, so the last value written is the one the action ended
    // with, and it remains readable after the player has deleted the action.
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override
    {
        *result = CPlayerActionHandleDoor::Update(dt, events, listeners);
        return *result;
    }

private:
    int32_t* result;
};

}  // namespace

// A walker of Agility 60 runs the door action's time at 0.7 + 0.003 x 60 =
// 0.88 of real time: the hinged leaf bound to side 0 moves once the action
// has run 0.7 s of its time (0.795 s real), an unbound one (side 2) at 0.5 s
// (0.568 s real); the leaf opens 0.4 s later and the doorway's flag 8 turns
// with it, not before.
TEST_F(DoorActionTest, TheLeafMovesAtTheTriggerTimeOfTheWalkersScaledTime)
{
    struct SCase {
        bool bound;
        int32_t side;
        float trigger;
    };
    const float dt = 1.0f / 30.0f;
    for (const SCase c : {SCase{true, 0, 0.7f}, SCase{false, 2, 0.5f}}) {
        SCOPED_TRACE(c.bound ? "bound to side 0" : "unbound");
        MakeDoorInFreshCombat(c.bound);
        ASSERT_EQ(door->GetSharedSide(), c.side);
        const uint16_t closedFlags = DoorwayFlags(level);
        // The flag must be set while the door is closed, or the toggling checked below would prove
        // nothing.
        ASSERT_NE(closedFlags & 8, 0);

        CPlayer& walker = AddWalker(CTacticalLevel::Floor(0, -30));
        // The scale below is worked out for Agility 60, so a different value has to stop the test
        // here.
        ASSERT_EQ(walker.GetCharacter().GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_AGILITY), 60);
        const float scale = 0.7f + 0.003f * 60.0f;
        log.handled.clear();
        auto* go = new CPlayerActionGoto(*level.combat, walker, CTacticalLevel::Floor(0, 30), 0, 1.5f);
        walker.SetAction(go);
        int tick = 0;
        int begun = -1;  // the tick of the door action's first own update
        int moved = -1;
        int opened = -1;
        int pushed = 0;
        const CPlayerAction* last = nullptr;
        for (; tick < 30 * 30 && walker.GetAction() != nullptr; ++tick) {
            Step(dt);
            // The listener's first door call marks the first tick of the action's own work. The
            // time spent walking to the door while it is already queued is thereby left out.
            if (begun < 0 && !log.handled.empty())
                begun = tick;
            if (walker.GetAction() != nullptr && !go->GetPreQueue().empty() && go->GetPreQueue().front() != last) {
                last = go->GetPreQueue().front();
                if (const auto* handle = dynamic_cast<const CPlayerActionHandleDoor*>(last)) {
                    ++pushed;
                    EXPECT_EQ(handle->GetActionDetail(), CPlayerActionHandleDoor::MODE_OPEN);
                }
            }
            if (moved < 0 && door->GetState() == CCombatItemDoor::STATE_MOVING)
                moved = tick;
            if (opened < 0 && door->GetState() == CCombatItemDoor::STATE_OPEN) {
                opened = tick;
                // The exclusive-or flips bit 8 and keeps the others, so the check also fails if
                // opening touches any other flag.
                EXPECT_EQ(DoorwayFlags(level), closedFlags ^ 8);
            } else if (opened < 0) {
                // Covers the ticks in which the leaf is moving too: the doorway stays marked
                // closed until the leaf has fully opened.
                EXPECT_EQ(DoorwayFlags(level), closedFlags) << tick;
            }
        }
        EXPECT_EQ(pushed, 1);
        // Opening is mode 0, so the packed value equals the side. A single element also means that
        // the listener was told once.
        EXPECT_EQ(log.handled, (std::vector<int32_t>{c.side}));  // mode 0, the door's side
        ASSERT_GE(begun, 0);
        ASSERT_GT(moved, begun);
        ASSERT_GT(opened, moved);
        // Real time from the action's first own tick to the tick the leaf
        // moves, that tick counted: the trigger time over the scale, rounded
        // up to a whole tick.
        const float real = float(moved - begun + 1) * dt;
        EXPECT_GE(real, c.trigger / scale - 1e-4f);
        EXPECT_LT(real, c.trigger / scale + dt);
        EXPECT_NEAR(float(opened - moved) * dt, 0.4f, dt + 1e-4f);
        EXPECT_EQ(walker.GetAction(), nullptr);
        EXPECT_GT(walker.GetPosition().z, 15.0f);
        // Shut again, so that the doorway is marked closed for the next case.
        door->SetState(CCombatItemDoor::STATE_CLOSED, -1);
        for (int i = 0; i < 20; ++i)
            door->Update(0.05f);
        // Shows that closing restores the flags exactly, which the next case relies on for its own
        // baseline.
        ASSERT_EQ(DoorwayFlags(level), closedFlags);
    }
}

// The lock-0 door of the rules: it counts as locked. Opening it ends at the
// door with event 18 and fails; the right key (an Opener of variant 1 whose
// type id is the door's key) unlocks it with event 38 and is done; another
// key leaves it locked with event 18 and fails.
TEST_F(DoorActionTest, ALockZeroDoorStaysShutOpensToItsKeyOnlyAndTheActionSaysSo)
{
    struct SCase {
        const char* name;
        int32_t mode;
        int16_t hand;
        int32_t result;
        int32_t lockAfter;
        int32_t event;
    };
    const SCase cases[] = {
        {"opened", CPlayerActionHandleDoor::MODE_OPEN, -1, CPlayerAction::RESULT_FAILED, 0,
         CPlayerActionHandleDoor::EVENT_STAYS_SHUT},
        {"the right key", CPlayerActionHandleDoor::MODE_UNLOCK, kKey, CPlayerAction::RESULT_DONE, -1,
         CPlayerActionHandleDoor::EVENT_LOCK_OPENED},
        {"a wrong key", CPlayerActionHandleDoor::MODE_UNLOCK, kOtherKey, CPlayerAction::RESULT_FAILED, 0,
         CPlayerActionHandleDoor::EVENT_STAYS_SHUT},
    };
    float x = -40.0f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        x += 20.0f;
        doorway.position = CMatVector3(x - 7.0f, kFloor, -2.0f);
        MakeDoor(0);
        // A lock of 0 is the edge of the range: still locked, where -1 is not.
        ASSERT_TRUE(door->IsLocked());
        log.events.clear();
        // Not of the player's side, so that the door stays unknown.
        CPlayer& walker = AddWalker(CTacticalLevel::Floor(x, -25), FACTION_ARMY, c.hand);
        // The initial -1 is neither of the expected results, so an action whose Update was not
        // reached cannot pass by accident.
        int32_t result = -1;
        walker.SetAction(new CRecordedHandleDoor(*level.combat, walker, c.mode, door->GetId(), result));
        for (float t = 0.0f; t < 20.0f && walker.GetAction() != nullptr; t += 1.0f / 30.0f)
            Step();
        for (int i = 0; i < 10; ++i)
            Step();  // deliver the events
        EXPECT_EQ(walker.GetAction(), nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(door->GetDifficulty(), c.lockAfter);
        EXPECT_EQ(log.Count(c.event), 1);
        // EVENT_CANNOT is the refusal given for a door known to be locked. Its absence shows that
        // the walker made a real attempt at the door.
        EXPECT_EQ(log.Count(CPlayerActionHandleDoor::EVENT_CANNOT), 0);
        EXPECT_EQ(door->GetState(), CCombatItemDoor::STATE_CLOSED);
        // It walked to the door first.
        EXPECT_LT(walker.GetGroundPosition().Distance(CTacticalLevel::Floor(x, -10)), 3.0f);
        level.combat->RemovePlayer(walker.GetId());
    }
}

// Forcing and picking with a generator whose roll fails the first two tries
// and passes the third: each failed try posts 37 and 64, counts a failure
// and starts again; the third posts 38 and 62, counts a success and earns
// the action its reward of 100; every try uses a charge.
TEST_F(DoorActionTest, ForcingAndPickingWithAGeneratorFailingTwiceThenSucceeding)
{
    struct SCase {
        const char* name;
        int32_t mode;
        int16_t tool;
        int32_t derived;  // the chance's derived value
        int32_t failedCounter;
        int32_t doneCounter;
    };
    const SCase cases[] = {{"forcing", CPlayerActionHandleDoor::MODE_FORCE, kBar, 15, 35, 34},
                           {"picking", CPlayerActionHandleDoor::MODE_PICK, kPick, 14, 33, 32}};
    const float dt = 1.0f / 30.0f;
    float x = -30.0f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        x += 30.0f;
        doorway.position = CMatVector3(x - 7.0f, kFloor, -2.0f);
        MakeDoor(50);
        log.events.clear();
        CPlayer& opener = AddWalker(CTacticalLevel::Floor(x, -25), FACTION_MERCENARIES, c.tool);
        // The twin has the same template and tool but gets no action. It stands aside as a
        // yardstick for the experience reward.
        CPlayer& twin = AddWalker(CTacticalLevel::Floor(x + 10.0f, -40), FACTION_MERCENARIES, c.tool);
        CWorldCharacter& character = opener.GetCharacter();
        // The fraction is cut off, giving a whole percentage to compare rolls with.
        const int32_t chance = int32_t(character.GetDerivedValue(c.derived, 50.0f));
        // At 0 no roll could pass and at 100 none could fail, so one of the two seeds searched for
        // below would not exist.
        ASSERT_GT(chance, 0);
        ASSERT_LT(chance, 100);
        // Every roll of the next few fails, or every one passes: the try's
        // roll comes among them whatever else draws in that tick.
        const auto rollsThat = [&](bool pass) {
            // Accepts a seed if its next eight rolls all fall on the wanted side of the chance. A
            // roll passes when it is below the chance: with a chance of 40, 39 passes and 40
            // fails.
            return LogicTest::FindSeed([&](const CBaseRandom& random) {
                for (int32_t i = 0; i < 8; ++i) {
                    if ((LogicTest::PeekPercent(random, i) < chance) != pass)
                        return false;
                }
                return true;
            });
        };
        const uint32_t failing = rollsThat(false);
        const uint32_t passing = rollsThat(true);

        auto* action = new CPlayerActionHandleDoor(*level.combat, opener, c.mode, door->GetId());
        opener.SetAction(action);
        const CItemStack& hand = character.GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_HAND);
        ASSERT_EQ(hand.charges, 5);
        CWorldCharacterStatistics& statistics = character.GetStatistics();
        // The rate at which the action's time runs for this walker, needed to foresee the tick in
        // which a try falls due.
        const float scale = 0.7f + 0.003f * float(character.GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_AGILITY));
        int32_t tries = 0;
        std::vector<int32_t> charges;
        for (float t = 0.0f; t < 60.0f && opener.GetAction() != nullptr; t += dt) {
            // The tick that reaches the action's duration makes a try.
            const bool trying = action->GetInnermostAction() == action && !action->IsDurationReached() &&
                                action->GetElapsed() + scale * dt > action->GetDuration();
            // Seeding has to happen right before the step, so that earlier draws cannot use up the
            // chosen rolls.
            if (trying)
                level.characters.random.Seed(tries < 2 ? failing : passing);
            Step(dt);
            if (trying) {
                ++tries;
                // Read after the step, so each entry shows the charges left once that try was paid
                // for.
                charges.push_back(hand.charges);
            }
        }
        for (int i = 0; i < 10; ++i)
            Step(dt);
        EXPECT_EQ(opener.GetAction(), nullptr);
        EXPECT_EQ(tries, 3);
        EXPECT_EQ(charges, (std::vector<int32_t>{4, 3, 2}));
        EXPECT_EQ(statistics.GetCounter(c.failedCounter), 2);
        EXPECT_EQ(statistics.GetCounter(c.doneCounter), 1);
        EXPECT_EQ(door->GetDifficulty(), -1);
        std::vector<int32_t> told;
        for (const int32_t id : log.events) {
            // Other events reach the same log, so the four ids that belong to a try are picked out
            // before the order is compared.
            if (id == 37 || id == 38 || id == 62 || id == 64)
                told.push_back(id);
        }
        EXPECT_EQ(told, (std::vector<int32_t>{37, 64, 37, 64, 38, 62}));
        // The reward: what 100 points give a character alike.
        AwardExperience(twin, 100, *level.combat);
        EXPECT_GT(twin.GetCharacter().GetExperience().GetPoints(), 0);
        EXPECT_EQ(character.GetExperience().GetPoints(), twin.GetCharacter().GetExperience().GetPoints());
        // Both leave the combat, so that the second case starts with just its own pair of walkers.
        level.combat->RemovePlayer(opener.GetId());
        level.combat->RemovePlayer(twin.GetId());
    }
}

// A click beyond a closed doorway, through the player's own control: the
// factory makes the Goto, the crowd walks the mercenary to the door, one
// door action opens it, and the walk ends within braking distance + 1.0.
TEST_F(DoorActionTest, AMercenaryClickedBeyondAClosedDoorwayWalksThrough)
{
    const CMatVector3 start = CTacticalLevel::Floor(-3.0f, -30.0f);
    const CMatVector3 goal = CTacticalLevel::Floor(4.0f, 30.0f);
    MakeDoor();
    CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate("Clicked", FACTION_MERCENARIES, 60));
    auto* walker = new CPlayer(mover.get(), SPlayerPlacement{start, 0.0f}, *level.combat, character, nullptr);
    ASSERT_TRUE(level.combat->AddPlayer(walker));
    ControlTest::CTestControl control(*walker, *level.combat, 0);
    control.PushGotoCommand(goal);
    // The control acts on the queued click here, so the walker has its Goto from this point on.
    control.Update(1.0f / 30.0f, *level.combat);
    const auto* go = dynamic_cast<const CPlayerActionGoto*>(walker->GetAction());
    ASSERT_NE(go, nullptr);
    int32_t handled = 0;
    const CPlayerAction* last = nullptr;
    float braking = 0.0f;
    for (float t = 0.0f; t < 40.0f && walker->GetAction() == go; t += 1.0f / 30.0f) {
        // What the Goto sees in the tick that ends it.
        CMatVector3 velocity;
        walker->GetEntity()->GetVelocity(velocity);
        // Refreshed before each step, so after the loop it holds the value from before the ending
        // tick. The 1.5 is the Goto's tolerance, as in the table of clicks above.
        braking = velocity.Dot(velocity) / (2.0f * walker->GetMaxAcceleration()) + 1.5f;
        Step();
        if (walker->GetAction() != go)
            break;
        const auto& queue = go->GetPreQueue();
        if (!queue.empty() && queue.front() != last) {
            last = queue.front();
            if (dynamic_cast<const CPlayerActionHandleDoor*>(last) != nullptr)
                ++handled;
        }
    }
    EXPECT_EQ(handled, 1);
    // Separates a finished walk from one that was still under way when the 40 seconds ran out.
    EXPECT_NE(walker->GetAction(), go);
    EXPECT_LE(walker->GetPosition().Distance(goal), braking + 1.0f);
    EXPECT_EQ(door->GetState(), CCombatItemDoor::STATE_OPEN);
}
