// A rocket in flight (type 8): it speeds up to its full step, casts a ray
// ahead as far as it moves and explodes at what it hits. It moves by its
// step per sixtieth of a second, so its flight does not depend on the tick
// rate. Without a hit it vanishes after 10.0 s. Keeps the level in combat
// while it exists.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>

namespace Logic::Kv {

class CCombatItemMissile : public CCombatItem {
public:
    // Units per sixtieth of a second at full speed, and its growth per
    // second.
    static constexpr float kFullStep = 100.0f;
    static constexpr float kStepGrowth = 25.0f;
    static constexpr float kBlastRadius = 60.0f;

    // Faces from the start toward the target (with the world up vector).
    static CCombatItemMissile* Create(CCombat& combat, int32_t value, int32_t owner, int32_t damage,
                                      const CMatVector3& start, const CMatVector3& target);

    bool Update(float dt) override;

    int32_t GetDamage() const { return damage; }
    float GetStepLength() const { return stepLength; }
    // Where it flies: the transform's forward row.
    CMatVector3 GetDirection() const;

private:
    CCombatItemMissile(CCombat& combat, int32_t value, int32_t owner, int32_t damage, const CMatVector3& start,
                       const CMatVector3& target);

    int32_t damage;
    float stepLength = 0.0f;
};

}  // namespace Logic::Kv
