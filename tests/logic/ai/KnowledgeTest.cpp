// Knowledge records: which observation wins, the ally and item rules, the
// owner reveal, ageing and expiry, and the savegame chunks.
#include "../tactical/TacticalTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/ai/AIServices.h"
#include "logic/ai/Knowledge.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

constexpr int32_t kOwner = 5;

CKnowledgePlayer Entry(int32_t id, int32_t heardOnly, float age, int32_t faction = FACTION_MERCENARIES,
                       uint32_t flags = 0, float x = 0.0f)
{
    CKnowledgePlayer entry;
    entry.pose = SPlayerState(id, CMatVector3(x, 0.0f, 0.0f), CMatVector3(1.0f, 0.0f, 0.0f), 0);
    entry.observerId = kOwner;
    entry.heardOnly = heardOnly;
    entry.certainty = heardOnly != 0 ? 40.0f : 100.0f;
    entry.age = age;
    entry.faction = faction;
    entry.flags = flags;
    return entry;
}

CKnowledgeItem Item(int32_t id, int32_t type, float age, int32_t owner = -1, int32_t observer = kOwner,
                    float reveal = 0.0f)
{
    CKnowledgeItem entry;
    entry.itemId = id;
    entry.type = type;
    entry.age = age;
    entry.itemOwnerId = owner;
    entry.observerId = observer;
    entry.revealValue = reveal;
    return entry;
}

bool AllAgesAt(const CKnowledge& record, float value)
{
    for (int32_t i = 0; i < KNOWLEDGE_CATEGORY_COUNT; ++i) {
        if (record.GetCategoryAge(i) != value)
            return false;
    }
    return true;
}

}  // namespace

TEST(KnowledgeNoticePlayer, WhichObservationReplacesTheKnownOne)
{
    struct Case {
        const char* name;
        CKnowledgePlayer known;
        CKnowledgePlayer offered;
        int32_t result;
        bool replaced;
    };
    const Case cases[] = {
        {"seen 6.0 <- heard 4.9", Entry(7, 0, 6.0f), Entry(7, 1, 4.9f, 0, 0, 9.0f), 0, true},
        {"seen 5.0 <- heard 4.9", Entry(7, 0, 5.0f), Entry(7, 1, 4.9f, 0, 0, 9.0f), 0, false},
        {"heard <- seen 4.99", Entry(7, 1, 8.0f), Entry(7, 0, 4.99f, 0, 0, 9.0f), 1, true},
        {"heard <- seen 5.0", Entry(7, 1, 8.0f), Entry(7, 0, 5.0f, 0, 0, 9.0f), 1, false},
        {"heard 1.0 <- seen 5.0", Entry(7, 1, 1.0f), Entry(7, 0, 5.0f, 0, 0, 9.0f), 1, false},
        {"seen 1.0 <- seen 2.0", Entry(7, 0, 1.0f), Entry(7, 0, 2.0f, 0, 0, 9.0f), 0, false},
        {"seen 2.0 <- seen 1.0", Entry(7, 0, 2.0f), Entry(7, 0, 1.0f, 0, 0, 9.0f), 0, true},
        {"heard 3.0 <- heard 2.0", Entry(7, 1, 3.0f), Entry(7, 1, 2.0f, 0, 0, 9.0f), 1, true},
        {"seen 1.0 <- dead, older, heard", Entry(7, 0, 1.0f), Entry(7, 1, 30.0f, 0, KNOWLEDGE_FLAG_DEAD, 9.0f), 0,
         true},
        {"dead 1.0 <- dead, older", Entry(7, 0, 1.0f, 0, KNOWLEDGE_FLAG_DEAD), Entry(7, 0, 30.0f, 0, 0x4, 9.0f), 0,
         false},
    };
    for (const Case& c : cases) {
        CKnowledge record(FACTION_ARMY, kOwner, nullptr);
        CKnowledgePlayer known = c.known;
        known.threatScore = 0.7f;
        known.attackScore = 0.3f;
        ASSERT_EQ(record.NoticePlayer(known), CKnowledge::NOTICE_NEW) << c.name;
        EXPECT_EQ(record.NoticePlayer(c.offered), c.result) << c.name;
        ASSERT_EQ(record.GetPlayers().size(), 1u) << c.name;
        const CKnowledgePlayer& now = record.GetPlayers()[0];
        EXPECT_EQ(now.pose.position.x, c.replaced ? 9.0f : 0.0f) << c.name;
        EXPECT_EQ(now.age, c.replaced ? c.offered.age : c.known.age) << c.name;
        EXPECT_EQ(now.threatScore, c.replaced ? 0.0f : 0.7f) << c.name;
        EXPECT_EQ(now.attackScore, c.replaced ? 0.0f : 0.3f) << c.name;
    }
}

