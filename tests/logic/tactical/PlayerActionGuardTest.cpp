// Guarding a direction: whom the guard fires at and where, turning back to
// its heading when nobody is about; waiting and begging for their time.

#include "PlayerListenerTestSupport.h"
#include "ShotTestSupport.h"

#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/PlayerActionAttack.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Logic::Kv;
using ShotTest::CShootingLevel;
using TacticalTest::CTacticalLevel;

namespace {

constexpr float kPi = 3.14159265f;
// Radians in one degree, pi / 180, so that offsets given in degrees can be added to headings kept
// in radians.
constexpr float kDegree = 0.017453292f;

// Counts two listener calls, so the waiting test can tell one call per action from one call per
// tick.
class CBegLog : public TacticalTest::CQuietPlayerListener {
public:
    void OnBeg() override { ++begs; }
    void RefreshIdleAnimation() override { ++idles; }
    int begs = 0;
    int idles = 0;
};

// The tests build a guard action on the stack, drive it through Watch and look at the front of its
// pre-queue. The queued attack or turn is inspected there and is not carried out.
class GuardTest : public ::testing::Test {
protected:
    // The destructor body runs before members are destroyed, so the combat goes while the rest of
    // the level still stands.
    ~GuardTest() override { level.combat.reset(); }

    CPlayer& AddGuard(float heading)
    {
        CPlayer& guard = level.AddArmed("guard", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0), heading,
                                        ShotTest::kRifle, ShotTest::kRifleAmmo, 10);
        guard.SetTargetAngle(heading);
        return guard;
    }

    // The human side knows the character where it stands.
    void MakeKnown(const CPlayer& observer, const CPlayer& target)
    {
        level.combat->GetHumanKnowledge().NoticePlayer(CKnowledgePlayer(observer.GetId(), target, 100.0f));
    }

    // Runs the guard's own work until its sensor has looked once.
    static void Watch(CPlayerActionGuard& guard, CPlayer& player)
    {
        // Four updates of 0.6 s give the sensor up to 2.4 s. The loop stops at the first queued
        // action, so the front is the guard's first decision; a guard with nothing to do uses up
        // all four.
        for (int i = 0; i < 4 && guard.GetPreQueue().empty(); ++i)
            guard.Update(0.6f, player.GetCharacter().GetEvents(), player.GetListeners());
    }

    CShootingLevel level;
};

TEST_F(GuardTest, AVisibleEnemyWithItsTorsoCoveredIsShotInTheHead)
{
    const float y = CPskTestWorld::kFloorHeight;
    CPlayer& guard = AddGuard(0.0f);
    CPlayer& enemy = level.AddPlayerWithBody("enemy", FACTION_ARMY, CTacticalLevel::Floor(40, 0));
    // A wall up to 14 just before the enemy: torso and legs hidden, head free.
    level.AddBox(CMatVector3(35.0f, y + 7.0f, 0.0f), CMatVector3(1.0f, 7.0f, 10.0f));
    MakeKnown(guard, enemy);
    CPlayerActionGuard action(*level.combat, guard, nullptr);
    Watch(action, guard);
    ASSERT_FALSE(action.GetPreQueue().empty());
    const auto* attack = dynamic_cast<const CPlayerActionAttackPlayer*>(action.GetPreQueue().front());
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->GetTargetId(), enemy.GetId());
    // Zone 0 is the head. The open target further down must give zone 1, the torso, so the head is
    // taken here only because of the wall.
    EXPECT_EQ(attack->GetZone(), 0);

    // In the open the torso comes first.
    CPlayer& open = level.AddPlayerWithBody("open", FACTION_ARMY, CTacticalLevel::Floor(-20, 0));
    // The first enemy is forgotten and the guard turned round to -x, where the second stands 20
    // away with nothing between them.
    level.combat->GetHumanKnowledge().Reset();
    MakeKnown(guard, open);
    guard.SetTargetAngle(kPi);
    guard.SetAngle(kPi);
    // A new action is needed: the first still holds its queued attack, and Watch does nothing
    // while a pre-queue is not empty.
    CPlayerActionGuard behind(*level.combat, guard, nullptr);
    Watch(behind, guard);
    ASSERT_FALSE(behind.GetPreQueue().empty());
    const auto* torso = dynamic_cast<const CPlayerActionAttackPlayer*>(behind.GetPreQueue().front());
    ASSERT_NE(torso, nullptr);
    EXPECT_EQ(torso->GetTargetId(), open.GetId());
    EXPECT_EQ(torso->GetZone(), 1);
}

