// The 42 counters of what one world character did and suffered (shots,
// hits, kills, damage taken, wounds, healing, repairs, explosives...). The
// counted events of the player's own characters are also reported to the
// online layer's statistics. A savegame object (tag 'cstc') stored inside
// the character's chunk.
#pragma once

#include "logic/world/FileObject.h"

#include <cstdint>

namespace Logic::Kv {

class CNetwork;

class CWorldCharacterStatistics : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("cstc");
    static constexpr uint16_t VERSION = 1;
    static constexpr int32_t COUNTER_COUNT = 42;
    // Listener id of counters that are never reported.
    static constexpr int32_t NOT_REPORTED = 27;

    // Counters the character rules keep themselves.
    static constexpr int32_t COUNTER_DAMAGE_TAKEN = 15;
    static constexpr int32_t COUNTER_BLEEDINGS = 16;
    static constexpr int32_t COUNTER_WOUNDS = 17;
    // Overwritten by the squad logic with whole days.
    static constexpr int32_t COUNTER_DAYS = 36;

    // The listener may be null (nothing is reported then); it must outlive
    // the record.
    CWorldCharacterStatistics(CNetwork* listener, int32_t faction);
    CWorldCharacterStatistics(const CWorldCharacterStatistics&) = default;
    CWorldCharacterStatistics& operator=(const CWorldCharacterStatistics&) = default;
    ~CWorldCharacterStatistics() override = default;

    // Counts, and for the player's own characters (faction 0) reports the
    // counter's listener id with the amount. An index outside 0-41 is ignored.
    void Add(int32_t index, int32_t amount);
    // Sets a counter without a report; an index outside 0-41 is ignored.
    void SetCounter(int32_t index, int32_t value);
    // 0 for an index outside 0-41.
    int32_t GetCounter(int32_t index) const;
    // The listener id of a counter; NOT_REPORTED outside 0-41.
    static int32_t GetListenerId(int32_t index);

    int32_t GetFaction() const { return faction; }
    void SetFaction(int32_t value) { faction = value; }

    // Body: u32 n (42 when written), n counters i32; the counters a shorter
    // chunk leaves out are 0. More than 42 counters, or a short body, fail
    // the load and leave the counters as they were.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    int32_t faction;
    CNetwork* listener;
    int32_t counters[COUNTER_COUNT] = {};
};

}  // namespace Logic::Kv
