// The human side's per-tick refresh and the AI record: sharing between
// allies, the scores and the threat queries.
#include "../tactical/TacticalTestSupport.h"

#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <map>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;
using TacticalTest::CTestItem;

namespace {

std::vector<int32_t> TakeEvents(CPlayer& player)
{
    std::vector<int32_t> ids;
    for (const auto& event : player.GetCharacter().GetEvents().GetPending())
        ids.push_back(event->id);
    player.GetCharacter().GetEvents().Clear();
    return ids;
}

CKnowledgePlayer Seen(int32_t observer, const CPlayer& player, float age, float certainty = 100.0f)
{
    CKnowledgePlayer entry(observer, player, certainty);
    entry.age = age;
    return entry;
}

CKnowledgeItem Grenade(int32_t id, const CMatVector3& at, float age)
{
    CKnowledgeItem entry;
    entry.itemId = id;
    entry.type = COMBAT_ITEM_GRENADE;
    entry.position = at;
    entry.age = age;
    return entry;
}

// Counts what the human side found new.
class CCountingHuman : public CKnowledgeHuman {
public:
    using CKnowledgeHuman::CKnowledgeHuman;
    int32_t NoticePlayer(const CKnowledgePlayer& entry) override
    {
        const int32_t result = CKnowledgeHuman::NoticePlayer(entry);
        if (result == NOTICE_NEW)
            ++newOnes[entry.GetId()];
        return result;
    }
    std::map<int32_t, int32_t> newOnes;
};

// A row of the test world clear of its wall, pane and terrain.
constexpr float kClearZ = 60.0f;

class CAllies : public IAllyKnowledgeSource {
public:
    CKnowledgeAI* FindAllyKnowledge(int32_t characterId) override
    {
        const auto found = records.find(characterId);
        return found != records.end() ? found->second : nullptr;
    }
    std::map<int32_t, CKnowledgeAI*> records;
};

}  // namespace

TEST(KnowledgeHumanSide, MercenariesHandOverTheirRecordsMilitiaKeepTheirs)
{
    CTacticalLevel level;
    CPlayer& merc = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    CPlayer& militia = level.AddPlayer("Militia", FACTION_MILITIA, CTacticalLevel::Floor(10, 0));
    CPlayer& soldier = level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(40, 0));
    CPlayer& other = level.AddPlayer("Other", FACTION_ARMY, CTacticalLevel::Floor(40, 20));
    merc.GetSensor()->GetKnowledge().NoticePlayer(Seen(merc.GetId(), soldier, 0.0f));
    militia.GetSensor()->GetKnowledge().NoticePlayer(Seen(militia.GetId(), other, 0.0f, 50.0f));
    CKnowledgeHuman& human = level.combat->GetHumanKnowledge();
    human.UpdateSide(0.1f, *level.combat, false);
    EXPECT_TRUE(merc.GetSensor()->GetKnowledge().GetPlayers().empty());
    EXPECT_EQ(militia.GetSensor()->GetKnowledge().GetPlayers().size(), 1u);
    ASSERT_NE(human.FindKnownPlayer(soldier.GetId()), nullptr);
    ASSERT_NE(human.FindKnownPlayer(other.GetId()), nullptr);
    EXPECT_EQ(human.FindKnownPlayer(other.GetId())->heardOnly, 1);
}

TEST(KnowledgeHumanSide, WithNoHostileLeftEveryoneElseIsRevealedOnce)
{
    CTacticalLevel level;
    level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    level.AddPlayer("Militia", FACTION_MILITIA, CTacticalLevel::Floor(5, 0));
    CPlayer& a = level.AddPlayer("Farmer", FACTION_NEUTRAL, CTacticalLevel::Floor(30, 0));
    CPlayer& b = level.AddPlayer("Baker", FACTION_NEUTRAL, CTacticalLevel::Floor(-30, 0));
    CPlayer& dead = level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(50, 0));
    dead.SetStateFlags(dead.GetStateFlags() & ~CPlayer::STATE_ALIVE);
    ASSERT_FALSE(level.combat->IsEnemyPresent());
    CCountingHuman human(*level.combat, nullptr);
    human.UpdateSide(0.1f, *level.combat, true);
    human.UpdateSide(0.1f, *level.combat, true);
    ASSERT_EQ(human.GetPlayers().size(), 2u);
    for (const CKnowledgePlayer& entry : human.GetPlayers()) {
        EXPECT_EQ(entry.heardOnly, 0);
        EXPECT_EQ(entry.certainty, 100.0f);
        EXPECT_EQ(entry.observerId, -1);
    }
    EXPECT_EQ(human.newOnes, (std::map<int32_t, int32_t>{{a.GetId(), 1}, {b.GetId(), 1}}));
}

