// What the sound test-data writers store for a count or size a test may
// give falsely to make a damaged file.
#pragma once

#include <cstdint>

// The claimed value when it is not negative, else the real one.
inline int64_t ToolStoredCount(int64_t claimed, uint64_t actual)
{
    return claimed >= 0 ? claimed : int64_t(actual);
}
