// The rules' interface to the online layer: achievements and the player's
// statistics. The application shell implements it; the world hands it to
// every character, whose statistics report the player's own counted
// events through AddToStatistic.
#pragma once

#include <cstdint>

namespace Logic::Kv {

class CNetwork {
public:
    virtual int32_t UnlockAchievement(int32_t id) = 0;
    // Whether milestone index (0-3) is reached.
    virtual bool IsMilestoneReached(int32_t index) = 0;
    virtual void SetStatisticFloat(int32_t id, float value) = 0;
    virtual void SetStatistic(int32_t id, int32_t value) = 0;
    virtual void AddToStatistic(int32_t id, int32_t delta) = 0;
    virtual float GetStatisticFloat(int32_t id) = 0;
    virtual int32_t GetStatistic(int32_t id) = 0;
    virtual void FlushStatistics() = 0;
    virtual ~CNetwork() = default;
};

}  // namespace Logic::Kv
