// The combat item base: noise and visibility of the perception attractor,
// activation, actors from the type's layout, the world transform, the
// perception centre and the free-distance probe.
#include "TacticalTestSupport.h"

#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemContainer.h"
#include "physics/PskActor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;
using TacticalTest::CTestItem;

// MakeNoise scales a volume by the table entry of its kind and adds it to pendingNoise. TickNoise
// then moves the pending sum into noiseLevel, or lets the present level fade, and empties the
// pending sum either way.
TEST(PerceptionAttractor, NoisesAddUpThenReplaceAQuieterLevelAndFadeWithinASecond)
{
    SNoiseTable table;
    table.noise[0] = 0.5f;
    table.noise[1] = 2.0f;
    CPerceptionAttractor attractor(table);
    attractor.MakeNoise(0, 1.0f);
    attractor.MakeNoise(1, 0.25f);
    attractor.MakeNoise(18, 100.0f);  // no such kind
    attractor.MakeNoise(-1, 100.0f);
    // 1.0 x 0.5 from kind 0 plus 0.25 x 2.0 from kind 1 gives 1.0. The two calls with kinds
    // outside the table have added nothing, though their volume is 100.
    EXPECT_FLOAT_EQ(attractor.pendingNoise, 1.0f);

    struct STick {
        float dt;
        float noise;  // made before the tick
        float level;
    };
    // The rows run on one attractor, so each level builds on the row before it. The fade speed is
    // the level at which the noise began: after 3.0 a tick of 0.25 takes away 0.75, which leaves
    // 2.25.
    const STick ticks[] = {
        {0.25f, 0.0f, 1.0f},   // the pending 1.0 becomes the level
        {0.25f, 0.0f, 0.75f},  // decays at 1.0 per second
        {0.25f, 0.5f, 0.5f},   // a quieter noise does not replace it
        {0.25f, 0.0f, 0.25f},
        {0.25f, 0.0f, 0.0f},   // gone one second after it was made
        {0.25f, 0.0f, 0.0f},   // and never below 0
        {0.25f, 3.0f, 3.0f},   // a louder one replaces it, decaying at 3.0 per second
        {0.25f, 0.0f, 2.25f},
    };
    int32_t index = 0;
    for (const STick& tick : ticks) {
        // Kind 0 has the factor 0.5, so doubling the volume makes the pending noise equal to the
        // number in the row: 3.0 x 2 x 0.5 = 3.0.
        if (tick.noise > 0.0f)
            attractor.MakeNoise(0, tick.noise * 2.0f);
        attractor.TickNoise(tick.dt);
        EXPECT_NEAR(attractor.noiseLevel, tick.level, 1e-6f) << index++;
        // The pending noise is used up even when it was too quiet to replace the level, so it
        // can't come back on a later tick.
        EXPECT_EQ(attractor.pendingNoise, 0.0f);
    }
}

// The expected values follow 1 - 0.5 x (concealment + hidden), where hidden is 1 - exposure when
// there is no camouflage. The clamp at 1 holds for hidden alone and not for the sum: the last row
// gives 1 - 0.5 x (0.2 + 1.0) = 0.4. With the weapon flag only the concealment counts, so the same
// row gives 0.9.
TEST(PerceptionAttractor, Visibility)
{
    SNoiseTable table;
    struct SCase {
        float concealment;
        float exposure;
        float camouflage;
        bool weapon;
        float expected;
    };
    const SCase cases[] = {
        {0.0f, 1.0f, 0.0f, false, 1.0f},    // an item in plain sight
        {0.5f, 1.0f, 0.0f, false, 0.75f},   // a mine: 1 - 0.5 x concealment
        {0.1f, 1.0f, 0.0f, false, 0.95f},   // a container
        {0.0f, 0.5f, 0.0f, false, 0.75f},   // half light
        {0.0f, 0.5f, 1.0f, false, 0.5f},    // half light, camouflaged: hidden clamps at 1
        {0.2f, 0.0f, 0.0f, true, 0.9f},     // the weapon flag ignores light and camouflage
        {0.2f, 0.0f, 0.0f, false, 0.4f},
    };
    for (const SCase& c : cases) {
        CPerceptionAttractor attractor(table, c.concealment);
        attractor.exposure = c.exposure;
        attractor.camouflage = c.camouflage;
        EXPECT_NEAR(attractor.GetVisibility(c.weapon), c.expected, 1e-6f)
            << c.concealment << " " << c.exposure << " " << c.camouflage;
    }
}