TEST(KnowledgeHumanSide, LostContactIsReportedInTheTickTheAgePassesTen)
{
    for (const float certainty : {100.0f, 60.0f}) {
        CTacticalLevel level;
        CPlayer& merc = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
        CPlayer& enemy = level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(40, 0));
        CKnowledgeHuman& human = level.combat->GetHumanKnowledge();
        human.NoticePlayer(Seen(merc.GetId(), enemy, 9.95f, certainty));
        TakeEvents(merc);
        TakeEvents(enemy);
        human.UpdateSide(0.1f, *level.combat, false);
        human.UpdateSide(0.1f, *level.combat, false);
        if (certainty > 99.0f) {
            EXPECT_EQ(TakeEvents(merc), std::vector<int32_t>{11});
            EXPECT_EQ(TakeEvents(enemy), std::vector<int32_t>{14});
        } else {
            EXPECT_TRUE(TakeEvents(merc).empty());
            EXPECT_TRUE(TakeEvents(enemy).empty());
        }
    }
}

TEST(KnowledgeHumanSide, NewSightingsAndAnnouncedItemsAreReported)
{
    CTacticalLevel level;
    CPlayer& merc = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    CPlayer& enemy = level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(40, 0));
    CTestItem& mine = CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(4, 0));
    CKnowledgeHuman& human = level.combat->GetHumanKnowledge();
    // Heard: the mercenary hears of it; heard again: nothing; then seen.
    human.NoticePlayer(Seen(merc.GetId(), enemy, 0.0f, 50.0f));
    EXPECT_EQ(TakeEvents(merc), std::vector<int32_t>{9});
    human.NoticePlayer(Seen(merc.GetId(), enemy, 0.0f, 50.0f));
    EXPECT_TRUE(TakeEvents(merc).empty());
    human.NoticePlayer(Seen(merc.GetId(), enemy, 0.0f));
    EXPECT_EQ(TakeEvents(enemy), std::vector<int32_t>{13});
    // The one who saw it says so.
    EXPECT_EQ(TakeEvents(merc), std::vector<int32_t>{8});
    human.NoticePlayer(Seen(merc.GetId(), enemy, 0.0f));
    EXPECT_TRUE(TakeEvents(enemy).empty());

    CKnowledgeItem noticed(merc.GetId(), mine);
    noticed.announce = 1;
    human.NoticeItem(noticed);
    human.NoticeItem(noticed);
    EXPECT_EQ(TakeEvents(merc), std::vector<int32_t>{10});
    EXPECT_TRUE(mine.IsActivated());
}

