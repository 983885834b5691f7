// Blows in close combat and thrown grenades, on the physics test world.

#include "ShotTestSupport.h"

#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemGrenade.h"
#include "logic/tactical/PlayerActionWeapon.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/ThrowGeometry.h"
#include "logic/world/WorldCharacterStatistics.h"
#include "physics/PskActor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Logic::Kv;
using ShotTest::CShootingLevel;
using ShotTest::CShotLog;
using TacticalTest::CTacticalLevel;

namespace {

// The fixture registers its grenade definition under this id, and the throw test puts the same id
// in the thrower's hand, so both must stay equal.
constexpr int16_t kSmokeGrenade = 960;

// Each test gets a fresh fixture, with its own level and the smoke grenade definition already
// registered. Tests place characters through AddStanding, then either hand an action to the player
// and step the level, or call Begin or Tick on an action directly.
class WeaponActionTest : public ::testing::Test {
protected:
    WeaponActionTest()
    {
        SItemToolData grenade = SItemToolData::Defaults(1);
        grenade.subType = CCombatItemGrenade::KIND_SMOKE;
        grenade.charges = 1;
        level.characters.table.Register(kSmokeGrenade, CreateToolDefinition(kSmokeGrenade, 0, grenade));
    }
    // A destructor body runs before the members are destroyed, so the combat goes while the
    // level's character table, nav mesh and physics still exist. Resetting again after a test has
    // already done so does nothing.
    ~WeaponActionTest() override { level.combat.reset(); }

    // A character that can turn and walk in place: a crowd entity that
    // stands where it is put.
    CPlayer& AddStanding(const std::string& name, int32_t faction, const CMatVector3& at, float angle)
    {
        CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate(name, faction));
        auto* player = new CPlayer(*level.combat, character, at, angle,
                                   new TacticalTest::CStillEntity(at, level.navMesh.get()));
        // This has to be EXPECT: an ASSERT returns without a value, which a function returning a
        // reference cannot do.
        EXPECT_TRUE(level.combat->AddPlayer(player));
        player->SetAngle(angle);
        // The body is registered under the player's id, which is also the key the blow test uses
        // to take it out of the physics again.
        level.AddBody(player->GetId(), at);
        return *player;
    }

    CShootingLevel level;
};

// Each case runs the same course: strike, move the victim once the blow is announced, then compare
// damage and counters. Alert 1 at distance 8 doubles 30 to 60, alert 4 leaves it at 30, and a
// victim moved to 31 takes nothing.
TEST_F(WeaponActionTest, ABlowHitsAnUnalertedVictimTwiceAsHardAndMissesOneThatWalkedOff)
{
    struct SCase {
        int32_t alert;
        float walkTo;  // where the victim stands when the blow comes
        bool done;
        int32_t damage;
        bool critical;
    };
    // Strength 60: a blow of 30.
    const SCase cases[] = {{1, 8.0f, true, 60, true}, {4, 8.0f, true, 30, false}, {1, 31.0f, false, 0, false}};
    // The step is added before use, so the cases run on lanes at z = -30, 0 and 30, and the idle
    // character at 50 stands clear of them.
    float z = -60.0f;
    for (const SCase& c : cases) {
        z += 30.0f;
        CPlayer& attacker = AddStanding("attacker", FACTION_MERCENARIES, CTacticalLevel::Floor(0, z), 0.0f);
        CPlayer& victim = level.AddPlayerWithBody("victim", FACTION_ARMY, CTacticalLevel::Floor(8, z));
        victim.SetAlertLevel(c.alert);
        // The victim's listener records damage that arrives, while the attacker's records blows
        // being struck. Keeping them apart lets a miss show as one blow with no damage.
        CShotLog log;
        victim.AddListener(&log);
        CShotLog seen;
        attacker.AddListener(&seen);
        attacker.SetAction(new CPlayerActionMeleeAttack(*level.combat, attacker, victim.GetId(),
                                                        CPlayerActionMeleeAttack::TARGET_CHARACTER));
        bool moved = false;
        // The player drops its action when it ends, so a null action stops the loop early; 40
        // steps of 0.1 give it at most 4 seconds.
        for (int i = 0; i < 40 && attacker.GetAction() != nullptr; ++i) {
            level.Step(0.1f);
            // The attacker's listener hears of the blow before damage is dealt, and this gap is
            // where the victim can still get away. The flag limits it to one move; with walkTo 8
            // the victim is simply put back where it stood.
            if (!moved && !seen.blows.empty()) {
                // Stepping away before the blow lands.
                level.Move(victim, CTacticalLevel::Floor(c.walkTo, z));
                moved = true;
            }
        }
        EXPECT_EQ(attacker.GetAction(), nullptr);
        // The blow is announced even when it misses, so all three cases expect exactly one.
        ASSERT_EQ(seen.blows.size(), 1u);
        const CWorldCharacterStatistics& statistics = attacker.GetCharacter().GetStatistics();
        if (c.done) {
            ASSERT_FALSE(log.damage.empty()) << c.alert;
            EXPECT_EQ(log.damage[0].amount, c.damage) << c.alert;
            EXPECT_EQ((log.damage[0].flags & CPlayerActionMeleeAttack::FLAG_CRITICAL) != 0, c.critical);
            // Counter 0 rises only for a blow that lands, counter 12 adds up the damage dealt and
            // counter 10 counts critical blows.
            EXPECT_EQ(statistics.GetCounter(0), 1);
            EXPECT_EQ(statistics.GetCounter(12), c.damage);
            EXPECT_EQ(statistics.GetCounter(10), c.critical ? 1 : 0);
            // A victim that lives on keeps who struck it, where its control
            // finds it; a kill shares the experience and clears the list.
            if (victim.GetCharacter().GetPoints(CWorldCharacter::POINTS_HEALTH) > 0.0f) {
                EXPECT_EQ(victim.GetDamageSources(), std::vector<int32_t>{attacker.GetId()}) << c.alert;
            }
        } else {
            EXPECT_TRUE(log.damage.empty());
            EXPECT_TRUE(victim.GetDamageSources().empty());
            EXPECT_EQ(statistics.GetCounter(0), 0);
        }
        // Both leave the combat and the physics while the two logs are still in scope, so stepping
        // the next case cannot report to a listener that is gone.
        for (CPlayer* gone : {&attacker, &victim}) {
            // The id is copied first because it is still needed after RemovePlayer.
            const int32_t id = gone->GetId();
            level.combat->RemovePlayer(id);
            level.physics.RemoveCharacter(uint32_t(id));
        }
    }
    // No target kind, no blow.
    CPlayer& idle = AddStanding("idle", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 50), 0.0f);
    EXPECT_EQ(CPlayerActionMeleeAttack(*level.combat, idle, idle.GetId(), CPlayerActionMeleeAttack::TARGET_NONE)
                  .Begin(idle.GetCharacter().GetEvents()),
              CPlayerAction::RESULT_FAILED);
}

