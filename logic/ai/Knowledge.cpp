#include "logic/ai/Knowledge.h"

#include "base/BaseRandom.h"
#include "logic/ai/AIServices.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/world/WorldCharacter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Logic::Kv {

namespace {

constexpr float kExpirySeconds = 5.0f;
constexpr float kRevealWindow = 0.5f;
constexpr float kOwnerRevealCertainty = 50.0f;
constexpr int32_t kItemTypeCount = 12;
// A cosine and sine in floats square-sum to 1 within a few units of the
// last place.
constexpr float kUnitTolerance = 4.0f * FLT_EPSILON;

// Stored, expiring, revealing; one row per combat item type.
constexpr bool kItemRules[kItemTypeCount][3] = {
    {true, true, true},    // shot impact
    {true, false, false},  // container
    {false, true, false},  // emission
    {false, true, false},  // emission
    {true, true, false},   // smoke plume
    {true, true, false},   // explosion
    {true, true, true},    // grenade
    {true, false, false},  // mine
    {true, true, true},    // missile
    {false, false, false}, // door
    {false, true, false},  // ladder
    {false, true, false},  // explosives spot
};

bool ItemRule(int32_t type, int32_t rule)
{
    return type >= 0 && type < kItemTypeCount && kItemRules[type][rule];
}

void WriteVector(CBaseStreamOut& stream, const CMatVector3& v)
{
    stream.WriteScalar(v.x);
    stream.WriteScalar(v.y);
    stream.WriteScalar(v.z);
}

void ReadVector(CBaseStreamIn& stream, CMatVector3& v)
{
    stream.ReadScalar(v.x);
    stream.ReadScalar(v.y);
    stream.ReadScalar(v.z);
}

}  // namespace

bool AreFactionsAllied(int32_t a, int32_t b)
{
    return a == b || (a == FACTION_MERCENARIES && b == FACTION_MILITIA) ||
           (a == FACTION_MILITIA && b == FACTION_MERCENARIES);
}

bool IsKnowledgeItemStored(int32_t type)
{
    return ItemRule(type, 0);
}

bool IsKnowledgeItemExpiring(int32_t type)
{
    return ItemRule(type, 1);
}

bool IsKnowledgeItemRevealing(int32_t type)
{
    return ItemRule(type, 2);
}

CKnowledgePlayer::CKnowledgePlayer() : CFileObject(KNOWLEDGE_PLAYER_TAG, KNOWLEDGE_PLAYER_VERSION) {}

CKnowledgePlayer::CKnowledgePlayer(int32_t observerId, const CPlayer& player, float certainty)
    : CFileObject(KNOWLEDGE_PLAYER_TAG, KNOWLEDGE_PLAYER_VERSION),
      observerId(observerId),
      pose(player),
      certainty(certainty),
      heardOnly(certainty > KNOWLEDGE_SEEN_CERTAINTY ? 0 : 1),
      age(0.0f),
      faction(player.GetCharacter().GetFaction()),
      alertState(player.GetAlertLevel()),
      flags(player.GetCharacter().GetFlags())
{
}

void CKnowledgePlayer::Assign(const CKnowledgePlayer& other)
{
    observerId = other.observerId;
    threatScore = other.threatScore;
    attackScore = other.attackScore;
    pose = other.pose;
    certainty = other.certainty;
    heardOnly = other.heardOnly;
    age = other.age;
    faction = other.faction;
    alertState = other.alertState;
    flags = other.flags;
}

bool CKnowledgePlayer::Load(CBaseStreamIn& stream, uint16_t version)
{
    if (version != KNOWLEDGE_PLAYER_VERSION || !BaseReadCheckedSpace(stream, kBodySize))
        return false;
    CKnowledgePlayer read;
    int32_t id = -1;
    CMatVector3 position;
    int32_t stance = 0;
    CMatVector3 facing;
    stream.ReadScalar(read.observerId);
    stream.ReadScalar(read.threatScore);
    stream.ReadScalar(read.attackScore);
    stream.ReadScalar(id);
    ReadVector(stream, position);
    stream.ReadScalar(stance);
    ReadVector(stream, facing);
    stream.ReadScalar(read.certainty);
    stream.ReadScalar(read.heardOnly);
    stream.ReadScalar(read.age);
    stream.ReadScalar(read.faction);
    stream.ReadScalar(read.alertState);
    stream.ReadScalar(read.flags);
    // Both index tables of the rules.
    if (read.faction < 0 || read.faction > KNOWLEDGE_NO_FACTION || read.alertState < 0 ||
        read.alertState >= KNOWLEDGE_ALERT_STATE_COUNT)
        return false;
    read.pose = SPlayerState(id, position, facing, stance);
    // A facing made from a heading is unit only to within rounding, and
    // normalising it again would move its last bits: kept as it was, the
    // loaded record saves to the bytes it was read from.
    const float lengthSquared = facing.x * facing.x + facing.y * facing.y + facing.z * facing.z;
    if (std::fabs(lengthSquared - 1.0f) <= kUnitTolerance)
        read.pose.facing = facing;
    Assign(read);
    return true;
}

