// Doors: transitions, the doorway's flags, locks, sides, motions and where
// characters stand to use them.

#include "TacticalTestSupport.h"

#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemDoor.h"
#include "math/MatScalar.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

constexpr uint16_t kWalk = 1;
constexpr uint16_t kDoorway = 8;
constexpr uint16_t kLocked = 16;

// A floor with a doorway of area 4 across x -4..4, z -1..1.
const std::vector<uint8_t>& DoorwayTile()
{
    static const std::vector<uint8_t> tile = [] {
        CToolNavMeshBuilder builder;
        const float y = CPskTestWorld::kFloorHeight;
        builder.AddFloor(-60.0f, -60.0f, 60.0f, 60.0f, y);
        builder.MarkArea(CMatVector3(-4.0f, y - 1.0f, -1.0f), CMatVector3(4.0f, y + 1.0f, 1.0f), 4, kWalk | kDoorway);
        std::vector<uint8_t> built;
        EXPECT_TRUE(builder.Build(built));
        return built;
    }();
    return tile;
}

// The doorway's box as the level data has it: a corner and half extents.
Logic::CObject DoorTemplate()
{
    Logic::CObject object;
    object.id = 7;
    object.position = CTacticalLevel::Floor(-4.0f, -1.0f);
    object.extents = CMatVector3(4.0f, 10.0f, 1.0f);
    return object;
}

CMatMatrix33 Yaw(float degrees)
{
    const float a = MatDegreesToRadians(degrees);
    const float c = std::cos(a);
    const float s = std::sin(a);
    return CMatMatrix33(CMatVector3(c, 0.0f, s), CMatVector3(0.0f, 1.0f, 0.0f), CMatVector3(-s, 0.0f, c));
}

class DoorTest : public ::testing::Test {
protected:
    DoorTest() : level(DoorwayTile()), object(DoorTemplate()) {}

    uint16_t FlagsAt(float x, float z)
    {
        CMatVector3 at = CTacticalLevel::Floor(x, z);
        uint32_t ref = 0;
        EXPECT_TRUE(level.navMesh->FindNearestPolyWithExtents(at, ref, 0, 3));
        return level.navMesh->GetPolyFlags(ref);
    }
    uint16_t DoorFlags() { return FlagsAt(0.0f, 0.0f); }

    CCombatItemDoor& Make(int32_t kind = 0, bool startOpen = false, int32_t lock = -1)
    {
        return *CCombatItemDoor::Create(*level.combat, kind, CTacticalLevel::Floor(0, 0), &object, 3, startOpen, lock,
                                        55);
    }

    void Run(CCombatItemDoor& door, float seconds, float dt = 0.05f)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt)
            door.Update(dt);
    }

    CTacticalLevel level;
    Logic::CObject object;
};

TEST_F(DoorTest, ARequestThatChangesNoStateLeavesTheDoorwayAlone)
{
    CCombatItemDoor& door = Make();
    const uint16_t before = DoorFlags();
    ASSERT_NE(before & kDoorway, 0);
    level.listener->calls.clear();
    door.SetState(CCombatItemDoor::STATE_CLOSED, -1);
    EXPECT_EQ(DoorFlags(), before);
    EXPECT_EQ(door.GetState(), CCombatItemDoor::STATE_CLOSED);
    EXPECT_TRUE(level.listener->Calls("state").empty());
    // The ground next to the doorway never changes.
    EXPECT_EQ(FlagsAt(20.0f, 20.0f), kWalk);
}

TEST_F(DoorTest, OpeningTwiceRunsOneTransitionAndFlipsTheDoorwayAtItsEnd)
{
    CCombatItemDoor& door = Make();
    const uint16_t closed = DoorFlags();
    door.SetState(CCombatItemDoor::STATE_OPEN, -1);
    EXPECT_EQ(door.GetState(), CCombatItemDoor::STATE_MOVING);
    EXPECT_FLOAT_EQ(door.GetTransitionTime(), 0.4f);
    Run(door, 0.2f);
    door.SetState(CCombatItemDoor::STATE_OPEN, -1);  // ignored while moving
    EXPECT_NEAR(door.GetTransitionTime(), 0.2f, 1e-4f);
    Run(door, 0.15f);
    EXPECT_EQ(door.GetState(), CCombatItemDoor::STATE_MOVING);
    EXPECT_EQ(DoorFlags(), closed);
    Run(door, 0.1f);
    EXPECT_EQ(door.GetState(), CCombatItemDoor::STATE_OPEN);
    EXPECT_EQ(DoorFlags(), closed ^ kDoorway);
    EXPECT_EQ(level.listener->Calls("state"),
              (std::vector<std::string>{"state 0 2>4", "state 0 4>1"}));

    // And back: closed again, the doorway as it was.
    door.SetState(CCombatItemDoor::STATE_CLOSED, -1);
    Run(door, 0.45f);
    EXPECT_EQ(door.GetState(), CCombatItemDoor::STATE_CLOSED);
    EXPECT_EQ(DoorFlags(), closed);
}

