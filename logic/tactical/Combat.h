// The simulation of one tactical level: it owns the level's characters,
// vehicles and combat items in maps keyed by id, keeps two proximity grids
// for radius queries (rebuilt at every update), the human side's knowledge,
// the trigger areas and a quiet timer that says whether the level is in
// combat. Created by the level instance when a tactical level is entered and
// destroyed with it; everything that happens is told to the listeners.
// Across ticks callers name characters, vehicles and items by id.
#pragma once

#include "logic/tactical/IdTable.h"
#include "logic/world/ProximityGrid.h"
#include "math/MatVector.h"
#include "navigation/NavMesh.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseRandom;
class CPskActorLayout;

namespace Logic {
class CPath;
}

namespace Logic::Kv {

class CCombatCommentary;
class CCombatItem;
class CCombatItemContainer;
class CCombatItemDoor;
class CCombatItemLadder;
class CCombatListener;
class CGrid;
class CItemDefinitionTable;
class CItemStack;
class CKnowledgeHuman;
class CKnowledgeItem;
class CKnowledgePlayer;
class CLevelLighting;
class CNetwork;
class CPlayer;
class CVehicle;
class CWorld;
struct SLevelMapPlacement;
struct SLevelRouteNetwork;
struct SNoiseTable;
struct SShotData;
struct STriggerAreas;

// Whom a radius query over characters accepts: faction 6 or relation 3
// accept everyone, else the relation of the filter's faction to the
// character's must be the filter's relation.
struct SPlayerFilter {
    int32_t faction;
    int32_t relation;
};
// Accepts anyone.
inline constexpr SPlayerFilter kAnyPlayer{6, 3};

// What the presentation shows of a level's turns outside the characters'
// voices: the antagonist falling early in the campaign.
class CLevelNoticeTarget {
public:
    virtual ~CLevelNoticeTarget() = default;
    virtual void OnLevelNotice(int32_t value) = 0;
};

class CCombat : public CNavMeshListener {
public:
    using PlayerMap = std::map<int32_t, CPlayer*>;
    using VehicleMap = std::map<int32_t, CVehicle*>;
    using ItemMap = std::map<int32_t, CCombatItem*>;
    using PathMap = std::map<std::string, Logic::CPath*>;

    static constexpr float kGridCellSize = 40.0f;
    // A level counts as out of combat from this many quiet seconds on.
    static constexpr float kQuietSeconds = 3.0f;
    // The quiet time a new level starts with: out of combat.
    static constexpr float kInitialQuietTime = 3.001f;
    // Dropped items join a pile within this distance.
    static constexpr float kPileRadius = 10.0f;
    // Door flag of the nav mesh whose changes make characters steer anew.
    static constexpr uint16_t kDoorAreaFlag = 8;
    // Level event sent when a tank is destroyed.
    static constexpr int32_t kEventTankDestroyed = 7;

    // Everything is the caller's and must outlive the combat; the world, the
    // paths, the clock and the event sink may be null. Switches off physics
    // collisions between group 5 (smoke) and groups 0-10.
    CCombat(const CItemDefinitionTable& itemTable, CGrid& grid, CNavMesh& navMesh, CBaseRandom& random,
            CWorld* world, const PathMap* patrolRoutes, bool alwaysQuiet, const SNoiseTable& noiseTable,
            const uint32_t* gameClock, CNetwork* eventSink);
    // Deletes items, players and vehicles without telling the listeners, and
    // leaves the nav mesh's listeners.
    virtual ~CCombat();
    CCombat(const CCombat&) = delete;
    CCombat& operator=(const CCombat&) = delete;

    // Appends the listener unless it is registered already. Listeners stay
    // for the life of the combat.
    void AddListener(CCombatListener* listener);

    // Ticks. PreUpdate runs every logic tick, paused or not; Update once per
    // unpaused tick.
    void PreUpdate();
    void Update(float dt);

    // Entering objects: the combat takes ownership. An id already present
    // is refused (false) and the object stays the caller's.
    bool AddPlayer(CPlayer* player);
    bool AddVehicle(CVehicle* vehicle);
    // Item factories insert the item under its id, then call
    // NotifyCombatItemCreated.
    bool InsertCombatItem(CCombatItem* item);

