// Checked reads for the logic section: each fails, leaving the value as it
// was, when the stream cannot hold what the data claims.
#pragma once

#include "base/BaseStream.h"
#include "math/MatVector.h"

#include <cstdint>
#include <string>

namespace Logic {

template <typename T>
bool LogicReadValue(CBaseStreamIn& stream, T& value)
{
    if (stream.Available() < sizeof(T))
        return false;
    stream.ReadScalar(value);
    return true;
}

// A count of elements of at least minElementSize bytes each that must fit
// in what the stream still holds.
template <typename T>
bool LogicReadCount(CBaseStreamIn& stream, T& count, uint32_t minElementSize)
{
    if (!LogicReadValue(stream, count))
        return false;
    return uint64_t(count) * minElementSize <= stream.Available();
}

bool LogicReadString(CBaseStreamIn& stream, std::string& value);
bool LogicReadVector(CBaseStreamIn& stream, CMatVector3& value);

}  // namespace Logic
