// Checked reads of the text fields of savegame chunks: a length the stream
// cannot hold fails the read before anything is allocated.
#pragma once

#include "base/BaseStream.h"

#include <cstdint>
#include <string>

namespace Logic::Kv {

// A u32 count of UTF-16 units, then the units, each a 2-byte scalar as
// BaseStreamWriteWideString writes them. False, the text unchanged, when
// the stream is short.
inline bool ReadCheckedWideString(CBaseStreamIn& stream, std::u16string& value)
{
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, sizeof(uint16_t)))
        return false;
    std::u16string text(count, u'\0');
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t unit = 0;
        stream.ReadScalar(unit);
        text[i] = char16_t(unit);
    }
    value = std::move(text);
    return true;
}

}  // namespace Logic::Kv