TEST(KnowledgeNoticePlayer, TheOwnerIsIgnoredAndANewCharacterAppended)
{
    CKnowledge record(FACTION_ARMY, kOwner, nullptr);
    EXPECT_EQ(record.NoticePlayer(Entry(kOwner, 0, 0.0f)), CKnowledge::NOTICE_NEW);
    EXPECT_TRUE(record.GetPlayers().empty());
    EXPECT_EQ(record.NoticePlayer(Entry(8, 1, 2.0f)), CKnowledge::NOTICE_NEW);
    EXPECT_EQ(record.NoticePlayer(Entry(9, 0, 2.0f)), CKnowledge::NOTICE_NEW);
    ASSERT_EQ(record.GetPlayers().size(), 2u);
    EXPECT_EQ(record.GetPlayers()[1].GetId(), 9);
    EXPECT_EQ(record.FindKnownPlayer(8), &record.GetPlayers()[0]);
    EXPECT_EQ(record.FindKnownPlayer(kOwner), nullptr);
}

TEST(KnowledgeNoticePlayer, AlliesSeenFallingAndTheirAlertStates)
{
    CKnowledge record(FACTION_ARMY, kOwner, nullptr);
    record.NoticePlayer(Entry(7, 0, 0.2f, FACTION_ARMY, KNOWLEDGE_FLAG_DYING));
    record.NoticePlayer(Entry(7, 0, 0.1f, FACTION_ARMY, KNOWLEDGE_FLAG_DEAD));
    EXPECT_EQ(record.GetFallenAllies(), std::vector<int32_t>{7});
    EXPECT_TRUE(AllAgesAt(record, KNOWLEDGE_AGE_LIMIT));

    CKnowledgePlayer alert = Entry(8, 0, 0.3f, FACTION_ARMY);
    alert.alertState = 7;
    CKnowledgePlayer heard = alert;
    heard.heardOnly = 1;
    heard.alertState = 6;
    heard.pose.ownerId = 9;
    record.NoticePlayer(alert);
    record.NoticePlayer(heard);
    EXPECT_FLOAT_EQ(record.GetCategoryAge(19), 0.3f);
    EXPECT_EQ(record.GetCategoryAge(18), KNOWLEDGE_AGE_LIMIT);
    // A hostile in the same state touches nothing.
    CKnowledgePlayer enemy = Entry(10, 0, 0.1f, FACTION_MERCENARIES);
    enemy.alertState = 7;
    record.NoticePlayer(enemy);
    EXPECT_FLOAT_EQ(record.GetCategoryAge(19), 0.3f);
}

