/*
 * Carries the outcome of a level back to the strategic map through one shared table, squadGroups,
 * which lists character ids under a squad key. Adding and removing controls fills the table;
 * Synchronise then walks it, drops the dead and the departed, moves the squads and finally settles
 * locations that changed hands. The control index and the list of stationed squads are caches for
 * a single synchronisation, reset at its start. CanLeaveLevel only reads what the last
 * synchronisation left, and Finish runs one more before the level's state is captured.
 */
#include "logic/LevelSide.h"

#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectCombat.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {

namespace {

// A location counts as taken by a squad standing this close to it.
constexpr float kAtLocationDistance = 1.0f / 8388608.0f;  // 2^-23

// Vehicles carry no faction of their own: the level makes tanks only for
// the areas the army holds.
constexpr int32_t kTankFaction = FACTION_ARMY;

bool IsDead(const CPlayer& player)
{
    return player.GetCharacter().HasFlag(CWorldCharacter::FLAG_DEAD);
}

float MapDistance(const CMatVector2& a, const CMatVector2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Whether a squad of faction u standing on a location of faction v leaves
// the location in peace.
bool IsHarmlessPair(int32_t v, int32_t u)
{
    auto pair = [&](int32_t a, int32_t b) { return (v == a && u == b) || (v == b && u == a); };
    // The order of the arguments matters because the two tests on faction 4 are not mirror images.
    // A mercenary squad on a location of faction 4 is let through by the first, while the second
    // excludes a squad of faction 4 on a mercenary location. Callers pass the location's owner
    // first.
    return u == v || pair(FACTION_MERCENARIES, FACTION_MILITIA) || v == FACTION_NEUTRAL || u == FACTION_NEUTRAL ||
           (v == 4 && u == FACTION_MERCENARIES) || (v != FACTION_MERCENARIES && u == 4) || pair(FACTION_ARMY, 3);
}

}  // namespace

CLevelSide::CLevelSide(CWorld& world, CPlayerControlSet& controlSet, CCombat& combat,
                       const SLevelMapPlacement& placement, const CLevelInfo& levelInfo)
    : controlSet(&controlSet),
      combat(&combat),
      placement(&placement),
      world(&world),
      mapSetting(&world.GetWorldMap().GetMapSettingForLevel(levelInfo))
{
    // The groups keep the set's order, which matters later: StationGarrison judges a squad by its
    // first id and splits it from its last.
    std::vector<CPlayerControl*> controls;
    controlSet.CollectControls(controls);
    for (const CPlayerControl* control : controls)
        AddPlayer(*control);
}

// Mercenaries are looked up through their troop entry, all others through their AI control. The
// key follows the squad the character is in now, so it can change between two calls.
int32_t CLevelSide::FindSquadKey(const CPlayerControl& control) const
{
    const CPlayer& player = control.GetPlayer();
    const int32_t faction = player.GetFaction();
    if (faction == FACTION_MERCENARIES) {
        const CWorldObjectPlayer* entry = world->GetTroopManager().FindEntryByCharacterName(player.GetCharacter());
        // A squad past the player keys could not be told from an NPC squad.
        if (entry == nullptr || entry->GetState() != CWorldObjectPlayer::STATE_IN_SQUAD ||
            entry->GetSquadIndex() < 0 || entry->GetSquadIndex() >= PLAYER_SQUAD_KEYS)
            return NO_SQUAD_KEY;
        return entry->GetSquadIndex();
    }
    // Squad index 3 gives key 59; index 0 gives 56, the first key past the player squads.
    const int32_t index = GetAISquadIndex(control);
    return index < 0 ? NOT_GROUPED : NPC_SQUAD_KEY_BASE + index;
}

// Ids are stored rather than pointers, so a character that has gone from the combat shows up as a
// failed lookup. The id is appended without a search for a copy: add a control once, or its
// position weighs twice in the squad's mean.
void CLevelSide::AddPlayer(const CPlayerControl& control)
{
    const CPlayer& player = control.GetPlayer();
    if (IsDead(player))
        return;
    const int32_t key = FindSquadKey(control);
    if (key != NOT_GROUPED)
        squadGroups[key].push_back(player.GetId());
}

void CLevelSide::RemovePlayer(const CPlayerControl& control)
{
    const int32_t faction = control.GetPlayer().GetFaction();
    if (faction != FACTION_MERCENARIES && faction != FACTION_MILITIA && faction != FACTION_ARMY)
        return;
    // The key is worked out afresh, so call this before the character's squad changes, or its id
    // is looked for in the wrong group. A group left empty here stays in the map until the next
    // Synchronise, which also moves its squad out of the sector if that still has members.
    const int32_t key = FindSquadKey(control);
    const auto group = squadGroups.find(key);
    if (key == NOT_GROUPED || group == squadGroups.end())
        return;
    std::vector<int32_t>& ids = group->second;
    ids.erase(std::remove(ids.begin(), ids.end(), control.GetCharacterId()), ids.end());
}

// Characters that died since the last Synchronise are still among the results, so callers that
// need the living must check for themselves.
void CLevelSide::CollectSquadPlayers(int32_t key, std::vector<CPlayer*>& out) const
{
    const auto group = squadGroups.find(key);
    if (group == squadGroups.end())
        return;
    for (const int32_t id : group->second) {
        if (CPlayer* player = combat->FindPlayer(id))
            out.push_back(player);
    }
}

// Key 55 is the last player squad and key 56 is NPC squad 0. Loose mercenaries under -1 have no
// squad, which is why the callers test for null.
CWorldObjectSquad* CLevelSide::GetWorldSquad(int32_t key) const
{
    const CWorldTroopManager& troops = world->GetTroopManager();
    if (key >= NPC_SQUAD_KEY_BASE)
        return troops.GetNPCSquad(key - NPC_SQUAD_KEY_BASE);
    return key >= 0 ? troops.GetPlayerSquad(key) : nullptr;
}

// The index is refreshed at most once per synchronisation, and only if somebody asks. Synchronise
// clears the flag, so a lookup made outside it would answer from the last refresh.
const CPlayerControl* CLevelSide::FindControl(int32_t characterId)
{
    if (!controlsIndexed) {
        IndexControls();
        controlsIndexed = true;
    }
    return controlIndex.Find(characterId);
}

void CLevelSide::IndexControls()
{
    controlScratch.clear();
    controlSet->CollectControls(controlScratch);
    // The set seldom changes between ticks: the index stands while the same
    // controls come in the same order for the same characters.
    bool unchanged = controlScratch.size() == indexedControls.size();
    for (size_t i = 0; unchanged && i < controlScratch.size(); ++i) {
        // The pointer alone is not enough: the same control may now stand for another character,
        // so the id it had when indexed is compared too.
        unchanged = controlScratch[i] == indexedControls[i].second &&
                    controlScratch[i]->GetCharacterId() == indexedControls[i].first;
    }
    if (unchanged)
        return;
    // List and table are rebuilt together. The list keeps every control, as the next comparison
    // needs the whole sequence, while the table holds one control per character.
    indexedControls.clear();
    controlIndex.Clear();
    for (const CPlayerControl* control : controlScratch) {
        const int32_t id = control->GetCharacterId();
        indexedControls.emplace_back(id, control);
        // The human side's controls come first in the set.
        if (controlIndex.Find(id) == nullptr)
            controlIndex.Insert(id, control);
    }
}

bool CLevelSide::IsStationed(const CWorldObjectSquad& squad)
{
    // Only NPC squads are ever stationed; the others answer at once.
    if (squad.GetKind() != CWorldObject::KIND_NPC_SQUAD)
        return squad.IsStationed();
    if (!stationedGathered) {
        stationedGathered = true;
        stationedSquads.clear();
        for (const auto& [id, location] : world->GetWorldMap().GetLocations().GetLocations()) {
            if (const CWorldObjectSquad* stationed = location->GetStationedSquad())
                stationedSquads.push_back(stationed);
        }
    }
    // The list is a snapshot that saves most squads the costly question; for a squad found on it,
    // the squad's own answer still decides.
    if (std::find(stationedSquads.begin(), stationedSquads.end(), &squad) == stationedSquads.end())
        return false;
    return squad.IsStationed();
}

int32_t CLevelSide::GetAISquadIndex(const CPlayerControl& control)
{
    const auto* ai = dynamic_cast<const CPlayerControlAI*>(&control);
    return ai != nullptr ? ai->GetWorldSquadIndex() : -1;
}

bool CLevelSide::HasGarrisonBehaviour(const CPlayerControl& control)
{
    // The role the character was placed with, before set-up may have made a
    // building defender an area or self defender.
    const auto* ai = dynamic_cast<const CPlayerControlAI*>(&control);
    return ai != nullptr && ai->GetAssignedRole() == GARRISON_ROLE;
}

// Must be asked before the member is taken out. If the last two members die in one tick, the first
// death sees a count of 2 and answers no, the second sees 1 and answers yes. The name check makes
// sure that the one member left is the dead character; NPC squads list template names, player
// squads list troop entries.
bool CLevelSide::WillEmpty(const CWorldObjectSquad& squad, const CPlayer& dead) const
{
    if (squad.GetMemberCount() != 1)
        return false;
    if (squad.GetKind() == CWorldObject::KIND_NPC_SQUAD) {
        const auto& members = static_cast<const CWorldObjectNPCSquad&>(squad).GetMembers();
        return members.front() == dead.GetCharacter().GetTemplate().name;
    }
    const auto& members = static_cast<const CWorldObjectPlayerSquad&>(squad).GetMembers();
    return members.front()->GetCharacter()->GetName() == dead.GetCharacter().GetName();
}

void CLevelSide::LeaveSquad(int32_t key, CWorldObjectSquad* squad, const CPlayer& dead, bool& movedOut)
{
    // The squad still stands where the fight was: it leaves the sector from
    // there, and stays where that left it, not where the last removal puts
    // an emptied squad (the origin).
    const bool emptied = squad != nullptr && WillEmpty(*squad, dead);
    // movedOut belongs to Synchronise and lasts for the whole group, so the squad is advanced out
    // of the sector once, whether here or after the loop.
    if (emptied && !movedOut) {
        squad->AdvanceUntilOutsideSector(placement->sectorIndex);
        movedOut = true;
    }
    // Taken after the move out and before the removal, so it is the point outside the sector that
    // gets restored below.
    const CMatVector2 last = squad != nullptr ? squad->GetPosition() : CMatVector2();
    // A mercenary's troop entry is removed even when there is no squad, which covers the loose
    // ones under -1. For the other factions there is only a squad membership to end.
    if (dead.GetFaction() != FACTION_MERCENARIES) {
        if (squad != nullptr && key >= NPC_SQUAD_KEY_BASE)
            static_cast<CWorldObjectNPCSquad*>(squad)->RemoveMember(dead.GetCharacter().GetTemplate().name);
    } else {
        CWorldTroopManager& troops = world->GetTroopManager();
        if (const CWorldObjectPlayer* entry = troops.FindEntryByCharacterName(dead.GetCharacter()))
            troops.RemoveEntry(entry->GetId());
    }
    // emptied implies that squad is not null. The qualified call goes straight to the base class's
    // SetPosition, past any override in the squad classes, so the saved point is handed over as it
    // is.
    if (emptied && squad->GetMemberCount() == 0)
        squad->CWorldObject::SetPosition(last);
}

// Handles each group in three steps: sift its ids, then either move the squad to the mean position
// of those left or, with nobody left, send it out of the sector and erase the group. Locations are
// settled last, because that step relies on the new squad positions and on groups without the
// dead, and adds groups of its own.
void CLevelSide::Synchronise()
{
    controlsIndexed = false;
    stationedGathered = false;
    // Only a withdrawn control makes the control of a character matter here.
    const bool anyWithdrawn = CPlayerControl::CountWithdrawn() > 0;
    for (auto group = squadGroups.begin(); group != squadGroups.end();) {
        const int32_t key = group->first;
        std::vector<int32_t>& ids = group->second;
        CWorldObjectSquad* squad = GetWorldSquad(key);
        bool movedOut = false;
        size_t kept = 0;
        CMatVector3 sum;
        // Survivors are packed to the front while reading: kept never passes the read position, so
        // no unread id is overwritten. With ids 7, 8, 9 and 8 dead, 9 moves to the second place
        // and the list is cut to two.
        for (const int32_t id : ids) {
            if (anyWithdrawn) {
                const CPlayerControl* control = FindControl(id);
                if (control != nullptr && control->IsWithdrawn())
                    continue;
            }
            const CPlayer* player = combat->FindPlayer(id);
            // Gone from the combat: it left the level, as a withdrawn one does.
            if (player == nullptr)
                continue;
            if (IsDead(*player)) {
                LeaveSquad(key, squad, *player, movedOut);
                continue;
            }
            sum.Add(player->GetGroundPosition(), sum);
            ids[kept++] = id;
        }
        ids.resize(kept);

        if (!ids.empty()) {
            // A stationed squad stays at its location however its members move about in the level.
            // Loose mercenaries have no squad to move, but their group is kept.
            if (squad != nullptr && !IsStationed(*squad)) {
                // The list is not empty here, so the division is sound. Two members at x 10 and 20
                // put the squad at the map position of x 15.
                sum.Scale(1.0f / float(ids.size()), sum);
                // Members standing still leave the squad where it stands:
                // no need to snap it onto the map's mesh again.
                const CMatVector2 mapPosition = LevelToWorldMapPosition(sum, *placement);
                if (mapPosition.x != squad->GetPosition().x || mapPosition.y != squad->GetPosition().y)
                    squad->SetPosition(mapPosition);
                if (squad->GetState() == CWorldObjectSquad::STATE_IDLE &&
                    (squad->GetTarget() != nullptr || !squad->GetRoute().empty()))
                    squad->ClearTravel();
            }
            ++group;
            continue;
        }
        // Reached with members left when the last characters withdrew or left the combat instead
        // of dying: they remain in the squad, which walks off the sector as a whole.
        if (squad != nullptr && squad->GetMemberCount() > 0 && !movedOut)
            squad->AdvanceUntilOutsideSector(placement->sectorIndex);
        // The loop header has no step of its own; erase returns the next group, and the branch
        // above advances by itself.
        group = squadGroups.erase(group);
    }
    // A negative index means there is no sector whose locations could be settled.
    if (placement->sectorIndex >= 0)
        SettleLocations();
}

// Compares each location's owner on the map with the faction its route node has now, and acts
// where they differ. Once the owner is set the two agree, so a change of hands is handled once.
void CLevelSide::SettleLocations()
{
    CWorldLocations& locations = world->GetWorldMap().GetLocations();
    CWorldTroopManager& troops = world->GetTroopManager();
    const SLevelRouteNetwork& network = combat->GetRouteNetwork();
    for (CWorldObjectLocation* location : locations.GetLocationsInSector(placement->sectorIndex)) {
        const int32_t owner = location->GetOwner();
        const SRouteNode* node = network.FindNodeById(location->GetId());
        const int32_t held = node != nullptr ? node->faction : NO_NODE_OWNER;
        // A location the level has no node for was never fought over here.
        if (owner == held || held == NO_NODE_OWNER)
            continue;
        // The owner stays as it was, so the location is tested again at every synchronisation
        // until no intact tank holds it.
        if (owner != FACTION_MERCENARIES && IsTankHolding(*location, owner))
            continue;

        if (CWorldObjectNPCSquad* garrison = location->GetStationedSquad()) {
            const auto group = squadGroups.find(NPC_SQUAD_KEY_BASE + garrison->GetId());
            // The ids are cleared but the entry stays until the next Synchronise. StationGarrison
            // skips empty groups, so the disbanded squad can't be picked again for this location.
            if (group != squadGroups.end())
                group->second.clear();
            garrison->Disband();
            location->SetStationedSquad(nullptr);
        }
        if (location->GetStayingCharacters() > 0)
            GroupStayingCharacters(*location, troops, locations);
        location->SetOwner(held);
        StationGarrison(*location, troops, locations);
    }
}

// A tank holds the one location nearest to it on the map, and no distance is compared here. Other
// vehicles and destroyed tanks don't count.
bool CLevelSide::IsTankHolding(const CWorldObjectLocation& location, int32_t owner) const
{
    if (owner != kTankFaction)
        return false;
    const CWorldLocations& locations = world->GetWorldMap().GetLocations();
    for (const auto& [id, vehicle] : combat->GetVehicles()) {
        if (vehicle->GetKind() != CVehicle::KIND_TANK || vehicle->GetDamageState() == CVehicle::DAMAGE_DESTROYED)
            continue;
        const CMatVector2 at = LevelToWorldMapPosition(vehicle->GetPosition(), *placement);
        if (locations.FindNearestLocation(at, false) == &location)
            return true;
    }
    return false;
}

void CLevelSide::GroupStayingCharacters(const CWorldObjectLocation& location, CWorldTroopManager& troops,
                                        const CWorldLocations& locations)
{
    const auto loose = squadGroups.find(NO_SQUAD_KEY);
    if (loose == squadGroups.end())
        return;
    std::vector<int32_t>& ids = loose->second;
    // The moves are noted first and made afterwards, since erasing from ids during the walk would
    // invalidate the loop.
    std::vector<std::pair<int32_t, int32_t>> moved;  // id, new key
    for (const int32_t id : ids) {
        const CPlayer* player = combat->FindPlayer(id);
        if (player == nullptr || player->GetFaction() != FACTION_MERCENARIES)
            continue;
        CWorldObjectPlayer* entry = troops.FindEntryByCharacterName(player->GetCharacter());
        if (entry == nullptr || locations.FindLocationAtPosition(entry->GetPosition()) != &location)
            continue;
        CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
        if (!squad.AddPlayer(*entry))
            continue;
        // Squad 55 gets key 55, but squad 56 would share its key with NPC squad 0. Such a
        // character does join the squad, yet its id stays in the loose group.
        moved.emplace_back(id, squad.GetId() < PLAYER_SQUAD_KEYS ? squad.GetId() : NO_SQUAD_KEY);
    }
    for (const auto& [id, key] : moved) {
        if (key == NO_SQUAD_KEY)
            continue;
        ids.erase(std::find(ids.begin(), ids.end(), id));
        // This may insert a new group; ids stays valid because a std::map leaves its other
        // elements in place.
        squadGroups[key].push_back(id);
    }
    // Has to come last, as erasing the group ends the life of ids.
    if (squadGroups[NO_SQUAD_KEY].empty())
        squadGroups.erase(NO_SQUAD_KEY);
}

// Looks for one squad of defenders that stands at the location and has more members than it has
// slots, moves the surplus into a free squad and stations the rest. Squads that already fit are
// passed over.
void CLevelSide::StationGarrison(CWorldObjectLocation& location, CWorldTroopManager& troops,
                                 const CWorldLocations& locations)
{
    const int32_t slots = location.GetDefenderSlots();
    // Keys may be added while walking: the new ones lie above the walked
    // one and are never garrisons of their own yet.
    std::vector<int32_t> keys;
    for (const auto& [key, ids] : squadGroups) {
        if (key >= NPC_SQUAD_KEY_BASE && !ids.empty())
            keys.push_back(key);
    }
    for (const int32_t key : keys) {
        if (location.GetStationedSquad() != nullptr)
            break;
        std::vector<int32_t>& ids = squadGroups[key];
        if (ids.empty())
            continue;
        const CPlayerControl* first = FindControl(ids.front());
        auto* squad = static_cast<CWorldObjectNPCSquad*>(GetWorldSquad(key));
        // The squad is asked directly, not through the gathered list: a location settled earlier
        // in the same synchronisation may just have taken it. The first character's role speaks
        // for the whole squad.
        if (first == nullptr || !HasGarrisonBehaviour(*first) || squad == nullptr || squad->IsStationed() ||
            locations.FindNearestLocation(squad->GetPosition(), false) != &location ||
            squad->GetMemberCount() <= slots)
            continue;
        CWorldObjectNPCSquad& split = troops.GetFreeNPCSquad();
        if (&split == squad)
            continue;
        // The new squad starts with the old one's owner and place; from the next Synchronise on,
        // it follows the mean position of its own members.
        split.SetOwner(squad->GetOwner());
        split.CWorldObject::SetPosition(squad->GetPosition());
        std::vector<int32_t>& splitIds = squadGroups[NPC_SQUAD_KEY_BASE + split.GetId()];
        std::vector<int32_t>& from = squadGroups[key];
        // With 6 members and 4 slots the last two ids move over, and the first, whose role was
        // checked, stays. An id whose player is gone moves too but doesn't lower the member count,
        // so the loop also has to stop when the ids run out.
        while (squad->GetMemberCount() > slots && !from.empty()) {
            const int32_t id = from.back();
            from.pop_back();
            if (const CPlayer* player = combat->FindPlayer(id)) {
                const std::string& name = player->GetCharacter().GetTemplate().name;
                split.AddMember(name);
                squad->RemoveMember(name);
            }
            splitIds.push_back(id);
        }
        location.SetStationedSquad(squad);
    }
}

// Goes by squad positions on the map as the last Synchronise left them, and changes nothing
// itself. The first reason to stay ends the search.
bool CLevelSide::CanLeaveLevel() const
{
    if (placement->sectorIndex >= 0) {
        const CWorldLocations& locations = world->GetWorldMap().GetLocations();
        for (const CWorldObjectLocation* location : locations.GetLocationsInSector(placement->sectorIndex)) {
            for (const auto& [key, ids] : squadGroups) {
                const CWorldObjectSquad* squad = GetWorldSquad(key);
                // The limit is about 0.00000012 map units, so in effect the squad must stand
                // exactly on the location.
                if (squad != nullptr && !IsHarmlessPair(location->GetOwner(), squad->GetOwner()) &&
                    location->DistanceTo(squad->GetPosition()) <= kAtLocationDistance)
                    return false;
            }
        }
    }
    // The map is sorted by key, so player squads come first and this walk can stop at 56, where
    // the inner one begins.
    for (auto player = squadGroups.begin(); player != squadGroups.end() && player->first < NPC_SQUAD_KEY_BASE;
         ++player) {
        const CWorldObjectSquad* own = GetWorldSquad(player->first);
        if (own == nullptr)
            continue;
        for (auto npc = squadGroups.lower_bound(NPC_SQUAD_KEY_BASE); npc != squadGroups.end(); ++npc) {
            const CWorldObjectSquad* other = GetWorldSquad(npc->first);
            // Factions play no part here: any NPC squad that isn't stationed counts. A distance of
            // exactly 80 still keeps the player here, 80.5 does not.
            if (other != nullptr && !other->IsStationed() &&
                MapDistance(own->GetPosition(), other->GetPosition()) <= ENCOUNTER_RANGE)
                return false;
        }
    }
    return combat->IsOutOfCombat();
}

void CLevelSide::Finish()
{
    if (finished)
        return;
    finished = true;
    // Comes first so that the capture and the loop below work with groups already rid of the dead
    // and the departed.
    Synchronise();
    mapSetting->Capture(*combat);
    // A level may have no site, or one whose object is not a battle; then there is no combat on
    // the map to finish.
    const SLevelSite* site = world->GetLevelSite();
    if (site != nullptr && site->object != nullptr && site->object->GetKind() == CWorldObject::KIND_COMBAT)
        static_cast<CWorldObjectCombat*>(site->object)->FinishCombat(world->GetGameTime());
    for (const auto& [key, ids] : squadGroups) {
        for (const int32_t id : ids) {
            CPlayer* player = combat->FindPlayer(id);
            // Either sign of bleeding is enough, the amount or the flag. Characters who withdrew
            // have just been dropped from the groups, so they are not reached.
            if (player != nullptr && (player->GetCharacter().GetBleeding() != 0 ||
                                      player->GetCharacter().HasFlag(CWorldCharacter::FLAG_BLEEDING)))
                player->GetCharacter().StopBleeding();
        }
    }
}

}  // namespace Logic::Kv
