// The strategic game state: the game clock, the strategic map with its
// locations and squads, the troop manager, the enemy AI, the finances,
// the quests, the player's inbox, the traders, every world character, the
// battles pending on the map and the site of the next tactical level. The
// logic system owns one, made for a new game or read from a savegame (tag
// 'wrld'). The clock and the strategic tick live in WorldClock.cpp.
#pragma once

#include "logic/world/Container.h"
#include "logic/world/FileObject.h"
#include "logic/world/WorldQuestDefinitions.h"
#include "logic/world/WorldTroopManager.h"
#include "math/MatVector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CBaseRandom;

namespace Logic::Kv {

class CCharacterDatabase;
class CNetwork;
class CProximityGrid;
class CWorldAI;
class CWorldCommunication;
class CWorldEventLog;
class CWorldFinances;
class CWorldMap;
class CWorldObject;
class CWorldObjectCombat;
class CWorldObjectSquad;
class CWorldQuestManager;
class CWorldTrader;

// Where the next tactical level takes place: a map point and the battle or
// squad it is about.
struct SLevelSite {
    CMatVector2 position;
    CWorldObject* object = nullptr;  // not owned; may be null
};

// A group that enters the tactical level at the site. An empty member name
// stands for a generated character. The behaviour is the placement kind of
// the level (mode), the world squad's id (first value) and the id of the
// location the party belongs to (second value).
struct SLevelParty {
    std::vector<std::string> members;
    int32_t side = 0;
    CMatVector2 position;
    int32_t behaviourMode = 8;
    int32_t behaviourFirst = -1;
    int32_t behaviourSecond = -1;
};

class CWorld : public CFileObject, public CWorldCharacterDirectory, public CQuestWorld {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("wrld");
    static constexpr uint16_t VERSION = 1;
    // Day 0, 15:00.
    static constexpr uint32_t START_TIME = 54000;
    static constexpr uint32_t SECONDS_PER_MINUTE = 60;
    static constexpr uint32_t SECONDS_PER_HOUR = 3600;
    static constexpr uint32_t SECONDS_PER_DAY = 86400;
    static constexpr uint32_t SECONDS_PER_YEAR = 31536000;
    // Game seconds the campaign's start deployment takes: the squad is on
    // the map at 04:00 of day 3, by night.
    static constexpr uint32_t DEPLOYMENT2_DELAY = 219600;
    static constexpr uint32_t MOST_TIME_COMPRESSION = 64;
    // Map units within which squads meet and parties join a level.
    static constexpr float ENCOUNTER_RANGE = 80.0f;
    // The strategic map's extent, for the object grid.
    static constexpr float MAP_SIZE = 2880.0f;
    // Character flags the world sets beside the character's own.
    static constexpr uint32_t FLAG_NOT_HIRED = 0x100;
    static constexpr uint32_t FLAG_GENERATED = 0x200;
    // Events of the world event log posted by the strategic tick.
    enum : int32_t {
        EVENT_ENEMY_SIGHTED = 2,
        EVENT_SQUAD_ATTACKED = 3,
        EVENT_PLAYER_IN_COMBAT = 4,
        EVENT_LOCATION_ATTACKED = 5,
        EVENT_LOCATION_SIGHTED = 11,
        EVENT_ENEMY_NEAR_LOCATION = 12,
    };
    // The character event of a character that joins the player.
    static constexpr int32_t CHARACTER_EVENT_JOINED = 51;
    // The network event of a change of the militia's size.
    static constexpr int32_t NETWORK_MILITIA = 24;
    // The named mercenaries of the start kit, in kit order.
    static const std::array<const char*, 4> START_KIT_NAMES;
    // The antagonist, whose death ends the campaign.
    static constexpr const char* ANTAGONIST_NAME = "General";

    // A new world (no stream), or one read from the stream's 'wrld' chunk;
    // IsLoaded tells whether that chunk was read whole. The database and the
    // generator must outlive the world; the network may be null. rootPath
    // ends with a separator, or is empty.
    CWorld(const std::string& rootPath, const CCharacterDatabase& database, CBaseRandom& random, CNetwork* network,
           CBaseStreamIn* stream);
    ~CWorld() override;
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

    bool IsLoaded() const { return loaded; }
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    // Characters.
    CWorldCharacter* FindCharacterByName(const std::string& name) override;
    CWorldCharacter* FindCharacterById(int32_t id) const;
    // Null for an unknown template; id -1 takes the next id.
    CWorldCharacter* CreateCharacterFromTemplate(const std::string& templateName, int32_t id);
    // A neutral character of a random name that is not taken, unarmed.
    CWorldCharacter* CreateGenericCharacter(const std::string& templateName);
    // Faction 6 leaves the faction as it is.
    CWorldCharacter* GetOrCreateCharacter(const std::string& name, int32_t faction, bool generic);
    int32_t GetCharacterLevel(const std::string& name);
    // Joins the player without a fee; squadIndex names the wanted squad
    // and returns the squad joined.
    bool HireCharacter(CWorldCharacter& character, int32_t& squadIndex);
    // Hiring for money; false, nothing changed, when it cannot be paid.
    bool HireMercenary(int32_t fee, CWorldCharacter& character);
    bool JoinLocationMilitia(int32_t locationId, CWorldCharacter& character);
    bool LeaveLocationMilitia(int32_t locationId, CWorldCharacter& character);
    // Drops the characters that lived only for the level.
    void RemoveLevelCharacters();
    void CreateInitialCharacters();
    void GiveStartKit();