TEST(KnowledgeItems, OwnerRevealAndWhichTypesAreStored)
{
    CTacticalLevel level;
    CPlayer& thrower = level.AddPlayer("Thrower", FACTION_MERCENARIES, CTacticalLevel::Floor(20, 0));
    CPlayer& soldier = level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(0, 0));
    const int32_t owner = soldier.GetId();
    struct Case {
        const char* name;
        CKnowledgeItem item;
        bool reveals;
        bool stored;
    };
    const Case cases[] = {
        {"own notice at 0.4", Item(3, COMBAT_ITEM_GRENADE, 0.4f, thrower.GetId(), owner, 100.0f), true, true},
        {"own notice at 0.5", Item(3, COMBAT_ITEM_GRENADE, 0.5f, thrower.GetId(), owner, 100.0f), false, true},
        {"another observer", Item(3, COMBAT_ITEM_GRENADE, 0.4f, thrower.GetId(), owner + 1, 100.0f), false, true},
        {"reveal 0", Item(3, COMBAT_ITEM_GRENADE, 0.0f, thrower.GetId(), owner, 0.0f), false, true},
        {"a mine never reveals", Item(3, COMBAT_ITEM_MINE, 0.0f, thrower.GetId(), owner, 100.0f), false, true},
        {"a door", Item(3, COMBAT_ITEM_DOOR, 0.4f, thrower.GetId(), owner, 100.0f), false, false},
    };
    for (const Case& c : cases) {
        CKnowledge record(FACTION_ARMY, owner, level.combat.get());
        record.NoticeItem(c.item);
        EXPECT_FLOAT_EQ(record.GetCategoryAge(c.item.type), c.item.age) << c.name;
        EXPECT_EQ(record.KnowsItem(3), c.stored) << c.name;
        const CKnowledgePlayer* revealed = record.FindKnownPlayer(thrower.GetId());
        ASSERT_EQ(revealed != nullptr, c.reveals) << c.name;
        if (revealed != nullptr) {
            EXPECT_EQ(revealed->certainty, 50.0f);
            EXPECT_EQ(revealed->heardOnly, 1);
            EXPECT_EQ(revealed->observerId, owner);
            EXPECT_EQ(revealed->faction, FACTION_MERCENARIES);
        }
    }
}

