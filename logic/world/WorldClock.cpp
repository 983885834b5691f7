// The world's clock and strategic tick: real time becomes game seconds
// under the player's time compression, and each game second drives the
// finances, the inbox, the locations, the troops, the enemy, the traders,
// squad movement, perception, encounters and the battles on the map.
#include "logic/world/World.h"

#include "logic/ai/WorldAI.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ProximityGrid.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectCombat.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTrader.h"
#include "math/MatRect.h"

#include <cmath>

namespace Logic::Kv {
namespace {

// The low 28 bits of a grid key hold the object's id and the bits above hold its kind. Kind 2 with
// id 5 becomes 2 * 268435456 + 5 = 536870917.
constexpr int32_t kKeyShift = 28;
constexpr int32_t kKeyIndexMask = (1 << kKeyShift) - 1;
// How near a player squad must stand to a location to count as on it.
constexpr float kOnLocationDistance = 1.1920929e-7f;
// Game seconds the start deployments take, and where they put the squad.
constexpr uint32_t kDeployment1Delay = 43200;
constexpr uint32_t kDeployment2Delay = CWorld::DEPLOYMENT2_DELAY;
const CMatVector2 kDeployment1Point(2031.0f, 471.0f);
const CMatVector2 kDeployment2Point(1067.0f, 1786.0f);
// A trader regains a seventh of its template's money each day.
constexpr int32_t kTraderRestockDivisor = 7;

// The grid works with three-dimensional points, so the map's y goes into z and the height stays 0.
// Inserts and queries must both go through here to share the same axes.
CMatVector3 GridPoint(const CMatVector2& position)
{
    return CMatVector3(position.x, 0.0f, position.y);
}

float Distance(const CMatVector2& a, const CMatVector2& b)
{
    CMatVector2 offset;
    return a.Subtract(b, offset).Length();
}

// Goes by a fixed list of owners and does not ask the faction relations, unlike IsHostile.
bool IsOutsider(int32_t owner)
{
    return owner != FACTION_MERCENARIES && owner != FACTION_MILITIA && owner != FACTION_NEUTRAL;
}

}  // namespace

void CWorld::Update(float dt)
{
    // A time that is not a number would stop the clock for good.
    if (!std::isfinite(dt) || dt < 0.0f)
        dt = 0.0f;
    // One real second is 60 game seconds at compression 1 and 240 at compression 4. The fraction
    // left after the loop carries over to the next call: at compression 1, a dt of 0.016 adds
    // 0.96, so the first call runs no second and the second call runs one.
    secondAccumulator += dt * float(timeCompression) * 60.0f;
    while (secondAccumulator >= 1.0f) {
        secondAccumulator -= 1.0f;
        ProcessSecond();
    }
    // Runs once per call, after the due seconds and even while paused, so the site reflects the
    // state after the last step.
    UpdateLevelSite();
}

// Advances the world by one game second. The order matters: money and the periodic updates come
// first, then squads move, and perception and encounters work on the new positions.
void CWorld::ProcessSecond()
{
    ++gameTime;
    // The periods are tested on the time already advanced. The second that completes a day also
    // completes an hour and a minute, so all the blocks below run in that one call.
    const bool minute = gameTime % SECONDS_PER_MINUTE == 0;
    const bool hour = gameTime % SECONDS_PER_HOUR == 0;
    const bool day = gameTime % SECONDS_PER_DAY == 0;

    finances->Update(gameTime, eventLog.get());
    if (day) {
        const int32_t income = GetDailyIncome();
        if (income > 0)
            finances->ChangeMoney(income, CWorldFinances::TRANSACTION_DAILY_INCOME, std::u16string());
        worldAI->UpdateDay();
    }
    if (hour) {
        communication->DailyCheck(gameTime, finances.get());
        for (const auto& [id, location] : worldMap->GetLocations().GetLocations())
            location->UpdateHour();
    }
    if (minute) {
        troopManager->UpdateMinute(gameTime);
        UpdateCombats();
        worldAI->UpdateMinute();
    }
    if (day) {
        for (const auto& trader : traders) {
            if (trader->IsLocked())
                continue;
            // A trader without a template gets a target of 0 and so no restock. With a template
            // sum of 700, a trader holding 300 goes to 400, and one holding 700 or more is left
            // alone.
            const SCharacterTemplate* model = characterDatabase->FindTemplate(trader->GetName());
            const int32_t money = model != nullptr ? model->values[SCharacterTemplate::VALUE_TRADER_MONEY] : 0;
            if (trader->GetMoney() < money)
                trader->SetMoney(trader->GetMoney() + money / kTraderRestockDivisor);
        }
    }

    // Movement runs once per timeCompression game seconds and covers that many seconds in one go.
    // At a steady compression of 8, every eighth second moves the squads by 8 seconds, which keeps
    // the number of these costly steps per real second the same at any speed.
    ++moveTicks;
    // While paused no step is due; a factor of 0 would never end the loop.
    while (timeCompression > 0 && moveTicks >= timeCompression) {
        troopManager->UpdateSquads(float(moveTicks));
        // The grid has to be rebuilt between the move and the two calls after it, because both
        // query it and would otherwise look for objects at their old positions.
        RebuildObjectGrid();
        UpdatePerception();
        DetectEncounters();
        moveTicks -= timeCompression;
    }
}

// Pausing stores the current compression and sets it to 0; the next call puts it back. Zero
// compression is the pause itself, with no separate flag.
uint32_t CWorld::TogglePause()
{
    if (timeCompression > 0) {
        savedTimeCompression = timeCompression;
        timeCompression = 0;
    } else {
        timeCompression = savedTimeCompression;
        savedTimeCompression = 0;
    }
    return timeCompression;
}

// From a pause this starts at 1 and not at the stored speed. After that each call doubles the
// value up to the limit: 1, 2, 4 and so on.
uint32_t CWorld::IncreaseTimeCompression()
{
    if (timeCompression == 0)
        timeCompression = 1;
    else
        timeCompression = std::min(timeCompression * 2, MOST_TIME_COMPRESSION);
    return timeCompression;
}

uint32_t CWorld::DecreaseTimeCompression()
{
    if (timeCompression > 1) {
        timeCompression /= 2;
    } else {
        // Slowing down from 1 pauses the game and makes 1 the speed that TogglePause returns to.
        // The same happens when the game is already paused, which replaces the speed stored
        // before.
        timeCompression = 0;
        savedTimeCompression = 1;
    }
    return timeCompression;
}

// Packs kind and id into one number for the grid, and ObjectFromKey reverses it. The round trip
// holds for ids that fit into 28 bits and for kinds up to 7, which keep the key out of the sign
// bit.
int32_t CWorld::ObjectKey(const CWorldObject& object) const
{
    return (object.GetKind() << kKeyShift) | (object.GetId() & kKeyIndexMask);
}

CWorldObject* CWorld::ObjectFromKey(int32_t key) const
{
    return GetWorldObject(key >> kKeyShift, key & kKeyIndexMask);
}

bool CWorld::IsHostile(int32_t a, int32_t b) const
{
    return GetFactionRelation(a, b) == RELATION_HOSTILE;
}

void CWorld::PostWithoutNotice(int32_t kind, int32_t id)
{
    eventLog->AppendEvent(kind, id);
}

void CWorld::RebuildObjectGrid()
{
    objectGrid->Clear();
    // Squads without members are left out, so they are neither perceived nor met, although the
    // troop manager still lists them.
    for (const auto& squad : troopManager->GetPlayerSquads()) {
        if (squad->GetMemberCount() > 0)
            objectGrid->Insert(ObjectKey(*squad), GridPoint(squad->GetPosition()));
    }
    // Stationed squads are left out as well. A garrison is reached through its location, which is
    // inserted below and which StartCombat resolves to the stationed squad.
    for (const auto& squad : troopManager->GetNPCSquads()) {
        if (squad->GetMemberCount() > 0 && !squad->IsStationed())
            objectGrid->Insert(ObjectKey(*squad), GridPoint(squad->GetPosition()));
    }
    for (const auto& [id, location] : worldMap->GetLocations().GetLocations())
        objectGrid->Insert(ObjectKey(*location), GridPoint(location->GetPosition()));
}

void CWorld::UpdateCombats()
{
    // The index moves on only when a fight goes on. After an erase the next fight has slid into
    // place i, so advancing there would skip it.
    for (size_t i = 0; i < combats.size();) {
        CWorldObjectCombat& combat = *combats[i];
        combat.UpdateCombat(gameTime);
        if (!combat.GetAttackers().empty() && !combat.GetDefenders().empty()) {
            ++i;
            continue;
        }
        // A fight ends as soon as either side is empty. It is finished while it still exists, and
        // the level site drops its pointer before the erase destroys the combat; the site's
        // position stays.
        combat.FinishCombat(gameTime);
        if (levelSite && levelSite->object == &combat)
            levelSite->object = nullptr;
        combats.erase(combats.begin() + std::ptrdiff_t(i));
    }
}

// Tells whether a player squad may open the attack on its target. It is false without a target or
// when the target's owner is not hostile, so a caller that gets true may use the target without a
// further null test.
bool CWorld::IsTargetReadyForAttack(const CWorldObjectSquad& squad) const
{
    const CWorldObject* target = squad.GetTarget();
    if (target == nullptr || !IsHostile(squad.GetOwner(), target->GetOwner()))
        return false;
    // Squads heading for one target attack together once all have arrived.
    for (const auto& other : troopManager->GetPlayerSquads()) {
        if (other->GetTarget() == target && other->GetState() != CWorldObjectSquad::STATE_AT_TARGET)
            return false;
    }
    return true;
}

// Looks for new fights after each movement step. Player squads are checked against nearby enemies,
// the location they stand on and their target; army squads are then checked against locations and
// targets. StartCombat decides whether a find opens a fight or joins one.
void CWorld::DetectEncounters()
{
    std::vector<int32_t> found;
    for (const auto& squad : troopManager->GetPlayerSquads()) {
        if (squad->GetMemberCount() == 0)
            continue;
        found.clear();
        objectGrid->QueryRadius(GridPoint(squad->GetPosition()), ENCOUNTER_RANGE, found, ObjectKey(*squad));
        // The query returns locations and other player squads too, so the kind is filtered here.
        // Locations are handled below by exact lookup, not by range.
        for (const int32_t key : found) {
            CWorldObject* object = ObjectFromKey(key);
            if (object != nullptr && object->GetKind() == CWorldObject::KIND_NPC_SQUAD &&
                IsHostile(squad->GetOwner(), object->GetOwner()))
                StartCombat(*squad, *object);
        }
        if (CWorldObjectLocation* location = worldMap->GetLocations().FindLocationAtPosition(squad->GetPosition())) {
            if (IsHostile(squad->GetOwner(), location->GetOwner())) {
                StartCombat(*squad, *location);
            } else if (const CWorldObjectNPCSquad* garrison = location->GetStationedSquad();
                       garrison != nullptr && garrison->GetState() == CWorldObjectSquad::STATE_IN_COMBAT) {
                // A player squad on a location that is not hostile helps a garrison already under
                // attack. Passing the combat itself makes StartCombat add to that fight without
                // creating one, so the list does not grow under this loop.
                for (const auto& combat : combats) {
                    if (combat->Contains(*garrison)) {
                        StartCombat(*squad, *combat);
                        break;
                    }
                }
            }
        }
        if (squad->GetState() == CWorldObjectSquad::STATE_AT_TARGET && IsTargetReadyForAttack(*squad))
            StartCombat(*squad, *squad->GetTarget());
    }
    for (const auto& squad : troopManager->GetNPCSquads()) {
        if (squad->GetOwner() != FACTION_ARMY)
            continue;
        if (squad->GetState() == CWorldObjectSquad::STATE_TRAVELLING) {
            CWorldObjectLocation* location = worldMap->GetLocations().FindLocationAtPosition(squad->GetPosition());
            if (location != nullptr && IsHostile(squad->GetOwner(), location->GetOwner()))
                StartCombat(*squad, *location);
        }
        // Army squads attack as soon as they arrive; they do not wait for others with the same
        // target as player squads do.
        if (squad->GetState() == CWorldObjectSquad::STATE_AT_TARGET && squad->GetTarget() != nullptr &&
            IsHostile(squad->GetOwner(), squad->GetTarget()->GetOwner()))
            StartCombat(*squad, *squad->GetTarget());
    }
}

// Brings a squad into a fight with another object. It works in four steps: find a fight that
// already involves the other side, create one if there is none, choose the sides, and log the
// events.
void CWorld::StartCombat(CWorldObjectSquad& squad, CWorldObject& other)
{
    const int32_t otherKind = other.GetKind();
    // An NPC squad gets a travel order to its opponent first. Characters and combats are excepted
    // as destinations.
    if (squad.GetKind() == CWorldObject::KIND_NPC_SQUAD && otherKind != CWorldObject::KIND_CHARACTER &&
        otherKind != CWorldObject::KIND_COMBAT)
        squad.TravelTo(&other, CWorldObjectSquad::MODE_TERRAIN, false);

    CWorldObjectCombat* combat = nullptr;
    CWorldObjectSquad* defender = nullptr;
    auto holding = [this](const CWorldObject& object) -> CWorldObjectCombat* {
        for (const auto& candidate : combats) {
            if (candidate->Contains(object))
                return candidate.get();
        }
        return nullptr;
    };
    // A location does not fight itself, so its garrison takes its place as defender. Without a
    // fight around the garrison, the search goes on to player squads standing on the location, so
    // a later arrival joins the fight they are already in.
    if (otherKind == CWorldObject::KIND_LOCATION) {
        auto& location = static_cast<CWorldObjectLocation&>(other);
        defender = location.GetStationedSquad();
        if (defender != nullptr)
            combat = holding(*defender);
        for (const auto& standing : troopManager->GetPlayerSquads()) {
            if (combat != nullptr)
                break;
            if (standing->GetMemberCount() > 0 &&
                Distance(standing->GetPosition(), location.GetPosition()) <= kOnLocationDistance)
                combat = holding(*standing);
        }
    } else if (otherKind == CWorldObject::KIND_PLAYER_SQUAD || otherKind == CWorldObject::KIND_NPC_SQUAD) {
        defender = static_cast<CWorldObjectSquad*>(&other);
        combat = holding(other);
    } else if (otherKind == CWorldObject::KIND_COMBAT) {
        combat = static_cast<CWorldObjectCombat*>(&other);
    }

    // A fight at a location lies on the location; one between squads lies halfway. Squads at (100,
    // 40) and (104, 50) meet at (102, 45).
    if (combat == nullptr) {
        ++lastId;
        combats.push_back(std::make_unique<CWorldObjectCombat>(int32_t(lastId), eventLog.get(), *random,
                                                               worldAI.get(), *worldMap, *troopManager));
        combat = combats.back().get();
        if (otherKind == CWorldObject::KIND_LOCATION) {
            combat->SetPosition(other.GetPosition());
        } else {
            const CMatVector2& a = squad.GetPosition();
            const CMatVector2& b = other.GetPosition();
            combat->SetPosition(CMatVector2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f));
        }
    }

