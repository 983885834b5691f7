#include "logic/tactical/PlayerState.h"

namespace Logic::Kv {
namespace {

struct SOffset {
    float forward;
    float height;
};

// By kind, then stance (prone, ducked, standing, aiming).
constexpr SOffset kStanceTable[SPlayerState::POINT_COUNT][SPlayerState::STANCE_COUNT] = {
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

}  // namespace

SPlayerState::SPlayerState(int32_t ownerId, const CMatVector3& position, const CMatVector3& facing, int32_t stance)
    : ownerId(ownerId), position(position), stance(stance), facing(facing.GetNormalized())
{
}

CMatVector3 SPlayerState::GetBodyPoint(int32_t kind, bool withForwardOffset) const
{
    if (kind == POINT_THROW_RELEASE) {
        CMatVector3 toTarget;
        aimTarget.Subtract(position, toTarget);
        kind = toTarget.Length() < 100.0f ? 10 : 11;
    }
    if (kind < 0 || kind >= POINT_COUNT || stance < 0 || stance >= STANCE_COUNT)
        return position;
    const SOffset& offset = kStanceTable[kind][stance];
    CMatVector3 point;
    if (freePose || kind >= POINT_EYE)
        point = CMatVector3(position.x, position.y + offset.height, position.z);
    else
        point = points[kind];
    if (withForwardOffset) {
        point.x += facing.x * offset.forward;
        point.y += facing.y * offset.forward;
        point.z += facing.z * offset.forward;
    }
    return point;
}

}  // namespace Logic::Kv