// The starting state, concealment and lifetime depend on the type alone. Here the door is the one
// type that starts in a state other than 0.
TEST(CombatItem, KindTableAndConstruction)
{
    CTacticalLevel level;
    struct SCase {
        int32_t type;
        int32_t state;
        float concealment;
        float lifetime;
    };
    const SCase cases[] = {
        {COMBAT_ITEM_BULLET_IMPACT, 0, 0.0f, 1.0f}, {COMBAT_ITEM_CONTAINER, 0, 0.1f, 1.0f},
        {COMBAT_ITEM_SMOKE, 0, 0.0f, 10.0f},        {COMBAT_ITEM_GAS, 0, 0.0f, 10.0f},
        {COMBAT_ITEM_SMOKE_PLUME, 0, 0.0f, 10.0f},  {COMBAT_ITEM_EXPLOSION, 0, 0.0f, 1.0f},
        {COMBAT_ITEM_GRENADE, 0, 0.0f, 6.0f},       {COMBAT_ITEM_MINE, 0, 0.5f, 1.0f},
        {COMBAT_ITEM_MISSILE, 0, 0.0f, 10.0f},      {COMBAT_ITEM_DOOR, 2, 0.0f, 1.0f},
        {COMBAT_ITEM_LADDER, 0, 0.0f, 1.0f},        {COMBAT_ITEM_EXPLOSIVES_SPOT, 0, 0.0f, 1.0f},
    };
    int32_t id = 0;
    for (const SCase& c : cases) {
        CTestItem& item = CTestItem::Create(*level.combat, c.type, CTacticalLevel::Floor(float(id), 0));
        // Ids are handed out from 0 in order of creation, whatever the type.
        EXPECT_EQ(item.GetId(), id++);
        EXPECT_EQ(item.GetType(), c.type);
        EXPECT_EQ(item.GetState(), c.state) << c.type;
        EXPECT_FLOAT_EQ(item.concealment, c.concealment) << c.type;
        EXPECT_FLOAT_EQ(item.GetLifetime(), c.lifetime) << c.type;
        EXPECT_EQ(item.GetItemKind(), -1);
        EXPECT_FLOAT_EQ(item.exposure, 1.0f);
        EXPECT_EQ(item.GetDifficulty(), -1);
        // The comparison is exact, so GetMotion has to return the very float this literal rounds
        // to.
        EXPECT_EQ(item.GetMotion(2, 4, 0).duration, 9.223372e18f);
    }
}

// An item whose concealment is above 0 is left alone by Update until somebody notices it; the
// others are activated by their first one. The ladder's concealment is changed after its creation,
// which shows that the value is read at the update and not kept from the constructor.
TEST(CombatItem, ConcealedItemsWaitToBeNoticedOthersActivateOnTheirFirstUpdate)
{
    CTacticalLevel level;
    CTestItem& impact = CTestItem::Create(*level.combat, COMBAT_ITEM_BULLET_IMPACT, CTacticalLevel::Floor(0, 0));
    CTestItem& mine = CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(5, 0));
    CTestItem& crate = CTestItem::Create(*level.combat, COMBAT_ITEM_CONTAINER, CTacticalLevel::Floor(9, 0));
    CTestItem& odd = CTestItem::Create(*level.combat, COMBAT_ITEM_LADDER, CTacticalLevel::Floor(9, 9));
    odd.concealment = -0.5f;  // not above 0: activates
    EXPECT_EQ(level.listener->calls, (std::vector<std::string>{"created 0", "created 1", "created 2", "created 3"}));
    level.listener->calls.clear();
    // Three updates, so that an item activated more than once would show up as repeated calls in
    // the list below.
    for (int32_t i = 0; i < 3; ++i)
        level.combat->Update(0.1f);
    EXPECT_TRUE(impact.IsActivated());
    EXPECT_TRUE(odd.IsActivated());
    EXPECT_FALSE(mine.IsActivated());
    EXPECT_FALSE(crate.IsActivated());
    EXPECT_EQ(level.listener->calls,
              (std::vector<std::string>{"activated 0", "effects 0", "activated 3", "effects 3"}));
}

// Only the first argument decides whether listeners are told. The third call passes 6 instead of 5
// but keeps state 3, so it stays silent, as does setting the initial state 0 again.
TEST(CombatItem, StateChangesAreToldOnlyWhenTheStateChanges)
{
    CTacticalLevel level;
    CTestItem& item = CTestItem::Create(*level.combat, COMBAT_ITEM_EXPLOSIVES_SPOT, {});
    level.listener->calls.clear();
    item.SetState(0, 5);
    item.SetState(3, 5);
    item.SetState(3, 6);
    EXPECT_EQ(level.listener->calls, (std::vector<std::string>{"state 0 0>3"}));
    EXPECT_EQ(item.GetState(), 3);
}

