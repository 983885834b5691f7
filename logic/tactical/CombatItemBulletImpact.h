// The mark a bullet leaves where it hits (type 0): the surface and its
// normal for the presentation, and a noise the characters around hear (a
// quarter as loud from a silenced weapon). Stays 1.0 s.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>

namespace Logic::Kv {

class CCombatItemBulletImpact : public CCombatItem {
public:
    static constexpr int32_t kNoiseKind = 0;
    static constexpr float kNoise = 1.0f;
    static constexpr float kSilencedNoise = 0.25f;

    static CCombatItemBulletImpact* Create(CCombat& combat, int32_t value, int32_t owner, bool silenced,
                                           const CMatVector3& position, int32_t surface, const CMatVector3& normal);

    bool Update(float dt) override;

    int32_t GetSurface() const { return GetItemKind(); }
    const CMatVector3& GetNormal() const { return GetKindVector(); }

private:
    CCombatItemBulletImpact(CCombat& combat, int32_t value, int32_t owner, bool silenced, const CMatVector3& position,
                            int32_t surface, const CMatVector3& normal);
};

}  // namespace Logic::Kv
