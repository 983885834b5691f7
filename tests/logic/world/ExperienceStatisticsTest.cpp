/*
 * Checks how a character earns and spends experience, how its event counters are kept and
 * reported, and how both records are saved. Experience turns awards into points, points into
 * levels and levels into unspent points, which are held as pending increases until they are
 * applied to the character. Statistics keeps a counter per event and passes some of them on to a
 * network, which a recorder stands in for here. Both chunks are tested with good and refused data,
 * and a refused one must leave the object as it was.
 */
#include "CharacterTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/world/Network.h"
#include "logic/world/WorldCharacterExperience.h"
#include "logic/world/WorldCharacterStatistics.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

using Experience = CWorldCharacterExperience;
using Statistics = CWorldCharacterStatistics;

// Records the statistic reports; everything else answers nothing.
class CNetworkRecorder : public CNetwork {
public:
    int32_t UnlockAchievement(int32_t) override { return 0; }
    bool IsMilestoneReached(int32_t) override { return false; }
    void SetStatisticFloat(int32_t, float) override {}
    void SetStatistic(int32_t, int32_t) override {}
    // The only override that keeps anything. The order of the calls is kept too, and the test
    // compares it.
    void AddToStatistic(int32_t id, int32_t delta) override { reports.emplace_back(id, delta); }
    float GetStatisticFloat(int32_t) override { return 0.0f; }
    int32_t GetStatistic(int32_t) override { return 0; }
    void FlushStatistics() override {}

    std::vector<std::pair<int32_t, int32_t>> reports;
};

