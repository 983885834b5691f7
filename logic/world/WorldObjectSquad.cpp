#include "logic/world/WorldObjectSquad.h"

#include "base/BaseRandom.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldTroopManager.h"
#include "navigation/NavMesh.h"
#include "navigation/NavPath.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Logic::Kv {

namespace {

constexpr float kEpsilon = 1.0f / 8388608.0f;  // 2^-23
constexpr int kSquadPreset = 6;
constexpr int kStraightPreset = 7;
constexpr int kSnapExtents = 1;
constexpr int kAreaExtents = 0;
constexpr float kSightRange = 80.0f;
constexpr float kArmyArrivalRange = 81.0f;
constexpr float kArrivalRange = 1.0f;
constexpr float kPerceptionScale = 1.2f;
constexpr float kGasStationBonus = 0.0125f;
constexpr float kPathfinderBonus = 0.005f;
constexpr int32_t kTraitScout = 34;
// Unit steps an estimate or a walk out of a sector takes at most: far more
// than any map needs, and an end for points far outside it.
constexpr int64_t kMostSteps = int64_t(1) << 20;

// Areas 0 to 6.
constexpr float kTravelCost[7] = {0.0f, 2.5f, 1.0f, 3.0f, 1.5f, 2.0f, 4.0f};
constexpr int32_t kCamouflageIndex[7] = {4, 2, 1, 3, 1, 3, 2};

float Distance(const CMatVector2& a, const CMatVector2& b)
{
    CMatVector2 offset;
    return a.Subtract(b, offset).Length();
}

CMatVector3 MeshPoint(const CMatVector2& point)
{
    return CMatVector3(point.x, 0.0f, point.y);
}

// r(n): the upper word of n times the generator's next value.
uint32_t Draw(CBaseRandom& random, uint32_t n)
{
    return uint32_t((uint64_t(n) * random.NextUInt32()) >> 32);
}

}  // namespace

float WorldAreaTravelCost(int32_t area)
{
    return area >= 1 && area <= 6 ? kTravelCost[area] : kTravelCost[1];
}

int32_t WorldAreaCamouflageIndex(int32_t area)
{
    return area >= 1 && area <= 6 ? kCamouflageIndex[area] : kCamouflageIndex[1];
}

// Squads.

CWorldObjectSquad::CWorldObjectSquad(CWorldEventLog* eventLog, int32_t index, int32_t kind, CWorldMap* worldMap)
    : CWorldObject(kind, index, eventLog), worldMap(worldMap)
{
}

bool CWorldObjectSquad::Load(CBaseStreamIn& stream, uint16_t version)
{
    if (!CWorldObject::Load(stream, version))
        return false;
    uint32_t legCount = 0;
    if (!BaseReadCheckedCount(stream, legCount, STORED_LEG_SIZE))
        return false;
    Route read(legCount);
    for (Leg& leg : read) {
        uint32_t pointCount = 0;
        if (!BaseReadCheckedCount(stream, pointCount, STORED_POINT_SIZE))
            return false;
        leg.resize(pointCount);
        for (CMatVector2& point : leg) {
            if (!BaseReadChecked(stream, point.x) || !BaseReadChecked(stream, point.y) || !std::isfinite(point.x) ||
                !std::isfinite(point.y))
                return false;
        }
    }
    int32_t storedState = 0;
    if (!BaseReadChecked(stream, storedState))
        return false;
    CWorldPerception readPerception;
    if (!ReadChunk(stream, readPerception))
        return false;
    route = std::move(read);
    state = storedState;
    perception = readPerception;
    return true;
}

bool CWorldObjectSquad::Save(CBaseStreamOut& stream) const
{
    CWorldObject::Save(stream);
    stream.WriteUInt32(uint32_t(route.size()));
    for (const Leg& leg : route) {
        stream.WriteUInt32(uint32_t(leg.size()));
        for (const CMatVector2& point : leg)
            stream.WriteFloat(point.x).WriteFloat(point.y);
    }
    stream.WriteInt32(state);
    return WriteChunk(stream, perception);
}

void CWorldObjectSquad::SetPosition(const CMatVector2& newPosition)
{
    CNavMesh* mesh = worldMap != nullptr ? worldMap->GetNavMesh() : nullptr;
    if (mesh == nullptr)
        return;
    CMatVector3 point = MeshPoint(newPosition);
    if (!mesh->SnapToMesh(point, kSquadPreset, kSnapExtents))
        return;
    if (IsStationed()) {
        if (CWorldObjectLocation* location = FindLocationHere())
            location->SetStationedSquad(nullptr);
    }
    CWorldObject::SetPosition(CMatVector2(point.x, point.z));
}

