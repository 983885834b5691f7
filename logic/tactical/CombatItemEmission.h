// One puff of a smoke plume (type 2 for smoke, 3 for gas), living 10.0 s.
// Smoke carries a physics sphere of the smoke group, which collides with
// nothing; gas exposes every living character within its radius about
// twice a second.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>

namespace Logic::Kv {

enum ESmokeKind : int32_t { SMOKE_KIND_SMOKE = 0, SMOKE_KIND_GAS = 1 };

class CCombatItemEmission : public CCombatItem {
public:
    static constexpr float kGasInterval = 0.5f;
    static constexpr float kGasSeconds = 3.0f;
    // Below 0 the gas works at the emission's first update.
    static constexpr float kInitialGasTimer = -1.0f;

    // The type follows the smoke kind (any kind but gas makes smoke).
    static CCombatItemEmission* Create(CCombat& combat, int32_t smokeKind, int32_t value, int32_t owner,
                                       const CMatVector3& position, float radius);

    bool Update(float dt) override;

    int32_t GetSmokeKind() const { return smokeKind; }
    float GetRadius() const { return radius; }
    float GetGasTimer() const { return gasTimer; }

private:
    CCombatItemEmission(CCombat& combat, int32_t smokeKind, int32_t value, int32_t owner, const CMatVector3& position,
                        float radius);
    void ApplyGas();

    float radius;
    float gasTimer = kInitialGasTimer;
    int32_t smokeKind;
};

}  // namespace Logic::Kv
