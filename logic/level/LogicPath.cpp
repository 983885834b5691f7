#include "logic/level/LogicPath.h"

#include "logic/level/LogicRead.h"

namespace Logic {

bool CPath::Read(CBaseStreamIn& stream, uint32_t levelVersion)
{
    if (!BaseReadChecked(stream, value) || !BaseReadChecked(stream, id) || !BaseReadCheckedString(stream, name))
        return false;
    if (levelVersion >= 4 && !BaseReadCheckedString(stream, label))
        return false;
    uint32_t pointCount = 0;
    uint32_t valueCount = 0;
    if (!BaseReadChecked(stream, pointCount) || !BaseReadChecked(stream, valueCount))
        return false;
    // Points are 12 bytes, values at least 8 (empty key and the value).
    if (!BaseReadCheckedSpace(stream, uint64_t(pointCount) * 12 + uint64_t(valueCount) * 8))
        return false;
    points.clear();
    points.reserve(pointCount);
    for (uint32_t i = 0; i < pointCount; ++i)
        points.push_back(ReadPoint(stream));
    values.clear();
    for (uint32_t i = 0; i < valueCount; ++i) {
        std::string key;
        uint32_t entry = 0;
        if (!BaseReadCheckedString(stream, key) || !BaseReadChecked(stream, entry))
            return false;
        values[key] = entry;
    }
    return true;
}

CMatVector3 CPath::ReadPoint(CBaseStreamIn& stream)
{
    CMatVector3 point;
    LogicReadVector(stream, point);
    return point;
}

}  // namespace Logic
