// The player's inbox in the strategic game: numbered messages with a kind,
// the game time, a text and a value, which the laptop's mail window lists
// and marks read. Its own rules post the conquest notices, the notices of
// lost places and of long idleness, and once per campaign milestone a
// message with reward items sent through the finances' delivery. A
// savegame object (tag 'wlco').
#pragma once

#include "logic/world/FileObject.h"
#include "logic/world/WorldEventLog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Logic::Kv {

class CNetwork;
class CWorldFinances;

class CWorldCommunication : public CFileObject, public CWorldEventReceiver {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("wlco");
    static constexpr uint16_t VERSION = 2;

    static constexpr int32_t COUNTER_COUNT = 19;
    static constexpr int32_t MILESTONE_COUNT = 4;
    // Counters the rules here use; the others are only stored.
    enum : int32_t {
        COUNTER_BALANCE = 0,        // conquests less losses
        COUNTER_LOSSES = 1,
        COUNTER_LAST_CONQUEST_DAY = 2,
        COUNTER_MILESTONE_FIRST = 3,  // flags of milestones 0-3
    };
    // Message kinds of these rules.
    enum : int32_t {
        MESSAGE_MILESTONE_FIRST = 9,  // 9-12
        MESSAGE_FIRST_CONQUEST = 27,
        MESSAGE_CONQUESTS_20 = 28,
        MESSAGE_CONQUESTS_30 = 29,
        MESSAGE_LOSS_FIRST = 30,  // 30 or 31
        MESSAGE_IDLE_FIRST = 32,  // 32-34
    };

    struct SMessage {
        int32_t number;
        int32_t kind;
        uint32_t time;  // game seconds
        uint8_t read;   // 0 unread
        std::u16string text;
        int32_t value;

        bool operator==(const SMessage& other) const = default;
    };

    // The milestone source may be null (no milestone is ever reached).
    explicit CWorldCommunication(CNetwork* milestones);
    ~CWorldCommunication() override = default;
    CWorldCommunication(const CWorldCommunication&) = delete;
    CWorldCommunication& operator=(const CWorldCommunication&) = delete;

    // Appends a message under the next number; the number.
    int32_t PostMessage(int32_t kind, uint32_t time, const std::u16string& text, int32_t value) override;
    // Null for an unknown number.
    SMessage* FindMessage(int32_t number);
    bool HasMessageOfKind(int32_t kind) const;
    bool HasUnread() const;
    // World events 6 (a place lost) and 13 (a place taken).
    void OnWorldEvent(int32_t event, uint32_t time) override;
    // The hourly step: the idleness notice, and each milestone reached for
    // the first time with its message and reward items (null finances: the
    // items are not sent).
    void DailyCheck(uint32_t time, CWorldFinances* finances);

    const std::vector<SMessage>& GetMessages() const { return messages; }
    int32_t GetNextNumber() const { return nextNumber; }
    // 0 outside 0-18.
    int32_t GetCounter(int32_t index) const;

    // Body: next number u32, u32 n, n messages {number, kind, time u32, read
    // u8, wide text, value u32}, then (version 2) the 19 counters. A short
    // body fails the load and keeps the inbox as it was.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    // Posts a message of the kind with an empty text unless one exists.
    void PostOnce(int32_t kind, uint32_t time);

    CNetwork* milestones;
    int32_t nextNumber = 1;
    std::vector<SMessage> messages;  // in posting order
    int32_t counters[COUNTER_COUNT] = {};
};

}  // namespace Logic::Kv