// The first throw is open and is followed down to the floor. The second has a box at the hand,
// checks only the release and launch, and then leaves the loop.
TEST_F(WeaponActionTest, AGrenadeFliesTheThrowArcToItsTarget)
{
    struct SCase {
        bool wall;
    };
    for (const SCase c : {SCase{false}, SCase{true}}) {
        const float z = c.wall ? 60.0f : -60.0f;
        CPlayer& thrower = AddStanding("thrower", FACTION_MERCENARIES, CTacticalLevel::Floor(-30, z), 0.0f);
        *thrower.GetCharacter().GetInventory().GetSlot(CWorldCharacterInventory::SLOT_HAND, 0) =
            CItemStack(kSmokeGrenade, 1, 100, 1);
        const CMatVector3 target = CTacticalLevel::Floor(30, z);
        // A separate state aimed at the same target supplies the expected release points,
        // independently of the action. The last argument picks the hand's point or the fallback on
        // the body's column, which is used when the hand is blocked.
        SPlayerState aiming(thrower);
        aiming.SetAimTarget(target);
        const CMatVector3 hand = aiming.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, true);
        const CMatVector3 column = aiming.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, false);
        if (c.wall)
            level.AddBox(hand, CMatVector3(0.5f, 0.5f, 0.5f));
        // The action and ComputeThrowVelocity must get the same angle, or the launch comparison
        // below means nothing.
        const float angle = 0.7f;
        auto* action = new CPlayerActionThrowGrenade(*level.combat, thrower, target, thrower.GetPosition(), angle);
        EXPECT_FALSE(action->IsFar());
        thrower.SetAction(action);
        // Stepping stops as soon as the grenade is released, within 200 steps or about 3.3
        // seconds, so the checks see it just after launch.
        for (int i = 0; i < 200 && !action->IsThrown(); ++i)
            level.Step(1.0f / 60.0f);
        ASSERT_TRUE(action->IsThrown());
        const CMatVector3 release = action->GetReleasePoint();
        EXPECT_LT(release.Distance(c.wall ? column : hand), 1e-4f) << c.wall;
        const CWorldCharacterStatistics& statistics = thrower.GetCharacter().GetStatistics();
        EXPECT_EQ(statistics.GetCounter(1), 1);
        EXPECT_EQ(statistics.GetCounter(4), 1);  // the smoke variant's
        EXPECT_TRUE(thrower.GetCharacter().GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_HAND).IsEmpty());

        CCombatItem* grenade = nullptr;
        // The loop does not stop at a match, so with several grenades listed the last in iteration
        // order is used.
        for (const auto& [id, item] : level.combat->GetItems()) {
            if (item->GetType() == COMBAT_ITEM_GRENADE)
                grenade = item;
        }
        ASSERT_NE(grenade, nullptr);
        const CMatVector3 expected = ComputeThrowVelocity(release, target, angle);
        // The launch vector is the arc's velocity scaled by 600, and the tolerance of 6 is one
        // percent of that: a speed of 0.5 expects 300 give or take 3.
        EXPECT_NEAR(grenade->GetLaunchVector().Length(), expected.Length() * 600.0f, expected.Length() * 6.0f);
        if (c.wall)
            break;  // the wall is in the arc's way
        // Activated at the next update; its first velocity is the arc's.
        level.combat->Update(1.0f / 60.0f);
        ASSERT_NE(grenade->GetActor(), nullptr);
        level.physics.Step(1);
        // Only horizontal speed is compared, since gravity has already changed the vertical part
        // during the step.
        const CMatVector3 first = grenade->GetActor()->GetLinearVelocity();
        EXPECT_NEAR(std::hypot(first.x, first.z), std::hypot(expected.x, expected.z),
                    0.01f * std::hypot(expected.x, expected.z));
        // Down on the floor near the target.
        float landed = -1.0f;
        // The first few steps are skipped so that the start of the flight cannot count as a
        // landing. If the grenade never comes within 2 units of the floor, landed stays at -1 and
        // the assertion after the loop fails.
        for (int i = 0; i < 300 && landed < 0.0f; ++i) {
            const CMatVector3 at = grenade->GetPosition();
            if (i > 5 && at.y < CPskTestWorld::kFloorHeight + 2.0f)
                landed = std::hypot(at.x - target.x, at.z - target.z);
            level.physics.Step(1);
        }
        ASSERT_GE(landed, 0.0f);
        EXPECT_LT(landed, 5.0f);
        // The thrower stays in the level for the second throw, so its action is cleared to keep it
        // out of the later steps.
        thrower.SetAction(nullptr);
    }
}