template <typename TObject>
std::vector<uint8_t> Chunk(const TObject& object)
{
    // Works for both record types, so a loaded object can be compared by writing it again and
    // matching the bytes.
    CBaseMemoryStreamOut out;
    CFileObject::WriteChunk(out, object);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace

TEST(ExperienceTest, LevelsAreReachedAtTheirStartPoints)
{
    struct SCase {
        int32_t level;
        int32_t points;  // points before
        int32_t amount;
        bool gained;
        int32_t newLevel;
        int32_t newPoints;
        int32_t unspent;
    };
    // Each level from 2 up awards 7 points. 1400 passes the starts of levels 2 (500) and 3 (1300),
    // giving 14; going from 0 to 10 gives 9 * 7 = 63, as level 1 awards none. Zero and negative
    // amounts change nothing.
    const SCase cases[] = {
        {1, 0, 1400, true, 3, 1400, 14},         // two levels at once
        {1, 0, 499, false, 1, 499, 0},
        {1, 0, 500, true, 2, 500, 7},
        {1, 0, 0, false, 1, 0, 0},
        {1, 0, -50, false, 1, 0, 0},
        {9, 22990, 50, true, 10, 23040, 7},      // the last addition passes 23000
        {10, 23000, 100, false, 10, 23000, 0},   // nothing more is counted
        {0, 0, 10, true, 1, 10, 0},             // level 1 awards nothing
        {0, 0, 600, true, 2, 600, 7},
        {0, 0, 30000, true, 10, 30000, 63},
    };
    for (const SCase& c : cases) {
        Experience experience(c.level);
        // A new record already stands at its level's start, so only the rest is added: for level 9
        // that is 22990 - 18000 = 4990, which must not gain a level by itself.
        if (c.points > experience.GetPoints()) {
            ASSERT_FALSE(experience.AddExperience(c.points - experience.GetPoints()));
        }
        ASSERT_EQ(experience.GetPoints(), c.points);
        const int32_t unspentBefore = experience.GetUnspentPoints();
        EXPECT_EQ(experience.AddExperience(c.amount), c.gained) << c.amount;
        EXPECT_EQ(experience.GetLevel(), c.newLevel) << c.amount;
        EXPECT_EQ(experience.GetPoints(), c.newPoints) << c.amount;
        // Compared as a difference, so points the record held before this addition do not count.
        EXPECT_EQ(experience.GetUnspentPoints() - unspentBefore, c.unspent) << c.amount;
    }
}

TEST(ExperienceTest, ANewRecordStartsAtItsLevelWithinTheTable)
{
    // Levels 0 and 1 both start at 0, which is why the smallest award lifts a level 0 record to 1.
    const int32_t starts[] = {0, 0, 500, 1300, 2500, 4300, 7000, 10000, 13500, 18000, 23000};
    for (int32_t level = 0; level <= 10; ++level)
        EXPECT_EQ(Experience(level).GetPoints(), starts[level]) << level;
    // Levels outside the table are clamped to its ends, not refused.
    EXPECT_EQ(Experience(40).GetLevel(), 10);
    EXPECT_EQ(Experience(-3).GetLevel(), 0);
}

TEST(ExperienceTest, AwardsScaleWithWisdom)
{
    // The three results fit amount * (50 + wisdom / 2) / 100: 100 * 80 / 100 = 80, and 15 * 77.5 /
    // 100 = 11.625.
    EXPECT_EQ(Experience::ScaleAward(60, 100), 80);
    EXPECT_EQ(Experience::ScaleAward(0, 100), 50);
    EXPECT_EQ(Experience::ScaleAward(55, 15), 12);  // 11.625 rounds up

    CCharacterWorld world;
    auto characterTemplate = MakeTemplate("Scholar", 0);
    characterTemplate->values[CWorldCharacter::ATTRIBUTE_WISDOM] = 60;
    CWorldCharacter& character = world.Make(std::move(characterTemplate));
    int32_t added = 0;
    EXPECT_FALSE(character.GetExperience().AwardExperience(character, 100, &added));
    EXPECT_EQ(added, 80);
    EXPECT_EQ(character.GetExperience().GetPoints(), 80);
    // 600 scales to 480, and 80 + 480 = 560 passes the 500 where level 2 starts. The return value
    // says whether a level was gained.
    EXPECT_TRUE(character.GetExperience().AwardExperience(character, 600, &added));
    EXPECT_EQ(character.GetExperience().GetLevel(), 2);
}

TEST(ExperienceTest, PointsAreSpentOnAttributesAndApplied)
{
    CCharacterWorld world;
    auto characterTemplate = MakeTemplate("Learner", 0, 60);
    characterTemplate->values[CWorldCharacter::ATTRIBUTE_DEXTERITY] = 98;
    CWorldCharacter& character = world.Make(std::move(characterTemplate));
    Experience& experience = character.GetExperience();
    EXPECT_FALSE(experience.RaiseAttribute(0, character));  // nothing to spend
    ASSERT_TRUE(experience.AddExperience(500));
    ASSERT_EQ(experience.GetUnspentPoints(), 7);

    EXPECT_TRUE(experience.RaiseAttribute(CWorldCharacter::ATTRIBUTE_DEXTERITY, character));
    EXPECT_TRUE(experience.RaiseAttribute(CWorldCharacter::ATTRIBUTE_DEXTERITY, character));
    // Pending raises count toward the limit of 100, although the character's own value is still
    // 98. A refused raise costs nothing.
    EXPECT_FALSE(experience.RaiseAttribute(CWorldCharacter::ATTRIBUTE_DEXTERITY, character));  // 98 + 2 is 100
    EXPECT_FALSE(experience.RaiseAttribute(5, character));
    EXPECT_TRUE(experience.RaiseAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH, character));
    // A wounded attribute has room for more.
    character.Wound(CWorldCharacter::ATTRIBUTE_DEXTERITY);  // 98 - 29 = 69 effective
    // The limit looks at the effective value, 69 + 2 pending, so a third raise fits. Four raises
    // succeeded in all, leaving 7 - 4 = 3 points.
    EXPECT_TRUE(experience.RaiseAttribute(CWorldCharacter::ATTRIBUTE_DEXTERITY, character));
    EXPECT_EQ(experience.GetUnspentPoints(), 3);
    experience.SetPendingSkill(CWorldCharacter::SKILL_SNEAK, 2);

    // Pending values are added to the character and then reset, so applying twice cannot count
    // them twice. Dexterity becomes 98 + 3 = 101, above 100, because the wound made room and
    // GetAttribute does not subtract it.
    experience.ApplyIncreases(character);
    EXPECT_EQ(character.GetAttribute(CWorldCharacter::ATTRIBUTE_DEXTERITY), 101);
    EXPECT_EQ(character.GetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH), 61);
    EXPECT_EQ(character.GetSkill(CWorldCharacter::SKILL_SNEAK), 62);
    EXPECT_EQ(experience.GetPendingAttribute(CWorldCharacter::ATTRIBUTE_DEXTERITY), 0);
    EXPECT_EQ(experience.GetPendingSkill(CWorldCharacter::SKILL_SNEAK), 0);
}

