// A strategic location: a place of the map that can be owned (a town, a
// mine, an airport, a road block, a base). It has an owner faction, a
// control percentage that drifts daily and moves when places nearby change
// hands, an income, militia and defender capacities, a garrison and a
// history of ownership events, and sees what comes near it.
#pragma once

#include "logic/world/WorldObject.h"
#include "math/MatRect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Logic::Kv {

class CNetwork;
class CWorldLocations;
class CWorldObjectNPCSquad;

// Function codes of the locations file, and "any" for CountPlayerLocations.
enum ELocationFunction : int32_t {
    LOCATION_FUNCTION_UNKNOWN = -1,
    LOCATION_FUNCTION_AIRPORT = 0,
    LOCATION_FUNCTION_HOUSING = 1,
    LOCATION_FUNCTION_BARRACKS = 2,
    LOCATION_FUNCTION_SHOP = 3,
    LOCATION_FUNCTION_INDUSTRY = 4,
    LOCATION_FUNCTION_OASIS = 5,
    LOCATION_FUNCTION_BAR = 6,
    LOCATION_FUNCTION_ROAD_BLOCK = 7,
    LOCATION_FUNCTION_JUNK_YARD = 8,
    LOCATION_FUNCTION_PRISON = 9,
    LOCATION_FUNCTION_HOSPITAL = 10,
    LOCATION_FUNCTION_FARM = 11,
    LOCATION_FUNCTION_SAM = 12,
    LOCATION_FUNCTION_MINE = 13,
    LOCATION_FUNCTION_HIDE_OUT = 14,
    LOCATION_FUNCTION_CAVE = 15,
    LOCATION_FUNCTION_LABORATORY = 16,
    LOCATION_FUNCTION_GAS_STATION = 17,
    LOCATION_FUNCTION_HARBOR = 18,
    LOCATION_FUNCTION_PLAYER_BASE = 19,
    LOCATION_FUNCTION_ENEMY_BASE = 20,
    LOCATION_FUNCTION_ANY = 21,
};

// A location as its entry in the locations file gives it.
struct SWorldLocationDefinition {
    static constexpr int32_t NO_ACHIEVEMENT = 52;
    static constexpr int32_t DEFENDER_LEVELS = 5;

    std::string name;
    int32_t sectorId = 0;
    std::vector<CMatRect> areas;
    int32_t owner = 2;
    bool city = false;
    int32_t function = LOCATION_FUNCTION_HOUSING;
    uint32_t income = 0;
    uint32_t militiaSlots = 0;
    int32_t defenderSlots = 0;
    int32_t conquestAchievement = NO_ACHIEVEMENT;
    int32_t defenders[DEFENDER_LEVELS] = {};  // soldiers of levels 1 to 5
    int16_t description = -1;  // text id
    int16_t picture = -1;
    int16_t pictureRect[4] = {};  // left, top, right, bottom in the picture atlas
};

class CWorldObjectLocation : public CWorldObject {
public:
    // Ownership history kinds.
    enum : uint32_t {
        HISTORY_OWNER_CHANGED = 0,
        HISTORY_ATTACK_HELD = 1,
    };
    struct SHistoryEntry {
        uint32_t kind;
        uint32_t time;

        bool operator==(const SHistoryEntry& other) const = default;
    };
    // Stored bytes of one history entry.
    static constexpr uint32_t STORED_HISTORY_SIZE = 8;

    // At the mean of its areas' centres; a city or a location of the player
    // starts known. The log and the network may be null and must outlive it.
    CWorldObjectLocation(int32_t id, const SWorldLocationDefinition& definition, CWorldEventLog* eventLog,
                         CNetwork* network);

    // The smaller of the distance to the position and the gaps to the areas
    // (0 inside one).
    float DistanceTo(const CMatVector2& point) const override;
    CWorldPerception* GetPerception() override { return &perception; }
    const CWorldPerception* GetPerception() const override { return &perception; }

    // Whether one of the areas holds the point (right and bottom edges outside).
    bool ContainsPosition(const CMatVector2& point) const;
    // Control × income / 100, a city's raised by a tenth for every Farm of
    // its owner within 600 units; rounded, halves up.
    int32_t GetIncome(const CWorldLocations& locations) const;
    // For the player's locations only: control × militia slots / 100,
    // truncated, less the garrison's members.
    int32_t GetFreeMilitiaSlots() const;
    // Control here and around moves toward the new owner (the player or
    // the enemy army), the change goes into the history and the event log,
    // and a conquest achievement is reported.
    void ChangeOwner(int32_t newOwner, uint32_t time, CWorldLocations& locations);
    void RecordAttack(uint32_t time);
    // Once per game hour; every 24th call is a day: the player's control
    // grows by 4, the enemy army's falls by 6, the garrison is promoted.
    void UpdateHour();
    // Releases the old garrison (it stands at the location), then places
    // the new one here, trimmed to the defender slots from its first
    // members; null leaves the location without one.
    void SetStationedSquad(CWorldObjectNPCSquad* squad);

    const SWorldLocationDefinition& GetDefinition() const { return definition; }
    const std::string& GetName() const { return definition.name; }
    int32_t GetSectorId() const { return definition.sectorId; }
    const std::vector<CMatRect>& GetAreas() const { return definition.areas; }
    int32_t GetFunction() const { return definition.function; }
    bool IsCity() const { return definition.city; }
    uint32_t GetBaseIncome() const { return definition.income; }
    int32_t GetDefenderSlots() const { return definition.defenderSlots; }
    int32_t GetControl() const { return control; }
    // Clamped to 0..100.
    void SetControl(int32_t value);
    float GetDayAccumulator() const { return dayAccumulator; }
    const std::vector<SHistoryEntry>& GetHistory() const { return history; }
    int32_t GetStayingCharacters() const { return stayingCharacters; }
    void SetStayingCharacters(int32_t count) { stayingCharacters = count; }
    CWorldObjectNPCSquad* GetStationedSquad() const { return stationedSquad; }
    CNetwork* GetNetwork() const { return network; }

    // Body: the base body, i32 control, u32 history count, per entry u32
    // kind and u32 time. A control outside 0..100 or a short body fails.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    SWorldLocationDefinition definition;
    CNetwork* network;
    CWorldPerception perception;
    std::vector<SHistoryEntry> history;
    float dayAccumulator = 0.0f;
    int32_t control = 0;
    int32_t stayingCharacters = 0;
    CWorldObjectNPCSquad* stationedSquad = nullptr;  // not owned
};

}  // namespace Logic::Kv