TEST_F(GuardTest, ATargetOnlyPastCoverIsShotAtItsBodyPoint)
{
    const float y = CPskTestWorld::kFloorHeight;
    // A heading of pi / 2 looks along +z, towards the enemy at z 60. The pillar is 3 wide and 30
    // high, and its far face is at z 55.
    CPlayer& guard = AddGuard(kPi * 0.5f);
    // A narrow pillar hides the whole body; lines beside the head pass it.
    level.AddBox(CMatVector3(0.0f, y + 15.0f, 54.0f), CMatVector3(1.5f, 15.0f, 1.0f));
    CPlayer& enemy = level.AddPlayerWithBody("enemy", FACTION_ARMY, CTacticalLevel::Floor(0, 60));
    MakeKnown(guard, enemy);
    CPlayerActionGuard action(*level.combat, guard, nullptr);
    Watch(action, guard);
    ASSERT_FALSE(action.GetPreQueue().empty());
    const CPlayerAction* pushed = action.GetPreQueue().front();
    // The queued shot must be aimed at a point and not at a player, so this cast has to give null
    // while the next one succeeds.
    EXPECT_EQ(dynamic_cast<const CPlayerActionAttackPlayer*>(pushed), nullptr);
    const auto* attack = dynamic_cast<const CPlayerActionAttack*>(pushed);
    ASSERT_NE(attack, nullptr);
    // Nothing here updates the enemy after the guard has chosen, so a state taken now gives the
    // same body point.
    const CMatVector3 expected = SPlayerState(enemy).GetBodyPoint(2, true);
    EXPECT_NEAR(attack->GetTarget().x, expected.x, 1e-3f);
    EXPECT_NEAR(attack->GetTarget().y, expected.y, 1e-3f);
    EXPECT_NEAR(attack->GetTarget().z, expected.z, 1e-3f);
}

TEST_F(GuardTest, WithNobodyAboutItTurnsBackOnlyWhenMoreThanADegreeOff)
{
    struct SCase {
        float off;
        bool turns;
    };
    // 0.9 and 1.1 lie on either side of the one degree limit, and -1.1 shows that the size of the
    // offset counts and not its sign.
    const SCase cases[] = {{0.9f, false}, {1.1f, true}, {-1.1f, true}, {0.0f, false}};
    for (const SCase& c : cases) {
        CPlayer& guard = AddGuard(1.0f);
        // The body is off while the target angle stays at 1.0: an offset of 1.1 puts the body at
        // about 1.0192 rad. The heading check below shows that the guard keeps the target angle,
        // not the body's.
        guard.SetAngle(1.0f + c.off * kDegree);
        guard.SetTargetAngle(1.0f);
        CPlayerActionGuard action(*level.combat, guard, nullptr);
        EXPECT_FLOAT_EQ(action.GetGuardHeading(), 1.0f);
        Watch(action, guard);
        ASSERT_EQ(action.GetPreQueue().size(), c.turns ? 1u : 0u) << c.off;
        if (c.turns) {
            // The turn is given as a point 10 away along the heading, about (5.4, 8.4) from the
            // guard for a heading of 1.0. The angle and the distance are therefore checked apart.
            const auto* turn = dynamic_cast<const CPlayerActionRotateTo*>(action.GetPreQueue().front());
            ASSERT_NE(turn, nullptr);
            const CMatVector3& from = guard.GetGroundPosition();
            EXPECT_NEAR(std::atan2(turn->GetTarget().z - from.z, turn->GetTarget().x - from.x), 1.0f, 1e-4f);
            EXPECT_NEAR(from.Distance(turn->GetTarget()), 10.0f, 1e-3f);
        }
        // The next case puts its guard on the same spot, so this one has to leave first.
        level.combat->RemovePlayer(guard.GetId());
    }
}

TEST_F(GuardTest, WaitAndBegLastTheirTimeAtTheCharactersSpeed)
{
    CPlayer& waiter = level.AddPlayerWithBody("waiter", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    waiter.GetCharacter().SetAttribute(CWorldCharacter::ATTRIBUTE_AGILITY, 60);
    // Checked on the effective value, since the 0.88 worked out below holds only if nothing has
    // altered the 60.
    ASSERT_EQ(waiter.GetCharacter().GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_AGILITY), 60);
    CBegLog log;
    const PlayerListenerList listeners{&log};
    CCharacterEventQueue& events = waiter.GetCharacter().GetEvents();
    // Time advances at 0.7 + 0.003 x 60 = 0.88 of real time.
    const float seconds = 2.0f / 0.88f;
    const float dt = 0.01f;
    // Returns the real time spent, about 2.27 s for a 2 s action at 0.88. The tick that ends the
    // action is not counted, which the tolerance of two ticks allows for. The 10 s limit turns an
    // action that never ends into a failed comparison instead of a hang.
    auto runFor = [&](CPlayerAction& action) {
        float t = 0.0f;
        while (action.Tick(dt, events, listeners) == CPlayerAction::RESULT_RUNNING && t < 10.0f)
            t += dt;
        return t;
    };
    CPlayerActionWait wait(*level.combat, waiter, 2.0f);
    EXPECT_NEAR(runFor(wait), seconds, 2.0f * dt);
    // One refresh over some 227 ticks, so the idle animation is not restarted on each of them.
    EXPECT_EQ(log.idles, 1);
    CPlayerActionBeg beg(*level.combat, waiter, 2.0f);
    EXPECT_NEAR(runFor(beg), seconds, 2.0f * dt);
    EXPECT_EQ(log.begs, 1);
}

}  // namespace