    CWorldTrader* FindTraderByName(const std::string& name) override;
    // By kind: 0 location id, 1 troop entry id, 2 player squad index, 3 NPC
    // squad index, 4 world combat id; null for anything else.
    CWorldObject* GetWorldObject(int32_t kind, int32_t index) const;
    CWorldObjectCombat* FindCombatById(int32_t id) const;

    // Summary values.
    int32_t GetDailyIncome() const;
    int32_t CountDeadMercenaries() const;
    // Rounded, halves up; 0 without locations.
    int32_t GetOwnedLocationPercent() const;
    bool IsAntagonistDefeated() const;

    // The clock (WorldClock.cpp). dt in real seconds.
    void Update(float dt);
    uint32_t TogglePause();
    uint32_t IncreaseTimeCompression();
    uint32_t DecreaseTimeCompression();
    void StartDeployment1();
    void StartDeployment2();
    bool IsStartPhase() const;
    bool IsGameLost() const;
    bool IsHostilePresenceNear(const CMatVector2& point) const;
    // The parties at the level site; empty without a site or a sector there.
    std::vector<SLevelParty> CollectLevelParties() const;
    // Parts of the tick, in the order the tick runs them.
    void RebuildObjectGrid();
    void UpdateCombats();
    void DetectEncounters();
    void UpdatePerception();
    void UpdateLevelSite();
    // Starts or joins the battle of squad against other.
    void StartCombat(CWorldObjectSquad& squad, CWorldObject& other);

    // Quest view.
    uint32_t GetGameTime() const override { return gameTime; }
    void CollectSquadMembers(std::vector<const CWorldCharacter*>& out) const override;
    const CWorldObjectLocation* FindLocation(int32_t id) const override;
    CWorldFinances* GetFinances() override { return finances.get(); }

    // Members.
    void SetGameTime(uint32_t value) { gameTime = value; }
    const uint32_t& GetClock() const { return gameTime; }
    CNetwork* GetNetwork() const { return network; }
    const CCharacterDatabase& GetCharacterDatabase() const { return *characterDatabase; }
    const std::string& GetRootPath() const { return rootPath; }
    CBaseRandom& GetRandom() const { return *random; }
    CWorldMap& GetWorldMap() const { return *worldMap; }
    CContainer& GetContainer() { return container; }
    CWorldTroopManager& GetTroopManager() const { return *troopManager; }
    CWorldAI& GetWorldAI() const { return *worldAI; }
    CProximityGrid& GetObjectGrid() const { return *objectGrid; }
    CWorldEventLog& GetEventLog() const { return *eventLog; }
    CWorldQuestManager& GetQuestManager() const { return *questManager; }
    CWorldCommunication& GetCommunication() const { return *communication; }
    const CWorldFinances& GetFinancesConst() const { return *finances; }
    uint32_t GetTimeCompression() const { return timeCompression; }
    void SetTimeCompression(uint32_t value) { timeCompression = value; }
    uint32_t GetSavedTimeCompression() const { return savedTimeCompression; }
    float GetSecondAccumulator() const { return secondAccumulator; }
    bool IsStartDeployed() const { return startDeployed; }
    const std::vector<std::unique_ptr<CWorldCharacter>>& GetCharacters() const { return characters; }
    const std::vector<std::unique_ptr<CWorldTrader>>& GetTraders() const { return traders; }
    const std::vector<std::unique_ptr<CWorldObjectCombat>>& GetCombats() const { return combats; }
    const SLevelSite* GetLevelSite() const { return levelSite ? &*levelSite : nullptr; }
    uint32_t GetLastId() const { return lastId; }
    uint32_t GetMoveTicks() const { return moveTicks; }

private:
    // One game second of the tick.
    void ProcessSecond();
    void PostWithoutNotice(int32_t kind, int32_t id);
    CWorldTroopManager::SContext TroopContext();
    void StartDeployment(uint32_t delay, const CMatVector2& position);
    bool IsHostile(int32_t a, int32_t b) const;
    // The squad's target and an arriving squad's fellows heading there.
    bool IsTargetReadyForAttack(const CWorldObjectSquad& squad) const;
    int32_t ObjectKey(const CWorldObject& object) const;
    CWorldObject* ObjectFromKey(int32_t key) const;
    void ReleaseCombats();
    // A troop manager read from the stream, and an enemy over it, in place
    // of the old pair; whether the manager was read whole.
    bool ReplaceTroops(CBaseStreamIn& stream);

    CNetwork* network;
    const CCharacterDatabase* characterDatabase;
    std::string rootPath;
    CBaseRandom* random;
    std::unique_ptr<CWorldMap> worldMap;
    uint32_t gameTime = START_TIME;
    CContainer container;
    std::unique_ptr<CWorldTroopManager> troopManager;
    std::unique_ptr<CWorldAI> worldAI;
    std::unique_ptr<CProximityGrid> objectGrid;
    std::unique_ptr<CWorldEventLog> eventLog;
    std::unique_ptr<CWorldQuestManager> questManager;
    std::unique_ptr<CWorldCommunication> communication;
    std::unique_ptr<CWorldFinances> finances;
    uint32_t timeCompression = 1;
    uint32_t savedTimeCompression = 0;
    float secondAccumulator = 0.0f;
    bool startDeployed = false;
    std::vector<std::unique_ptr<CWorldCharacter>> characters;
    std::vector<std::unique_ptr<CWorldTrader>> traders;
    std::vector<std::unique_ptr<CWorldObjectCombat>> combats;
    // Chosen anew after every update; held in place, as it is rebuilt each
    // frame.
    std::optional<SLevelSite> levelSite;
    uint32_t lastId = 0;
    uint32_t moveTicks = 0;
    bool loaded = true;
};

}  // namespace Logic::Kv