CWorldObjectLocation* CWorldObjectSquad::FindLocationHere() const
{
    return worldMap != nullptr ? worldMap->GetLocations().FindLocationAtPosition(GetPosition()) : nullptr;
}

bool CWorldObjectSquad::PlanLeg(Leg& leg, const CMatVector2& destination, int32_t mode, bool fromRouteEnd) const
{
    CNavMesh* mesh = worldMap != nullptr ? worldMap->GetNavMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    const CMatVector2 start = fromRouteEnd ? GetRouteEnd() : GetPosition();
    CNavPath path(MeshPoint(start), MeshPoint(destination));
    if (mode == MODE_TERRAIN) {
        if (!mesh->FindPath(path, kSquadPreset))
            return false;
    } else {
        if (!mesh->FindPath(path, kStraightPreset))
            return false;
        path.Straighten(*mesh, kStraightPreset);
    }
    leg.clear();
    for (const SNavPathPoint& point : path.GetPoints())
        leg.emplace_back(point.position.x, point.position.z);
    return true;
}

bool CWorldObjectSquad::TravelToPosition(const CMatVector2& destination, int32_t mode, bool append)
{
    CNavMesh* mesh = worldMap != nullptr ? worldMap->GetNavMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    CMatVector3 point = MeshPoint(destination);
    if (!mesh->SnapToMesh(point, kSquadPreset, kSnapExtents))
        return false;
    Leg leg;
    if (!PlanLeg(leg, CMatVector2(point.x, point.z), mode, append))
        return false;
    AddLeg(leg, append);
    return true;
}

bool CWorldObjectSquad::TravelTo(CWorldObject* newTarget, int32_t mode, bool append)
{
    if (newTarget != nullptr) {
        // A squad never follows itself; characters and combats are no targets.
        if (newTarget == this || newTarget->GetKind() == KIND_CHARACTER || newTarget->GetKind() == KIND_COMBAT)
            return false;
        if (!TravelToPosition(newTarget->GetPosition(), mode, append))
            return false;
    } else if (!append) {
        ClearTravel();
    }
    target = newTarget;
    appendFlag = append;
    travelMode = mode;
    return true;
}

void CWorldObjectSquad::AddLeg(const Leg& leg, bool keep)
{
    if (!keep)
        ClearTravel();
    route.push_back(leg);
}

CMatVector2 CWorldObjectSquad::GetRouteEnd() const
{
    for (auto leg = route.rbegin(); leg != route.rend(); ++leg) {
        if (!leg->empty())
            return leg->back();
    }
    return GetPosition();
}

void CWorldObjectSquad::DropLastLeg()
{
    if (route.empty())
        return;
    target = nullptr;
    route.pop_back();
}

void CWorldObjectSquad::GetRoutePoints(std::vector<CMatVector2>& out) const
{
    for (const Leg& leg : route)
        out.insert(out.end(), leg.begin(), leg.end());
}

int32_t CWorldObjectSquad::AreaAt(const CMatVector2& point) const
{
    CNavMesh* mesh = worldMap != nullptr ? worldMap->GetNavMesh() : nullptr;
    if (mesh == nullptr)
        return 1;
    CMatVector3 position = MeshPoint(point);
    uint32_t ref = 0;
    if (!mesh->FindNearestPolyWithExtents(position, ref, kSquadPreset, kAreaExtents) || ref == 0)
        return 1;
    return mesh->GetPolyArea(ref);
}

uint32_t CWorldObjectSquad::EstimateTravelMinutes(const Leg& leg) const
{
    if (!(speed > 0.0f))
        return 0;
    double seconds = 0.0;
    for (size_t i = 1; i < leg.size(); ++i) {
        const CMatVector2& start = leg[i - 1];
        CMatVector2 direction;
        leg[i].Subtract(start, direction);
        const float length = direction.Length();
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        direction.ScaleInPlace(1.0f / length);
        const int64_t steps = std::min(int64_t(std::min(length, float(kMostSteps))), kMostSteps);
        for (int64_t step = 0; step < steps; ++step) {
            const CMatVector2 point(start.x + direction.x * float(step), start.y + direction.y * float(step));
            seconds += double(WorldAreaTravelCost(AreaAt(point)) / speed);
        }
    }
    const double minutes = seconds * (1.0 / 60.0);
    return minutes >= 4294967295.0 ? 0xffffffffu : uint32_t(minutes);
}

