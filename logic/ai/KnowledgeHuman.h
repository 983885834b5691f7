// The human side's shared knowledge, owned by the combat (faction 0, owner
// -1): every tick it gathers what the side's characters observed, forgets
// with age, reveals everyone left once no hostile lives, and reports new
// sightings, noticed items and lost contacts.
#pragma once

#include "logic/ai/Knowledge.h"

namespace Logic::Kv {

class CWorld;

class CKnowledgeHuman : public CKnowledge {
public:
    static constexpr float kLostContactAge = 10.0f;

    CKnowledgeHuman(CCombat& combat, CWorld* world);

    // A new character, or one known only as heard that is now seen, is
    // reported to the combat.
    int32_t NoticePlayer(const CKnowledgePlayer& entry) override;
    // A new item that announces itself is reported to the combat.
    bool StoreItem(const CKnowledgeItem& entry) override;

    // Once per tick, after the combat's grids and before its characters.
    void UpdateSide(float dt, CCombat& combat, bool revealAll);

    CWorld* GetWorld() const { return world; }

protected:
    // Doors too: the doors the player knows are kept with the level's
    // setting and come back known on the next visit.
    bool KeepsItem(int32_t type) const override;

private:
    CWorld* world;
};

}  // namespace Logic::Kv