TEST(ExperienceTest, TheChunkRoundTripsAndRefusesALevelBeyondTheTable)
{
    Experience experience(2);
    // Level 2 starts at 500, so this gives 1400 points and level 3.
    experience.AddExperience(900);
    experience.SetPendingSkill(4, 3);
    const std::vector<uint8_t> bytes = Chunk(experience);
    // A 6-byte header and 23 values of four bytes.
    ASSERT_EQ(bytes.size(), 6u + 23u * 4u);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    Experience loaded(0);
    ASSERT_TRUE(CFileObject::ReadChunk(in, loaded));
    EXPECT_EQ(Chunk(loaded), bytes);
    EXPECT_EQ(loaded.GetLevel(), 3);
    EXPECT_EQ(loaded.GetPendingSkill(4), 3);

    for (const int32_t level : {11, -1}) {
        std::vector<uint8_t> bad = bytes;
        // The level is the first value after the header, lowest byte first. 11 is one past the
        // table, and -1 needs all four bytes at 0xFF.
        bad[6] = uint8_t(level);
        bad[7] = bad[8] = bad[9] = level < 0 ? 0xFF : 0;
        CBaseMemoryStreamIn badIn(bad.data(), uint32_t(bad.size()), false, false);
        Experience untouched(4);
        EXPECT_FALSE(CFileObject::ReadChunk(badIn, untouched)) << level;
        // Still level 4 with its 2500 starting points: the bad level is refused before anything is
        // taken over.
        EXPECT_EQ(untouched.GetLevel(), 4);
        EXPECT_EQ(untouched.GetPoints(), 2500);
    }
}

TEST(StatisticsTest, OnlyThePlayersOwnCountedEventsAreReported)
{
    CNetworkRecorder network;
    // Reported ids differ from counter indices: 0 is sent as 1, 11 as 0 and 41 as 10. Counter 15
    // goes up without a report, and indices outside 0 to 41 are ignored.
    Statistics own(&network, 0);
    own.Add(0, 1);    // listener id 1
    own.Add(11, 2);   // listener id 0
    own.Add(15, 30);  // not reported
    own.Add(41, 1);   // listener id 10
    own.Add(42, 1);   // no such counter
    own.Add(-1, 1);
    EXPECT_EQ(network.reports, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {0, 2}, {10, 1}}));
    EXPECT_EQ(own.GetCounter(15), 30);
    EXPECT_EQ(own.GetCounter(42), 0);

    network.reports.clear();
    // With 2 in place of 0 the counter still rises, but nothing reaches the network.
    Statistics enemy(&network, 2);
    enemy.Add(0, 5);
    EXPECT_EQ(enemy.GetCounter(0), 5);
    EXPECT_TRUE(network.reports.empty());

    // A null network is allowed; the counters work without it.
    Statistics silent(nullptr, 0);
    silent.Add(0, 1);
    EXPECT_EQ(silent.GetCounter(0), 1);
}

TEST(StatisticsTest, TheChunkHoldsAtMost42Counters)
{
    Statistics statistics(nullptr, 0);
    // Every counter gets a different non-zero value, so a lost or swapped one would change the
    // bytes.
    for (int32_t i = 0; i < Statistics::COUNTER_COUNT; ++i)
        statistics.SetCounter(i, i * 3 + 1);
    const std::vector<uint8_t> bytes = Chunk(statistics);
    ASSERT_EQ(bytes.size(), 6u + 4u + 42u * 4u);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    Statistics loaded(nullptr, 0);
    ASSERT_TRUE(CFileObject::ReadChunk(in, loaded));
    EXPECT_EQ(Chunk(loaded), bytes);

    // A shorter chunk leaves the other counters at 0.
    CBaseMemoryStreamOut shorter;
    // Written by hand: tag, version 1, a count of 2, then the two counters. The target still holds
    // 42 values from the load above, so the zeros below show that loading resets the rest.
    shorter.WriteScalar(Statistics::TAG).WriteScalar(uint16_t(1)).WriteScalar(uint32_t(2));
    shorter.WriteScalar(int32_t(7)).WriteScalar(int32_t(8));
    CBaseMemoryStreamIn shortIn(shorter.GetBuffer(), shorter.Tell(), false, false);
    ASSERT_TRUE(CFileObject::ReadChunk(shortIn, loaded));
    EXPECT_EQ(loaded.GetCounter(0), 7);
    EXPECT_EQ(loaded.GetCounter(1), 8);
    EXPECT_EQ(loaded.GetCounter(2), 0);
    EXPECT_EQ(loaded.GetCounter(41), 0);

    // 43 counters are refused, however many bytes follow.
    CBaseMemoryStreamOut longer;
    longer.WriteScalar(Statistics::TAG).WriteScalar(uint16_t(1)).WriteScalar(uint32_t(43));
    // All 43 values are really there, so the refusal comes from the count and not from a short
    // stream. Counter 0 keeps the 7 of the previous load.
    for (int32_t i = 0; i < 43; ++i)
        longer.WriteScalar(int32_t(9));
    CBaseMemoryStreamIn longIn(longer.GetBuffer(), longer.Tell(), false, false);
    EXPECT_FALSE(CFileObject::ReadChunk(longIn, loaded));
    EXPECT_EQ(loaded.GetCounter(0), 7);
}