void CWorldObjectSquad::AdvanceUntilOutsideSector(int32_t sectorId)
{
    const SWorldSector* sector = worldMap != nullptr ? worldMap->FindSector(sectorId) : nullptr;
    if (sector == nullptr)
        return;
    CMatVector2 position = GetPosition();
    // Steps along the route without the mesh, one unit at a time.
    Route way = route;
    for (int64_t steps = 0; steps < kMostSteps && !way.empty() && sector->area.ContainsPoint(position.x, position.y);
         ++steps) {
        float s = 1.0f;
        while (s > kEpsilon && !way.empty()) {
            Leg& leg = way.front();
            if (leg.empty()) {
                way.pop_front();
                continue;
            }
            const float e = Distance(position, leg.front());
            if (e >= s) {
                CMatVector2 direction;
                leg.front().Subtract(position, direction);
                direction.ScaleInPlace(s / e);
                position.AddInPlace(direction);
                break;
            }
            position = leg.front();
            s -= e;
            leg.pop_front();
            if (leg.empty())
                way.pop_front();
        }
    }
    route = std::move(way);
    SetPosition(position);
}

void CWorldObjectSquad::Advance(float s)
{
    if (!route.empty() && route.front().empty())
        route.pop_front();
    if (!route.empty()) {
        Leg stretch;
        if (PlanLeg(stretch, route.front().front(), MODE_STRAIGHT, false) && stretch.size() > 2) {
            Leg& front = route.front();
            front.pop_front();
            front.insert(front.begin(), stretch.begin(), stretch.end());
        }
    }
    while (s > kEpsilon && !route.empty()) {
        Leg& front = route.front();
        if (front.empty()) {
            route.pop_front();
            continue;
        }
        const CMatVector2 next = front.front();
        const float e = Distance(GetPosition(), next);
        if (e >= s) {
            CMatVector2 direction;
            next.Subtract(GetPosition(), direction);
            direction.ScaleInPlace(s / e);
            CMatVector2 position = GetPosition();
            position.AddInPlace(direction);
            SetPosition(position);
            return;
        }
        SetPosition(next);
        s -= e;
        front.pop_front();
        if (front.empty())
            route.pop_front();
        if (route.empty()) {
            state = STATE_IDLE;
            if (GetOwner() == FACTION_MERCENARIES && GetEventLog() != nullptr)
                GetEventLog()->PostEvent(CWorldEventLog::EVENT_SQUAD_ARRIVED, GetId());
        }
    }
}

void CWorldObjectSquad::ClearTravel()
{
    target = nullptr;
    route.clear();
}

void CWorldObjectSquad::Disband()
{
    ClearMembers();
    if (IsStationed()) {
        if (CWorldObjectLocation* location = FindLocationHere())
            location->SetStationedSquad(nullptr);
    }
    ClearTravel();
    state = STATE_IDLE;
    CWorldObject::SetPosition(CMatVector2(0.0f, 0.0f));
    SetVisibilityRadius(0.0f);
}

float CWorldObjectSquad::ArrivalRange() const
{
    if (target != nullptr && target->GetKind() == KIND_NPC_SQUAD && target->GetOwner() == FACTION_ARMY)
        return kArmyArrivalRange;
    return kArrivalRange;
}

void CWorldObjectSquad::UpdateTravel(float dt)
{
    if (GetMemberCount() == 0)
        return;
    if (state == STATE_TRAVELLING) {
        if (route.empty())
            state = STATE_IDLE;
        if (target != nullptr) {
            if (target->IsActive()) {
                if (EdgeDistance(*this, *target) < ArrivalRange()) {
                    state = STATE_AT_TARGET;
                    return;
                }
                if (Distance(GetRouteEnd(), target->GetPosition()) > kEpsilon) {
                    CWorldObject* following = target;
                    DropLastLeg();
                    TravelTo(following, travelMode, appendFlag);
                }
            } else {
                DropLastLeg();
            }
        }
        const int32_t area = AreaAt(GetPosition());
        Advance(speed / WorldAreaTravelCost(area) * dt);
        SetVisibilityRadius(kSightRange * (1.0f - float(GetCamouflage(WorldAreaCamouflageIndex(area))) * 0.01f));
    } else if (state == STATE_AT_TARGET) {
        if (target == nullptr || !target->IsActive()) {
            ClearTravel();
            state = STATE_IDLE;
        } else if (EdgeDistance(*this, *target) > ArrivalRange()) {
            state = STATE_TRAVELLING;
        }
    } else if (state == STATE_IDLE && !route.empty()) {
        state = STATE_TRAVELLING;
    }
}

