// The troop manager owns everything that moves on the strategic map: one
// map object per hired character (arriving at the base, in a squad,
// treating or being treated, training, serving out a contract), the
// player's squads and the NPC squads. It builds the starting garrisons of
// a new world, hands out free squads, advances every squad in game time,
// draws soldiers' names from the character templates and saves all of it
// (tag 'tmng').
#pragma once

#include "logic/world/FileObject.h"
#include "logic/world/WorldObject.h"
#include "logic/world/WorldObjectSquad.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBaseRandom;

namespace Logic::Kv {

class CCharacterDatabase;
class CNetwork;
class CWorldCharacter;
class CWorldMap;
class CWorldObjectLocation;

// What the world offers the troop rules: its characters by name.
class CWorldCharacterDirectory {
public:
    // Exact compare; null when there is none.
    virtual CWorldCharacter* FindCharacterByName(const std::string& name) = 0;

protected:
    ~CWorldCharacterDirectory() = default;
};

// What the strategic enemy offers the troop rules and the world combats.
class CWorldAIServices {
public:
    // The player location an army squad standing there should attack next.
    virtual CWorldObjectLocation* ChooseTarget(const CMatVector2& start) = 0;
    // The player has just taken the location.
    virtual void ReactToConquest(CWorldObjectLocation& location) = 0;

protected:
    ~CWorldAIServices() = default;
};

// A usable world character stands for itself (the player's own, a
// character of faction 4's templates, a generated one); any other name is a
// plain soldier, who is the template of that name.
bool IsUsableWorldCharacter(const CWorldCharacter& character);
// The usable character's level, else its template's; 0 for neither.
int32_t GetWorldCharacterLevel(CWorldCharacterDirectory* directory, const CCharacterDatabase& database,
                               const std::string& name);

class CWorldObjectPlayer : public CWorldObject {
public:
    enum EState : int32_t {
        STATE_IDLE = 0,
        STATE_IN_SQUAD = 1,
        STATE_DOCTOR = 3,
        STATE_PATIENT = 4,
        STATE_TRAINING = 6,
        STATE_ARRIVING = 7,
    };
    static constexpr int32_t TRAINED_VALUES = 10;  // five attributes, five skills

    // Arriving, hired now. The character and map must outlive the object.
    CWorldObjectPlayer(CWorldEventLog* eventLog, int32_t id, CWorldCharacter* character, CWorldMap* worldMap,
                       uint32_t hireTime);

    // Body: the base body, u32 hire time, u32 contract days, i32 state,
    // i32 squad index, u32 timer.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    // Idle, out of any squad; a squad member first counts again as staying
    // at its location.
    void LeaveSquad();
    // One game minute of training.
    void TrainStep();

    CWorldCharacter* GetCharacter() const { return character; }
    uint32_t GetHireTime() const { return hireTime; }
    void SetHireTime(uint32_t value) { hireTime = value; }
    uint32_t GetContractDays() const { return contractDays; }
    void SetContractDays(uint32_t value) { contractDays = value; }
    bool IsContractExpired() const { return contractExpired; }
    void SetContractExpired(bool value) { contractExpired = value; }
    int32_t GetState() const { return state; }
    void SetState(int32_t value) { state = value; }
    int32_t GetSquadIndex() const { return squadIndex; }
    void SetSquadIndex(int32_t value) { squadIndex = value; }
    uint32_t GetTimer() const { return timer; }
    void SetTimer(uint32_t value) { timer = value; }
    float GetTrainingProgress(int32_t index) const;
    // The location at the object's position, or null.
    CWorldObjectLocation* FindLocationHere() const;
    // Adds delta to the staying characters of the location here.
    void CountStaying(int32_t delta) const;

private:
    CWorldCharacter* character;
    CWorldMap* worldMap;
    uint32_t hireTime;
    uint32_t contractDays = 0;
    bool contractExpired = false;
    int32_t state = STATE_ARRIVING;
    int32_t squadIndex = -1;
    uint32_t timer;
    // Fractions of a point gained towards each pending training value.
    float trainingProgress[TRAINED_VALUES] = {};
};

class CWorldTroopManager : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("tmng");
    static constexpr uint16_t VERSION = 1;
    static constexpr int32_t TEMPLATE_LEVELS = 5;
    static constexpr int32_t NPC_TYPES = 6;
    static constexpr int32_t ACHIEVEMENT_SIXTH_HIRE = 19;
    static constexpr int32_t EVENT_SQUAD_ARRIVED_REMARK = 52;

