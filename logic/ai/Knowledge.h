// Knowledge records of the AI: what a character or a side knows of the
// players and combat items of a level. The combat owns the human side's
// record and reports to it what that side notices. So far the records hold
// the known items and players with their certainty; the AI grows them.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CCombat;
class CWorld;

// What one owner (-1 for a whole side) knows of one combat item.
class CKnowledgeItem {
public:
    CKnowledgeItem(int32_t ownerId, int32_t itemId, float certainty = 100.0f)
        : ownerId(ownerId), itemId(itemId), certainty(certainty)
    {
    }

    int32_t ownerId;
    int32_t itemId;
    float certainty;
};

// What one character (-1 for a whole side) knows of one player: where it was
// last perceived and how surely. Certainty 100 means seen; 0 to 99 noticed
// (heard) only.
class CKnowledgePlayer {
public:
    static constexpr float CERTAINTY_SEEN = 100.0f;

    CKnowledgePlayer(int32_t observedId, int32_t knowingId, float certainty, const CMatVector3& position,
                     int32_t faction)
        : observedId(observedId), knowingId(knowingId), certainty(certainty), position(position), faction(faction)
    {
    }

    bool IsSeen() const { return certainty >= CERTAINTY_SEEN; }

    int32_t observedId;
    int32_t knowingId;
    float certainty;
    CMatVector3 position;  // where the player was last perceived
    int32_t faction;       // of the observed player
    float secondsSinceSeen = 0.0f;
};

class CKnowledge {
public:
    CKnowledge(int32_t faction, int32_t ownerId, CCombat& combat) : faction(faction), ownerId(ownerId), combat(&combat)
    {
    }
    virtual ~CKnowledge() = default;
    CKnowledge(const CKnowledge&) = delete;
    CKnowledge& operator=(const CKnowledge&) = delete;

    // Enters the item, or raises the certainty of an entry already held.
    void NoticeItem(const CKnowledgeItem& entry);
    bool KnowsItem(int32_t itemId) const;
    // Enters the player, or refreshes the entry already held: the newer
    // place and faction, the higher certainty; a sighting restarts its age.
    void NoticePlayer(const CKnowledgePlayer& entry);
    // Null when the player is not known.
    const CKnowledgePlayer* FindPlayer(int32_t observedId) const;
    const std::vector<CKnowledgePlayer>& GetPlayers() const { return players; }

    int32_t GetFaction() const { return faction; }
    int32_t GetOwnerId() const { return ownerId; }
    const std::vector<CKnowledgeItem>& GetItems() const { return items; }

protected:
    int32_t faction;
    int32_t ownerId;
    CCombat* combat;
    std::vector<CKnowledgeItem> items;
    std::vector<CKnowledgePlayer> players;
};

// The human side's knowledge, owned by the combat (owner -1, faction 0).
class CKnowledgeHuman : public CKnowledge {
public:
    CKnowledgeHuman(CCombat& combat, CWorld* world) : CKnowledge(0, -1, combat), world(world) {}

    // Once per combat tick, before the item sweep. Ageing the entries and
    // merging the characters' sensor knowledge come with the perception.
    void Update(float dt, CCombat& combat, bool noEnemyPresent);

    CWorld* GetWorld() const { return world; }

private:
    CWorld* world;
};

}  // namespace Logic::Kv
