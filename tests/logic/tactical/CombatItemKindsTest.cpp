// Mines, explosions, explosives spots and ladders.

#include "TacticalTestSupport.h"

#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemExplosion.h"
#include "logic/tactical/CombatItemExplosivesSpot.h"
#include "logic/tactical/CombatItemLadder.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/PlayerActionInteract.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

// The ids the tests below register. The mine gets type 2 and both charges type 4; the charges
// differ in sub-type, 1 for the timed and 2 for the remote one, the same numbers the tests pass to
// SetExplosiveKind.
enum : int16_t { kTestMine = 901, kTimedCharge = 902, kRemoteCharge = 903 };

// Range and efficiency become the radius and damage of the blast, as with 25 and 40 for the test
// mine. The requirement feeds the difficulty of a mine. The ASSERT_TRUE inside returns from this
// helper only and does not stop the caller.
void AddTool(CTacticalLevel& level, int16_t id, int32_t type, int32_t subType, float range, int32_t efficiency,
             int32_t requirement = 0)
{
    SItemToolData data = SItemToolData::Defaults(type);
    data.subType = subType;
    data.range = range;
    data.efficiency = efficiency;
    data.requirement = requirement;
    ASSERT_TRUE(level.characters.table.Register(id, CreateToolDefinition(id, 0, data)));
}

// Collects the items present now; the list does not follow later updates, so it has to be taken
// again after each one.
std::vector<CCombatItem*> ItemsOfType(CTacticalLevel& level, int32_t type)
{
    std::vector<CCombatItem*> out;
    level.combat->CollectCombatItemsOfType(out, type);
    return out;
}

// --- Explosions ------------------------------------------------------------