TEST_F(DoorTest, ADoorThatStartsOpenIsOpenAfterItsTransition)
{
    CCombatItemDoor& door = Make(1, true);
    EXPECT_EQ(door.GetState(), CCombatItemDoor::STATE_MOVING);
    EXPECT_FLOAT_EQ(door.GetTransitionTime(), 0.7f);
    Run(door, 0.65f);
    EXPECT_EQ(door.GetState(), CCombatItemDoor::STATE_MOVING);
    Run(door, 0.1f);
    EXPECT_EQ(door.GetState(), CCombatItemDoor::STATE_OPEN);
}

TEST_F(DoorTest, ADoorWithoutAMotionStaysMoving)
{
    CCombatItemDoor& door = Make(5);
    door.SetState(CCombatItemDoor::STATE_OPEN, -1);
    Run(door, 2.0f);
    EXPECT_EQ(door.GetState(), CCombatItemDoor::STATE_MOVING);
}

TEST_F(DoorTest, LockValuesFromMinusOneUpAndTheLockFlag)
{
    struct SCase {
        int32_t constructed;
        int32_t set;  // then SetLock
        int32_t stored;
        bool flag;
    };
    const SCase cases[] = {
        {-1, -1, -1, false}, {0, 0, 0, true}, {0, -1, -1, false}, {5, -7, -1, false},
        {-1, 0, 0, true},    {-3, 4, 4, true},
    };
    for (const SCase& c : cases) {
        CTacticalLevel fresh(DoorwayTile());
        auto& door = *CCombatItemDoor::Create(*fresh.combat, 0, CTacticalLevel::Floor(0, 0), &object, 1, false,
                                              c.constructed, 0);
        CMatVector3 at = CTacticalLevel::Floor(0, 0);
        uint32_t ref = 0;
        ASSERT_TRUE(fresh.navMesh->FindNearestPolyWithExtents(at, ref, 0, 3));
        EXPECT_EQ((fresh.navMesh->GetPolyFlags(ref) & kLocked) != 0, c.constructed >= 0) << c.constructed;
        EXPECT_EQ(door.IsLocked(), c.constructed >= 0);
        door.SetLock(c.set);
        EXPECT_EQ(door.GetDifficulty(), c.stored) << c.constructed << " then " << c.set;
        EXPECT_EQ((fresh.navMesh->GetPolyFlags(ref) & kLocked) != 0, c.flag) << c.constructed << " then " << c.set;
    }
}

TEST_F(DoorTest, SidesFollowTheYawDifferenceAndKeepTheLastBetweenTheLimits)
{
    object.idLists[0] = {11, 12, 13, 14};
    CCombatItemDoor& door = Make();
    door.BindSides({Yaw(0.5f), Yaw(90.0f), Yaw(179.5f), Yaw(-100.0f)});
    ASSERT_EQ(door.GetSides().size(), 4u);
    const int32_t expected[] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(door.GetSides()[i].objectId, int32_t(11 + i));
        EXPECT_EQ(door.GetSides()[i].side, expected[i]) << i;
    }
    // Across the wrap: -179.5 degrees is 179.5 away from 0.
    CCombatItemDoor& other = Make();
    other.BindSides({Yaw(-179.5f), Yaw(359.5f)});
    ASSERT_EQ(other.GetSides().size(), 2u);
    EXPECT_EQ(other.GetSides()[0].side, 1);
    EXPECT_EQ(other.GetSides()[1].side, 0);
}