TEST(KnowledgeAI, AlliesShareTheirPlayersOnlyWhenNearAndAlive)
{
    struct Case {
        const char* name;
        float distance;
        bool dead;
        bool shared;
    };
    const Case cases[] = {
        {"74.9 away", 74.9f, false, true},
        {"75.0 away", 75.0f, false, false},
        {"dead, 10 away", 10.0f, true, false},
    };
    for (const Case& c : cases) {
        CTacticalLevel level;
        CPlayer& self = level.AddPlayer("Self", FACTION_ARMY, CTacticalLevel::Floor(0, 0));
        CPlayer& ally = level.AddPlayer("Ally", FACTION_ARMY, CTacticalLevel::Floor(c.distance, 0));
        CPlayer& enemy = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(-50, 0));
        CPlayer& heard = level.AddPlayer("Merc2", FACTION_MERCENARIES, CTacticalLevel::Floor(-50, 30));
        if (c.dead)
            ally.GetCharacter().SetFlags(ally.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DEAD);
        CKnowledgeAI record(*level.combat, self);
        CKnowledgeAI allyRecord(*level.combat, ally);
        allyRecord.NoticePlayer(Seen(ally.GetId(), enemy, 1.0f));
        CTestItem& mine = CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(4, 0));
        allyRecord.NoticeItem(CKnowledgeItem(ally.GetId(), mine));
        CAllies allies;
        allies.records[ally.GetId()] = &allyRecord;

        CKnowledge own(FACTION_ARMY, self.GetId(), level.combat.get());
        own.NoticePlayer(Seen(self.GetId(), ally, 0.0f));
        own.NoticePlayer(Seen(self.GetId(), heard, 0.5f, 40.0f));
        own.SetCategoryAge(3, 2.0f);
        record.MergeOwnObservations(own, &allies);

        EXPECT_EQ(record.FindKnownPlayer(enemy.GetId()) != nullptr, c.shared) << c.name;
        EXPECT_NE(record.FindKnownPlayer(heard.GetId()), nullptr) << c.name;
        EXPECT_EQ(record.FindKnownPlayer(ally.GetId()), nullptr) << c.name;
        EXPECT_FALSE(record.KnowsItem(mine.GetId())) << c.name;
        EXPECT_EQ(record.GetCategoryAge(3), 2.0f) << c.name;
        EXPECT_TRUE(own.GetPlayers().empty()) << c.name;
        EXPECT_EQ(own.GetCategoryAge(3), KNOWLEDGE_AGE_LIMIT) << c.name;
    }
}

TEST(KnowledgeAI, OwnFallenAlliesAndItemsAreTaken)
{
    CTacticalLevel level;
    CPlayer& self = level.AddPlayer("Self", FACTION_ARMY, CTacticalLevel::Floor(0, 0));
    CTestItem& mine = CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(4, 0));
    CKnowledgeAI record(*level.combat, self);
    CKnowledge own(FACTION_ARMY, self.GetId(), level.combat.get());
    own.AddFallenAlly(30);
    own.NoticeItem(CKnowledgeItem(self.GetId(), mine));
    record.SetCategoryAge(KNOWLEDGE_CATEGORY_FALLEN, 9.0f);
    record.MergeOwnObservations(own, nullptr);
    EXPECT_TRUE(record.KnowsItem(mine.GetId()));
    EXPECT_EQ(record.GetCategoryAge(KNOWLEDGE_CATEGORY_FALLEN), 0.0f);
    EXPECT_EQ(record.GetFallenAllies(), std::vector<int32_t>{30});
    // Known already: the age goes on.
    own.AddFallenAlly(30);
    record.SetCategoryAge(KNOWLEDGE_CATEGORY_FALLEN, 9.0f);
    record.MergeOwnObservations(own, nullptr);
    EXPECT_EQ(record.GetCategoryAge(KNOWLEDGE_CATEGORY_FALLEN), 9.0f);
}

TEST(KnowledgeAI, ThreatAndAttackScores)
{
    CTacticalLevel level;
    CPlayer& self = level.AddPlayer("Self", FACTION_ARMY, CTacticalLevel::Floor(0, 0));
    CPlayer& enemy = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(-80, 0));
    CPlayer& ally = level.AddPlayer("Ally", FACTION_ARMY, CTacticalLevel::Floor(3, 0));
    CPlayer& dying = level.AddPlayer("Dying", FACTION_MERCENARIES, CTacticalLevel::Floor(2, 0));
    dying.GetCharacter().SetFlags(dying.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DYING);
    const float enemyRange = std::max(enemy.GetEngagementRange(), 1.0f);
    const float ownRange = std::max(self.GetEngagementRange(), 1.0f);

    struct Case {
        const char* name;
        const CPlayer* player;
        float age;
        float distance;
        float threat;
        float attack;
    };
    const Case cases[] = {
        {"enemy aged 3.0 at half its range", &enemy, 3.0f, enemyRange * 0.5f, 0.25f,
         (1.0f - std::min(enemyRange * 0.5f / ownRange, 1.0f)) * 0.25f},
        {"enemy aged 2.0 at a quarter of own range", &enemy, 2.0f, ownRange * 0.25f,
         (1.0f - std::min(ownRange * 0.25f / enemyRange, 1.0f)) * (1.0f - 2.0f / 6.0f), 0.375f},
        {"enemy aged 4.01", &enemy, 4.01f, 0.0f, 1.0f - 4.01f / 6.0f, 0.0f},
        {"enemy aged 7", &enemy, 7.0f, 0.0f, 0.0f, 0.0f},
        {"an ally", &ally, 0.0f, 0.0f, -1.0f, 0.0f},
        {"a dying enemy", &dying, 0.0f, 0.0f, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        CKnowledgeAI record(*level.combat, self);
        CKnowledgePlayer entry = Seen(self.GetId(), *c.player, c.age);
        entry.pose = SPlayerState(c.player->GetId(), CTacticalLevel::Floor(c.distance, 0), CMatVector3(), 0);
        record.NoticePlayer(entry);
        record.ComputeThreatScores();
        record.ComputeAttackScores();
        ASSERT_EQ(record.GetPlayers().size(), 1u);
        EXPECT_NEAR(record.GetPlayers()[0].threatScore, c.threat, 1e-5f) << c.name;
        EXPECT_NEAR(record.GetPlayers()[0].attackScore, c.attack, 1e-5f) << c.name;
    }
}

