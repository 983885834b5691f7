// A planted mine (type 7): it arms once no character of its planter's side
// is within 20.0 and then blows under the first character near it that is
// not allied with that side and not disarming it. Hidden from the
// presentation until the human side notices it.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>

namespace Logic::Kv {

class CCombatItemMine : public CCombatItem {
public:
    static constexpr float kTriggerRadius = 20.0f;
    // The explosion happens this high above the mine.
    static constexpr float kBlastHeight = 3.0f;
    // Disarming: the action type that keeps its character from setting the
    // mine off.
    static constexpr int32_t kDisarmActionType = 15;

    // The mine lies 1.0 above the ground under the position.
    static CCombatItemMine* Create(CCombat& combat, int32_t faction, int32_t owner, int32_t definitionId,
                                   const CMatVector3& position);

    bool Update(float dt) override;
    int32_t GetDifficulty() const override;
    bool IsArmed() const { return armed; }
    // As the sector's setting brings a mine back (a savegame keeps neither
    // its planter nor whether it is armed): nobody's, and unarmed until no
    // character of its side is near.
    void Restart();

private:
    CCombatItemMine(CCombat& combat, int32_t faction, int32_t owner, int32_t definitionId,
                    const CMatVector3& position);

    bool armed = false;
};

}  // namespace Logic::Kv
