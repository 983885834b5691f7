#include "logic/tactical/PlayerState.h"

#include "logic/tactical/BodyPointTable.h"
#include "logic/tactical/Player.h"
#include "math/MatScalar.h"

#include <cmath>

namespace Logic::Kv {

SPlayerState::SPlayerState(int32_t ownerId, const CMatVector3& position, const CMatVector3& facing, int32_t stance)
    : ownerId(ownerId), position(position), stance(stance), facing(facing.GetNormalized())
{
}

SPlayerState::SPlayerState(const CPlayer& player)
    : ownerId(player.GetId()),
      position(player.GetGroundPosition()),
      stance(player.GetStance()),
      facing(std::cos(player.GetAngle()), 0.0f, std::sin(player.GetAngle())),
      freePose(false)
{
    const SBodySamplePoints& body = player.GetBodySamplePoints();
    for (int32_t kind = 0; kind < TRACKED_POINT_COUNT; ++kind)
        points[kind] = body.points[kind];
}

void SPlayerState::SetPosition(const CMatVector3& value)
{
    position = value;
    DeriveFacing();
}

void SPlayerState::SetAimTarget(const CMatVector3& value)
{
    aimTarget = value;
    DeriveFacing();
}

void SPlayerState::DeriveFacing()
{
    freePose = true;
    CMatVector3 toTarget;
    aimTarget.Subtract(position, toTarget);
    toTarget.y = 0.0f;
    facing = toTarget.Length() > 1.1920929e-7f ? toTarget.GetNormalized() : toTarget;
    heading = std::atan2(facing.z, facing.x);
}

CMatVector3 SPlayerState::GetBodyPoint(int32_t kind, bool withForwardOffset) const
{
    if (kind == POINT_THROW_RELEASE) {
        CMatVector3 toTarget;
        aimTarget.Subtract(position, toTarget);
        kind = toTarget.Length() < 100.0f ? 10 : 11;
    }
    if (kind < 0 || kind >= POINT_COUNT)
        return position;
    const SBodyPointOffset* offset = FindBodyPointOffset(kind, stance);
    if (offset == nullptr)
        return freePose || kind >= POINT_EYE ? position : points[kind];
    CMatVector3 point;
    if (freePose || kind >= POINT_EYE)
        point = CMatVector3(position.x, position.y + offset->height, position.z);
    else
        point = points[kind];
    if (withForwardOffset) {
        point.x += facing.x * offset->forward;
        point.y += facing.y * offset->forward;
        point.z += facing.z * offset->forward;
    }
    return point;
}

void SPlayerState::CollectBodyPoints(int32_t set, std::vector<CMatVector3>& out) const
{
    int32_t first = 0;
    int32_t last = -1;
    switch (set) {
    case SET_HEAD: first = 0, last = 1; break;
    case SET_TORSO: first = 2, last = 6; break;
    case SET_LEFT_LEG: first = last = 7; break;
    case SET_RIGHT_LEG: first = last = 8; break;
    case SET_WHOLE_BODY: first = 0, last = 8; break;
    default: break;
    }
    for (int32_t kind = first; kind <= last; ++kind)
        out.push_back(GetBodyPoint(kind, false));
}

}  // namespace Logic::Kv
