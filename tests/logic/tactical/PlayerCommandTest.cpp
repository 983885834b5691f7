// Player commands: their chunk, and the effect each kind predicts on a
// body-point snapshot, with paths on the level's mesh.
#include "ControlTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerState.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Logic::Kv;
using ControlTest::kFloor;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

// Writes the bare body through Save, with no chunk header around it, so offsets counted in these
// tests start at the first stored member. The bytes are copied out because the stream and its
// buffer end with this function.
std::vector<uint8_t> Body(const CPlayerCommand& command)
{
    CBaseMemoryStreamOut out;
    EXPECT_TRUE(command.Save(out));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// Hands back Load's own verdict instead of expecting success, so the same helper serves the round
// trips and the refusals. The bytes are always offered as the current VERSION.
bool LoadBody(const std::vector<uint8_t>& bytes, CPlayerCommand& command)
{
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    return command.Load(in, CPlayerCommand::VERSION);
}

// Gives the bit pattern of a float, so that two NaNs can be compared and two numbers must match
// exactly, not just within a tolerance. The copy through memcpy avoids reading a float through an
// integer pointer, which the language forbids.
uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

}  // namespace

// The members get values that differ from the defaults and from one another, so a member that is
// skipped, or stored in another's place, makes IsSameStored fail.
TEST(PlayerCommandChunk, EveryStoredMemberComesBackAndLinkedStaysBehind)
{
    CPlayerCommand command = CPlayerCommand::ConstructThrowGrenade(CMatVector3(1.5f, -2.0f, 3.25f),
                                                                   CMatVector3(-7.0f, 8.5f, 9.0f), 0.75f);
    command.id = 4711;
    command.flagA = 3;
    command.flagB = 250;
    command.target = -17;
    command.param = 23;
    command.param2 = -99;
    // Needs 31 bits, so a narrower stored integer would lose it.
    command.param3 = 1 << 30;
    command.points[2] = CMatVector3(0.125f, 1e6f, -3e-5f);
    // A number's place holding an integer: kept bit for bit, even as a NaN.
    const uint32_t nanBits = 0x7FC01234u;
    std::memcpy(&command.value2, &nanBits, sizeof(nanBits));
    command.linked = 1;

    CPlayerCommand loaded;
    // Set before loading so that the zero checked below shows that Load clears the mark. A fresh
    // command would not tell clearing apart from leaving the member alone.
    loaded.linked = 1;
    ASSERT_TRUE(LoadBody(Body(command), loaded));
    EXPECT_TRUE(loaded.IsSameStored(command));
    // Compared as bits because a NaN is unequal even to itself, so comparing the floats would fail
    // on a correct load.
    EXPECT_EQ(Bits(loaded.value2), nanBits);
    EXPECT_EQ(loaded.linked, 0);
    // id, kind byte, 9 floats, 4 ints, 2 flags, 2 words.
    EXPECT_EQ(Body(command).size(), 4u + 1u + 36u + 16u + 2u + 8u);
}

TEST(PlayerCommandChunk, EmptyCommandAndGotoToleranceSurvive)
{
    // Starts with a number and a kind of its own, so loading the empty command has to overwrite
    // both with 0 and None.
    CPlayerCommand loaded(5, Kind::Goto);
    ASSERT_TRUE(LoadBody(Body(CPlayerCommand()), loaded));
    EXPECT_EQ(loaded.kind, Kind::None);
    EXPECT_EQ(loaded.id, 0);

    // The second argument ends up in target, and the constructor fills value with a tolerance of
    // 1.5 that the caller never passes. Both have to survive the chunk, because the goto action is
    // later built from them.
    const CPlayerCommand go = CPlayerCommand::ConstructGoto(CMatVector3(3.0f, 4.0f, 5.0f), 2);
    ASSERT_TRUE(LoadBody(Body(go), loaded));
    EXPECT_EQ(loaded.kind, Kind::Goto);
    EXPECT_EQ(loaded.id, -1);
    EXPECT_EQ(loaded.target, 2);
    EXPECT_EQ(Bits(loaded.value), Bits(1.5f));
}

