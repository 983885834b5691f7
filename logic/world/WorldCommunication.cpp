/*
 * Keeps the player's numbered messages and the counters that decide when a notice is due.
 * Conquests and losses arrive through OnWorldEvent and move the counters, while DailyCheck
 * compares the current day and the milestones with them. Both post through PostOnce, except for
 * milestones, which rely on a stored flag instead. Because messages and counters are saved
 * together, a notice already given is not repeated after a load.
 */
#include "logic/world/WorldCommunication.h"

#include "base/BaseRandom.h"
#include "logic/world/IntegerRules.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "logic/world/Network.h"
#include "logic/world/WorldFinances.h"

namespace Logic::Kv {

namespace {

constexpr uint32_t kSecondsPerDay = 86400;
constexpr int32_t kIdleDays = 5;
// One row per milestone index, holding item definition ids; milestone 2, for example, sends items
// 73, 1128 and 2095 along with message kind 11.
constexpr int16_t kMilestoneRewards[CWorldCommunication::MILESTONE_COUNT][3] = {
    {71, 1131, 2097},
    {72, 1130, 2098},
    {73, 1128, 2095},
    {70, 1129, 2096},
};

}  // namespace

// The milestone source is borrowed, not owned, so it has to outlive this object.
CWorldCommunication::CWorldCommunication(CNetwork* milestones) : CFileObject(TAG, VERSION), milestones(milestones) {}

int32_t CWorldCommunication::PostMessage(int32_t kind, uint32_t time, const std::u16string& text, int32_t value)
{
    // The number is taken before the counter advances: the first message gets 1 and leaves 2 for
    // the next.
    const int32_t number = nextNumber;
    messages.push_back({number, kind, time, 0, text, value});
    nextNumber = IntAdd(nextNumber, 1);
    return number;
}

// The pointer leads into the vector, so a later PostMessage or Load can invalidate it; use it at
// once and don't keep it.
CWorldCommunication::SMessage* CWorldCommunication::FindMessage(int32_t number)
{
    for (SMessage& message : messages) {
        if (message.number == number)
            return &message;
    }
    return nullptr;
}

// Read messages count too, which is what lets PostOnce hold back a kind the player has long since
// seen.
bool CWorldCommunication::HasMessageOfKind(int32_t kind) const
{
    for (const SMessage& message : messages) {
        if (message.kind == kind)
            return true;
    }
    return false;
}

bool CWorldCommunication::HasUnread() const
{
    for (const SMessage& message : messages) {
        if (message.read == 0)
            return true;
    }
    return false;
}

void CWorldCommunication::PostOnce(int32_t kind, uint32_t time)
{
    if (!HasMessageOfKind(kind))
        PostMessage(kind, time, std::u16string(), 0);
}

void CWorldCommunication::OnWorldEvent(int32_t event, uint32_t time)
{
    if (event == CWorldEventLog::EVENT_LOCATION_LOST) {
        counters[COUNTER_BALANCE] = IntAdd(counters[COUNTER_BALANCE], -1);
        counters[COUNTER_LOSSES] = IntAdd(counters[COUNTER_LOSSES], 1);
        // Picks kind 30 or 31. Each can appear once, so a later loss may still post the other one,
        // while rolling the same kind again posts nothing.
        PostOnce(MESSAGE_LOSS_FIRST + BaseRand() % 2, time);
    } else if (event == CWorldEventLog::EVENT_LOCATION_TAKEN) {
        counters[COUNTER_BALANCE] = IntAdd(counters[COUNTER_BALANCE], 1);
        PostOnce(MESSAGE_FIRST_CONQUEST, time);
        // The thresholds test conquests less losses: 21 taken and 2 lost give 19 and no notice,
        // and the next conquest brings 20.
        if (counters[COUNTER_BALANCE] >= 20)
            PostOnce(MESSAGE_CONQUESTS_20, time);
        if (counters[COUNTER_BALANCE] >= 30)
            PostOnce(MESSAGE_CONQUESTS_30, time);
        counters[COUNTER_LAST_CONQUEST_DAY] = int32_t(time / kSecondsPerDay);
    }
}

void CWorldCommunication::DailyCheck(uint32_t time, CWorldFinances* finances)
{
    // With the last conquest on day 3, day 8 is still quiet (5) and day 9 (6) posts. Without a
    // conquest the counter is 0, so days count from the start of the game. The signed 64-bit
    // difference keeps a stored day later than today negative instead of wrapping to a huge value.
    if (int64_t(time / kSecondsPerDay) - counters[COUNTER_LAST_CONQUEST_DAY] > kIdleDays)
        PostOnce(MESSAGE_IDLE_FIRST + BaseRand() % 3, time);

    for (int32_t i = 0; i < MILESTONE_COUNT; ++i) {
        int32_t& flag = counters[COUNTER_MILESTONE_FIRST + i];
        if (flag != 0 || milestones == nullptr || !milestones->IsMilestoneReached(i))
            continue;
        // Set before the finances are checked, so a milestone passed with null finances counts as
        // done and its items are not sent later.
        flag = 1;
        PostMessage(MESSAGE_MILESTONE_FIRST + i, time, std::u16string(), 0);
        if (finances == nullptr)
            continue;
        for (const int16_t id : kMilestoneRewards[i]) {
            CItemStack stack;
            if (const SItemDefinition* definition = finances->GetItemTable().Find(id))
                stack.InitFromDescription(*definition, 1);
            finances->AddDeliveredStack(stack);
        }
    }
}

int32_t CWorldCommunication::GetCounter(int32_t index) const
{
    return index >= 0 && index < COUNTER_COUNT ? counters[index] : 0;
}

bool CWorldCommunication::Load(CBaseStreamIn& stream, uint16_t version)
{
    uint32_t storedNext = 0;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, storedNext))
        return false;
    // number, kind, time, read, the text's count and value.
    if (!BaseReadCheckedCount(stream, count, 5 * sizeof(uint32_t) + 1))
        return false;
    // Everything is read into locals and assigned only after the last read succeeded; that is how
    // a failed load leaves the inbox untouched.
    std::vector<SMessage> loaded(count);
    for (SMessage& message : loaded) {
        if (!BaseReadChecked(stream, message.number) || !BaseReadChecked(stream, message.kind) ||
            !BaseReadChecked(stream, message.time) || !BaseReadChecked(stream, message.read) ||
            !BaseReadCheckedWideString(stream, message.text) || !BaseReadChecked(stream, message.value))
            return false;
    }
    // A version 1 body ends after the messages, so its counters, milestone flags included, start
    // at zero.
    int32_t loadedCounters[COUNTER_COUNT] = {};
    if (version >= 2) {
        for (int32_t& counter : loadedCounters) {
            if (!BaseReadChecked(stream, counter))
                return false;
        }
    }
    nextNumber = int32_t(storedNext);
    messages = std::move(loaded);
    for (int32_t i = 0; i < COUNTER_COUNT; ++i)
        counters[i] = loadedCounters[i];
    return true;
}

// Field order and widths must match Load; the counters are always written, as version 2 expects.
bool CWorldCommunication::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(uint32_t(nextNumber)).WriteUInt32(uint32_t(messages.size()));
    for (const SMessage& message : messages) {
        stream.WriteInt32(message.number).WriteInt32(message.kind).WriteUInt32(message.time);
        stream.WriteUInt8(message.read);
        BaseStreamWriteWideString(message.text, stream);
        stream.WriteInt32(message.value);
    }
    for (const int32_t counter : counters)
        stream.WriteInt32(counter);
    return true;
}

}  // namespace Logic::Kv