    // Lookups; null when nothing matches.
    CPlayer* FindPlayer(int32_t id);
    const CPlayer* FindPlayer(int32_t id) const;
    // Exact, case-sensitive name of the world character; first in id order.
    CPlayer* FindPlayerByName(const std::string& name);
    CVehicle* FindVehicle(int32_t id);
    const CVehicle* FindVehicle(int32_t id) const;
    CCombatItem* FindCombatItem(int32_t id);
    const CCombatItem* FindCombatItem(int32_t id) const;
    CCombatItem* FindCombatItemByTemplateId(uint32_t templateId);
    CCombatItemDoor* FindDoor(int32_t id);
    CCombatItemDoor* FindDoorOnPolygon(uint32_t polygon);
    // A ladder by id; null for any other kind.
    CCombatItemLadder* FindLadder(int32_t id);
    // The ladder on the off-mesh connection with that user id (0: none).
    CCombatItemLadder* FindLadderOnLink(uint32_t connectionId);
    // The closest item of the type (12: any) that the item grid finds within
    // the radius; ties keep the lower id.
    CCombatItem* FindNearestCombatItem(const CMatVector3& position, float radius, int32_t type);
    CCombatItem* FindNearestCombatItem(const CMatVector3& position, int32_t type)
    {
        return FindNearestCombatItem(position, 5.0f, type);
    }
    // Killed names equal to the name, ignoring case.
    int32_t CountKilledNamed(const std::string& name) const;

    // Collections in id order; each clears the output first.
    void CollectAlivePlayers(std::vector<CPlayer*>& out) const;
    void CollectAliveMercs(std::vector<CPlayer*>& out) const;
    void CollectPlayersByRelation(std::vector<CPlayer*>& out, int32_t faction, int32_t relation) const;
    void CollectCombatItems(std::vector<CCombatItem*>& out, int32_t type) const;
    void CollectCombatItemsOfType(std::vector<CCombatItem*>& out, int32_t type) const;
    void CollectDoors(std::vector<CCombatItemDoor*>& out) const;
    // Radius queries through the grids of the last update; they append.
    // Characters whose world character has any flag of flagMask are skipped.
    void FindPlayersInRadius(const CMatVector3& position, float radius, std::vector<CPlayer*>& out,
                             int32_t excludedId, const SPlayerFilter& filter, uint32_t flagMask);
    // Items whose typeFlags[type] is non-zero.
    void CollectCombatItemsInRadius(const CMatVector3& position, float radius, const uint8_t (&typeFlags)[12],
                                    std::vector<CCombatItem*>& out);

    // Items and players.
    void RemoveCombatItem(int32_t id);
    void RemovePlayer(int32_t id);
    // Adds the stacks to a dropped-item pile within 10.0 or makes a new one.
    void DropItems(const CMatVector3& position, const std::vector<CItemStack>& stacks, bool giveKnowledge,
                   bool markState);

    // Notifications, each to every listener.
    void NotifyShot(CPlayer* shooter, CPlayer* target, const SShotData& shot);
    void NotifyCombatItemCreated(CCombatItem& item);
    void NotifyCombatItemActivated(CCombatItem& item);
    void NotifyCombatItemStateChanged(CCombatItem& item, int32_t oldState, int32_t newState);
    // A new state of 3 (destroyed) also removes every other item whose
    // template shares a non-zero link with the item's template.
    void NotifyDestructibleStateChanged(CCombatItem& item, int32_t oldState, int32_t newState);

    // Perception reports of the knowledge.
    // The human side noticed an item: it becomes present for the presentation
    // and the noticing character (the entry's owner) hears of it.
    void OnHumanSideNoticedItem(const CKnowledgeItem& entry);
    // A character perceived a hostile player that is not dead: heard only,
    // it hears of it; seen, the observed player (when it can still act)
    // learns that it was spotted.
    void ReportPlayerSighting(const CKnowledgePlayer& entry);
    // The human side surely knows a player: the knowing character and the
    // observed one each hear of it.
    void ReportHumanSighting(const CKnowledgePlayer& entry);

    // The quiet state.
    void ResetQuietTimer() { quietTime = 0.0f; }
    bool IsOutOfCombat() const { return quietTime >= kQuietSeconds || alwaysQuiet; }
    bool IsEnemyPresent() const;
    bool IsAlertedEnemyPresent() const;
    float GetQuietTime() const { return quietTime; }

    // Handles only flag 8 (doors): characters near the object that are not
    // dead steer anew around the changed polygons.
    void OnObjectAreaFlagsChanged(const CNavAreaObject& object, uint16_t flags) override;