    // In a new fight the squad attacks. In a running one it joins the side it is not hostile to,
    // judged by the first squad there: if the army is attacking and a hostile player squad
    // arrives, that squad becomes a defender. The sides must be read before anyone is added.
    bool squadFirst = true;
    const auto& first = combat->GetAttackers();
    const auto& second = combat->GetDefenders();
    if (first.empty() && !second.empty())
        squadFirst = IsHostile(squad.GetOwner(), second.front()->GetOwner());
    else if (!first.empty())
        squadFirst = !IsHostile(squad.GetOwner(), first.front()->GetOwner());
    if (squadFirst) {
        combat->AddAttacker(squad);
        // The defender is null for a location without a garrison and when a combat was passed in;
        // then just the arriving squad is added.
        if (defender != nullptr)
            combat->AddDefender(*defender);
    } else {
        combat->AddDefender(squad);
        if (defender != nullptr)
            combat->AddAttacker(*defender);
    }

    if (other.GetOwner() == FACTION_MERCENARIES) {
        if (otherKind == CWorldObject::KIND_LOCATION)
            eventLog->PostEvent(EVENT_LOCATION_ATTACKED, other.GetId());
        else if (otherKind == CWorldObject::KIND_PLAYER_SQUAD)
            eventLog->PostEvent(EVENT_SQUAD_ATTACKED, other.GetId());
    }
    if (squad.GetOwner() == FACTION_MERCENARIES)
        PostWithoutNotice(EVENT_PLAYER_IN_COMBAT, squad.GetId());
}

