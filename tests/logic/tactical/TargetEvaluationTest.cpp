// Which known enemy a shooter picks: memory, range, hostility, lines past
// cover; and the sampled hit chances of a burst.

#include "ShotTestSupport.h"

#include "logic/ai/Knowledge.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/TargetEvaluation.h"

#include <gtest/gtest.h>

#include <map>

using namespace Logic::Kv;
using ShotTest::CShootingLevel;
using TacticalTest::CTacticalLevel;

namespace {

// A known character standing at the place, remembered as a pose.
CKnowledgePlayer Known(int32_t id, const CMatVector3& at, int32_t faction, float threat, float age = 0.5f,
                       uint32_t flags = 0)
{
    // The entry alone stands for the remembered character: no player or physics body is made for
    // it here, so an evaluation has only this pose, faction, threat, age and flags to go by.
    CKnowledgePlayer entry;
    entry.pose = SPlayerState(id, at, CMatVector3(-1.0f, 0.0f, 0.0f), CPlayer::STANCE_STANDING);
    entry.faction = faction;
    entry.threatScore = threat;
    entry.age = age;
    entry.flags = flags;
    entry.heardOnly = 0;
    return entry;
}

// Puts one mercenary with a loaded rifle at the origin of a fresh level for each test. The enemies
// are then either remembered entries or real players with bodies, as the test needs.
class TargetTest : public ::testing::Test {
protected:
    TargetTest()
        : shooter(level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0), 0.0f, ShotTest::kRifle,
                                 ShotTest::kRifleAmmo, 10))
    {
    }

    // Must stay declared before shooter: members are initialised in declaration order, and the
    // shooter reference is bound to a player that this level creates.
    CShootingLevel level;
    CPlayer& shooter;
};

TEST_F(TargetTest, MemoryRangeAndHostilityDecideWhoIsACandidate)
{
    const CShooterInfo info(shooter);
    // The fixed places used below lie 30 or about 31.6 (30 along x, 10 along z) from the shooter.
    // They have to be well within range, or cases would fail on distance instead of on the rule
    // they name.
    ASSERT_GT(info.engagementRange, 40.0f);
    const float range = info.engagementRange;
    const CMatVector3 near = CTacticalLevel::Floor(30, 0);
    struct SCase {
        const char* name;
        std::vector<CKnowledgePlayer> known;
        // The shooter's faction for this case, put into a copy of the shooter info.
        int32_t faction;
        int32_t chosen;  // -1: none
    };
    // Cases with two entries are arranged so that one rule decides. The stale entry has threat 50
    // against 1 and still loses. The higher threat is listed second, so list order cannot explain
    // its win. The equal scores come from places mirrored at z = 10 and z = -10 with the same
    // threat, and swapping them shows that order, not id or side, breaks the tie.
    const SCase cases[] = {
        {"seen 2.5 s ago", {Known(501, near, FACTION_ARMY, 5.0f, 2.5f)}, FACTION_MERCENARIES, -1},
        {"seen 2.5 s ago beside a fresh one",
         {Known(501, near, FACTION_ARMY, 50.0f, 2.5f), Known(502, CTacticalLevel::Floor(30, 10), FACTION_ARMY, 1.0f)},
         FACTION_MERCENARIES, 502},
        {"just beyond the range", {Known(503, CTacticalLevel::Floor(0, -(range + 0.5f)), FACTION_ARMY, 5.0f)},
         FACTION_MERCENARIES, -1},
        {"just within the range", {Known(504, CTacticalLevel::Floor(0, -(range - 0.5f)), FACTION_ARMY, 5.0f)},
         FACTION_MERCENARIES, 504},
        {"a friend", {Known(505, near, FACTION_MERCENARIES, 5.0f)}, FACTION_MERCENARIES, -1},
        {"anyone for faction 6: a friend",
         {Known(506, near, FACTION_MERCENARIES, 5.0f), Known(507, CTacticalLevel::Floor(30, 10), FACTION_ARMY, 1.0f,
                                                              0.5f, KNOWLEDGE_FLAG_DEAD)},
         6, 506},
        {"dying and dead are left out, for faction 6 too",
         {Known(508, near, FACTION_ARMY, 5.0f, 0.5f, KNOWLEDGE_FLAG_DYING),
          Known(509, CTacticalLevel::Floor(30, 10), FACTION_ARMY, 1.0f, 0.5f, KNOWLEDGE_FLAG_DEAD)},
         6, -1},
        {"the higher threat x hit value",
         {Known(510, CTacticalLevel::Floor(30, 10), FACTION_ARMY, 1.0f), Known(511, near, FACTION_ARMY, 3.0f)},
         FACTION_MERCENARIES, 511},
        {"the same score twice: the first listed",
         {Known(512, CTacticalLevel::Floor(30, 10), FACTION_ARMY, 2.0f),
          Known(513, CTacticalLevel::Floor(30, -10), FACTION_ARMY, 2.0f)},
         FACTION_MERCENARIES, 512},
        {"the same score twice, listed the other way",
         {Known(513, CTacticalLevel::Floor(30, -10), FACTION_ARMY, 2.0f),
          Known(512, CTacticalLevel::Floor(30, 10), FACTION_ARMY, 2.0f)},
         FACTION_MERCENARIES, 513},
    };
    for (const SCase& c : cases) {
        // A copy per case, so that the changed faction does not carry over into the next one.
        CShooterInfo asked = info;
        asked.faction = c.faction;
        const STargetEvaluation best = SelectBestTarget(asked, c.known, *level.combat, false);
        // A null target means that no entry was a candidate; it is mapped to the -1 used in the
        // table.
        const int32_t chosen = best.target != nullptr ? best.target->GetId() : -1;
        EXPECT_EQ(chosen, c.chosen) << c.name;
        if (c.chosen < 0) {
            EXPECT_EQ(best.hitValue, 0.0f) << c.name;
        } else {
            // The hit value falls linearly from 1 at the shooter to 0 at the range, and threat is
            // no part of it: at distance 30 with a range of 60 it would be 0.5, whatever the
            // threat.
            EXPECT_NEAR(best.hitValue, 1.0f - best.target->pose.GetPosition().Distance(info.state.GetPosition()) / range,
                        1e-4f)
                << c.name;
            EXPECT_TRUE(best.zones[1]) << c.name;
        }
    }
}