TEST(KnowledgeItems, PerTypeRules)
{
    const bool stored[12] = {1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0};
    const bool expiring[12] = {1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1};
    const bool revealing[12] = {1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
    for (int32_t type = 0; type < 12; ++type) {
        EXPECT_EQ(IsKnowledgeItemStored(type), stored[type]) << type;
        EXPECT_EQ(IsKnowledgeItemExpiring(type), expiring[type]) << type;
        EXPECT_EQ(IsKnowledgeItemRevealing(type), revealing[type]) << type;
    }
    EXPECT_FALSE(IsKnowledgeItemStored(12));
    EXPECT_FALSE(IsKnowledgeItemExpiring(-1));
}

TEST(KnowledgeItems, StoringAKnownItemReplacesIt)
{
    CKnowledge record(FACTION_ARMY, kOwner, nullptr);
    EXPECT_TRUE(record.StoreItem(Item(4, COMBAT_ITEM_MINE, 2.0f)));
    EXPECT_FALSE(record.StoreItem(Item(4, COMBAT_ITEM_MINE, 0.5f)));
    ASSERT_EQ(record.GetItems().size(), 1u);
    EXPECT_EQ(record.GetItems()[0].age, 0.5f);
}

TEST(KnowledgeUpdate, ExpiredItemsMakeWayForTheLastWhichAgesOnce)
{
    CKnowledge record(FACTION_ARMY, kOwner, nullptr);
    record.StoreItem(Item(1, COMBAT_ITEM_BULLET_IMPACT, 4.95f));
    record.StoreItem(Item(2, COMBAT_ITEM_MINE, 1.0f));
    record.StoreItem(Item(3, COMBAT_ITEM_GRENADE, 4.95f));
    record.StoreItem(Item(4, COMBAT_ITEM_CONTAINER, 99.0f));
    record.NoticePlayer(Entry(9, 0, 1.0f));
    record.SetCategoryAge(3, 35999.95f);
    record.SetCategoryAge(4, 2.0f);
    record.Update(0.1f);
    ASSERT_EQ(record.GetItems().size(), 2u);
    EXPECT_EQ(record.GetItems()[0].itemId, 4);
    EXPECT_FLOAT_EQ(record.GetItems()[0].age, 99.1f);
    EXPECT_EQ(record.GetItems()[1].itemId, 2);
    EXPECT_FLOAT_EQ(record.GetItems()[1].age, 1.1f);
    EXPECT_EQ(record.GetCategoryAge(3), KNOWLEDGE_AGE_LIMIT);
    EXPECT_FLOAT_EQ(record.GetCategoryAge(4), 2.1f);
    EXPECT_FLOAT_EQ(record.GetPlayers()[0].age, 1.1f);
}

TEST(KnowledgeMerge, EnemiesAreNoticedAlliesOnlyFreshenTheirAlertState)
{
    CKnowledge record(FACTION_ARMY, kOwner, nullptr);
    CKnowledge other(FACTION_ARMY, 6, nullptr);
    CKnowledgePlayer ally = Entry(8, 1, 30.0f, FACTION_ARMY);
    ally.alertState = 3;
    CKnowledgePlayer deadAlly = Entry(11, 1, 30.0f, FACTION_ARMY, KNOWLEDGE_FLAG_DEAD);
    deadAlly.alertState = 4;
    other.NoticePlayer(ally);
    other.NoticePlayer(deadAlly);
    other.NoticePlayer(Entry(9, 0, 1.0f));
    other.StoreItem(Item(4, COMBAT_ITEM_MINE, 1.0f));
    record.Merge(other, false);
    EXPECT_EQ(record.GetCategoryAge(15), 0.0f);
    EXPECT_EQ(record.GetCategoryAge(16), KNOWLEDGE_AGE_LIMIT);
    ASSERT_EQ(record.GetPlayers().size(), 1u);
    EXPECT_EQ(record.GetPlayers()[0].GetId(), 9);
    EXPECT_TRUE(record.GetItems().empty());
    record.Merge(other, true);
    EXPECT_TRUE(record.KnowsItem(4));
    EXPECT_EQ(other.GetPlayers().size(), 3u);
}

namespace {

std::vector<uint8_t> Saved(const CKnowledge& record)
{
    CBaseMemoryStreamOut out;
    EXPECT_TRUE(CFileObject::WriteChunk(out, record));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

bool LoadInto(CKnowledge& record, const std::vector<uint8_t>& bytes)
{
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    return CFileObject::ReadChunk(in, record);
}

void Fill(CKnowledge& record)
{
    CKnowledgePlayer a = Entry(8, 0, 1.5f, FACTION_MERCENARIES, 0, 3.0f);
    a.threatScore = 0.25f;
    a.attackScore = 0.5f;
    a.alertState = 11;
    a.pose = SPlayerState(8, CMatVector3(3.0f, 1.0f, -2.0f), CMatVector3(0.0f, 0.0f, 2.0f), 2);
    a.pose.points[0] = CMatVector3(1.0f, 1.0f, 1.0f);
    record.NoticePlayer(a);
    record.NoticePlayer(Entry(9, 1, 7.0f, KNOWLEDGE_NO_FACTION, KNOWLEDGE_FLAG_DEAD));
    CKnowledgeItem mine = Item(4, COMBAT_ITEM_MINE, 1.25f, 8, kOwner, 30.0f);
    mine.position = CMatVector3(-1.0f, 2.0f, 3.0f);
    mine.itemFaction = 0;
    mine.announce = 1;
    record.StoreItem(mine);
    record.StoreItem(Item(5, KNOWLEDGE_NO_ITEM, 0.0f));
    record.SetCategoryAge(0, 1.0f);
    record.SetCategoryAge(24, 2.0f);
    record.AddFallenAlly(3);
}

void ExpectSameEntries(const CKnowledge& a, const CKnowledge& b)
{
    ASSERT_EQ(a.GetPlayers().size(), b.GetPlayers().size());
    for (size_t i = 0; i < a.GetPlayers().size(); ++i) {
        const CKnowledgePlayer& x = a.GetPlayers()[i];
        const CKnowledgePlayer& y = b.GetPlayers()[i];
        EXPECT_EQ(x.observerId, y.observerId);
        EXPECT_EQ(x.threatScore, y.threatScore);
        EXPECT_EQ(x.attackScore, y.attackScore);
        EXPECT_EQ(x.pose.ownerId, y.pose.ownerId);
        EXPECT_EQ(x.pose.position.x, y.pose.position.x);
        EXPECT_EQ(x.pose.position.y, y.pose.position.y);
        EXPECT_EQ(x.pose.position.z, y.pose.position.z);
        EXPECT_EQ(x.pose.stance, y.pose.stance);
        EXPECT_EQ(x.pose.facing.x, y.pose.facing.x);
        EXPECT_EQ(x.pose.facing.z, y.pose.facing.z);
        EXPECT_EQ(x.certainty, y.certainty);
        EXPECT_EQ(x.heardOnly, y.heardOnly);
        EXPECT_EQ(x.age, y.age);
        EXPECT_EQ(x.faction, y.faction);
        EXPECT_EQ(x.alertState, y.alertState);
        EXPECT_EQ(x.flags, y.flags);
    }
    ASSERT_EQ(a.GetItems().size(), b.GetItems().size());
    for (size_t i = 0; i < a.GetItems().size(); ++i) {
        const CKnowledgeItem& x = a.GetItems()[i];
        const CKnowledgeItem& y = b.GetItems()[i];
        EXPECT_EQ(x.observerId, y.observerId);
        EXPECT_EQ(x.itemOwnerId, y.itemOwnerId);
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.itemId, y.itemId);
        EXPECT_EQ(x.position.x, y.position.x);
        EXPECT_EQ(x.position.y, y.position.y);
        EXPECT_EQ(x.position.z, y.position.z);
        EXPECT_EQ(x.age, y.age);
        EXPECT_EQ(x.itemFaction, y.itemFaction);
        EXPECT_EQ(x.announce, y.announce);
        EXPECT_EQ(x.revealValue, y.revealValue);
    }
    for (int32_t i = 0; i < KNOWLEDGE_CATEGORY_COUNT; ++i)
        EXPECT_EQ(a.GetCategoryAge(i), b.GetCategoryAge(i)) << i;
}

// Offsets within a saved record holding Fill's entries.
constexpr size_t kHeader = 6;
constexpr size_t kAgesEnd = kHeader + 4 + 25 * 4;
constexpr size_t kFirstPlayer = kAgesEnd + 4;
constexpr size_t kPlayerChunk = 6 + 68;
constexpr size_t kItemsCount = kFirstPlayer + 2 * kPlayerChunk;
constexpr size_t kFirstItem = kItemsCount + 4;

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

}  // namespace

TEST(KnowledgeChunk, RoundTripKeepsTheEntriesAndDropsFallenAlliesAndBodyPoints)
{
    CKnowledge saved(FACTION_ARMY, kOwner, nullptr);
    Fill(saved);
    const std::vector<uint8_t> bytes = Saved(saved);
    ASSERT_EQ(bytes.size(), kFirstItem + 2 * (6 + 41));
    EXPECT_EQ(bytes[0], 0x77);  // "know", little-endian
    EXPECT_EQ(bytes[kFirstPlayer], 0x70);

    CKnowledge loaded(FACTION_ARMY, kOwner, nullptr);
    ASSERT_TRUE(LoadInto(loaded, bytes));
    ExpectSameEntries(saved, loaded);
    EXPECT_TRUE(loaded.GetFallenAllies().empty());
    EXPECT_EQ(loaded.GetPlayers()[0].pose.points[0].x, 0.0f);
    EXPECT_TRUE(loaded.GetPlayers()[0].pose.freePose);
    // The facing comes back normalised.
    EXPECT_FLOAT_EQ(loaded.GetPlayers()[0].pose.facing.z, 1.0f);
    EXPECT_EQ(Saved(loaded), bytes);

    // Loading appends to what is held.
    ASSERT_TRUE(LoadInto(loaded, bytes));
    EXPECT_EQ(loaded.GetPlayers().size(), 4u);
}

// A facing taken from a heading is unit only to within rounding; the loaded
// record keeps it as it was and saves again to the same bytes, while a long
// facing still comes back normalised.
TEST(KnowledgeChunk, AFacingFromAHeadingSavesAgainToTheSameBytes)
{
    const float headings[] = {0.3f, 1.1f, 2.5f, -2.0f, 0.7853982f, 3.0f, -0.9f, 1.7f};
    for (const float heading : headings) {
        CKnowledge saved(FACTION_ARMY, kOwner, nullptr);
        CKnowledgePlayer seen = Entry(8, 0, 1.5f, FACTION_MERCENARIES, 0, 3.0f);
        seen.pose = SPlayerState(8, CMatVector3(3.0f, 1.0f, -2.0f), CMatVector3(0.0f, 0.0f, 1.0f), 2);
        seen.pose.facing = CMatVector3(std::cos(heading), 0.0f, std::sin(heading));
        saved.NoticePlayer(seen);
        const std::vector<uint8_t> bytes = Saved(saved);
        CKnowledge loaded(FACTION_ARMY, kOwner, nullptr);
        ASSERT_TRUE(LoadInto(loaded, bytes));
        EXPECT_EQ(Saved(loaded), bytes) << heading;
    }
    CKnowledge saved(FACTION_ARMY, kOwner, nullptr);
    CKnowledgePlayer seen = Entry(8, 0, 1.5f, FACTION_MERCENARIES, 0, 3.0f);
    seen.pose.facing = CMatVector3(0.0f, 0.0f, -1.01f);
    saved.NoticePlayer(seen);
    CKnowledge loaded(FACTION_ARMY, kOwner, nullptr);
    ASSERT_TRUE(LoadInto(loaded, Saved(saved)));
    EXPECT_EQ(loaded.GetPlayers()[0].pose.facing.z, -1.0f);
}

TEST(KnowledgeChunk, AgesBeyondTheCategoriesAreReadAndDropped)
{
    CKnowledge saved(FACTION_ARMY, kOwner, nullptr);
    Fill(saved);
    std::vector<uint8_t> bytes = Saved(saved);
    PutU32(bytes, kHeader, 26);
    const uint8_t extra[4] = {0, 0, 0x80, 0x3F};  // 1.0
    bytes.insert(bytes.begin() + kAgesEnd, extra, extra + 4);
    CKnowledge loaded(FACTION_ARMY, kOwner, nullptr);
    ASSERT_TRUE(LoadInto(loaded, bytes));
    ExpectSameEntries(saved, loaded);
}

TEST(KnowledgeChunk, DamagedRecordsAreRefusedWhole)
{
    CKnowledge saved(FACTION_ARMY, kOwner, nullptr);
    Fill(saved);
    const std::vector<uint8_t> good = Saved(saved);
    // Player fields: faction at 56, alert state at 60; item fields: type at 8,
    // faction at 32.
    const size_t playerBody = kFirstPlayer + 6;
    const size_t itemBody = kFirstItem + 6;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"record version", [](auto& b) { b[4] = 2; }},
        {"player tag", [](auto& b) { b[kFirstPlayer] ^= 1; }},
        {"player version", [](auto& b) { b[kFirstPlayer + 4] = 0; }},
        {"item tag", [](auto& b) { b[kFirstItem + 3] ^= 1; }},
        {"item version", [](auto& b) { b[kFirstItem + 4] = 3; }},
        {"item type 13", [&](auto& b) { PutU32(b, itemBody + 8, 13); }},
        {"item type -1", [&](auto& b) { PutU32(b, itemBody + 8, 0xFFFFFFFFu); }},
        {"item faction 7", [&](auto& b) { PutU32(b, itemBody + 32, 7); }},
        {"item faction -1", [&](auto& b) { PutU32(b, itemBody + 32, 0xFFFFFFFFu); }},
        {"alert state 12", [&](auto& b) { PutU32(b, playerBody + 60, 12); }},
        {"alert state -1", [&](auto& b) { PutU32(b, playerBody + 60, 0xFFFFFFFFu); }},
        {"faction 7", [&](auto& b) { PutU32(b, playerBody + 56, 7); }},
        {"faction -1", [&](auto& b) { PutU32(b, playerBody + 56, 0xFFFFFFFFu); }},
        {"age count", [](auto& b) { PutU32(b, kHeader, 0x40000000u); }},
        {"player count", [](auto& b) { PutU32(b, kAgesEnd, 3); }},
        {"item count", [](auto& b) { PutU32(b, kItemsCount, 0xFFFFFFFFu); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        CKnowledge loaded(FACTION_ARMY, kOwner, nullptr);
        Fill(loaded);
        EXPECT_FALSE(LoadInto(loaded, bytes)) << c.name;
        ExpectSameEntries(saved, loaded);
        EXPECT_EQ(loaded.GetFallenAllies().size(), 1u) << c.name;
    }
    for (size_t length = 0; length < good.size(); ++length) {
        const std::vector<uint8_t> bytes(good.begin(), good.begin() + length);
        CKnowledge loaded(FACTION_ARMY, kOwner, nullptr);
        Fill(loaded);
        EXPECT_FALSE(LoadInto(loaded, bytes)) << length;
        ExpectSameEntries(saved, loaded);
    }
}

// The row's own cases: an ally seen dying twice is one fallen ally and ages
// nothing; an ally at alert 7 seen at 0.3 sets the age of category 19 to
// 0.3; the same ally heard only leaves every age as it was.
TEST(KnowledgeNoticePlayer, AnAllySeenDyingTwiceAndAnAlertAllySeenOrHeard)
{
    CKnowledge fallen(FACTION_ARMY, kOwner, nullptr);
    fallen.NoticePlayer(Entry(7, 0, 0.2f, FACTION_ARMY, KNOWLEDGE_FLAG_DYING));
    fallen.NoticePlayer(Entry(7, 0, 0.1f, FACTION_ARMY, KNOWLEDGE_FLAG_DYING));
    EXPECT_EQ(fallen.GetFallenAllies(), std::vector<int32_t>{7});
    EXPECT_TRUE(AllAgesAt(fallen, KNOWLEDGE_AGE_LIMIT));

    CKnowledgePlayer alert = Entry(8, 0, 0.3f, FACTION_ARMY);
    alert.alertState = 7;
    CKnowledge seen(FACTION_ARMY, kOwner, nullptr);
    seen.NoticePlayer(alert);
    EXPECT_FLOAT_EQ(seen.GetCategoryAge(19), 0.3f);
    for (int32_t i = 0; i < KNOWLEDGE_CATEGORY_COUNT; ++i) {
        if (i != 19) {
            EXPECT_EQ(seen.GetCategoryAge(i), KNOWLEDGE_AGE_LIMIT) << i;
        }
    }

    CKnowledgePlayer heard = alert;
    heard.heardOnly = 1;
    CKnowledge heardOnly(FACTION_ARMY, kOwner, nullptr);
    heardOnly.NoticePlayer(heard);
    EXPECT_TRUE(AllAgesAt(heardOnly, KNOWLEDGE_AGE_LIMIT));
    EXPECT_TRUE(heardOnly.GetFallenAllies().empty());
}
