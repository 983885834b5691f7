#include "logic/level/LogicRead.h"

namespace Logic {

bool LogicReadString(CBaseStreamIn& stream, std::string& value)
{
    uint32_t length = 0;
    if (!LogicReadCount(stream, length, 1))
        return false;
    std::string text(length, '\0');
    if (length > 0)
        stream.Read(text.data(), length);
    value = std::move(text);
    return true;
}

bool LogicReadVector(CBaseStreamIn& stream, CMatVector3& value)
{
    if (stream.Available() < 12)
        return false;
    stream.ReadScalar(value.x).ReadScalar(value.y).ReadScalar(value.z);
    return true;
}

}  // namespace Logic