TEST_F(TargetTest, ALineOnlyPastTheHeadScoresAHundredthOfTheThreat)
{
    // Boxes take a centre and half extents, so a centre at y + 15 with half height 15 stands the
    // pillar on the floor. A line from the origin to x = 5, z = 60 is at x = 4.5 by z = 54, clear
    // of the pillar's 1.5. The wall spans z -30 to 30, too wide for the same offset.
    const float y = CPskTestWorld::kFloorHeight;
    // A narrow pillar hides the whole body at z = 60; lines 5 beside the
    // head pass it.
    level.AddBox(CMatVector3(0.0f, y + 15.0f, 54.0f), CMatVector3(1.5f, 15.0f, 1.0f));
    // A wide wall hides the other at x = 60 with no way past.
    level.AddBox(CMatVector3(50.0f, y + 20.0f, 0.0f), CMatVector3(1.0f, 20.0f, 30.0f));
    shooter.SetAngle(0.0f);
    const CShooterInfo info(shooter);
    const CKnowledgePlayer hidden = Known(520, CTacticalLevel::Floor(60, 0), FACTION_ARMY, 5.0f);
    const CKnowledgePlayer pillar = Known(521, CTacticalLevel::Floor(0, 60), FACTION_ARMY, 10.0f);

    // The last argument allows lines past cover. Such a line only sets the indirect flag; the hit
    // value stays 0 and no zone counts as hittable.
    const STargetEvaluation past = EvaluateTarget(pillar, info, *level.combat, true);
    EXPECT_EQ(past.hitValue, 0.0f);
    EXPECT_TRUE(past.indirect);
    for (bool zone : past.zones)
        EXPECT_FALSE(zone);
    EXPECT_TRUE(CanHitPastCover(info, pillar.pose));
    EXPECT_FALSE(CanHitPastCover(info, hidden.pose));
    EXPECT_FALSE(EvaluateTarget(pillar, info, *level.combat, false).indirect);

    // The hidden enemy comes first on purpose: the pillar one can then win only by score, 10 x
    // 0.01 = 0.1 against 0.
    const std::vector<CKnowledgePlayer> known = {hidden, pillar};
    const STargetEvaluation indirect = SelectBestTarget(info, known, *level.combat, true);
    ASSERT_NE(indirect.target, nullptr);
    EXPECT_EQ(indirect.target->GetId(), 521);
    // Without indirect lines both score 0 and the first stays.
    const STargetEvaluation direct = SelectBestTarget(info, known, *level.combat, false);
    // A candidate that cannot be hit is still returned, unlike the case without candidates, where
    // the target is null.
    ASSERT_NE(direct.target, nullptr);
    EXPECT_EQ(direct.target->GetId(), 520);
    // Any hittable zone beats a line past cover: 1 x (1 - 30/range) > 10 x 0.01.
    const std::vector<CKnowledgePlayer> withOpen = {pillar, Known(522, CTacticalLevel::Floor(-30, 0), FACTION_ARMY, 1.0f)};
    // Enemies at distance 60 were candidates above, so the range is at least 60 and the open enemy
    // scores at least 0.5 against 0.1, although it is listed second.
    EXPECT_EQ(SelectBestTarget(info, withOpen, *level.combat, true).target->GetId(), 522);
}

