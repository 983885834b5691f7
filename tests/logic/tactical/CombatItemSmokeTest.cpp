// Smoke plumes and their emissions.

#include "TacticalTestSupport.h"

#include "logic/tactical/CombatItemEmission.h"
#include "logic/tactical/CombatItemSmokePlume.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

// The cast is unchecked, so pass only a type whose items are emissions, such as COMBAT_ITEM_SMOKE
// or COMBAT_ITEM_GAS. Asking for COMBAT_ITEM_SMOKE_PLUME would turn plumes into invalid emission
// pointers.
std::vector<CCombatItemEmission*> Emissions(const CTacticalLevel& level, int32_t type)
{
    std::vector<CCombatItem*> items;
    level.combat->CollectCombatItemsOfType(items, type);
    std::vector<CCombatItemEmission*> out;
    for (CCombatItem* item : items)
        out.push_back(static_cast<CCombatItemEmission*>(item));
    return out;
}

// Reached cells per ring.
std::vector<int32_t> RingSizes(const CCombatItemSmokePlume& plume)
{
    std::vector<int32_t> sizes;
    for (int32_t x = -3; x <= 3; ++x) {
        for (int32_t y = -3; y <= 3; ++y) {
            for (int32_t z = -3; z <= 3; ++z) {
                const SSmokePlumeCell& cell = plume.GetCell(x, y, z);
                // A negative distance marks a cell the spread never reached. Its ring may still be
                // -1, which must not get as far as the index below.
                if (cell.distance < 0.0f)
                    continue;
                EXPECT_EQ(cell.x, x);
                EXPECT_EQ(cell.y, y);
                EXPECT_EQ(cell.z, z);
                // Rings can turn up in any order while the cube is scanned, so the vector grows on
                // demand, and a ring without cells below the highest one found stays at 0.
                if (sizes.size() <= size_t(cell.ring))
                    sizes.resize(size_t(cell.ring) + 1, 0);
                ++sizes[size_t(cell.ring)];
            }
        }
    }
    return sizes;
}

TEST(SmokePlume, CellsAreIndexedByTheirOffsetsAndStartUnreached)
{
    // The index is (x + 3) * 49 + (y + 3) * 7 + (z + 3), with z running fastest. For (0, 0, 0)
    // that gives 147 + 21 + 3 = 171, and the last of the 343 cells is 342.
    EXPECT_EQ(CCombatItemSmokePlume::CellIndex(-3, -3, -3), 0);
    EXPECT_EQ(CCombatItemSmokePlume::CellIndex(0, 0, 0), 171);
    EXPECT_EQ(CCombatItemSmokePlume::CellIndex(-2, 1, 3), 49 + 4 * 7 + 6);
    EXPECT_EQ(CCombatItemSmokePlume::CellIndex(3, 3, 3), 342);
    const SSmokePlumeCell cell;
    // The default offsets of 100 lie outside -3..3, so a reached cell whose offsets were never
    // filled in fails the comparisons in RingSizes.
    EXPECT_EQ(std::make_tuple(cell.x, cell.y, cell.z, cell.distance, cell.ring),
              std::make_tuple(100, 100, 100, -1.0f, -1));
}

// Where the plume is, what stands around it, and what it releases.
struct SPlumeCase {
    const char* name;
    CMatVector3 origin;
    bool wall;  // across x = 12
    // Expected cell counts indexed by ring, the centre being ring 0.
    std::vector<int32_t> rings;
    // Must equal the sum of rings, since each reached cell releases one emission.
    int32_t total;
};

class SmokePlumeSpread : public ::testing::TestWithParam<SPlumeCase> {};