// Works in three passes whose order matters: observers collect sightings from the fresh grid, the
// army's known flags are cleared, and then the sightings of the player's side set the flags again
// and log what is new.
void CWorld::UpdatePerception()
{
    std::vector<int32_t> found;
    auto perceiveAround = [this, &found](CWorldObject& observer) {
        CWorldPerception* perception = observer.GetPerception();
        if (perception == nullptr)
            return;
        // Sightings are emptied first, so afterwards they hold what this step found and nothing
        // older.
        perception->Clear();
        found.clear();
        // The search reaches beyond the perception radius by the encounter range. It just gathers
        // candidates; Perceive gets each one that has a visible owner other than the observer's.
        objectGrid->QueryRadius(GridPoint(observer.GetPosition()), perception->GetRadius() + ENCOUNTER_RANGE, found,
                                ObjectKey(observer));
        for (const int32_t key : found) {
            CWorldObject* target = ObjectFromKey(key);
            if (target == nullptr || target->GetOwner() == CWorldObject::OWNER_UNSEEN ||
                target->GetOwner() == observer.GetOwner())
                continue;
            perception->Perceive(observer, *target, gameTime);
        }
    };
    for (const auto& squad : troopManager->GetPlayerSquads()) {
        if (squad->GetMemberCount() > 0)
            perceiveAround(*squad);
    }
    for (const auto& [id, location] : worldMap->GetLocations().GetLocations()) {
        if (location->GetOwner() == FACTION_MERCENARIES)
            perceiveAround(*location);
    }
    // Army squads collect sightings too, but these are not passed to learn below and so do not
    // mark anything as known to the player.
    for (const auto& squad : troopManager->GetNPCSquads()) {
        if (squad->GetMemberCount() > 0 && squad->GetOwner() == FACTION_ARMY)
            perceiveAround(*squad);
    }

    // The army is forgotten unless a perception finds it again.
    for (const auto& squad : troopManager->GetNPCSquads()) {
        // Squads of other owners keep their flag once found, unless they have lost their members.
        // This has to come before learn, which would otherwise have its new flags wiped.
        if (squad->GetMemberCount() == 0 || squad->GetOwner() == FACTION_ARMY)
            squad->SetKnown(false);
    }

    auto learn = [this](const CWorldObject& observer, int32_t locationEvent, int32_t squadEvent, int32_t eventId) {
        for (const SWorldSighting& sighting : observer.GetPerception()->GetSightings()) {
            CWorldObject* object = GetWorldObject(sighting.kind, sighting.id);
            // The flag also stops double reports within a step: when two observers see the same
            // object, the first one logs it and the second skips it.
            if (object == nullptr || object->IsKnown())
                continue;
            // Army flags are cleared at each step, so the flag alone cannot tell a new find from
            // an old one; equal first and last sighting times do. A location event carries the id
            // of the sighted location, a squad event the id given by the caller.
            if (object->GetKind() == CWorldObject::KIND_LOCATION && locationEvent >= 0)
                PostWithoutNotice(locationEvent, object->GetId());
            else if (object->GetKind() == CWorldObject::KIND_NPC_SQUAD && object->GetFirstSeen() == object->GetLastSeen())
                PostWithoutNotice(squadEvent, eventId);
            object->SetKnown(true);
        }
    };
    for (const auto& squad : troopManager->GetPlayerSquads()) {
        if (squad->GetMemberCount() > 0)
            learn(*squad, EVENT_LOCATION_SIGHTED, EVENT_ENEMY_SIGHTED, squad->GetId());
    }
    for (const auto& [id, location] : worldMap->GetLocations().GetLocations()) {
        // The -1 turns off the location event: a location seen from an owned one becomes known
        // without an entry in the log.
        if (location->GetOwner() == FACTION_MERCENARIES)
            learn(*location, -1, EVENT_ENEMY_NEAR_LOCATION, location->GetId());
    }
}

