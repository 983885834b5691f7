/*
 * Keeps a fixed array of event counters for one character and passes selected increases on to a
 * listener. Add is the path that reports; SetCounter and Load change the values silently. A table
 * indexed by counter translates to the listener's numbering. Access by index is range checked, so
 * a bad index has no effect or yields a default.
 */
#include "logic/world/WorldCharacterStatistics.h"

#include "logic/world/IntegerRules.h"
#include "logic/world/Network.h"

namespace Logic::Kv {

namespace {

// Entry i belongs to counter i, so the order must follow the counter numbers: counter 4 is
// reported under id 3.
constexpr int32_t kListenerIds[CWorldCharacterStatistics::COUNTER_COUNT] = {
    1,  2,  4,  5,  3,  6,  27, 9,  27, 27, 27, 0,  27, 27, 27, 27, 27, 27, 27, 27, 27,
    27, 14, 27, 27, 16, 12, 27, 11, 27, 25, 27, 22, 27, 23, 27, 27, 7,  8,  13, 15, 10,
};

bool IsCounter(int32_t index)
{
    return index >= 0 && index < CWorldCharacterStatistics::COUNTER_COUNT;
}

}  // namespace

CWorldCharacterStatistics::CWorldCharacterStatistics(CNetwork* listener, int32_t faction)
    : CFileObject(TAG, VERSION), faction(faction), listener(listener)
{
}

int32_t CWorldCharacterStatistics::GetListenerId(int32_t index)
{
    return IsCounter(index) ? kListenerIds[index] : NOT_REPORTED;
}

void CWorldCharacterStatistics::Add(int32_t index, int32_t amount)
{
    if (!IsCounter(index))
        return;
    counters[index] = IntAdd(counters[index], amount);
    const int32_t id = kListenerIds[index];
    // The listener gets the increase, not the new total.
    if (id != NOT_REPORTED && faction == 0 && listener != nullptr)
        listener->AddToStatistic(id, amount);
}

void CWorldCharacterStatistics::SetCounter(int32_t index, int32_t value)
{
    if (IsCounter(index))
        counters[index] = value;
}

int32_t CWorldCharacterStatistics::GetCounter(int32_t index) const
{
    return IsCounter(index) ? counters[index] : 0;
}

bool CWorldCharacterStatistics::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, sizeof(int32_t)) || count > uint32_t(COUNTER_COUNT))
        return false;
    // Reading into a local array first is what keeps the counters untouched when a read fails
    // halfway.
    int32_t loaded[COUNTER_COUNT] = {};
    for (uint32_t i = 0; i < count; ++i) {
        if (!BaseReadChecked(stream, loaded[i]))
            return false;
    }
    for (int32_t i = 0; i < COUNTER_COUNT; ++i)
        counters[i] = loaded[i];
    return true;
}

bool CWorldCharacterStatistics::Save(CBaseStreamOut& stream) const
{
    stream.WriteScalar(uint32_t(COUNTER_COUNT));
    for (const int32_t counter : counters)
        stream.WriteScalar(counter);
    return true;
}

}  // namespace Logic::Kv
