#include "logic/level/LogicObject.h"

#include "logic/level/LogicRead.h"

#include <cmath>
#include <limits>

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

bool CObject::IsPlaced() const
{
    constexpr double kLargest = double(std::numeric_limits<float>::max());
    const CMatVector3* rows[3] = {&rotation.row0, &rotation.row1, &rotation.row2};
    const double size[3] = {2.0 * std::fabs(double(extents.x)), 2.0 * std::fabs(double(extents.y)),
                            2.0 * std::fabs(double(extents.z))};
    auto squared = [](const CMatVector3& v) {
        return double(v.x) * double(v.x) + double(v.y) * double(v.y) + double(v.z) * double(v.z);
    };
    // NaN fails every comparison: !(x <= kLargest) refuses it with infinity.
    if (!(squared(extents) <= kLargest))
        return false;
    for (const CMatVector3* row : rows) {
        if (!(squared(*row) <= kLargest))
            return false;
    }
    // Each coordinate of position + R x v for any |v| up to twice the
    // extents stays within the bound of its terms' sizes.
    const double reach[3] = {
        std::fabs(double(position.x)) + std::fabs(double(rows[0]->x)) * size[0] +
            std::fabs(double(rows[1]->x)) * size[1] + std::fabs(double(rows[2]->x)) * size[2],
        std::fabs(double(position.y)) + std::fabs(double(rows[0]->y)) * size[0] +
            std::fabs(double(rows[1]->y)) * size[1] + std::fabs(double(rows[2]->y)) * size[2],
        std::fabs(double(position.z)) + std::fabs(double(rows[0]->z)) * size[0] +
            std::fabs(double(rows[1]->z)) * size[1] + std::fabs(double(rows[2]->z)) * size[2]};
    return reach[0] * reach[0] + reach[1] * reach[1] + reach[2] * reach[2] <= kLargest;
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

bool CObject::GetNavAreaBox(CMatVector3& outPosition, float& outYaw, CMatVector3& outExtents) const
{
    if (volume != kVolumeBox)
        return false;
    outPosition = position;
    outYaw = GetYaw();
    outExtents = extents;
    return true;
}

}  // namespace Logic