TEST_F(DoorTest, MotionsByKindSideAndDirection)
{
    const float q = MatPi * 0.5f;
    struct SCase {
        int32_t kind;
        std::vector<uint32_t> links;
        std::vector<float> yaws;  // the bound objects
        int32_t key;
        int32_t from;
        float duration;
        CMatVector3 rotation;
        CMatVector3 translation;
        float side;
    };
    const SCase cases[] = {
        {0, {4}, {0.0f}, 4, 2, 0.4f, {0, q, 0}, {}, 1.0f},        // side 0 opening
        {0, {4}, {0.0f}, 4, 1, 0.4f, {0, -q, 0}, {}, 0.0f},       // side 0 closing
        {0, {4}, {180.0f}, 4, 2, 0.4f, {0, -q, 0}, {}, 1.0f},     // side 1 opening
        {0, {4}, {180.0f}, 4, 1, 0.4f, {0, q, 0}, {}, 0.0f},      // side 1 closing
        {0, {4}, {0.0f}, 9, 2, 0.4f, {0, -q, 0}, {}, 1.0f},       // no such key: side 2
        {1, {}, {}, 0, 2, 0.7f, {q, 0, 0}, {0, 20, 0}, 1.0f},      // side 2 opening upward
        {1, {4}, {0.0f}, 4, 2, 0.7f, {-q, 0, 0}, {0, 20, 0}, 1.0f},
        {1, {4}, {0.0f}, 4, 1, 0.7f, {q, 0, 0}, {0, -20, 0}, 0.0f},
        {2, {4}, {0.0f}, 4, 2, 0.5f, {}, {7, 0, 0}, 1.0f},        // one entry: 2 hx - 1
        {2, {4}, {0.0f}, 4, 1, 0.5f, {}, {-7, 0, 0}, 0.0f},
        {2, {4}, {180.0f}, 4, 1, 0.5f, {}, {7, 0, 0}, 0.0f},
        {2, {4, 5}, {0.0f, 0.0f}, 4, 2, 0.5f, {}, {-3, 0, 0}, 1.0f},  // two entries: hx - 1
        {2, {4, 5}, {0.0f, 0.0f}, 4, 1, 0.5f, {}, {3, 0, 0}, 0.0f},
    };
    for (const SCase& c : cases) {
        object.idLists[0] = c.links;
        CCombatItemDoor& door = Make(c.kind);
        std::vector<CMatMatrix33> objects;
        for (float yaw : c.yaws)
            objects.push_back(Yaw(yaw));
        door.BindSides(objects);
        const SCombatItemMotion m = door.GetMotion(c.from, CCombatItemDoor::STATE_MOVING, c.key);
        const std::string label = "kind " + std::to_string(c.kind) + " key " + std::to_string(c.key) + " from " +
                                  std::to_string(c.from) + " links " + std::to_string(c.links.size());
        EXPECT_FLOAT_EQ(m.duration, c.duration) << label;
        EXPECT_FLOAT_EQ(m.rotation.x, c.rotation.x) << label;
        EXPECT_FLOAT_EQ(m.rotation.y, c.rotation.y) << label;
        EXPECT_FLOAT_EQ(m.translation.x, c.translation.x) << label;
        EXPECT_FLOAT_EQ(m.translation.y, c.translation.y) << label;
        EXPECT_FLOAT_EQ(m.side, c.side) << label;
    }
    // Any other pair of states: the record that never completes.
    CCombatItemDoor& door = Make();
    EXPECT_FLOAT_EQ(door.GetMotion(4, 1, 0).duration, 9.223372e18f);
    EXPECT_FLOAT_EQ(door.GetMotion(2, 1, 0).duration, 9.223372e18f);
}

TEST_F(DoorTest, StandPointsInFrontAndBehindOnTheMeshOnly)
{
    struct SCase {
        std::vector<float> yaws;
        float firstZ;
    };
    // Side 0 (or none, or mixed): the front first; side 1: the back first.
    const SCase cases[] = {{{}, -10.0f}, {{0.0f}, -10.0f}, {{180.0f}, 10.0f}, {{0.0f, 180.0f}, -10.0f}};
    for (const SCase& c : cases) {
        object.idLists[0].assign(c.yaws.size(), 3);
        CCombatItemDoor& door = Make();
        std::vector<CMatMatrix33> objects;
        for (float yaw : c.yaws)
            objects.push_back(Yaw(yaw));
        door.BindSides(objects);
        std::vector<SInteractionSegment> segments;
        door.GetInteractionPoints(segments);
        ASSERT_EQ(segments.size(), 2u);
        EXPECT_NEAR(segments[0].stand.z, c.firstZ, 0.01f);
        EXPECT_NEAR(segments[1].stand.z, -c.firstZ, 0.01f);
        EXPECT_NEAR(segments[0].stand.x, 0.0f, 0.01f);
        EXPECT_NEAR(segments[0].target.z, 0.0f, 0.01f);
    }
    // Near the edge of the mesh only the inner stand point remains.
    Logic::CObject edge = DoorTemplate();
    edge.position = CTacticalLevel::Floor(-4.0f, 52.0f);
    auto& door = *CCombatItemDoor::Create(*level.combat, 0, edge.position, &edge, 1);
    std::vector<SInteractionSegment> segments;
    door.GetInteractionPoints(segments);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_NEAR(segments[0].stand.z, 43.0f, 0.01f);
}

}  // namespace
