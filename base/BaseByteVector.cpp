#include "base/BaseByteVector.h"

#include "base/BaseStream.h"

bool ReadByteVector(CBaseStreamIn& stream, std::vector<uint8_t>& bytes)
{
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, 1))
        return false;
    bytes.resize(count);
    if (count != 0)
        stream.Read(bytes.data(), count);
    return true;
}
