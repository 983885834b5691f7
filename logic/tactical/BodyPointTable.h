// Where a character's body points lie by stance when no animated body says
// otherwise: a height above the feet and a forward offset along the facing.
// Header only, so that the AI's body sample points read the same table.
#pragma once

#include <cstdint>

namespace Logic::Kv {

struct SBodyPointOffset {
    float forward;
    float height;
};

constexpr int32_t BODY_POINT_KINDS = 13;
constexpr int32_t BODY_POINT_STANCES = 4;

// By kind, then stance (prone, ducked, standing, aiming).
inline constexpr SBodyPointOffset kBodyPointTable[BODY_POINT_KINDS][BODY_POINT_STANCES] = {
    {{8.5f, 2.0f}, {0.0f, 12.0f}, {0.0f, 17.0f}, {0.0f, 17.0f}},
    {{8.5f, 2.0f}, {0.0f, 12.0f}, {0.0f, 17.0f}, {0.0f, 17.0f}},
    {{3.5f, 2.0f}, {0.0f, 9.0f}, {0.0f, 12.0f}, {0.0f, 12.0f}},
    {{1.0f, 2.0f}, {0.0f, 7.5f}, {0.0f, 10.0f}, {0.0f, 10.0f}},
    {{1.0f, 2.0f}, {0.0f, 7.5f}, {0.0f, 10.0f}, {0.0f, 10.0f}},
    {{1.0f, 2.0f}, {0.0f, 7.5f}, {0.0f, 10.0f}, {0.0f, 10.0f}},
    {{-1.5f, 2.0f}, {0.0f, 6.0f}, {0.0f, 8.0f}, {0.0f, 8.0f}},
    {{-6.0f, 2.0f}, {0.0f, 3.0f}, {0.0f, 3.0f}, {0.0f, 3.0f}},
    {{-6.0f, 2.0f}, {0.0f, 3.0f}, {0.0f, 3.0f}, {0.0f, 3.0f}},
    {{5.0f, 2.5f}, {3.0f, 11.6f}, {3.0f, 12.2f}, {3.0f, 15.3f}},
    {{6.7f, 8.5f}, {7.8f, 9.0f}, {7.2f, 12.5f}, {7.2f, 12.5f}},
    {{8.7f, 8.5f}, {4.5f, 18.0f}, {4.2f, 23.0f}, {4.2f, 23.0f}},
    {{0.0f, 4.0f}, {0.0f, 7.5f}, {0.0f, 14.0f}, {0.0f, 14.0f}},
};

// Null for a kind or stance outside the table.
inline const SBodyPointOffset* FindBodyPointOffset(int32_t kind, int32_t stance)
{
    if (kind < 0 || kind >= BODY_POINT_KINDS || stance < 0 || stance >= BODY_POINT_STANCES)
        return nullptr;
    return &kBodyPointTable[kind][stance];
}

}  // namespace Logic::Kv