bool CKnowledgePlayer::Save(CBaseStreamOut& stream) const
{
    stream.WriteScalar(observerId);
    stream.WriteScalar(threatScore);
    stream.WriteScalar(attackScore);
    stream.WriteScalar(pose.ownerId);
    WriteVector(stream, pose.position);
    stream.WriteScalar(pose.stance);
    // The reader takes this vector as the facing.
    WriteVector(stream, pose.facing);
    stream.WriteScalar(certainty);
    stream.WriteScalar(heardOnly);
    stream.WriteScalar(age);
    stream.WriteScalar(faction);
    stream.WriteScalar(alertState);
    stream.WriteScalar(flags);
    return true;
}

CKnowledgeItem::CKnowledgeItem() : CFileObject(KNOWLEDGE_ITEM_TAG, KNOWLEDGE_ITEM_VERSION) {}

CKnowledgeItem::CKnowledgeItem(int32_t observerId, const CCombatItem& item, float revealValue)
    : CFileObject(KNOWLEDGE_ITEM_TAG, KNOWLEDGE_ITEM_VERSION),
      observerId(observerId),
      itemOwnerId(item.GetOwner()),
      type(item.GetType()),
      itemId(item.GetId()),
      position(item.GetPosition()),
      announce(item.concealment > 0.0f ? 1 : 0),
      revealValue(revealValue)
{
    // Items carry no faction of their own: the originator's is theirs.
    if (const CPlayer* owner = item.GetCombat().FindPlayer(item.GetOwner()))
        itemFaction = owner->GetFaction();
}

void CKnowledgeItem::Assign(const CKnowledgeItem& other)
{
    observerId = other.observerId;
    itemOwnerId = other.itemOwnerId;
    type = other.type;
    itemId = other.itemId;
    position = other.position;
    age = other.age;
    itemFaction = other.itemFaction;
    announce = other.announce;
    revealValue = other.revealValue;
}

bool CKnowledgeItem::Load(CBaseStreamIn& stream, uint16_t version)
{
    if (version != KNOWLEDGE_ITEM_VERSION || !BaseReadCheckedSpace(stream, kBodySize))
        return false;
    CKnowledgeItem read;
    stream.ReadScalar(read.observerId);
    stream.ReadScalar(read.itemOwnerId);
    stream.ReadScalar(read.type);
    stream.ReadScalar(read.itemId);
    ReadVector(stream, read.position);
    stream.ReadScalar(read.age);
    stream.ReadScalar(read.itemFaction);
    stream.ReadUInt8(read.announce);
    stream.ReadScalar(read.revealValue);
    // The type indexes the category ages and the per-type rules, the
    // faction the relation table, as a player's does.
    if (read.type < 0 || read.type > KNOWLEDGE_NO_ITEM || read.itemFaction < 0 ||
        read.itemFaction > KNOWLEDGE_NO_FACTION)
        return false;
    Assign(read);
    return true;
}

bool CKnowledgeItem::Save(CBaseStreamOut& stream) const
{
    stream.WriteScalar(observerId);
    stream.WriteScalar(itemOwnerId);
    stream.WriteScalar(type);
    stream.WriteScalar(itemId);
    WriteVector(stream, position);
    stream.WriteScalar(age);
    stream.WriteScalar(itemFaction);
    stream.WriteUInt8(announce);
    stream.WriteScalar(revealValue);
    return true;
}

