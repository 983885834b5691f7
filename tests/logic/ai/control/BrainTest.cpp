// The brain machinery shared by every kind: alert states with their voices,
// a thought of the brain, the try rule that replaces orders, the feeding of
// commands into the control, and the brain information's savegame chunk.
#include "AITestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/PlayerEvent.h"

#include <gtest/gtest.h>

#include <vector>

using namespace AITest;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

// The tests share one army soldier with an AI brain in a fresh level. They set the order and the
// alert state by hand through info() and SetAlert, run a single brain call and then look at the
// order, the control's queue and the states that the counting brain noted in reactions.
class BrainTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so ai must stand before control and
    // control before brain: each initialiser uses the member before it.
    BrainTest() : control(ai.AddAI("b", FACTION_ARMY, CTacticalLevel::Floor(0.0f, 0.0f), 4)), brain(BrainOf(control))
    {
    }

    CBrainInfo& info() { return brain.GetInfo(); }
    void SetAlert(int32_t state) { brain.GetAlertManager().SetState(state, info()); }
    // The waits last 1, 2, 3 seconds and so on, so a command's value tells its place in the order:
    // Waits(3) starts with 1.0 and ends with 3.0.
    static std::deque<CPlayerCommand> Waits(int32_t count)
    {
        std::deque<CPlayerCommand> commands;
        for (int32_t i = 0; i < count; ++i)
            commands.push_back(CPlayerCommand::ConstructWait(float(i + 1)));
        return commands;
    }
    // The events waiting in the character's queue.
    CAILevel ai;
    CPlayerControlAI& control;
    CCountingBrain& brain;
};

}  // namespace

TEST_F(BrainTest, SetStateHoldsTheStateAndCallsOutOnAChangeOnly)
{
    struct SCase {
        int32_t state;
        bool rose;
        float hold;
        int32_t event;  // -1 none
    };
    // The rows run in sequence on the same brain, so whether a state rose depends on the row
    // before: 9 rises from 2, 4 falls from 9, 11 rises from 4. A fall to 4 or 10 posts nothing,
    // while the last fall, to 1, posts 73 although it is no rise.
    const SCase cases[] = {
        {2, true, 5.0f, 71},   {2, false, 5.0f, -1},  {9, true, 60.0f, 74}, {4, false, 100000.0f, -1},
        {11, true, 4.0f, 72},  {10, false, 100.0f, -1}, {1, false, 100000.0f, 73},
    };
    for (const SCase& c : cases) {
        // The queue is not emptied between the rows, so an event is recognised by the growth of
        // the count.
        const size_t before = PostedEvents(control.GetPlayer()).size();
        EXPECT_EQ(brain.GetAlertManager().SetState(c.state, info()), c.rose) << c.state;
        EXPECT_EQ(brain.GetAlertManager().GetState(), c.state);
        EXPECT_FLOAT_EQ(brain.GetAlertManager().GetHoldTimer(), c.hold) << c.state;
        EXPECT_EQ(control.GetPlayer().GetAlertLevel(), c.state);
        const std::vector<int32_t> events = PostedEvents(control.GetPlayer());
        if (c.event < 0) {
            EXPECT_EQ(events.size(), before) << c.state;
        } else {
            // Must stop the test on failure, because back() on an empty list is undefined.
            ASSERT_EQ(events.size(), before + 1) << c.state;
            EXPECT_EQ(events.back(), c.event);
        }
    }
}

TEST_F(BrainTest, SpentOrderOfAFreePlayerFallsIdle)
{
    // A busy player keeps its spent order.
    control.SetOrder(BEHAVIOUR_RELOAD, {});
    // With this action set the player counts as busy, which is enough to keep an order whose
    // command list is empty.
    control.GetPlayer().SetAction(new CStubbornAction(*ai.level.combat, control.GetPlayer()));
    brain.Update(0.2f);
    EXPECT_EQ(info().order.behaviour, BEHAVIOUR_RELOAD);
    control.GetPlayer().SetAction(nullptr);
    // Forgets what the first thought may have noted, so that the check at the end sees the second
    // thought alone.
    brain.reactions.clear();

    control.SetOrder(BEHAVIOUR_RELOAD, {});
    info().order.alertStamp = 1;
    brain.Update(0.2f);
    EXPECT_EQ(info().order.behaviour, BEHAVIOUR_IDLE);
    EXPECT_EQ(info().order.priority, 0);
    // Idle orders carry stamp 0, below every state: the same thought resets
    // it to the state now and reacts.
    EXPECT_EQ(info().order.alertStamp, ALERT_UNALERTED);
    EXPECT_EQ(brain.reactions, std::vector<int32_t>({ALERT_UNALERTED}));
}

