#include "logic/level/LogicObject.h"

#include "logic/level/LogicRead.h"

#include <cmath>

namespace Logic {

bool CObject::Read(CBaseStreamIn& stream)
{
    uint8_t recordVersion = 0;
    if (!BaseReadChecked(stream, recordVersion))
        return false;
    if (recordVersion < kFullRecordVersion)
        return true;
    uint8_t volumeByte = 0;
    if (!BaseReadChecked(stream, id) || !BaseReadCheckedString(stream, label) || !BaseReadChecked(stream, volumeByte) ||
        !LogicReadVector(stream, position) || !LogicReadVector(stream, rotation.row0) ||
        !LogicReadVector(stream, rotation.row1) || !LogicReadVector(stream, rotation.row2) ||
        !LogicReadVector(stream, extents) || !BaseReadCheckedString(stream, name) || !BaseReadChecked(stream, category) ||
        !BaseReadChecked(stream, kind) || !BaseReadChecked(stream, value))
        return false;
    volume = volumeByte;
    for (std::vector<uint32_t>& list : idLists) {
        uint16_t count = 0;
        if (!BaseReadCheckedCount(stream, count, 4))
            return false;
        list.resize(count);
        for (uint32_t& entry : list)
            stream.ReadScalar(entry);
    }
    return true;
}

bool CObject::Contains(const CMatVector3& point) const
{
    if (volume == kVolumeSphere)
        return position.Distance(point) < extents.x;
    if (volume != kVolumeBox)
        return false;
    // The rows may carry one uniform scale: dividing by the first row's
    // squared length undoes it.
    const CMatVector3 offset(point.x - position.x, point.y - position.y, point.z - position.z);
    const CMatVector3 local = rotation.InverseTransformVector(offset);
    return local.x >= 0.0f && local.x <= 2.0f * extents.x && local.y >= 0.0f && local.y <= 2.0f * extents.y &&
           local.z >= 0.0f && local.z <= 2.0f * extents.z;
}

float CObject::GetYaw() const
{
    // Near straight up or down the second row carries no heading.
    if (std::fabs(rotation.row1.x) > 0.999f)
        return std::atan2(rotation.row0.z, rotation.row2.z);
    return std::atan2(-rotation.row2.x, rotation.row0.x);
}

bool CObject::GetNavAreaBox(CMatVector3& corner, float& yaw, CMatVector3& halfExtents) const
{
    corner = position;
    yaw = GetYaw();
    halfExtents = extents;
    return volume == kVolumeBox;
}

}  // namespace Logic
