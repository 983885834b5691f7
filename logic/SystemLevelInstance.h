// One running tactical level: the level's cover grid, its combat, its place
// on the strategic map and its level side. The logic system builds it when a
// level is entered and runs its build steps in a fixed order; the quest
// rules see it as the running simulation.
#pragma once

#include "logic/world/LevelMapPlacement.h"
#include "logic/world/World.h"
#include "logic/world/WorldQuestDefinitions.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseRandom;
class CNavMesh;

namespace Logic {
class CLevel;
class CObject;
class CPath;
}  // namespace Logic

namespace Logic::Kv {

class CCombat;
class CCombatItemExplosivesSpot;
class CGrid;
class CItemDefinitionTable;
class CLevelInfo;
class CLevelSide;
class CPlayerControlSet;
class CLevelQuestPlayer;
class CNetwork;
class CPlayer;
class CWorldMapSetting;
struct SNoiseTable;
struct SRouteArea;
struct SRouteEntry;

// Where and how a build step puts a character into the level.
struct SCharacterPlacement {
    // 1 a named place, 3 around a spawn point, else the post's role.
    int32_t behaviour = 3;
    CMatVector3 position;
    float heading = 0.0f;
    const Logic::CPath* path = nullptr;  // the level's
    SRouteArea* area = nullptr;          // the route network's
    SRouteEntry* post = nullptr;         // the route network's
    int32_t squadId = -1;                // the world squad
    int32_t locationId = -1;             // the route network node
    std::vector<CMatVector3> points;     // a travelling squad's way
};

// A party of the squad list as the build steps read it.
struct SLevelSquad {
    explicit SLevelSquad(const SLevelParty& party)
        : members(party.members), side(party.side), mapPosition(party.position), kind(party.behaviourMode),
          squadId(party.behaviourFirst), locationId(party.behaviourSecond)
    {
    }

    std::vector<std::string> members;
    int32_t side;
    CMatVector2 mapPosition;
    int32_t kind;
    int32_t squadId;
    int32_t locationId;
    std::vector<CMatVector3> points;  // MapSquadPaths fills it for kind 4
};

// Whom the placing steps ask to put a character into the level; null when
// none is placed.
class CLevelCharacterFactory {
public:
    virtual CPlayer* CreatePlayerForCharacter(const std::string& name, int32_t& side,
                                              const SCharacterPlacement& placement, int32_t faction) = 0;

protected:
    ~CLevelCharacterFactory() = default;
};

// The spawn search's answer: the centre and the clearance around it.
struct SSpawnPoint {
    CMatVector3 position;
    float clearance = 0.0f;
};

class CSystemLevelInstance : public CQuestSimulation {
public:
    // Centres the spawn search tries before it settles for the best seen.
    static constexpr int32_t kSpawnCentreAttempts = 64;
    static constexpr int32_t kMineDefinition = 140;
    static constexpr int32_t kAirmailKey = 12345;
    // Marks a tank place whose nearest area the player's side or the
    // neutrals hold: no tank there, and paths go round it.
    static constexpr uint16_t kBlockedPlaceFlag = 8;
    static constexpr uint16_t kSpawnRegionFlag = 32;

    // Everything but the grid and the combat is the caller's and must
    // outlive the instance. The grid is read from dataPath + "levels\" +
    // the level's bare name + ".ngrid" when that file exists (an empty grid
    // otherwise); the caller has checked the name. The world may be null
    // (no placement on the map, no sector).
    CSystemLevelInstance(CNetwork* network, const CLevelInfo& levelInfo, const std::string& dataPath,
                         const CItemDefinitionTable& itemTable, bool newGameMode, Logic::CLevel& level, CWorld* world,
                         const SNoiseTable& perceptionTable, CBaseRandom& random);
    virtual ~CSystemLevelInstance();
    CSystemLevelInstance(const CSystemLevelInstance&) = delete;
    CSystemLevelInstance& operator=(const CSystemLevelInstance&) = delete;

    virtual CGrid& GetGrid() { return *grid; }

    // A name the grid may be read for: no separator, no "..", not empty.
    static bool IsBareLevelName(const std::string& name);

    // Build steps, in this order.
    void BuildLevelItems();
    void MarkSpawnRegions();
    void BuildRouteNetwork();
    void MapSquadPaths(std::vector<SLevelSquad>& squads);
    void PlaceSpecialCharacters(CLevelCharacterFactory& factory);
    void PlaceTemplateCharacters(const std::vector<SLevelSquad>& squads, CLevelCharacterFactory& factory);
    void PlacePatrolCharacters(const std::vector<SLevelSquad>& squads, CLevelCharacterFactory& factory);
    void PlaceVehicles();
    // A new level side over the level's controls, in place of the old.
    void CreateLevelSide(CWorld& world, CPlayerControlSet& controls);
    // As before the build is finished.
    void DropLevelSide();

    // The spawn point for n members around the centre: the first valid
    // candidate, else (found false) the candidate that came closest.
    bool FindSpawnPoint(const CMatVector3& centre, int32_t members, const std::vector<CMatVector3>& mines,
                        SSpawnPoint& out, SSpawnPoint& best, float& bestScore);

    // The quest rules' view.
    int32_t CountKilledNamed(const std::string& name) const override;
    void CollectPlayerPositions(std::vector<CMatVector3>& out) const override;
    CQuestPlayer* FindPlayer(int32_t characterId) override;
    void DropItems(const CMatVector3& position, const std::vector<CItemStack>& stacks) override;

    CCombat& GetCombat() const { return *combat; }
    // Null until the build is finished.
    CLevelSide* GetLevelSide() const { return levelSide.get(); }
    const SLevelMapPlacement& GetMapPlacement() const { return placement; }
    const CLevelInfo& GetLevelInfo() const { return *levelInfo; }
    Logic::CLevel& GetLevel() const { return *level; }
    // Null without a world.
    CWorldMapSetting* GetMapSetting() const { return mapSetting; }
    // Where the parties placed around a spawn point stand, in squad order.
    const std::vector<SSpawnPoint>& GetSpawnPoints() const { return spawnPoints; }

private:
    CMatVector3 ObjectCentre(const Logic::CObject& object) const;
    std::vector<Logic::CObject*> Objects(uint32_t category, uint16_t kind) const;
    void BuildMines(bool firstVisit);
    void BuildExplosivesSpots(std::vector<std::pair<CCombatItemExplosivesSpot*, bool>>& spots);
    void BuildDoors();
    void BuildContainers();
    void BuildLadders();
    void BuildTriggerAreas();

    const CLevelInfo* levelInfo;
    Logic::CLevel* level;
    CWorld* world;
    CBaseRandom* random;
    CNetwork* network;
    CWorldMapSetting* mapSetting = nullptr;
    SLevelMapPlacement placement;
    std::unique_ptr<CGrid> grid;
    std::unique_ptr<CCombat> combat;
    std::unique_ptr<CLevelSide> levelSide;
    int32_t nextVehicleId = 0;
    std::vector<SSpawnPoint> spawnPoints;
    // The quest rules' handles on the level's characters, by character id.
    std::map<int32_t, std::unique_ptr<CLevelQuestPlayer>> questPlayers;
};

// The number at the start of a name; 0 when it starts with none.
int32_t LeadingNumber(const std::string& name);

}  // namespace Logic::Kv