TEST_P(SmokePlumeSpread, ReachesTheCellsWithinThreeStepsThatNoWallHides)
{
    const SPlumeCase& c = GetParam();
    CTacticalLevel level;
    // The wall has to stand before the plume is created, because the reached cells are checked
    // right after Create, before any update.
    if (c.wall)
        level.AddBox(CMatVector3(12.0f, c.origin.y, c.origin.z), CMatVector3(1.0f, 40.0f, 40.0f));
    CCombatItemSmokePlume* plume = CCombatItemSmokePlume::Create(*level.combat, SMOKE_KIND_SMOKE, 5, 33, c.origin);
    EXPECT_EQ(plume->GetType(), COMBAT_ITEM_SMOKE_PLUME);
    EXPECT_EQ(RingSizes(*plume), c.rings);

    // One ring a second, the centre at the first update; dt is exact in
    // binary so the timer lands on 0 (not below) at the full second.
    const float dt = 0.25f;
    std::vector<int32_t> released;
    size_t seen = 0;
    // Twenty updates cover 5 seconds. That is enough for four rings and well short of the 10
    // seconds an emission lives, so the count can only grow and each difference is the size of one
    // ring.
    for (int i = 0; i < 20; ++i) {
        level.combat->Update(dt);
        const size_t now = Emissions(level, COMBAT_ITEM_SMOKE).size();
        if (now != seen)
            released.push_back(int32_t(now - seen));
        // Rings go out at updates 1, 6, 11 and 16.
        EXPECT_EQ(now != seen, i % 5 == 0 && i <= 15) << c.name << " update " << i + 1;
        seen = now;
    }
    std::vector<int32_t> expectedReleases;
    for (int32_t size : c.rings) {
        // An empty ring would not change the emission count, so it could never show up in released
        // and has to be left out here too.
        if (size > 0)
            expectedReleases.push_back(size);
    }
    EXPECT_EQ(released, expectedReleases) << c.name;

    const auto emissions = Emissions(level, COMBAT_ITEM_SMOKE);
    ASSERT_EQ(int32_t(emissions.size()), c.total) << c.name;
    std::set<std::tuple<int, int, int>> places;
    for (CCombatItemEmission* emission : emissions) {
        const CMatVector3 at = emission->GetPosition();
        // Neighbouring cells are 8 units apart, so dividing the offset by 8 gives lattice steps:
        // an emission 16 units from the origin is 2 steps away.
        const float dx = (at.x - c.origin.x) / 8.0f;
        const float dy = (at.y - c.origin.y) / 8.0f;
        const float dz = (at.z - c.origin.z) / 8.0f;
        // On a lattice point within three steps.
        EXPECT_FLOAT_EQ(dx, std::round(dx));
        EXPECT_FLOAT_EQ(dy, std::round(dy));
        EXPECT_FLOAT_EQ(dz, std::round(dz));
        EXPECT_LE(std::max({std::fabs(dx), std::fabs(dy), std::fabs(dz)}), 3.0f);
        // Whole-number keys make two emissions on the same cell collapse into one entry, which the
        // size check after the loop would notice.
        places.insert({int(std::round(dx)), int(std::round(dy)), int(std::round(dz))});
        EXPECT_GE(at.y, CPskTestWorld::kFloorHeight) << c.name;
        if (c.wall) {
            EXPECT_LT(at.x, 12.0f) << c.name;
        }
        EXPECT_FLOAT_EQ(emission->GetRadius(), 8.0f);
        EXPECT_EQ(emission->GetSmokeKind(), SMOKE_KIND_SMOKE);
        // The value 5 and owner 33 given to the plume must be handed on to each emission.
        EXPECT_EQ(emission->GetValue(), 5);
        EXPECT_EQ(emission->GetOwner(), 33);
    }
    // Each cell once.
    EXPECT_EQ(int32_t(places.size()), c.total);
    EXPECT_TRUE(Emissions(level, COMBAT_ITEM_GAS).empty());
}

// Three steps down is 24 units, so the lowest layer still hangs 36 above the floor and nothing is
// cut off.
const CMatVector3 kOpenAir(0.0f, CPskTestWorld::kFloorHeight + 60.0f, 0.0f);
// Half a unit above the floor, the first layer down would lie at -7.5, so only the layers from 0
// to 3 steps up remain.
const CMatVector3 kOnTheFloor(0.0f, CPskTestWorld::kFloorHeight + 0.5f, 0.0f);

// The wall leaves ring 1 whole because x = 8 is in front of it. It takes the 13 cells of ring 2 at
// x = 16 and the one of ring 3 at x = 24, so 99 becomes 85.
INSTANTIATE_TEST_SUITE_P(
    Places, SmokePlumeSpread,
    ::testing::Values(SPlumeCase{"open air", kOpenAir, false, {1, 26, 66, 6}, 99},
                      // Nothing below the floor: the lattice's floor layer and
                      // everything above it.
                      SPlumeCase{"on the floor", kOnTheFloor, false, {1, 17, 41, 5}, 64},
                      // The cells from x = 16 on lie behind the wall.
                      SPlumeCase{"wall across x = 12", kOpenAir, true, {1, 26, 53, 5}, 85}));

