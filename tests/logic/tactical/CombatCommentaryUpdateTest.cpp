// The remarks the commentary makes as the combat ticks: the enemy count
// falling, wounds, the antagonist's fall, and the first sighting.
#include "TacticalTestSupport.h"

#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/CombatCommentary.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Logic::Kv::CCombatCommentary;
using Logic::Kv::CPlayer;
using Logic::Kv::CWorldCharacter;
using TacticalTest::CTacticalLevel;

std::vector<int32_t> Pending(CPlayer& player)
{
    std::vector<int32_t> ids;
    for (const auto& event : player.GetCharacter().GetEvents().GetPending())
        ids.push_back(event->id);
    return ids;
}

void SetHealthFraction(CPlayer& player, float fraction)
{
    CWorldCharacter& character = player.GetCharacter();
    const int32_t base = character.GetBaseMaximum(CWorldCharacter::POINTS_HEALTH);
    ASSERT_GT(base, 1);
    character.SetPoints(CWorldCharacter::POINTS_HEALTH, fraction * float(base));
}

void Kill(CPlayer& player)
{
    player.SetStateFlags(0);
    player.GetCharacter().SetFlags(player.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DEAD);
}

class CNoticeRecorder : public Logic::Kv::CLevelNoticeTarget {
public:
    void OnLevelNotice(int32_t value) override { values.push_back(value); }
    std::vector<int32_t> values;
};