// Works out afresh the one place that can be entered as a level. An undecided fight that is not
// resolved automatically comes first; failing that, a player squad that has arrived at a location
// that is not hostile. The first match in list order wins.
void CWorld::UpdateLevelSite()
{
    levelSite.reset();
    for (const auto& combat : combats) {
        if (!combat->GetAttackers().empty() && !combat->GetDefenders().empty() && !combat->IsAutoResolved()) {
            levelSite = SLevelSite{combat->GetPosition(), combat.get()};
            return;
        }
    }
    for (const auto& squad : troopManager->GetPlayerSquads()) {
        CWorldObject* target = squad->GetTarget();
        if (squad->GetState() != CWorldObjectSquad::STATE_AT_TARGET || target == nullptr ||
            target->GetKind() != CWorldObject::KIND_LOCATION || IsHostile(squad->GetOwner(), target->GetOwner()))
            continue;
        levelSite = SLevelSite{target->GetPosition(), squad.get()};
        // Choosing a visit also changes the world: a friendly location passes to the mercenaries,
        // and the squad gets a travel order without a target. Calling this function is therefore
        // more than a query.
        if (GetFactionRelation(squad->GetOwner(), target->GetOwner()) == RELATION_FRIENDLY)
            target->SetOwner(FACTION_MERCENARIES);
        squad->TravelTo(nullptr, squad->GetTravelMode(), false);
        return;
    }
}

