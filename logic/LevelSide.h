// The level's characters grouped by the strategic squads they belong to.
// Every unpaused logic tick, after the combat update, the level side carries
// what happened in the level back to the strategic map: the dead leave
// their squads, squads stand where their members are, emptied squads leave
// the sector, and a location whose owner changed in the level gets its
// garrison and squads sorted out. Owned by the level instance and built when
// its build is finished; finished and deleted with the level.
#pragma once

#include "logic/tactical/IdTable.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Logic::Kv {

class CCombat;
class CLevelInfo;
class CPlayer;
class CPlayerControl;
class CPlayerControlSet;
class CWorld;
class CWorldLocations;
class CWorldMapSetting;
class CWorldObjectLocation;
class CWorldObjectSquad;
class CWorldTroopManager;
struct SLevelMapPlacement;

class CLevelSide {
public:
    // Keys 0-55 name the troop manager's player squads by index, keys from
    // 56 on its NPC squads at key - 56; -1 holds human-side characters of
    // no squad.
    static constexpr int32_t NO_SQUAD_KEY = -1;
    // An AI character of no world squad is not grouped at all.
    static constexpr int32_t NOT_GROUPED = -2;
    static constexpr int32_t PLAYER_SQUAD_KEYS = 56;
    static constexpr int32_t NPC_SQUAD_KEY_BASE = 56;
    // The owner n of a location whose level has no node for it.
    static constexpr int32_t NO_NODE_OWNER = 6;
    // Map units within which a roaming NPC squad keeps a player squad here.
    static constexpr float ENCOUNTER_RANGE = 80.0f;
    // The role of a location's defenders (a building defender): the squads
    // of such characters garrison the location they stand at.
    static constexpr int32_t GARRISON_ROLE = 1;

    using SquadGroups = std::map<int32_t, std::vector<int32_t>>;

    // Every control of the set (the human side's, then the AI's) is added.
    // All of them must outlive the level side; the placement is the level
    // instance's and is read as it is at every call, the map setting is the
    // world map's setting for the level.
    CLevelSide(CWorld& world, CPlayerControlSet& controlSet, CCombat& combat, const SLevelMapPlacement& placement,
               const CLevelInfo& levelInfo);
    CLevelSide(const CLevelSide&) = delete;
    CLevelSide& operator=(const CLevelSide&) = delete;

    // A living character goes under its squad key: a faction-0 character
    // under its troop entry's squad (-1 out of any), another under its AI
    // squad index + 56, or nowhere when it has none.
    void AddPlayer(const CPlayerControl& control);
    // Factions 0, 1 and 2 only; the others stay where they are.
    void RemovePlayer(const CPlayerControl& control);
    // Appends the players of the key's characters that exist.
    void CollectSquadPlayers(int32_t key, std::vector<CPlayer*>& out) const;
    // The squad of a key; null for -1 or an index past the list's end.
    CWorldObjectSquad* GetWorldSquad(int32_t key) const;

    // Every unpaused logic tick after the combat update, and from Finish.
    void Synchronise();
    // Whether no hostile squad stands at one of the sector's locations, no
    // roaming NPC squad within 80 map units of a player squad, and the
    // combat is out of combat.
    bool CanLeaveLevel() const;
    // When the level is left (not when it is released to load a savegame,
    // which captures nothing): a last Synchronise, the map setting captures
    // the combat, a battle on the map is finished, and every grouped
    // character stops bleeding. Runs once; later calls do nothing.
    void Finish();

    const SquadGroups& GetSquadGroups() const { return squadGroups; }
    CWorldMapSetting& GetMapSetting() const { return *mapSetting; }
    bool IsFinished() const { return finished; }

private:
    // Whether the squad is stationed at a location, asking the squad only
    // when some location named it at the first call of the synchronisation
    // (nothing in it stations a squad before SettleLocations).
    bool IsStationed(const CWorldObjectSquad& squad);
    // NOT_GROUPED for an AI character of no world squad.
    int32_t FindSquadKey(const CPlayerControl& control) const;
    // The human side's control, else the AI's, of the character, from the
    // index IndexControls made, brought up to date at the first lookup of
    // a synchronisation.
    const CPlayerControl* FindControl(int32_t characterId);
    void IndexControls();
    // Whether taking the dead character out empties the squad.
    bool WillEmpty(const CWorldObjectSquad& squad, const CPlayer& dead) const;
    void LeaveSquad(int32_t key, CWorldObjectSquad* squad, const CPlayer& dead, bool& movedOut);
    // The owners the route network now gives the sector's locations.
    void SettleLocations();
    bool IsTankHolding(const CWorldObjectLocation& location, int32_t owner) const;
    // The player's loose characters staying at the location each get a squad.
    void GroupStayingCharacters(const CWorldObjectLocation& location, CWorldTroopManager& troops,
                                const CWorldLocations& locations);
    // A garrison squad at the location too big for it splits and stays.
    void StationGarrison(CWorldObjectLocation& location, CWorldTroopManager& troops,
                         const CWorldLocations& locations);
    // What the AI's control says of its character: its world squad index
    // (negative: none) and whether it garrisons (behaviour mode 1).
    static int32_t GetAISquadIndex(const CPlayerControl& control);
    static bool HasGarrisonBehaviour(const CPlayerControl& control);

    CPlayerControlSet* controlSet;
    CCombat* combat;
    const SLevelMapPlacement* placement;
    CWorld* world;
    CWorldMapSetting* mapSetting;
    SquadGroups squadGroups;
    bool finished = false;
    // Every control by character id, the human side's first as in the
    // set's own lookup; made again whenever the set changed.
    TIdTable<const CPlayerControl> controlIndex;
    // The controls the index was made from, in the set's order.
    std::vector<std::pair<int32_t, const CPlayerControl*>> indexedControls;
    std::vector<CPlayerControl*> controlScratch;
    bool controlsIndexed = false;
    // The squads the world's locations name as stationed, gathered once per
    // synchronisation: finding a squad's own location walks every location.
    std::vector<const CWorldObjectSquad*> stationedSquads;
    bool stationedGathered = false;
};

}  // namespace Logic::Kv