TEST(Explosion, FallOffFromTheCentreToTheRadius)
{
    struct SCase {
        // The share falls in a straight line from the whole damage at the centre to a tenth at the
        // radius, and is then scaled by the visible part: damage x (1 - 0.9 x distance / radius) x
        // visible. Half-way out, 100 gives 55; with half of the body visible that is 27.5, cut to
        // 27.
        float damage, radius, distance, visible;
        int32_t amount;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The edge itself still counts (10 at 60) and anything beyond gives 0. A radius that is zero,
    // negative, infinite or not a number gives 0, as do negative and infinite damage. A huge
    // finite damage is held at 2147483520, the largest float below 2^31, so that the conversion to
    // int32_t cannot overflow.
    const SCase cases[] = {
        {100, 60, 0, 1, 100},  {100, 60, 30, 1, 55},    {100, 60, 60, 1, 10},  {100, 60, 60.5f, 1, 0},
        {100, 60, 30, 0.5f, 27}, {100, 60, 30, 0, 0},   {120, 60, 30, 1, 66},  {100, 0, 0, 1, 0},
        {100, -5, 0, 1, 0},    {100, nan, 0, 1, 0},     {100, 60, nan, 1, 0},  {-50, 60, 0, 1, 0},
        {1e30f, 60, 0, 1, 2147483520}, {100, inf, 0, 1, 0}, {inf, 60, 0, 1, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CCombatItemExplosion::ComputeFallOff(c.damage, c.radius, c.distance, c.visible), c.amount)
            << c.damage << " " << c.radius << " " << c.distance << " " << c.visible;
}

class ExplosionTest : public ::testing::Test {
protected:
    ExplosionTest()
    {
        level.combat->Update(0.0f);
    }

    // A character whose body point 2 lies the distance from the returned
    // point, which lies 0.5 above its floor.
    CMatVector3 PlaceAt(CPlayer& victim, float distance)
    {
        const CMatVector3 body = SPlayerState(victim).GetBodyPoint(2, false);
        const float low = victim.GetGroundPosition().y + 0.5f;
        const float h = body.y - low;
        // The blast, the body point and the point level with the blast form a right triangle with
        // h as its upright side. Going sideways by the root of distance² - h² makes the slanted
        // side the distance asked for: with h = 10 and a distance of 30 that is about 28.28.
        return CMatVector3(body.x - std::sqrt(distance * distance - h * h), low, body.z);
    }

    // The traits have to be in the template before the character is made from it, so this builds
    // the player by hand instead of using the level's helper. It stands at (-90, -90), out of
    // reach of the blasts of radius 60 set off near the victims.
    CPlayer& Owner(std::vector<int32_t> traits = {})
    {
        auto characterTemplate = LogicTest::MakeTemplate("Owner", FACTION_MERCENARIES);
        characterTemplate->traits = std::move(traits);
        CWorldCharacter& character = level.characters.Make(std::move(characterTemplate));
        auto* player = new CPlayer(*level.combat, character, CTacticalLevel::Floor(-90, -90), 0.0f);
        EXPECT_TRUE(level.combat->AddPlayer(player));
        return *player;
    }

    CTacticalLevel level;
};

TEST_F(ExplosionTest, DamageFallsOffWithDistanceAndGrowsWithTheOwnersTraits)
{
    struct SCase {
        std::vector<int32_t> traits;
        float distance;
        // Counter 12 of the owner's statistics, compared exactly because the damage is a whole
        // number.
        int32_t dealt;  // the owner's count of damage to enemies
    };
    // Trait 12 multiplies by 1.2 and trait 13 by 1.4, on the 55 points that 100 damage gives at
    // half the radius: 66 and 77. Together they multiply rather than add: 55 x 1.2 x 1.4 = 92.4,
    // cut to 92, where adding the bonuses would give 88. The distance just under 60 stays clear of
    // the edge, where rounding in PlaceAt could turn 10 into 0.
    const SCase cases[] = {{{}, 30.0f, 55}, {{}, 60.0f - 0.01f, 10}, {{}, 60.5f, 0}, {{12}, 30.0f, 66},
                           {{13}, 30.0f, 77}, {{12, 13}, 30.0f, 92}};
    float z = -60.0f;
    for (const SCase& c : cases) {
        CTacticalLevel fresh;
        // The helpers of the fixture work on level, so the new combat is moved in there for one
        // case. The swap at the end of the loop gives both levels their own combat back before
        // fresh is destroyed.
        level.combat.swap(fresh.combat);  // fresh items and ids for every case
        CPlayer& owner = Owner(c.traits);
        // Apart, so that no earlier victim's body stands in the way.
        z += 20.0f;
        CPlayer& victim = level.AddPlayerWithBody("Victim", FACTION_ARMY, CTacticalLevel::Floor(20, z));
        level.combat->Update(0.0f);
        const CMatVector3 at = PlaceAt(victim, c.distance);
        CCombatItemExplosion::Create(*level.combat, 0, owner.GetId(), at, 60.0f, 100, CCombatItemExplosion::MODE_GRENADE);
        EXPECT_EQ(owner.GetCharacter().GetStatistics().GetCounter(12), c.dealt) << c.distance;
        // The push goes with the damage: a character the blast does no harm to is not thrown
        // either.
        EXPECT_EQ(victim.GetHitImpulse().Length() > 0.0f, c.dealt > 0) << c.distance;
        level.combat.swap(fresh.combat);
    }
}

TEST_F(ExplosionTest, AHiddenCharacterTakesNothingAndNoPush)
{
    CPlayer& owner = Owner();
    CPlayer& victim = level.AddPlayerWithBody("Victim", FACTION_ARMY, CTacticalLevel::Floor(20, 0));
    level.combat->Update(0.0f);
    const CMatVector3 at = PlaceAt(victim, 30.0f);
    // A wall between, higher than the character.
    level.AddBox(CMatVector3(at.x + 5.0f, at.y + 20.0f, at.z), CMatVector3(1.0f, 30.0f, 30.0f));
    const float health = victim.GetCharacter().GetPoints(0);
    CCombatItemExplosion::Create(*level.combat, 0, owner.GetId(), at, 60.0f, 100, CCombatItemExplosion::MODE_GRENADE);
    EXPECT_FLOAT_EQ(victim.GetCharacter().GetPoints(0), health);
    EXPECT_EQ(victim.GetHitImpulse().Length(), 0.0f);
    EXPECT_EQ(owner.GetCharacter().GetStatistics().GetCounter(12), 0);
}

TEST_F(ExplosionTest, AStunWithoutDamageChokesAndHurtsNobody)
{
    CPlayer& victim = level.AddPlayerWithBody("Victim", FACTION_ARMY, CTacticalLevel::Floor(20, 0));
    level.combat->Update(0.0f);
    const float health = victim.GetCharacter().GetPoints(0);
    // Damage 0 with a radius of 60: the choking depends on the mode and the reach, not on the
    // damage, which is why a stun works while the health stays as it was.
    auto* explosion = CCombatItemExplosion::Create(*level.combat, 0, -1, PlaceAt(victim, 20.0f), 60.0f, 0,
                                                   CCombatItemExplosion::MODE_STUN);
    EXPECT_GE(victim.GetCharacter().GetTimer(CWorldCharacter::TIMER_CHOKING), 10.0f);
    EXPECT_FLOAT_EQ(victim.GetCharacter().GetPoints(0), health);
    // The general item fields carry the explosion's own data: the mode as the item kind and the
    // radius in x of the kind vector.
    EXPECT_EQ(explosion->GetItemKind(), CCombatItemExplosion::MODE_STUN);
    EXPECT_FLOAT_EQ(explosion->GetKindVector().x, 60.0f);
}

TEST_F(ExplosionTest, NoRadiusOrNoDamageHarmsNobody)
{
    struct SCase {
        float radius;
        int32_t damage;
    };
    const SCase cases[] = {{0.0f, 100}, {-10.0f, 100}, {std::numeric_limits<float>::quiet_NaN(), 100}, {60.0f, -40}};
    CPlayer& victim = level.AddPlayerWithBody("Victim", FACTION_ARMY, CTacticalLevel::Floor(20, 0));
    level.combat->Update(0.0f);
    const float health = victim.GetCharacter().GetPoints(0);
    // One victim serves for all cases. Since none may hurt it, its health is compared with the
    // value from before the first blast, and harm done in any case would show.
    for (const SCase& c : cases) {
        auto* explosion = CCombatItemExplosion::Create(*level.combat, 0, -1, PlaceAt(victim, 5.0f), c.radius, c.damage,
                                                       CCombatItemExplosion::MODE_GRENADE);
        // A negative damage is stored as 0. Converted to unsigned as it is, -40 would become
        // 4294967256.
        EXPECT_EQ(explosion->GetDamage(), c.damage > 0 ? uint32_t(c.damage) : 0u);
        EXPECT_FLOAT_EQ(victim.GetCharacter().GetPoints(0), health) << c.radius << " " << c.damage;
        EXPECT_EQ(victim.GetHitImpulse().Length(), 0.0f);
    }
}

TEST_F(ExplosionTest, StaysOneSecondAndIsHeard)
{
    auto* explosion = CCombatItemExplosion::Create(*level.combat, 0, -1, CTacticalLevel::Floor(0, 0), 10.0f, 0,
                                                   CCombatItemExplosion::MODE_GRENADE);
    const int32_t id = explosion->GetId();
    level.combat->Update(0.1f);
    // The noise is there after the first update, not before: the creation only leaves it pending.
    EXPECT_GT(explosion->noiseLevel, 0.0f);
    // Nine updates of 0.1 are 0.9 seconds, so the explosion must still be there. The three after
    // them go to 1.2, which leaves room for the extra update an item gets after its time has run
    // out and for the rounding of 0.1.
    for (int i = 0; i < 8; ++i)
        level.combat->Update(0.1f);
    EXPECT_NE(level.combat->FindCombatItem(id), nullptr);
    for (int i = 0; i < 3; ++i)
        level.combat->Update(0.1f);
    EXPECT_EQ(level.combat->FindCombatItem(id), nullptr);
}

// --- Mines -----------------------------------------------------------------

class MineTest : public ::testing::Test {
protected:
    MineTest()
    {
        // The definition is registered before the mine is made from its id. Its figures come back
        // in the tests: radius 25, damage 40, and the requirement of 30 behind the difficulty.
        AddTool(level, kTestMine, 2, 0, 25.0f, 40, 30);
        mine = CCombatItemMine::Create(*level.combat, FACTION_MERCENARIES, -1, kTestMine, CTacticalLevel::Floor(0, 0));
        mineId = mine->GetId();
    }

    // Goes by id, because the mine pointer must not be used once the mine has blown up or been
    // removed.
    bool MineGone() const { return level.combat->FindCombatItem(mineId) == nullptr; }

    CTacticalLevel level;
    CCombatItemMine* mine = nullptr;
    int32_t mineId = -1;
};

TEST_F(MineTest, LiesOnTheGroundAndIsHiddenUntilNoticed)
{
    // The mine is set 1 unit above the ground found below it.
    EXPECT_NEAR(mine->GetPosition().y, CPskTestWorld::kFloorHeight + 1.0f, 0.01f);
    // The faction that laid the mine is kept as the item's value; it decides who holds up the
    // arming and who sets the mine off.
    EXPECT_EQ(mine->GetValue(), FACTION_MERCENARIES);
    EXPECT_EQ(mine->GetDifficulty(), 60);
    level.combat->Update(0.1f);
    // An ordinary update must not show the mine to the players, so neither its flag nor the
    // listener may report it.
    EXPECT_FALSE(mine->IsActivated());
    EXPECT_TRUE(level.listener->Calls("activated").empty());
}

// Where the ray finds no ground a mine stays where it was put: made again
// from its own place, as a rebuilt level makes it, it does not sink.
TEST_F(MineTest, AMineWithNoGroundBelowKeepsItsHeight)
{
    // 50 units past the edge of the floor, where a ray downward meets nothing.
    const CMatVector3 overTheEdge(0.0f, 40.0f, CPskTestWorld::kFloorHalfSize + 50.0f);
    CCombatItemMine* first = CCombatItemMine::Create(*level.combat, FACTION_ARMY, -1, kTestMine, overTheEdge);
    // Compared exactly: with no ground hit, not even the 1 unit of clearance may be applied, or
    // each rebuild would shift the mine a little further.
    EXPECT_EQ(first->GetPosition().y, overTheEdge.y);
    CCombatItemMine* again = CCombatItemMine::Create(*level.combat, FACTION_ARMY, -1, kTestMine, first->GetPosition());
    EXPECT_EQ(again->GetPosition().y, overTheEdge.y);
}

TEST_F(MineTest, ArmsOnlyOnceThePlantersSideIsAway)
{
    // 19 and 21 lie on either side of the distance at which the mine arms. While someone of the
    // planter's faction is nearer than that, it waits.
    CPlayer& planter = level.AddPlayer("Planter", FACTION_MERCENARIES, CTacticalLevel::Floor(19, 0));
    level.combat->Update(0.1f);
    EXPECT_FALSE(mine->IsArmed());
    planter.SetGroundPosition(CTacticalLevel::Floor(21, 0));
    level.combat->Update(0.1f);
    EXPECT_TRUE(mine->IsArmed());
    // Coming back does not disarm it, and its own side does not set it off.
    planter.SetGroundPosition(CTacticalLevel::Floor(2, 0));
    level.combat->Update(0.1f);
    EXPECT_TRUE(mine->IsArmed());
    EXPECT_FALSE(MineGone());
}

TEST_F(MineTest, ArmsAndBlowsInTheSameTick)
{
    // A neutral does not hold up the arming, so at 5 units both steps follow in one update: the
    // mine arms and then finds someone to blow up under.
    level.AddPlayer("Neutral", FACTION_NEUTRAL, CTacticalLevel::Floor(5, 0));
    level.combat->Update(0.1f);
    EXPECT_TRUE(MineGone());
    EXPECT_EQ(ItemsOfType(level, COMBAT_ITEM_EXPLOSION).size(), 1u);
}

TEST_F(MineTest, AlliesPassNeutralsSetItOff)
{
    // Only the planter's own faction delays the arming. An ally 1 unit away does not, and does not
    // set the mine off either.
    CPlayer& ally = level.AddPlayer("Ally", FACTION_MILITIA, CTacticalLevel::Floor(1, 0));
    level.combat->Update(0.1f);
    level.combat->Update(0.1f);
    EXPECT_TRUE(mine->IsArmed());
    EXPECT_FALSE(MineGone());
    // Counter 14 belongs to the character that sets a mine off. It stays 0 for the ally and goes
    // to 1 for the neutral below.
    EXPECT_EQ(ally.GetCharacter().GetStatistics().GetCounter(14), 0);

    // Copied now, because the next update removes the mine and its position is needed to check the
    // blast.
    const CMatVector3 at = mine->GetPosition();
    CPlayer& neutral = level.AddPlayer("Neutral", FACTION_NEUTRAL, CTacticalLevel::Floor(3, 0));
    level.combat->Update(0.1f);
    EXPECT_TRUE(MineGone());
    EXPECT_EQ(neutral.GetCharacter().GetStatistics().GetCounter(14), 1);
    const std::vector<CCombatItem*> explosions = ItemsOfType(level, COMBAT_ITEM_EXPLOSION);
    ASSERT_EQ(explosions.size(), 1u);
    auto* explosion = static_cast<CCombatItemExplosion*>(explosions[0]);
    EXPECT_EQ(explosion->GetMode(), CCombatItemExplosion::MODE_MINE);
    EXPECT_FLOAT_EQ(explosion->GetRadius(), 25.0f);
    EXPECT_EQ(explosion->GetDamage(), 40u);
    // The blast is raised 3 units above the mine, so it does not start right at the ground.
    EXPECT_NEAR(explosion->GetPosition().y, at.y + 3.0f, 1e-4f);
    EXPECT_NEAR(explosion->GetPosition().x, at.x, 1e-4f);
}

TEST_F(MineTest, TheDisarmerIsSparedButNotTheOthers)
{
    CPlayer& disarmer = level.AddPlayer("Disarmer", FACTION_NEUTRAL, CTacticalLevel::Floor(1, 0));
    // The running action names the mine by id, and that is what spares this character. Without it
    // a neutral 1 unit away would set the mine off at once.
    disarmer.SetAction(new CPlayerActionDisarm(*level.combat, disarmer, mineId));
    level.combat->Update(0.1f);
    EXPECT_TRUE(mine->IsArmed());
    EXPECT_FALSE(MineGone());

    CPlayer& neutral = level.AddPlayer("Neutral", FACTION_NEUTRAL, CTacticalLevel::Floor(4, 0));
    level.combat->Update(0.1f);
    EXPECT_TRUE(MineGone());
    // The disarmer stands closer than the second neutral, and still the mine is counted for the
    // one who is not disarming it.
    EXPECT_EQ(disarmer.GetCharacter().GetStatistics().GetCounter(14), 0);
    EXPECT_EQ(neutral.GetCharacter().GetStatistics().GetCounter(14), 1);
}

TEST_F(MineTest, AMineWithoutAMineDefinitionIsRemovedWithoutABlast)
{
    // The medikit is a real definition but not one of a mine, so there is no radius or damage to
    // blow up with. The difficulty then falls back to 100.
    auto* odd = CCombatItemMine::Create(*level.combat, FACTION_MERCENARIES, -1, LogicTest::kMedikit,
                                        CTacticalLevel::Floor(-50, 0));
    EXPECT_EQ(odd->GetDifficulty(), 100);
    const int32_t id = odd->GetId();
    // Two units from the odd mine and 48 from the fixture's own, so only the odd one is set off
    // and the empty list of explosions speaks for it alone.
    level.AddPlayer("Neutral", FACTION_NEUTRAL, CTacticalLevel::Floor(-48, 0));
    level.combat->Update(0.1f);
    EXPECT_EQ(level.combat->FindCombatItem(id), nullptr);
    EXPECT_TRUE(ItemsOfType(level, COMBAT_ITEM_EXPLOSION).empty());
}

// --- Explosives spots --------------------------------------------------------

const std::vector<uint8_t>& PassageTile()
{
    // Built once on first use and kept for the whole run, since each test of the fixture starts
    // from the same mesh.
    static const std::vector<uint8_t> tile = [] {
        CToolNavMeshBuilder builder;
        const float y = CPskTestWorld::kFloorHeight;
        builder.AddFloor(-60.0f, -60.0f, 60.0f, 60.0f, y);
        // Marks a strip of 8 by 2 units across the middle as area 4 with the flags 1 and 8. The
        // tests watch these flags: the door adds 16 on top, and blowing the passage open clears
        // both 8 and 16.
        builder.MarkArea(CMatVector3(-4.0f, y - 1.0f, -1.0f), CMatVector3(4.0f, y + 1.0f, 1.0f), 4, 1 | 8);
        std::vector<uint8_t> built;
        EXPECT_TRUE(builder.Build(built));
        return built;
    }();
    return tile;
}

class SpotTest : public ::testing::Test {
protected:
    // Sets up a closed passage: the mesh with the marked strip, a door across it and an explosives
    // spot at the same place. The charges are registered first, so that their ids lead to a radius
    // and a damage when the spot blows.
    SpotTest() : level(PassageTile())
    {
        AddTool(level, kTimedCharge, 4, 1, 30.0f, 80);
        AddTool(level, kRemoteCharge, 4, 2, 20.0f, 60);
        // The position is the low corner and the extents are half sizes, so this covers -4 to 4 by
        // -1 to 1, the same strip that PassageTile marks.
        area.position = CTacticalLevel::Floor(-4.0f, -1.0f);
        area.extents = CMatVector3(4.0f, 10.0f, 1.0f);
        area.idLists[0] = {21};
        // The door gets its own copy of the same area and ids. Door and spot share the passage in
        // this way, and that is what lets the blast take the door along.
        barrier = area;
        door = CCombatItemDoor::Create(*level.combat, 0, CTacticalLevel::Floor(0, 0), &barrier, 2);
        spot = new CCombatItemExplosivesSpot(*level.combat, CTacticalLevel::Floor(0, 0), &area, 4,
                                             CMatMatrix33::Identity);
        // The spot is made with new, so the two steps follow by hand: it is put among the items
        // first and announced after that, so that whoever is told about it can already find it.
        level.combat->InsertCombatItem(spot);
        level.combat->NotifyCombatItemCreated(*spot);
        spotId = spot->GetId();
        doorId = door->GetId();
    }

    // Reads the flags of the polygon in the middle of the passage. The position is a local copy
    // that is not const, because the search takes it by reference.
    uint16_t Flags()
    {
        CMatVector3 at = CTacticalLevel::Floor(0, 0);
        uint32_t ref = 0;
        EXPECT_TRUE(level.navMesh->FindNearestPolyWithExtents(at, ref, 0, 3));
        return level.navMesh->GetPolyFlags(ref);
    }

    void Run(float seconds)
    {
        // The small margin keeps the rounded sum of 0.05 steps from adding a round at the end: 0.2
        // seconds are 4 updates and 2.9 are 58.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f)
            level.combat->Update(0.05f);
    }

    CTacticalLevel level;
    Logic::CObject area;
    Logic::CObject barrier;
    CCombatItemDoor* door = nullptr;
    CCombatItemExplosivesSpot* spot = nullptr;
    int32_t spotId = -1;
    int32_t doorId = -1;
};

TEST_F(SpotTest, ATimedChargeBlowsThePassageOpenAfterThreeSeconds)
{
    // The closed door has put the 16 on the passage, so its absence at the end is the work of the
    // blast.
    EXPECT_EQ(Flags() & 16, 16);
    CPlayer& planter = level.AddPlayer("Planter", FACTION_MERCENARIES, CTacticalLevel::Floor(-40, -40));
    // A second character from the same kind of template, used as a yardstick. It is given 100
    // points of experience by hand below, and the planter must end up with the same, whatever the
    // award makes of the 100.
    CPlayer& twin = level.AddPlayer("Planter", FACTION_MERCENARIES, CTacticalLevel::Floor(-45, -45));
    spot->SetExplosiveKind(1);
    spot->SetState(CCombatItemExplosivesSpot::STATE_PLANTED, planter.GetId());
    EXPECT_EQ(spot->GetPlanter(), planter.GetId());
    // 2.9 seconds are still too early. The 0.2 after them carry the run past 3.0 and leave time
    // for the update that removes the spot after the blast.
    Run(2.9f);
    ASSERT_NE(level.combat->FindCombatItem(spotId), nullptr);
    EXPECT_EQ(spot->GetState(), CCombatItemExplosivesSpot::STATE_PLANTED);
    Run(0.2f);
    EXPECT_EQ(level.combat->FindCombatItem(spotId), nullptr);
    // The door goes with the spot; left in place, it would keep a passage closed whose flags are
    // already cleared.
    EXPECT_EQ(level.combat->FindCombatItem(doorId), nullptr);
    EXPECT_EQ(Flags() & (8 | 16), 0);
    EXPECT_EQ(planter.GetCharacter().GetStatistics().GetCounter(41), 1);
    AwardExperience(twin, 100, *level.combat);
    EXPECT_GT(twin.GetCharacter().GetExperience().GetPoints(), 0);
    EXPECT_EQ(planter.GetCharacter().GetExperience().GetPoints(), twin.GetCharacter().GetExperience().GetPoints());
    const std::vector<CCombatItem*> explosions = ItemsOfType(level, COMBAT_ITEM_EXPLOSION);
    ASSERT_EQ(explosions.size(), 1u);
    auto* explosion = static_cast<CCombatItemExplosion*>(explosions[0]);
    EXPECT_EQ(explosion->GetMode(), CCombatItemExplosion::MODE_EXPLOSIVES);
    EXPECT_EQ(explosion->GetOwner(), planter.GetId());
    EXPECT_FLOAT_EQ(explosion->GetRadius(), 30.0f);
    // The listener hears of two changes, from 0 to 4 when the charge is planted and from 4 to 5
    // when it blows. A third entry would mean that a request had been carried out twice.
    EXPECT_EQ(level.listener->Calls("state " + std::to_string(spotId)),
              (std::vector<std::string>{"state 1 0>4", "state 1 4>5"}));
}

TEST_F(SpotTest, ARemoteChargeWaitsForItsSignalAndOtherRequestsAreIgnored)
{
    // Detonating works only from the planted state; asked for on an intact spot it changes
    // nothing.
    spot->SetState(CCombatItemExplosivesSpot::STATE_DETONATED, -1);  // nothing planted
    EXPECT_EQ(spot->GetState(), CCombatItemExplosivesSpot::STATE_INTACT);
    spot->SetExplosiveKind(2);
    spot->SetState(CCombatItemExplosivesSpot::STATE_PLANTED, -1);
    // More than three times as long as a timed charge needs. Kind 2 has no timer of its own and
    // stays planted.
    Run(10.0f);
    EXPECT_EQ(spot->GetState(), CCombatItemExplosivesSpot::STATE_PLANTED);
    // Planting again on a planted spot is ignored, so it neither starts anew nor gets in the way
    // of the signal that follows.
    spot->SetState(CCombatItemExplosivesSpot::STATE_PLANTED, -1);
    spot->SetState(CCombatItemExplosivesSpot::STATE_DETONATED, -1);
    EXPECT_EQ(spot->GetState(), CCombatItemExplosivesSpot::STATE_DETONATED);
    // No update has run since the signal: the explosion is made inside SetState itself. Only the
    // removal of the spot waits for the next update.
    const std::vector<CCombatItem*> explosions = ItemsOfType(level, COMBAT_ITEM_EXPLOSION);
    ASSERT_EQ(explosions.size(), 1u);
    // 20 is the range of the remote charge, so the kind picks the definition; the timed one would
    // give 30.
    EXPECT_FLOAT_EQ(static_cast<CCombatItemExplosion*>(explosions[0])->GetRadius(), 20.0f);
    level.combat->Update(0.05f);
    EXPECT_EQ(level.combat->FindCombatItem(spotId), nullptr);
}

// --- Ladders ---------------------------------------------------------------

constexpr uint32_t kLadderLink = 77;

// A floor with a block 40 units high and a link from the floor at x = 5 to the top of the block at
// x = 14. The ladder takes its two ends from this link. Built once and shared by the tests.
const std::vector<uint8_t>& LadderTile()
{
    static const std::vector<uint8_t> tile = [] {
        CToolNavMeshBuilder builder;
        const float y = CPskTestWorld::kFloorHeight;
        builder.AddFloor(-60.0f, -60.0f, 60.0f, 60.0f, y);
        builder.AddBox(CMatVector3(10.0f, y, -20.0f), CMatVector3(50.0f, y + 40.0f, 20.0f));
        builder.AddOffMeshLink(CMatVector3(5.0f, y, 0.0f), CMatVector3(14.0f, y + 40.0f, 0.0f), 2.0f, kLadderLink);
        std::vector<uint8_t> built;
        EXPECT_TRUE(builder.Build(built));
        return built;
    }();
    return tile;
}

class LadderTest : public ::testing::Test {
protected:
    LadderTest() : level(LadderTile())
    {
        object.position = CTacticalLevel::Floor(6.0f, -1.0f);
        object.extents = CMatVector3(1.0f, 20.0f, 1.0f);
        // The id in the object's first list is what ties the ladder to the link of the same id in
        // the mesh.
        object.idLists[0] = {kLadderLink};
        ladder = CCombatItemLadder::Create(*level.combat, object.position, &object);
    }

    CTacticalLevel level;
    Logic::CObject object;
    CCombatItemLadder* ladder = nullptr;
};

TEST_F(LadderTest, EndsHeightAndLookup)
{
    EXPECT_NEAR(ladder->GetTop().y, CPskTestWorld::kFloorHeight + 40.0f, 0.01f);
    EXPECT_NEAR(ladder->GetBottom().y, CPskTestWorld::kFloorHeight, 0.01f);
    EXPECT_FLOAT_EQ(ladder->GetHeight(), 40.0f);
    EXPECT_EQ(ladder->GetConnectionId(), kLadderLink);
    EXPECT_EQ(level.combat->FindLadderOnLink(kLadderLink), ladder);
    EXPECT_EQ(level.combat->FindLadderOnLink(kLadderLink + 1), nullptr);
    // 0 finds nothing, so a path step without a link id cannot be taken for a ladder.
    EXPECT_EQ(level.combat->FindLadderOnLink(0), nullptr);
    EXPECT_EQ(level.combat->FindLadder(ladder->GetId()), ladder);
    std::vector<SInteractionSegment> segments;
    ladder->GetInteractionPoints(segments);
    // One place to step on at each end, the top first and the bottom second. The count is asserted
    // because both entries are read next.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NEAR(segments[0].stand.y, ladder->GetTop().y, 1e-4f);
    EXPECT_NEAR(segments[1].stand.y, ladder->GetBottom().y, 1e-4f);
}

TEST_F(LadderTest, ClimbersKeepTheirDistance)
{
    const float h = ladder->GetHeight();
    struct SCase {
        bool firstUp;
        float firstHeight;
        bool secondUp;
        bool granted;
    };
    // Going up, the one ahead must be more than about 12 units above the bottom before the next
    // may follow: 11.9 is refused, 12.1 granted. Going down, about 1 unit below the top is enough:
    // 0.9 is refused, 1.1 granted. With climbers in opposite directions the ladder is refused,
    // even with 30 or h - 5 units between them.
    const SCase cases[] = {
        {true, 11.9f, true, false},     {true, 12.1f, true, true},       {false, h - 0.9f, false, false},
        {false, h - 1.1f, false, true}, {true, 30.0f, false, false},     {false, 5.0f, true, false},
    };
    for (const SCase& c : cases) {
        // Climbers stay on the ladder, so each case needs a level and a ladder of its own.
        CTacticalLevel fresh(LadderTile());
        auto* fresher = CCombatItemLadder::Create(*fresh.combat, object.position, &object);
        CPlayer& first = fresh.AddPlayer("First", FACTION_MERCENARIES, CTacticalLevel::Floor(5, 0));
        CPlayer& second = fresh.AddPlayer("Second", FACTION_MERCENARIES, CTacticalLevel::Floor(5, 2));
        ASSERT_TRUE(fresher->TryEnter(first.GetId(), c.firstUp));
        // Someone going up starts at height 0 and someone going down at the full height. Heights
        // are measured from the bottom in both directions.
        EXPECT_FLOAT_EQ(fresher->GetClimbers()[0].height, c.firstUp ? 0.0f : h);
        fresher->SetClimberHeight(first.GetId(), c.firstHeight);
        EXPECT_EQ(fresher->TryEnter(second.GetId(), c.secondUp), c.granted)
            << c.firstUp << " " << c.firstHeight << " " << c.secondUp;
        EXPECT_EQ(fresher->GetClimbers().size(), c.granted ? 2u : 1u);
    }
    // No character has this id. The request is refused and, as the next check shows, leaves no
    // entry that could block the ladder for others.
    EXPECT_FALSE(ladder->TryEnter(4242, true));
    EXPECT_TRUE(ladder->GetClimbers().empty());
}

TEST_F(LadderTest, LeavingAndDyingOnTheLadder)
{
    CPlayer& a = level.AddPlayer("A", FACTION_MERCENARIES, CTacticalLevel::Floor(5, 0));
    CPlayer& b = level.AddPlayer("B", FACTION_MERCENARIES, CTacticalLevel::Floor(5, 2));
    ASSERT_TRUE(ladder->TryEnter(a.GetId(), true));
    // 20 is above the 12 units a second climber needs, so that the second one can enter behind the
    // first.
    ladder->SetClimberHeight(a.GetId(), 20.0f);
    ASSERT_TRUE(ladder->TryEnter(b.GetId(), true));
    // Death is set directly on the character and the ladder is not told. It has to find out in its
    // own update, or a dead climber would block the ladder for good.
    a.GetCharacter().SetFlags(a.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DEAD);
    ladder->Update(0.05f);
    ASSERT_EQ(ladder->GetClimbers().size(), 1u);
    // The dead climber's entry is taken out of the list, so the survivor moves up to index 0.
    EXPECT_EQ(ladder->GetClimbers()[0].id, b.GetId());
    // The height follows the character.
    EXPECT_NEAR(ladder->GetClimbers()[0].height, b.GetPosition().y - ladder->GetBottomHeight(), 1e-4f);
    ladder->Leave(b.GetId());
    EXPECT_TRUE(ladder->GetClimbers().empty());
}

}  // namespace

namespace {

// A vehicle of kind plain with a box body of its id in the vehicles' group.
struct SVehicleCase {
    float distance;  // from the blast to the vehicle's aim point
    int32_t damage;
    bool hurt;
};

TEST(ExplosionVehicles, TheFanOfRaysHitsTheVehicleInReach)
{
    // Only the first row combines damage with reach. The hull reaches 8 units from the aim point
    // toward the blast, so its near side is 12 away in that row but 91 and 93 in the last two,
    // beyond the radius of 60.
    const SVehicleCase cases[] = {{20.0f, 50, true}, {20.0f, 0, false}, {99.0f, 50, false}, {101.0f, 50, false}};
    for (const SVehicleCase& c : cases) {
        CTacticalLevel level;
        CPlayer& owner = level.AddPlayer("Owner", FACTION_MERCENARIES, CTacticalLevel::Floor(-90, -90));
        const CMatVector3 aim(0.0f, CPskTestWorld::kFloorHeight + 5.0f, 40.0f);
        auto* vehicle = new CVehicle(500, aim, 0.0f, 1000, 0, 0, CVehicle::KIND_PLAIN);
        ASSERT_TRUE(level.combat->AddVehicle(vehicle));
        CPskMain& main = level.physics.GetMain();
        CPskActorLayout* layout = main.CreateActorLayout("hull", true, false, 0);
        level.boxLayouts.push_back(layout);
        layout->AddBox(level.physics.GetMaterial("wall"), CMatVector3(8.0f, 5.0f, 8.0f), CMatMatrix43::Identity);
        CPskActor* hull = main.CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, aim));
        ASSERT_NE(hull, nullptr);
        hull->SetGroup(TACTICAL_GROUP_VEHICLE);
        // The rays hit the physics body, not the vehicle. The group marks the body as a vehicle's,
        // and this id, the same 500 as above, leads from the hit to the vehicle that loses health.
        hull->ownerId = 500;
        level.boxes.push_back(hull);

        // Moved from the aim point along z only, so the distance is c.distance without rounding
        // and nothing stands between the blast and the hull.
        const CMatVector3 at(aim.x, aim.y, aim.z - c.distance);
        CCombatItemExplosion::Create(*level.combat, 0, owner.GetId(), at, 60.0f, c.damage,
                                     CCombatItemExplosion::MODE_GRENADE);
        const int32_t lost = 1000 - vehicle->GetHealth();
        if (c.hurt) {
            // Some of the 45 rays, never all: 4 x damage x share.
            EXPECT_GT(lost, 0) << c.distance;
            // The damage is 4 x damage x the share of rays that hit. With damage 50 all 45 rays
            // would cost 200, and since the rays fan out past the hull the loss must stay below
            // that.
            EXPECT_LT(lost, 4 * c.damage) << c.distance;
        } else {
            EXPECT_EQ(lost, 0) << c.distance << " " << c.damage;
        }
    }
}

}  // namespace

