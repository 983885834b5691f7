// The world event log: the strategic game's list of dated events (a place
// taken or lost, a squad arrived, ...). The map, its locations and the
// squads post to it; each posted event is also handed to the receiver (the
// world's communication), which may turn it into a message for the player.
// Not part of any savegame chunk.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Logic::Kv {

// What the communication offers the log: the notice of a posted event, and
// the posting of a numbered message.
class CWorldEventReceiver {
public:
    virtual void OnWorldEvent(int32_t kind, uint32_t time) = 0;
    // The message's number.
    virtual int32_t PostMessage(int32_t kind, uint32_t time, const std::u16string& text, int32_t value) = 0;

protected:
    ~CWorldEventReceiver() = default;
};

struct SWorldEvent {
    uint32_t time;  // game seconds
    int32_t kind;
    int32_t id;

    bool operator==(const SWorldEvent& other) const = default;
};

class CWorldEventLog {
public:
    // Event kinds the strategic map posts; the id is a squad index for 1,
    // a location id for the others.
    enum : int32_t {
        EVENT_SQUAD_ARRIVED = 1,
        EVENT_LOCATION_LOST = 6,
        EVENT_LOCATION_HELD = 7,
        EVENT_HIRE_ARRIVED = 10,
        EVENT_LOCATION_TAKEN = 13,
    };

    // The game time must outlive the log; the receiver may be null.
    CWorldEventLog(const uint32_t& gameTime, CWorldEventReceiver* receiver);

    // Appends the event at the current game time, then hands its kind to
    // the receiver.
    void PostEvent(int32_t kind, int32_t id);
    // Appends the event without handing it to the receiver.
    void AppendEvent(int32_t kind, int32_t id) { events.push_back({*gameTime, kind, id}); }
    // A message at the current game time; -1 without a receiver.
    int32_t PostMessage(int32_t kind, const std::u16string& text, int32_t value);

    uint32_t GetGameTime() const { return *gameTime; }
    const std::vector<SWorldEvent>& GetEvents() const { return events; }
    // Moves the pending events out, leaving the log empty: the strategic
    // map shows each one once.
    std::vector<SWorldEvent> TakeEvents() { return std::exchange(events, {}); }

private:
    const uint32_t* gameTime;
    CWorldEventReceiver* receiver;
    std::vector<SWorldEvent> events;
};

}  // namespace Logic::Kv
