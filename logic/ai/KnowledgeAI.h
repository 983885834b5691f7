// What one AI character knows. Its control refreshes the record every tick
// from the character's own observations and from allies standing near,
// scores every known enemy and asks it for targets, threats and exposure.
#pragma once

#include "logic/ai/Knowledge.h"
#include "logic/tactical/Combat.h"

#include <vector>

namespace Logic::Kv {

class CKnowledgeAI;

// Where an AI record finds the record of an allied AI character: the army
// controller answers by character id, null when the ally has no AI control.
class IAllyKnowledgeSource {
public:
    virtual CKnowledgeAI* FindAllyKnowledge(int32_t characterId) = 0;

protected:
    ~IAllyKnowledgeSource() = default;
};

class CKnowledgeAI : public CKnowledge {
public:
    // Allies share what they know only while nearer than this.
    static constexpr float kShareDistance = 75.0f;
    static constexpr float kGrenadeThreatAge = 3.0f;
    static constexpr float kGrenadeThreatDistance = 60.0f;
    static constexpr float kExposureAge = 3.0f;
    static constexpr float kExposureDistance = 150.0f;

    // Faction and owner id are the character's.
    CKnowledgeAI(CCombat& combat, CPlayer& player);

    // Reports the character's own new sightings to the combat.
    int32_t NoticePlayer(const CKnowledgePlayer& entry) override;

    // Takes the character's own record (and resets it) and the player
    // entries of allies near enough; items are never shared.
    void MergeOwnObservations(CKnowledge& own, IAllyKnowledgeSource* allies);
    // Recently and surely seen characters get their live pose again.
    void RefreshSeenPoses(CCombat& combat);
    void ComputeThreatScores();
    void ComputeAttackScores();

    // Entries neither dying nor dead that pass the filter, younger than the
    // age and nearer than the distance, appended in list order.
    void CollectKnownPlayers(std::vector<const CKnowledgePlayer*>& out, const CMatVector3& from, float maxAge,
                             float maxDistance, const SPlayerFilter& filter) const;
    // The candidate with the shortest path from the character; null when
    // none.
    const CKnowledgePlayer* FindNearestKnownPlayer(float maxAge, float maxDistance,
                                                   const SPlayerFilter& filter) const;
    const CKnowledgeItem* FindThreateningGrenade() const;
    bool IsExposedToKnownEnemy() const;
    const CKnowledgePlayer* GetMostThreatening() const;
    const CKnowledgePlayer* GetMostRecent() const;

    CPlayer& GetPlayer() const { return *player; }

private:
    CPlayer* player;
};

}  // namespace Logic::Kv