TEST(SmokePlume, IsRemovedAfterTenSecondsAndItsSmokeStaysLonger)
{
    CTacticalLevel level;
    // The id is kept instead of the pointer because the plume is gone by the end of the test, and
    // the lookup by id then returns null.
    const int32_t id = CCombatItemSmokePlume::Create(*level.combat, SMOKE_KIND_SMOKE, 0, -1, kOpenAir)->GetId();
    // 40 quarter seconds bring the lifetime to 0; the next update removes it.
    for (int i = 0; i < 40; ++i)
        level.combat->Update(0.25f);
    EXPECT_NE(level.combat->FindCombatItem(id), nullptr);
    level.combat->Update(0.25f);
    EXPECT_EQ(level.combat->FindCombatItem(id), nullptr);
    // Each emission lives 10.0 s from its ring's release (updates 1, 6, 11
    // and 16): the centre goes with the plume, the last ring 15 updates
    // later.
    EXPECT_EQ(Emissions(level, COMBAT_ITEM_SMOKE).size(), 98u);
    // These bring the count to update 55. The rings released at updates 6 and 11 went at 46 and
    // 51, leaving the 6 cells of the last ring, which go at 56.
    for (int i = 0; i < 14; ++i)
        level.combat->Update(0.25f);
    EXPECT_EQ(Emissions(level, COMBAT_ITEM_SMOKE).size(), 6u);
    level.combat->Update(0.25f);
    EXPECT_TRUE(Emissions(level, COMBAT_ITEM_SMOKE).empty());
}

TEST(SmokePlume, AGasPlumeReleasesGas)
{
    CTacticalLevel level;
    CCombatItemSmokePlume* plume = CCombatItemSmokePlume::Create(*level.combat, SMOKE_KIND_GAS, 2, 9, kOpenAir);
    EXPECT_EQ(plume->GetItemKind(), SMOKE_KIND_GAS);
    level.combat->Update(0.25f);
    const auto gas = Emissions(level, COMBAT_ITEM_GAS);
    // Only the centre has been released after one update. The assertion also guards the gas[0]
    // accesses that follow.
    ASSERT_EQ(gas.size(), 1u);
    EXPECT_EQ(gas[0]->GetSmokeKind(), SMOKE_KIND_GAS);
    // Gas has no actor, unlike smoke, whose actor belongs to TACTICAL_GROUP_SMOKE.
    EXPECT_EQ(gas[0]->GetActor(), nullptr);
    EXPECT_TRUE(Emissions(level, COMBAT_ITEM_SMOKE).empty());
}

// --- Emissions -------------------------------------------------------------

TEST(Emission, SmokeCarriesASphereThatBlocksNoRay)
{
    CTacticalLevel level;
    const CMatVector3 at = CTacticalLevel::Floor(0.0f, 0.0f);
    // With its centre 10 above the floor and a radius of 8, the sphere clears the floor by 2. The
    // shot below starts 20 units before the centre and runs 40, so it crosses the whole cloud.
    CCombatItemEmission* smoke = CCombatItemEmission::Create(*level.combat, SMOKE_KIND_SMOKE, 0, -1,
                                                             CMatVector3(at.x, at.y + 10.0f, at.z), 8.0f);
    EXPECT_EQ(smoke->GetType(), COMBAT_ITEM_SMOKE);
    level.combat->Update(0.1f);
    ASSERT_NE(smoke->GetActor(), nullptr);
    EXPECT_EQ(smoke->GetActor()->GetGroup(), TACTICAL_GROUP_SMOKE);
    // A shot through the middle of the cloud flies on.
    const CPskRaycastHit hit =
        CRaycast::TypedRaycast(CRaycast::TYPE_SHOT, {-1, CRaycast::SENDER_NONE},
                               CMatVector3(at.x - 20.0f, at.y + 10.0f, at.z), CMatVector3(1.0f, 0.0f, 0.0f), 40.0f);
    EXPECT_FALSE(hit.hit);
}

TEST(Emission, LivesTenSeconds)
{
    for (const int32_t kind : {SMOKE_KIND_SMOKE, SMOKE_KIND_GAS}) {
        // A fresh level for each kind keeps the update count and the items of one run out of the
        // other.
        CTacticalLevel level;
        const int32_t id =
            CCombatItemEmission::Create(*level.combat, kind, 0, -1, kOpenAir, 8.0f)->GetId();
        // Forty steps of 0.25 add up to exactly 10 seconds, at which the item still exists; the
        // 41st update removes it.
        for (int i = 0; i < 40; ++i)
            level.combat->Update(0.25f);
        EXPECT_NE(level.combat->FindCombatItem(id), nullptr) << kind;
        level.combat->Update(0.25f);
        EXPECT_EQ(level.combat->FindCombatItem(id), nullptr) << kind;
    }
}

class GasTest : public ::testing::Test {
protected:
    GasTest()
    {
        // The grid of the radius queries is built at the start of an update.
        level.combat->Update(0.0f);
    }

