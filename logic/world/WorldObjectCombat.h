// A battle on the strategic map between two sides of squads that met. A
// battle without player squads is fought out minute by minute on the
// soldiers' strength; its end decides who owns the location where it took
// place. Also the names the rules draw for generated people.
#pragma once

#include "logic/world/WorldObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CBaseRandom;

namespace Logic::Kv {

class CWorldAIServices;
class CWorldMap;
class CWorldObjectSquad;
class CWorldTroopManager;

// A given name of the gender (0 male, 1 female, nothing for others) and a
// blank, then a surname.
std::string MakeRandomPersonName(int32_t gender, CBaseRandom& random);

class CWorldObjectCombat : public CWorldObject {
public:
    // Strength difference that gives the surest hit either way.
    static constexpr int32_t MOST_ADVANTAGE = 4;

    // The troop manager gives the soldiers' characters and templates; it,
    // the map and the generator must outlive the combat, the AI may be null.
    CWorldObjectCombat(int32_t id, CWorldEventLog* eventLog, CBaseRandom& random, CWorldAIServices* ai,
                       CWorldMap& worldMap, CWorldTroopManager& troopManager);

    // While at least one side has a squad.
    bool IsActive() const override { return !attackers.empty() || !defenders.empty(); }

    // A squad already on either side is not added again; the squad is in
    // combat when it has members, idle otherwise.
    void AddAttacker(CWorldObjectSquad& squad);
    void AddDefender(CWorldObjectSquad& squad);
    bool Contains(const CWorldObject& object) const;
    // No player squad on either side.
    bool IsAutoResolved() const;
    // One game minute of the automatic battle: the defenders strike, then
    // the attackers; fallen squads leave their side.
    void UpdateCombat(uint32_t gameTime);
    // The location here is held, taken by the army or taken by the player;
    // every squad goes idle and both sides are emptied.
    void FinishCombat(uint32_t gameTime);
    // A soldier's level from its template; a named character's level with
    // its weapon and armour.
    int32_t GetStrength(const std::string& name) const;

    const std::vector<CWorldObjectSquad*>& GetAttackers() const { return attackers; }
    const std::vector<CWorldObjectSquad*>& GetDefenders() const { return defenders; }

private:
    void AddTo(std::vector<CWorldObjectSquad*>& side, CWorldObjectSquad& squad);
    void Strike(const std::vector<CWorldObjectSquad*>& strikers, const std::vector<CWorldObjectSquad*>& struck);
    static void RemoveInactive(std::vector<CWorldObjectSquad*>& side);

    CBaseRandom* random;
    CWorldAIServices* ai;
    CWorldMap* worldMap;
    CWorldTroopManager* troopManager;
    std::vector<CWorldObjectSquad*> attackers;  // not owned
    std::vector<CWorldObjectSquad*> defenders;  // not owned
};

}  // namespace Logic::Kv