    struct SContext {
        CBaseRandom* random = nullptr;
        CWorldMap* worldMap = nullptr;
        CWorldEventLog* eventLog = nullptr;        // may be null
        CNetwork* network = nullptr;               // may be null
        const CCharacterDatabase* database = nullptr;
        CWorldCharacterDirectory* characters = nullptr;  // may be null
    };

    // A new world: the template lists, then the starting garrisons. Random,
    // map and database are required and must outlive the manager.
    explicit CWorldTroopManager(const SContext& context);
    // From a savegame: the template lists, then the 'tmng' chunk, with no
    // garrisons built. IsLoaded tells whether the chunk was read whole.
    CWorldTroopManager(const SContext& context, CBaseStreamIn& stream);
    ~CWorldTroopManager() override;
    CWorldTroopManager(const CWorldTroopManager&) = delete;
    CWorldTroopManager& operator=(const CWorldTroopManager&) = delete;

    bool IsLoaded() const { return loaded; }
    // The body is read by the loading constructor; this reads nothing.
    bool Load(CBaseStreamIn&, uint16_t) override { return true; }
    bool Save(CBaseStreamOut& stream) const override;

    // For a location with defenders: a garrison of the owner's soldiers
    // (militia for the player), level by level.
    void CreateInitialGarrison(CWorldObjectLocation& location);
    // The hook the world sets for split-off army squads; may be null.
    void SetWorldAI(CWorldAIServices* services) { ai = services; }

    // The entry of a character of the same name, else a new arriving one.
    CWorldObjectPlayer* HireCharacter(CWorldCharacter& character, uint32_t gameTime);
    bool HasCharacterNamed(const std::string& name) const;
    CWorldObjectPlayer* FindEntryByCharacterName(const CWorldCharacter& character) const;
    CWorldObjectPlayer* FindEntryById(int32_t id) const;
    void RemoveEntry(int32_t id);
    CWorldObjectPlayerSquad* GetPlayerSquad(int32_t index) const;
    CWorldObjectNPCSquad* GetNPCSquad(int32_t index) const;
    // The first empty squad, or a new one; idle either way.
    CWorldObjectPlayerSquad& GetFreePlayerSquad();
    CWorldObjectNPCSquad& GetFreeNPCSquad();
    // A random template of the level (1-5) and NPC type (0 counts as 1);
    // empty for anything else or an empty list.
    std::string PickRandomTemplateName(int32_t level, int32_t npcType);
    const std::vector<std::string>& GetTemplateNames(int32_t level, int32_t npcType) const;
    void WelcomeNewcomer(const CWorldObjectPlayer& newcomer);

    // Advances every squad by dt game seconds; handles arrivals at targets.
    void UpdateSquads(float dt);
    // Once per game minute at game time t.
    void UpdateMinute(uint32_t gameTime);

    CBaseRandom& GetRandom() const { return *context.random; }
    CWorldMap& GetWorldMap() const { return *context.worldMap; }
    const CCharacterDatabase& GetDatabase() const { return *context.database; }
    CWorldCharacterDirectory* GetCharacters() const { return context.characters; }
    CWorldEventLog* GetEventLog() const { return context.eventLog; }
    uint32_t GetLastEntryId() const { return lastEntryId; }
    const std::vector<std::unique_ptr<CWorldObjectPlayer>>& GetEntries() const { return entries; }
    const std::vector<std::unique_ptr<CWorldObjectPlayerSquad>>& GetPlayerSquads() const { return playerSquads; }
    const std::vector<std::unique_ptr<CWorldObjectNPCSquad>>& GetNPCSquads() const { return npcSquads; }

private:
    void FillTemplateLists();
    bool ReadBody(CBaseStreamIn& stream);
    void UpdateEntry(CWorldObjectPlayer& entry, uint32_t gameTime);
    void ArriveAtBase(CWorldObjectPlayer& entry);
    void Treat(CWorldObjectPlayer& doctor);
    void ArriveAtOwnLocation(CWorldObjectNPCSquad& squad, CWorldObjectLocation& location);
    CWorldObject* ResolveTarget(int32_t kind, int32_t id) const;

    SContext context;
    CWorldAIServices* ai = nullptr;
    bool loaded = true;
    std::vector<std::string> templateNames[TEMPLATE_LEVELS * NPC_TYPES];
    uint32_t lastEntryId = 0;
    std::vector<std::unique_ptr<CWorldObjectPlayer>> entries;
    std::vector<std::unique_ptr<CWorldObjectPlayerSquad>> playerSquads;
    std::vector<std::unique_ptr<CWorldObjectNPCSquad>> npcSquads;
};

}  // namespace Logic::Kv