void CWorld::StartDeployment(uint32_t delay, const CMatVector2& position)
{
    // The clock jumps in one step and ProcessSecond does not run for the skipped time, so no
    // income, upkeep or movement happens in between. The first deployment skips 43200 seconds,
    // which is 12 hours.
    gameTime += delay;
    CWorldObjectPlayerSquad& squad = troopManager->GetFreePlayerSquad();
    for (const auto& entry : troopManager->GetEntries())
        squad.AddPlayer(*entry);
    squad.SetPosition(position);
    // Members keep positions of their own, so they are moved along with the squad.
    for (CWorldObjectPlayer* member : squad.GetMembers())
        member->SetPosition(squad.GetPosition());
    startDeployed = true;
}

void CWorld::StartDeployment1()
{
    StartDeployment(kDeployment1Delay, kDeployment1Point);
}

void CWorld::StartDeployment2()
{
    StartDeployment(kDeployment2Delay, kDeployment2Point);
}

// The phase ends with whichever comes first: a deployment, the clock passing the start time, or
// the player holding a base.
bool CWorld::IsStartPhase() const
{
    return !startDeployed && gameTime <= START_TIME &&
           worldMap->GetLocations().CountPlayerLocations(LOCATION_FUNCTION_PLAYER_BASE) == 0;
}

