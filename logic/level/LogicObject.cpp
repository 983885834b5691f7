#include "logic/level/LogicObject.h"

#include "logic/level/LogicRead.h"

#include <array>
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
    using SSizes = std::array<double, 3>;
    const auto sizes = [](const CMatVector3& v) {
        return SSizes{std::fabs(double(v.x)), std::fabs(double(v.y)), std::fabs(double(v.z))};
    };
    const auto squared = [](const SSizes& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; };
    const SSizes at = sizes(position);
    const SSizes size = sizes(extents);
    const SSizes rows[3] = {sizes(rotation.row0), sizes(rotation.row1), sizes(rotation.row2)};
    // NaN fails every comparison: !(x <= kLargest) refuses it with infinity.
    if (!(squared(size) <= kLargest) || !(squared(rows[0]) <= kLargest) || !(squared(rows[1]) <= kLargest) ||
        !(squared(rows[2]) <= kLargest))
        return false;
    // Each coordinate of position + R x v, for any v up to twice the
    // extents, is no larger than the sum of its terms' sizes.
    SSizes reach = at;
    for (size_t axis = 0; axis < 3; ++axis) {
        for (size_t row = 0; row < 3; ++row)
            reach[axis] += rows[row][axis] * 2.0 * size[row];
    }
    return squared(reach) <= kLargest;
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