CKnowledge::CKnowledge(int32_t faction, int32_t ownerId, CCombat* combat)
    : CFileObject(KNOWLEDGE_TAG, KNOWLEDGE_VERSION), faction(faction), ownerId(ownerId), combat(combat)
{
    Reset();
}

void CKnowledge::Reset()
{
    players.clear();
    items.clear();
    fallenAllies.clear();
    std::fill(std::begin(categoryAges), std::end(categoryAges), KNOWLEDGE_AGE_LIMIT);
}

void CKnowledge::LowerCategoryAge(int32_t category, float age)
{
    if (category < 0 || category >= KNOWLEDGE_CATEGORY_COUNT)
        return;
    categoryAges[category] = std::clamp(std::min(categoryAges[category], age), 0.0f, KNOWLEDGE_AGE_LIMIT);
}

int32_t CKnowledge::NoticePlayer(const CKnowledgePlayer& entry)
{
    if (entry.GetId() == ownerId)
        return NOTICE_NEW;
    if (GetFactionRelation(faction, entry.faction) == RELATION_FRIENDLY && !entry.heardOnly) {
        if (entry.IsDown())
            AddFallenAlly(entry.GetId());
        else
            LowerCategoryAge(KNOWLEDGE_CATEGORY_ALERT + entry.alertState, entry.age);
    }
    CKnowledgePlayer* known = FindKnownPlayer(entry.GetId());
    if (known == nullptr) {
        players.push_back(entry);
        return NOTICE_NEW;
    }
    const int32_t result = known->heardOnly != 0 ? NOTICE_KNOWN_HEARD : NOTICE_KNOWN_SEEN;
    const bool knownSeen = known->heardOnly == 0;
    const bool entrySeen = entry.heardOnly == 0;
    const bool replace = (known->heardOnly == entry.heardOnly && known->age > entry.age) ||
                         (knownSeen && !entrySeen && known->age > kExpirySeconds && entry.age < kExpirySeconds) ||
                         (!knownSeen && entrySeen && entry.age < kExpirySeconds) ||
                         ((entry.flags & KNOWLEDGE_FLAG_DEAD) != 0 && (known->flags & KNOWLEDGE_FLAG_DEAD) == 0);
    if (replace) {
        known->Assign(entry);
        known->threatScore = 0.0f;
        known->attackScore = 0.0f;
    }
    return result;
}

bool CKnowledge::StoreItem(const CKnowledgeItem& entry)
{
    for (CKnowledgeItem& known : items) {
        if (known.itemId == entry.itemId) {
            known.Assign(entry);
            return false;
        }
    }
    items.push_back(entry);
    return true;
}

void CKnowledge::NoticeItem(const CKnowledgeItem& entry)
{
    LowerCategoryAge(entry.type, entry.age);
    if (IsKnowledgeItemRevealing(entry.type) && entry.observerId == ownerId && entry.age < kRevealWindow &&
        combat != nullptr) {
        const float draw = float(combat->GetRandom().NextFloat() * 100.0);
        if (entry.revealValue > draw) {
            if (const CPlayer* owner = combat->FindPlayer(entry.itemOwnerId))
                NoticePlayer(CKnowledgePlayer(ownerId, *owner, kOwnerRevealCertainty));
        }
    }
    if (KeepsItem(entry.type))
        StoreItem(entry);
}

bool CKnowledge::KeepsItem(int32_t type) const
{
    return IsKnowledgeItemStored(type);
}

void CKnowledge::Merge(const CKnowledge& other, bool withItems)
{
    for (const CKnowledgePlayer& entry : other.players) {
        if (!AreFactionsAllied(entry.faction, faction))
            NoticePlayer(entry);
        else if ((entry.flags & KNOWLEDGE_FLAG_DEAD) == 0)
            LowerCategoryAge(KNOWLEDGE_CATEGORY_ALERT + entry.alertState, 0.0f);
    }
    if (withItems) {
        for (const CKnowledgeItem& entry : other.items)
            NoticeItem(entry);
    }
}

void CKnowledge::Update(float dt)
{
    for (float& age : categoryAges)
        age = std::min(KNOWLEDGE_AGE_LIMIT, age + dt);
    for (CKnowledgePlayer& entry : players)
        entry.age += dt;
    size_t i = 0;
    while (i < items.size()) {
        CKnowledgeItem& entry = items[i];
        entry.age += dt;
        if (entry.age > kExpirySeconds && IsKnowledgeItemExpiring(entry.type)) {
            // The last entry takes its place and is aged in turn.
            if (i + 1 != items.size())
                entry = items.back();
            items.pop_back();
            continue;
        }
        ++i;
    }
}