TEST(KnowledgeAI, MostThreateningAndMostRecent)
{
    CTacticalLevel level;
    CPlayer& self = level.AddPlayer("Self", FACTION_ARMY, CTacticalLevel::Floor(0, 0));
    CPlayer& a = level.AddPlayer("A", FACTION_MERCENARIES, CTacticalLevel::Floor(10, 0));
    CPlayer& b = level.AddPlayer("B", FACTION_MERCENARIES, CTacticalLevel::Floor(20, 0));
    CKnowledgeAI record(*level.combat, self);
    EXPECT_EQ(record.GetMostThreatening(), nullptr);
    EXPECT_EQ(record.GetMostRecent(), nullptr);
    record.NoticePlayer(Seen(self.GetId(), a, 5000.0f));
    record.NoticePlayer(Seen(self.GetId(), b, 2.0f));
    record.GetPlayers()[0].threatScore = 0.5f;
    record.GetPlayers()[1].threatScore = 0.5f;
    EXPECT_EQ(record.GetMostThreatening()->GetId(), a.GetId());
    EXPECT_EQ(record.GetMostRecent()->GetId(), b.GetId());
    record.GetPlayers()[0].threatScore = -1.0f;
    record.GetPlayers()[1].threatScore = -1.0f;
    record.GetPlayers()[1].age = 3600.0f;
    EXPECT_EQ(record.GetMostThreatening(), nullptr);
    EXPECT_EQ(record.GetMostRecent(), nullptr);
}

TEST(KnowledgeAI, GrenadesThreatenWhenFreshNearAndInSight)
{
    struct Case {
        const char* name;
        float age;
        float x;
        bool wall;
        bool threatens;
    };
    const Case cases[] = {
        {"aged 2.9 at 59 in sight", 2.9f, 59.0f, false, true},
        {"aged 3.0", 3.0f, 59.0f, false, false},
        {"at 60", 2.9f, 60.0f, false, false},
        {"behind a wall", 2.9f, 30.0f, true, false},
    };
    for (const Case& c : cases) {
        CTacticalLevel level;
        CPlayer& self = level.AddPlayerWithBody("Self", FACTION_ARMY, CTacticalLevel::Floor(0, kClearZ));
        if (c.wall)
            level.AddBox(CTacticalLevel::Floor(15, kClearZ), CMatVector3(1.0f, 40.0f, 10.0f));
        CKnowledgeAI record(*level.combat, self);
        CMatVector3 at = CTacticalLevel::Floor(c.x, kClearZ);
        at.y += 0.5f;
        record.StoreItem(Grenade(3, at, c.age));
        EXPECT_EQ(record.FindThreateningGrenade() != nullptr, c.threatens) << c.name;
    }
}