// Load works all or nothing: a refused body leaves the command exactly as it was. Two limits are
// tried, the length of the body and the range of the kind byte.
TEST(PlayerCommandChunk, KindPastTheTableAndShortBodiesAreRefused)
{
    std::vector<uint8_t> bytes = Body(CPlayerCommand::ConstructWait(2.0f));
    const CPlayerCommand before = CPlayerCommand::ConstructHeal(12);
    // Tries each length from 0 to one byte less than the full body, so the data runs out inside or
    // right before each stored member in turn.
    for (size_t size = 0; size < bytes.size(); ++size) {
        // A fresh copy for each length, so that a change left by one refused load cannot carry
        // over into the next check.
        CPlayerCommand command = before;
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(size));
        EXPECT_FALSE(LoadBody(cut, command)) << size;
        EXPECT_TRUE(command.IsSameStored(before)) << size;
    }
    // Byte 4 is the kind, right behind the four bytes of the id. 32 is the first value refused and
    // 31, set below, the last one accepted; the rest of the body stays valid, so the kind alone
    // decides.
    bytes[4] = 32;
    CPlayerCommand command = before;
    EXPECT_FALSE(LoadBody(bytes, command));
    bytes[4] = 31;
    EXPECT_TRUE(LoadBody(bytes, command));
}

TEST(PlayerCommand, ConstructorsStoreTheirArgumentsWithIdMinusOne)
{
    const CPlayerCommand intercept = CPlayerCommand::ConstructIntercept(7, 12.5f);
    EXPECT_EQ(intercept.id, -1);
    EXPECT_EQ(intercept.target, 7);
    EXPECT_EQ(intercept.value, 12.5f);
    // The constructor takes no param for this kind, so it must stay at its zero default.
    EXPECT_EQ(intercept.param, 0);
    const CPlayerCommand door = CPlayerCommand::ConstructHandleDoor(9, 3);
    EXPECT_EQ(door.kind, Kind::HandleDoor);
    EXPECT_EQ(door.target, 9);
    EXPECT_EQ(door.param, 3);
    const CPlayerCommand help = CPlayerCommand::ConstructCallHelp(CMatVector3(1.0f, 2.0f, 3.0f), 4);
    EXPECT_EQ(help.points[0].z, 3.0f);
    EXPECT_EQ(help.target, 4);
    // A default command carries id 0 while the Construct functions give -1, so the id tells an
    // empty command from one that has not been numbered yet.
    EXPECT_EQ(CPlayerCommand().id, 0);

    CPlayerCommand a = CPlayerCommand::ConstructBeg(4.0f);
    CPlayerCommand b = CPlayerCommand::ConstructPlantMine(CMatVector3(1.0f, 1.0f, 1.0f));
    // The mark is not part of the stored members, yet Swap has to carry it along: a had 0 and must
    // come out with 1.
    b.linked = 1;
    a.Swap(b);
    EXPECT_EQ(a.kind, Kind::PlantMine);
    EXPECT_EQ(a.linked, 1);
    EXPECT_EQ(b.kind, Kind::Beg);
    EXPECT_EQ(b.value, 4.0f);
}

// Puts one walker at the origin of a level. Predictions work on a snapshot of it, so the expected
// coordinates below can be read as distances from (0, 0).
class PlayerCommandPrediction : public ::testing::Test {
protected:
    PlayerCommandPrediction() : owner(ControlTest::AddWalker(level, "owner", 0, CTacticalLevel::Floor(0.0f, 0.0f))) {}

    // Each case starts from a new snapshot with the stance fixed to standing, so neither an
    // earlier prediction nor the walker's own stance leaks into it.
    SPlayerState State() const
    {
        SPlayerState state(owner);
        state.stance = CPlayer::STANCE_STANDING;
        return state;
    }

    // In the cases here the result is true when the command gives the snapshot a new place.
    // Commands that change just the stance or the aim return false although they did alter the
    // snapshot.
    bool Apply(const CPlayerCommand& command, SPlayerState& state)
    {
        return CPlayerCommand::ApplyToState(*level.combat, command, state);
    }

