// Knowledge records: what one character, or one side, knows of the other
// characters and of the combat items of a tactical level. Every character
// owns a plain record that its perception fills; the combat owns the human
// side's shared record and every AI control one of its own.
//
// The records call into the combat (its reports, items, generator, rays and
// paths) and the combat owns the human side's record, so these sources are
// built into the tactical rules' library although they live with the AI.
#pragma once

#include "base/BaseSmallObject.h"
#include "logic/tactical/PlayerState.h"
#include "logic/world/FileObject.h"
#include "math/MatVector.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CCombat;
class CCombatItem;
class CPlayer;

// Categories of the record's ages: 0-11 per combat item type, 12-23 per
// alert state of an allied character, 24 the last new fallen ally.
constexpr int32_t KNOWLEDGE_CATEGORY_COUNT = 25;
constexpr int32_t KNOWLEDGE_CATEGORY_ALERT = 12;
constexpr int32_t KNOWLEDGE_CATEGORY_FALLEN = 24;
constexpr float KNOWLEDGE_AGE_LIMIT = 36000.0f;
// Above this certainty a character counts as seen.
constexpr float KNOWLEDGE_SEEN_CERTAINTY = 99.0f;
// The item type that stands for no item.
constexpr int32_t KNOWLEDGE_NO_ITEM = 12;
constexpr int32_t KNOWLEDGE_ALERT_STATE_COUNT = 12;
constexpr int32_t KNOWLEDGE_NO_FACTION = 6;
// Health-state bits of the known character.
constexpr uint32_t KNOWLEDGE_FLAG_DYING = 0x2;
constexpr uint32_t KNOWLEDGE_FLAG_DEAD = 0x4;

// Equal factions, or the mercenaries and their militia.
bool AreFactionsAllied(int32_t a, int32_t b);

// Per combat item type (0-11): kept in the item list, forgotten 5 s after the
// notice, may reveal its owner when noticed.
bool IsKnowledgeItemStored(int32_t type);
bool IsKnowledgeItemExpiring(int32_t type);
bool IsKnowledgeItemRevealing(int32_t type);

// One observation of a character.
class CKnowledgePlayer : public CFileObject {
public:
    // Thirteen fields of four bytes, the position and facing three each.
    static constexpr uint32_t kBodySize = 68;

    // The empty entry.
    CKnowledgePlayer();
    // An observation of a live character, made now.
    CKnowledgePlayer(int32_t observerId, const CPlayer& player, float certainty);
    CKnowledgePlayer(const CKnowledgePlayer&) = default;
    CKnowledgePlayer& operator=(const CKnowledgePlayer&) = default;

    // Every field but the chunk header.
    void Assign(const CKnowledgePlayer& other);

    // The body points are not stored; the facing is.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    int32_t GetId() const { return pose.ownerId; }
    bool IsSeen() const { return heardOnly == 0; }
    bool IsDown() const { return (flags & (KNOWLEDGE_FLAG_DYING | KNOWLEDGE_FLAG_DEAD)) != 0; }

    int32_t observerId = -1;
    float threatScore = 0.0f;
    float attackScore = 0.0f;
    SPlayerState pose;
    float certainty = 0.0f;
    int32_t heardOnly = 1;
    float age = 1000.0f;
    int32_t faction = KNOWLEDGE_NO_FACTION;
    int32_t alertState = 0;
    uint32_t flags = 0;
};

// One notice of a combat item.
class CKnowledgeItem : public CFileObject, public CBaseSmallValueObject<> {
public:
    static constexpr uint32_t kBodySize = 41;

    // The empty entry.
    CKnowledgeItem();
    // A notice of the item made now; the reveal value is the chance in
    // percent that it gives its owner away.
    CKnowledgeItem(int32_t observerId, const CCombatItem& item, float revealValue = 0.0f);
    CKnowledgeItem(const CKnowledgeItem&) = default;
    CKnowledgeItem& operator=(const CKnowledgeItem&) = default;

    void Assign(const CKnowledgeItem& other);

    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    int32_t observerId = -1;
    int32_t itemOwnerId = -1;
    int32_t type = KNOWLEDGE_NO_ITEM;
    int32_t itemId = -1;
    CMatVector3 position;
    float age = 0.0f;
    int32_t itemFaction = KNOWLEDGE_NO_FACTION;
    uint8_t announce = 0;
    float revealValue = 0.0f;
};

class CKnowledge : public CBaseSmallValueObject<>, public CFileObject {
public:
    // What NoticePlayer answers: the character was known as seen, known only
    // as heard, or is new to the record (also for the owner itself).
    enum : int32_t { NOTICE_KNOWN_SEEN = 0, NOTICE_KNOWN_HEARD = 1, NOTICE_NEW = 2 };

    CKnowledge(int32_t faction, int32_t ownerId, CCombat* combat);
    CKnowledge(const CKnowledge&) = delete;
    CKnowledge& operator=(const CKnowledge&) = delete;

    // A stream that ends early, or holds a foreign tag or version, an item
    // type, alert state or faction outside its table, leaves the record as
    // it was. Loaded entries join those already held; the fallen allies
    // are not stored.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;
    virtual int32_t NoticePlayer(const CKnowledgePlayer& entry);
    // True when the item was new to the record.
    virtual bool StoreItem(const CKnowledgeItem& entry);

    void Reset();
    void NoticeItem(const CKnowledgeItem& entry);
    // The other record stays as it is.
    void Merge(const CKnowledge& other, bool withItems);
    void Update(float dt);
    bool AddFallenAlly(int32_t characterId);
    // True when one of the other record's fallen allies was new.
    bool AddFallenAllies(const CKnowledge& other);
    void TakeYoungerAges(const CKnowledge& other);

    CKnowledgePlayer* FindKnownPlayer(int32_t characterId);
    const CKnowledgePlayer* FindKnownPlayer(int32_t characterId) const;
    bool KnowsItem(int32_t itemId) const;
    // The known mines that still exist, appended (item ids start at 0; the
    // empty entry has -1).
    void CollectKnownMines(std::vector<CCombatItem*>& out) const;

    int32_t GetFaction() const { return faction; }
    int32_t GetOwnerId() const { return ownerId; }
    CCombat* GetCombat() const { return combat; }
    float GetCategoryAge(int32_t category) const { return categoryAges[category]; }
    void SetCategoryAge(int32_t category, float age) { categoryAges[category] = age; }
    const std::vector<CKnowledgePlayer>& GetPlayers() const { return players; }
    std::vector<CKnowledgePlayer>& GetPlayers() { return players; }
    const std::vector<CKnowledgeItem>& GetItems() const { return items; }
    const std::vector<int32_t>& GetFallenAllies() const { return fallenAllies; }

protected:
    // Whether a noticed item of the type is kept in the record: the per-type
    // rule, which a record may widen.
    virtual bool KeepsItem(int32_t type) const;
    void LowerCategoryAge(int32_t category, float age);

    int32_t faction;
    int32_t ownerId;
    CCombat* combat;
    float categoryAges[KNOWLEDGE_CATEGORY_COUNT];
    std::vector<CKnowledgePlayer> players;
    std::vector<CKnowledgeItem> items;
    std::vector<int32_t> fallenAllies;
};

}  // namespace Logic::Kv
