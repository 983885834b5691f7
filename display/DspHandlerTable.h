// A fixed table of registered objects addressed by small indices: the lowest
// free index is reused first, and iteration walks up to the highest used one.
#pragma once

#include <cstdint>
#include <vector>

class CDspHandlerTable {
public:
    explicit CDspHandlerTable(uint32_t capacity);

    // The index, or -1 when the table is full.
    int32_t Add(void* object);
    // Nothing for an index above the highest used one or a free entry.
    void Remove(int32_t index);
    // Iteration; removing the current entry is allowed (take First again).
    bool First(void*& object);
    bool Next(void*& object);

    void* Get(int32_t index) const { return IsUsed(index) ? entries_[uint32_t(index)].object : nullptr; }
    bool IsUsed(int32_t index) const
    {
        return index >= 0 && uint32_t(index) < entries_.size() && entries_[uint32_t(index)].inUse;
    }
    uint32_t Capacity() const { return uint32_t(entries_.size()); }
    uint32_t Count() const { return count_; }
    uint32_t HighestUsed() const { return highestUsed_; }
    uint32_t LowestFree() const { return lowestFree_; }

private:
    struct Entry {
        void* object = nullptr;
        bool inUse = false;
    };
    bool ScanFrom(uint32_t start, void*& object);

    std::vector<Entry> entries_;
    uint32_t count_ = 0;
    uint32_t highestUsed_ = 0;
    uint32_t lowestFree_ = 0;
    uint32_t cursor_ = 0;
};
