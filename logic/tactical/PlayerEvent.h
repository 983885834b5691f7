// A short-lived feedback event of one character (a hit, a wound, a remark,
// experience gained), posted into the character's event queue and handed
// to the presentation a little later through the listener's OnEvent.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/MatVector.h"

#include <cstdint>

namespace Logic::Kv {

class CPlayerEvent : public CBaseSmallValueObject<> {
public:
    // The delay every event of the tactical rules waits before delivery.
    static constexpr float DEFAULT_DELAY = 0.2f;

    CPlayerEvent(int32_t id, float delay) : id(id), delay(delay) {}
    CPlayerEvent(int32_t id, const CMatVector3& position, float delay) : id(id), position(position), delay(delay) {}
    CPlayerEvent(int32_t id, const CMatVector3& position, int32_t valueA, float delay)
        : id(id), position(position), valueA(valueA), delay(delay)
    {
    }
    CPlayerEvent(int32_t id, const CMatVector3& position, int32_t valueA)
        : id(id), position(position), valueA(valueA), delay(DEFAULT_DELAY)
    {
    }
    CPlayerEvent(int32_t id, int32_t valueA) : id(id), valueA(valueA), delay(DEFAULT_DELAY) {}

    int32_t id;
    CMatVector3 position;  // zero unless given
    int32_t valueA = -1;
    int32_t valueB = -1;
    float delay;  // seconds before delivery
};

}  // namespace Logic::Kv
