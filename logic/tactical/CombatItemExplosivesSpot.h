// An explosives spot (type 11): a place in the level where explosives blow
// a blocked passage open. Its polygons stay locked (flag 16) until it
// blows; a timed charge goes off 3.0 s after planting, others wait for the
// detonation request.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>

namespace Logic::Kv {

class CCombatItemExplosivesSpot : public CCombatItem {
public:
    enum : int32_t { STATE_INTACT = 0, STATE_PLANTED = 4, STATE_DETONATED = 5 };
    // Sub-type of a charge with a clock.
    static constexpr int32_t kTimedCharge = 1;
    static constexpr float kTimedDelay = 3.0f;
    static constexpr int32_t kExperienceReward = 100;
    static constexpr int32_t kCounterBlown = 41;
    static constexpr float kStandDistance = 5.5f;

    // Created with the rotation of the level data; the caller enters it
    // (InsertCombatItem) and tells the listeners.
    CCombatItemExplosivesSpot(CCombat& combat, const CMatVector3& position, const Logic::CObject* itemTemplate,
                              int32_t objectNumber, const CMatMatrix33& rotation);

    bool Update(float dt) override;
    int32_t GetObjectNumber() const override { return objectNumber; }
    // 4 from 0 plants (the actor is the planter), 5 from 4 detonates.
    void SetState(int32_t newState, int32_t actorId) override;
    void GetInteractionPoints(std::vector<SInteractionSegment>& segments) const override;
    void SetExplosiveKind(int32_t subType) override { explosiveKind = subType; }

    int32_t GetExplosiveKind() const { return explosiveKind; }
    int32_t GetPlanter() const { return GetItemKind(); }
    float GetTimer() const { return timer; }

private:
    void Detonate();

    int32_t objectNumber;
    int32_t explosiveKind = 0;
    float timer = 0.0f;
};

}  // namespace Logic::Kv
