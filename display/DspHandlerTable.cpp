#include "display/DspHandlerTable.h"

CDspHandlerTable::CDspHandlerTable(uint32_t capacity) : entries_(capacity) {}

int32_t CDspHandlerTable::Add(void* object)
{
    if (count_ >= entries_.size()) {
        return -1;
    }
    const uint32_t index = lowestFree_;
    entries_[index] = {object, true};
    ++count_;
    for (uint32_t i = index + 1; i < entries_.size(); ++i) {
        if (!entries_[i].inUse) {
            lowestFree_ = i;
            break;
        }
    }
    if (index > highestUsed_) {
        highestUsed_ = index;
    }
    return int32_t(index);
}

void CDspHandlerTable::Remove(int32_t index)
{
    if (index < 0 || uint32_t(index) > highestUsed_ || uint32_t(index) >= entries_.size() ||
        !entries_[index].inUse) {
        return;
    }
    entries_[index] = {};
    --count_;
    if (uint32_t(index) == highestUsed_) {
        highestUsed_ = 0;
        for (int32_t i = index - 1; i >= 0; --i) {
            if (entries_[i].inUse) {
                highestUsed_ = uint32_t(i);
                break;
            }
        }
    }
    // A table that filled up leaves lowestFree on a used entry; the freed
    // index must take its place or the next Add would overwrite that entry.
    if (uint32_t(index) < lowestFree_ || entries_[lowestFree_].inUse) {
        lowestFree_ = uint32_t(index);
    }
}

bool CDspHandlerTable::ScanFrom(uint32_t start, void*& object)
{
    if (count_ == 0) {
        return false;
    }
    for (uint32_t i = start; i <= highestUsed_ && i < entries_.size(); ++i) {
        if (entries_[i].inUse) {
            cursor_ = i;
            object = entries_[i].object;
            return true;
        }
    }
    return false;
}

bool CDspHandlerTable::First(void*& object) { return ScanFrom(0, object); }

bool CDspHandlerTable::Next(void*& object) { return ScanFrom(cursor_ + 1, object); }