    // Must be declared before owner: members are initialised in this order, and owner is bound to
    // a walker that is created inside the level.
    CTacticalLevel level;
    CPlayer& owner;
};

TEST_F(PlayerCommandPrediction, StanceStepsStopAtTheEndsButLeaveTheFreePose)
{
    struct SCase {
        int32_t kind;
        int32_t stance;
        int32_t expected;
    };
    // Raising from 1 gives 2 and lowering from 2 gives 1, while 3 and 0 are the ends and stay put.
    // TakeStance jumps straight from 3 to 0, the stance named in target.
    const SCase cases[] = {
        {Kind::RaiseStance, 1, 2}, {Kind::RaiseStance, 3, 3}, {Kind::LowerStance, 2, 1},
        {Kind::LowerStance, 0, 0}, {Kind::TakeStance, 3, 0},
    };
    for (const SCase& c : cases) {
        SPlayerState state = State();
        state.stance = c.stance;
        // Set beforehand, so the check shows that it is cleared even where the stance itself is
        // already at its end and does not change.
        state.freePose = true;
        CPlayerCommand command(-1, c.kind);
        command.target = 0;
        EXPECT_FALSE(Apply(command, state)) << c.kind;
        EXPECT_EQ(state.stance, c.expected) << c.kind;
        EXPECT_FALSE(state.freePose) << c.kind;
    }
}

TEST_F(PlayerCommandPrediction, PointsMoveAndAimTheSnapshot)
{
    const CMatVector3 there(30.0f, kFloor, -12.0f);
    const CMatVector3 aim(-5.0f, kFloor + 4.0f, 40.0f);

    SPlayerState state = State();
    EXPECT_TRUE(Apply(CPlayerCommand::ConstructGoto(there, 0), state));
    EXPECT_EQ(state.GetPosition().x, there.x);
    EXPECT_TRUE(state.freePose);

    state = State();
    EXPECT_TRUE(Apply(CPlayerCommand::ConstructPlantMine(there), state));
    EXPECT_EQ(state.GetPosition().z, there.z);

    state = State();
    // An attack on a point turns the aim but leaves the place alone, hence false and an x that is
    // still 0.
    EXPECT_FALSE(Apply(CPlayerCommand::ConstructAttack(aim), state));
    EXPECT_EQ(state.aimTarget.z, aim.z);
    EXPECT_EQ(state.GetPosition().x, 0.0f);

    state = State();
    // The aim comes first here and the place second, the reverse of ConstructThrowGrenade below.
    // The heading uses the new place: from (30, -12) to (-5, 40) is (-35, 52), about 2.16 rad,
    // where the old place at the origin would give about 1.70.
    EXPECT_TRUE(Apply(CPlayerCommand::ConstructRotateTo(aim, there), state));
    EXPECT_EQ(state.aimTarget.z, aim.z);
    EXPECT_EQ(state.GetPosition().x, there.x);
    // The facing runs from the new place to the aim point.
    EXPECT_NEAR(state.heading, std::atan2(aim.z - there.z, aim.x - there.x), 1e-5f);

    state = State();
    EXPECT_TRUE(Apply(CPlayerCommand::ConstructThrowGrenade(there, aim, 0.5f), state));
    EXPECT_EQ(state.GetPosition().x, there.x);
    EXPECT_EQ(state.aimTarget.x, aim.x);

    // Kinds without a predicted effect.
    for (const int32_t kind : {int32_t(Kind::Guard), int32_t(Kind::Reload), int32_t(Kind::Wait),
                               int32_t(Kind::Kill), int32_t(Kind::None)}) {
        state = State();
        CPlayerCommand command(-1, kind);
        // These kinds do not use the point. It is filled in so that one wrongly treated as a move
        // would show up as x = 30.
        command.points[0] = there;
        EXPECT_FALSE(Apply(command, state)) << kind;
        EXPECT_EQ(state.GetPosition().x, 0.0f) << kind;
        EXPECT_FALSE(state.freePose) << kind;
    }
}