// Anyone on the roster who is not still arriving keeps the game going. After that the player needs
// a base, at least one character willing to be hired, and enough money for the cheapest of them;
// missing one of these loses the game.
bool CWorld::IsGameLost() const
{
    for (const auto& entry : troopManager->GetEntries()) {
        if (entry->GetState() != CWorldObjectPlayer::STATE_ARRIVING)
            return false;
    }
    const CWorldLocations& locations = worldMap->GetLocations();
    if (locations.CountPlayerLocations(LOCATION_FUNCTION_PLAYER_BASE) == 0)
        return true;

    const int32_t ownedPercent = GetOwnedLocationPercent();
    const int32_t dead = CountDeadMercenaries();
    bool anyWilling = false;
    int32_t cheapest = 0;
    for (const auto& character : characters) {
        const SCharacterTemplate& model = character->GetTemplate();
        if (model.faction != FACTION_MERCENARIES || model.values[SCharacterTemplate::VALUE_HIRING_FEE] <= 0 ||
            character->HasFlag(CWorldCharacter::FLAG_DEAD))
            continue;
        const int32_t reputation = model.values[SCharacterTemplate::VALUE_HIRING_REPUTATION];
        const int32_t deathRate = model.values[SCharacterTemplate::VALUE_HIRING_DEATH_RATE];
        // A character refuses only when both limits are set and both are failed. With a reputation
        // of 40 and a death rate of 3, owning 25 percent with 5 dead means refusal, while owning
        // 40 percent is enough to be accepted. A limit of 0 switches the refusal off.
        if (reputation > 0 && reputation > ownedPercent && deathRate > 0 && deathRate < dead)
            continue;
        const int32_t price = model.values[SCharacterTemplate::VALUE_HIRING_COST];
        // The first willing character sets the price whatever it is, since the starting value of 0
        // would otherwise stay the lowest.
        if (!anyWilling || price < cheapest)
            cheapest = price;
        anyWilling = true;
    }
    if (!anyWilling)
        return true;
    int64_t earning = 0;
    for (const auto& [id, location] : locations.GetLocations()) {
        if (location->GetOwner() == FACTION_MERCENARIES && location->GetIncome(locations) > 0)
            ++earning;
    }
    // Calculated in 64 bits so that large sums cannot wrap before they are compared with the
    // price.
    return int64_t(finances->GetMoney()) + earning * int64_t(GetDailyIncome()) < int64_t(cheapest);
}

