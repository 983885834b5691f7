// The human side's control: an idle mercenary asked by another mercenary to
// make way walks aside and back, and the side-step ends once it is idle.
#include "../../tactical/ControlTestSupport.h"

#include "logic/ai/PlayerAvoidance.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

// An action of the given type that runs until it is replaced.
class CTypedAction : public CPlayerAction {
public:
    // The type goes straight to the base class, so a test can put a player into a chosen action
    // type, such as TYPE_GOTO or 30, with no real behaviour behind it.
    CTypedAction(CCombat& combat, CPlayer& player, int32_t type) : CPlayerAction(combat, player, 100.0f, type) {}
    int32_t Update(float, CCharacterEventQueue&, const PlayerListenerList&) override { return RESULT_RUNNING; }
    void NotifyListener(CPlayerListener&) override {}
};

class LocalControlTest : public ::testing::Test {
protected:
    // A character of the faction with exactly that character id; the ids
    // below it go to characters that never enter the level.
    CPlayerControlLocal& Add(int32_t id, int32_t faction, float x, float z)
    {
        // Relies on ids being handed out in order from 1, so the next character gets size + 1.
        // Add(4) on an empty level makes three fillers, and Add(9) after it makes four more.
        // Within one level the ids must be added in ascending order: for a lower id the loop does
        // nothing and the id check below fails.
        while (int32_t(level->characters.characters.size()) + 1 < id)
            level->characters.Make(LogicTest::MakeTemplate("filler", faction));
        CPlayer& player = ControlTest::AddWalker(*level, "c" + std::to_string(id), faction, CTacticalLevel::Floor(x, z));
        EXPECT_EQ(player.GetId(), id);
        controls.push_back(std::make_unique<CPlayerControlLocal>(*level->combat, player));
        // The reference stays good while the vector grows, because the control itself lives on the
        // heap. It ends with Reset.
        return *controls.back();
    }

    // A fresh level for the next case.
    void Reset()
    {
        // The controls go first because they were built on this level's combat and players. The
        // explicit reset of the level then destroys the old one before the new one is constructed;
        // assignment alone would have both alive for a moment.
        controls.clear();
        level.reset();
        level = std::make_unique<CTacticalLevel>();
    }

    void Update(CPlayerControlLocal& control) { control.Update(1.0f / 30.0f, *level->combat); }

    // Where the side-step of the mover for the requester leads.
    CMatVector3 Aside(const CPlayerControlLocal& mover, int32_t requesterId)
    {
        // The lookup result is dereferenced unchecked, so the requester must be a character of
        // this level.
        const CPlayer& requester = *level->combat->FindPlayer(requesterId);
        const SPlayerAvoidance& avoidance = mover.GetPlayer().GetAvoidance();
        // Must find a request of that id, so call this after SetRequest and before the update: a
        // request that is acted on leaves the list.
        const SPlayerAvoidance::SRequest* request = nullptr;
        for (const SPlayerAvoidance::SRequest& r : avoidance.requests)
            if (r.requesterId == requesterId)
                request = &r;
        CMatVector3 out;
        EXPECT_NE(request, nullptr);
        // Uses the current positions and the stored push, so the result matches the control's own
        // target exactly as long as neither character has moved in between.
        EXPECT_TRUE(FindEvadePosition(level->combat->GetNavMesh(), mover.GetPlayer().GetPosition(),
                                      requester.GetPosition(), request->push, out));
        return out;
    }

    // Declared before the controls, so that it is destroyed after them.
    std::unique_ptr<CTacticalLevel> level = std::make_unique<CTacticalLevel>();
    std::vector<std::unique_ptr<CPlayerControlLocal>> controls;
};

}  // namespace

TEST_F(LocalControlTest, StartsInImmediateModeWithItsOwnFieldsZero)
{
    const CPlayerControlLocal& control = Add(1, FACTION_MERCENARIES, 0.0f, 0.0f);
    EXPECT_FALSE(control.IsQueueMode());
    EXPECT_EQ(control.GetValueA(), 0);
    EXPECT_EQ(control.GetValueB(), 0);
    EXPECT_EQ(control.GetPoint().x, 0.0f);
    EXPECT_EQ(control.GetPoint().y, 0.0f);
    EXPECT_EQ(control.GetPoint().z, 0.0f);
    EXPECT_FALSE(control.GetFlag());
    EXPECT_FALSE(control.IsEvading());
    EXPECT_EQ(control.GetAIFlag(), 0);
}