// Player squads.

CWorldObjectPlayerSquad::CWorldObjectPlayerSquad(CWorldEventLog* eventLog, int32_t index, CWorldMap* worldMap)
    : CWorldObjectSquad(eventLog, index, KIND_PLAYER_SQUAD, worldMap)
{
}

int32_t CWorldObjectPlayerSquad::GetCamouflage(int32_t index) const
{
    if (members.empty())
        return 0;
    int64_t sum = 0;
    for (const CWorldObjectPlayer* member : members)
        sum += member->GetCharacter()->GetInventory().SumClothingAttribute(index);
    return int32_t(sum / int64_t(members.size()));
}

void CWorldObjectPlayerSquad::Update(float dt)
{
    started = true;
    UpdateTravel(dt);
    for (CWorldObjectPlayer* member : members)
        member->SetPosition(GetPosition());
    if (previousState == STATE_TRAVELLING && GetState() == STATE_IDLE && !members.empty())
        members.front()->GetCharacter()->GetEvents().PostEvent(std::make_unique<CPlayerEvent>(
            CWorldTroopManager::EVENT_SQUAD_ARRIVED_REMARK, CPlayerEvent::DEFAULT_DELAY));
    previousState = GetState();
}

bool CWorldObjectPlayerSquad::AddPlayer(CWorldObjectPlayer& member)
{
    if (int32_t(members.size()) >= MAX_MEMBERS ||
        std::find(members.begin(), members.end(), &member) != members.end())
        return false;
    if (!members.empty()) {
        member.SetPosition(GetPosition());
    } else {
        CWorldObject::SetPosition(member.GetPosition());
        SetVisibilityRadius(1.0f);
    }
    if (member.GetState() == CWorldObjectPlayer::STATE_IN_SQUAD)
        member.CountStaying(1);
    member.CountStaying(-1);
    member.SetState(CWorldObjectPlayer::STATE_IN_SQUAD);
    member.SetSquadIndex(GetId());
    for (CWorldObjectPlayer* other : members) {
        member.GetCharacter()->UpdateRelation(*other->GetCharacter(), 2);
        other->GetCharacter()->UpdateRelation(*member.GetCharacter(), 2);
    }
    members.push_back(&member);
    return true;
}

bool CWorldObjectPlayerSquad::RestoreMember(CWorldObjectPlayer& member)
{
    if (int32_t(members.size()) >= MAX_MEMBERS ||
        std::find(members.begin(), members.end(), &member) != members.end())
        return false;
    members.push_back(&member);
    return true;
}

bool CWorldObjectPlayerSquad::RemovePlayer(CWorldObjectPlayer& member)
{
    const auto found = std::find(members.begin(), members.end(), &member);
    if (found == members.end())
        return false;
    members.erase(found);
    if (!member.GetCharacter()->HasFlag(CWorldCharacter::FLAG_DEAD)) {
        for (CWorldObjectPlayer* other : members) {
            member.GetCharacter()->UpdateRelation(*other->GetCharacter(), 1);
            other->GetCharacter()->UpdateRelation(*member.GetCharacter(), 1);
        }
    }
    if (members.empty()) {
        ClearTravel();
        SetState(STATE_IDLE);
        CWorldObject::SetPosition(CMatVector2(0.0f, 0.0f));
        SetVisibilityRadius(0.0f);
    }
    return true;
}

void CWorldObjectPlayerSquad::MergeInto(CWorldObjectPlayerSquad& source)
{
    if (&source == this || members.size() + source.members.size() > size_t(MAX_MEMBERS))
        return;
    while (!source.members.empty()) {
        CWorldObjectPlayer* member = source.members.front();
        source.RemovePlayer(*member);
        AddPlayer(*member);
    }
}

bool CWorldObjectPlayerSquad::HasMemberNamed(const std::string& name) const
{
    for (const CWorldObjectPlayer* member : members) {
        if (member->GetCharacter()->GetName() == name)
            return true;
    }
    return false;
}

