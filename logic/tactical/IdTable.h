// Pointers by id in one open-addressed array: lookups made many times a tick
// (a character by id, a control by character id) cost one or two probes
// instead of a walk down a tree. Any int32_t id; null values are never held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Logic::Kv {

template <typename T>
class TIdTable {
public:
    // Null when the id is not held.
    T* Find(int32_t id) const
    {
        if (count == 0)
            return nullptr;
        for (size_t i = Home(id);; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.value == nullptr)
                return nullptr;
            if (slot.id == id)
                return slot.value;
        }
    }

    // Holds the value under the id, replacing what was there; a null value
    // erases the id.
    void Insert(int32_t id, T* value)
    {
        if (value == nullptr) {
            Erase(id);
            return;
        }
        if ((count + 1) * 2 > slots.size())
            Grow();
        size_t i = Home(id);
        while (slots[i].value != nullptr && slots[i].id != id)
            i = (i + 1) & mask;
        if (slots[i].value == nullptr)
            ++count;
        slots[i] = Slot{id, value};
    }

    // Whether the id was held.
    bool Erase(int32_t id)
    {
        if (count == 0)
            return false;
        size_t hole = Home(id);
        while (slots[hole].id != id || slots[hole].value == nullptr) {
            if (slots[hole].value == nullptr)
                return false;
            hole = (hole + 1) & mask;
        }
        // Later slots of the run move back into the hole unless their home
        // lies after it, so that no lookup stops short at an empty slot.
        for (size_t next = (hole + 1) & mask; slots[next].value != nullptr; next = (next + 1) & mask) {
            const size_t home = Home(slots[next].id);
            const bool homeInGap = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (homeInGap)
                continue;
            slots[hole] = slots[next];
            hole = next;
        }
        slots[hole] = Slot{};
        --count;
        return true;
    }

    void Clear()
    {
        slots.clear();
        mask = 0;
        shift = 32;
        count = 0;
    }

    size_t Size() const { return count; }

private:
    struct Slot {
        int32_t id = 0;
        T* value = nullptr;
    };

    size_t Home(int32_t id) const
    {
        // Fibonacci hashing: neighbouring ids land far apart.
        return size_t((uint32_t(id) * 0x9E3779B1u) >> shift) & mask;
    }

    void Grow()
    {
        std::vector<Slot> old;
        old.swap(slots);
        const size_t size = old.empty() ? 16 : old.size() * 2;
        slots.assign(size, Slot{});
        mask = size - 1;
        shift = 32;
        for (size_t s = size; s > 1; s >>= 1)
            --shift;
        count = 0;
        for (const Slot& slot : old) {
            if (slot.value != nullptr)
                Insert(slot.id, slot.value);
        }
    }

    std::vector<Slot> slots;
    size_t mask = 0;
    uint32_t shift = 32;
    size_t count = 0;
};

}  // namespace Logic::Kv
