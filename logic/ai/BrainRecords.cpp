#include "logic/ai/BrainRecords.h"

#include "base/BaseStream.h"

#include <bit>

namespace Logic::Kv {

void WriteBrainBehaviour(CBaseStreamOut& stream, const SBrainBehaviour& behaviour)
{
    stream.WriteScalar(behaviour.role);
    stream.WriteScalar(behaviour.secondValue);
    stream.WriteScalar(behaviour.areaId);
    stream.WriteScalar(uint32_t(behaviour.points.size()));
    for (const CMatVector3& point : behaviour.points) {
        stream.WriteScalar(point.x);
        stream.WriteScalar(point.y);
        stream.WriteScalar(point.z);
    }
}

bool ReadBrainBehaviour(CBaseStreamIn& stream, SBrainBehaviour& behaviour)
{
    int32_t role = 0;
    int32_t secondValue = 0;
    int32_t areaId = 0;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, role) || !BaseReadChecked(stream, secondValue) ||
        !BaseReadChecked(stream, areaId) || !BaseReadCheckedCount(stream, count, 3 * sizeof(float)))
        return false;
    // The role picks the brain kind.
    if (role < 0 || role > BRAIN_ROLE_NONE)
        return false;
    std::vector<CMatVector3> points(count);
    for (CMatVector3& point : points) {
        stream.ReadScalar(point.x);
        stream.ReadScalar(point.y);
        stream.ReadScalar(point.z);
    }
    behaviour.role = role;
    behaviour.secondValue = secondValue;
    behaviour.areaId = areaId;
    behaviour.points.insert(behaviour.points.end(), points.begin(), points.end());
    return true;
}

void WriteBrainBehaviourTarget(CBaseStreamOut& stream, const SBrainBehaviourTarget& target)
{
    stream.WriteScalar(target.placeKind);
    stream.WriteScalar(target.position.x);
    stream.WriteScalar(target.position.y);
    stream.WriteScalar(target.position.z);
    stream.WriteScalar(std::bit_cast<uint32_t>(target.facing));
}

bool ReadBrainBehaviourTarget(CBaseStreamIn& stream, SBrainBehaviourTarget& target)
{
    if (!BaseReadCheckedSpace(stream, 5 * 4))
        return false;
    int32_t placeKind = 0;
    CMatVector3 position;
    uint32_t facing = 0;
    stream.ReadScalar(placeKind);
    stream.ReadScalar(position.x);
    stream.ReadScalar(position.y);
    stream.ReadScalar(position.z);
    stream.ReadScalar(facing);
    if (placeKind < 0 || placeKind >= BRAIN_PLACE_KIND_COUNT)
        return false;
    target.placeKind = placeKind;
    target.position = position;
    target.facing = std::bit_cast<float>(facing);
    return true;
}

}  // namespace Logic::Kv
