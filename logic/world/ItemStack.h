// Item stack: what a character carries, a container holds, a trader sells or
// the shop delivers. An 8-byte value naming the item id with the count,
// condition and charges of the stack; copied freely.
#pragma once

#include "base/BaseStream.h"

#include <cstdint>

namespace Logic::Kv {

struct SItemDefinition;
class CItemDefinitionTable;

class CItemStack {
public:
    static constexpr int16_t EMPTY_ID = -1;
    // Bytes of the stored form.
    static constexpr uint32_t STORED_SIZE = 8;

    CItemStack() = default;
    CItemStack(int16_t id, int16_t count, int16_t condition, int16_t charges)
        : id(id), count(count), condition(condition), charges(charges)
    {
    }

    // Id -1, the other fields 0.
    void Clear() { *this = CItemStack(); }
    bool IsEmpty() const { return id == EMPTY_ID; }

    // A fresh stack of the item: ammunition always holds one box whatever
    // count is given; a weapon starts at its quality, clothing at 100; an item
    // (kind 3) holds its maximum charges.
    void InitFromDescription(const SItemDefinition& definition, int32_t count);

    // The stack's values. A non-empty stack whose id the table does not know
    // (only a damaged savegame makes one) weighs and is worth 0.
    int32_t GetWeight(const CItemDefinitionTable& table) const;
    // The price scaled by the share of a full stack, of the charges, or of
    // the condition; at least 1 for a non-empty stack.
    int32_t GetValue(const CItemDefinitionTable& table) const;
    // Two thirds of the value; collectibles sell for their full value.
    int32_t GetSellPrice(const CItemDefinitionTable& table) const;

    // Stored form: id, count, charges, condition (charges before condition,
    // unlike the memory order), each an i16 under the stream's byte order.
    // False, and the stack unchanged, on a short stream.
    bool Read(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const;

    bool operator==(const CItemStack& other) const = default;

    int16_t id = EMPTY_ID;
    int16_t count = 0;
    int16_t condition = 0;
    int16_t charges = 0;
};

}  // namespace Logic::Kv