TEST(CombatItem, OnlySmokeAndGrenadesGetActorsAndAGrenadeFliesWithItsLaunchVector)
{
    CTacticalLevel level;
    for (int32_t type = 0; type < COMBAT_ITEM_TYPE_COUNT; ++type)
        EXPECT_EQ(level.combat->GetItemActorLayout(type) != nullptr, type == 2 || type == 6) << type;

    CTestItem& impact = CTestItem::Create(*level.combat, COMBAT_ITEM_BULLET_IMPACT, CMatVector3(0, 30, 0));
    CTestItem& grenade = CTestItem::Create(*level.combat, COMBAT_ITEM_GRENADE, CMatVector3(10, 30, 0));
    // The launch vector is 600 times the speed wanted, here 12 units/s along x. It has to be set
    // before the first update, since that update creates the actor that flies with it.
    grenade.SetLaunchVector(CMatVector3(12.0f * 600.0f, 0.0f, 0.0f));
    EXPECT_EQ(grenade.GetActor(), nullptr);
    level.combat->Update(1.0f / 60.0f);
    // The impact has been updated as well, but its type has no actor layout, so it stays without
    // an actor.
    EXPECT_EQ(impact.GetActor(), nullptr);
    ASSERT_NE(grenade.GetActor(), nullptr);

    // Only the physics runs here, not the combat. Six steps make 0.1 s, so the grenade covers
    // about 1.2 units; the check below asks for 0.8 to leave some room.
    level.physics.Step(6);
    const CMatVector3 stored = grenade.GetStoredTransform().row3;
    const CMatVector3 flown = grenade.GetTransform().row3;
    // The stored transform keeps the place of creation, while GetTransform follows the actor.
    // GetPosition and GetPerceptionCentre must agree with the flying actor too.
    EXPECT_FLOAT_EQ(stored.x, 10.0f);
    EXPECT_GT(flown.x, 10.0f + 0.8f);  // about 12 units/s for 0.1 s
    EXPECT_LT(flown.y, 30.0f);         // and falling
    EXPECT_FLOAT_EQ(grenade.GetPosition().x, flown.x);
    EXPECT_FLOAT_EQ(grenade.GetPerceptionCentre().x, flown.x);
    // Without an actor the transform falls back to the stored one, so the impact neither moves nor
    // falls.
    EXPECT_FLOAT_EQ(impact.GetTransform().row3.y, 30.0f);
}

// A container or door with a template is perceived at the template's position plus its extents:
// (10 + 1, 2.5 + 2, 20 + 3). In the other cases the centre lies 1.5 above the item's own position,
// 2.5 + 1.5 = 4.0.
TEST(CombatItem, PerceptionCentre)
{
    CTacticalLevel level;
    Logic::CObject box;
    box.position = CMatVector3(10.0f, 2.5f, 20.0f);
    box.extents = CMatVector3(1.0f, 2.0f, 3.0f);
    // Well away from the box, so that the result tells which of the two places was used.
    const CMatVector3 at(5.0f, 2.5f, 5.0f);
    struct SCase {
        int32_t type;
        const Logic::CObject* object;
        CMatVector3 expected;
    };
    const SCase cases[] = {
        {COMBAT_ITEM_CONTAINER, &box, CMatVector3(11.0f, 4.5f, 23.0f)},
        {COMBAT_ITEM_DOOR, &box, CMatVector3(11.0f, 4.5f, 23.0f)},
        {COMBAT_ITEM_LADDER, &box, CMatVector3(5.0f, 4.0f, 5.0f)},  // templates count for containers and doors only
        {COMBAT_ITEM_CONTAINER, nullptr, CMatVector3(5.0f, 4.0f, 5.0f)},
    };
    for (const SCase& c : cases) {
        const CMatVector3 centre = CTestItem::Create(*level.combat, c.type, at, c.object).GetPerceptionCentre();
        EXPECT_FLOAT_EQ(centre.x, c.expected.x) << c.type;
        EXPECT_FLOAT_EQ(centre.y, c.expected.y) << c.type;
        EXPECT_FLOAT_EQ(centre.z, c.expected.z) << c.type;
    }
}

TEST(CombatItem, FreeDistancesStopAtTheWall)
{
    CTacticalLevel level;
    // 8 in front of the wall's face (x = 48); eight rays from +z turning to +x.
    CTestItem& item = CTestItem::Create(*level.combat, COMBAT_ITEM_EXPLOSION, CTacticalLevel::Floor(40, 0));
    float distances[8];
    // The probe writes eight distances, 45 degrees apart, and none is longer than the range of 20.
    item.ProbeFreeDistances(20.0f, distances);
    // The slanted rays 1 and 3 must travel 8 x 1.414 = 11.31 to get 8 nearer to the wall. Rays 0
    // and 4 run along it and the remaining three point away, so these five report the full range.
    const float diagonal = 8.0f * std::sqrt(2.0f);
    const float expected[8] = {20.0f, diagonal, 8.0f, diagonal, 20.0f, 20.0f, 20.0f, 20.0f};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(distances[i], expected[i], 0.05f) << i;
}

// The roll yields -20000 + 400 x k with k from 0 to 99, so the highest value is 19600 and 20000
// itself does not occur.
TEST(CombatItem, GrenadeSpinComponentsStepBy400From20000Down)
{
    std::set<int32_t> seen;
    for (int32_t i = 0; i < 5000; ++i) {
        const float value = CCombatItem::RollSpinComponent();
        const int32_t whole = int32_t(std::lround(value));
        EXPECT_NEAR(value, float(whole), 0.01f);
        EXPECT_GE(whole, -20000);
        EXPECT_LE(whole, 19600);
        EXPECT_EQ((whole + 20000) % 400, 0) << whole;
        seen.insert(whole);
    }
    // All 100 steps must turn up. With 5000 rolls, about 50 for each value if they are equally
    // likely, a missing one would be extremely improbable.
    EXPECT_EQ(seen.size(), 100u);
}
