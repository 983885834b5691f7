// The "Terrain" section's field readers: the level sections' own.
#pragma once

#include "base/BaseSectionReader.h"

#include <cstdint>
#include <cstring>

namespace PatchGround {

using CSectionReader = CBaseSectionReader;

// Fields that lie one after another, read from the stream as one block of
// bytes (one check, one read) and taken apart here, each scalar as the
// stream's typed reader takes it: its bytes as they lie, reversed when the
// stream swaps.
class CFieldBlock {
public:
    // Reads size bytes (at most kCapacity); false, with the stream told of a
    // short read, when it does not hold them.
    bool Read(CBaseStreamIn& stream, uint32_t size)
    {
        at = 0;
        swap = stream.IsSwapping();
        if (size > kCapacity || !BaseReadCheckedSpace(stream, size))
            return false;
        stream.Read(bytes, size);
        return true;
    }
    template <class T>
    CFieldBlock& Take(T& value)
    {
        static_assert(std::is_arithmetic_v<T>);
        unsigned char scalar[sizeof(T)];
        std::memcpy(scalar, bytes + at, sizeof(T));
        if (swap && sizeof(T) > 1)
            BaseSwapBytes(scalar, sizeof(T));
        std::memcpy(&value, scalar, sizeof(T));
        at += uint32_t(sizeof(T));
        return *this;
    }

    static constexpr uint32_t kCapacity = 64;

private:
    unsigned char bytes[kCapacity];
    uint32_t at = 0;
    bool swap = false;
};

}  // namespace PatchGround
