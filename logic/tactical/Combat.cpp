/*
 * Runs one tactical level tick by tick and answers questions about what is in it. Update refills
 * the proximity grids from current positions, lets the human side's knowledge react, advances
 * items, players and vehicles, and ends with the quiet timer, whose changes tell listeners that
 * combat started or ended. Radius queries read ids from those grids into one shared scratch vector
 * and resolve them through the id lookups, so an id whose object has since gone is skipped. The
 * knowledge's reports come back in as sightings and are turned into delayed events for the
 * characters concerned. Added objects belong to the combat until a removal or the destructor
 * deletes them.
 */
#include "logic/tactical/Combat.h"

#include "logic/ai/ItemPhysicsLayout.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/ai/TriggerAreas.h"
#include "logic/tactical/CombatCommentary.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemLadder.h"
#include "logic/tactical/CombatListener.h"
#include "logic/tactical/LevelLighting.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/Vehicle.h"
#include "logic/level/LogicObject.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "navigation/NavMoveEntities.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"

#include <algorithm>
#include <utility>

namespace Logic::Kv {
namespace {

// Player events the combat posts.
constexpr int32_t kEventItemNoticed = 7;
constexpr int32_t kEventEnemyHeard = 9;
constexpr int32_t kEventMineNoticed = 10;
constexpr int32_t kEventHumanSighting = 11;
constexpr int32_t kEventSpotted = 13;
constexpr int32_t kEventHumanSpotted = 14;
// Seconds that an event made by Post waits before it is due.
constexpr float kNoticeEventDelay = 0.2f;

// Hands the event to the character's own queue, which may still drop it by priority or cool-down,
// so a call here does not guarantee that the character reacts.
void Post(CPlayer& player, int32_t event, const CMatVector3& position, int32_t valueA = -1)
{
    player.GetCharacter().GetEvents().PostEvent(
        std::make_unique<CPlayerEvent>(event, position, valueA, kNoticeEventDelay));
}

// Doors search at most this many polygons for their area.
constexpr int kDoorAreaPolygons = 64;

// Walks a map in key order while entries come and go: the next entry is
// looked up after the current one's work, so insertions with larger keys are
// visited and removals of any entry are safe.
template <typename Map, typename Visit>
void VisitInKeyOrder(Map& map, Visit visit)
{
    // begin() is dereferenced next for the starting key, which an empty map does not have.
    if (map.empty())
        return;
    // The key is held by value because visit may erase the entry that the iterator points to. With
    // keys 1, 3 and 5, if visiting 3 erases 3 and inserts 2 and 4, upper_bound(3) gives 4 next; 2
    // has to wait for the next walk.
    typename Map::key_type key = map.begin()->first;
    for (auto it = map.begin(); it != map.end(); it = map.upper_bound(key)) {
        key = it->first;
        visit(it);
    }
}

// Folds just the letters A to Z, independent of the locale; any other byte, such as part of an
// accented letter, has to match exactly.
bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Works by exclusion: a faction other than these three counts as an enemy, so a newly added
// friendly faction has to be listed here or it will keep the level in combat.
bool IsFactionEnemy(int32_t faction)
{
    return faction != FACTION_MERCENARIES && faction != FACTION_MILITIA && faction != FACTION_NEUTRAL;
}

}  // namespace

// Members are constructed in the order the class declares them, not the order of this list. The
// knowledge receives *this before the object maps and the navMesh pointer exist, so its
// constructor may keep the reference but must not reach for those through it.
CCombat::CCombat(const CItemDefinitionTable& itemTable, CGrid& grid, CNavMesh& navMesh, CBaseRandom& random,
                 CWorld* world, const PathMap* patrolRoutes, bool alwaysQuiet, const SNoiseTable& noiseTable,
                 const uint32_t* gameClock, CNetwork* eventSink)
    : itemTable(&itemTable),
      noiseTable(&noiseTable),
      gameClock(gameClock),
      eventSink(eventSink),
      world(world),
      patrolRoutes(patrolRoutes),
      playerGrid(navMesh, kGridCellSize),
      itemGrid(navMesh, kGridCellSize),
      humanKnowledge(std::make_unique<CKnowledgeHuman>(*this, world)),
      grid(&grid),
      navMesh(&navMesh),
      random(&random),
      itemActorLayouts(COMBAT_ITEM_TYPE_COUNT, nullptr),
      routeNetwork(std::make_unique<SLevelRouteNetwork>(random, navMesh)),
      triggerAreas(std::make_unique<STriggerAreas>()),
      lighting(std::make_unique<CLevelLighting>(navMesh)),
      commentary(std::make_unique<CCombatCommentary>()),
      alwaysQuiet(alwaysQuiet)
{
    // Without a physics instance the layouts stay null; the destructor and the callers of
    // GetItemActorLayout have to cope with that.
    if (CPskMain* main = CPskMain::GetInstance()) {
        for (int32_t type = 0; type < COMBAT_ITEM_TYPE_COUNT; ++type)
            itemActorLayouts[type] = CreateItemPhysicsLayout(*main, type);
        // The range includes the smoke group itself, so smoke does not collide with smoke either.
        for (uint16_t group = 0; group <= 10; ++group)
            main->SetGroupCollision(group, PSK_GROUP_SMOKE, false);
    }
}

CCombat::~CCombat()
{
    // The level instance registers the combat with the nav mesh, which
    // outlives it: a forgotten entry would point at a deleted combat.
    navMesh->RemoveListener(this);
    // Gives back the reference held on each layout since the constructor; Release is used instead
    // of delete because the physics side counts references.
    for (CPskActorLayout*& layout : itemActorLayouts) {
        if (layout != nullptr)
            layout->Release();
        layout = nullptr;
    }
    // Items go first, then players, then vehicles. The knowledge, commentary and other unique_ptr
    // members are destroyed after this body, so destructors run from here can still reach them.
    for (auto& [id, item] : items)
        delete item;
    items.clear();
    // One by one out of the map first: an action that ends with its player
    // may still look for the others.
    while (!players.empty()) {
        IPlayer* player = players.begin()->second;
        playerIndex.Erase(players.begin()->first);
        players.erase(players.begin());
        delete player;
    }
    for (auto& [id, vehicle] : vehicles)
        delete vehicle;
    vehicles.clear();
}

// Do not call this from a listener callback: the notifications iterate over this vector, and
// push_back may move its storage under them.
void CCombat::AddListener(CCombatListener* listener)
{
    if (listener == nullptr || std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
        return;
    listeners.push_back(listener);
}

void CCombat::PreUpdate()
{
    for (auto& [id, player] : players)
        player->GetBodySamplePoints().Update();
}

void CCombat::Update(float dt)
{
    // Both grids are refilled before anything moves, so queries made during this tick see
    // positions as they were at its start. Ids of objects deleted later in the tick stay in the
    // grid until the next refill, which is why the queries check each lookup for null.
    playerGrid.Clear();
    for (const auto& [id, player] : players)
        playerGrid.Insert(player->GetId(), player->GetGroundPosition());
    itemGrid.Clear();
    for (const auto& [id, item] : items)
        itemGrid.Insert(id, item->GetPosition());

    // The last argument is true when no living enemy remains in the level. Knowledge runs before
    // the characters, so they act on what was perceived this tick.
    humanKnowledge->UpdateSide(dt, *this, !IsEnemyPresent());

    // An item ends its own life by returning false from Update; it must not delete itself there,
    // since the deletion happens here, through DeleteItem, so that listeners hear of it.
    VisitInKeyOrder(items, [&](ItemMap::iterator it) {
        const int32_t id = it->first;
        if (it->second->Update(dt))
            return;
        // The update may have changed the map; find the item again.
        const auto found = items.find(id);
        if (found != items.end())
            DeleteItem(found);
    });

    VisitInKeyOrder(players, [&](PlayerMap::iterator it) { it->second->Update(dt, *this); });
    VisitInKeyOrder(vehicles, [&](VehicleMap::iterator it) { it->second->Update(dt, *this); });

    // Routes, trigger areas and commentary come after the movers and so work with this tick's
    // final positions.
    routeNetwork->UpdateAreas(dt, *this);
    UpdateTriggerAreas(*triggerAreas, *this);
    commentary->Update(*this, dt);

    // Evaluated last so that a grenade thrown or an enemy alerted during this tick already counts.
    // Listeners are told on a change, not on every tick.
    if (UpdateQuietTimer(dt)) {
        const bool ended = IsOutOfCombat();
        for (CCombatListener* listener : listeners) {
            if (ended)
                listener->OnCombatEnded();
            else
                listener->OnCombatStarted();
        }
    }
}

// Reasons that hold the level in combat: an alerted enemy, an engaged vehicle, a character of any
// faction still dying, or a grenade or missile that still exists as an item. A single one is
// enough to restart the quiet count.
bool CCombat::IsBusy() const
{
    if (IsAlertedEnemyPresent())
        return true;
    for (const auto& [id, vehicle] : vehicles) {
        if (vehicle->IsEngaged())
            return true;
    }
    for (const auto& [id, player] : players) {
        if (player->GetCharacter().HasFlag(CWorldCharacter::FLAG_DYING))
            return true;
    }
    for (const auto& [id, item] : items) {
        if (item->GetType() == COMBAT_ITEM_GRENADE || item->GetType() == COMBAT_ITEM_MISSILE)
            return true;
    }
    return false;
}

bool CCombat::UpdateQuietTimer(float dt)
{
    // The old answer has to be taken before quietTime changes. From 2.98 quiet seconds, a calm
    // tick of 0.05 gives 3.03, crosses the limit of 3 and returns true; one busy tick drops the
    // time to 0 and returns true again. With alwaysQuiet both answers are true, so no change is
    // ever reported.
    const bool wasOut = IsOutOfCombat();
    if (IsBusy())
        quietTime = 0.0f;
    else
        quietTime += dt;
    return IsOutOfCombat() != wasOut;
}

bool CCombat::AddPlayer(CPlayer* player)
{
    if (player == nullptr)
        return false;
    // The map decides about duplicates first, so a refused player leaves playerIndex untouched and
    // still pointing at the earlier one.
    if (!players.emplace(player->GetId(), player).second)
        return false;
    playerIndex.Insert(player->GetId(), player);
    return true;
}

bool CCombat::AddVehicle(CVehicle* vehicle)
{
    if (vehicle == nullptr)
        return false;
    return vehicles.emplace(vehicle->GetId(), vehicle).second;
}

bool CCombat::InsertCombatItem(CCombatItem* item)
{
    if (item == nullptr)
        return false;
    return items.emplace(item->GetId(), item).second;
}

CPlayer* CCombat::FindPlayer(int32_t id)
{
    // Shares the const overload's lookup. Casting const away is valid because the stored pointers
    // are to non-const players.
    return const_cast<CPlayer*>(std::as_const(*this).FindPlayer(id));
}

const CPlayer* CCombat::FindPlayer(int32_t id) const
{
    // Negative ids mean nobody, as with the observer -1 that DropItems puts into its knowledge
    // entry, and are answered without asking the table.
    return id < 0 ? nullptr : playerIndex.Find(id);
}

CPlayer* CCombat::FindPlayerByName(const std::string& name)
{
    for (auto& [id, player] : players) {
        if (player->GetCharacter().GetName() == name)
            return player;
    }
    return nullptr;
}

CVehicle* CCombat::FindVehicle(int32_t id)
{
    return const_cast<CVehicle*>(std::as_const(*this).FindVehicle(id));
}

const CVehicle* CCombat::FindVehicle(int32_t id) const
{
    const auto it = vehicles.find(id);
    return it != vehicles.end() ? it->second : nullptr;
}

CCombatItem* CCombat::FindCombatItem(int32_t id)
{
    return const_cast<CCombatItem*>(std::as_const(*this).FindCombatItem(id));
}

const CCombatItem* CCombat::FindCombatItem(int32_t id) const
{
    const auto it = items.find(id);
    return it != items.end() ? it->second : nullptr;
}

// Scans in id order, so when several items share a template id the lowest item id wins. Items
// without a template are passed over.
CCombatItem* CCombat::FindCombatItemByTemplateId(uint32_t templateId)
{
    for (auto& [id, item] : items) {
        if (item->GetTemplate() != nullptr && item->GetTemplate()->id == templateId)
            return item;
    }
    return nullptr;
}

CCombatItemDoor* CCombat::FindDoor(int32_t id)
{
    CCombatItem* item = FindCombatItem(id);
    if (item == nullptr || item->GetType() != COMBAT_ITEM_DOOR)
        return nullptr;
    return static_cast<CCombatItemDoor*>(item);
}

CCombatItemLadder* CCombat::FindLadder(int32_t id)
{
    CCombatItem* item = FindCombatItem(id);
    if (item == nullptr || item->GetType() != COMBAT_ITEM_LADDER)
        return nullptr;
    return static_cast<CCombatItemLadder*>(item);
}

CCombatItemLadder* CCombat::FindLadderOnLink(uint32_t connectionId)
{
    // 0 stands for no connection; without this test a ladder that has none would match.
    if (connectionId == 0)
        return nullptr;
    for (const auto& [id, item] : items) {
        if (item->GetType() == COMBAT_ITEM_LADDER && static_cast<CCombatItemLadder*>(item)->GetConnectionId() == connectionId)
            return static_cast<CCombatItemLadder*>(item);
    }
    return nullptr;
}

CCombatItemDoor* CCombat::FindDoorOnPolygon(uint32_t polygon)
{
    for (auto& [id, item] : items) {
        if (item->GetType() != COMBAT_ITEM_DOOR || item->GetTemplate() == nullptr)
            continue;
        // The area search stops at kDoorAreaPolygons, so a polygon that lies beyond that many in a
        // very large door area is not attributed to the door.
        if (navMesh->IsPolyInObjectArea(polygon, *item->GetTemplate(), kDoorAreaPolygons, false))
            return static_cast<CCombatItemDoor*>(item);
    }
    return nullptr;
}

CCombatItem* CCombat::FindNearestCombatItem(const CMatVector3& position, float radius, int32_t type)
{
    scratch.clear();
    itemGrid.QueryRadius(position, radius, scratch, CProximityGrid::kNoExclusion);
    CCombatItem* best = nullptr;
    // Starts beyond the radius so that an item exactly on the edge still passes the strict
    // comparison: with radius 10 the start is 11, and an item at 10.0 is taken. Keeping out
    // farther items is the grid query's job.
    float bestDistance = radius + 1.0f;
    for (const int32_t id : scratch) {
        CCombatItem* item = FindCombatItem(id);
        if (item == nullptr || (type != COMBAT_ITEM_ANY && item->GetType() != type))
            continue;
        const float distance = item->GetPosition().Distance(position);
        // Ties keep the lower id, whatever order the grid's cells give.
        if (distance < bestDistance || (distance == bestDistance && best != nullptr && id < best->GetId())) {
            best = item;
            bestDistance = distance;
        }
    }
    return best;
}

// A name that was entered several times counts several times.
int32_t CCombat::CountKilledNamed(const std::string& name) const
{
    int32_t count = 0;
    for (const std::string& killed : killedNames) {
        if (EqualsIgnoringCase(killed, name))
            ++count;
    }
    return count;
}

void CCombat::CollectAlivePlayers(std::vector<CPlayer*>& out) const
{
    out.clear();
    for (const auto& [id, player] : players) {
        if (player->IsAlive())
            out.push_back(player);
    }
}

void CCombat::CollectAliveMercs(std::vector<CPlayer*>& out) const
{
    out.clear();
    for (const auto& [id, player] : players) {
        if (player->IsAlive() && player->GetFaction() == FACTION_MERCENARIES)
            out.push_back(player);
    }
}

void CCombat::CollectPlayersByRelation(std::vector<CPlayer*>& out, int32_t faction, int32_t relation) const
{
    out.clear();
    for (const auto& [id, player] : players) {
        // The relation is asked from the given faction towards the player's, in that order.
        if (player->IsAlive() && GetFactionRelation(faction, player->GetFaction()) == relation)
            out.push_back(player);
    }
}

void CCombat::CollectCombatItems(std::vector<CCombatItem*>& out, int32_t type) const
{
    out.clear();
    for (const auto& [id, item] : items) {
        if (type == COMBAT_ITEM_ANY || item->GetType() == type)
            out.push_back(item);
    }
}

// Compares the type literally: COMBAT_ITEM_ANY is no wildcard here, unlike in CollectCombatItems.
void CCombat::CollectCombatItemsOfType(std::vector<CCombatItem*>& out, int32_t type) const
{
    out.clear();
    for (const auto& [id, item] : items) {
        if (item->GetType() == type)
            out.push_back(item);
    }
}

void CCombat::CollectDoors(std::vector<CCombatItemDoor*>& out) const
{
    out.clear();
    for (const auto& [id, item] : items) {
        if (item->GetType() == COMBAT_ITEM_DOOR)
            out.push_back(static_cast<CCombatItemDoor*>(item));
    }
}

void CCombat::FindPlayersInRadius(const CMatVector3& position, float radius, std::vector<CPlayer*>& out,
                                  int32_t excludedId, const SPlayerFilter& filter, uint32_t flagMask)
{
    scratch.clear();
    playerGrid.QueryRadius(position, radius, scratch, excludedId);
    for (const int32_t id : scratch) {
        CPlayer* player = FindPlayer(id);
        // One matching flag is enough to skip the character; a mask of 0 skips nobody.
        if (player == nullptr || (player->GetCharacter().GetFlags() & flagMask) != 0)
            continue;
        // The wildcards are tested first, so the relation table is not consulted for kAnyPlayer.
        if (filter.relation == 3 || filter.faction == 6 ||
            GetFactionRelation(filter.faction, player->GetFaction()) == filter.relation)
            out.push_back(player);
    }
}

void CCombat::CollectCombatItemsInRadius(const CMatVector3& position, float radius, const uint8_t (&typeFlags)[12],
                                         std::vector<CCombatItem*>& out)
{
    scratch.clear();
    itemGrid.QueryRadius(position, radius, scratch, CProximityGrid::kNoExclusion);
    for (const int32_t id : scratch) {
        CCombatItem* item = FindCombatItem(id);
        // The range test has to come before the type is used as an index into typeFlags.
        if (item != nullptr && item->GetType() >= 0 && item->GetType() < COMBAT_ITEM_TYPE_COUNT &&
            typeFlags[item->GetType()] != 0)
            out.push_back(item);
    }
}

void CCombat::DeleteItem(ItemMap::iterator it)
{
    CCombatItem* item = it->second;
    // Listeners are told while the item is alive and still in the map, so they can read it and
    // look it up by id.
    for (CCombatListener* listener : listeners)
        listener->OnCombatItemRemoved(*item);
    // A listener may have removed entries; erase by key.
    items.erase(item->GetId());
    delete item;
}

// An unknown id is ignored. NotifyDestructibleStateChanged relies on this when a listener has
// already removed one of the ids it collected.
void CCombat::RemoveCombatItem(int32_t id)
{
    const auto it = items.find(id);
    if (it != items.end())
        DeleteItem(it);
}

void CCombat::RemovePlayer(int32_t id)
{
    const auto it = players.find(id);
    if (it == players.end())
        return;
    IPlayer* player = it->second;
    players.erase(it);
    playerIndex.Erase(id);
    // The reverse of item removal: the player is gone before the listeners hear of it, so they get
    // just the id, and FindPlayer no longer finds it.
    delete player;
    for (CCombatListener* listener : listeners)
        listener->OnPlayerRemoved(id);
}

void CCombat::DropItems(const CMatVector3& position, const std::vector<CItemStack>& stacks, bool giveKnowledge,
                        bool markState)
{
    if (stacks.empty())
        return;
    // Looks at the single nearest container. If that one is not a pile, a new pile is made even
    // when another pile lies a little farther away within the radius.
    CCombatItem* found = FindNearestCombatItem(position, kPileRadius, COMBAT_ITEM_CONTAINER);
    auto* pile = static_cast<CCombatItemContainer*>(found);
    const bool isNew = pile == nullptr || !pile->IsPile();
    if (isNew) {
        pile = CCombatItemContainer::Create(*this, position, CCombatItemContainer::KIND_PILE, stacks, false,
                                            CCombatItemContainer::STATE_INITIAL, -1, -1, nullptr);
        // Entered into the grid at once, so that a second drop in the same tick finds this pile
        // instead of waiting for the next refill.
        itemGrid.Insert(pile->GetId(), pile->GetPosition());
    } else {
        for (const CItemStack& stack : stacks)
            pile->GetContainer().AddStack(stack);
    }
    if (giveKnowledge)
        humanKnowledge->NoticeItem(CKnowledgeItem(-1, *pile, 0.0f));
    // Two of the four cases need no call: a new pile without markState keeps the initial state it
    // was created with, and an existing pile keeps its state when markState is set. An unmarked
    // drop sets an existing pile back to the initial state.
    if (isNew && markState)
        pile->SetState(CCombatItemContainer::STATE_HOLDING, -1);
    else if (!isNew && !markState)
        pile->SetState(CCombatItemContainer::STATE_INITIAL, -1);
}

void CCombat::NotifyShot(CPlayer* shooter, CPlayer* target, const SShotData& shot)
{
    for (CCombatListener* listener : listeners)
        listener->OnShot(shooter, target, shot);
}

void CCombat::NotifyCombatItemCreated(CCombatItem& item)
{
    for (CCombatListener* listener : listeners)
        listener->OnCombatItemCreated(item);
}

void CCombat::NotifyCombatItemActivated(CCombatItem& item)
{
    // Each listener gets both calls before the next listener gets its first.
    for (CCombatListener* listener : listeners) {
        listener->OnCombatItemActivated(item);
        listener->OnCombatItemEffects(item);
    }
}

void CCombat::NotifyCombatItemStateChanged(CCombatItem& item, int32_t oldState, int32_t newState)
{
    for (CCombatListener* listener : listeners)
        listener->OnCombatItemStateChanged(item, oldState, newState);
}

void CCombat::NotifyDestructibleStateChanged(CCombatItem& item, int32_t oldState, int32_t newState)
{
    for (CCombatListener* listener : listeners)
        listener->OnDestructibleStateChanged(item, oldState, newState);
    if (newState != 3)
        return;
    const int32_t selfId = item.GetId();
    // Copied: removing items may delete the template's holder's neighbours,
    // and the item itself must not be touched after the first removal.
    const std::vector<uint32_t> links = item.GetLinks();
    for (const uint32_t link : links) {
        if (link == 0)
            continue;
        // Ids are collected before anything is removed, because removal erases from the map being
        // walked. If item 5 with links 0 and 77 is destroyed, items 8 and 9 that also list 77 are
        // removed; link 0 is skipped and item 5 itself stays.
        std::vector<int32_t> linked;
        for (const auto& [id, other] : items) {
            if (id == selfId)
                continue;
            const std::vector<uint32_t>& otherLinks = other->GetLinks();
            if (std::find(otherLinks.begin(), otherLinks.end(), link) != otherLinks.end())
                linked.push_back(id);
        }
        for (const int32_t id : linked)
            RemoveCombatItem(id);
    }
}

void CCombat::OnHumanSideNoticedItem(const CKnowledgeItem& entry)
{
    CCombatItem* item = FindCombatItem(entry.itemId);
    if (item == nullptr)
        return;
    // Activation comes before the observer is looked up, so an item noticed by nobody in
    // particular still becomes present; just the event is left out.
    item->Activate();
    CPlayer* noticing = FindPlayer(entry.observerId);
    if (noticing == nullptr)
        return;
    const int32_t event = item->GetType() == COMBAT_ITEM_MINE ? kEventMineNoticed : kEventItemNoticed;
    Post(*noticing, event, item->GetPosition());
}

void CCombat::ReportPlayerSighting(const CKnowledgePlayer& entry)
{
    CPlayer* knowing = FindPlayer(entry.observerId);
    if (knowing == nullptr || GetFactionRelation(knowing->GetFaction(), entry.faction) != RELATION_HOSTILE)
        return;
    // The observed player may already be gone. The sighting is then still reported from the
    // entry's own data, and the event to the observed is omitted.
    CPlayer* observed = FindPlayer(entry.GetId());
    if (observed != nullptr && observed->GetCharacter().HasFlag(CWorldCharacter::FLAG_DEAD))
        return;
    // Merely heard: the observed player is not told, and the commentary is not involved.
    if (!entry.IsSeen()) {
        Post(*knowing, kEventEnemyHeard, entry.pose.GetPosition());
        return;
    }
    commentary->OnCharacterEvent(*knowing, *this,
                                 std::make_unique<CPlayerEvent>(CCombatCommentary::EVENT_ENEMY_SEEN,
                                                                entry.pose.GetPosition(), entry.GetId()));
    // The event carries the watcher's position, so the spotted character learns where it was seen
    // from.
    if (observed != nullptr && observed->IsActive())
        Post(*observed, kEventSpotted, knowing->GetGroundPosition());
}

void CCombat::ReportHumanSighting(const CKnowledgePlayer& entry)
{
    // Certainty has to exceed 99; exactly 99 is not enough. Written as a negation, the test also
    // turns away a NaN.
    if (!(entry.certainty > 99.0f))
        return;
    CPlayer* knowing = FindPlayer(entry.observerId);
    if (knowing == nullptr)
        return;
    Post(*knowing, kEventHumanSighting, entry.pose.GetPosition(), entry.GetId());
    if (CPlayer* observed = FindPlayer(entry.GetId()))
        Post(*observed, kEventHumanSpotted, observed->GetGroundPosition());
}

bool CCombat::IsEnemyPresent() const
{
    for (const auto& [id, player] : players) {
        if (player->IsAlive() && IsFactionEnemy(player->GetFaction()))
            return true;
    }
    return false;
}

bool CCombat::IsAlertedEnemyPresent() const
{
    for (const auto& [id, player] : players) {
        // Levels from 5 up count as alerted, so an enemy at level 4 is present but does not keep
        // the level in combat.
        if (player->IsAlive() && IsFactionEnemy(player->GetFaction()) && player->GetAlertLevel() > 4)
            return true;
    }
    return false;
}

void CCombat::OnObjectAreaFlagsChanged(const CNavAreaObject& object, uint16_t flags)
{
    if ((flags & kDoorAreaFlag) == 0)
        return;
    CMatVector3 position;
    CMatVector3 halfExtents;
    float yaw = 0.0f;
    if (!object.GetNavAreaBox(position, yaw, halfExtents))
        return;  // only boxes mark areas
    // Twice the half diagonal plus a margin of 20, to catch characters whose steering boundary may
    // include the changed polygons: half extents of 30, 0 and 40 have length 50 and give a radius
    // of 120.
    const float radius = 2.0f * halfExtents.Length() + 20.0f;
    std::vector<CPlayer*> near;
    FindPlayersInRadius(position, radius, near, CProximityGrid::kNoExclusion, kAnyPlayer,
                        CWorldCharacter::FLAG_DEAD);
    for (CPlayer* player : near) {
        // A character without a navigation entity has no boundary to reset.
        if (player->GetEntity() != nullptr)
            player->GetEntity()->ResetBoundary();
    }
}

// The combat keeps its reference to the layout, so callers must not release the returned pointer
// or use it after the combat is destroyed.
CPskActorLayout* CCombat::GetItemActorLayout(int32_t type) const
{
    if (type < 0 || type >= COMBAT_ITEM_TYPE_COUNT)
        return nullptr;
    return itemActorLayouts[type];
}

}  // namespace Logic::Kv