// Reports only what the player knows: an unknown location or squad near the point does not count.
// The location is tested on its own because garrisons are not in the grid.
bool CWorld::IsHostilePresenceNear(const CMatVector2& point) const
{
    const CWorldObjectLocation* location = worldMap->GetLocations().FindLocationAtPosition(point);
    if (location != nullptr && location->IsKnown() && IsOutsider(location->GetOwner()))
        return true;
    std::vector<int32_t> found;
    objectGrid->QueryRadius(GridPoint(point), ENCOUNTER_RANGE, found, CProximityGrid::kNoExclusion);
    for (const int32_t key : found) {
        // The kind is read from the key first, since an id by itself could also belong to a
        // location or a player squad.
        if ((key >> kKeyShift) != CWorldObject::KIND_NPC_SQUAD)
            continue;
        const CWorldObjectNPCSquad* squad = troopManager->GetNPCSquad(key & kKeyIndexMask);
        if (squad != nullptr && squad->IsKnown() && IsOutsider(squad->GetOwner()))
            return true;
    }
    return false;
}

// Lists who takes part in the level at the current site, in a fixed order: player squads,
// characters staying at the location, NPC squads and free militia places. Without a site or a
// sector around it the list is empty.
std::vector<SLevelParty> CWorld::CollectLevelParties() const
{
    std::vector<SLevelParty> parties;
    if (!levelSite)
        return parties;
    const CMatVector2 site = levelSite->position;
    const CWorldLocations& locations = worldMap->GetLocations();
    const CWorldObjectLocation* here = locations.FindLocationAtPosition(site);
    const SWorldSector* sector = worldMap->FindSectorAtPosition(site);
    if (sector == nullptr)
        return parties;
    // On a location the distance is measured from the location, elsewhere from the bare point, so
    // both cases can share one range test.
    auto distanceToSite = [here, &site](const CWorldObject& object) {
        return here != nullptr ? here->DistanceTo(object.GetPosition()) : object.DistanceTo(site);
    };

    for (const auto& squad : troopManager->GetPlayerSquads()) {
        // Written as a negated comparison so that a distance that is not a number also leaves the
        // squad out.
        if (!(distanceToSite(*squad) <= ENCOUNTER_RANGE))
            continue;
        SLevelParty& party = parties.emplace_back();
        party.side = FACTION_MERCENARIES;
        party.position = squad->GetPosition();
        for (const CWorldObjectPlayer* member : squad->GetMembers())
            party.members.push_back(member->GetCharacter()->GetName());
        party.behaviourMode = 8;
        party.behaviourFirst = squad->GetId();
    }

    if (here != nullptr && here->GetStayingCharacters() > 0) {
        SLevelParty& party = parties.emplace_back();
        party.side = FACTION_MERCENARIES;
        party.position = here->GetPosition();
        for (const auto& entry : troopManager->GetEntries()) {
            // Characters in a squad are skipped because their squad's party covers them. The rest
            // are matched by the location they stand on.
            if (entry->GetState() == CWorldObjectPlayer::STATE_IN_SQUAD || entry->GetCharacter() == nullptr)
                continue;
            const CWorldObjectLocation* at = locations.FindLocationAtPosition(entry->GetPosition());
            if (at != nullptr && at->GetId() == here->GetId())
                party.members.push_back(entry->GetCharacter()->GetName());
        }
    }

    std::vector<CWorldObjectLocation*> sectorLocations = locations.GetLocationsInSector(sector->id);
    for (const auto& squad : troopManager->GetNPCSquads()) {
        if (squad->GetMemberCount() == 0)
            continue;
        const bool stationed = squad->IsStationed();
        const CMatVector2& position = squad->GetPosition();
        // Being inside the sector is enough for any NPC squad. One outside it joins when it is
        // within encounter range, but not while stationed.
        if (!sector->area.ContainsPoint(position.x, position.y) &&
            (stationed || !(distanceToSite(*squad) <= ENCOUNTER_RANGE)))
            continue;
        SLevelParty& party = parties.emplace_back();
        party.side = squad->GetOwner();
        party.position = position;
        party.members = squad->GetMembers();
        // Mode 4 with no location is the starting choice. A squad stationed in this sector gets
        // mode 1 with its location, and one whose route touches a hostile location gets mode 0
        // with that location.
        party.behaviourMode = 4;
        party.behaviourFirst = squad->GetId();
        party.behaviourSecond = -1;
        if (stationed) {
            const CWorldObjectLocation* garrisoned = squad->FindLocationHere();
            if (garrisoned != nullptr && garrisoned->GetSectorId() == sector->id) {
                party.behaviourMode = 1;
                party.behaviourSecond = garrisoned->GetId();
            }
            continue;
        }
        // The path is seeded with the squad's own position, so front() below has a point to return
        // even if the squad has no route; a single point makes no segment and the mode stays 4.
        std::vector<CMatVector2> path{position};
        squad->GetRoutePoints(path);
        for (const CWorldObjectLocation* location : sectorLocations) {
            if (!IsHostile(squad->GetOwner(), location->GetOwner()))
                continue;
            // The clip moves both points; the next segment starts where it
            // left the end.
            CMatVector2 start = path.front();
            for (size_t i = 1; i < path.size(); ++i) {
                CMatVector2 end = path[i];
                for (const CMatRect& area : location->GetAreas()) {
                    // Any clip result but 2 counts as a touch. The loops do not stop at a hit, so
                    // with several hostile locations on the route the last one found is kept.
                    if (MatClipSegmentToRect(area, start, end) != 2) {
                        party.behaviourMode = 0;
                        party.behaviourSecond = location->GetId();
                    }
                }
                start = end;
            }
        }
    }

    for (const CWorldObjectLocation* location : sectorLocations) {
        const int32_t slots = location->GetFreeMilitiaSlots();
        if (slots <= 0)
            continue;
        SLevelParty& party = parties.emplace_back();
        party.side = FACTION_NEUTRAL;
        party.position = location->GetPosition();
        // One party stands for all free places of a location: three free slots give three members
        // without names.
        party.members.assign(size_t(slots), std::string());
        party.behaviourMode = 5;
        party.behaviourSecond = location->GetId();
    }
    return parties;
}

}  // namespace Logic::Kv