    static float Gassed(const CPlayer& player)
    {
        return player.GetCharacter().GetTimer(CWorldCharacter::TIMER_GAS_EXPOSURE);
    }

    CTacticalLevel level;
};

TEST_F(GasTest, ACharacterInTwoCloudsIsGassedByEachForThreeSeconds)
{
    CPlayer& both = level.AddPlayer("Both", FACTION_ARMY, CTacticalLevel::Floor(0, 0));
    CPlayer& west = level.AddPlayer("West", FACTION_MERCENARIES, CTacticalLevel::Floor(-10, 0));
    // The distance to either cloud centre is the root of 4 * 4 + 9 * 9, about 9.8, which is beyond
    // the radius of 8. West is 6 from the first cloud and 14 from the second.
    CPlayer& outside = level.AddPlayer("Outside", FACTION_ARMY, CTacticalLevel::Floor(0, 9));
    CPlayer& dead = level.AddPlayer("Dead", FACTION_ARMY, CTacticalLevel::Floor(1, 0));
    CPlayer& dying = level.AddPlayer("Dying", FACTION_ARMY, CTacticalLevel::Floor(0, 1));
    CPlayer& gone = level.AddPlayer("Gone", FACTION_ARMY, CTacticalLevel::Floor(-1, 0));
    // Dead, Dying and Gone all stand within 8 units of both clouds, so only their state can spare
    // them.
    dead.GetCharacter().SetFlags(dead.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DEAD);
    dying.GetCharacter().SetFlags(dying.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DYING);
    gone.SetStateFlags(gone.GetStateFlags() & ~CPlayer::STATE_ALIVE);
    // The different owners 71, 72 and 73 show up as damage sources and tell which cloud touched
    // whom.
    CCombatItemEmission::Create(*level.combat, SMOKE_KIND_GAS, 0, 71, CTacticalLevel::Floor(-4, 0), 8.0f);
    CCombatItemEmission::Create(*level.combat, SMOKE_KIND_GAS, 0, 72, CTacticalLevel::Floor(4, 0), 8.0f);
    // A smoke cloud gasses nobody.
    CCombatItemEmission::Create(*level.combat, SMOKE_KIND_SMOKE, 0, 73, CTacticalLevel::Floor(0, 0), 8.0f);
    // A step of zero is enough for new gas to work, and it lets no time pass, so the exposure can
    // be compared with the full 3 seconds.
    level.combat->Update(0.0f);

    EXPECT_EQ(both.GetDamageSources(), (std::vector<int32_t>{71, 72}));
    // The second cloud does not add to the first: two clouds still give 3 seconds, not 6.
    EXPECT_FLOAT_EQ(Gassed(both), 3.0f);
    EXPECT_EQ(west.GetDamageSources(), (std::vector<int32_t>{71}));
    EXPECT_FLOAT_EQ(Gassed(west), 3.0f);
    for (const CPlayer* spared : {&outside, &dead, &dying, &gone}) {
        EXPECT_TRUE(spared->GetDamageSources().empty()) << spared->GetCharacter().GetTemplate().name;
        EXPECT_EQ(Gassed(*spared), 0.0f) << spared->GetCharacter().GetTemplate().name;
    }
}

TEST_F(GasTest, WorksAtOnceAndThenWhenItsHalfSecondHasRunOut)
{
    CPlayer& victim = level.AddPlayer("Victim", FACTION_ARMY, CTacticalLevel::Floor(0, 0));
    CCombatItemEmission* gas =
        CCombatItemEmission::Create(*level.combat, SMOKE_KIND_GAS, 0, 71, CTacticalLevel::Floor(2, 0), 8.0f);
    EXPECT_FLOAT_EQ(gas->GetGasTimer(), CCombatItemEmission::kInitialGasTimer);
    // The timer is set to 0.5 when the gas works and counts down by dt; it
    // works again once the timer is below 0.
    const float dt = 0.125f;
    std::vector<int32_t> worked;
    for (int32_t update = 1; update <= 14; ++update) {
        // Clearing the exposure before each update means a value above 2 can only come from gas
        // that worked in that very update.
        victim.GetCharacter().SetTimer(CWorldCharacter::TIMER_GAS_EXPOSURE, 0.0f);
        level.combat->Update(dt);
        if (Gassed(victim) > 2.0f)
            worked.push_back(update);
    }
    // After update 1 the timer holds 0.5. Updates 2 to 5 bring it to 0, which is not yet below,
    // update 6 takes it to -0.125, and update 7 finds it negative and works. The same six-update
    // cycle leads to 13.
    EXPECT_EQ(worked, (std::vector<int32_t>{1, 7, 13}));
}

}  // namespace
