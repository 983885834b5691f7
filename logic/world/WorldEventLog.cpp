/*
 * Stores dated events and passes posted ones to an optional receiver, reading the time through a
 * pointer so that entries follow the owner's clock.
 */
#include "logic/world/WorldEventLog.h"

namespace Logic::Kv {

CWorldEventLog::CWorldEventLog(const uint32_t& gameTime, CWorldEventReceiver* receiver)
    : gameTime(&gameTime), receiver(receiver)
{
}

void CWorldEventLog::PostEvent(int32_t kind, int32_t id)
{
    events.push_back({*gameTime, kind, id});
    // The log already holds the event when the receiver reacts.
    if (receiver != nullptr)
        receiver->OnWorldEvent(kind, *gameTime);
}

int32_t CWorldEventLog::PostMessage(int32_t kind, const std::u16string& text, int32_t value)
{
    if (receiver == nullptr)
        return -1;
    return receiver->PostMessage(kind, *gameTime, text, value);
}

}  // namespace Logic::Kv