// Six kinds share one rule: follow the path to the target and stop ten units before its end. With
// the target at x = 40 that is x = 30.
TEST_F(PlayerCommandPrediction, ApproachStopsTenShortOfTheTargetAlongThePath)
{
    CPlayer& far = ControlTest::AddWalker(level, "far", 2, CTacticalLevel::Floor(40.0f, 0.0f));
    CPlayer& near = ControlTest::AddWalker(level, "near", 2, CTacticalLevel::Floor(0.0f, 6.0f));
    for (const int32_t kind : {int32_t(Kind::Intercept), int32_t(Kind::Heal), int32_t(Kind::Repair),
                               int32_t(Kind::Trade), int32_t(Kind::Communicate), int32_t(Kind::MeleeAttack)}) {
        SPlayerState state = State();
        EXPECT_TRUE(Apply(CPlayerCommand::ConstructWithTarget(kind, far.GetId()), state)) << kind;
        EXPECT_NEAR(state.GetPosition().x, 30.0f, 0.05f) << kind;
        EXPECT_NEAR(state.GetPosition().z, 0.0f, 0.05f) << kind;

        // Nearer than ten: nothing moves.
        state = State();
        EXPECT_FALSE(Apply(CPlayerCommand::ConstructWithTarget(kind, near.GetId()), state)) << kind;
        EXPECT_EQ(state.GetPosition().z, 0.0f) << kind;

        // An id that no player has leaves nothing to approach, so the command predicts no move.
        state = State();
        EXPECT_FALSE(Apply(CPlayerCommand::ConstructWithTarget(kind, 999), state)) << kind;
    }
    // Attacks aim at the target's ground position and stay.
    SPlayerState state = State();
    EXPECT_FALSE(Apply(CPlayerCommand::ConstructAttackRepeated(far.GetId(), 1), state));
    EXPECT_EQ(state.aimTarget.x, far.GetGroundPosition().x);
    EXPECT_EQ(state.GetPosition().x, 0.0f);
}

TEST_F(PlayerCommandPrediction, ApproachStopsTenShortAlongThePathAroundAWall)
{
    // A block between the walker and its target that leaves one way round,
    // above it (z > 20): ten short along that way is off the straight line
    // and beyond the block.
    static const std::unique_ptr<CNavMeshRECAST> walled = [] {
        // The static mesh is built once and lives until the program ends, so the plain pointer
        // handed to the mesh entity below stays valid for as long as the entity does.
        CToolNavMeshBuilder builder;
        builder.AddFloor(-100.0f, -100.0f, 100.0f, 100.0f, kFloor);
        builder.AddBox(CMatVector3(30.0f, kFloor - 1.0f, -100.0f), CMatVector3(50.0f, kFloor + 30.0f, 20.0f));
        return TacticalTest::LoadMesh(builder);
    }();
    const CMatVector3 start = CTacticalLevel::Floor(20.0f, 0.0f);
    CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate("walker", 0));
    auto* entity = new ControlTest::CMeshEntity(start, walled.get());
    auto* walker = new CPlayer(*level.combat, character, start, 0.0f, entity);
    ASSERT_TRUE(level.combat->AddPlayer(walker));
    const CPlayer& target = ControlTest::AddWalker(level, "target", 2, CTacticalLevel::Floor(60.0f, 0.0f));

    SPlayerState state(*walker);
    // The way leads round the block's edge near (50, 20) and then straight to (60, 0), a last leg
    // of about 22 units. Ten before its end is roughly (55.5, 8.9), while ten short on the direct
    // line would be (50, 0).
    ASSERT_TRUE(Apply(CPlayerCommand::ConstructWithTarget(Kind::Heal, target.GetId()), state));
    const CMatVector3 stop = state.GetPosition();
    // The straight distance may stand in for the path length here because the stop lies on the
    // last leg, which has no more corners.
    EXPECT_NEAR(stop.Distance(target.GetPosition()), 10.0f, 0.1f);
    EXPECT_GT(stop.x, 50.0f);
    EXPECT_GT(stop.z, 5.0f);
}