TEST(CombatCommentaryUpdateTest, TheLastHostilesFallingEarnsOneRemarkByTheSpeakersHealth)
{
    const struct {
        float health;
        int32_t event;
    } cases[] = {{0.3f, 57}, {0.5f, 56}, {0.9f, 55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        CTacticalLevel level(true);
        CPlayer& merc = level.AddPlayer("Merc", 0, CTacticalLevel::Floor(0, 0));
        std::vector<CPlayer*> hostiles;
        for (int i = 0; i < 4; ++i)
            hostiles.push_back(&level.AddPlayer("Hostile" + std::to_string(i), 2,
                                                CTacticalLevel::Floor(60.0f, -60.0f + 30.0f * float(i))));
        level.combat->Update(0.1f);
        EXPECT_EQ(level.combat->GetCommentary().GetThreatLevel(), 2);
        SetHealthFraction(merc, c.health);
        for (CPlayer* hostile : hostiles)
            Kill(*hostile);
        level.combat->Update(0.1f);
        level.combat->Update(0.1f);
        EXPECT_EQ(level.combat->GetCommentary().GetThreatLevel(), 0);
        std::vector<int32_t> remarks;
        for (int32_t id : Pending(merc)) {
            if (id >= 54 && id <= 57)
                remarks.push_back(id);
        }
        EXPECT_EQ(remarks, std::vector<int32_t>{c.event});
    }
}

TEST(CombatCommentaryUpdateTest, ThreatFallingFromFourToOneIsRemarkedAs54)
{
    CTacticalLevel level(true);
    CPlayer& merc = level.AddPlayer("Merc", 0, CTacticalLevel::Floor(0, 0));
    std::vector<CPlayer*> hostiles;
    for (int i = 0; i < 4; ++i)
        hostiles.push_back(&level.AddPlayer("Hostile" + std::to_string(i), 2, CTacticalLevel::Floor(60, 10.0f * float(i))));
    level.combat->Update(0.1f);
    Kill(*hostiles[0]);
    level.combat->Update(0.1f);
    EXPECT_EQ(level.combat->GetCommentary().GetThreatLevel(), 1);
    EXPECT_EQ(Pending(merc), std::vector<int32_t>{54});
}

TEST(CombatCommentaryUpdateTest, AFallFromFullToATenthGivesBothWoundRemarksInOrder)
{
    CTacticalLevel level(true);
    CPlayer& merc = level.AddPlayer("Merc", 0, CTacticalLevel::Floor(0, 0));
    level.combat->Update(0.1f);  // the record is made
    EXPECT_TRUE(Pending(merc).empty());
    SetHealthFraction(merc, 0.1f);
    level.combat->Update(0.1f);
    EXPECT_EQ(Pending(merc), (std::vector<int32_t>{60, 61}));
    level.combat->Update(0.1f);
    EXPECT_EQ(Pending(merc), (std::vector<int32_t>{60, 61}));
}

TEST(CombatCommentaryUpdateTest, TheAntagonistsFallIsToldToEveryMercenaryAndEarlyAlsoAsANotice)
{
    const struct {
        uint32_t day;
        bool withTarget;
        std::vector<int32_t> notices;
    } cases[] = {{14, true, {0}}, {15, true, {}}, {14, false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        CTacticalLevel level(true);
        CNoticeRecorder recorder;
        if (c.withTarget)
            level.combat->SetNoticeTarget(&recorder);
        level.characters.clock = c.day * 86400 + 3600;
        CPlayer& first = level.AddPlayer("Merc", 0, CTacticalLevel::Floor(0, 0));
        CPlayer& second = level.AddPlayer("Other", 0, CTacticalLevel::Floor(5, 0));
        CPlayer& antagonist =
            level.AddPlayer(Logic::Kv::CWorld::ANTAGONIST_NAME, 2, CTacticalLevel::Floor(60, 60));
        level.combat->Update(0.1f);
        EXPECT_EQ(level.combat->GetCommentary().GetAntagonistState(), 1);
        EXPECT_EQ(level.combat->GetCommentary().GetAntagonistId(), antagonist.GetId());
        Kill(antagonist);
        level.combat->Update(0.1f);
        level.combat->Update(0.1f);
        EXPECT_EQ(level.combat->GetCommentary().GetAntagonistState(), 2);
        for (CPlayer* merc : {&first, &second}) {
            std::vector<int32_t> told;
            for (int32_t id : Pending(*merc)) {
                if (id == 69 || id == 70)
                    told.push_back(id);
            }
            EXPECT_EQ(told, (std::vector<int32_t>{69, 70})) << merc->GetCharacter().GetName();
        }
        EXPECT_EQ(recorder.values, c.notices);
    }
}

TEST(CombatCommentaryUpdateTest, ALevelWithoutTheAntagonistNeverTellsOfItsFall)
{
    CTacticalLevel level(true);
    CPlayer& merc = level.AddPlayer("Merc", 0, CTacticalLevel::Floor(0, 0));
    for (int i = 0; i < 5; ++i)
        level.combat->Update(0.1f);
    EXPECT_EQ(level.combat->GetCommentary().GetAntagonistState(), 0);
    EXPECT_TRUE(Pending(merc).empty());
}

TEST(CombatCommentaryUpdateTest, TheFirstSightingIsRemarkedOnceAndABarelyKnownSourceIsKeptQuiet)
{
    CTacticalLevel level(true);
    CPlayer& merc = level.AddPlayer("Merc", 0, CTacticalLevel::Floor(0, 0));
    CPlayer& seen = level.AddPlayer("Seen", 2, CTacticalLevel::Floor(40, 0));
    CPlayer& faint = level.AddPlayer("Faint", 2, CTacticalLevel::Floor(40, 20));
    CPlayer& outsider = level.AddPlayer("Outsider", 4, CTacticalLevel::Floor(-40, 20));
    level.combat->Update(0.1f);
    merc.GetCharacter().GetEvents().Clear();
    level.combat->GetHumanKnowledge().GetPlayers().emplace_back(merc.GetId(), faint, 30.0f);
    level.combat->GetHumanKnowledge().GetPlayers().emplace_back(merc.GetId(), seen, 80.0f);

    CCombatCommentary& commentary = level.combat->GetCommentary();
    const auto sighting = [&](CPlayer& to, const CPlayer& source) {
        commentary.OnCharacterEvent(to, *level.combat,
                                    std::make_unique<Logic::Kv::CPlayerEvent>(
                                        CCombatCommentary::EVENT_ENEMY_SEEN, source.GetGroundPosition(),
                                        source.GetId()));
    };
    sighting(merc, faint);
    EXPECT_EQ(Pending(merc), std::vector<int32_t>{59});
    sighting(merc, seen);
    EXPECT_EQ(Pending(merc), (std::vector<int32_t>{59, 8}));
    // Not a mercenary: passed on as it is.
    sighting(outsider, faint);
    EXPECT_EQ(Pending(outsider), std::vector<int32_t>{8});
}

}  // namespace