TEST(KnowledgeAI, ExposedToAKnownEnemyThatSeesTheCharacter)
{
    struct Case {
        const char* name;
        float age;
        bool wall;
        bool hostile;
        bool exposed;
    };
    const Case cases[] = {
        {"in the open", 1.0f, false, true, true},
        {"behind a wall", 1.0f, true, true, false},
        {"aged 3.0", 3.0f, false, true, false},
        {"not hostile", 1.0f, false, false, false},
    };
    for (const Case& c : cases) {
        CTacticalLevel level;
        CPlayer& self = level.AddPlayerWithBody("Self", FACTION_ARMY, CTacticalLevel::Floor(0, kClearZ));
        CPlayer& other = level.AddPlayerWithBody("Other", c.hostile ? FACTION_MERCENARIES : FACTION_NEUTRAL,
                                                 CTacticalLevel::Floor(30, kClearZ), 3.14159265f);
        if (c.wall)
            level.AddBox(CTacticalLevel::Floor(15, kClearZ), CMatVector3(1.0f, 40.0f, 10.0f));
        CKnowledgeAI record(*level.combat, self);
        record.NoticePlayer(Seen(self.GetId(), other, c.age));
        EXPECT_EQ(record.IsExposedToKnownEnemy(), c.exposed) << c.name;
    }
}

TEST(KnowledgeAI, NearestKnownPlayerGoesByPathLength)
{
    // A wall across x = 15 to 20 for |z| < 50 stands between the character
    // and A, 40 away; B stands 60 away in the open.
    CToolNavMeshBuilder builder;
    builder.AddFloor(-100.0f, -100.0f, 100.0f, 100.0f, CPskTestWorld::kFloorHeight);
    builder.AddBox(CMatVector3(15.0f, CPskTestWorld::kFloorHeight - 1.0f, -50.0f),
                   CMatVector3(20.0f, CPskTestWorld::kFloorHeight + 40.0f, 50.0f));
    const std::unique_ptr<CNavMeshRECAST> walled = TacticalTest::LoadMesh(builder);
    CTacticalLevel level;
    const CMatVector3 start = CTacticalLevel::Floor(0, 0);
    CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate("Self", FACTION_ARMY));
    auto* self = new CPlayer(*level.combat, character, start, 0.0f,
                             new TacticalTest::CStillEntity(start, walled.get()));
    ASSERT_TRUE(level.combat->AddPlayer(self));
    CPlayer& a = level.AddPlayer("A", FACTION_MERCENARIES, CTacticalLevel::Floor(40, 0));
    CPlayer& b = level.AddPlayer("B", FACTION_MERCENARIES, CTacticalLevel::Floor(-60, 0));
    CPlayer& ally = level.AddPlayer("Ally", FACTION_ARMY, CTacticalLevel::Floor(-10, 0));
    ASSERT_GT(self->GetEntity()->GetPathLengthTo(a.GetGroundPosition()), 100.0f);
    // The walk round the wall's end, with the body's clearance: 120.
    EXPECT_NEAR(self->GetEntity()->GetPathLengthTo(a.GetGroundPosition()), 120.0f, 2.0f);
    EXPECT_NEAR(self->GetEntity()->GetPathLengthTo(b.GetGroundPosition()), 60.0f, 0.5f);

    CKnowledgeAI record(*level.combat, *self);
    record.NoticePlayer(Seen(self->GetId(), a, 1.0f));
    record.NoticePlayer(Seen(self->GetId(), b, 1.0f));
    record.NoticePlayer(Seen(self->GetId(), ally, 1.0f));
    const SPlayerFilter hostile{FACTION_ARMY, RELATION_HOSTILE};
    const CKnowledgePlayer* nearest = record.FindNearestKnownPlayer(10.0f, 100.0f, hostile);
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->GetId(), b.GetId());

    // Collected by straight distance, age and filter.
    std::vector<const CKnowledgePlayer*> near;
    record.CollectKnownPlayers(near, start, 10.0f, 50.0f, hostile);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0]->GetId(), a.GetId());
    near.clear();
    record.CollectKnownPlayers(near, start, 10.0f, 100.0f, kAnyPlayer);
    EXPECT_EQ(near.size(), 3u);
    near.clear();
    record.CollectKnownPlayers(near, start, 1.0f, 100.0f, kAnyPlayer);
    EXPECT_TRUE(near.empty());
    EXPECT_EQ(record.FindNearestKnownPlayer(10.0f, 30.0f, hostile), nullptr);
}

