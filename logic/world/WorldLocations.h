// The strategic locations of the map, read from the locations file when the
// world map is built, by id in ascending order; the map's spatial queries
// over them and the counts the rules ask of the player's holdings. Their
// changing state (owner, control, knowledge, history) goes into savegames.
#pragma once

#include "logic/world/FileObject.h"
#include "logic/world/WorldObjectLocation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SBaseKeyword;

namespace Logic::Kv {

class CWorldLocations : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("wloc");
    static constexpr uint16_t VERSION = 1;
    // How far GetLocationsNear reaches.
    static constexpr float NEAR_DISTANCE = 600.0f;

    using LocationMap = std::map<int32_t, std::unique_ptr<CWorldObjectLocation>>;

    // No locations yet. The log and the network may be null and must
    // outlive every location.
    CWorldLocations(CWorldEventLog* eventLog, CNetwork* network);
    // Then the locations file of that path; a missing file takes the file
    // system's error path.
    CWorldLocations(const std::string& path, CWorldEventLog* eventLog, CNetwork* network);
    ~CWorldLocations() override = default;
    CWorldLocations(const CWorldLocations&) = delete;
    CWorldLocations& operator=(const CWorldLocations&) = delete;

    // Reads "Location" ("name", id, sector) { keys } entries; a later entry
    // of an id replaces the earlier one.
    void ReadLocationText(const std::string& text);

    CWorldObjectLocation* FindLocation(int32_t id) const;
    // The first location, by id, one of whose areas holds the position.
    CWorldObjectLocation* FindLocationAtPosition(const CMatVector2& position) const;
    // The smallest DistanceTo, the lower id on a tie; a location holding
    // the position ends the search. Null when there is none.
    CWorldObjectLocation* FindNearestLocation(const CMatVector2& position, bool citiesOnly) const;
    std::vector<CWorldObjectLocation*> GetLocationsInSector(int32_t sectorId) const;
    // Locations whose position is at most NEAR_DISTANCE from the position.
    std::vector<CWorldObjectLocation*> GetLocationsNear(const CMatVector2& position) const;
    int32_t CountPlayerCities() const;
    // LOCATION_FUNCTION_ANY counts all of the player's locations.
    int32_t CountPlayerLocations(int32_t function) const;
    // The player's share of all base income; 0 when no location has any.
    float GetPlayerIncomeShare() const;

    const LocationMap& GetLocations() const { return locations; }

    // Body: u32 count, per location u32 id and the location's chunk. A
    // location the locations file did not make fails the load.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    CWorldEventLog* eventLog;
    CNetwork* network;
    LocationMap locations;
};

// The keyword tables of the locations file, for tools that list its words.
std::vector<const SBaseKeyword*> LocationFileKeywordTables();

}  // namespace Logic::Kv
