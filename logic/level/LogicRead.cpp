#include "logic/level/LogicRead.h"

namespace Logic {

bool LogicReadVector(CBaseStreamIn& stream, CMatVector3& value)
{
    if (!BaseReadCheckedSpace(stream, 12))
        return false;
    stream.ReadScalar(value.x).ReadScalar(value.y).ReadScalar(value.z);
    return true;
}

}  // namespace Logic