TEST(KnowledgeRecord, KnownMinesThatStillExist)
{
    CTacticalLevel level;
    CTestItem::Create(*level.combat, COMBAT_ITEM_CONTAINER, CTacticalLevel::Floor(0, 0));  // id 0
    CTestItem& kept = CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(4, 0));
    CTestItem& gone = CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(8, 0));
    CKnowledge record(FACTION_MERCENARIES, 3, level.combat.get());
    record.NoticeItem(CKnowledgeItem(3, kept));
    record.NoticeItem(CKnowledgeItem(3, gone));
    const int32_t goneId = gone.GetId();
    level.combat->RemoveCombatItem(goneId);
    std::vector<CCombatItem*> mines;
    record.CollectKnownMines(mines);
    ASSERT_EQ(mines.size(), 1u);
    EXPECT_EQ(mines[0], &kept);
}

TEST(KnowledgeRecord, TheLevelsFirstItemIsListedWhenItIsAKnownMine)
{
    // Item ids start at 0 in every level: a sector's kept mines are made
    // before anything else, so the first known one has id 0.
    CTacticalLevel level;
    CTestItem& first = CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(4, 0));
    CTestItem& second = CTestItem::Create(*level.combat, COMBAT_ITEM_MINE, CTacticalLevel::Floor(8, 0));
    ASSERT_EQ(first.GetId(), 0);
    CKnowledge record(FACTION_MERCENARIES, 3, level.combat.get());
    record.NoticeItem(CKnowledgeItem(3, first));
    record.NoticeItem(CKnowledgeItem(3, second));
    std::vector<CCombatItem*> mines;
    record.CollectKnownMines(mines);
    EXPECT_EQ(mines, (std::vector<CCombatItem*>{&first, &second}));
}

TEST(KnowledgeHumanSide, TheCombatsTickGathersTheSidesObservations)
{
    CTacticalLevel level;
    CPlayer& merc = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    CPlayer& soldier = level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(40, 0));
    merc.GetSensor()->GetKnowledge().NoticePlayer(Seen(merc.GetId(), soldier, 0.0f));
    level.combat->Update(0.1f);
    const CKnowledgePlayer* known = level.combat->GetHumanKnowledge().FindKnownPlayer(soldier.GetId());
    ASSERT_NE(known, nullptr);
    EXPECT_FLOAT_EQ(known->age, 0.0f);
    level.combat->Update(0.1f);
    EXPECT_FLOAT_EQ(known->age, 0.1f);
}

// The doors the player knows go into the level's setting when it is left,
// so the human side's record keeps a noticed door as it keeps a mine; the
// other records keep to the per-type rule.
TEST(KnowledgeHumanSide, KeepsNoticedDoorsOtherRecordsDoNot)
{
    CTacticalLevel level;
    CPlayer& merc = level.AddPlayer("Merc", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    CTestItem& door = CTestItem::Create(*level.combat, COMBAT_ITEM_DOOR, CTacticalLevel::Floor(6, 0));
    CTestItem& ladder = CTestItem::Create(*level.combat, COMBAT_ITEM_LADDER, CTacticalLevel::Floor(8, 0));
    CKnowledgeHuman& human = level.combat->GetHumanKnowledge();
    human.NoticeItem(CKnowledgeItem(-1, door, 0.0f));
    human.NoticeItem(CKnowledgeItem(-1, ladder, 0.0f));
    EXPECT_TRUE(human.KnowsItem(door.GetId()));
    EXPECT_FALSE(human.KnowsItem(ladder.GetId()));
    // Kept for good: a known door does not expire with age.
    for (int i = 0; i < 10; ++i)
        human.Update(1.0f);
    EXPECT_TRUE(human.KnowsItem(door.GetId()));

    CKnowledge army(FACTION_ARMY, -1, level.combat.get());
    army.NoticeItem(CKnowledgeItem(-1, door, 0.0f));
    EXPECT_FALSE(army.KnowsItem(door.GetId()));
    CKnowledge own(FACTION_MERCENARIES, merc.GetId(), level.combat.get());
    own.StoreItem(CKnowledgeItem(merc.GetId(), door, 0.0f));
    CKnowledgeHuman fresh(*level.combat, nullptr);
    fresh.Merge(own, true);
    EXPECT_TRUE(fresh.KnowsItem(door.GetId()));
}