TEST_F(PlayerCommandPrediction, ItemsGiveTheirPlaceOrTheNearestReachableStandPoint)
{
    using ControlTest::CStandItem;
    CCombat& combat = *level.combat;
    const CStandItem& mine = ControlTest::AddItem(
        combat, new CStandItem(combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(5.0f, 7.0f), {}));
    SPlayerState state = State();
    // The mine has an empty list of stand points, so the expected place can come from nowhere but
    // the item's own position.
    EXPECT_TRUE(Apply(CPlayerCommand::ConstructWithTarget(Kind::Disarm, mine.GetId()), state));
    EXPECT_EQ(state.GetPosition().x, 5.0f);
    EXPECT_EQ(state.GetPosition().z, 7.0f);

    // The farther stand point comes first; the unreachable one (off the
    // level) is never taken.
    const CStandItem& box = ControlTest::AddItem(
        combat, new CStandItem(combat, COMBAT_ITEM_CONTAINER, CTacticalLevel::Floor(10.0f, 0.0f),
                               {CTacticalLevel::Floor(25.0f, 0.0f), CMatVector3(500.0f, kFloor, 0.0f),
                                CTacticalLevel::Floor(-8.0f, 0.0f)}));
    for (const int32_t kind :
         {int32_t(Kind::AccessContainer), int32_t(Kind::HandleDoor), int32_t(Kind::PlantExplosives)}) {
        state = State();
        // From the origin the points at 25 and -8 are 25 and 8 units away, so the last one in the
        // list wins. Neither the order of the list nor the item's own place at x = 10 decides.
        EXPECT_TRUE(Apply(CPlayerCommand::ConstructWithTarget(kind, box.GetId()), state)) << kind;
        EXPECT_EQ(state.GetPosition().x, -8.0f) << kind;
    }

    const CStandItem& lost = ControlTest::AddItem(
        combat, new CStandItem(combat, COMBAT_ITEM_CONTAINER, CTacticalLevel::Floor(10.0f, 0.0f),
                               {CMatVector3(500.0f, kFloor, 0.0f)}));
    state = State();
    // When no stand point can be reached the prediction does not fall back on the item's position;
    // it reports false and the snapshot stays at the origin.
    EXPECT_FALSE(Apply(CPlayerCommand::ConstructWithTarget(Kind::AccessContainer, lost.GetId()), state));
    EXPECT_EQ(state.GetPosition().x, 0.0f);
}

TEST_F(PlayerCommandPrediction, LadderTakesTheEndFarthestByPathAndTheBottomOnATie)
{
    using ControlTest::CTestLadder;
    CCombat& combat = *level.combat;
    // The ladder takes its top first and its bottom second. The walker climbs on at the end near
    // it and comes off at the other, so with ends 30 and 10 units away the prediction is 30.
    const CTestLadder& line = ControlTest::AddItem(
        combat, new CTestLadder(combat, CTacticalLevel::Floor(30.0f, 0.0f), CTacticalLevel::Floor(10.0f, 0.0f)));
    SPlayerState state = State();
    EXPECT_TRUE(Apply(CPlayerCommand::ConstructWithTarget(Kind::UseLadder, line.GetId()), state));
    EXPECT_EQ(state.GetPosition().x, 30.0f);

    // Both ends are 20 units from the walker, so distance cannot decide and the bottom, the second
    // argument, is taken.
    const CTestLadder& tie = ControlTest::AddItem(
        combat, new CTestLadder(combat, CTacticalLevel::Floor(0.0f, 20.0f), CTacticalLevel::Floor(0.0f, -20.0f)));
    state = State();
    EXPECT_TRUE(Apply(CPlayerCommand::ConstructWithTarget(Kind::UseLadder, tie.GetId()), state));
    EXPECT_EQ(state.GetPosition().z, -20.0f);

    const auto& notLadder = ControlTest::AddItem(
        combat, new ControlTest::CStandItem(combat, COMBAT_ITEM_DOOR, CTacticalLevel::Floor(1.0f, 1.0f),
                                            {CTacticalLevel::Floor(30.0f, 0.0f)}));
    state = State();
    // The door has a stand point that can be reached, so the refusal comes from the item not being
    // a ladder, not from a missing path.
    EXPECT_FALSE(Apply(CPlayerCommand::ConstructWithTarget(Kind::UseLadder, notLadder.GetId()), state));
}