TEST_F(TargetTest, AFriendInTheLineMakesAZoneUnsafe)
{
    // Stands on the straight line between the shooter at x = 0 and the enemy at x = 40.
    CPlayer& friendly = level.AddPlayerWithBody("friend", FACTION_MERCENARIES, CTacticalLevel::Floor(15, 0));
    const CShooterInfo info(shooter);
    const CKnowledgePlayer enemy = Known(530, CTacticalLevel::Floor(40, 0), FACTION_ARMY, 5.0f);
    const STargetEvaluation blocked = EvaluateTarget(enemy, info, *level.combat, false);
    EXPECT_FALSE(blocked.zones[1]);
    EXPECT_FALSE(IsTargetPointSafe(CTacticalLevel::Floor(40, 0), info.state, *level.combat));
    // Moves the ground position, the sample points and the zone capsules together, so no part of
    // the friend stays in the line. The shooter has not moved, so the info taken earlier still
    // holds.
    level.Move(friendly, CTacticalLevel::Floor(15, 30));
    const STargetEvaluation open = EvaluateTarget(enemy, info, *level.combat, false);
    EXPECT_TRUE(open.zones[1]);
    EXPECT_GT(open.hitValue, 0.0f);
}

TEST_F(TargetTest, TheHitChancesOfAShotAreAtMostOnePerCharacter)
{
    CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(30, 0));
    // The second pair shoots along z = 60, parallel to the first, so neither pair stands in the
    // other's line.
    CPlayer& sighted = level.AddArmed("sighted", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 60), 0.0f,
                                      ShotTest::kRifle, ShotTest::kRifleAmmo, 10, ShotTest::kSight);
    CPlayer& other = level.AddPlayerWithBody("other", FACTION_ARMY, CTacticalLevel::Floor(30, 60));
    const CMatVector3 torso = SPlayerState(target).GetBodyPoint(SPlayerState::POINT_TORSO, true);

    struct SCase {
        CPlayer* shooter;
        int32_t fireMode;
        int32_t victim;
        CMatVector3 aim;
        // Whether the whole chance must fall on the victim, as with the sight that removes all
        // spread.
        bool all;
    };
    const CMatVector3 otherTorso = SPlayerState(other).GetBodyPoint(SPlayerState::POINT_TORSO, true);
    const SCase cases[] = {{&shooter, 0, target.GetId(), torso, false},
                           {&shooter, 2, target.GetId(), torso, false},
                           {&sighted, 0, other.GetId(), otherTorso, true}};
    for (const SCase& c : cases) {
        std::map<int32_t, float> chances;
        SampleHitChances(SPlayerState(*c.shooter), chances, c.shooter->GetCharacter(), c.fireMode, c.aim,
                         TACTICAL_GROUP_BODY);
        // Checked before the map is indexed below, because operator[] would insert a chance of 0
        // for a missing id.
        ASSERT_EQ(chances.count(c.victim), 1u) << c.fireMode;
        // Covers whoever else was hit too: a character appears only with a chance above 0, and no
        // chance exceeds 1, in burst mode as well.
        for (const auto& [id, chance] : chances) {
            EXPECT_LE(chance, 1.0f) << id;
            EXPECT_GT(chance, 0.0f) << id;
        }
        if (c.all)
            EXPECT_NEAR(chances[c.victim], 1.0f, 1e-5f);
        else
            EXPECT_LT(chances[c.victim], 1.0f);
    }
    // Burst spreads wider than a single shot.
    std::map<int32_t, float> single;
    std::map<int32_t, float> burst;
    SampleHitChances(SPlayerState(shooter), single, shooter.GetCharacter(), 0, torso, TACTICAL_GROUP_BODY);
    SampleHitChances(SPlayerState(shooter), burst, shooter.GetCharacter(), 2, torso, TACTICAL_GROUP_BODY);
    // A missing id would read as 0 here; the cases above already require an entry for this target
    // in both fire modes.
    EXPECT_LT(burst[target.GetId()], single[target.GetId()]);
    // Without a weapon there is nothing to sample.
    CPlayer& unarmed = level.AddArmed("unarmed", FACTION_MERCENARIES, CTacticalLevel::Floor(0, -40), 0.0f, -1, -1, 0);
    // Negative item ids leave the weapon and ammunition slots unfilled. The map must then stay
    // empty, not hold entries with a chance of 0.
    std::map<int32_t, float> none;
    SampleHitChances(SPlayerState(unarmed), none, unarmed.GetCharacter(), 0, torso, TACTICAL_GROUP_BODY);
    EXPECT_TRUE(none.empty());
}

}  // namespace
