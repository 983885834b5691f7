// The perception sensor (phase, sure sight, the relaxed guard's look cone,
// items and what hides them, a guard that does not hear), the reaction timer, and the level
// lighting that decides how well a character is seen.
#include "TacticalTestSupport.h"

#include "logic/ai/Knowledge.h"
#include "logic/tactical/LevelLighting.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/tactical/PlayerState.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;
using TacticalTest::CTestItem;

namespace {

constexpr float kFloor = CPskTestWorld::kFloorHeight;
constexpr float kDegrees = 3.14159265f / 180.0f;

CMatVector3 At(float distance, float degrees, float z0)
{
    return CTacticalLevel::Floor(distance * std::cos(degrees * kDegrees), z0 + distance * std::sin(degrees * kDegrees));
}

// Looks once, now.
void LookNow(CPlayer& viewer, CCombat& combat)
{
    CPlayerSensor& sensor = *viewer.GetSensor();
    sensor.timer = 0.0f;
    EXPECT_TRUE(sensor.Update(0.1f, SPlayerState(viewer), combat));
}

float Certainty(const CPlayer& viewer, const CPlayer& seen)
{
    const CKnowledgePlayer* entry = viewer.GetSensor()->GetKnowledge().FindKnownPlayer(seen.GetId());
    return entry != nullptr ? entry->certainty : -1.0f;
}

TEST(PlayerSensor, LooksOncePerSecondAtItsOwnPhase)
{
    CTacticalLevel level;
    CPlayer& a = level.AddPlayer("a", FACTION_ARMY, CTacticalLevel::Floor(0, 80));
    CPlayer& b = level.AddPlayer("b", FACTION_ARMY, CTacticalLevel::Floor(50, 80));
    const float phaseA = a.GetSensor()->timer;
    const float phaseB = b.GetSensor()->timer;
    EXPECT_GE(phaseA, 0.0f);
    EXPECT_LT(phaseA, 1.0f);
    EXPECT_NE(phaseA, phaseB);

    // dt 0.25 is exact: the first look comes after ceil(phase / 0.25) waits,
    // then every fifth tick (four waits of a second, one look).
    b.SetSensorScale(0.5f);
    std::vector<int> looksA;
    std::vector<int> looksB;
    for (int tick = 0; tick < 24; ++tick) {
        if (a.GetSensor()->Update(0.25f, SPlayerState(a), *level.combat))
            looksA.push_back(tick);
        if (b.GetSensor()->Update(0.25f, SPlayerState(b), *level.combat))
            looksB.push_back(tick);
    }
    const int first = int(std::ceil(phaseA / 0.25f));
    ASSERT_GE(looksA.size(), 4u);
    EXPECT_EQ(looksA[0], first);
    for (size_t i = 1; i < looksA.size(); ++i)
        EXPECT_EQ(looksA[i] - looksA[i - 1], 5);
    // Half the scale: every ninth tick.
    ASSERT_GE(looksB.size(), 2u);
    EXPECT_EQ(looksB[1] - looksB[0], 9);
}

TEST(PlayerSensor, AnEnemySeesAMercenaryForCertainOnlyWithinFifteen)
{
    CTacticalLevel level;
    CPlayer& guard = level.AddPlayerWithBody("guard", FACTION_ARMY, CTacticalLevel::Floor(0, -60));
    guard.SetAlertLevel(8);
    CPlayer& near = level.AddPlayerWithBody("near", FACTION_MERCENARIES, At(10.0f, 0.0f, -60.0f));
    // Unlit (no sun, ambient 0) and fully concealed: only a sure sight finds it.
    CPlayer& far = level.AddPlayerWithBody("far", FACTION_MERCENARIES, At(40.0f, 20.0f, -60.0f));
    level.combat->Update(0.0f);
    far.concealment = 1.0f;
    LookNow(guard, *level.combat);
    EXPECT_EQ(Certainty(guard, near), 100.0f);
    EXPECT_EQ(Certainty(guard, far), -1.0f);
    EXPECT_EQ(far.exposure, 0.0f);
    // In plain view all the same.
    SSightParameters sight;
    guard.GetSightParameters(sight, false);
    EXPECT_EQ(guard.GetSensor()->ComputeVisibleFraction(sight, far, false), 1.0f);

    // A mercenary sees a far enemy for certain.
    CPlayer& merc = level.AddPlayerWithBody("merc", FACTION_MERCENARIES, At(30.0f, 180.0f, -90.0f), 0.0f);
    CPlayer& enemy = level.AddPlayerWithBody("enemy", FACTION_ARMY, At(60.0f, 0.0f, -90.0f));
    level.combat->Update(0.0f);
    LookNow(merc, *level.combat);
    EXPECT_EQ(Certainty(merc, enemy), 100.0f);
    // ...but not through the wall.
    CPlayer& walled = level.AddPlayerWithBody("walled", FACTION_ARMY, CTacticalLevel::Floor(70, 0));
    CPlayer& looker = level.AddPlayerWithBody("looker", FACTION_MERCENARIES, CTacticalLevel::Floor(30, 0));
    level.combat->Update(0.0f);
    LookNow(looker, *level.combat);
    EXPECT_EQ(Certainty(looker, walled), -1.0f);
}

TEST(PlayerSensor, ARelaxedGuardSeesOnlyInsideItsLookCone)
{
    struct SCase {
        int32_t alertLevel;
        float degrees;
        bool seen;
    };
    // Field of view 74 degrees (Perception 60), halved when relaxed: 34
    // degrees passes the horizontal test but not the narrower cone.
    const SCase cases[] = {{1, 0.0f, true}, {1, 34.0f, false}, {8, 34.0f, true}, {8, 80.0f, false}};
    for (const SCase& c : cases) {
        CTacticalLevel level;
        CPlayer& guard = level.AddPlayerWithBody("guard", FACTION_ARMY, CTacticalLevel::Floor(0, -60));
        guard.SetAlertLevel(c.alertLevel);
        CPlayer& merc = level.AddPlayerWithBody("merc", FACTION_MERCENARIES, At(12.0f, c.degrees, -60.0f));
        level.combat->Update(0.0f);
        guard.SetAlertLevel(c.alertLevel);
        LookNow(guard, *level.combat);
        EXPECT_EQ(Certainty(guard, merc), c.seen ? 100.0f : -1.0f) << c.alertLevel << " " << c.degrees;
    }
}

TEST(PlayerSensor, ItemsByTypeDistanceAndAGuardThatDoesNotHear)
{
    CTacticalLevel level;
    CPlayer& viewer = level.AddPlayerWithBody("viewer", FACTION_ARMY, CTacticalLevel::Floor(0, -60));
    viewer.SetAlertLevel(8);
    CTestItem& crate = CTestItem::Create(*level.combat, COMBAT_ITEM_CONTAINER, At(25.0f, 0.0f, -60.0f));
    CTestItem& mine = CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, At(120.0f, 5.0f, -60.0f));
    level.combat->Update(0.0f);
    LookNow(viewer, *level.combat);
    CKnowledge& knowledge = viewer.GetSensor()->GetKnowledge();
    ASSERT_TRUE(knowledge.KnowsItem(crate.GetId()));
    EXPECT_EQ(knowledge.GetItems()[0].revealValue, 100.0f);
    EXPECT_FALSE(knowledge.KnowsItem(mine.GetId()));