TEST_F(BrainTest, ARiseAboveTheOrdersStampResetsItBeforeReacting)
{
    // Two waits keep the order from being spent, so its replacement can come from the alert state
    // alone.
    control.SetOrder(BEHAVIOUR_RELOAD, Waits(2));
    // Stamp 3 against the state 4 set below makes the rise that the thought has to notice.
    info().order.alertStamp = 3;
    // The control's own queue gets a wait and a change of armament, to show which of the two
    // outlives the reset.
    control.PushWaitCommand(5.0f);
    control.PushCommand(CPlayerCommand::ConstructChangeArmament());
    SetAlert(4);
    brain.Update(0.2f);
    EXPECT_EQ(info().order.behaviour, BEHAVIOUR_IDLE);
    EXPECT_EQ(info().order.alertStamp, 4);
    EXPECT_EQ(brain.reactions, std::vector<int32_t>({ALERT_HAS_HAD_ENEMY_CONTACT}));
    // Only the equipment command was kept.
    EXPECT_EQ(ControlTest::QueuedKinds(control), std::vector<int32_t>({Kind::ChangeArmament}));
}

TEST_F(BrainTest, APlayerThatWillNotStopKeepsItsOrder)
{
    control.SetOrder(BEHAVIOUR_RELOAD, Waits(2));
    info().order.alertStamp = 3;
    // The stamp 3 and the state 4 are those of the test before; the action that will not stop is
    // the difference, and it holds back both the reset and the reaction.
    control.GetPlayer().SetAction(new CStubbornAction(*ai.level.combat, control.GetPlayer()));
    SetAlert(4);
    brain.Update(0.2f);
    EXPECT_EQ(info().order.behaviour, BEHAVIOUR_RELOAD);
    EXPECT_TRUE(brain.reactions.empty());
    // A try cannot take its place either.
    EXPECT_FALSE(brain.TryBehaviour(0, 5, [](CBrainInfo&, SBrainOrder& order) {
        order.commands.push_back(CPlayerCommand::ConstructReload());
    }));
}

TEST_F(BrainTest, TriesReplaceOnlyLowerPrioritiesWithCommands)
{
    const auto plan = [](CBrainInfo&, SBrainOrder& order) { order.commands.push_back(CPlayerCommand::ConstructReload()); };
    const auto empty = [](CBrainInfo&, SBrainOrder&) {};
    control.SetOrder(BEHAVIOUR_RELOAD, Waits(1));
    // SetOrder gives the order priority 5, as the chunk test reads back, so it is lowered here to
    // leave room for a try at 4.
    info().order.priority = 3;
    // An equal priority does not win: 3 against 3 leaves the order alone, even though the plan has
    // a command.
    EXPECT_FALSE(brain.TryBehaviour(0, 3, plan));
    EXPECT_EQ(info().order.behaviour, BEHAVIOUR_RELOAD);
    // Priority 4 would win over 3, but a plan without commands is dropped and the running order
    // stays as it was.
    EXPECT_FALSE(brain.TryBehaviour(0, 4, empty));
    EXPECT_EQ(info().order.behaviour, BEHAVIOUR_RELOAD);
    EXPECT_TRUE(brain.TryBehaviour(0, 4, plan));
    EXPECT_EQ(info().order.behaviour, 0);
    EXPECT_EQ(info().order.priority, 4);
    EXPECT_EQ(info().order.commands.size(), 1u);
    // A state fallen below the order's stamp starts nothing.
    SetAlert(9);
    // With priority 0 running, the try at 5 would win by priority. It is refused because the state
    // has fallen to 3, below the order's stamp of 9.
    info().order.alertStamp = 9;
    info().order.priority = 0;
    SetAlert(3);
    EXPECT_FALSE(brain.TryBehaviour(0, 5, plan));
}