bool CKnowledge::AddFallenAlly(int32_t characterId)
{
    if (std::find(fallenAllies.begin(), fallenAllies.end(), characterId) != fallenAllies.end())
        return false;
    fallenAllies.push_back(characterId);
    return true;
}

bool CKnowledge::AddFallenAllies(const CKnowledge& other)
{
    bool added = false;
    for (const int32_t id : other.fallenAllies)
        added = AddFallenAlly(id) || added;
    if (added)
        categoryAges[KNOWLEDGE_CATEGORY_FALLEN] = 0.0f;
    return added;
}

void CKnowledge::TakeYoungerAges(const CKnowledge& other)
{
    for (int32_t i = 0; i < KNOWLEDGE_CATEGORY_COUNT; ++i)
        categoryAges[i] = std::min(categoryAges[i], other.categoryAges[i]);
}

CKnowledgePlayer* CKnowledge::FindKnownPlayer(int32_t characterId)
{
    for (CKnowledgePlayer& entry : players) {
        if (entry.GetId() == characterId)
            return &entry;
    }
    return nullptr;
}

const CKnowledgePlayer* CKnowledge::FindKnownPlayer(int32_t characterId) const
{
    return const_cast<CKnowledge*>(this)->FindKnownPlayer(characterId);
}

bool CKnowledge::KnowsItem(int32_t itemId) const
{
    return std::any_of(items.begin(), items.end(), [&](const CKnowledgeItem& e) { return e.itemId == itemId; });
}

void CKnowledge::CollectKnownMines(std::vector<CCombatItem*>& out) const
{
    if (combat == nullptr)
        return;
    for (const CKnowledgeItem& entry : items) {
        if (entry.type != COMBAT_ITEM_MINE || entry.itemId < 0)
            continue;
        if (CCombatItem* item = combat->FindCombatItem(entry.itemId))
            out.push_back(item);
    }
}

bool CKnowledge::Load(CBaseStreamIn& stream, uint16_t version)
{
    if (version != KNOWLEDGE_VERSION)
        return false;
    float ages[KNOWLEDGE_CATEGORY_COUNT];
    std::copy(std::begin(categoryAges), std::end(categoryAges), ages);
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, sizeof(float)))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        float age = 0.0f;
        stream.ReadScalar(age);
        // Only 25 categories exist; later ones are dropped.
        if (i < uint32_t(KNOWLEDGE_CATEGORY_COUNT))
            ages[i] = age < 0.0f ? 0.0f : age <= KNOWLEDGE_AGE_LIMIT ? age : KNOWLEDGE_AGE_LIMIT;  // NaN too
    }
    std::vector<CKnowledgePlayer> readPlayers;
    if (!BaseReadCheckedCount(stream, count, 6 + CKnowledgePlayer::kBodySize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        CKnowledgePlayer entry;
        if (!ReadChunk(stream, entry))
            return false;
        readPlayers.push_back(entry);
    }
    std::vector<CKnowledgeItem> readItems;
    if (!BaseReadCheckedCount(stream, count, 6 + CKnowledgeItem::kBodySize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        CKnowledgeItem entry;
        if (!ReadChunk(stream, entry))
            return false;
        readItems.push_back(entry);
    }
    std::copy(std::begin(ages), std::end(ages), categoryAges);
    players.insert(players.end(), readPlayers.begin(), readPlayers.end());
    items.insert(items.end(), readItems.begin(), readItems.end());
    return true;
}

bool CKnowledge::Save(CBaseStreamOut& stream) const
{
    stream.WriteScalar(uint32_t(KNOWLEDGE_CATEGORY_COUNT));
    for (const float age : categoryAges)
        stream.WriteScalar(age);
    stream.WriteScalar(uint32_t(players.size()));
    for (const CKnowledgePlayer& entry : players)
        WriteChunk(stream, entry);
    stream.WriteScalar(uint32_t(items.size()));
    for (const CKnowledgeItem& entry : items)
        WriteChunk(stream, entry);
    return true;
}

}  // namespace Logic::Kv