    // The human side's characters skip smoke, explosions, doors, ladders and
    // explosives spots.
    CPlayer& merc = level.AddPlayer("merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 80));
    const uint8_t expected[12] = {1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0};
    for (int type = 0; type < 12; ++type)
        EXPECT_EQ(merc.GetSensor()->GetItemTypeFlags()[type], expected[type]) << type;

    // A loud thing right beside a guard sensor: never heard.
    CPlayerSensor guardSensor(true, *level.combat, viewer);
    SSightParameters sight;
    viewer.GetSightParameters(sight, true);
    CPerceptionAttractor loud(level.noiseTable);
    loud.noiseLevel = 1000.0f;
    EXPECT_EQ(guardSensor.ComputeNoticeScore(sight, loud, viewer.GetGroundPosition(), viewer.GetGroundPosition(), 0.0f),
              0.0f);
}

// Only the item's own shape shows it past a blocked line: a character in
// the way whose id is the item's number hides it like any other.
TEST(PlayerSensor, ACharacterInTheWayHidesAnItemWhateverItsNumber)
{
    struct SCase {
        const char* name;
        bool blocker;
        bool sameNumber;
        bool seen;
    };
    const SCase cases[] = {
        {"in plain view", false, false, true},
        {"behind a character", true, false, false},
        {"behind a character of the item's number", true, true, false},
    };
    for (const SCase& c : cases) {
        CTacticalLevel level;
        CPlayer& viewer = level.AddPlayerWithBody("viewer", FACTION_ARMY, CTacticalLevel::Floor(0, -60));
        viewer.SetAlertLevel(8);
        int32_t blockerId = -1;
        if (c.blocker)
            blockerId = level.AddPlayerWithBody("blocker", FACTION_ARMY, At(12.0f, 0.0f, -60.0f)).GetId();
        // Items far behind the viewer take the numbers before the crate's.
        const int32_t crateNumber = blockerId + (c.sameNumber ? 0 : 1);
        while (level.combat->GetNextItemId() < crateNumber)
            CTestItem::Create(*level.combat, COMBAT_ITEM_LADDER, CTacticalLevel::Floor(-90.0f, 90.0f));
        // Within sure sight of a container; silent, so only sight finds it.
        CTestItem& crate = CTestItem::Create(*level.combat, COMBAT_ITEM_CONTAINER, At(25.0f, 0.0f, -60.0f));
        crate.noiseLevel = 0.0f;
        ASSERT_EQ(crate.GetId() == blockerId, c.sameNumber) << c.name;
        level.combat->Update(0.0f);
        LookNow(viewer, *level.combat);
        EXPECT_EQ(viewer.GetSensor()->GetKnowledge().KnowsItem(crate.GetId()), c.seen) << c.name;
    }
}

// A cloud of smoke stops the line to its own centre: its own sphere, hit
// first, shows it, whatever the number of the item.
TEST(PlayerSensor, AnItemsOwnShapeShowsIt)
{
    CTacticalLevel level;
    CPlayer& viewer = level.AddPlayerWithBody("viewer", FACTION_ARMY, CTacticalLevel::Floor(0, -60));
    viewer.SetAlertLevel(8);
    CTestItem::Create(*level.combat, COMBAT_ITEM_LADDER, CTacticalLevel::Floor(-90.0f, 90.0f));
    CTestItem& smoke = CTestItem::Create(*level.combat, COMBAT_ITEM_SMOKE, At(12.0f, 0.0f, -60.0f));
    smoke.noiseLevel = 0.0f;
    smoke.Activate();
    ASSERT_NE(smoke.GetActor(), nullptr);
    ASSERT_NE(smoke.GetId(), 0);
    level.combat->Update(0.0f);
    CKnowledge& knowledge = viewer.GetSensor()->GetKnowledge();
    ASSERT_EQ(knowledge.GetCategoryAge(COMBAT_ITEM_SMOKE), KNOWLEDGE_AGE_LIMIT);
    LookNow(viewer, *level.combat);
    EXPECT_EQ(knowledge.GetCategoryAge(COMBAT_ITEM_SMOKE), 0.0f);
}

TEST(ReactionTimer, DelaysFollowAgility)
{
    LogicTest::CCharacterWorld world;
    CWorldCharacter& quick = world.Make(LogicTest::MakeTemplate("quick", FACTION_ARMY, 100));
    CWorldCharacter& slow = world.Make(LogicTest::MakeTemplate("slow", FACTION_ARMY, 0));
    CBaseRandom random(7);
    SReactionTimer timer;
    InitReactionTimer(random, timer, quick);
    EXPECT_EQ(timer.current, 0.0f);
    EXPECT_TRUE(UpdateReactionTimer(random, timer, quick, 0.01f));
    EXPECT_NEAR(timer.current, 0.15f, 1e-6f);
    EXPECT_FALSE(UpdateReactionTimer(random, timer, quick, 0.1f));
    EXPECT_TRUE(UpdateReactionTimer(random, timer, quick, 0.1f));
    EXPECT_NEAR(timer.previous, 0.15f, 1e-6f);

    for (int i = 0; i < 50; ++i) {
        InitReactionTimer(random, timer, slow);
        EXPECT_GE(timer.current, 0.0f);
        EXPECT_LT(timer.current, 1.0f);
        EXPECT_TRUE(UpdateReactionTimer(random, timer, slow, 2.0f));
        EXPECT_GE(timer.current, 0.15f);
        EXPECT_LT(timer.current, 0.85f);
    }
    // A delay above 10 s is cut to 10.
    timer.remaining = 1000.0f;
    EXPECT_FALSE(UpdateReactionTimer(random, timer, slow, 9.5f));
    EXPECT_NEAR(timer.remaining, 0.5f, 1e-5f);
}

TEST(LevelLighting, SunAmbientAndSpotLights)
{
    CTacticalLevel level;
    CPlayer& player = level.AddPlayer("lit", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 80));
    CLevelLighting& lighting = level.combat->GetLighting();
    lighting.SetAmbient(0.25f);
    EXPECT_FLOAT_EQ(lighting.GetExposure(player), 0.25f);

