// The C runtime's rand sequence as a value with its own state: the thread's
// BaseRand keeps one, and code that needs that sequence reproducibly (seeded
// on its own) keeps another without disturbing the thread's.
#pragma once

#include <cstdint>

class CBaseCRand {
public:
    explicit CBaseCRand(uint32_t seed = 1) : state(seed) {}

    // 0..32767.
    int32_t Next()
    {
        state = state * 214013u + 2531011u;
        return int32_t((state >> 16) & 0x7FFFu);
    }
    // Four draws, each modulo 255 (so no byte is 255), the first in the
    // most significant byte.
    uint32_t NextUInt32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | uint32_t(Next() % 255);
        return value;
    }
    // NextUInt32 x 2^-32.
    float NextFloat() { return float(double(NextUInt32()) * (1.0 / 4294967296.0)); }

    uint32_t state;
};