namespace {

// The explosion's figures at their own distances: damage 100 and radius 60
// give 55 with body point 2 at 30, 10 at 60 and nothing at 60.5; an owner
// with trait 12 deals 66 at 30. The blast sits below and beside body point 2
// on whole-number offsets (20, 10, 20 for 30; 40, 8, 44 for 60), so that
// the distance is exact, and nearer the character's feet than the radius,
// where the search for characters looks (60.5 too: the radius alone keeps
// it out).
TEST(ExplosionFigures, DamageAtThirtySixtyAndSixtyAndAHalf)
{
    struct SCase {
        std::vector<int32_t> traits;
        float distance;
        CMatVector3 offset;  // from body point 2 to the blast
        int32_t dealt;
    };
    // The squares add up: 400 + 100 + 400 = 900 for 30 and 1600 + 64 + 1936 = 3600 for 60. For
    // 60.5 there is no such set at a drop of 10, so the sideways part is a root, about 59.67.
    const SCase cases[] = {
        {{}, 30.0f, CMatVector3(-20.0f, -10.0f, -20.0f), 55},
        {{}, 60.0f, CMatVector3(-40.0f, -8.0f, -44.0f), 10},
        {{}, 60.5f, CMatVector3(-std::sqrt(60.5f * 60.5f - 100.0f), -10.0f, 0.0f), 0},
        {{12}, 30.0f, CMatVector3(-20.0f, -10.0f, -20.0f), 66},
    };
    for (const SCase& c : cases) {
        CTacticalLevel level;
        auto characterTemplate = LogicTest::MakeTemplate("Owner", FACTION_MERCENARIES);
        characterTemplate->traits = c.traits;
        auto* owner = new CPlayer(*level.combat, level.characters.Make(std::move(characterTemplate)),
                                  CTacticalLevel::Floor(-90, -90), 0.0f);
        ASSERT_TRUE(level.combat->AddPlayer(owner));
        CPlayer& victim = level.AddPlayerWithBody("Victim", FACTION_ARMY, CTacticalLevel::Floor(20, 0));
        level.combat->Update(0.0f);
        const CMatVector3 body = SPlayerState(victim).GetBodyPoint(2, false);
        const CMatVector3 at(body.x + c.offset.x, body.y + c.offset.y, body.z + c.offset.z);
        // Where damage is due the distance must match exactly: at 60 the victim still takes 10,
        // and the least rounding upward would make that 0. At 60.5 a small error changes nothing.
        if (c.dealt > 0) {
            ASSERT_EQ(at.Distance(body), c.distance);
        } else {
            ASSERT_NEAR(at.Distance(body), c.distance, 1e-3f);
        }
        // Two conditions for the figures to mean anything: the blast is near enough to the feet
        // for the victim to be looked at in the first place, and it lies above the ground, so the
        // floor does not hide the body from it.
        ASSERT_LT(at.Distance(victim.GetGroundPosition()), 60.0f);
        ASSERT_GT(at.y, victim.GetGroundPosition().y);
        const float health = victim.GetCharacter().GetPoints(0);
        CCombatItemExplosion::Create(*level.combat, 0, owner->GetId(), at, 60.0f, 100,
                                     CCombatItemExplosion::MODE_GRENADE);
        EXPECT_EQ(owner->GetCharacter().GetStatistics().GetCounter(12), c.dealt) << c.distance;
        // Owner and victim are checked separately: the owner's counter gives the amount, while the
        // victim's health and push must change exactly when that amount is not 0.
        EXPECT_EQ(victim.GetCharacter().GetPoints(0) < health, c.dealt > 0) << c.distance;
        EXPECT_EQ(victim.GetHitImpulse().Length() > 0.0f, c.dealt > 0) << c.distance;
    }
}

// A timed charge blows 3.0 s after it is planted: the timer is looked at
// before it counts down, so the blow comes in the first tick that begins
// with the 3.0 s run out, never before 3.0 s and at most two ticks after.
TEST_F(SpotTest, ATimedChargeBlowsWithinATickOfThreeSeconds)
{
    CPlayer& planter = level.AddPlayer("Planter", FACTION_MERCENARIES, CTacticalLevel::Floor(-40, -40));
    spot->SetExplosiveKind(1);
    spot->SetState(CCombatItemExplosivesSpot::STATE_PLANTED, planter.GetId());
    const float dt = 1.0f / 30.0f;
    const std::string state = "state " + std::to_string(spotId);
    int32_t ticks = 0;
    // Planting has already put one entry on the listener's list, so the second one is the
    // detonation. The limit of 200 ticks, well over six seconds, ends the loop if it never comes.
    while (level.listener->Calls(state).size() < 2 && ticks < 200) {
        // Looked at before each tick, because the state on the next line is read through the
        // pointer and the spot must still exist for that.
        ASSERT_NE(level.combat->FindCombatItem(spotId), nullptr) << ticks;
        EXPECT_EQ(spot->GetState(), CCombatItemExplosivesSpot::STATE_PLANTED) << ticks;
        level.combat->Update(dt);
        ++ticks;
    }
    // The spot goes at its next update.
    EXPECT_GT(float(ticks) * dt, 3.0f);
    // At 30 ticks a second this lets through 92 ticks (3.067 seconds) at most and refuses 93
    // (3.1). The small addition covers the rounding of the products.
    EXPECT_LE(float(ticks) * dt, 3.0f + 2.0f * dt + 1e-4f);
    level.combat->Update(dt);
    EXPECT_EQ(level.combat->FindCombatItem(spotId), nullptr);
    EXPECT_EQ(level.combat->FindCombatItem(doorId), nullptr);
    EXPECT_EQ(Flags() & (8 | 16), 0);
    EXPECT_EQ(planter.GetCharacter().GetStatistics().GetCounter(41), 1);
    EXPECT_EQ(level.listener->Calls("state " + std::to_string(spotId)),
              (std::vector<std::string>{"state 1 0>4", "state 1 4>5"}));
    const std::vector<CCombatItem*> explosions = ItemsOfType(level, COMBAT_ITEM_EXPLOSION);
    ASSERT_EQ(explosions.size(), 1u);
    // 3 is the number behind MODE_EXPLOSIVES, written out here so that a change in the order of
    // the modes is noticed.
    EXPECT_EQ(static_cast<CCombatItemExplosion*>(explosions[0])->GetMode(), 3);
}

}  // namespace