    lighting.SetAmbient(0.0f);
    lighting.SetSunIntensity(1.0f);
    lighting.SetSunDirection(CMatVector3(0.3f, -1.0f, 0.2f));
    EXPECT_FLOAT_EQ(lighting.GetExposure(player), 1.0f);
    // The player's own update samples it for a mercenary.
    level.combat->Update(0.1f);
    EXPECT_FLOAT_EQ(player.exposure, 1.0f);
    // Under a roof: no sun.
    CPlayer& covered = level.AddPlayer("covered", FACTION_MERCENARIES, CTacticalLevel::Floor(-60, 80));
    level.AddBox(CMatVector3(-60.0f, 40.0f, 80.0f), CMatVector3(20.0f, 1.0f, 20.0f));
    EXPECT_FLOAT_EQ(lighting.GetExposure(covered), 0.0f);
    lighting.SetSunIntensity(0.0f);

    // A light at 80 % of its range, pointing at the torso point.
    SSpotLight light;
    light.position = CMatVector3(-40.0f, kFloor + 10.0f, 80.0f);
    light.direction = CMatVector3(2.0f, 0.0f, 0.0f);  // stored normalised
    light.coneAngle = 1.0f;
    light.falloffAngle = 0.2f;
    light.range = 50.0f;
    lighting.AddLight(light);
    EXPECT_FLOAT_EQ(lighting.GetLights()[0].direction.x, 1.0f);
    EXPECT_NEAR(lighting.GetExposure(player), 1.0f - (0.8f - 0.7f) / 0.3f, 1e-4f);
    // Lights never add to each other: a weaker second one changes nothing.
    light.range = 45.0f;
    lighting.AddLight(light);
    EXPECT_NEAR(lighting.GetExposure(player), 0.6667f, 1e-4f);