    // Items take their id and layout from here.
    int32_t TakeNextItemId() { return nextItemId++; }
    int32_t GetNextItemId() const { return nextItemId; }
    // Items made from now on are numbered on from the highest id in play.
    void RestartItemIds() { nextItemId = items.empty() ? 0 : items.rbegin()->first + 1; }
    CPskActorLayout* GetItemActorLayout(int32_t type) const;

    const PlayerMap& GetPlayers() const { return players; }
    const VehicleMap& GetVehicles() const { return vehicles; }
    const ItemMap& GetItems() const { return items; }
    CGrid& GetGrid() const { return *grid; }
    CNavMesh& GetNavMesh() const { return *navMesh; }
    CBaseRandom& GetRandom() const { return *random; }
    CWorld* GetWorld() const { return world; }
    const PathMap* GetPatrolRoutes() const { return patrolRoutes; }
    const CItemDefinitionTable& GetItemTable() const { return *itemTable; }
    const SNoiseTable& GetNoiseTable() const { return *noiseTable; }
    const uint32_t* GetGameClock() const { return gameClock; }
    CNetwork* GetEventSink() const { return eventSink; }
    CKnowledgeHuman& GetHumanKnowledge() const { return *humanKnowledge; }
    STriggerAreas& GetTriggerAreas() const { return *triggerAreas; }
    // Filled by the presentation when the level is loaded.
    CLevelLighting& GetLighting() const { return *lighting; }
    CCombatCommentary& GetCommentary() const { return *commentary; }
    // Empty until the level instance lays the sector's locations onto it.
    SLevelRouteNetwork& GetRouteNetwork() const { return *routeNetwork; }
    // The level's place on the strategic map, set by the level that owns
    // it; null while there is none.
    const SLevelMapPlacement* GetMapPlacement() const { return mapPlacement; }
    void SetMapPlacement(const SLevelMapPlacement* placement) { mapPlacement = placement; }
    // Set by the presentation; may be null, and must outlive the combat.
    CLevelNoticeTarget* GetNoticeTarget() const { return noticeTarget; }
    void SetNoticeTarget(CLevelNoticeTarget* target) { noticeTarget = target; }
    CProximityGrid& GetPlayerGrid() { return playerGrid; }
    CProximityGrid& GetItemGrid() { return itemGrid; }
    std::vector<std::string>& GetKilledNames() { return killedNames; }
    // The names of the level groups the player may hide (the roofs), laid
    // on by the presentation when the level is loaded.
    std::vector<std::string>& GetHideableGroupNames() { return hideableGroupNames; }
    const std::vector<std::string>& GetHideableGroupNames() const { return hideableGroupNames; }
    bool IsAlwaysQuiet() const { return alwaysQuiet; }

private:
    // Whether IsOutOfCombat changed.
    bool UpdateQuietTimer(float dt);
    bool IsBusy() const;
    // Tells the listeners, then deletes and erases the entry.
    void DeleteItem(ItemMap::iterator it);

    const CItemDefinitionTable* itemTable;
    const SNoiseTable* noiseTable;
    const uint32_t* gameClock;
    CNetwork* eventSink;
    CWorld* world;
    const PathMap* patrolRoutes;
    CProximityGrid playerGrid;
    CProximityGrid itemGrid;
    std::unique_ptr<CKnowledgeHuman> humanKnowledge;
    PlayerMap players;
    // The same players by id, kept in step with the map: looked up many
    // times a tick.
    TIdTable<CPlayer> playerIndex;
    VehicleMap vehicles;
    ItemMap items;
    CGrid* grid;
    CNavMesh* navMesh;
    CBaseRandom* random;
    int32_t nextItemId = 0;
    std::vector<CCombatListener*> listeners;
    std::vector<CPskActorLayout*> itemActorLayouts;
    std::unique_ptr<SLevelRouteNetwork> routeNetwork;
    std::unique_ptr<STriggerAreas> triggerAreas;
    std::unique_ptr<CLevelLighting> lighting;
    std::unique_ptr<CCombatCommentary> commentary;
    const SLevelMapPlacement* mapPlacement = nullptr;
    CLevelNoticeTarget* noticeTarget = nullptr;
    std::vector<std::string> killedNames;
    std::vector<std::string> hideableGroupNames;
    // Reused by every radius query, which are therefore not re-entrant.
    std::vector<int32_t> scratch;
    float quietTime = kInitialQuietTime;
    bool alwaysQuiet;
};

}  // namespace Logic::Kv
