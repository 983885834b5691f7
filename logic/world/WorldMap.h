// The fixed frame of the strategic map: its sectors (the tactical levels
// that can be entered from the map, each with its rectangle), the level
// settings that remember what the player changed in each level, the
// strategic locations and the world navigation mesh squads travel on.
// Built once with the world and saved inside the world's chunk.
#pragma once

#include "logic/world/FileObject.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMapSetting.h"
#include "math/MatRect.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SBaseKeyword;

class CNavMesh;

namespace Logic::Kv {

class CLevelInfo;

struct SWorldSector {
    enum EKind : int32_t {
        KIND_OTHER = -1,
        KIND_CITY = 0,
        KIND_COUNTRY = 1,
    };

    int32_t id = 0;
    int32_t kind = KIND_OTHER;
    std::string name;  // the sector's tactical level, compared ignoring case
    // From the sector's setting; empty for a sector without a block.
    CMatRect area{0.0f, 0.0f, 0.0f, 0.0f};
};

// The texts of the sector and locations files, for a map built without files.
struct SWorldMapTexts {
    std::string sectors;
    std::string locations;
};

class CWorldMap : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("wmap");
    static constexpr uint16_t VERSION = 1;

    using SectorMap = std::map<int32_t, SWorldSector>;
    using SettingMap = std::map<int32_t, std::unique_ptr<CWorldMapSetting>>;

    // Reads basePath + prefix + "sectors.txt", "locations.txt" and
    // "worldnavmesh.nav"; basePath ends with a backslash. A missing file
    // takes the file system's error path. The log and the network go to
    // the locations.
    CWorldMap(const std::string& basePath, const std::string& prefix, CWorldEventLog* eventLog, CNetwork* network);
    // From the two texts, without a navigation mesh.
    CWorldMap(const std::string& basePath, const SWorldMapTexts& texts, CWorldEventLog* eventLog, CNetwork* network);
    ~CWorldMap() override;
    CWorldMap(const CWorldMap&) = delete;
    CWorldMap& operator=(const CWorldMap&) = delete;

    // "Sector" (id, City|Country, "name") { setting } entries. A second
    // entry of an id overwrites the sector's kind, name and area, and its
    // block goes into the same setting.
    void ReadSectorText(const std::string& text);

    const SWorldSector* FindSector(int32_t id) const;
    // The first sector, by id, whose area holds the position (right and
    // bottom edges outside).
    const SWorldSector* FindSectorAtPosition(const CMatVector2& position) const;
    const SWorldSector* FindSectorByName(const std::string& name) const;
    // Null for a sector without a block.
    CWorldMapSetting* FindSectorSetting(int32_t id) const;
    // The sector whose name is the level's name as it was given, extension
    // and all, else the one named by its bare file name (levels are entered
    // under either); null for a level that is no sector. The level's
    // sector index and its map setting both come from here.
    const SWorldSector* FindSectorForLevel(const CLevelInfo& level) const;
    // The level's place on the map at the game time: its sector, its
    // setting's rectangle with the rectangle's centre as the anchor, the
    // level's origin, and whether the hour is night. No navigation mesh.
    SLevelMapPlacement PlaceLevel(const CLevelInfo& level, uint32_t gameTime);
    // A sector level's setting from its block (from "map_" + the sector's
    // name for a sector without a block); any other level's from "map_" +
    // its level name.
    CWorldMapSetting& GetMapSettingForLevel(const CLevelInfo& level);
    // basePath + "map_" + name + ".txt", read on first use, kept by name
    // (case counts) and never saved.
    CWorldMapSetting& LoadMapSetting(const std::string& name);

    const std::string& GetBasePath() const { return basePath; }
    CWorldLocations& GetLocations() { return *locations; }
    const CWorldLocations& GetLocations() const { return *locations; }
    // Null for a map built from texts.
    CNavMesh* GetNavMesh() const { return navMesh.get(); }
    const SectorMap& GetSectors() const { return sectors; }
    const SettingMap& GetSectorSettings() const { return sectorSettings; }

    // "hh:mm" of the time of day.
    static std::string FormatClockTime(uint32_t seconds);

    // Body: the locations' chunk, then u32 count and per initialised
    // sector setting u32 sector id and the setting's chunk. A sector id
    // without a setting fails the load.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    struct SNavMeshRelease {
        void operator()(CNavMesh* mesh) const;
    };

    std::string basePath;
    std::unique_ptr<CWorldLocations> locations;
    std::unique_ptr<CNavMesh, SNavMeshRelease> navMesh;
    SectorMap sectors;
    SettingMap sectorSettings;
    std::map<std::string, std::unique_ptr<CWorldMapSetting>> levelSettings;
};

// The keyword tables of the sector file, for tools that list its words.
std::vector<const SBaseKeyword*> SectorFileKeywordTables();

}  // namespace Logic::Kv