    // Falloff 0 counts as 0.01: 0.005 radians outside the cone halves it.
    lighting.ClearLights();
    const float angle = 0.505f;
    light.position = CMatVector3(-10.0f, kFloor + 10.0f, 80.0f);
    light.direction = CMatVector3(std::cos(angle), 0.0f, std::sin(angle));
    light.falloffAngle = 0.0f;
    light.range = 100.0f;
    lighting.AddLight(light);
    EXPECT_NEAR(lighting.GetExposure(player), 0.5f, 1e-3f);

    // More than 200 away: never asked, whatever its range.
    lighting.ClearLights();
    light.position = CMatVector3(0.0f, kFloor + 10.0f, -130.0f);
    light.direction = CMatVector3(0.0f, 0.0f, 1.0f);
    light.range = 10000.0f;
    lighting.AddLight(light);
    EXPECT_FLOAT_EQ(lighting.GetExposure(player), 0.0f);

    // A wall between the light and the body keeps the light out.
    lighting.ClearLights();
    light.position = CMatVector3(20.0f, kFloor + 10.0f, 0.0f);
    light.direction = CMatVector3(1.0f, 0.0f, 0.0f);
    light.range = 60.0f;
    light.falloffAngle = 0.2f;
    lighting.AddLight(light);
    CPlayer& behind = level.AddPlayer("behind", FACTION_MERCENARIES, CTacticalLevel::Floor(60, 0));
    CPlayer& before = level.AddPlayer("before", FACTION_MERCENARIES, CTacticalLevel::Floor(40, 0));
    EXPECT_FLOAT_EQ(lighting.GetExposure(behind), 0.0f);
    EXPECT_FLOAT_EQ(lighting.GetExposure(before), 1.0f);
}

}  // namespace
