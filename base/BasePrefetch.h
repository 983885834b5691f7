// Asking the caches for data a little before it is read, for walks whose
// every step is reached through a pointer loaded by the one before.
#pragma once

#include <cstddef>

// Every cache line of the Size bytes from start, without waiting for any:
// one prefetch every 64 bytes and one for the last byte.
template <size_t Size>
inline void BasePrefetchSpan(const void* start)
{
    static_assert(Size > 0);
    const char* bytes = static_cast<const char*>(start);
    for (size_t offset = 0; offset + 1 < Size; offset += 64)
        __builtin_prefetch(bytes + offset);
    __builtin_prefetch(bytes + Size - 1);
}