// The hand is left empty, so Begin must refuse. The target 150 away also covers the far throw,
// where the test above stays near at 60.
TEST_F(WeaponActionTest, NoGrenadeInHandNoThrow)
{
    CPlayer& thrower = AddStanding("thrower", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0), 0.0f);
    CPlayerActionThrowGrenade throwing(*level.combat, thrower, CTacticalLevel::Floor(150, 0), thrower.GetPosition(),
                                       0.7f);
    EXPECT_TRUE(throwing.IsFar());
    EXPECT_FLOAT_EQ(throwing.GetDuration(), 1.83f);
    // The release comes inside the action's duration: 1.4 of 1.83 seconds, leaving 0.43 after the
    // grenade has gone.
    EXPECT_FLOAT_EQ(throwing.GetReleaseTimer(), 1.4f);
    EXPECT_EQ(throwing.Begin(thrower.GetCharacter().GetEvents()), CPlayerAction::RESULT_FAILED);
}

// Each notification replaces the stored list, so the test sees the last outfit reported, not a
// history.
class COutfitLog : public TacticalTest::CQuietPlayerListener {
public:
    void OnOutfitChanged(const int32_t (&worn)[8]) override { items.assign(worn, worn + 8); }
    std::vector<int32_t> items;
};

TEST_F(WeaponActionTest, AnOutfitChangeNamesTheEightWornPiecesInItsOrder)
{
    CPlayer& player = AddStanding("dresser", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0), 0.0f);
    CWorldCharacterInventory& inventory = player.GetCharacter().GetInventory();
    // Cap, glasses, torso, (vest empty), legs, feet: each slot a piece of its own.
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_CAP, 0) = CItemStack(LogicTest::kCap, 1, 100, 0);
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_GLASSES, 0) = CItemStack(LogicTest::kSunglasses, 1, 100, 0);
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_TORSO, 0) = CItemStack(LogicTest::kShirt, 1, 100, 0);
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_LEGS, 0) = CItemStack(LogicTest::kTrousers, 1, 100, 0);
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_FEET, 0) = CItemStack(LogicTest::kBoots, 1, 100, 0);
    COutfitLog log;
    player.AddListener(&log);
    CPlayerActionChangeOutfit change(*level.combat, player);
    int32_t result = CPlayerAction::RESULT_RUNNING;
    // The action is ticked by hand with the player's own listeners, which is how the log hears of
    // the change. Any result other than running ends the loop.
    for (int i = 0; i < 10 && result == CPlayerAction::RESULT_RUNNING; ++i)
        result = change.Tick(0.05f, player.GetCharacter().GetEvents(), player.GetListeners());
    EXPECT_EQ(result, CPlayerAction::RESULT_DONE);
    // An unfilled position is reported as -1 and not left out, so the list always has eight
    // entries; the empty vest is the one at index 4.
    const std::vector<int32_t> expected = {LogicTest::kCap,      -1, LogicTest::kSunglasses, LogicTest::kShirt, -1,
                                           LogicTest::kTrousers, LogicTest::kBoots, -1};
    EXPECT_EQ(log.items, expected);

    CPlayerActionSetFireMode mode(*level.combat, player, 2);
    // The first tick already sets the mode but still reports running; only the second reports
    // done.
    EXPECT_EQ(mode.Tick(0.05f, player.GetCharacter().GetEvents(), {}), CPlayerAction::RESULT_RUNNING);
    EXPECT_EQ(player.GetCharacter().GetFireMode(), 2);
    EXPECT_EQ(mode.Tick(0.05f, player.GetCharacter().GetEvents(), {}), CPlayerAction::RESULT_DONE);
    // The log is a local and dies before the fixture's destructor runs, so the combat is released
    // here while the listener still exists. The player must not be used after this.
    level.combat.reset();
}

}  // namespace