TEST_F(BrainTest, CommandsGoOneByOneIntoAnEmptyQueue)
{
    control.SetOrder(BEHAVIOUR_RELOAD, Waits(3));
    brain.IssueNextCommand();
    EXPECT_EQ(control.GetQueue().size(), 1u);
    EXPECT_EQ(info().order.commands.size(), 2u);
    // The queue still holds the first wait, so this call moves nothing: the order keeps two
    // commands and the front stays the wait of 1 second.
    brain.IssueNextCommand();
    EXPECT_EQ(control.GetQueue().size(), 1u);
    EXPECT_EQ(info().order.commands.size(), 2u);
    EXPECT_FLOAT_EQ(control.GetQueue().front().value, 1.0f);
}

TEST_F(BrainTest, MilitiaCalmsDownOnceNobodyHostileIsLeft)
{
    CPlayerControlAI& militia = ai.AddAI("m", FACTION_MILITIA, CTacticalLevel::Floor(5.0f, 0.0f), 4);
    CCountingBrain& calm = BrainOf(militia);
    calm.GetAlertManager().SetState(4, calm.GetInfo());
    // The army is still hostile to it.
    ai.army().Update(0.0f, *ai.level.combat);
    calm.React(4);
    EXPECT_EQ(calm.GetAlertManager().GetState(), 4);
    EXPECT_EQ(calm.reactions, std::vector<int32_t>({ALERT_HAS_HAD_ENEMY_CONTACT}));

    // The control goes before its player, as the control set does it.
    const int32_t enemy = control.GetCharacterId();
    ai.army().RemoveControl(enemy);
    ai.level.combat->RemovePlayer(enemy);
    // Runs after both removals, so that AreEnemiesPresent answers for the level without the
    // soldier.
    ai.army().Update(0.0f, *ai.level.combat);
    EXPECT_FALSE(ai.army().AreEnemiesPresent());
    calm.React(4);
    EXPECT_EQ(calm.GetAlertManager().GetState(), 3);
    // The state falls from 4 to 3 without a new reaction; the one counted is from the first call.
    EXPECT_EQ(calm.reactions.size(), 1u);
}

TEST_F(BrainTest, HelpRequestReachesOnlyABrainBelowStateTen)
{
    SBrainHelpRequest request;
    request.callerId = 77;
    request.kind = 1;
    // Accepting the request raises the brain's own state, which is why the same brain turns down
    // the second caller and still holds 77.
    EXPECT_TRUE(brain.ReceiveHelpRequest(request));
    EXPECT_EQ(brain.GetAlertManager().GetState(), ALERT_FOLLOWING_SHARED_COMMAND);
    request.callerId = 78;
    EXPECT_FALSE(brain.ReceiveHelpRequest(request));
    EXPECT_EQ(info().helpRequest.callerId, 77);
}

// --- The brain information's chunk ----------------------------------------------