void CWorldObjectPlayerSquad::RecomputeAbilities()
{
    float radius = 0.0f;
    bool pathfinder = false;
    for (const CWorldObjectPlayer* member : members) {
        const CWorldCharacter& character = *member->GetCharacter();
        float sight = float(character.GetEffectiveAttribute(CWorldCharacter::ATTRIBUTE_PERCEPTION)) * kPerceptionScale;
        if (character.HasTrait(kTraitScout))
            sight *= kPerceptionScale;
        radius = std::max(radius, sight);
        pathfinder = pathfinder || character.HasTrait(TRAIT_PATHFINDER);
    }
    if (GetState() == STATE_WATCHING)
        radius += kSightRange;
    GetPerception()->SetRadius(radius);

    float newSpeed = BASE_SPEED;
    if (GetWorldMap() != nullptr &&
        GetWorldMap()->GetLocations().CountPlayerLocations(LOCATION_FUNCTION_GAS_STATION) > 0)
        newSpeed += kGasStationBonus;
    if (pathfinder)
        newSpeed += kPathfinderBonus;
    SetSpeed(newSpeed);
}

// NPC squads.

CWorldObjectNPCSquad::CWorldObjectNPCSquad(CWorldEventLog* eventLog, int32_t index, CWorldMap* worldMap,
                                           CWorldTroopManager* troopManager)
    : CWorldObjectSquad(eventLog, index, KIND_NPC_SQUAD, worldMap), troopManager(troopManager)
{
    SetVisibilityRadius(START_RADIUS);
    GetPerception()->SetRadius(START_RADIUS);
}

bool CWorldObjectNPCSquad::IsStationed() const
{
    const CWorldObjectLocation* location = FindLocationHere();
    return location != nullptr && location->GetStationedSquad() == this;
}

bool CWorldObjectNPCSquad::AddMember(const std::string& name)
{
    if (IsStationed()) {
        const CWorldObjectLocation* location = FindLocationHere();
        if (int64_t(members.size()) >= int64_t(location->GetDefenderSlots()))
            return false;
    }
    if (members.empty())
        SetVisibilityRadius(1.0f);
    members.push_back(name);
    return true;
}

bool CWorldObjectNPCSquad::RemoveMember(const std::string& name)
{
    const auto found = std::find(members.begin(), members.end(), name);
    if (found == members.end())
        return false;
    members.erase(found);
    if (members.empty())
        Disband();
    return true;
}

void CWorldObjectNPCSquad::Absorb(CWorldObjectNPCSquad& other)
{
    if (&other == this)
        return;
    for (const std::string& name : other.members)
        AddMember(name);
    other.Disband();
}

void CWorldObjectNPCSquad::PromoteDaily()
{
    if (troopManager == nullptr)
        return;
    CBaseRandom& random = troopManager->GetRandom();
    const CCharacterDatabase& database = troopManager->GetDatabase();
    CWorldCharacterDirectory* directory = troopManager->GetCharacters();
    const int32_t barracks =
        GetOwner() == FACTION_MILITIA
            ? troopManager->GetWorldMap().GetLocations().CountPlayerLocations(LOCATION_FUNCTION_BARRACKS)
            : 0;
    std::vector<std::string> promoted;
    promoted.reserve(members.size());
    for (const std::string& name : members) {
        const int32_t level = GetWorldCharacterLevel(directory, database, name);
        int64_t k = int64_t(level) + 1;
        k = std::max<int64_t>(k - barracks, 0);
        if (Draw(random, uint32_t(std::min<int64_t>(k + 1, 0xffffffff))) != 0) {
            promoted.push_back(name);
            continue;
        }
        CWorldCharacter* character = directory != nullptr ? directory->FindCharacterByName(name) : nullptr;
        const bool plain = character == nullptr ||
                           (character->GetFaction() != FACTION_MERCENARIES &&
                            character->GetTemplate().npcType != 4 && !character->HasFlag(0x200));
        if (plain) {
            const std::string next = troopManager->PickRandomTemplateName(level + 1, GetOwner());
            promoted.push_back(next.empty() ? name : next);
            continue;
        }
        CWorldCharacterExperience& experience = character->GetExperience();
        const int32_t nextLevel = std::min(experience.GetLevel() + 1, CWorldCharacterExperience::MAX_LEVEL);
        experience.AddExperience(CWorldCharacterExperience::GetLevelStart(nextLevel) - experience.GetPoints());
        const std::string templateName = troopManager->PickRandomTemplateName(experience.GetLevel(), GetOwner());
        if (const SCharacterTemplate* model = database.FindTemplate(templateName)) {
            // A promotion raises each value to the template's, never lowers one.
            for (int32_t i = 0; i < 5; ++i) {
                character->SetAttribute(i, std::max(character->GetAttribute(i), model->values[i]));
                character->SetSkill(i, std::max(character->GetSkill(i), model->values[5 + i]));
            }
        }
        promoted.push_back(name);
    }
    members = std::move(promoted);
}

}  // namespace Logic::Kv