// Each refused row differs from the first row in one condition, so a failure names the condition
// that was not respected.
TEST_F(LocalControlTest, OnlyAnIdleCharacterStepsAsideAndOnlyForAMercenary)
{
    struct SCase {
        const char* name;
        int32_t requesterFaction;
        bool commandRuns;
        bool commandQueued;
        bool steps;
    };
    const SCase cases[] = {
        {"idle, asked by a mercenary", FACTION_MERCENARIES, false, false, true},
        {"a command runs", FACTION_MERCENARIES, true, false, false},
        {"a command waits in the queue", FACTION_MERCENARIES, false, true, false},
        {"asked by the militia", FACTION_MILITIA, false, false, false},
        {"asked by the army", FACTION_ARMY, false, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        CPlayerControlLocal& mover = Add(1, FACTION_MERCENARIES, 0.0f, 0.0f);
        const CPlayerControlLocal& asker = Add(2, c.requesterFaction, -3.0f, 0.5f);
        // The asker stands at x -3 and the mover at 0, so a push of +2 along x points away from
        // the asker.
        mover.GetPlayer().GetAvoidance().SetRequest(asker.GetCharacterId(), CMatVector3(2.0f, 0.0f, 0.0f));
        if (c.commandRuns)
            mover.CreateAction(CPlayerCommand::ConstructWait(10.0f));
        if (c.commandQueued) {
            // The running action keeps the player occupied while the wait command is put in the
            // queue. The test keeps no pointer to it and leaves its lifetime to the player.
            mover.GetPlayer().SetAction(new CTypedAction(*level->combat, mover.GetPlayer(), 0));
            mover.PushWaitCommand(10.0f);
        }
        // Target and starting point are both taken before the update, since an accepted request is
        // gone afterwards and Aside would find nothing.
        const CMatVector3 aside = Aside(mover, asker.GetCharacterId());
        const CMatVector3 stood = mover.GetPlayer().GetPosition();
        Update(mover);

        EXPECT_EQ(mover.IsEvading(), c.steps);
        EXPECT_EQ(mover.IsQueueMode(), c.steps);
        // Accepting a request empties the list, while a refused one stays in it.
        EXPECT_EQ(mover.GetPlayer().GetAvoidance().requests.empty(), c.steps);
        // A refused request creates no walk, so the checks below apply to the first row alone.
        if (!c.steps)
            continue;
        // The walk aside has started; the walk back waits behind it.
        const CPlayerCommand& current = mover.GetCurrentCommand();
        EXPECT_EQ(current.kind, Kind::Goto);
        EXPECT_EQ(current.target, 1);
        EXPECT_EQ(current.points[0].x, aside.x);
        EXPECT_EQ(current.points[0].z, aside.z);
        // Has to stop the test on failure, because front() of an empty queue is undefined.
        ASSERT_EQ(mover.GetQueue().size(), 1u);
        const CPlayerCommand& back = mover.GetQueue().front();
        EXPECT_EQ(back.kind, Kind::Goto);
        EXPECT_EQ(back.target, 1);
        EXPECT_EQ(back.points[0].x, stood.x);
        EXPECT_EQ(back.points[0].z, stood.z);
        // Ids rise in the order the commands are made: first the walk aside, then the walk back.
        EXPECT_GT(back.id, current.id);
    }
}

TEST_F(LocalControlTest, OfTwoMercenariesAskingEachOtherTheSmallerIdStepsAside)
{
    CPlayerControlLocal& four = Add(4, FACTION_MERCENARIES, 0.0f, 0.0f);
    CPlayerControlLocal& nine = Add(9, FACTION_MERCENARIES, -3.0f, 0.5f);
    // The pushes point apart: four at x 0 is sent east, nine at x -3 is sent west. Either could
    // step aside, so the ids have to decide.
    four.GetPlayer().GetAvoidance().SetRequest(9, CMatVector3(2.0f, 0.0f, 0.0f));
    nine.GetPlayer().GetAvoidance().SetRequest(4, CMatVector3(-2.0f, 0.0f, 0.0f));
    // Nine looks first, so that four's request still stands when it does.
    Update(nine);
    Update(four);
    EXPECT_FALSE(nine.IsEvading());
    EXPECT_FALSE(nine.IsQueueMode());
    // Giving way to the smaller id leaves nine without a command, but its request is kept rather
    // than dropped.
    EXPECT_EQ(nine.GetCurrentCommand().kind, Kind::None);
    EXPECT_EQ(nine.GetPlayer().GetAvoidance().requests.size(), 1u);
    EXPECT_TRUE(four.IsEvading());
    EXPECT_TRUE(four.IsQueueMode());
    EXPECT_EQ(four.GetCurrentCommand().kind, Kind::Goto);
    ASSERT_EQ(four.GetQueue().size(), 1u);
    EXPECT_EQ(four.GetQueue().front().kind, Kind::Goto);
}

TEST_F(LocalControlTest, NothingHappensForARequesterThatIsGone)
{
    CPlayerControlLocal& mover = Add(1, FACTION_MERCENARIES, 0.0f, 0.0f);
    // A request is stored by id alone, so it can name a character the level does not have. Here
    // the mover with id 1 is the sole character.
    mover.GetPlayer().GetAvoidance().SetRequest(77, CMatVector3(2.0f, 0.0f, 0.0f));
    Update(mover);
    EXPECT_FALSE(mover.IsEvading());
    EXPECT_EQ(mover.GetCurrentCommand().kind, Kind::None);
    // The request of a missing character is passed over, not removed.
    EXPECT_EQ(mover.GetPlayer().GetAvoidance().requests.size(), 1u);
}

TEST_F(LocalControlTest, TheSideStepEndsOnceTheCharacterIsIdle)
{
    struct SCase {
        const char* name;
        // The value 30 is the action type that counts as idle here, although an action of that
        // type is still running.
        int32_t endingType;  // -1: no action at all
    };
    const SCase cases[] = {{"its action ends", -1}, {"its action becomes the idle type", 30}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        CPlayerControlLocal& mover = Add(1, FACTION_MERCENARIES, 0.0f, 0.0f);
        const CPlayerControlLocal& asker = Add(2, FACTION_MERCENARIES, -3.0f, 0.5f);
        const CPlayerControlLocal& other = Add(3, FACTION_MERCENARIES, 3.0f, 0.5f);
        CPlayer& player = mover.GetPlayer();
        player.GetAvoidance().SetRequest(asker.GetCharacterId(), CMatVector3(2.0f, 0.0f, 0.0f));
        Update(mover);
        ASSERT_TRUE(mover.IsEvading());

        // While it walks, a further request waits and nothing ends.
        player.SetAction(new CTypedAction(*level->combat, player, CPlayerAction::TYPE_GOTO));
        // The second request pushes the opposite way, from the east side, while the first walk is
        // still under way.
        player.GetAvoidance().SetRequest(other.GetCharacterId(), CMatVector3(-2.0f, 0.0f, 0.0f));
        Update(mover);
        EXPECT_TRUE(mover.IsEvading());
        EXPECT_TRUE(mover.IsQueueMode());
        // The one request left is the second; the first was removed when the side-step began.
        EXPECT_EQ(player.GetAvoidance().requests.size(), 1u);

        // Takes away the walking action: the first row leaves the player with none, the second
        // gives it one of type 30.
        player.SetAction(c.endingType < 0 ? nullptr : new CTypedAction(*level->combat, player, c.endingType));
        Update(mover);
        EXPECT_FALSE(mover.IsEvading());
        EXPECT_FALSE(mover.IsQueueMode());
        // Ending the side-step also discards the request that waited, so this update does not
        // start a second walk straight away.
        EXPECT_TRUE(player.GetAvoidance().requests.empty());
    }
}