namespace {

// Save writes the body alone, so the tag of 4 bytes and the version of 2 are put before it by
// hand; together they are the 6 header bytes that the offsets in the damage test start from.
std::vector<uint8_t> Saved(const CBrainInfo& info, uint16_t version = BRAIN_INFO_VERSION)
{
    CBaseMemoryStreamOut out;
    out.WriteScalar(BRAIN_INFO_TAG);
    out.WriteScalar(version);
    EXPECT_TRUE(info.Save(out));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// Goes through ReadChunk, so a wrong header makes the result false just as a wrong body does.
bool Load(CBrainInfo& info, const std::vector<uint8_t>& bytes)
{
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    return CFileObject::ReadChunk(in, info);
}

}  // namespace

TEST_F(BrainTest, ChunkRoundTripsTheOrderWithItsCommands)
{
    info().patrolIndex = 7;
    control.SetOrder(24, {CPlayerCommand::ConstructGoto(CTacticalLevel::Floor(3.0f, 4.0f), 2),
                          CPlayerCommand::ConstructAttackPlayer(12, 3), CPlayerCommand::ConstructWait(2.5f)});
    info().order.alertStamp = 9;
    const std::vector<uint8_t> bytes = Saved(info());

    CBrainInfo loaded(SBrainBehaviour(), control, SBrainBehaviourTarget());
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(loaded.patrolIndex, 7);
    EXPECT_EQ(loaded.order.alertStamp, 9);
    EXPECT_EQ(loaded.order.behaviour, 24);
    // Nothing here sets the priority: 5 is what SetOrder gave the order.
    EXPECT_EQ(loaded.order.priority, 5);
    ASSERT_EQ(loaded.order.commands.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(loaded.order.commands[i].IsSameStored(info().order.commands[i])) << i;
}

TEST_F(BrainTest, VersionOneChunkHasNoStamp)
{
    // Written by hand in the older layout: the behaviour follows the waypoint directly, with no
    // stamp between them, and the loaded stamp then reads as 0.
    CBaseMemoryStreamOut out;
    out.WriteScalar(BRAIN_INFO_TAG);
    out.WriteScalar(uint16_t(1));
    out.WriteInt32(3);   // waypoint
    out.WriteInt32(20);  // behaviour
    out.WriteInt32(2);   // priority
    // The number of commands; none follow.
    out.WriteUInt32(0);
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
    CBrainInfo loaded(SBrainBehaviour(), control, SBrainBehaviourTarget());
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(loaded.patrolIndex, 3);
    EXPECT_EQ(loaded.order.alertStamp, 0);
    EXPECT_EQ(loaded.order.behaviour, 20);
    EXPECT_EQ(loaded.order.priority, 2);
}

TEST_F(BrainTest, DamagedChunksAreRefusedWhole)
{
    control.SetOrder(24, {CPlayerCommand::ConstructReload(), CPlayerCommand::ConstructWait(1.0f)});
    const std::vector<uint8_t> good = Saved(info());
    // Offsets: header 6, then waypoint, stamp, behaviour, priority, count;
    // the first command's header at 26.
    const size_t countAt = 6 + 16;
    const size_t firstTagAt = countAt + 4;
    struct SCase {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<SCase> cases;
    // Overwrites bytes in a copy without changing its length, so each patched case differs from a
    // readable chunk in one field.
    auto patched = [&good](size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> bytes = good;
        std::copy(with.begin(), with.end(), bytes.begin() + std::ptrdiff_t(at));
        return bytes;
    };
    cases.push_back({"a command of another tag", patched(firstTagAt, {'x', 'x', 'x', 'x'})});
    cases.push_back({"a command of another version", patched(firstTagAt + 4, {2, 0})});
    // Two commands are stored, so reading a third runs out of the stream.
    cases.push_back({"a count past the stream", patched(countAt, {3, 0, 0, 0})});
    cases.push_back({"a huge count", patched(countAt, {0xFF, 0xFF, 0xFF, 0x7F})});
    cases.push_back({"chunk version 3", patched(4, {3, 0})});
    cases.push_back({"behaviour 27", patched(6 + 8, {27, 0, 0, 0})});
    cases.push_back({"priority 6", patched(6 + 12, {6, 0, 0, 0})});
    cases.push_back({"stamp 12", patched(6 + 4, {12, 0, 0, 0})});
    // Everything but the final byte is present, so the loader has read nearly the whole chunk
    // before it fails, and even then the target must be unchanged.
    cases.push_back({"cut in the last command", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    for (const SCase& c : cases) {
        CBrainInfo loaded(SBrainBehaviour(), control, SBrainBehaviourTarget());
        // Values that the chunk does not hold: if a refused load left any of its fields behind,
        // the checks below would show it.
        loaded.patrolIndex = 42;
        loaded.order.behaviour = 11;
        loaded.order.commands.push_back(CPlayerCommand::ConstructReload());
        EXPECT_FALSE(Load(loaded, c.bytes)) << c.name;
        EXPECT_EQ(loaded.patrolIndex, 42) << c.name;
        EXPECT_EQ(loaded.order.behaviour, 11) << c.name;
        EXPECT_EQ(loaded.order.commands.size(), 1u) << c.name;
    }
    // The unpatched bytes load, which proves that the refusals above come from the patches.
    CBrainInfo loaded(SBrainBehaviour(), control, SBrainBehaviourTarget());
    EXPECT_TRUE(Load(loaded, good));
}
